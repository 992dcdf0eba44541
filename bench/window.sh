#!/usr/bin/env bash
# window.sh -- the window's figures under Xvfb, each as a ratio to the bare
# SDL program build/bench/bare_sdl (bench/bare/bare_sdl.cpp) doing the same,
# every one measured in turns with the bare program and repeated, medians
# given with the range:
#   present     one changed frame shown at 1280 x 960 (bench_window: the two
#               presents in turn in one process, five repetitions)
#   start       process start to the first editor frame, then quit, against
#               the bare program's init, window, one present and quit; whole
#               processes in pairs (which goes first alternates), the median
#               of the pairs' ratios. The editor runs without a sound card
#               here (--sb=none): with one, its quit plays the boom (0.9 s)
#               before the process ends.
#   idle CPU    the CPU the idle editor takes from its 2nd to its 7th second
#               (start-up and end left out), against the bare program's over
#               the same stretch, run at the same time, while it shows as
#               many pictures (both
#               programs have bench/present_log.so preloaded, which notes the
#               time of each picture shown: the editor shows one only when
#               the picture changed, about 13 a second for the tile
#               animation); once with the sound card the editor starts with
#               by default (its audio device's thread running, the card
#               silent after the opening zoom's sound) and once without a
#               card; and against the bare program showing 70 a second
#   quit        Ctrl-Q to the window gone, and on to the process's end (the
#               quit's boom plays out in between), in milliseconds
# Both programs see the same environment: SDL_AUDIODRIVER=dummy (a device
# that plays nothing, so a machine without sound measures the same); the
# bare program opens no audio device at all.
#
#   bench/window.sh [BUILD_DIR]   (default build/; needs Xvfb and the benchmarks)
#   WINDOW_ROUNDS=N               idle rounds and start pairs / 3 (default 5)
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
printf '@9 quit\n' >nine.txt
printf '@30 quit\n' >long.txt
ours=("$build/v3maped" --scale=4 -skip --sb=none)
bare="$build/bench/bare_sdl"

rounds="${WINDOW_ROUNDS:-5}"
preload="$build/bench/present_log.so"
[ -f "$preload" ] || { echo "window.sh: $preload is missing (tools/build.sh --tests)" >&2; exit 1; }
hz=$(getconf CLK_TCK)

