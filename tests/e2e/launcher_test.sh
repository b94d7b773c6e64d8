# SPDX-License-Identifier: GPL-3.0-or-later
# The installed demo, started the way a desktop's menu starts it: the desktop
# entry's Exec run in its Path, from a `cmake --install` into a scratch
# prefix. The launcher starts the stand-in sites or uses ours that already
# run, refuses a port that a stranger holds, and leaves behind no sites it
# started, however Kadrix ends.
source "$(dirname "$0")/lib.sh"

prefix=$E2E_DIR/prefix
cmake --install "$KADRIX_BINARY_DIR" --prefix "$prefix" >"$E2E_DIR/install.log" 2>&1 ||
  { cat "$E2E_DIR/install.log" >&2; fail "cmake --install failed"; }
entries=("$prefix"/share/applications/*.desktop)
[[ ${#entries[@]} -eq 1 && -f ${entries[0]} ]] || fail "expected one desktop entry, found: ${entries[*]}"
entry=${entries[0]}
entry_exec=$(sed -n 's/^Exec=//p' "$entry")
entry_path=$(sed -n 's/^Path=//p' "$entry")
read -r -a entry_argv <<<"$entry_exec"
echo "desktop entry: Exec=$entry_exec Path=$entry_path"
[[ $entry_exec != *%* ]] || fail "the Exec line has field codes this test does not expand"

# The launcher keeps its state in the session's runtime directory.
export XDG_RUNTIME_DIR=$E2E_DIR/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
state=$XDG_RUNTIME_DIR/kadrix-demo
sites_data=$prefix/share/kadrix/demo/sites
films_tsv=$sites_data/films/films.tsv

# Sites whose data is the scratch install's: started by a launcher, or by hand.
installed_sites() { pgrep -f -- "kadrix-sites --data $sites_data" || true; }

launcher_cleanup() {
  local pids
  mapfile -t pids < <(installed_sites)
  [ ${#pids[@]} -eq 0 ] || kill -CONT "${pids[@]}" 2>/dev/null
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
  e2e_cleanup
}
trap launcher_cleanup EXIT

# Runs the desktop entry as a menu would; sets LAUNCHER_PID. $1 names its log.
run_entry() {
  (cd "$entry_path" && exec "${entry_argv[@]}") >"$E2E_DIR/$1.log" 2>&1 &
  LAUNCHER_PID=$!
  E2E_PIDS+=("$LAUNCHER_PID")
}

# Waits for the main window of the Kadrix that a launcher runs; prints it.
launcher_window() {
  local launcher=$1 kadrix
  wait_for 60 pgrep -P "$launcher" -x kadrix || { cat "$E2E_DIR"/*.log >&2; fail "launcher $launcher started no Kadrix"; }
  kadrix=$(pgrep -P "$launcher" -x kadrix)
  wait_for 60 xdotool search --all --onlyvisible --pid "$kadrix" --name '^Kadrix!' ||
    { cat "$E2E_DIR"/*.log >&2; fail "the main window of Kadrix $kadrix did not appear"; }
  xdotool search --all --onlyvisible --pid "$kadrix" --name '^Kadrix!' | head -n 1
}

# Waits until a log holds a line matching a pattern.
wait_for_line() {
  local limit=$1 file=$2 pattern=$3
  wait_for "$limit" grep -qE "$pattern" "$file" || { cat "$file" >&2; fail "no line matching '$pattern' in $file"; }
}

# Waits until a process has ended; $2 says what it is, $3 how long to wait.
# A zombie counts as ended: its parent may be gone and nobody reaps it here.
wait_gone() {
  wait_for "${3:-20}" bash -c "! grep -qv '^[^)]*) Z' /proc/$1/stat" || fail "$2 (pid $1) is still running"
}

# Kadrix processes running in the installed demo directory.
demo_kadrix() {
  local pid
  for pid in $(pgrep -x kadrix); do
    [ "$(readlink "/proc/$pid/cwd")" != "$(readlink -f "$entry_path")" ] || echo "$pid"
  done
}

# A double-click on a film of the list. The demo runs skinned: the client
# area sits below the skin's title bar, at the bottom of the window.
double_click_row() {
  # shellcheck disable=SC2034  # all six are the eval's, kept local to the function
  local win=$1 row=$2 WIDTH HEIGHT X Y SCREEN WINDOW top
  eval "$(xdotool getwindowgeometry --shell "$win")"
  top=$((HEIGHT - LAYOUT_CLIENT_HEIGHT))
  xdotool mousemove --window "$win" "$LAYOUT_LIST_X" $((top + $(row_y "$row"))) click --repeat 2 --delay 80 1
}

# What the memo of a main window holds, selected and copied.
memo_text() {
  # shellcheck disable=SC2034  # all six are the eval's, kept local to the function
  local win=$1 WIDTH HEIGHT X Y SCREEN WINDOW top
  eval "$(xdotool getwindowgeometry --shell "$win")"
  top=$((HEIGHT - LAYOUT_CLIENT_HEIGHT))
  echo -n "(nothing copied)" | xclip -selection clipboard >/dev/null 2>&1
  xdotool mousemove --window "$win" "$LAYOUT_MEMO_X" $((top + LAYOUT_MEMO_Y)) click 1
  xdotool key --window "$win" ctrl+a ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard -t UTF8_STRING </dev/null || true
}

# The first sentence of the description the sites hold for the film on a row
# of the catalogue (row 1 = the first film), found by its title: the name
# before " /", else before " (".
expected_description() {
  local name title
  name=$(sed -n "${1}p" "$(dirname "$films_tsv")/../../db.txt" | sed 's/\r$//; s/=.*//')
  title=${name%% /*}
  title=${title%% (*}
  awk -F '\t' -v t="$title" '!/^#/ && $2 == t { print $4; exit }' "$films_tsv" | sed 's/<br>.*//; s/\..*//'
}

# Checks that a double-click on a row shows the film's description and
# raises no error report.
check_description() {
  local win=$1 row=$2 text want
  want=$(expected_description "$row")
  [ -n "$want" ] || fail "no description for film $row in $films_tsv"
  double_click_row "$win" "$row"
  # A busy machine may take a while over the two pages.
  local end=$((SECONDS + 20))
  until text=$(memo_text "$win") && [[ $text == *"$want"* ]]; do
    [ $SECONDS -lt $end ] || fail "the memo does not show the description of film $row ('$want'): '${text:0:80}'"
    sleep 1
  done
  echo "description shown: ${text:0:80}..."
  sleep 2
  if xdotool search --onlyvisible --name '^Kadrix$' >/dev/null 2>&1; then
    fail "an error report appeared: $(read_report)"
  fi
}

echo "-- from the desktop entry, nothing running"
[ -z "$(installed_sites)" ] || fail "sites of the scratch install run before the test"
run_entry first
win=$(launcher_window "$LAUNCHER_PID")
log=$state/sites-8451.log
wait_for_line 30 "$log" '^news /novem.html'
sites_pid=$(cat "$state/sites-8451.pid")
echo "the launcher started kadrix-sites $sites_pid"
[ "$(cat "/proc/$sites_pid/comm")" = kadrix-sites ] || fail "the pid file names no kadrix-sites"
grep -qz -- "$sites_data" "/proc/$sites_pid/cmdline" || fail "the sites do not serve the installed demo's data"
check_description "$win" 1
wait_for_line 10 "$log" '^films /film/'
check_not_blank "$win" "$E2E_DIR/installed.png"
if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR/installed.png" "$KADRIX_E2E_KEEP/" || true; fi
"$KADRIX_XCLOSE_BIN" "$win"
wait_gone "$LAUNCHER_PID" "the launcher, after Kadrix was closed,"
rc=0
wait "$LAUNCHER_PID" || rc=$?
[ "$rc" -eq 0 ] || { cat "$E2E_DIR/first.log" >&2; fail "the launcher exited with $rc"; }
wait_gone "$sites_pid" "kadrix-sites started by the launcher"
[ -z "$(installed_sites)" ] || fail "kadrix-sites left running: $(installed_sites)"
[ ! -e "$state/sites-8451.pid" ] || fail "the pid file of stopped sites is left behind"

echo "-- our sites already running"
"$prefix/bin/kadrix-sites" --data "$sites_data" --log >"$E2E_DIR/hand-sites.out" 2>&1 &
hand_pid=$!
E2E_PIDS+=("$hand_pid")
wait_for 10 curl -sf -o /dev/null http://127.0.0.1:8451/novem.html || fail "kadrix-sites did not start"
run_entry second
win=$(launcher_window "$LAUNCHER_PID")
wait_for_line 30 "$E2E_DIR/hand-sites.out" '^news /novem.html'
[ "$(installed_sites)" = "$hand_pid" ] || fail "the launcher started sites of its own: $(installed_sites)"
check_description "$win" 2
"$KADRIX_XCLOSE_BIN" "$win"
wait_gone "$LAUNCHER_PID" "the launcher, after Kadrix was closed,"
kill -0 "$hand_pid" 2>/dev/null || fail "the launcher stopped sites it had not started"
curl -sf -o /dev/null http://127.0.0.1:8451/novem.html || fail "the sites started by hand no longer answer"
kill "$hand_pid"
wait "$hand_pid" 2>/dev/null || true

echo "-- two at once from the menu"
run_entry third
one=$LAUNCHER_PID
run_entry fourth
two=$LAUNCHER_PID
win_one=$(launcher_window "$one")
win_two=$(launcher_window "$two")
wait_for 10 test -s "$state/sites-8451.pid" || fail "no pid file for the sites"
sites_pid=$(cat "$state/sites-8451.pid")
[ "$(installed_sites)" = "$sites_pid" ] || fail "not exactly one kadrix-sites: $(installed_sites)"
starter=$(ps -o ppid= -p "$sites_pid" | tr -d ' ')
case $starter in
  "$one") first_win=$win_one second_win=$win_two first=$one second=$two ;;
  "$two") first_win=$win_two second_win=$win_one first=$two second=$one ;;
  *) fail "the sites' parent $starter is neither launcher ($one, $two)" ;;
