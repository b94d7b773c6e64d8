# SPDX-License-Identifier: GPL-3.0-or-later
# The browser engine's sandbox, read from /proc rather than from Kadrix's
# own flags, while the news strip and a film's page are both loaded. From an
# ordinary account every renderer runs in a user and PID namespace of its
# own, with seccomp filtering on, and nothing was started with
# --no-sandbox. As root, where the engine refuses its sandbox, Kadrix
# switches it off: the same reading shows what differs there.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
chmod -R a+rX "$E2E_DIR/work"

# The processes descended from $1, itself excluded.
descendants() {
  local all
  all=$(ps -e -o pid=,ppid=)
  local queue=("$1") out=()
  while [ ${#queue[@]} -gt 0 ]; do
    local p=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r child; do
      out+=("$child")
      queue+=("$child")
    done < <(awk -v p="$p" '$2 == p { print $1 }' <<<"$all")
  done
  printf '%s\n' "${out[@]}"
}

cmdline() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null; }
seccomp() { awk '/^Seccomp:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# Plays the first film and prints, for the browser process and each
# renderer: pid, type, user and PID namespace, seccomp mode, and whether
# its command line holds --no-sandbox.
read_sandbox() {
  # Fresh sites, so that their log holds this run's requests alone.
  if [ -n "${SITES_PID:-}" ]; then
    kill "$SITES_PID"
    wait "$SITES_PID" 2>/dev/null || true
  fi
  start_sites >&2
  start_kadrix
  select_first_film
  wait_for_request 20 '^films /film/'
  sleep 1
  press_play
  wait_for 30 visible_window '^Player$' || fail "the player window is not shown"
  # Both pages have their renderer once the player's clip is asked for.
  wait_for_request 30 '^stream /clips/'
  # The renderers are what a zygote forks and leaves as they are: a
  # sandboxed one names itself --type=renderer, an unsandboxed one keeps
  # the zygote's title.
  local renderers=() kin
  kin=$(descendants "$KADRIX_PID")
  for p in $kin; do
    local parent
    parent=$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null) || continue
    grep -q -- '--type=zygote' <<<"$(cmdline "$parent")" || continue
    grep -qx "$p" < <(for q in $kin; do awk '{ print $4 }' "/proc/$q/stat" 2>/dev/null; done) && continue
    renderers+=("$p")
  done
  [ ${#renderers[@]} -ge 2 ] || fail "expected renderers for the news strip and the player, found ${#renderers[@]}"
  for p in "$KADRIX_PID" "${renderers[@]}"; do
    local type=browser sandbox_off=no
    [ "$p" = "$KADRIX_PID" ] || type=renderer
    grep -q -- '--no-sandbox' <<<"$(cmdline "$p")" && sandbox_off=yes
    echo "$p $type $(readlink "/proc/$p/ns/user") $(readlink "/proc/$p/ns/pid") $(seccomp "$p") $sandbox_off"
  done
  close_player
  stop_kadrix
}

report() {
  echo "$1: pid type user-ns pid-ns seccomp --no-sandbox"
  sed 's/^/  /' "$2"
}

# From an ordinary account.
use_ordinary_account "$(account_name)" "$E2E_DIR/account"
read_sandbox >"$E2E_DIR/account.txt"
report "ordinary account" "$E2E_DIR/account.txt"
read -r _ _ browser_user browser_pid _ browser_flag < <(head -n 1 "$E2E_DIR/account.txt")
[ "$browser_flag" = no ] || fail "the browser process was started with --no-sandbox"
while read -r pid _ user pidns mode flag; do
  [ "$user" != "$browser_user" ] || fail "renderer $pid shares the browser's user namespace"
  [ "$pidns" != "$browser_pid" ] || fail "renderer $pid shares the browser's PID namespace"
  [ "$mode" = 2 ] || fail "renderer $pid has seccomp mode '$mode', not 2 (filtering)"
  [ "$flag" = no ] || fail "renderer $pid was started with --no-sandbox"
done < <(tail -n +2 "$E2E_DIR/account.txt")

# As root, where Kadrix must switch the sandbox off to start at all.
ACCOUNT_WRAPPER=()
read_sandbox >"$E2E_DIR/root.txt"
report "root" "$E2E_DIR/root.txt"
read -r _ _ browser_user browser_pid _ _ < <(head -n 1 "$E2E_DIR/root.txt")
while read -r pid _ user pidns mode flag; do
  [ "$flag" = yes ] || fail "as root, renderer $pid runs without --no-sandbox: the switch is not where it is thought"
  [[ $user == "$browser_user" && $pidns == "$browser_pid" && $mode == 0 ]] ||
    fail "as root, renderer $pid is sandboxed after all ($user $pidns seccomp $mode)"
done < <(tail -n +2 "$E2E_DIR/root.txt")
echo "sandbox: on for the ordinary account (own namespaces, seccomp 2), off only as root"
