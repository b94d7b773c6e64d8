# SPDX-License-Identifier: GPL-3.0-or-later
# A demo film selected and played in the real binary: the player page
# fetches the film's clip from the stream server, the player window shows
# it, and closing the window stops it.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
start_kadrix

select_first_film
wait_for_request 20 '^films /film/'
sleep 1
press_play
wait_for_request 20 '^links /xml/videolink\.php\?v=k1a2b3$'
wait_for_request 30 '^player /medias/player_flv_maxi\.swf\?flv=http://stream\.localhost:8455/clips/tecza\.webm$'
wait_for_request 30 '^stream /clips/tecza\.webm'
wait_for 20 visible_window '^Player$' || fail "the player window is not shown"
PLAYER_WIN=$(visible_window '^Player$')
sleep 2
check_not_blank "$PLAYER_WIN" "$E2E_DIR/player.png"
[ -n "${KADRIX_E2E_KEEP:-}" ] && cp "$E2E_DIR/player.png" "$KADRIX_E2E_KEEP/" || true

close_player
# Kadrix goes on running after the player closes.
kill -0 "$KADRIX_PID" || fail "kadrix ended with the player window"
"$KADRIX_XCLOSE_BIN" "$MAIN_WIN"
rc=0
wait "$KADRIX_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "kadrix exited with $rc after its main window closed"
echo "playback: clip fetched by the player page, player window shown and closed, clean exit"
