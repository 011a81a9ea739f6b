#!/usr/bin/env bash
# Reads back what Windows shows of cadre.exe: the version details of
# Properties, Details, and the application manifest, with wrestool (Debian
# package icoutils), and checks them against the project's version.
#   tests/windows_resources.sh CADRE.EXE
set -euo pipefail
exe=$1
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(cadre VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if ! command -v wrestool >/dev/null; then
  echo "Windows resources not checked: needs icoutils"
  exit 0
fi
wrestool -x --raw -t 16 "$exe" | python3 -c '
import sys
version, data = sys.argv[1], sys.stdin.buffer.read()
text = data.decode("utf-16-le", "replace")
want = {"FileDescription": "Draw a black frame", "ProductName": "cadre",
        "FileVersion": version, "ProductVersion": version,
        "LegalCopyright": "Copyright (c) ", "OriginalFilename": "cadre.exe"}
for key, value in want.items():
    at = text.find(key + "\0")
    if at < 0:
        sys.exit(f"version details lack {key}")
    found = text[at + len(key):].lstrip("\0").split("\0")[0]
    if not found.startswith(value):
        sys.exit(f"{key} is {found!r}, not {value!r}")
major, minor, patch = (int(n) for n in version.split("."))
fixed = data.find(b"\xbd\x04\xef\xfe")  # VS_FIXEDFILEINFO
words = [int.from_bytes(data[fixed + i:fixed + i + 2], "little") for i in range(8, 16, 2)]
if words != [minor, major, 0, patch]:
    sys.exit(f"the fixed file version is {words}")
' "$version"
manifest=$(wrestool -x --raw -t 24 "$exe")
for want in 'level="asInvoker"' "version=\"$version.0\"" 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
  4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
  8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  grep -qF -- "$want" <<<"$manifest" || { echo "the manifest lacks $want" >&2; exit 1; }
done
echo "$exe: version $version details and an asInvoker manifest for Windows 7 to 11"
