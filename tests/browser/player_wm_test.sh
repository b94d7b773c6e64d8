# SPDX-License-Identifier: GPL-3.0-or-later
# The player's full screen under a window manager, where a full-screen
# window really takes its screen's geometry (bare Xvfb only records the
# state), and where minimising hides the window: those cases of
# player_test, and the media controls' Raise, with openbox running.
set -euo pipefail

command -v openbox >/dev/null || { echo "openbox is missing: run scripts/setup" >&2; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT

# A loaded machine may take a while to start it.
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }

KADRIX_TEST_WM=1 "$KADRIX_BINARY_DIR/tests/browser/player_test" --gtest_filter='*FullScreenEnds*:*Minimised*:*MiniPlayer*'
# On a session bus of its own, where the stand-in desktop owns the screen
# saver's and the portal's names.
KADRIX_TEST_WM=1 dbus-run-session -- "$KADRIX_BINARY_DIR/tests/browser/mediacontrols_test" --gtest_filter='*Raise*'
