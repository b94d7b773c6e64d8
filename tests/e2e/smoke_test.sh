# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary starts in a directory with a catalogue, shows its main
# window with content, and quits cleanly.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites
start_kadrix
sleep 3
check_not_blank "$MAIN_WIN" "$E2E_DIR/main.png"
grep -q "/novem.html" "$E2E_DIR/sites.log" || fail "the news page was not requested"
[ -n "${KADRIX_E2E_KEEP:-}" ] && cp "$E2E_DIR/main.png" "$KADRIX_E2E_KEEP/" || true
stop_kadrix
echo "smoke: main window shown, news page requested, clean exit"
