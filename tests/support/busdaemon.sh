#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The daemon of a test's private session bus, its output (and so that of
# every service it starts, such as the desktop portal) kept apart from the
# test's. A service can outlive the bus by a while, and ctest waits for the
# last process that holds the test's output: the test would run into its
# time limit though it had passed. The address still reaches
# dbus-run-session on the descriptor it names.
exec dbus-daemon "$@" >/dev/null 2>&1
