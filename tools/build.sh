#!/usr/bin/env bash
# Configures (once) and builds the project into build/. With --tests the
# tests and benchmarks are built too (and stay on for later builds). With
# --asan the build goes into build-asan/ instead: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, the tests and the fuzz targets of fuzz/. With
# --minimal it goes into build-min/: the host options off (no window, no
# FluidSynth, ALSA, libpng or libsamplerate in the program; headless runs only) and the
# tests, of which those that need what is left out skip themselves. With
# --web it builds the browser build into build-web/ with emscripten (after
# the desktop build, whose data set the page preloads); --web --tests also
# builds the desktop program the way the page is built, which the browser
# tests compare with, into build-web/native/.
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
        -DV3_TESTS=ON -DV3_WINDOW=NONE -DV3_FLUIDSYNTH=OFF -DV3_ALSA=OFF -DV3_PNG=OFF \
        -DV3_SAMPLERATE=OFF >/dev/null
    cmake --build "$here/build-min" -j "$(nproc)"
    exit
fi
if [ "${1:-}" = "--web" ]; then
    # The browser build (docs/web.md) preloads the desktop build's data set.
    "$here/tools/build.sh"
    web="$here/build-web"
    mkdir -p "$web/npm"
    # The npm packages: js-synthesizer for the page, puppeteer-core for the
    # browser tests.
    if ! cmp -s "$here/platform/web/package-lock.json" "$web/npm/package-lock.json" ||
        [ ! -d "$web/npm/node_modules/js-synthesizer" ]; then
        cp "$here/platform/web/package.json" "$here/platform/web/package-lock.json" "$web/npm/"
        (cd "$web/npm" && npm ci --no-audit --no-fund --loglevel=error)
    fi
    # Debian's emscripten 3.1.6 runs its tools on node, which finds their
    # parser (acorn) only through NODE_PATH; the host's pkg-config files are
    # not for the browser.
    export NODE_PATH=/usr/share/nodejs
    unset PKG_CONFIG_PATH
    export PKG_CONFIG_LIBDIR=/usr/share/emscripten/cache/sysroot/lib/pkgconfig
    if [ ! -f "$web/build.ninja" ]; then
        emcmake cmake -S "$here" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DV3_WINDOW=WEB -DV3_FLUIDSYNTH=OFF -DV3_ALSA=OFF -DV3_PNG=OFF -DV3_SAMPLERATE=OFF \
            -DV3_WEB_DATA="$here/build/data" -DV3_WEB_NPM="$web/npm/node_modules" >/dev/null
    fi
    cmake --build "$web" -j "$(nproc)"
    if [ "${2:-}" = "--tests" ]; then
        # The desktop program built as the page is (no FluidSynth, ALSA or
        # libpng, the linear resampler), for the browser tests to compare
        # the page's files with.
        unset PKG_CONFIG_LIBDIR
        if [ ! -f "$web/native/build.ninja" ]; then
            cmake -S "$here" -B "$web/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DV3_WINDOW=NONE -DV3_FLUIDSYNTH=OFF -DV3_ALSA=OFF -DV3_PNG=OFF \
                -DV3_SAMPLERATE=OFF >/dev/null
        fi
        cmake --build "$web/native" -j "$(nproc)" --target v3maped
    fi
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
