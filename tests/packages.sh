#!/usr/bin/env bash
# Makes the release set twice, in two folders at different paths, and checks
# that both times give the same bytes; then checks the packages as users get
# them: lintian's verdict on each .deb and rpmlint's on each .rpm, what each
# package holds, the binary of each Linux package framing the sample as the
# native build does, and the amd64 .deb installed on this machine, run and
# removed again. Last, the version test (tests/version.sh).
# It installs a package system-wide: meant for CI and throwaway machines.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
version=$(sed -n 's/^project(cadre VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1766491200)}

tmp=$(mktemp -d)
trap 'dpkg -r cadre >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
fail() { echo "packages: $*" >&2; exit 1; }

first=$tmp/a
second=$tmp/another/folder
packaging/release.sh "$first" >/dev/null
packaging/release.sh "$second" >/dev/null
if ! cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  diff "$first/SHA256SUMS" "$second/SHA256SUMS" >&2
  fail "two builds gave different packages"
fi
echo "reproducible, with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH:"
cat "$first/SHA256SUMS"
(cd "$first" && sha256sum --quiet -c SHA256SUMS)
set_of=$(cd "$first" && ls | grep -v '^SHA256SUMS$')
expected="cadre-$version-1.aarch64.rpm
cadre-$version-1.x86_64.rpm
cadre-$version-Linux-aarch64.tar.gz
cadre-$version-Linux-i686.tar.gz
cadre-$version-Linux-x86_64.tar.gz
cadre-$version-win64.zip
cadre_${version}_amd64.deb
cadre_${version}_arm64.deb
cadre_${version}_i386.deb"
[ "$set_of" = "$expected" ] || fail "the release set is:
$set_of"

# The project has no mail address yet, so lintian's malformed-contact stays.
for deb in "$first"/*.deb; do
  verdict=$(lintian --pedantic "$deb" 2>/dev/null || true)
  grep -q ': malformed-contact ' <<<"$verdict" || fail "lintian did not run on $deb: $verdict"
  if grep -v ': malformed-contact ' <<<"$verdict"; then
    fail "lintian found the above in $deb"
  fi
done
echo "lintian --pedantic: only malformed-contact, on every .deb"
for rpm in "$first"/*.rpm; do
  rpmlint -c packaging/rpmlint.toml "$rpm" | grep -q ' 0 errors, 0 warnings, 0 badness' ||
    fail "rpmlint on $rpm: $(rpmlint -c packaging/rpmlint.toml "$rpm" 2>&1)"
  requires=$(rpm -qp --requires "$rpm" | grep -v '^rpmlib(' || true)
  [ -z "$requires" ] || fail "$rpm requires $requires"
done
echo "rpmlint: nothing beyond packaging/rpmlint.toml, and no dependencies, on every .rpm"

# What each package holds, and its binary, unpacked into $tmp/NAME/bin.
holds() {
  local listing=$1 name=$2
  shift 2
  for f in "$@"; do
    grep -q -- "$f\$" <<<"$listing" || fail "$name lacks $f"
  done
}
unpacked() {
  local name=$1 dir=$tmp/unpacked/$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    case $name in
      *.deb) dpkg-deb -x "$first/$name" "$dir" ;;
      *.rpm) (cd "$dir" && rpm2cpio "$first/$name" | cpio -id --quiet) ;;
      *.tar.gz) tar -xzf "$first/$name" -C "$dir" ;;
    esac
  fi
  case $name in
    *.tar.gz) echo "$dir"/*/bin/cadre ;;
    *) echo "$dir/usr/bin/cadre" ;;
  esac
}
for deb in "$first"/*.deb; do
  holds "$(dpkg-deb -c "$deb")" "$(basename "$deb")" ./usr/bin/cadre ./usr/share/man/man1/cadre.1.gz \
    ./usr/share/doc/cadre/copyright ./usr/share/doc/cadre/changelog.gz ./usr/share/lintian/overrides/cadre
done
for rpm in "$first"/*.rpm; do
  listing=$(rpm -qlp "$rpm")
  holds "$listing" "$(basename "$rpm")" /usr/bin/cadre /usr/share/man/man1/cadre.1.gz \
    /usr/share/doc/cadre/README.md /usr/share/licenses/cadre/LICENSE
  ! grep -q -e changelog.gz -e copyright -e lintian <<<"$listing" || fail "$rpm holds the .deb's documents"
  flags=$(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm")
  grep -q '^d /usr/share/doc/cadre/README.md$' <<<"$flags" || fail "$rpm: README.md is not %doc"
  grep -q '^l /usr/share/licenses/cadre/LICENSE$' <<<"$flags" || fail "$rpm: LICENSE is not %license"
  grep -q '^\* .* - '"$version"'-1$' <<<"$(rpm -qp --changelog "$rpm")" || fail "$rpm: its changelog"
done
for tgz in "$first"/*.tar.gz; do
  holds "$(tar -tzf "$tgz")" "$(basename "$tgz")" /bin/cadre /share/man/man1/cadre.1.gz \
    /share/doc/cadre/LICENSE /share/doc/cadre/README.md
done
# The packages say what cadre frames: not only uncompressed images, and not
# every depth (64 bits a pixel are refused); and what becomes of a
# run-length picture that cannot stay one.
says_what_it_frames() {
  local description changelog
  description=$(tr '\n' ' ' <<<"$2" | tr -s ' ')
  changelog=$(tr '\n' ' ' <<<"$3" | tr -s ' ')
  grep -q 'run-length' <<<"$description" && ! grep -q 'an uncompressed BMP' <<<"$description" ||
    fail "$1: its description says that cadre frames only uncompressed images"
  grep -q '1 to 32 bits a pixel' <<<"$description" && ! grep -q 'any depth' <<<"$description" ||
    fail "$1: its description does not say which depths cadre frames"
  grep -q '24-bit rows' <<<"$changelog" ||
    fail "$1: its changelog does not say that some run-length pictures become 24-bit rows"
}
for deb in "$first"/*.deb; do
  says_what_it_frames "$deb" "$(dpkg-deb -f "$deb" Description)" \
    "$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/cadre/changelog.gz | gzip -dc)"
done
for rpm in "$first"/*.rpm; do
  says_what_it_frames "$rpm" "$(rpm -qp --qf '%{DESCRIPTION}' "$rpm")" "$(rpm -qp --changelog "$rpm")"
  # Its README is its own: the system's paths, not the .tar.gz's.
  readme=$(rpm2cpio "$rpm" | cpio -i --quiet --to-stdout ./usr/share/doc/cadre/README.md)
  grep -q 'man cadre' <<<"$readme" && ! grep -q 'tar\.gz' <<<"$readme" || fail "$rpm: its README is not the .rpm's"
done
zip=$first/cadre-$version-win64.zip
holds "$(unzip -l "$zip")" "$(basename "$zip")" /cadre.exe /README.md /LICENSE /cadre.html /cadre.txt
unzip -p "$zip" '*/cadre.html' | grep -q '<title>CADRE</title>' || fail "the zip's cadre.html is not the manual"
unzip -p "$zip" '*/cadre.txt' | grep -q '^DESCRIPTION$' || fail "the zip's cadre.txt is not the manual"
# The console's lines as cadre prints them, with the ASCII apostrophe, so
# that a line copied from the manual is found in the output.
for manual in cadre.html cadre.txt; do
  text=$(unzip -p "$zip" "*/$manual")
  for line in "Debut de l'image = " "Largeur de l'image = " "Hauteur de l'image = " "d'(&eacute;|é)criture"; do
    grep -qE -- "$line" <<<"$text" || fail "the zip's $manual lacks \"$line\" with an ASCII apostrophe"
  done
  ! grep -qE -- "(l|d)(’|&rsquo;|&#8217;)(image|&eacute;|é)" <<<"$text" ||
    fail "the zip's $manual shows a console line with a typographic apostrophe"
