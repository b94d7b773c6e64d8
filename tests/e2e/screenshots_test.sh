# SPDX-License-Identifier: GPL-3.0-or-later
# The screenshots in docs/ show today's Kadrix: taken afresh with the built
# binaries, none is blank and none differs from the committed one beyond the
# script's tolerance.
set -euo pipefail
: "${KADRIX_BIN:?}" "${KADRIX_SITES_BIN:?}" "${KADRIX_SOURCE_DIR:?}"
exec "$KADRIX_SOURCE_DIR/scripts/screenshots" --check
