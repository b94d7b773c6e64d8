# SPDX-License-Identifier: GPL-3.0-or-later
# Demo films of each of the four formats selected and played in the real
# binary, one after the other: the player page fetches the film's clip from
# the stream server (FLV and HLS through the page's own scripts), the player
# window shows the picture, not the error message, and closing the window
# stops it.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
start_kadrix

# video id, the clip the player page asks for, what the stream server then
# serves, and the player's script when the format needs one.
films=(
  "k1a2b3 tecza.webm tecza.webm -"
  "s4m5n6 plansza.mp4 plansza.mp4 -"
  "s1k2l3 kolej.flv kolej.flv mpegts.js"
  "s7p8q9 lustra.m3u8 lustra-000.ts hls.js"
)
for film in "${films[@]}"; do
  read -r id clip served script <<<"$film"
  row=$(grep -n "=$id\$" "$E2E_DIR/work/db.txt" | cut -d: -f1)
  [ -n "$row" ] || fail "the demo catalogue has no film $id"
  lines=$(wc -l <"$E2E_DIR/sites.log")
  select_film "$row"
  wait_for 20 bash -c "tail -n +$((lines + 1)) '$E2E_DIR/sites.log' | grep -qE '^films /film/'" ||
    fail "$id: the film's page was not requested"
  sleep 1
  press_play
  wait_for_request 20 "^links /xml/videolink\\.php\\?v=$id\$"
  wait_for_request 30 "^player /medias/player_flv_maxi\\.swf\\?flv=http://stream\\.localhost:8455/clips/${clip//./\\.}\$"
  [ "$script" = - ] || wait_for_request 30 "^player /medias/${script//./\\.}\$"
  wait_for_request 30 "^stream /clips/${served//./\\.}"
  wait_for 20 visible_window '^Player$' || fail "$id: the player window is not shown"
  PLAYER_WIN=$(visible_window '^Player$')
  sleep 2
  check_not_blank "$PLAYER_WIN" "$E2E_DIR/$id.png"
  # The message is light text on black: a film fills the window with colour.
  mean=$(identify -format '%[fx:mean]' "$E2E_DIR/$id.png")
  awk -v m="$mean" 'BEGIN { exit !(m > 0.15) }' || fail "$id: the player shows no picture (mean $mean)"
  if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR/$id.png" "$KADRIX_E2E_KEEP/" || true; fi
  close_player
  echo "playback: $clip played"
done

# Kadrix goes on running after the player closes.
kill -0 "$KADRIX_PID" || fail "kadrix ended with the player window"
"$KADRIX_XCLOSE_BIN" "$MAIN_WIN"
rc=0
wait "$KADRIX_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "kadrix exited with $rc after its main window closed"
echo "playback: four formats fetched by the player page, shown and closed, clean exit"
