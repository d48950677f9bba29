#!/usr/bin/env bash
# Installs what is missing, builds the program (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DVT_TESTS=OFF -DVT_BENCH=OFF -DVT_FUZZ=OFF >/dev/null
cmake --build build/app -j"$(nproc)" --target velmora-tidewell
exec build/app/src/app/velmora-tidewell "$@"
