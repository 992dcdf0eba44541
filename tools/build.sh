#!/usr/bin/env bash
# Configures (once) and builds the project: into build/ with the default
# compiler, or with "asan" into build-asan/ with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzz targets of fuzz/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
"")
    if [ ! -f "$here/build/build.ninja" ]; then
        cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$here/build" -j "$(nproc)"
    ;;
asan)
    if [ ! -f "$here/build-asan/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-asan" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DV3_SANITIZE=ON -DV3_FUZZ=ON >/dev/null
    fi
    cmake --build "$here/build-asan" -j "$(nproc)"
    ;;
*)
    echo "usage: tools/build.sh [asan]" >&2
    exit 2
    ;;
esac
