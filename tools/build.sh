#!/usr/bin/env bash
# Configures (once) and builds the project into build/. With --tests the
# tests and benchmarks are built too (and stay on for later builds). With
# --asan the build goes into build-asan/ instead: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, the tests and the fuzz targets of fuzz/. With
# --minimal it goes into build-min/: the host options off (no window, no
# FluidSynth, ALSA or libpng in the program; headless runs only) and the
# tests, of which those that need what is left out skip themselves.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--asan" ]; then
    if [ ! -f "$here/build-asan/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-asan" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DV3_TESTS=ON -DV3_SANITIZE=ON -DV3_FUZZ=ON \
            >/dev/null
    fi
    cmake --build "$here/build-asan" -j "$(nproc)"
    exit
fi
if [ "${1:-}" = "--minimal" ]; then
    cmake -S "$here" -B "$here/build-min" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DV3_TESTS=ON -DV3_WINDOW=NONE -DV3_FLUIDSYNTH=OFF -DV3_ALSA=OFF -DV3_PNG=OFF >/dev/null
    cmake --build "$here/build-min" -j "$(nproc)"
    exit
fi
args=()
if [ "${1:-}" = "--tests" ]; then
    args+=(-DV3_TESTS=ON)
    shift
fi
if [ ! -f "$here/build/build.ninja" ] || [ ${#args[@]} -gt 0 ]; then
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
fi
cmake --build "$here/build" -j "$(nproc)"
