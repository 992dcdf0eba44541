#!/usr/bin/env bash
# window.sh -- the window's figures under Xvfb, each as a ratio to the bare
# SDL program build/bench/bare_sdl (bench/bare/bare_sdl.cpp) doing the same:
#   present     one changed frame shown at 1280 x 960 (bench_window, in turn
#               with the bare program's present in the same process)
#   start       process start to the first editor frame, then quit, against
#               the bare program's init, window, one present and quit; whole
#               processes, paired and repeated, medians compared
#   idle CPU    the idle editor for 8 s against the bare program presenting
#               changed frames for 8 s, start-up taken off: as many frames as
#               the idle editor shows (it shows a frame only when its picture
#               changed, about 130 in 8 s for the tile animation), and 70 a
#               second
#   quit        Ctrl-Q to the window gone, and on to the process's end (the
#               quit's boom plays out in between), in milliseconds
#
#   bench/window.sh [BUILD_DIR]   (default build/; needs Xvfb and the benchmarks)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
for f in v3maped bench/bare_sdl bench/bench_window; do
    [ -x "$build/$f" ] || { echo "window.sh: $build/$f is missing (tools/build.sh --tests)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "window.sh: Xvfb is not installed" >&2; exit 1; }

display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "window.sh: no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY
cp -r "$build/data/." "$work/"
cd "$work"
printf '@f1 quit\n' >first.txt
printf '@8 quit\n' >idle.txt
printf '@30 quit\n' >long.txt
ours=("$build/v3maped" --scale=4 -skip --sb=none)
bare="$build/bench/bare_sdl"

minus() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f\n", a - b}'; }
seconds() { # wall seconds of a command
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    minus "$t1" "$t0"
}
cpu() { # user + system seconds of a command
    local TIMEFORMAT='%U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | tail -1 | awk '{print $1 + $2}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

present=$("$build/bench/bench_window" --benchmark_min_time=2 2>/dev/null |
    sed -n 's/.*ratio=\([0-9.]*\).*/\1/p')
echo "present: $(ratio "${present:-0}" 1)x the bare program's"

: >ours.txt
: >bare.txt
for _ in $(seq 10); do
    seconds "${ours[@]}" --script=first.txt >>ours.txt
    seconds "$bare" 1 70 1280 960 >>bare.txt
done
s_ours=$(median <ours.txt)
s_bare=$(median <bare.txt)
echo "start to first frame: $(ratio "$s_ours" "$s_bare")x (${s_ours} s against ${s_bare} s)"

c_ours=$(minus "$(cpu "${ours[@]}" --script=idle.txt)" "$(cpu "${ours[@]}" --script=first.txt)")
c_same=$(minus "$(cpu "$bare" 130 16 1280 960)" "$(cpu "$bare" 1 16 1280 960)")
c_all=$(minus "$(cpu "$bare" 560 70 1280 960)" "$(cpu "$bare" 1 70 1280 960)")
echo "idle CPU: $(ratio "$c_ours" "$c_same")x the bare program showing as many frames," \
    "$(ratio "$c_ours" "$c_all")x it showing 70 a second (${c_ours} s against ${c_same} s and ${c_all} s of CPU in 8 s)"

if [ -x "$build/bench/quit_timer" ]; then
    "$build/v3maped" --scale=4 -skip --script=long.txt >/dev/null 2>&1 &
    pid=$!
    read -r gone ended < <("$build/bench/quit_timer" V3MAPED "$pid")
    wait "$pid" || true
    echo "quit: the window gone ${gone} ms after Ctrl-Q, the program ${ended} ms after that"
fi
