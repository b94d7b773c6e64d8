# SPDX-License-Identifier: GPL-3.0-or-later
# Shared steps of the end-to-end tests: the real kadrix binary and
# kadrix-sites on their built-in loopback ports, under the Xvfb display that
# ctest started the test in.
set -euo pipefail

: "${KADRIX_BIN:?}" "${KADRIX_SITES_BIN:?}" "${KADRIX_SOURCE_DIR:?}" "${KADRIX_E2E_LAYOUT_BIN:?}"
E2E_DIR=$(mktemp -d)
E2E_PIDS=()

ACCOUNTS=()
ACCOUNT_WRAPPER=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do
    if kill "$pid" 2>/dev/null; then kill -CONT "$pid" 2>/dev/null || true; fi
  done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for name in "${ACCOUNTS[@]}"; do
    pkill -KILL -u "$name" 2>/dev/null || true
    userdel "$name" >/dev/null 2>&1 || true
  done
  # The desktop's document portal, started on a session bus of the test's,
  # mounts itself in the runtime directory, and killed, leaves that behind.
  awk -v d="$E2E_DIR/" 'index($2, d) == 1 { print $2 }' /proc/mounts | while read -r mount; do
    umount -l "$mount" 2>/dev/null || true
  done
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

# The name of an account made for this run of the test, with a letter of its
# own: runs of other tests at the same time never share its uid.
# shellcheck disable=SC2120  # the letter is for tests with more than one account
account_name() { echo "kadrix-e2e${1:-}-$$"; }

