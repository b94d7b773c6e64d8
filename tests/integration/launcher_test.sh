# shellcheck shell=bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The demo launcher's decisions, fast, with a stand-in Kadrix: it starts the
# stand-in sites on free ports and stops them after, uses sites that answer
# as ours (by their header) and leaves them be, refuses ports a stranger or
# only part of our sites hold, starts its own sites when the ones it used go
# away (and still ends when Kadrix ends meanwhile), and lets two launchers
# share one set of sites until the last ends.
# The launcher is made from its template with five free ports of its own.
set -euo pipefail

work=$(mktemp -d)
servers=()
launchers=()
cleanup() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  touch "$work"/release-a "$work"/release-b 2>/dev/null || true
  # A launcher that hangs, and its watcher and Kadrix.
  for pid in "${launchers[@]}"; do
    pkill -KILL -P "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  # Sites a failed case left behind.
  if pid=$(cat "$work"/run/kadrix-demo/sites-*.pid 2>/dev/null); then
    kill -TERM "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do
    [ -e "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# Waits until a command succeeds, for up to $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

base=$(python3 - <<'EOF'
import random, socket
for _ in range(200):
    base = random.randrange(20000, 60000)
    try:
        held = []
        for p in range(base, base + 5):
            s = socket.socket()
            s.bind(("127.0.0.1", p))
            held.append(s)
        print(base)
        break
    except OSError:
        pass
    finally:
        for s in held:
            s.close()
EOF
)
[ -n "$base" ] || fail "no five free ports"

launcher=$work/kadrix-demo
sed -e "s|@KADRIX_DEMO_PORT_BASE@|$base|" -e "s|@KADRIX_DEMO_RELATIVE_DIR@|demo|" \
  "$KADRIX_SOURCE_DIR/dist/kadrix-demo.in" >"$launcher"
chmod +x "$launcher"
mkdir -p "$work/demo" "$work/run"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$work/demo/"
cp -r "$KADRIX_SOURCE_DIR/demo/sites" "$work/demo/"
export XDG_RUNTIME_DIR=$work/run
export no_proxy='*'

# The stand-in Kadrix: writes down which of the five ports answer as our
# sites when it starts, then runs until its release file appears.
cat >"$work/kadrix" <<'EOF'
#!/bin/bash
seen=
for i in 0 1 2 3 4; do
  if curl -s --max-time 3 -o /dev/null -D - "http://127.0.0.1:$((FAKE_BASE + i))/" | grep -qi '^x-kadrix-sites:'; then
    seen="$seen ours"
  else
    seen="$seen none"
  fi
done
echo "$PWD$seen" >"$FAKE_WORK/ran-$FAKE_NAME"
for _ in $(seq 600); do
  [ -e "$FAKE_WORK/release-$FAKE_NAME" ] && exit 0
  sleep 0.1
done
exit 3
EOF
chmod +x "$work/kadrix"
export FAKE_BASE=$base FAKE_WORK=$work

# Sites of our kind or a stranger's, one HTTP server per port given, until
# killed; "ours" send the header our sites send with every reply.
serve() {
  local kind=$1
  shift
  python3 - "$kind" "$@" >/dev/null 2>&1 <<'EOF' &
import http.server, sys, threading
kind = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        if kind == "ours":
            self.send_header("X-Kadrix-Sites", "stand-in")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")
    def log_message(self, *args):
        pass
servers = [http.server.ThreadingHTTPServer(("127.0.0.1", int(p)), Handler) for p in sys.argv[2:]]
for s in servers[1:]:
    threading.Thread(target=s.serve_forever, daemon=True).start()
servers[0].serve_forever()
EOF
  servers+=($!)
  local p
  for p in "$@"; do
    wait_for 100 curl -s -o /dev/null "http://127.0.0.1:$p/" || fail "stand-in server on $p did not start"
  done
}

ports() { seq "$((base + $1))" "$((base + $2))"; }

# What answers on a port: ours, none or other.
answer() {
  local headers
  headers=$(curl -s --max-time 3 -o /dev/null -D - "http://127.0.0.1:$1/") || { echo none; return; }
  if grep -qi '^x-kadrix-sites:' <<<"$headers"; then echo ours; else echo other; fi
}
all_answer() {
  local p
  for p in $(ports 0 4); do [ "$(answer "$p")" = "$1" ] || return 1; done
}

# Runs a launcher named $1 in the background; its pid in $launched.
launch() {
  rm -f "$work/ran-$1" "$work/release-$1"
  FAKE_NAME=$1 "$launcher" --kadrix "$work/kadrix" --sites "$KADRIX_SITES_BIN" --demo "$work/demo" \
    >"$work/$1.out" 2>"$work/$1.err" &
  launched=$!
  launchers+=("$launched")
}
# Lets Kadrix of launcher $1 (named $2) end, and the launcher with it; its
# status in $status.
finish() {
  touch "$work/release-$2"
  status=0
  wait "$1" || status=$?
}
ran() { [ -e "$work/ran-$1" ]; }

# 1. Free ports: the launcher starts the sites, Kadrix finds all five there,
#    in the demo directory, and the sites stop when the launcher ends.
launch a
wait_for 200 ran a || fail "free ports: Kadrix did not start"
[ "$(cat "$work/ran-a")" = "$work/demo ours ours ours ours ours" ] || fail "free ports: Kadrix saw $(cat "$work/ran-a")"
finish "$launched" a
[ "$status" = 0 ] || fail "free ports: status $status"
wait_for 50 all_answer none || fail "free ports: the sites still run after the launcher"

# 2. A stranger on one port: refused, naming the port and its site; Kadrix
#    does not start, and the stranger is left alone.
serve other "$((base + 2))"
stranger=${servers[-1]}
launch a
rc=0
wait "$launched" || rc=$?
[ "$rc" = 1 ] || fail "stranger: status $rc"
ran a && fail "stranger: Kadrix started"
grep -q "$((base + 2)) (link service)" "$work/a.err" || fail "stranger: the report does not name the port"
[ "$(answer "$((base + 2))")" = other ] || fail "stranger: the stranger was stopped"
for p in 0 1 3 4; do [ "$(answer "$((base + p))")" = none ] || fail "stranger: sites started on $((base + p))"; done
kill "$stranger"
wait_for 50 test "$(answer "$((base + 2))")" = none || fail "stranger: did not stop"

# 3. Only part of the ports answer as ours: refused, nothing started.
serve ours "$((base + 0))" "$((base + 1))"
partial=${servers[-1]}
launch a
rc=0
wait "$launched" || rc=$?
[ "$rc" = 1 ] || fail "partial: status $rc"
ran a && fail "partial: Kadrix started"
grep -q "serves only some of the ports" "$work/a.err" || fail "partial: no report of it"
kill "$partial"
wait_for 50 all_answer none || fail "partial: ports still held"

# 4. Sites that answer as ours, started by someone else: used as they are,
#    left running after; when they go away while Kadrix runs, the launcher
#    takes the ports over with sites of its own, and stops those at its end.
mapfile -t all_ports < <(ports 0 4)
serve ours "${all_ports[@]}"
others=${servers[-1]}
launch a
wait_for 200 ran a || fail "ours: Kadrix did not start"
[ "$(cat "$work/ran-a")" = "$work/demo ours ours ours ours ours" ] || fail "ours: Kadrix saw $(cat "$work/ran-a")"
[ ! -e "$work/run/kadrix-demo/sites-$base.pid" ] || fail "ours: the launcher started sites of its own beside them"
kill "$others"
wait_for 200 test -s "$work/run/kadrix-demo/sites-$base.pid" || fail "takeover: no sites of the launcher's own"
wait_for 100 all_answer ours || fail "takeover: the ports are not served"
finish "$launched" a
[ "$status" = 0 ] || fail "takeover: status $status"
wait_for 50 all_answer none || fail "takeover: the launcher's sites still run after it"

# 5. Two launchers at once: one set of sites, up until the last one ends.
launch a
first=$launched
launch b
second=$launched
wait_for 200 ran a || fail "two: the first Kadrix did not start"
wait_for 200 ran b || fail "two: the second Kadrix did not start"
for who in a b; do
  [ "$(cat "$work/ran-$who")" = "$work/demo ours ours ours ours ours" ] || fail "two: $who saw $(cat "$work/ran-$who")"
done
sites_pid=$(cat "$work/run/kadrix-demo/sites-$base.pid")
[ "$(cat "/proc/$sites_pid/comm" 2>/dev/null)" = kadrix-sites ] || fail "two: no sites recorded"

finish "$first" a
[ "$status" = 0 ] || fail "two: the first launcher failed: status $status"
all_answer ours || fail "two: the sites stopped while the second launcher uses them"
[ "$(cat "$work/run/kadrix-demo/sites-$base.pid")" = "$sites_pid" ] || fail "two: other sites now"
finish "$second" b
[ "$status" = 0 ] || fail "two: the second launcher failed: status $status"
wait_for 50 all_answer none || fail "two: the sites still run after the last launcher"

# 6. Kadrix ends while the launcher is taking the ports over: the launcher
#    still ends, once the sites it was starting are up, and stops them.
serve ours "${all_ports[@]}"
others=${servers[-1]}
launch a
wait_for 200 ran a || fail "ending while taking over: Kadrix did not start"
kill "$others"
wait_for 200 test -s "$work/run/kadrix-demo/sites-$base.pid" || fail "ending while taking over: no sites started"
touch "$work/release-a"
ended() { ! kill -0 "$launched" 2>/dev/null; }
wait_for 300 ended || fail "ending while taking over: the launcher does not end"
status=0
wait "$launched" || status=$?
[ "$status" = 0 ] || fail "ending while taking over: status $status"
wait_for 50 all_answer none || fail "ending while taking over: its sites still run"

echo "launcher: all cases passed"
