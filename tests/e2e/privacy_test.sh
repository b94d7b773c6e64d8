# SPDX-License-Identifier: GPL-3.0-or-later
# A whole session of the real binary under strace: start, select a film, open
# its full description, play, close the player, quit. Kadrix keeps nothing:
# no file may be created or written in the home directory, neither in $HOME
# nor in the account's home from the user database. The system launcher is
# a stand-in on PATH that records its arguments. From an ordinary account
# (KADRIX_E2E_ACCOUNT=ordinary), nothing anywhere on the machine may come to
# belong to that account during the session either, but in its runtime
# directory, which the system empties at logout as it does /dev/shm.
# Run as root, Kadrix is started as outside a login (a bare X session): no
# session bus; no D-Bus client may then start one, and no process Kadrix
# started may outlive it.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work" "$E2E_DIR/home" "$E2E_DIR/bin" "$E2E_DIR/out"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
cat >"$E2E_DIR/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$E2E_DIR/out/launcher.args"
SCRIPT
chmod +x "$E2E_DIR/bin/xdg-open"
account_home=$(getent passwd "$(id -u)" | cut -d: -f6)
ordinary=
if [ "${KADRIX_E2E_ACCOUNT:-root}" = ordinary ]; then
  use_ordinary_account "$(account_name)" "$E2E_DIR/account"
  ordinary=$ACCOUNT_UID
  chown "$ordinary" "$E2E_DIR/out"
  chmod -R a+rX "$E2E_DIR/work" "$E2E_DIR/bin"
  account_home=$E2E_DIR/account/home
fi

start_sites
if [ -z "$ordinary" ]; then
  unset DBUS_SESSION_BUS_ADDRESS
  export HOME="$E2E_DIR/home"
  # A login session always has a runtime directory; without one the sound
  # library keeps a link to its runtime files under ~/.config instead.
  mkdir -p "$E2E_DIR/runtime"
  chmod 700 "$E2E_DIR/runtime"
  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
else
  HOME=$account_home
fi
export PATH="$E2E_DIR/bin:$PATH"
STRACE_LOG="$E2E_DIR/out/strace.log"
# Whatever Kadrix starts inherits this mark, which finds it afterwards.
mark="KADRIX_E2E_SESSION=privacy-$$"
KADRIX_WRAPPER=(env "$mark" strace -f -qq -o "$STRACE_LOG"
  -e 'trace=execve,open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,link,linkat,symlink,symlinkat,truncate,unlink,unlinkat')
# What the account owns as Kadrix starts is the login's (the test made it,
# or the session bus did), or left by an earlier holder of a reused uid.
[ -z "$ordinary" ] || files_owned_by "$ordinary" "$E2E_DIR/out" "$E2E_DIR/account/runtime" >"$E2E_DIR/before"
start_kadrix

select_first_film
wait_for_request 30 '^films /film/'
sleep 1
press_full_description
wait_for 10 test -s "$E2E_DIR/out/launcher.args" || fail "the launcher was not started"
film_page=$(grep -oE '^films /film/[^ ]+' "$E2E_DIR/sites.log" | tail -n 1 | cut -d' ' -f2)
expected=$(printf '1\nhttp://127.0.0.1:8452%s' "$film_page")
[ "$(cat "$E2E_DIR/out/launcher.args")" = "$expected" ] ||
  fail "the launcher got '$(cat "$E2E_DIR/out/launcher.args")', not '$expected'"

press_play
wait_for_request 30 '^stream /clips/'
wait_for 20 visible_window '^Player$' || fail "the player window is not shown"
sleep 1
close_player
"$KADRIX_XCLOSE_BIN" "$MAIN_WIN"
# strace, which follows every process Kadrix starts, ends with the last.
started_by_kadrix() {
  local p
  for p in /proc/[0-9]*; do
    grep -qxzF "$mark" "$p/environ" 2>/dev/null && [ "${p#/proc/}" != "$KADRIX_PID" ] &&
      echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline")"
  done
  return 0
}
session_ended() { ! kill -0 "$KADRIX_PID" 2>/dev/null; }
# Those left are ended before the test fails, or strace would wait for them.
fail_with_leftovers() {
  local left
  left=$(started_by_kadrix)
  echo "$left" | cut -d' ' -f1 | xargs -r kill -KILL 2>/dev/null || true
  fail "$1: $left"
}
wait_for 60 session_ended || fail_with_leftovers "Kadrix's session did not end; running still"
rc=0
wait "$KADRIX_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "kadrix exited with $rc"
[ -z "$(started_by_kadrix)" ] || fail_with_leftovers "processes Kadrix started outlived it"
if [ -z "$ordinary" ]; then
  launched=$(grep -oE 'execve\("[^"]*dbus-(launch|daemon)"' "$STRACE_LOG" || true)
  [ -z "$launched" ] || fail "Kadrix started a session bus: $launched"
  if command -v dbus-launch >/dev/null; then
    echo "privacy: without a session bus, with dbus-launch installed, none was started"
  else
    echo "privacy: without a session bus (dbus-launch is not installed here, so none could be started)"
  fi
fi

# Successful calls that create, write, rename or remove files.
writes=$(grep -vE '= -1 | execve\(' "$STRACE_LOG" |
  grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|mkdir|rename|link\(|linkat\(|symlink|truncate|unlink' || true)
echo "$writes" | grep -oE '"[^"]*"' | tr -d '"' | sort -u >"$E2E_DIR/written"
echo "files written or changed during the session (outside the home directories these are allowed):"
sed 's/^/  /' "$E2E_DIR/written"
in_home=$(grep -E "^($HOME|$account_home)(/|$)" "$E2E_DIR/written" || true)
[ -z "$in_home" ] || fail "Kadrix wrote in the home directory: $in_home"
# Nothing outside the engine's short-lived shared memory may stay behind.
leftovers=$(find "$HOME" -mindepth 1 | head -n 5)
[ -z "$leftovers" ] || fail "files left in \$HOME: $leftovers"
if [ -n "$ordinary" ]; then
  # out/ is the test's own.
  owned=$(files_owned_by "$ordinary" "$E2E_DIR/out" "$E2E_DIR/account/runtime" | grep -vxF -f "$E2E_DIR/before" || true)
  [ -z "$owned" ] || fail "Kadrix left files of its account behind: $(echo "$owned" | head -n 5)"
  echo "privacy: the account owns no file on the machine but those the test made for it"
fi
echo "privacy: full session, launcher got one argument, nothing written in $HOME or $account_home"
