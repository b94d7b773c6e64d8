# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as it ships (the release build with Debian's
# hardening flags, in a build folder of its own beside this one), checks it
# with lintian, installs it into a scratch root and checks what it holds:
# programs, launcher, desktop entry, AppStream data, manual pages, Debian's
# documentation files.
set -euo pipefail
: "${KADRIX_BINARY_DIR:?}" "${KADRIX_SOURCE_DIR:?}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Kept between runs, so that only what changed is rebuilt.
release=$KADRIX_BINARY_DIR/package-release
{
  cmake -S "$KADRIX_SOURCE_DIR" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKADRIX_DPKG_BUILDFLAGS=ON -DKADRIX_BUILD_TESTS=OFF -DKADRIX_BUILD_BENCH=OFF -DKADRIX_BUILD_FUZZ=OFF &&
    cmake --build "$release" -j 4
} >"$scratch/build.log" 2>&1 || { tail -n 40 "$scratch/build.log" >&2; fail "the release build failed"; }
grep -q -- '-D_FORTIFY_SOURCE=2' "$release/build.ninja" || fail "the release build does not take dpkg-buildflags"

(cd "$release" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "no package built"

# Errors, warnings, and at --pedantic the rest too: only overridden tags
# (each justified in dist/debian/lintian-overrides) may pass.
lintian --pedantic --display-info --display-experimental --show-overrides "$deb" >"$scratch/lintian.log" 2>&1 || true
sed '/running with root privileges/d' "$scratch/lintian.log"
grep -E '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"
grep -E '^[IPX]: ' "$scratch/lintian.log" && fail "lintian reports notes at --pedantic"
lintian --pedantic "$deb" >/dev/null 2>&1 || fail "lintian failed on the package"

dpkg-deb -x "$deb" "$scratch/root"
for field in Depends Recommends Maintainer Description; do
  dpkg-deb -f "$deb" "$field" >"$scratch/$field"
done
echo "Depends: $(cat "$scratch/Depends")"
echo "Recommends: $(cat "$scratch/Recommends")"
for lib in libqt6webenginewidgets6 libcurl4 libzip4 curl; do
  grep -qE "(^|, )$lib( |,|$)" "$scratch/Depends" || fail "the package does not depend on $lib"
done
grep -qE '(^|, )qt6-wayland( |,|$)' "$scratch/Recommends" || fail "the package does not recommend qt6-wayland"
# What scripts/setup installs to give the tests a desktop's machine is
# Kadrix's to cope with, never to require.
for p in dbus-x11 pulseaudio pulseaudio-utils playerctl xdg-desktop-portal; do
  ! grep -qE "(^|, )$p( |,|$)" "$scratch/Depends" "$scratch/Recommends" ||
    fail "the package depends on or recommends $p, which only the tests need"
done
[ "$(wc -l <"$scratch/Description")" -gt 2 ] || fail "the package has no extended description"

app_id=invalid.kadrix.kadrix
for f in usr/bin/kadrix usr/bin/kadrix-sites usr/bin/kadrix-demo \
         usr/share/applications/$app_id.desktop \
         usr/share/metainfo/$app_id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/kadrix.svg \
         usr/share/man/man1/kadrix.1.gz usr/share/man/man1/kadrix-sites.1.gz usr/share/man/man1/kadrix-demo.1.gz \
         usr/share/doc/kadrix/copyright usr/share/doc/kadrix/changelog.gz \
         usr/share/kadrix/demo/db.txt usr/share/kadrix/demo/DarkMetro/Options.dat \
         usr/share/kadrix/demo/sites/news/novem.html \
         usr/share/kadrix/player/mpegts.js usr/share/kadrix/player/hls.min.js \
         usr/share/doc/kadrix/player/mpegts.js/LICENSE usr/share/doc/kadrix/player/hls.js/LICENSE; do
  [ -e "$scratch/root/$f" ] || fail "the package lacks /$f"
done
for program in kadrix kadrix-sites kadrix-demo; do
  [ -x "$scratch/root/usr/bin/$program" ] || fail "$program is not executable"
done
unexpected=$(cd "$scratch/root" &&
  { find . -type f | grep -vE '^\./usr/(bin|share/(applications|icons|kadrix|doc|man|metainfo|lintian/overrides))/' || true; })
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"
[ ! -e "$scratch/root/usr/share/kadrix/demo/README.md" ] || fail "the source tree's demo README is installed"

desktop=$scratch/root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx 'Path=/usr/share/kadrix/demo' "$desktop" ||
  fail "the desktop entry does not start in the installed demo directory"
grep -qx 'Exec=/usr/bin/kadrix-demo' "$desktop" || fail "the desktop entry does not start the launcher"

# The installed tree, so that the metainfo's desktop entry is looked up too.
appstreamcli validate-tree --pedantic --no-net --explain "$scratch/root" ||
  fail "appstreamcli finds faults in the AppStream data"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
  "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the AppStream data does not name the desktop entry"
# Each screenshot it lists is one that docs/ holds, at its size there.
shots=$(grep -o 'width="[0-9]*" height="[0-9]*">[^<]*' "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml")
[ -n "$shots" ] || fail "the AppStream data lists no screenshots"
while read -r shot; do
  name=$(basename "${shot##*>}")
  size=$(sed -E 's/width="([0-9]+)" height="([0-9]+)".*/\1x\2/' <<<"$shot")
  [ -f "$KADRIX_SOURCE_DIR/docs/$name" ] || fail "the AppStream data lists $name, which docs/ does not hold"
  [ "$(identify -format '%wx%h' "$KADRIX_SOURCE_DIR/docs/$name")" = "$size" ] ||
    fail "docs/$name is not $size as the AppStream data says"
done <<<"$shots"
grep -q "<id>$app_id</id>" "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the AppStream id does not match the desktop entry's name"

# The launcher is aimed at the ports this build talks to.
grep -qx "port_base='8451'" "$scratch/root/usr/bin/kadrix-demo" || fail "the launcher does not manage the sites' ports"
for page in kadrix kadrix-sites kadrix-demo; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$scratch/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
    fail "man cannot format $page.1"
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
echo "package: $(basename "$deb") holds $(cd "$scratch/root" && find . -type f | wc -l) files; lintian and appstreamcli clean"
