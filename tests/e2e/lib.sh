# SPDX-License-Identifier: GPL-3.0-or-later
# Shared steps of the end-to-end tests: the real kadrix binary and
# kadrix-sites on their built-in loopback ports, under the Xvfb display that
# ctest started the test in.
set -euo pipefail

: "${KADRIX_BIN:?}" "${KADRIX_SITES_BIN:?}" "${KADRIX_SOURCE_DIR:?}" "${KADRIX_E2E_LAYOUT_BIN:?}"
E2E_DIR=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Where to click in the main window's client area (LAYOUT_*), printed from
# the values the window is laid out by, so that the two never drift apart.
layout=$("$KADRIX_E2E_LAYOUT_BIN") || fail "$KADRIX_E2E_LAYOUT_BIN failed"
eval "$layout"

# Waits until a command succeeds, at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

start_sites() {
  "$KADRIX_SITES_BIN" --data "$KADRIX_SOURCE_DIR/demo/sites" --log >"$E2E_DIR/sites.log" 2>&1 &
  SITES_PID=$!
  E2E_PIDS+=("$SITES_PID")
  wait_for 10 curl -sf -o /dev/null http://127.0.0.1:8451/novem.html || fail "kadrix-sites did not start"
}

# Starts kadrix in $E2E_DIR/work (which must hold db.txt) and waits for its
# main window. Sets KADRIX_PID and MAIN_WIN.
start_kadrix() {
  (cd "$E2E_DIR/work" && exec ${KADRIX_WRAPPER[@]+"${KADRIX_WRAPPER[@]}"} "$KADRIX_BIN") >"$E2E_DIR/kadrix.log" 2>&1 &
  KADRIX_PID=$!
  E2E_PIDS+=("$KADRIX_PID")
  wait_for 60 xdotool search --onlyvisible --name '^Kadrix!' || {
    cat "$E2E_DIR/kadrix.log" >&2
    fail "the main window did not appear"
  }
  MAIN_WIN=$(xdotool search --onlyvisible --name '^Kadrix!' | head -n 1)
}

# Saves a screenshot of a window and fails when it is blank (one colour).
check_not_blank() {
  local win=$1 out=$2
  import -window "$win" "$out" || fail "no screenshot of window $win"
  local deviation
  deviation=$(identify -format '%[fx:standard_deviation]' "$out")
  echo "screenshot $out: standard deviation $deviation"
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }' || fail "screenshot $out is blank"
}

# Ends kadrix with SIGTERM and checks that it quit cleanly.
stop_kadrix() {
  kill -TERM "$KADRIX_PID"
  local rc=0
  wait "$KADRIX_PID" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$E2E_DIR/kadrix.log" >&2; fail "kadrix exited with $rc"; }
}

# Clicks at a point of a window's client area (Kadrix runs unskinned here:
# the test directories hold no skin).
click_at() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The height in the client area of the middle of a row of the film list
# (1 = the first).
row_y() { echo $((LAYOUT_FIRST_ROW_Y + LAYOUT_ROW_HEIGHT * ($1 - 1))); }

# A double-click on a row of the film list (1 = the first): the selection
# action.
select_film() {
  xdotool mousemove --window "$MAIN_WIN" "$LAYOUT_LIST_X" "$(row_y "$1")" click --repeat 2 --delay 80 1
}
select_first_film() { select_film 1; }

press_play() { click_at "$MAIN_WIN" "$LAYOUT_PLAY_X" "$LAYOUT_PLAY_Y"; }
press_full_description() { click_at "$MAIN_WIN" "$LAYOUT_FULL_DESCRIPTION_X" "$LAYOUT_FULL_DESCRIPTION_Y"; }

# Waits until the sites' log holds a line matching a pattern.
wait_for_request() {
  local limit=$1 pattern=$2
  wait_for "$limit" grep -qE "$pattern" "$E2E_DIR/sites.log" || {
    cat "$E2E_DIR/sites.log" >&2
    fail "no request matching '$pattern' reached the sites"
  }
}

# The newest visible window whose name matches.
visible_window() {
  xdotool search --onlyvisible --name "$1" | tail -n 1
}

# Waits for Kadrix's error report, prints its text (selected and copied
# from the message box) and answers it with OK.
read_report() {
  local limit=${1:-20} box
  wait_for "$limit" visible_window '^Kadrix$' || fail "no error report appeared"
  box=$(visible_window '^Kadrix$')
  sleep 0.3
  # Forget what an earlier report left on the clipboard.
  echo -n "(nothing copied)" | xclip -selection clipboard >/dev/null 2>&1
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$box")"
  click_at "$box" $((WIDTH / 2)) 25
  sleep 0.2
  xdotool key --window "$box" ctrl+a
  xdotool key --window "$box" ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard -t UTF8_STRING </dev/null || true
  # OK sits at the box's bottom right. (A synthetic Return would close the
  # box too, but leaves the main window deaf to the next input.)
  click_at "$box" $((WIDTH - 40)) $((HEIGHT - 20))
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Kadrix$'" || fail "the error report did not close"
}

# Closes the player window with its close box and waits until it is gone.
close_player() {
  "$KADRIX_XCLOSE_BIN" "$(visible_window '^Player$')"
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Player$'" || fail "the player window did not close"
}