# Prepares an ordinary account for Kadrix, as its users run it: an account
# made for the test (and removed after it), which owns no file on the
# machine, so that the engine's sandbox is on and whatever Kadrix writes is
# found by its owner; a scratch home and runtime directory under $2, a copy
# of the display's cookie, and a session bus of its own. Sets ACCOUNT_UID
# and ACCOUNT_WRAPPER, the command prefix that runs a program as it.
use_ordinary_account() {
  local name=$1 dir=$2
  [ "$(id -u)" -eq 0 ] || fail "running Kadrix from an ordinary account needs the test to run as root"
  # One left behind by a test that was killed goes first.
  if getent passwd "$name" >/dev/null; then
    pkill -KILL -u "$name" 2>/dev/null || true
    userdel "$name" >/dev/null 2>&1 || true
  fi
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$name" ||
    fail "could not make the account $name"
  ACCOUNTS+=("$name")
  # shellcheck disable=SC2034  # for the tests that source this file
  ACCOUNT_UID=$(id -u "$name")
  chmod 711 "$E2E_DIR"
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cp "${XAUTHORITY:?xvfb-run sets XAUTHORITY}" "$dir/Xauthority"
  chown -R "$name:$name" "$dir"
  local as=(setpriv --reuid="$name" --regid="$name" --init-groups --inh-caps=-all
    env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XAUTHORITY="$dir/Xauthority"
    USER="$name" LOGNAME="$name" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus")
  "${as[@]}" test -w "$dir/runtime" || fail "the account $name cannot enter $dir: $(test_dir_advice)"
  "${as[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/runtime/bus" \
    >"$dir/bus.log" 2>&1 &
  E2E_PIDS+=("$!")
  wait_for 10 test -S "$dir/runtime/bus" || { cat "$dir/bus.log" >&2; fail "the account's session bus did not start"; }
  # The display must take the account's cookie before Kadrix is started.
  wait_for 10 "${as[@]}" xdpyinfo || fail "the account cannot reach the display $DISPLAY"
  ACCOUNT_WRAPPER=("${as[@]}")
}

# What to do when an account cannot reach the test's folder.
test_dir_advice() {
  echo "the test's folder lies in ${TMPDIR:-/tmp}, which must be open to others (as /tmp is)" \
    "and not mounted noexec; set TMPDIR to such a folder"
}

# Every file on the machine that belongs to a uid, but for those under the
# directories given.
files_owned_by() {
  local uid=$1
  shift
  local skip=(-path /proc -o -path /sys)
  for d in "$@"; do skip+=(-o -path "$d"); done
  # Files of other programs come and go during the walk; find then ends
  # with a failure that says nothing about this uid's.
  { find / /dev/shm -xdev \( "${skip[@]}" \) -prune -o -uid "$uid" -print 2>/dev/null || true; } | sort -u
}

# Runs a program as Kadrix runs: from its account, on its session bus, with
# its runtime directory.
as_kadrix_user() { ${ACCOUNT_WRAPPER[@]+"${ACCOUNT_WRAPPER[@]}"} "$@"; }

# A sound server of the test's own, with one null sink (SOUND_SINK), where a
# login keeps its own ($XDG_RUNTIME_DIR/pulse), so that Kadrix finds it as
# on a desktop. Its clients (pactl, parec) run through sound_client.
SOUND_SINK=e2e_null
start_sound_server() {
  if [ "${KADRIX_E2E_ACCOUNT:-root}" = ordinary ]; then
    [ ${#ACCOUNT_WRAPPER[@]} -gt 0 ] || use_ordinary_account "$(account_name)" "$E2E_DIR/account"
  else
    mkdir -p "$E2E_DIR/runtime" && chmod 700 "$E2E_DIR/runtime"
    export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  fi
  # The server's own files (its cookie) stay out of Kadrix's home.
  mkdir -p "$E2E_DIR/sound"
  [ -z "${ACCOUNT_UID:-}" ] || chown "$ACCOUNT_UID" "$E2E_DIR/sound"
  # exec: the pid kept is the server's own, which the clean-up ends.
  (exec ${ACCOUNT_WRAPPER[@]+"${ACCOUNT_WRAPPER[@]}"} env HOME="$E2E_DIR/sound" \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
    -L "module-null-sink sink_name=$SOUND_SINK rate=44100 channels=2" -L module-native-protocol-unix) \
    >"$E2E_DIR/sound.log" 2>&1 &
  E2E_PIDS+=("$!")
  wait_for 10 sound_client pactl info || { cat "$E2E_DIR/sound.log" >&2; fail "the sound server did not start"; }
}
sound_client() { as_kadrix_user env HOME="$E2E_DIR/sound" "$@"; }

start_sites() {
  "$KADRIX_SITES_BIN" --data "$KADRIX_SOURCE_DIR/demo/sites" --log >"$E2E_DIR/sites.log" 2>&1 &
  SITES_PID=$!
  E2E_PIDS+=("$SITES_PID")
  wait_for 10 curl -sf -o /dev/null http://127.0.0.1:8451/novem.html || fail "kadrix-sites did not start"
}

# A Kadrix that cannot start at all ends at once, and says why on stderr.
kadrix_shown_or_ended() { xdotool search --onlyvisible --name '^Kadrix!' || ! kill -0 "$KADRIX_PID"; }

# Starts kadrix in $E2E_DIR/work (which must hold db.txt) and waits for its
# main window. Sets KADRIX_PID and MAIN_WIN.
start_kadrix() {
  if [ "${KADRIX_E2E_ACCOUNT:-root}" = ordinary ] && [ ${#ACCOUNT_WRAPPER[@]} -eq 0 ]; then
    use_ordinary_account "$(account_name)" "$E2E_DIR/account"
    chmod -R a+rX "$E2E_DIR/work"
  fi
  local bin=$KADRIX_BIN
  if [ ${#ACCOUNT_WRAPPER[@]} -gt 0 ]; then
    # The account runs a copy in the test's folder: a checkout in a folder
    # only its owner may enter (root's home) keeps the build out of its
    # reach. The binary needs nothing else of the build or source tree.
    bin=$E2E_DIR/account-bin/kadrix
    [ -e "$bin" ] || { mkdir -m 755 "$E2E_DIR/account-bin" && install -m 755 "$KADRIX_BIN" "$bin"; } ||
      fail "could not copy $KADRIX_BIN into $E2E_DIR for the account"
    as_kadrix_user test -x "$bin" || fail "the account cannot run $bin: $(test_dir_advice)"
  fi
  (cd "$E2E_DIR/work" && exec ${ACCOUNT_WRAPPER[@]+"${ACCOUNT_WRAPPER[@]}"} \
    ${KADRIX_WRAPPER[@]+"${KADRIX_WRAPPER[@]}"} "$bin") >"$E2E_DIR/kadrix.log" 2>&1 &
  KADRIX_PID=$!
  E2E_PIDS+=("$KADRIX_PID")
  wait_for 60 kadrix_shown_or_ended || {
    cat "$E2E_DIR/kadrix.log" >&2
    fail "the main window did not appear in 60 s"
  }
  if ! kill -0 "$KADRIX_PID" 2>/dev/null; then
    local rc=0
    wait "$KADRIX_PID" || rc=$?
    cat "$E2E_DIR/kadrix.log" >&2
    fail "kadrix ended with $rc before its main window appeared: $(tail -n 3 "$E2E_DIR/kadrix.log")"
  fi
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
# shellcheck disable=SC2120  # the time limit is optional
read_report() {
  local limit=${1:-20} box
  wait_for "$limit" visible_window '^Kadrix$' || fail "no error report appeared"
  box=$(visible_window '^Kadrix$')
  sleep 0.3
  # Forget what an earlier report left on the clipboard.
  echo -n "(nothing copied)" | xclip -selection clipboard >/dev/null 2>&1
  # shellcheck disable=SC2034  # all six are the eval's, kept local to the function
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
