# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary with the demo's catalogue on a private session bus:
# playerctl next and previous, as a desktop's media keys send them, play the
# list's next film and the one before in the same player window, the main
# window selecting and describing each, and CanGoNext and CanGoPrevious say
# when there is such a film.
source "$(dirname "$0")/lib.sh"

: "${DBUS_SESSION_BUS_ADDRESS:?a private session bus (dbus-run-session)}"
command -v playerctl >/dev/null || fail "playerctl is not installed (scripts/setup installs it)"
MPRIS=org.mpris.MediaPlayer2.kadrix
OBJ=/org/mpris/MediaPlayer2

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/db.txt"
start_sites
start_kadrix

player_property() { busctl --user get-property "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player "$1"; }
status_is() { [ "$(player_property PlaybackStatus)" = "s \"$1\"" ]; }
can_go() { [ "$(player_property CanGoNext)" = "b $1" ] && [ "$(player_property CanGoPrevious)" = "b $2" ]; }
pctl() { playerctl --player=kadrix "$@"; }
title_is() { [ "$(pctl metadata xesam:title)" = "$1" ]; }
main_window_names() { xdotool getwindowname "$MAIN_WIN" | grep -qxF "Kadrix! -$1"; }
# Each film is its own track.
track() { pctl metadata mpris:trackid; }

# The first film of the demo's list: nothing before it.
select_film 1
wait_for_request 20 '^films /film/zloty-pies-2019$'
sleep 1
press_play
wait_for_request 30 '^stream /clips/tecza\.webm'
wait_for 30 status_is Playing || fail "no MPRIS entry playing: $(busctl --user list --no-pager | grep mpris)"
wait_for 10 can_go true false || fail "on the first film: CanGoNext $(player_property CanGoNext), CanGoPrevious $(player_property CanGoPrevious)"
echo "-- on the first film: CanGoNext $(player_property CanGoNext), CanGoPrevious $(player_property CanGoPrevious)"
first_track=$(track)

second='Żubr z Białowieży (2021)'
pctl next
wait_for_request 20 '^links /xml/videolink\.php\?v=k4d5e6$'
wait_for_request 30 '^stream /clips/zegar\.webm'
wait_for 20 title_is "$second" || fail "after playerctl next the desktop names '$(pctl metadata xesam:title)'"
wait_for 20 main_window_names "$second" || fail "after playerctl next the main window reads '$(xdotool getwindowname "$MAIN_WIN")'"
wait_for_request 20 '^films /film/zubr-z-bialowiezy-2021$'
wait_for 10 can_go true true || fail "on the second film: CanGoPrevious $(player_property CanGoPrevious)"
[ "$(track)" != "$first_track" ] || fail "the next film kept the first one's track id $first_track"
players=$(xdotool search --onlyvisible --name '^Player$' | wc -l)
[ "$players" -eq 1 ] || fail "$players player windows after playerctl next, not one"
echo "-- after playerctl next: $(pctl metadata xesam:title), $(pctl status), track $(track)," \
  "the main window '$(xdotool getwindowname "$MAIN_WIN")'"

pctl previous
wait_for 20 title_is 'Złoty pies / Golden Dog (2019)' || fail "after playerctl previous the desktop names '$(pctl metadata xesam:title)'"
wait_for 20 main_window_names 'Złoty pies / Golden Dog (2019)' || fail "after playerctl previous the main window reads '$(xdotool getwindowname "$MAIN_WIN")'"
wait_for 10 can_go true false || fail "back on the first film: CanGoPrevious $(player_property CanGoPrevious)"
echo "-- after playerctl previous: $(pctl metadata xesam:title), track $(track)"
# Nothing before the first: playerctl, reading CanGoPrevious, does not
# ask, and the desktop's call itself does nothing.
links_before=$(grep -c '^links ' "$E2E_DIR/sites.log")
if pctl previous 2>/dev/null; then fail "playerctl previous on the first film found one before it"; fi
busctl --user call "$MPRIS" "$OBJ" org.mpris.MediaPlayer2.Player Previous
sleep 2
[ "$(grep -c '^links ' "$E2E_DIR/sites.log")" -eq "$links_before" ] || fail "playerctl previous on the first film asked for another"
title_is 'Złoty pies / Golden Dog (2019)' || fail "playerctl previous on the first film left '$(pctl metadata xesam:title)'"

close_player
stop_kadrix
echo "next film: playerctl next and previous walk the demo's list in one player window"
