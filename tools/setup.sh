#!/usr/bin/env bash
# Checks for the Debian packages the project needs and installs the missing
# ones with apt-get (as root, or through sudo). With --test it also wants the
# packages the tests use (GoogleTest and Google Benchmark, an X server for the
# window test, image tools for the interoperability tests, Tiled and its
# renderer for the map tool's tests, clang and its sanitizer and libFuzzer
# runtimes for the sanitized build and the fuzz targets, the browser build and
# Chromium). With --web it wants what the browser build needs.
set -euo pipefail
# SDL2, libpng, FluidSynth, ALSA and libsamplerate are the host's outside
# libraries; a build with the CMake options V3_WINDOW=NONE, V3_PNG,
# V3_FLUIDSYNTH, V3_ALSA or V3_SAMPLERATE off does not need the one it leaves
# out (docs/host.md), but ./test builds both ways, so all are installed here.
# The music: FluidSynth and ALSA to build against, a General MIDI soundfont
# and the FM-style one for the AdLib and Sound Blaster FM devices; pugixml and
# zlib for the v3map tool's Tiled maps; libsamplerate for the sound card's
# resampling to the output rate.
want=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libfluidsynth-dev libasound2-dev
    timgm6mb-soundfont opl3-soundfont libpugixml-dev zlib1g-dev libsamplerate0-dev)
if [ "${1:-}" = "--test" ]; then
    want+=(libgtest-dev libbenchmark-dev xvfb xauth python3-pil netpbm tiled clang libclang-rt-dev)
fi
# The browser build: emscripten and binaryen, npm for its packages; with
# --test also Chromium, which the browser tests drive. A node that comes with
# its own npm needs no second one.
if [ "${1:-}" = "--test" ] || [ "${1:-}" = "--web" ]; then
    want+=(emscripten binaryen)
    command -v npm >/dev/null 2>&1 || want+=(npm)
    [ "${1:-}" = "--test" ] && want+=(chromium)
fi
missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
    echo "These packages are missing and I cannot install them without root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    echo "Run that line as root, then try again." >&2
    exit 1
fi
