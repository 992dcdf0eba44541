#!/usr/bin/env bash
# fuzz/make_corpus.sh [BUILD]: makes the seed corpora in fuzz/corpus/ afresh
# from what the project itself makes: the generator's data set (BUILD/data,
# default build/), databases made by the vldb tool, Tiled maps made by v3map,
# a recording of the editor's own input, the script of docs/host.md and the
# options of both help texts. Run it again when the generator's files change,
# and commit the result.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
data="$build/data"
vldb="$build/vldb"
v3maped="$build/v3maped"
[ -f "$data/v3maped.ndb" ] || { echo "no data set in $data (run tools/build.sh)" >&2; exit 1; }
out="$here/fuzz/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# An entry of the generated database.
entry() { "$vldb" "$data/v3maped.ndb" extract "$1" "$2" >/dev/null; }
fresh() { rm -rf "${out:?}/$1"; mkdir -p "$out/$1"; }

fresh pcx
entry morvath.pcx "$out/pcx/morvath.pcx"
entry font.v01 "$out/pcx/font.pcx"
fresh font
entry font.v01 "$out/font/font.v01"
fresh gif
entry v3maped.pal "$out/gif/v3maped.pal"
fresh blend
entry trans.dat "$out/blend/trans.dat"
fresh tiles
entry surface.v00 "$out/tiles/surface.v00"
fresh names
entry tilename.dvn "$out/names/tilename.dvn"
fresh cga
cp "$data/game/shapes.vrw" "$out/cga/"
fresh map
cp "$data/game/aldmere.vrw" "$data/game/morvath.vrw" "$out/map/"
fresh config
cp "$data/v3maped.cfg" "$out/config/"

# Tiled maps: the map tool's own export of a world and a town.
fresh tmx
for map in aldmere hgt; do
    (cd "$work" && "$build/v3map" --db="$data/v3maped.ndb" export "$data/game/$map.vrw" "$map.tmx")
    cp "$work/$map.tmx" "$out/tmx/"
done
# The town's layer inside groups nested past the reader's limit.
groups() { for _ in $(seq 120); do printf '%s' "$1"; done; }
sed -e "s|^ *<layer |$(groups '<group>')&|" -e "s|</layer>|&$(groups '</group>')|" \
    "$out/tmx/hgt.tmx" >"$out/tmx/deep_groups.tmx"

# Small databases: an empty one, two entries, and what is left after a delete.
fresh vldb
"$vldb" "$work/empty.ndb" create >/dev/null
cp "$work/empty.ndb" "$out/vldb/empty.ndb"
cp "$work/empty.ndb" "$work/two.ndb"
"$vldb" "$work/two.ndb" add v3maped.cfg "$data/v3maped.cfg" 6 "Configuration" >/dev/null
entry tilename.dvn "$work/tilename.dvn"
"$vldb" "$work/two.ndb" add tilename.dvn "$work/tilename.dvn" 6 "Tile names" >/dev/null
cp "$work/two.ndb" "$out/vldb/two.ndb"
"$vldb" "$work/two.ndb" delete v3maped.cfg >/dev/null
cp "$work/two.ndb" "$out/vldb/one.ndb"

# Scripts: the editor's recording of typed keys, and the example of docs/host.md.
fresh script
mkdir "$work/run"
cp -r "$data"/. "$work/run/"
(cd "$work/run" && printf 'abc\021' |
    "$v3maped" --headless --record=recorded.txt -skip >/dev/null 2>&1 || true)
cp "$work/run/recorded.txt" "$out/script/recorded.txt"
sed -n 's/^    \(@.*\)$/\1/p' "$here/docs/host.md" >"$out/script/host_md.txt"

# Command lines: every option of the two help texts with its example value,
# one seed each (arguments ended by zero bytes).
fresh cmdline
{
    "$v3maped" --help
    (cd "$work/run" && "$v3maped" --headless -? </dev/null || true)
} | python3 -c '
import re, sys
out = sys.argv[1]
seeds = []
for line in sys.stdin:
    m = re.match(r"\s+(--[a-z-]+(=\S+)?)", line)
    if m:
        seeds.append([m.group(1)])
    m = re.match(r"\s+\[(-[A-Z]+)\](.*)", line)
    if m:
        example = re.findall(r"(-[A-Z]+) ([^\s)]+)", m.group(2))
        seeds.append(list(example[-1]) if example else [m.group(1)])
for i, words in enumerate(seeds):
    with open(f"{out}/option{i:02d}", "wb") as f:
        f.write(b"".join(w.encode() + b"\0" for w in words))
' "$out/cmdline"
du -sh "$out"/* | sed 's|'"$out"'/||'