minus() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f\n", a - b}'; }
seconds() { # wall seconds of a command
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    minus "$t1" "$t0"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
range() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f to %.2f", lo, hi}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Runs the commands in the arrays first and second at the same time (so a
# change of the machine's load touches both alike), each with the present
# log preloaded; prints for each the CPU seconds it took from its 2nd to its
# 7th second and the pictures it showed meanwhile.
together() {
    local pa pb a1 b1 a2 b2
    rm -f "$work/first.log" "$work/second.log"
    PRESENT_LOG="$work/first.log" LD_PRELOAD="$preload" "${first[@]}" >/dev/null 2>&1 &
    pa=$!
    PRESENT_LOG="$work/second.log" LD_PRELOAD="$preload" "${second[@]}" >/dev/null 2>&1 &
    pb=$!
    sleep 2
    a1=$(ticks "$pa")
    b1=$(ticks "$pb")
    sleep 5
    a2=$(ticks "$pa")
    b2=$(ticks "$pb")
    wait "$pa" || true
    wait "$pb" || true
    for run in "$a1 $a2 first" "$b1 $b2 second"; do
        set -- $run
        awk -v a="$1" -v b="$2" -v hz="$hz" \
            '$1 >= 2000 && $1 < 7000 {n++} END {printf "%.2f %d ", (b - a) / hz, n}' "$work/$3.log"
    done
    echo
}

# (Tried again when the server, slow to come up on a busy machine, has not
# taken the window.)
presents=()
for _ in 1 2 3; do
    mapfile -t presents < <("$build/bench/bench_window" --benchmark_min_time=1 \
        --benchmark_repetitions=5 2>/dev/null |
        awk '$1 == "BM_WindowPresentBesideBare/manual_time"' | sed -n 's/.*ratio=\([0-9.]*\).*/\1/p')
    [ "${#presents[@]}" -gt 0 ] && break
    sleep 1
done
[ "${#presents[@]}" -gt 0 ] || presents=(0)
echo "present: $(printf '%s\n' "${presents[@]}" | median | xargs printf '%.2f')x the bare program's" \
    "($(printf '%s\n' "${presents[@]}" | range) in ${#presents[@]} repetitions)"

: >ours.txt
: >bare.txt
: >pairs.txt
seconds "${ours[@]}" --script=first.txt >/dev/null # the files and libraries warm
for i in $(seq $((rounds * 3))); do
    if [ $((i % 2)) -eq 0 ]; then
        o=$(seconds "${ours[@]}" --script=first.txt)
        b=$(seconds "$bare" 1 70 1280 960)
    else
        b=$(seconds "$bare" 1 70 1280 960)
        o=$(seconds "${ours[@]}" --script=first.txt)
    fi
    echo "$o" >>ours.txt
    echo "$b" >>bare.txt
    ratio "$o" "$b" >>pairs.txt
    echo >>pairs.txt
done
echo "start to first frame: $(median <pairs.txt)x ($(range <pairs.txt) in $((rounds * 3)) pairs;" \
    "medians $(median <ours.txt) s against $(median <bare.txt) s)"

card=("$build/v3maped" --scale=4 -skip --script=nine.txt)
none=("${ours[@]}" --script=nine.txt)
bare_at() { second=("$bare" "$(awk -v f="$1" 'BEGIN {printf "%d", f * 9 + 1}')" "$1" 1280 960); }
: >idle_card.txt
: >idle_none.txt
: >idle_70.txt
: >idle_cpu.txt
# How many pictures a second the idle editor shows, with and without the
# card (a first pair, not counted; each pair then sets the next one's rate).
declare -A fps=([card]=12.8 [none]=12.8)
for kind in card none; do
    eval "first=(\"\${$kind[@]}\")"
    bare_at "${fps[$kind]}"
    read -r _ n _ _ < <(together)
    fps[$kind]=$(awk -v n="$n" 'BEGIN {printf "%.2f", n / 5}')
done
for _ in $(seq "$rounds"); do
    for kind in card none; do
        eval "first=(\"\${$kind[@]}\")"
        bare_at "${fps[$kind]}"
        read -r c n cb nb < <(together)
        ratio "$c" "$cb" >>"idle_$kind.txt"
        echo >>"idle_$kind.txt"
        echo "$kind: $c s, $n pictures; bare $cb s, $nb pictures" >>idle_cpu.txt
        fps[$kind]=$(awk -v n="$n" 'BEGIN {printf "%.2f", n / 5}') # for the next round
    done
    first=("${none[@]}")
    bare_at 70
    read -r c _ cb _ < <(together)
    ratio "$c" "$cb" >>idle_70.txt
    echo >>idle_70.txt
done
echo "idle CPU: $(median <idle_card.txt)x the bare program showing as many pictures" \
    "($(range <idle_card.txt) in $rounds rounds), $(median <idle_none.txt)x without a sound card" \
    "($(range <idle_none.txt)), $(median <idle_70.txt)x it showing 70 a second"
sed 's/^/    /' idle_cpu.txt

if [ -x "$build/bench/quit_timer" ]; then
    : >gone.txt
    : >ended.txt
    for _ in 1 2 3; do
        "$build/v3maped" --scale=4 -skip --script=long.txt >/dev/null 2>&1 &
        pid=$!
        read -r gone ended < <("$build/bench/quit_timer" V3MAPED "$pid")
        wait "$pid" || true
        echo "$gone" >>gone.txt
        echo "$ended" >>ended.txt
    done
    echo "quit: the window gone $(median <gone.txt) ms after Ctrl-Q ($(range <gone.txt))," \
        "the program $(median <ended.txt) ms after that"
fi
