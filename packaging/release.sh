#!/usr/bin/env bash
# Makes the release set from this checkout into OUTDIR:
#   cadre_VERSION_{amd64,arm64,i386}.deb         Debian and its family
#   cadre-VERSION-1.{x86_64,aarch64}.rpm         Fedora, openSUSE and theirs
#   cadre-VERSION-Linux-{x86_64,aarch64,i686}.tar.gz
#   cadre-VERSION-win64.zip                      cadre.exe, README.md, LICENSE,
#                                                the manual as cadre.html and cadre.txt
#   SHA256SUMS                                   over all of them
# VERSION is the one project(cadre VERSION …) line; SOURCE_DATE_EPOCH, the
# last commit's time unless it is set, so that two runs on one commit give
# the same bytes. Needs Debian's g++-aarch64-linux-gnu, g++-i686-linux-gnu,
# g++-mingw-w64-x86-64 and rpm, and groff and bsdextrautils for the manual
# in the zip.
#   packaging/release.sh OUTDIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/release.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
jobs=$(nproc)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1766491200)}

builds=$(mktemp -d)
trap 'rm -rf "$builds"' EXIT

# One build a machine, its packages copied out.
package() {
  local name=$1 generators=$2
  shift 2
  cmake -S . -B "$builds/$name" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$builds/$name" -j "$jobs" >/dev/null
  for g in $generators; do
    (cd "$builds/$name" && cpack -G "$g" >/dev/null)
  done
  find "$builds/$name" -maxdepth 1 \( -name '*.deb' -o -name '*.rpm' -o -name '*.tar.gz' -o -name '*.zip' \) \
    -exec cp {} "$out/" \;
}

rm -f "$out"/cadre[-_]* "$out/SHA256SUMS"
package amd64 "DEB RPM TGZ"
package arm64 "DEB RPM TGZ" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
package i386 "DEB TGZ" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
package win64 "ZIP" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
(cd "$out" && sha256sum cadre[-_]* >SHA256SUMS)
echo "release set in $out, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH:"
cat "$out/SHA256SUMS"
