# SPDX-License-Identifier: GPL-3.0-or-later
# A plain start prints none of the browser engine's set-up or its internal
# log lines; a user who asks for them through the engine's own settings
# still gets them.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/work"
cp "$KADRIX_SOURCE_DIR/demo/db.txt" "$E2E_DIR/work/"
start_sites

# The engine's set-up report, and a line of its own log: [pid:tid:date/time:LEVEL:file(line)]
SETUP='qt\.webenginecontext|GL Type|Init Parameters'
ENGINE_LOG='^\[[0-9]+:[0-9]+:[0-9]+/[0-9.]+:(VERBOSE|INFO|WARNING|ERROR)'

# Each case: the user's settings; a pattern the output must hold; one it must not.
cases=(
  ";-;$SETUP|$ENGINE_LOG"
  "QT_LOGGING_RULES=qt.webenginecontext.info=true;GL Type;-"
  "QT_LOGGING_RULES=qt.webenginecontext.info=true;log-level 3;-"
  "QT_LOGGING_RULES=qt.webenginecontext.info=true QTWEBENGINE_CHROMIUM_FLAGS=--log-level=1;log-level 1;log-level 3"
)

for case in "${cases[@]}"; do
  IFS=';' read -r settings present absent <<<"$case"
  # shellcheck disable=SC2206 # the settings are words by design
  KADRIX_WRAPPER=(env -u QT_LOGGING_RULES -u QT_LOGGING_CONF -u QTWEBENGINE_CHROMIUM_FLAGS $settings)
  before=$(grep -c '^news /novem.html' "$E2E_DIR/sites.log" || true)
  start_kadrix
  # The set-up report is written when the first page is made, before the
  # window shows; the engine has been at work until the news page is asked for.
  wait_for 30 bash -c "[ \$(grep -c '^news /novem.html' '$E2E_DIR/sites.log') -gt $before ]" ||
    fail "the news page was not requested"
  stop_kadrix
  if [ "$present" != "-" ] && ! grep -qE -- "$present" "$E2E_DIR/kadrix.log"; then
    cat "$E2E_DIR/kadrix.log" >&2
    fail "with '$settings' the output lacks '$present'"
  fi
  if [ "$absent" != "-" ] && grep -E -- "$absent" "$E2E_DIR/kadrix.log" >&2; then
    fail "with '$settings' the output holds '$absent'"
  fi
done
echo "quiet: no engine set-up or log lines unless the user asks for them"
