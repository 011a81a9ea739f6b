#!/usr/bin/env bash
# The manual page's example that frames a whole tree, run as the page gives
# it, on a small tree: every cadre.bmp at any depth is framed, and a folder
# without one gets no result.
#   tests/man_example.sh MANPAGE_SOURCE CADRE
set -euo pipefail
page=$1
bin=$(cd "$(dirname "$2")" && pwd)
fail() { echo "man_example: $*" >&2; exit 1; }

# The example's one line, with the page's escapes undone.
example=$(sed -n '/^\.EX$/,/^\.EE$/p' "$page" | grep '^find ' | sed -e 's/\\-/-/g' -e 's/\\e/\\/g')
[ -n "$example" ] || fail "no find example in $page"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# A 4 x 4 image of 24 bits, every pixel grey: the frame covers it all.
bmp() {
  {
    printf 'BM\x66\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x04\0\0\0\x04\0\0\0\x01\0\x18\0'
    printf '\0\0\0\0\x30\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'
    head -c 48 /dev/zero | tr '\0' '\200'
  } >"$1"
}
mkdir -p "$tree/a/b/c" "$tree/d"
for dir in . a a/b/c; do bmp "$tree/$dir/cadre.bmp"; done
bmp "$tree/d/other.bmp"
(cd "$tree" && PATH=$bin:/usr/bin:/bin eval "$example" >/dev/null)

for dir in . a a/b/c; do
  out=$tree/$dir/cadre_out.bmp
  [ -f "$out" ] || fail "$dir has no result"
  cmp -s <(head -c 54 "$tree/$dir/cadre.bmp") <(head -c 54 "$out") || fail "$dir: the header changed"
  [ "$(tail -c +55 "$out" | tr -d '\0' | wc -c)" = 0 ] || fail "$dir: the image is not framed"
done
[ ! -e "$tree/a/b/cadre_out.bmp" ] && [ ! -e "$tree/d/cadre_out.bmp" ] ||
  fail "a folder without cadre.bmp got a result"
echo "man_example: $example framed 3 images at depths 0 to 3"
