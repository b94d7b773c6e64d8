# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary under a window manager, on a private session bus: a film
# whose host's page holds the player in a frame of another origin, one that
# may not go full screen. With the focus inside the frame, keys typed on the
# keyboard (X input, as a viewer types them) act on the film: Space pauses
# it and plays it on, as the desktop's media controls see, and F takes the
# player window full screen and F or Escape bring it back, as the window
# manager shows it.
source "$(dirname "$0")/lib.sh"

: "${DBUS_SESSION_BUS_ADDRESS:?a private session bus (dbus-run-session)}"
command -v openbox >/dev/null || fail "openbox is missing: run scripts/setup"
MPRIS=org.mpris.MediaPlayer2.kadrix
OBJ=/org/mpris/MediaPlayer2
film='Rejs po Bałtyku / Baltic Cruise (2009)'

openbox --sm-disable >/dev/null 2>&1 &
E2E_PIDS+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 30 wm_running || fail "openbox did not start"

# The demo's links mark this id's film as framed.
mkdir -p "$E2E_DIR/work"
printf '%s=f1r2m3\r\n' "$film" >"$E2E_DIR/work/db.txt"
start_sites
start_kadrix

player_property() { busctl --user get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player "$1"; }
status() { player_property PlaybackStatus | cut -d'"' -f2; }
status_is() { [ "$(status)" = "$1" ]; }
title_is_the_catalogues() {
  busctl --user --json=short get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player Metadata |
    python3 -c 'import json, sys; sys.exit(json.load(sys.stdin)["data"]["xesam:title"]["data"] != sys.argv[1])' "$film"
}
full_screen() { xprop -id "$player" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
not_full_screen() { ! full_screen; }

select_first_film
wait_for_request 20 '^films /film/'
sleep 1
press_play
wait_for_request 30 '^player /medias/player_flv_maxi\.swf\?flv=.*;ramka$'
wait_for_request 30 '^stream /clips/rejs\.webm'
wait_for 30 status_is Playing || fail "no MPRIS entry playing: $(busctl --user list --no-pager | grep mpris)"
wait_for 10 title_is_the_catalogues || fail "Metadata: $(player_property Metadata)"
player=$(visible_window '^Player$')
[ -n "$player" ] || fail "no player window"
echo "-- the framed film plays: PlaybackStatus $(status)"

# A click on the film puts the focus in its frame; the engine's own controls
# may take it for play or pause, so the keys are checked against what it left.
eval "$(xdotool getwindowgeometry --shell "$player")"
click_at "$player" $((WIDTH / 2)) $((HEIGHT / 2))
sleep 1
before=$(status)
other=Paused
[ "$before" = Paused ] && other=Playing
xdotool key space
wait_for 10 status_is "$other" || fail "Space in the frame left the film $(status), not $other"
xdotool key space
wait_for 10 status_is "$before" || fail "Space again in the frame left the film $(status), not $before"
echo "-- Space typed in the frame: $before, $other, $before"

xdotool key f
wait_for 10 full_screen || fail "F in the frame did not take the window full screen: $(xprop -id "$player" _NET_WM_STATE)"
xdotool key f
wait_for 10 not_full_screen || fail "F again in the frame left the window full screen"
xdotool key f
wait_for 10 full_screen || fail "F in the frame did not take the window full screen a second time"
xdotool key Escape
wait_for 10 not_full_screen || fail "Escape left the window full screen"
echo "-- F typed in the frame: the window full screen and back, by F and by Escape"

close_player
stop_kadrix
echo "framed film: played, driven by keys typed in its frame, named by the catalogue"
