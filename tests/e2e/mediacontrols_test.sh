# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary on a private session bus: while a film plays, the desktop's
# media controls (read and driven here with busctl, and with playerctl, a
# desktop's own client) show one entry that names
# Kadrix, its desktop entry and the film as the main window shows it, read
# and set the film's speed, and a
# stand-in screen saver sees the screen held while the film plays and let go
# on pause and on close.
source "$(dirname "$0")/lib.sh"

: "${DBUS_SESSION_BUS_ADDRESS:?a private session bus (dbus-run-session)}"
MPRIS=org.mpris.MediaPlayer2.kadrix
OBJ=/org/mpris/MediaPlayer2
film='Nocny pociąg do Przemyśla / Night Train (2012)'

"$KADRIX_STANDIN_DESKTOP_BIN" >"$E2E_DIR/desktop.log" 2>&1 &
E2E_PIDS+=($!)
wait_for 10 grep -qx ready "$E2E_DIR/desktop.log" || fail "the stand-in screen saver did not start"

mkdir -p "$E2E_DIR/work"
printf '%s=s1k2l3\r\n' "$film" >"$E2E_DIR/work/db.txt"
start_sites
start_kadrix

player_property() { busctl --user get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player "$1"; }
status_is() { [ "$(player_property PlaybackStatus)" = "s \"$1\"" ]; }
# What the stand-in holds after its last call. The engine holds the screen
# saver too, by a connection of its own, while a film plays.
last_held() { grep '^held:' "$E2E_DIR/desktop.log" | tail -n 1; }
screen_held() { last_held | grep -qE '^held: screensaver [1-9][0-9]* portal [1-9]'; }
screen_free() { [ "$(last_held)" = "held: screensaver 0 portal 0" ]; }
show_calls() {
  echo "-- the stand-in screen saver, $1:"
  sed -n "$((${2:-0} + 1)),\$p" "$E2E_DIR/desktop.log" | grep -v '^ready$'
}
calls_so_far() { wc -l <"$E2E_DIR/desktop.log"; }

select_first_film
wait_for_request 20 '^films /film/'
sleep 1
press_play
wait_for_request 30 '^stream /clips/kolej\.flv'
wait_for 30 status_is Playing || fail "no MPRIS entry playing: $(busctl --user list --no-pager | grep mpris)"
# The film's name and its length, once the page knows it.
metadata_names_the_film() {
  busctl --user --json=short get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player Metadata |
    python3 -c 'import json, sys; m = json.load(sys.stdin)["data"]
sys.exit(m["xesam:title"]["data"] != sys.argv[1] or m.get("mpris:length", {"data": 0})["data"] < 59000000)' "$film"
}
wait_for 30 metadata_names_the_film || fail "Metadata: $(player_property Metadata)"
played_a_while() { [ "$(player_property Position | cut -d' ' -f2)" -gt 2000000 ]; }
wait_for 30 played_a_while || fail "Position: $(player_property Position)"

# Entries that a program owns: a media-key client installed (playerctld)
# lists a name anyone may start, which is no entry until it runs.
echo "-- busctl --user list | grep mpris:"
busctl --user list --no-pager | grep mpris
entries=$(busctl --user list --acquired --no-pager | grep -c 'org\.mpris\.MediaPlayer2\.' || true)
[ "$entries" -eq 1 ] || fail "$entries MPRIS entries, not one"
echo "-- busctl --user introspect $MPRIS $OBJ:"
busctl --user introspect --no-pager "$MPRIS" "$OBJ" | grep -E '^(org\.mpris|\.)' | grep -vE '^\.(Next|Previous|OpenUri|Quit)'
[ "$(busctl --user get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2 Identity)" = 's "Kadrix"' ] || fail "Identity"
[ "$(busctl --user get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2 DesktopEntry)" = 's "invalid.kadrix.kadrix"' ] ||
  fail "DesktopEntry: $(busctl --user get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2 DesktopEntry)"

# The speed, as a desktop reads and sets it.
rate_is() { [ "$(player_property Rate)" = "d $1" ]; }
echo "-- the speed: Rate $(player_property Rate), MinimumRate $(player_property MinimumRate)," \
  "MaximumRate $(player_property MaximumRate)"
rate_is 1 || fail "Rate: $(player_property Rate)"
busctl --user set-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player Rate d 1.5
wait_for 20 rate_is 1.5 || fail "Rate after setting 1.5: $(player_property Rate)"
echo "-- after busctl set-property ... Rate d 1.5: Rate $(player_property Rate)"
busctl --user set-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player Rate d 1
wait_for 20 rate_is 1 || fail "Rate after setting 1: $(player_property Rate)"

wait_for 20 screen_held || { cat "$E2E_DIR/desktop.log" >&2; fail "the screen is not held while the film plays"; }
show_calls "while the film plays"
mark=$(calls_so_far)

busctl --user call "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player PlayPause
wait_for 20 status_is Paused || fail "PlayPause did not pause the film"
wait_for 20 screen_free || fail "the screen is still held after the pause"
show_calls "after PlayPause (paused)" "$mark"
mark=$(calls_so_far)

busctl --user call "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player PlayPause
wait_for 20 status_is Playing || fail "PlayPause did not play the film again"
wait_for 20 screen_held || fail "the screen is not held again"
show_calls "after PlayPause (playing again)" "$mark"
mark=$(calls_so_far)

# The same through playerctl, as a desktop's media keys drive it. Paused,
# the position stays where it was set.
pctl() { playerctl --player=kadrix "$@"; }
if ! command -v playerctl >/dev/null; then
  echo "media controls: not driven with playerctl, which is not installed here (scripts/setup installs it)"
else
  echo "-- playerctl metadata xesam:title: $(pctl metadata xesam:title)"
  [ "$(pctl metadata xesam:title)" = "$film" ] || fail "playerctl reads the title as '$(pctl metadata xesam:title)'"
  pctl play-pause
  wait_for 20 status_is Paused || fail "playerctl play-pause did not pause the film"
  [ "$(pctl status)" = Paused ] || fail "playerctl status: $(pctl status)"
  pctl position 10
  at_ten() { player_property Position | awk '{ exit !($2 >= 10000000 && $2 < 10500000) }'; }
  wait_for 10 at_ten || fail "playerctl position 10 left the film at $(player_property Position)"
  pctl volume 0.3
  volume_is_0_3() { player_property Volume | awk '{ exit !($2 > 0.299 && $2 < 0.301) }'; }
  wait_for 10 volume_is_0_3 || fail "playerctl volume 0.3 left the volume at $(player_property Volume)"
  pctl play-pause
  wait_for 20 status_is Playing || fail "playerctl play-pause did not play the film again"
  echo "-- playerctl: $(pctl status), position $(pctl position), volume $(pctl volume)"
  wait_for 20 screen_held || fail "the screen is not held again after playerctl play-pause"
  show_calls "after playerctl's play-pause, twice" "$mark"
  mark=$(calls_so_far)
fi

close_player
wait_for 20 screen_free || fail "the screen is still held after the player closed"
kadrix_gone() { ! busctl --user list --acquired --no-pager | grep -q 'org\.mpris\.MediaPlayer2\.kadrix'; }
wait_for 10 kadrix_gone || fail "the MPRIS entry outlived the film"
show_calls "after the player closed" "$mark"
stop_kadrix
echo "media controls: one entry naming the film; the screen held while playing, let go on pause and close"
