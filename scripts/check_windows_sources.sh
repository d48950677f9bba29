#!/usr/bin/env bash
# Compiles every Windows-only source (*_win32.cpp) for syntax with mingw-w64, warnings as errors, so that code
# the Linux builds never compile still compiles for Windows. Headers are named by their folder, as in the build.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++-posix
command -v $compiler >/dev/null || { echo "$compiler is missing (scripts/deps.sh test installs it)"; exit 1; }
status=0
while IFS= read -r source; do
  if $compiler -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I platform -I src "$source"; then
    echo "ok: $source"
  else
    status=1
  fi
done < <(find platform src -name '*_win32.cpp' | sort)
exit $status
