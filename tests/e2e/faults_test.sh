# SPDX-License-Identifier: GPL-3.0-or-later
# Faults while the real binary runs: the sites gone, a site that stalls, the
# browser engine's render process killed. Each ends the action with a clear
# report, or recovers on its own, and Kadrix keeps working afterwards.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
start_kadrix
sleep 1

echo "-- the sites stopped"
kill "$SITES_PID"
wait "$SITES_PID" 2>/dev/null || true
select_first_film
report=$(read_report)
echo "selection report: $report"
[[ "$report" == "System Error.  Code: 7."* ]] || fail "the selection's report does not name the refused connection"
press_play
report=$(read_report)
echo "play report: $report"
[[ "$report" == "System Error.  Code: 7."* ]] || fail "the play's report does not name the refused connection"
visible_window '^Player$' >/dev/null && fail "the player window was shown after a failed play"

echo "-- the sites back"
start_sites
select_first_film
wait_for_request 20 '^films /film/'
press_play
wait_for_request 30 '^stream /clips/'
close_player

echo "-- a site that stalls"
kill -STOP "$SITES_PID"   # connections are accepted, never answered
started=$SECONDS
select_film 2
sleep 3
title=$(xdotool getwindowname "$MAIN_WIN")
echo "caption while waiting: $title"
[[ "$title" == "Kadrix! -Żubr"* ]] || fail "the window did not take its new caption while waiting"
check_not_blank "$MAIN_WIN" "$E2E_DIR/waiting.png"
report=$(read_report 60)
kill -CONT "$SITES_PID"
echo "stall report after $((SECONDS - started)) s: $report"
[[ "$report" == "System Error.  Code: 28."* ]] || fail "the stall did not end with the time-out error"
[ $((SECONDS - started)) -ge 25 ] || fail "the stall ended before the time-out"

echo "-- the render processes killed"
before=$(grep -c '^news /novem.html' "$E2E_DIR/sites.log")
# Render processes are forked from the engine's zygote, a child of Kadrix.
mapfile -t renderers < <(for zygote in $(pgrep -P "$KADRIX_PID" -f -- '--type=zygote'); do pgrep -P "$zygote"; done || true)
[ ${#renderers[@]} -gt 0 ] || fail "no render process found"
kill -KILL "${renderers[@]}"
wait_for 20 bash -c "[ \$(grep -c '^news /novem.html' '$E2E_DIR/sites.log') -gt $before ]" ||
  fail "the news strip did not load its page again"
streams_before=$(grep -c '^stream /clips/' "$E2E_DIR/sites.log")
press_play
wait_for 30 bash -c "[ \$(grep -c '^stream /clips/' '$E2E_DIR/sites.log') -gt $streams_before ]" ||
  fail "the next play did not fetch its clip"
kill -0 "$KADRIX_PID" || fail "kadrix is gone"
stop_kadrix
echo "faults: refused, stalled and crashed cases handled; Kadrix kept working"
