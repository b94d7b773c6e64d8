# SPDX-License-Identifier: GPL-3.0-or-later
# A film site that accepts the search and never answers: Escape, the close
# box and SIGTERM each end the waiting selection at once and without a
# report, where the stall alone would take its 30 s time-out and report it.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites

# True when kadrix has ended (gone, or a zombie not yet waited for) within
# $1 seconds.
kadrix_ended_within() {
  local end=$((SECONDS + $1)) state
  while [ $SECONDS -lt $end ]; do
    state=$(ps -o stat= -p "$KADRIX_PID" 2>/dev/null || true)
    [[ -z "$state" || "$state" == Z* ]] && return 0
    sleep 0.2
  done
  return 1
}

no_report_within() {
  ! wait_for "$1" visible_window '^Kadrix$'
}

# Starts kadrix and a selection that waits on the stopped film site.
start_stalled_selection() {
  start_kadrix
  sleep 1
  kill -STOP "$SITES_PID"
  select_film 2
  sleep 2
  [[ "$(xdotool getwindowname "$MAIN_WIN")" == "Kadrix! -"* ]] || fail "the selection did not start"
}

end_stall() { kill -CONT "$SITES_PID"; }

echo "-- Escape"
start_stalled_selection
second=$(xdotool getwindowname "$MAIN_WIN")
xdotool windowfocus --sync "$MAIN_WIN"
xdotool key Escape
# The window takes input again at once: the next selection starts (and
# waits on the stopped site in turn) while the first would still wait.
sleep 1
select_film 1
wait_for 5 bash -c "[ \"\$(xdotool getwindowname $MAIN_WIN)\" != \"$second\" ]" ||
  fail "after Escape the window did not take the next selection"
xdotool key Escape
no_report_within 3 || fail "Escape ended a selection with a report"
end_stall
stop_kadrix

for how in close SIGTERM; do
  echo "-- $how"
  start_stalled_selection
  if [ "$how" = close ]; then
    "$KADRIX_XCLOSE_BIN" "$MAIN_WIN"
  else
    kill -TERM "$KADRIX_PID"
  fi
  kadrix_ended_within 10 || {
    end_stall
    fail "kadrix still ran 10 s after $how during a download"
  }
  rc=0
  wait "$KADRIX_PID" || rc=$?
  end_stall
  [ "$rc" -eq 0 ] || { cat "$E2E_DIR/kadrix.log" >&2; fail "kadrix exited with $rc after $how"; }
done
echo "-- SIGTERM while the start-up report is open"
# No db.txt: the report shows before the main loop has begun.
mkdir -p "$E2E_DIR/empty"
(cd "$E2E_DIR/empty" && exec "$KADRIX_BIN") >"$E2E_DIR/kadrix.log" 2>&1 &
KADRIX_PID=$!
E2E_PIDS+=("$KADRIX_PID")
wait_for 60 visible_window '^Kadrix$' || fail "the start-up report did not appear"
kill -TERM "$KADRIX_PID"
kadrix_ended_within 5 || fail "kadrix still ran 5 s after one SIGTERM with its start-up report open"
rc=0
wait "$KADRIX_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "kadrix exited with $rc after SIGTERM at start-up"

echo "cancel: Escape, close and SIGTERM ended a stalled selection at once, quietly; SIGTERM ended start-up"
