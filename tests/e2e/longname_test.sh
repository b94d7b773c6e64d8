# SPDX-License-Identifier: GPL-3.0-or-later
# A catalogue name of 17 MiB: the window system is given a cut caption, so
# Kadrix lives on (an X11 title that long drops the connection).
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
{
  head -c $((17 * 1024 * 1024)) /dev/zero | tr '\0' 'a'
  printf '=v17\r\nKot=k1\r\n'
} >"$E2E_DIR/work/db.txt"
start_sites
start_kadrix
select_film 1
sleep 3
state=$(ps -o stat= -p "$KADRIX_PID" 2>/dev/null || true)
[[ -n "$state" && "$state" != Z* ]] || { cat "$E2E_DIR/kadrix.log" >&2; fail "kadrix died on the long name"; }
title=$(xdotool getwindowname "$MAIN_WIN")
echo "caption: ${title:0:20}... (${#title} characters)"
[[ "$title" == "Kadrix! -aaaa"*"..." ]] || fail "the caption does not name the film, cut"
[ ${#title} -le 1024 ] || fail "the caption was not cut"
stop_kadrix
echo "longname: a 17 MiB name selected, the caption cut, Kadrix alive"
