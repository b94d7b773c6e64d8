# Builds the Debian package from this build, installs it into a scratch
# root and checks what it holds; validates the desktop entry.
set -euo pipefail
: "${KADRIX_BINARY_DIR:?}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$KADRIX_BINARY_DIR" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$scratch"/out/*.deb | head -n 1)
[ -f "$deb" ] || fail "no package built"

dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -f "$deb" Depends >"$scratch/depends"
echo "Depends: $(cat "$scratch/depends")"
for lib in libqt6webenginewidgets6 libcurl4 libzip4; do
  grep -q "$lib" "$scratch/depends" || fail "the package does not depend on $lib"
done

for f in usr/bin/kadrix usr/bin/kadrix-sites \
         usr/share/applications/kadrix.desktop \
         usr/share/icons/hicolor/scalable/apps/kadrix.svg \
         usr/share/kadrix/demo/db.txt usr/share/kadrix/demo/DarkMetro/Options.dat \
         usr/share/kadrix/demo/sites/news/novem.html \
         usr/share/kadrix/player/mpegts.js usr/share/kadrix/player/hls.min.js \
         usr/share/doc/kadrix/player/mpegts.js/LICENSE usr/share/doc/kadrix/player/hls.js/LICENSE; do
  [ -e "$scratch/root/$f" ] || fail "the package lacks /$f"
done
[ -x "$scratch/root/usr/bin/kadrix" ] || fail "kadrix is not executable"
unexpected=$(cd "$scratch/root" && find . -type f | grep -vE '^\./usr/(bin|share/(applications|icons|kadrix|doc))/' || true)
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"

desktop-file-validate "$scratch/root/usr/share/applications/kadrix.desktop" || fail "the desktop entry is not valid"
grep -qx 'Path=/usr/share/kadrix/demo' "$scratch/root/usr/share/applications/kadrix.desktop" ||
  fail "the desktop entry does not start Kadrix in the installed demo directory"
echo "package: $(basename "$deb") holds $(cd "$scratch/root" && find . -type f | wc -l) files; desktop entry valid"
