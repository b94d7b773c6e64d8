# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary starts in a directory with a catalogue, shows its main
# window with content and the news, describes the film double-clicked, and
# quits cleanly. libcurl is opened by that first download, and libzip not
# at all.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
start_kadrix
# libcurl is opened by the first download and libzip by a skin archive,
# not with the program.
for lib in libcurl libzip; do
  ! grep -q "/$lib" "/proc/$KADRIX_PID/maps" || fail "$lib was loaded with the program"
done
sleep 3
check_not_blank "$MAIN_WIN" "$E2E_DIR/main.png"
grep -q "/novem.html" "$E2E_DIR/sites.log" || fail "the news page was not requested"
if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR/main.png" "$KADRIX_E2E_KEEP/" || true; fi

first=$(head -n 1 "$E2E_DIR/work/db.txt" | sed 's/=.*//')
select_first_film
wait_for_request 20 '^films /search/film\?q='
wait_for_request 20 '^films /film/'
wait_for 20 bash -c "xdotool getwindowname $MAIN_WIN | grep -qxF 'Kadrix! -$first'" ||
  fail "the caption is '$(xdotool getwindowname "$MAIN_WIN")', not the film's"
# The description fills the memo: thousands of pixels change.
described() {
  import -window "$MAIN_WIN" "$E2E_DIR/described.png" || return 1
  local changed
  changed=$(compare -metric AE "$E2E_DIR/main.png" "$E2E_DIR/described.png" null: 2>&1 || true)
  awk -v c="$changed" 'BEGIN { exit !(c > 2000) }'
}
wait_for 20 described || fail "the window hardly changed with the description"
grep -q '/libcurl' "/proc/$KADRIX_PID/maps" || fail "libcurl is not to be seen even after a download"
stop_kadrix
echo "smoke: main window shown, news page requested, '$first' described, clean exit"
