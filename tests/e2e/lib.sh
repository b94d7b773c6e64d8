# Shared steps of the end-to-end tests: the real kadrix binary and
# kadrix-sites on their built-in loopback ports, under the Xvfb display that
# ctest started the test in.
set -euo pipefail

: "${KADRIX_BIN:?}" "${KADRIX_SITES_BIN:?}" "${KADRIX_SOURCE_DIR:?}"
E2E_DIR=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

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

# The catalogue's first row, then Return: the selection action.
select_first_film() {
  click_at "$MAIN_WIN" 41 33
  sleep 0.3
  xdotool key --window "$MAIN_WIN" Return
}

press_play() { click_at "$MAIN_WIN" 509 281; }
press_full_description() { click_at "$MAIN_WIN" 694 221; }

# Waits until the sites' log holds a line matching a pattern.
wait_for_request() {
  local limit=$1 pattern=$2
  wait_for "$limit" grep -qE "$pattern" "$E2E_DIR/sites.log" || {
    cat "$E2E_DIR/sites.log" >&2
    fail "no request matching '$pattern' reached the sites"
  }
}

visible_window() {
  xdotool search --onlyvisible --name "$1" | head -n 1
}