esac
echo "launcher $first started the sites; $second uses them"
# The starter ends first: its sites must stay for the other Kadrix.
"$KADRIX_XCLOSE_BIN" "$first_win"
wait_gone "$first" "the launcher that started the sites, after its Kadrix was closed,"
kill -0 "$sites_pid" 2>/dev/null || fail "the sites stopped while another Kadrix still used them"
check_description "$second_win" 3
"$KADRIX_XCLOSE_BIN" "$second_win"
wait_gone "$second" "the last launcher, after its Kadrix was closed,"
wait_gone "$sites_pid" "kadrix-sites, after the last launcher ended,"

echo "-- the launcher ended by a signal"
for sig in TERM INT HUP; do
  run_entry "signal-$sig"
  win=$(launcher_window "$LAUNCHER_PID")
  kadrix=$(pgrep -P "$LAUNCHER_PID" -x kadrix)
  sites_pid=$(cat "$state/sites-8451.pid")
  kill -"$sig" "$LAUNCHER_PID"
  wait_gone "$kadrix" "Kadrix, after SIG$sig to its launcher,"
  wait_gone "$LAUNCHER_PID" "the launcher, after SIG$sig,"
  wait_gone "$sites_pid" "kadrix-sites, after SIG$sig to the launcher that started it,"
  echo "SIG$sig: Kadrix, the launcher and its sites ended"
