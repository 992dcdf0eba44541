#!/usr/bin/env bash
# Configures (once) and builds the project into build/. With --tests the
# tests and benchmarks are built too (and stay on for later builds).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
args=()
if [ "${1:-}" = "--tests" ]; then
    args+=(-DV3_TESTS=ON)
    shift
fi
if [ ! -f "$here/build/build.ninja" ] || [ ${#args[@]} -gt 0 ]; then
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
fi
cmake --build "$here/build" -j "$(nproc)"
