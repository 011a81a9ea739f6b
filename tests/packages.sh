#!/usr/bin/env bash
# Makes every package twice, in two build folders at different paths, and
# checks that both times give the same bytes; then checks them as a user gets
# them: lintian's verdict on the .deb, the .deb installed on this machine, run
# on the sample and removed again, the .tar.gz and the Windows zip holding
# what their users need.
# It installs a package system-wide: meant for CI and throwaway machines.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
version=$(sed -n 's/^project(cadre VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1766491200)}
windows=
command -v x86_64-w64-mingw32-g++ >/dev/null && windows=yes

tmp=$(mktemp -d)
trap 'dpkg -r cadre >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT

package() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$1" -j "$jobs" >/dev/null
  (cd "$1" && cpack -G DEB && cpack -G TGZ) >/dev/null
  if [ -n "$windows" ]; then
    cmake -S . -B "$1-win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$1-win" -j "$jobs" --target cadre >/dev/null
    (cd "$1-win" && cpack -G ZIP) >/dev/null
  fi
  (cd "$1" && sha256sum cadre_"$version"_*.deb cadre-"$version"-Linux.tar.gz)
  [ -z "$windows" ] || (cd "$1-win" && sha256sum cadre.exe cadre-"$version"-win64.zip)
}
first=$tmp/a
second=$tmp/another/folder
mkdir -p "$second"
package "$first" >"$tmp/first.sha256"
package "$second" >"$tmp/second.sha256"
if ! cmp -s "$tmp/first.sha256" "$tmp/second.sha256"; then
  echo "two builds gave different packages:" >&2
  diff "$tmp/first.sha256" "$tmp/second.sha256" >&2
  exit 1
fi
echo "reproducible, with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH:"
cat "$tmp/first.sha256"

deb=$(ls "$first"/cadre_"$version"_*.deb)
# The project has no mail address yet, so lintian's malformed-contact stays.
if command -v lintian >/dev/null; then
  verdict=$(lintian --pedantic "$deb" 2>/dev/null || true)
  grep -q ': malformed-contact ' <<<"$verdict" || { echo "lintian did not run: $verdict" >&2; exit 1; }
  if grep -v ': malformed-contact ' <<<"$verdict"; then
    echo "lintian found the above in $deb" >&2
    exit 1
  fi
  echo "lintian --pedantic: only malformed-contact"
else
  echo "lintian not run: needs lintian"
fi

listing=$(tar -tzf "$first"/cadre-"$version"-Linux.tar.gz)
for f in bin/cadre share/man/man1/cadre.1.gz share/doc/cadre/LICENSE share/doc/cadre/README.md; do
  grep -q "/$f\$" <<<"$listing" || { echo "the .tar.gz lacks $f" >&2; exit 1; }
done

dpkg -i "$deb" >/dev/null
dpkg -L cadre | grep -qx /usr/share/man/man1/cadre.1.gz
mkdir "$tmp/installed" "$tmp/built"
for d in installed built; do cp examples/cadre.bmp "$tmp/$d/"; done
(cd "$tmp/installed" && /usr/bin/cadre </dev/null >console)
(cd "$tmp/built" && "$root/build/cadre" </dev/null >console)
cmp "$tmp/installed/console" "$tmp/built/console"
cmp "$tmp/installed/cadre_out.bmp" "$tmp/built/cadre_out.bmp"
cmp -s examples/cadre.bmp "$tmp/installed/cadre_out.bmp" && { echo "the result is not framed" >&2; exit 1; }
dpkg -r cadre >/dev/null
echo "deb: $(basename "$deb") installs /usr/bin/cadre and its manual page and frames the sample"

if [ -n "$windows" ]; then
  zip=$first-win/cadre-$version-win64.zip
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  for f in cadre.exe README.md LICENSE; do
    grep -q "/$f\$" <<<"$listing" || { echo "$zip lacks $f" >&2; exit 1; }
  done
  echo "zip: $(basename "$zip") holds cadre.exe, README.md and LICENSE"
fi
tests/version.sh
