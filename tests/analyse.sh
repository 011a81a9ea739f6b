#!/usr/bin/env bash
# The static analysers on main.cpp, for Linux and for Windows: cppcheck,
# clang-tidy with the checks of .clang-tidy, GCC's -fanalyzer and clang's
# static analyser. Fails on any finding; skips, saying so, an analyser that
# is not installed (Debian packages cppcheck, clang-tidy, clang, g++, and
# g++-mingw-w64-x86-64 for the Windows side).
set -euo pipefail
cd "$(dirname "$0")/.."
std=-std=c++20
found=0
ran=0

have() {
  command -v "$1" >/dev/null && return 0
  echo "analyse: $1 not installed, skipped"
  return 1
}

# Runs one analyser; a failure or any output but clang's count of the
# warnings it generated in system headers, and then suppressed, is a finding.
check() {
  local name=$1 out
  shift
  ran=$((ran + 1))
  if out=$("$@" 2>&1) && [ -z "$(grep -Ev '^[0-9]+ warnings? generated\.$' <<<"$out")" ]; then
    echo "analyse: $name: clean"
  else
    echo "analyse: $name found:"
    echo "$out"
    found=1
  fi
}

# clang speaks for the MinGW target, but needs GCC's C++ headers for it.
mingw_flags=()
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  mingw_flags=(--target=x86_64-w64-mingw32 -nostdinc++)
  while read -r dir; do
    mingw_flags+=(-isystem "$dir")
  done < <(x86_64-w64-mingw32-g++ $std -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/#include <...> search starts here:/,/End of search list/p' | sed -n 's|^ \(.*/c++.*\)$|\1|p')
else
  echo "analyse: x86_64-w64-mingw32-g++ not installed, Windows code not analysed"
fi

if have cppcheck; then
  check "cppcheck (Linux)" cppcheck --enable=warning,performance,portability --inconclusive \
    --error-exitcode=1 -q -$std --platform=unix64 -U_WIN32 -D__linux__ main.cpp
  check "cppcheck (Windows)" cppcheck --enable=warning,performance,portability --inconclusive \
    --error-exitcode=1 -q -$std --platform=win64 -D_WIN32 -U__linux__ main.cpp
fi
if have clang-tidy; then
  check "clang-tidy (Linux)" clang-tidy --quiet main.cpp -- $std
  [ ${#mingw_flags[@]} -eq 0 ] ||
    check "clang-tidy (Windows)" clang-tidy --quiet main.cpp -- $std "${mingw_flags[@]}"
fi
if have clang++; then
  check "clang --analyze (Linux)" clang++ $std --analyze -Xclang -analyzer-werror -o /dev/null main.cpp
fi
# The analyser runs with the compiler's middle end, which -fsyntax-only
# stops before: compile, and keep nothing.
if have g++; then
  check "g++ -fanalyzer (Linux)" g++ $std -O1 -fanalyzer -Wall -Wextra -Werror -c -o /dev/null main.cpp
fi
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  check "g++ -fanalyzer (Windows)" x86_64-w64-mingw32-g++ $std -O1 -fanalyzer -Wall -Wextra -Werror \
    -c -o /dev/null main.cpp
fi

[ "$ran" -gt 0 ] || { echo "analyse: no analyser is installed" >&2; exit 1; }
exit "$found"
