# SPDX-License-Identifier: GPL-3.0-or-later
# Demo films of each of the four formats selected and played in the real
# binary, one after the other: the player page fetches the film's clip from
# the stream server (FLV and HLS through the page's own scripts), the player
# window shows the picture, not the error message, and closing the window
# stops it. The film is heard, where a desktop hears it: on a sound server
# of the test's own, Kadrix's stream (named Kadrix, with the media role of
# a film) plays into a null sink, whose recorded monitor carries the clip's
# tone while it plays, and silence when the page pauses or mutes it; the
# page's volume scales it.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
# scripts/setup installs the sound server and its clients; a machine
# without them runs the rest of the test, and says what it left out.
hear=
if command -v pulseaudio >/dev/null && command -v parec >/dev/null && command -v playerctl >/dev/null; then
  hear=yes
  start_sound_server
else
  echo "playback: the films are not listened to: no PulseAudio, parec or playerctl here (scripts/setup installs them)"
fi
start_kadrix

# The RMS level (0-32767) of half a second of the null sink's monitor, in
# LEVEL. The clips' tones are at about 2900.
LEVEL=
record_level() {
  sound_client timeout 10 parec --device="$SOUND_SINK.monitor" --raw --format=s16le --channels=1 --rate=44100 \
    --latency-msec=20 2>/dev/null | head -c 44100 >"$E2E_DIR/recording.raw" || true
  LEVEL=$(python3 "$(dirname "$0")/sound.py" rms "$E2E_DIR/recording.raw")
}
audible() { record_level && awk -v l="$LEVEL" 'BEGIN { exit !(l > 300) }'; }
silent() { record_level && awk -v l="$LEVEL" 'BEGIN { exit !(l < 30) }'; }
# Between a third and two thirds of the level at full volume: half of it.
halved() { record_level && awk -v l="$LEVEL" -v f="$FULL" 'BEGIN { exit !(l > f / 3 && l < f * 2 / 3) }'; }
streams() { sound_client pactl --format=json list sink-inputs | python3 "$(dirname "$0")/sound.py" inputs; }
kadrix_stream_plays() { streams | grep -qE $'^Kadrix\t(video|movie)\tno$'; }
# The demo's WebM film lasts four seconds: each step starts it afresh.
from_the_start() {
  as_kadrix_user playerctl --player=kadrix position 0 && as_kadrix_user playerctl --player=kadrix play
}
page_key() {
  xdotool windowfocus --sync "$PLAYER_WIN"
  xdotool key --delay 100 "$@"
}

hear_the_film() {
  local id=$1
  wait_for 10 from_the_start || fail "$id: playerctl cannot start the film afresh"
  wait_for 10 kadrix_stream_plays || fail "$id: no playing stream of Kadrix's with a film's role: $(streams)"
  echo "$id: sink inputs while it plays (application, role, corked): $(streams | tr '\t\n' ' ;')"
  wait_for 10 audible || fail "$id: silence while the film plays (RMS $LEVEL)"
  FULL=$LEVEL
  echo "$id: playing, RMS $FULL"

  wait_for 10 from_the_start || fail "$id: playerctl cannot start the film afresh"
  page_key m
  wait_for 10 silent || fail "$id: muted on the page, still heard (RMS $LEVEL)"
  echo "$id: muted, RMS $LEVEL"
  page_key m
  wait_for 10 audible || fail "$id: unmuted on the page, not heard again (RMS $LEVEL)"

  wait_for 10 from_the_start || fail "$id: playerctl cannot start the film afresh"
  page_key Down Down Down Down Down
  wait_for 10 halved || fail "$id: at half volume on the page, RMS $LEVEL against $FULL at full"
  echo "$id: half volume, RMS $LEVEL"
  page_key Up Up Up Up Up

  wait_for 10 from_the_start || fail "$id: playerctl cannot start the film afresh"
  wait_for 10 audible || fail "$id: silence while the film plays again (RMS $LEVEL)"
  page_key k
  wait_for 10 silent || fail "$id: paused on the page, still heard (RMS $LEVEL)"
  echo "$id: paused, RMS $LEVEL; sink inputs: $(streams | tr '\t\n' ' ;')"
  page_key k
  wait_for 10 audible || fail "$id: played again on the page, not heard (RMS $LEVEL)"
}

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
  [ -z "$hear" ] || hear_the_film "$id"
  close_player
  echo "playback: $clip played"
done

# Kadrix goes on running after the player closes.
kill -0 "$KADRIX_PID" || fail "kadrix ended with the player window"
"$KADRIX_XCLOSE_BIN" "$MAIN_WIN"
rc=0
wait "$KADRIX_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "kadrix exited with $rc after its main window closed"
echo "playback: four formats fetched by the player page, shown, ${hear:+heard, }closed, clean exit"
