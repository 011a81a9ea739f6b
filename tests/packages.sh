#!/usr/bin/env bash
# Makes the packages from the builds of tests/run.sh and checks them as a user
# gets them: the .deb installed on this machine, run on the sample and
# removed again; the Windows zip holding what a Windows user needs.
# It installs a package system-wide: meant for CI and throwaway machines.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(cadre VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

(cd build && cpack -G DEB && cpack -G TGZ) >/dev/null
deb=$(ls build/cadre_"$version"_*.deb)
tar -tzf build/cadre-"$version"-Linux.tar.gz | grep -q '/bin/cadre$'

tmp=$(mktemp -d)
trap 'dpkg -r cadre >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
dpkg -i "$deb" >/dev/null
dpkg -L cadre | grep -qx /usr/share/man/man1/cadre.1
mkdir "$tmp/installed" "$tmp/built"
for d in installed built; do cp examples/cadre.bmp "$tmp/$d/"; done
(cd "$tmp/installed" && /usr/bin/cadre </dev/null >console)
(cd "$tmp/built" && "$root/build/cadre" </dev/null >console)
cmp "$tmp/installed/console" "$tmp/built/console"
cmp "$tmp/installed/cadre_out.bmp" "$tmp/built/cadre_out.bmp"
cmp -s examples/cadre.bmp "$tmp/installed/cadre_out.bmp" && { echo "the result is not framed" >&2; exit 1; }
dpkg -r cadre >/dev/null
echo "deb: $(basename "$deb") installs /usr/bin/cadre and its manual page and frames the sample"

if [ -d build-win ]; then
  (cd build-win && cpack -G ZIP) >/dev/null
  zip=build-win/cadre-$version-win64.zip
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  for f in cadre.exe README.md LICENSE; do
    grep -q "/$f\$" <<<"$listing" || { echo "$zip lacks $f" >&2; exit 1; }
  done
  echo "zip: $(basename "$zip") holds cadre.exe, README.md and LICENSE"
fi
