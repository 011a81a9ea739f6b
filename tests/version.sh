#!/usr/bin/env bash
# Everything that names the version follows the one project(cadre VERSION …)
# line, and every date SOURCE_DATE_EPOCH: builds a copy of the tree with
# that line set to another version, and reads the version and the date back
# from the .deb, its changelog, the manual page, the .rpm, the .tar.gz and,
# where MinGW-w64 is installed, the version details of cadre.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
version=9.8.7
export SOURCE_DATE_EPOCH=1700000000  # 2023-11-14 22:13:20 UTC
day=2023-11-14

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy=$tmp/cadre
mkdir "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z | xargs -0 cp --parents -t "$copy"
else
  tar --exclude='./build*' -cf - . | tar -xf - -C "$copy"
fi
sed -i "s/^project(cadre VERSION [0-9.]*/project(cadre VERSION $version/" "$copy/CMakeLists.txt"
grep -q "^project(cadre VERSION $version " "$copy/CMakeLists.txt"

fail() { echo "version: $*" >&2; exit 1; }
cmake -S "$copy" -B "$copy/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$copy/build" -j "$jobs" >/dev/null
(cd "$copy/build" && cpack -G DEB && cpack -G RPM && cpack -G TGZ) >/dev/null
deb=$copy/build/cadre_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$copy/build"/*.deb)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's Version is $(dpkg-deb -f "$deb" Version)"
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/cadre/changelog.gz | gzip -dc)
grep -q "^cadre ($version) " <<<"$changelog" || fail "the changelog says: $(head -n 1 <<<"$changelog")"
grep -q "^ -- .*  Tue, 14 Nov 2023 22:13:20 +0000$" <<<"$changelog" || fail "the changelog's date: $(tail -n 1 <<<"$changelog")"
man=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/cadre.1.gz | gzip -dc | head -n 1)
[ "$man" = ".TH CADRE 1 $day \"cadre $version\" \"User Commands\"" ] || fail "the manual page's footer: $man"
ls "$copy/build"/cadre-"$version"-*.tar.gz >/dev/null || fail "no .tar.gz of $version"
rpm=$(ls "$copy/build"/cadre-"$version"-1.*.rpm) || fail "no .rpm of $version"
[ "$(rpm -qp --qf '%{VERSION}' "$rpm")" = "$version" ] || fail "the .rpm's version"
grep -q "^\* Tue Nov 14 2023 .* - $version-1\$" <<<"$(rpm -qp --changelog "$rpm")" || fail "the .rpm's changelog"
echo "version: the .deb, its changelog, the manual page, the .rpm and the .tar.gz say $version, dated $day"

if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  cmake -S "$copy" -B "$copy/build-win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$copy/build-win" -j "$jobs" --target cadre >/dev/null
  "$copy/tests/windows_resources.sh" "$copy/build-win/cadre.exe"
fi