done

echo "-- a port held by a stranger"
mkdir -p "$E2E_DIR/fakebin"
# Stands in for the desktop's notification tool and records what it was asked.
cat >"$E2E_DIR/fakebin/notify-send" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$E2E_DIR/notifications"
EOF
chmod +x "$E2E_DIR/fakebin/notify-send"
# Which port the launcher must name, and what holds it: another web server,
# whose page reads like our sites' own not-found page but lacks their header,
# or our own sites hung (they hold every port but answer nothing).
mkdir -p "$E2E_DIR/stranger"
printf '<!DOCTYPE html>\n<h1>Nie znaleziono</h1>\n' >"$E2E_DIR/stranger/kadrix-demo-probe"
strangers=("8452 web-server" "8451 hung-sites")
for row in "${strangers[@]}"; do
  read -r port kind <<<"$row"
  if [ "$kind" = hung-sites ]; then
    "$prefix/bin/kadrix-sites" --data "$sites_data" >/dev/null 2>&1 &
    stranger=$!
    wait_for 10 curl -sf -o /dev/null http://127.0.0.1:8451/novem.html || fail "kadrix-sites did not start"
    kill -STOP "$stranger"
  else
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$E2E_DIR/stranger" >/dev/null 2>&1 &
    stranger=$!
    wait_for 10 curl -sf -o /dev/null "http://127.0.0.1:$port/kadrix-demo-probe" || fail "the web server on $port did not start"
  fi
  E2E_PIDS+=("$stranger")
  rm -f "$E2E_DIR/notifications"
  (cd "$entry_path" && PATH=$E2E_DIR/fakebin:$PATH exec "${entry_argv[@]}") >"$E2E_DIR/busy.log" 2>&1 &
  LAUNCHER_PID=$!
  wait_gone "$LAUNCHER_PID" "the launcher facing a busy port $port" 60
  rc=0
  wait "$LAUNCHER_PID" || rc=$?
  echo "busy port $port: launcher exit $rc, stderr: $(cat "$E2E_DIR/busy.log")"
  [ "$rc" -ne 0 ] || fail "the launcher succeeded although port $port was taken"
  grep -q "in use by another program: .*$port" "$E2E_DIR/busy.log" || fail "stderr does not name the busy port $port"
  grep -q "$port" "$E2E_DIR/notifications" 2>/dev/null || fail "no desktop notification named the busy port $port"
  [ -z "$(demo_kadrix)" ] || fail "Kadrix was started although port $port was taken"
  [ "$(installed_sites)" = "$([ "$kind" = hung-sites ] && echo "$stranger")" ] ||
    fail "the launcher started sites beside the stranger: $(installed_sites)"
  kill -0 "$stranger" 2>/dev/null || fail "the launcher ended the program holding port $port"
  kill -CONT "$stranger" 2>/dev/null
  kill "$stranger"
  wait "$stranger" 2>/dev/null || true
