#!/usr/bin/env bash
# Installs what is missing and builds the program three times, each with warnings as errors: release and
# AddressSanitizer + UndefinedBehaviorSanitizer (gcc; every test of both, GUI tests under xvfb-run), and the
# fuzz targets with clang and libFuzzer (every library instrumented; each target runs over its seeds, then
# fuzzes for VT_FUZZ_SECONDS seconds, 10 unless set). The Windows-only sources are compiled for syntax with
# mingw-w64. A flavour that fails to configure or build does not stop the others; the run ends with one
# summary that names every failure, and exits non-zero when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test || exit 1

jobs=$(nproc)
fuzz_seconds=${VT_FUZZ_SECONDS:-10}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1

failures=()
passed_total=0
failed_total=0

# Adds what one ctest run printed to the totals and the list of failures.
collect_ctest() {
  local flavour=$1 log=$2 line passed failed
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failures+=("$flavour: the tests did not run to their end (no ctest summary)")
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$(( $(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line") - failed ))
  passed_total=$((passed_total + passed))
  failed_total=$((failed_total + failed))
  while IFS= read -r name; do
    [ -n "$name" ] && failures+=("$flavour: test $name")
  done < <(sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
           sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+).*/\1/p')
}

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
  mkdir -p $dir
  if ! cmake -S . -B $dir "${options[@]}" -DVT_WERROR=ON "${launcher[@]}" >$dir/configure.log 2>&1; then
    cat $dir/configure.log
    failures+=("$flavour: configuring failed (output above, kept in $dir/configure.log)")
    continue
  fi
  target=()
  [ $flavour = fuzz ] && target=(--target fuzz_targets)
  if ! cmake --build $dir -j"$jobs" "${target[@]}"; then
    failures+=("$flavour: the build failed (compiler output above)")
    continue
  fi
  echo "== tests: $flavour build (built in $((SECONDS - start)) s) =="
  if [ $flavour = fuzz ]; then
    run=(ctest --output-on-failure -j"$jobs" -L fuzz)
  else
    run=(xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$jobs")
  fi
  (cd $dir && "${run[@]}") 2>&1 | tee $dir/ctest.log
  collect_ctest $flavour $dir/ctest.log
done

echo "== Windows-only sources: syntax check with mingw-w64 =="
if ! bash scripts/check_windows_sources.sh; then
  failures+=("windows: a Windows-only source does not compile (output above)")
fi

echo "== summary =="
if [ ${#failures[@]} -eq 0 ]; then
  echo "Every flavour built and every test passed."
else
  printf '%s\n' "Failures:" "${failures[@]/#/  - }"
fi
echo "tests: $passed_total passed, $failed_total failed"
[ ${#failures[@]} -eq 0 ]
