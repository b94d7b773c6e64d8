# SPDX-License-Identifier: GPL-3.0-or-later
# The demo's FLV film played in the real binary: the player page fetches
# its FLV script from its own site and the clip from the stream server, and
# the player window shows moving pictures, not the error message.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
row=$(grep -n '=s1k2l3$' "$E2E_DIR/work/db.txt" | cut -d: -f1)
[ -n "$row" ] || fail "the demo catalogue has no FLV film (s1k2l3)"
start_sites
start_kadrix

select_film "$row"
wait_for_request 20 '^films /film/nocny-pociag-2012$'
sleep 1
press_play
wait_for_request 20 '^links /xml/videolink\.php\?v=s1k2l3$'
wait_for_request 30 '^player /medias/player_flv_maxi\.swf\?flv=http://stream\.localhost:8455/clips/kolej\.flv$'
wait_for_request 30 '^player /medias/mpegts\.js$'
wait_for_request 30 '^stream /clips/kolej\.flv$'
wait_for 20 visible_window '^Player$' || fail "the player window is not shown"
PLAYER_WIN=$(visible_window '^Player$')
sleep 3
check_not_blank "$PLAYER_WIN" "$E2E_DIR/flv1.png"
sleep 1
import -window "$PLAYER_WIN" "$E2E_DIR/flv2.png" || fail "no second screenshot"
if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR/flv1.png" "$E2E_DIR/flv2.png" "$KADRIX_E2E_KEEP/" || true; fi

# The message is light text on black: the film fills the window with colour.
mean=$(identify -format '%[fx:mean]' "$E2E_DIR/flv1.png")
echo "screenshot mean $mean"
awk -v m="$mean" 'BEGIN { exit !(m > 0.15) }' || fail "the player shows no picture (mean $mean): the error message?"
# A second later the picture has changed: the film runs.
changed=$(compare -metric AE "$E2E_DIR/flv1.png" "$E2E_DIR/flv2.png" null: 2>&1 || true)
echo "pixels changed in a second: $changed"
awk -v c="$changed" 'BEGIN { exit !(c > 500) }' || fail "the picture did not move in a second ($changed pixels)"

close_player
stop_kadrix
echo "flv playback: FLV script from the player's site, moving picture, clean exit"
