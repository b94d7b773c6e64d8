# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary: a film with napisy/<id>.srt in Windows-1250 beside the
# catalogue shows its first cue on the film, in the window and in full
# screen. The cue is found by its pixels: light text low in the picture,
# there with the subtitles shown and gone once V hides them, the film
# paused in between. Then the next film, whose frame-counted file follows
# the film's own frame rate.
source "$(dirname "$0")/lib.sh"

# Under a window manager: on bare Xvfb a full-screen window only records
# the state.
command -v openbox >/dev/null || fail "openbox is missing: run scripts/setup"
openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for 10 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start"

mkdir -p "$E2E_DIR/work/napisy"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
id=k1a2b3
# "Zażółć gęślą jaźń" in Windows-1250, shown from the start for an hour.
printf '1\r\n00:00:00,000 --> 01:00:00,000\r\nZa\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1\r\n\r\n' \
  >"$E2E_DIR/work/napisy/$id.srt"
# Frame 500 of a file that gives no rate, shown for ten seconds.
printf '{500}{750}MMMMMMMMMMMM|MMMMMMMMMMMM\n' >"$E2E_DIR/work/napisy/k4d5e6.txt"
start_sites
start_kadrix

row=$(grep -n "=$id\$" "$E2E_DIR/work/db.txt" | cut -d: -f1)
[ -n "$row" ] || fail "the demo catalogue has no film $id"
select_film "$row"
wait_for_request 20 '^films /film/'
sleep 1
press_play
wait_for_request 30 '^stream /clips/'
wait_for 20 visible_window '^Player$' || fail "the player window is not shown"
PLAYER_WIN=$(visible_window '^Player$')
xdotool windowfocus --sync "$PLAYER_WIN" || true
# Keys as typed, to the window that has the focus.
key() { xdotool key --clearmodifiers "$1"; }
sleep 2
# Paused, so that the picture does not change under the cue.
key space

# The share of near-white pixels in the bottom third of a screenshot.
light_below() {
  convert "$1" -gravity south -crop 100%x33%+0+0 +repage -fuzz 12% -fill black +opaque white \
    -fill white -opaque white -colorspace gray -format '%[fx:mean]' info:
}
# Screenshots of what is shown ($1: a window, or root for the screen) until
# the cue is there ($2 = shown) or gone ($2 = hidden), the light share of
# the other state given as $3; the last one is left in $4.
wait_cue() {
  local win=$1 want=$2 other=$3 out=$4 light
  for _ in $(seq 1 25); do
    import -window "$win" "$out" 2>/dev/null || { sleep 0.4; continue; }
    light=$(light_below "$out")
    if [ "$want" = shown ] && awk -v a="$light" -v b="$other" 'BEGIN { exit !(a > b + 0.004) }'; then
      echo "$out: light share below $light against $other without the cue"
      return 0
    fi
    if [ "$want" = hidden ] && awk -v a="$light" -v b="$other" 'BEGIN { exit !(a < b - 0.004) }'; then
      echo "$out: light share below $light against $other with the cue"
      LIGHT=$light
      return 0
    fi
    sleep 0.4
  done
  if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR"/*.png "$KADRIX_E2E_KEEP/" || true; fi
  fail "$out: the cue is not $want (light share below $light, against $other)"
}

# Waits until two screenshots in a row are the same: the film has paused
# and the engine's controls have come.
wait_still() {
  local win=$1 out=$2 diff
  for _ in $(seq 1 30); do
    if ! import -window "$win" "$out.a.png" || ! sleep 0.5 || ! import -window "$win" "$out"; then
      continue
    fi
    diff=$(compare -metric AE "$out.a.png" "$out" null: 2>&1 || true)
    [ "$diff" = 0 ] && return 0
  done
  fail "the picture did not stand still"
}

wait_still "$PLAYER_WIN" "$E2E_DIR/window-cue.png"
check_not_blank "$PLAYER_WIN" "$E2E_DIR/window-cue.png"
shown=$(light_below "$E2E_DIR/window-cue.png")
key v
wait_cue "$PLAYER_WIN" hidden "$shown" "$E2E_DIR/window-none.png"
key v
wait_cue "$PLAYER_WIN" shown "$LIGHT" "$E2E_DIR/window-cue.png"

# Full screen, the player page's F: the window fills the screen.
key f
screen_filled() {
  xdotool getwindowgeometry "$PLAYER_WIN" | grep -q 'Geometry: 1280x1024$'
}
wait_for 20 screen_filled || fail "the player window did not go full screen"
wait_still root "$E2E_DIR/full-cue.png"
shown=$(light_below "$E2E_DIR/full-cue.png")
key v
wait_cue root hidden "$shown" "$E2E_DIR/full-none.png"
key v
wait_cue root shown "$LIGHT" "$E2E_DIR/full-cue.png"
if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR"/window-cue.png "$E2E_DIR"/full-cue.png "$KADRIX_E2E_KEEP/" || true; fi

key f
wait_for 20 bash -c "! xdotool getwindowgeometry $PLAYER_WIN | grep -q 'Geometry: 1280x1024$'" ||
  fail "the player window did not leave full screen"

# The next film, made at 25 frames a second: its MicroDVD file, without a
# rate line, counts frames at the film's rate once the page has measured
# it. Frame 500 is 20 s in, not 20.85 s as at 23.976: paused at 0.8 of the
# film's 25.07 s (20.06 s), its cue is on the picture.
key shift+n
wait_for_request 30 '^stream /clips/zegar\.webm'
sleep 5
key space
key 8
wait_still "$PLAYER_WIN" "$E2E_DIR/rate-cue.png"
shown=$(light_below "$E2E_DIR/rate-cue.png")
key v
wait_cue "$PLAYER_WIN" hidden "$shown" "$E2E_DIR/rate-none.png"

stop_kadrix
echo "subtitles: the first cue of a Windows-1250 file shown in the window and in full screen"
echo "subtitles: a MicroDVD cue at the 25 fps film's own rate"
