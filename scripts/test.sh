#!/usr/bin/env bash
# Installs what is missing, builds the program twice (release, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both builds; GUI tests run under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

jobs=$(nproc)
status=0
for flavour in release sanitize; do
  dir=build/$flavour
  if [ $flavour = sanitize ]; then
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=ON >/dev/null
  else
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build $dir -j"$jobs"
  echo "== tests: $flavour build =="
  export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
  if ! (cd $dir && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$jobs"); then
    status=1
  fi
done
exit $status
