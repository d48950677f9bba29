#!/usr/bin/env bash
# Installs what is missing and builds the program three times, each with warnings as errors: release and
# AddressSanitizer + UndefinedBehaviorSanitizer (gcc; every test of both, GUI tests under xvfb-run), and the
# fuzz targets with clang and libFuzzer (every library instrumented; each target runs over its seeds, then
# fuzzes for VT_FUZZ_SECONDS seconds, 10 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

jobs=$(nproc)
fuzz_seconds=${VT_FUZZ_SECONDS:-10}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1

status=0
for flavour in release sanitize fuzz; do
  dir=build/$flavour
  case $flavour in
    release)  options=(-DCMAKE_BUILD_TYPE=Release) ;;
    sanitize) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=ON) ;;
    fuzz)     options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                       -DVT_TESTS=OFF -DVT_BENCH=OFF -DVT_FUZZ=ON -DVT_FUZZ_INSTRUMENT=ON
                       -DVT_FUZZ_SECONDS="$fuzz_seconds") ;;
  esac
  start=$SECONDS
  cmake -S . -B $dir "${options[@]}" -DVT_WERROR=ON "${launcher[@]}" >/dev/null
  if [ $flavour = fuzz ]; then
    cmake --build $dir -j"$jobs" --target fuzz_targets
  else
    cmake --build $dir -j"$jobs"
  fi
  echo "== tests: $flavour build (built in $((SECONDS - start)) s) =="
  if [ $flavour = fuzz ]; then
    run=(ctest --output-on-failure -j"$jobs" -L fuzz)
  else
    run=(xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$jobs")
  fi
  if ! (cd $dir && "${run[@]}"); then
    status=1
  fi
done
exit $status