done
echo "-- sites that cannot start"
cp "$films_tsv" "$E2E_DIR/films.tsv"
printf 'a line without its fields\n' >"$films_tsv"
rm -f "$E2E_DIR/notifications"
(cd "$entry_path" && PATH=$E2E_DIR/fakebin:$PATH exec "${entry_argv[@]}") >"$E2E_DIR/broken.log" 2>&1 &
LAUNCHER_PID=$!
wait_gone "$LAUNCHER_PID" "the launcher whose sites cannot start" 30
rc=0
wait "$LAUNCHER_PID" || rc=$?
cp "$E2E_DIR/films.tsv" "$films_tsv"
echo "broken data: launcher exit $rc, stderr: $(cat "$E2E_DIR/broken.log")"
[ "$rc" -ne 0 ] || fail "the launcher succeeded although its sites could not start"
grep -q "sites did not start: .*films.tsv:1" "$E2E_DIR/broken.log" || fail "stderr does not pass on the sites' own reason"
grep -q "films.tsv:1" "$E2E_DIR/notifications" 2>/dev/null || fail "no desktop notification gave the sites' reason"
[ -z "$(demo_kadrix)" ] || fail "Kadrix was started without its sites"
[ ! -e "$state/sites-8451.pid" ] || fail "a pid file is left for sites that never ran"