done
echo "every package holds the program, the manual page and its documents; the zip, the manual as HTML and text"

# Each archive's README speaks of what the archive holds: every relative
# link in it names one of the archive's own files. Counts them in `checked`.
links_resolve() {
  local name=$1 listing=$2 readme=$3 text=$4 target path
  listing=$(sed -e 's|^\./||' -e 's|^/||' <<<"$listing")
  checked=0
  while read -r target; do
    case $target in '' | *://* | '#'* | mailto:*) continue ;; esac
    path=$(realpath -m --relative-to=/ "/$(dirname "$readme")/${target%%#*}")
    grep -qx -- "$path" <<<"$listing" || fail "$name: its README links to $target, which it lacks"
    checked=$((checked + 1))
  done < <(grep -o '\]([^)]*)' <<<"$text" | sed 's/^](\(.*\))$/\1/')
}
listing=$(unzip -Z1 "$zip")
readme=$(grep '/README.md$' <<<"$listing")
links_resolve "$(basename "$zip")" "$listing" "$readme" "$(unzip -p "$zip" "$readme")"
[ "$checked" -ge 3 ] || fail "the zip's README does not link to its manual and licence"
for tgz in "$first"/*.tar.gz; do
  listing=$(tar -tzf "$tgz")
  readme=$(grep '/README.md$' <<<"$listing")
  links_resolve "$(basename "$tgz")" "$listing" "$readme" "$(tar -xzOf "$tgz" "$readme")"
done
for rpm in "$first"/*.rpm; do
  readme=/usr/share/doc/cadre/README.md
  links_resolve "$(basename "$rpm")" "$(rpm -qlp "$rpm")" "$readme" \
    "$(rpm2cpio "$rpm" | cpio -i --quiet --to-stdout ".$readme")"
done
# An install by hand into a prefix has a README of its own, not one of a
# package's, whichever component came last.
cmake -S . -B "$tmp/local" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$tmp/local" -j "$jobs" >/dev/null
DESTDIR=$tmp/local/root cmake --install "$tmp/local" --prefix /usr/local >/dev/null
readme=usr/local/share/doc/cadre/README.md
text=$(cat "$tmp/local/root/$readme")
grep -q 'man cadre' <<<"$text" && ! grep -qE 'tar\.gz|/usr/share/licenses' <<<"$text" ||
  fail "cmake --install: its README is a package's"
links_resolve "cmake --install" "$(cd "$tmp/local/root" && find . -type f | sed 's|^\./||')" "$readme" "$text"
echo "every relative link of each archive's README names a file of that archive, and of an install's"

# No path of the machine that built them: the checkout, or CPack's staging
# folder in the build folder.
for p in "$first"/*.deb "$first"/*.rpm "$first"/*.tar.gz; do
  name=$(basename "$p")
  unpacked "$name" >/dev/null
  ! grep -rqa -e "$root" -e _CPack_Packages "$tmp/unpacked/$name" "$p" || fail "$name names a build path"
done
echo "no package names a build path"

# Each Linux binary frames the sample byte for byte as the native build does.
cmake -S . -B "$tmp/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$tmp/native" -j "$jobs" >/dev/null
frame() {
  local dir=$tmp/run/$2
  mkdir -p "$dir"
  cp examples/cadre.bmp "$dir/"
  (cd "$dir" && $1 </dev/null >console)
  echo "$dir"
}
want=$(frame "$tmp/native/cadre" native)
cmp -s examples/cadre.bmp "$want/cadre_out.bmp" && fail "the native build does not frame the sample"
for p in "$first"/*.deb "$first"/*.rpm "$first"/*.tar.gz; do
  name=$(basename "$p")
  bin=$(unpacked "$name")
  runner=
  case $name in *arm64* | *aarch64*) runner=qemu-aarch64-static ;; esac
  got=$(frame "$runner $bin" "$name")
  cmp "$want/console" "$got/console" || fail "$name prints otherwise"
  cmp "$want/cadre_out.bmp" "$got/cadre_out.bmp" || fail "$name frames otherwise"
done
echo "the binary of every Linux package frames the sample as the native build does"

# Hardened alike on every machine, and the Arm binary loadable on kernels
# with pages of up to 64 KiB.
for deb in "$first"/*.deb; do
  tests/hardened.sh readelf "$(unpacked "$(basename "$deb")")"
done
arm=$(unpacked "cadre_${version}_arm64.deb")
alignments=$(readelf -lW "$arm" | awk '$1 == "LOAD" { print $NF }' | sort -u)
[ "$alignments" = 0x10000 ] || fail "the arm64 binary's segments are aligned to $alignments"
echo "arm64: segments aligned to 64 KiB"

deb=$first/cadre_${version}_amd64.deb
dpkg -i "$deb" >/dev/null
dpkg -L cadre | grep -qx /usr/share/man/man1/cadre.1.gz
installed=$(frame /usr/bin/cadre installed)
cmp "$want/cadre_out.bmp" "$installed/cadre_out.bmp"
dpkg -r cadre >/dev/null
echo "deb: $(basename "$deb") installs /usr/bin/cadre and its manual page and frames the sample"

tests/version.sh
