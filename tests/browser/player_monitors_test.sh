# SPDX-License-Identifier: GPL-3.0-or-later
# The player's full screen with two monitors side by side: RandR monitors
# on one wide virtual X server, with openbox running, for the cases of
# player_test that need them.
set -euo pipefail

command -v openbox >/dev/null || { echo "openbox is missing: run scripts/setup" >&2; exit 1; }
command -v xrandr >/dev/null || { echo "xrandr is missing: run scripts/setup" >&2; exit 1; }

# The server forgets its monitors when its last client leaves: a client
# stays from the start.
xprop -root -spy >/dev/null 2>&1 &
keeper=$!
openbox_pid=
trap 'kill "$keeper" ${openbox_pid:+"$openbox_pid"} 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  kill -0 "$keeper" 2>/dev/null && xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done

read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
half=$((width / 2))
xrandr --setmonitor kadrix-left "$half/300x$height/240+0+0" screen >/dev/null
xrandr --setmonitor kadrix-right "$half/300x$height/240+$half+0" none >/dev/null
xrandr --listmonitors

openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }

KADRIX_TEST_WM=1 KADRIX_TEST_MONITORS=kadrix-right "$KADRIX_BINARY_DIR/tests/browser/player_test" \
  --gtest_filter='*Monitor*'