echo "-- two accounts at once"
# Each account has its own runtime directory and session bus; the ports are
# the machine's, so both Kadrix talk to whichever account's sites hold them.
acct_a=$(account_name a)
acct_b=$(account_name b)
use_ordinary_account "$acct_a" "$E2E_DIR/acct-a"
as_a=("${ACCOUNT_WRAPPER[@]}")
use_ordinary_account "$acct_b" "$E2E_DIR/acct-b"
as_b=("${ACCOUNT_WRAPPER[@]}")
state_a=$E2E_DIR/acct-a/runtime/kadrix-demo
state_b=$E2E_DIR/acct-b/runtime/kadrix-demo
# Runs the desktop entry from an account; sets LAUNCHER_PID.
run_entry_as() {
  local log=$1
  shift
  (cd "$entry_path" && exec "$@" "${entry_argv[@]}") >"$E2E_DIR/$log.log" 2>&1 &
  LAUNCHER_PID=$!
  E2E_PIDS+=("$LAUNCHER_PID")
}
sites_of() { pgrep -u "$1" -x kadrix-sites || true; }
has_sites() { [ -n "$(sites_of "$1")" ]; }
close_launcher() {
  "$KADRIX_XCLOSE_BIN" "$2"
  wait_gone "$1" "the launcher, after its Kadrix was closed,"
}

run_entry_as acct-a "${as_a[@]}"
launcher_a=$LAUNCHER_PID
win_a=$(launcher_window "$launcher_a")
wait_for 20 has_sites "$acct_a" || fail "the first account's launcher started no sites"
sites_a=$(sites_of "$acct_a")
[ "$(cat "$state_a/sites-8451.pid")" = "$sites_a" ] || fail "the first account's pid file does not name its sites"
run_entry_as acct-b "${as_b[@]}"
launcher_b=$LAUNCHER_PID
win_b=$(launcher_window "$launcher_b")
[ -z "$(sites_of "$acct_b")" ] || fail "the second account started sites of its own beside the first's"
[[ -d $state_b && ! -e $state_b/sites-8451.pid ]] || fail "the second account's state is not its own"
check_description "$win_b" 2

# The second account ends first: the first's sites and Kadrix go on.
close_launcher "$launcher_b" "$win_b"
[ "$(sites_of "$acct_a")" = "$sites_a" ] || fail "the second account's launcher stopped the first's sites"
check_description "$win_a" 3

# The first ends while the second runs: its sites go with it, and the
# second account's launcher starts its own for its Kadrix.
run_entry_as acct-b2 "${as_b[@]}"
launcher_b=$LAUNCHER_PID
win_b=$(launcher_window "$launcher_b")
close_launcher "$launcher_a" "$win_a"
wait_gone "$sites_a" "the first account's sites, after its launcher ended,"
wait_for 20 has_sites "$acct_b" || { cat "$E2E_DIR/acct-b2.log" >&2; fail "the second account's launcher did not take the sites over"; }
[ "$(cat "$state_b/sites-8451.pid")" = "$(sites_of "$acct_b")" ] || fail "the second account's pid file does not name its sites"
wait_for 20 curl -sf -o /dev/null http://127.0.0.1:8451/novem.html || fail "the second account's sites do not answer"
check_description "$win_b" 4
sites_b=$(sites_of "$acct_b")
close_launcher "$launcher_b" "$win_b"
wait_gone "$sites_b" "the second account's sites, after its launcher ended,"
[ -z "$(installed_sites)" ] || fail "kadrix-sites left running: $(installed_sites)"
# Without a runtime directory a launcher would keep its state in /tmp.
for acct in "$acct_a" "$acct_b"; do
  [ ! -e "/tmp/kadrix-demo-$(id -u "$acct")" ] || fail "$acct's launcher kept its state outside its runtime directory"
done
echo "two accounts: the second used the first's sites, neither stopped the other's, the survivor took the ports over"

echo "launcher: started, shared and stopped the sites; used running ones; refused busy ports and broken data"
