# SPDX-License-Identifier: GPL-3.0-or-later
# Kadrix as a native Wayland client of a headless compositor: it starts, the
# compositor takes its window with the caption and application id, the news
# strip loads its page, and Kadrix quits cleanly on SIGTERM. The protocol
# log (WAYLAND_DEBUG) shows both the requests Kadrix sends and the
# compositor's answers to that window.
source "$(dirname "$0")/lib.sh"

command -v weston >/dev/null || fail "weston is not installed (scripts/setup installs it)"
runtime=$E2E_DIR/runtime
mkdir -m 700 "$runtime"
socket=kadrix-e2e
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --no-config \
  --idle-time=0 --socket="$socket" --width=1280 --height=1024 >"$E2E_DIR/weston.log" 2>&1 &
E2E_PIDS+=($!)
wait_for 20 test -S "$runtime/$socket" || { cat "$E2E_DIR/weston.log" >&2; fail "weston did not start"; }

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
# No X display: a fallback to X11 would fail here instead of passing unseen.
(cd "$E2E_DIR/work" && exec env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
  QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$KADRIX_BIN") >"$E2E_DIR/kadrix.out" 2>"$E2E_DIR/wayland.log" &
KADRIX_PID=$!
E2E_PIDS+=("$KADRIX_PID")

# The main window's toplevel: the one whose title is Kadrix's caption.
toplevel() { grep -oE 'xdg_toplevel@[0-9]+\.set_title\("Kadrix!' "$E2E_DIR/wayland.log" | head -n 1 | cut -d. -f1; }
wait_for 60 toplevel || { tail -n 30 "$E2E_DIR/wayland.log" >&2; fail "Kadrix set no window title over Wayland"; }
top=$(toplevel)
grep -E "$top\.set_title\(" "$E2E_DIR/wayland.log" | head -n 1
# The application id names the desktop entry, so that the compositor shows
# the entry's name and icon for the window.
grep -qE -- "-> $top\.set_app_id\(\"invalid\.kadrix\.kadrix\"\)" "$E2E_DIR/wayland.log" ||
  fail "the main window's application id does not name the desktop entry"
grep -E "$top\.set_app_id\(" "$E2E_DIR/wayland.log" | head -n 1
# The toplevel's surface: the one its xdg_surface was made for.
xdg=$(grep -oE "xdg_surface@[0-9]+\.get_toplevel\(new id $top\)" "$E2E_DIR/wayland.log" | head -n 1 | cut -d. -f1)
surface=$(grep -oE "get_xdg_surface\(new id $xdg, wl_surface@[0-9]+\)" "$E2E_DIR/wayland.log" | head -n 1 |
  grep -oE 'wl_surface@[0-9]+')
[ -n "$surface" ] || fail "no surface found for $top"
# Events (lines without "->") are the compositor's: it configured the window
# and shows it on its output.
wait_for 30 grep -qE "^\[[ 0-9.]+\] $top\.configure\(" "$E2E_DIR/wayland.log" ||
  fail "the compositor never configured the main window"
wait_for 30 grep -qE "^\[[ 0-9.]+\] $surface\.enter\(" "$E2E_DIR/wayland.log" ||
  fail "the main window never entered the compositor's output"
echo "compositor: configured $top and showed $surface"
wait_for_request 30 '^news /novem.html'

kill -TERM "$KADRIX_PID"
rc=0
wait "$KADRIX_PID" || rc=$?
[ "$rc" -eq 0 ] || { cat "$E2E_DIR/kadrix.out" >&2; fail "kadrix exited with $rc after SIGTERM"; }
echo "wayland: window titled and shown by weston, news requested, clean exit on SIGTERM"
