# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader finds in the real binary, read over the AT-SPI bus of
# a private D-Bus session: the windows, the named list and its rows, the
# buttons, the memo after a double-click, and the web pages' content.
if [ -z "${KADRIX_A11Y_SESSION:-}" ]; then
  exec timeout 280 dbus-run-session -- env KADRIX_A11Y_SESSION=1 bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

ATSPI=("/usr/bin/python3" "$(dirname "$0")/atspi_tree.py")
TREE="$E2E_DIR/tree.txt"

# The tree holds a line (leading blanks aside) exactly equal to $1.
has_node() {
  # Not a pipe: under pipefail, grep leaving early could fail sed.
  grep -qxF -- "$1" < <(sed 's/^ *//' "$TREE") || {
    cat "$TREE" >&2
    fail "no node $1 in the accessibility tree"
  }
}

# Waits for a node and prints its centre on screen.
find_node() {
  "${ATSPI[@]}" find Kadrix "$TREE" "$@" || fail "no [$1] \"$2\" on the accessibility bus"
}

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
cp -r "$KADRIX_SOURCE_DIR/demo/DarkMetro" "$E2E_DIR/work/"
# As a screen reader does when it starts: Qt looks at this when it starts.
"${ATSPI[@]}" enable || fail "the AT-SPI bus could not be switched on"
start_sites
start_kadrix

# The main window, its news page read to its first heading.
find_node heading "Kosmiczny ogórek" >/dev/null
has_node '[frame] "Kadrix!"'
has_node '[document web] "Nowości w Kadrix"'
# The list is named by its label, which counts the catalogue's lines.
films=$(sed '1s/^\xEF\xBB\xBF//; s/\r$//; s/=.*//' "$KADRIX_SOURCE_DIR/demo/db.txt")
list_node="[list] \"Dostepne filmy ($(echo "$films" | wc -l)):\""
has_node "$list_node"
# Every row of the catalogue, in its order, right after the list.
# shellcheck disable=SC2001  # each line on its own, which an expansion cannot do
expected=$(echo "$films" | sed 's/.*/[list item] "&"/')
actual=$(sed 's/^ *//' "$TREE" | grep -A 200 -xF "$list_node" | sed 1d |
  grep -F '[list item]' | head -n "$(echo "$expected" | wc -l)")
[ "$actual" = "$expected" ] || {
  diff <(echo "$expected") <(echo "$actual") >&2
  fail "the list's rows are not the catalogue's"
}
has_node '[push button] "Kliknij dwukrotnie na film z listy po lewej, aby odtworzyc"'
has_node '[push button] "Pelny opis"'
has_node '[push button] "Minimalizuj"'
has_node '[push button] "Zamknij"'
has_node '[text] "" text="Opis"'
cp "$TREE" "$E2E_DIR/tree-start.txt"

# A double-click on the first film: the memo's new text and the play
# button's new caption are announced, and the tree holds them.
read -r x y < <(find_node "list item" "Złoty pies / Golden Dog (2019)")
"${ATSPI[@]}" watch 30 'push button|Odtworz' xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1 >"$E2E_DIR/events.txt" ||
  fail "watching the bus failed"
cat "$E2E_DIR/events.txt"
grep -q '^object:text-changed:insert text||Emerytowany listonosz Henryk' "$E2E_DIR/events.txt" ||
  fail "the memo's new text was not announced"
grep -qF 'object:property-change:accessible-name push button|Odtworz\nZłoty pies / Golden Dog (2019)|' \
  "$E2E_DIR/events.txt" || fail "the play button's new caption was not announced"
find_node text "" "Emerytowany listonosz Henryk znajduje na działce psa" >/dev/null
has_node '[push button] "Odtworz\nZłoty pies / Golden Dog (2019)"'

# The player window is a window too, and its page is read.
read -r x y < <(find_node "push button" 'Odtworz
Złoty pies / Golden Dog (2019)')
xdotool mousemove "$x" "$y" click 1
find_node "document web" "Odtwarzacz Kadrix" >/dev/null
has_node '[frame] "Player"'
cp "$TREE" "$E2E_DIR/tree-player.txt"
if [ -n "${KADRIX_E2E_KEEP:-}" ]; then cp "$E2E_DIR"/tree-*.txt "$E2E_DIR/events.txt" "$KADRIX_E2E_KEEP/" || true; fi

stop_kadrix
echo "accessibility: windows, named list and rows, buttons, memo and news page read over AT-SPI"
