#!/usr/bin/env bash
# tools/fuzz.sh TARGET SECONDS: fuzzes fuzz/TARGET.cpp for that long (its
# seeds from fuzz/corpus/TARGET/, what it finds kept in
# build-asan/fuzz-corpus/TARGET/ for the next run, a failing input written to
# build-asan/fuzz-findings/).
# tools/fuzz.sh --all SECONDS: every target over its seeds, then that long
# each, all at once, with nothing kept (the short run of ./test).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
    echo "usage: tools/fuzz.sh TARGET|--all SECONDS" >&2
    exit 2
fi
"$here/tools/build.sh" --asan >/dev/null
source "$here/tools/sanitize_env.sh"
bin="$here/build-asan/fuzz"
findings="$here/build-asan/fuzz-findings"
mkdir -p "$findings"

# The longest input of a target where libFuzzer's default (4096 bytes, or the
# longest seed) is too short to reach its limits: a Tiled map's groups nested
# thousands deep.
max_len() {
    case "$1" in
    tmx) echo 1048576 ;;
    *) echo 0 ;;
    esac
}

# One run: -timeout and -rss_limit_mb make a hang or a runaway allocation a
# finding; -max_len is libFuzzer's default floor unless set above or the seeds
# are longer.
run_one() {
    local name="$1" seconds="$2" corpus="$3"
    mkdir -p "$corpus"
    local seeds="$here/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -max_len="$(max_len "$name")" \
        -print_final_stats=1 -artifact_prefix="$findings/$name-" "$corpus" $seeds
}

if [ "$1" != "--all" ]; then
    [ -x "$bin/fuzz_$1" ] || { echo "tools/fuzz.sh: no fuzz target $1 (fuzz/$1.cpp)" >&2; exit 2; }
    run_one "$1" "$2" "$here/build-asan/fuzz-corpus/$1"
    exit
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
pids=()
names=()
for target in "$bin"/fuzz_*; do
    name="${target##*/fuzz_}"
    run_one "$name" "$2" "$work/$name" >"$work/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}.log" | grep -o '[0-9]*$' || true)"
        echo "fuzz ${names[$i]}: ok (${runs:-?} inputs)"
    else
        echo "fuzz ${names[$i]}: FAILED" >&2
        tail -n 60 "$work/${names[$i]}.log" >&2
        status=1
    fi
done
exit $status
