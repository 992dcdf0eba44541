#!/usr/bin/env bash
# tools/user_data.sh [--reset] GENERATED: makes or updates the user's own data
# folder from the generated data set GENERATED (build/data/) and prints its
# path on standard output; what it did goes to standard error. ./run starts
# the editor there, so that a rebuild never touches the user's work.
#
# The folder is $V3MAPED_DATA, else $XDG_DATA_HOME/v3maped (default
# ~/.local/share/v3maped). The first time it is made from the data set, with
# a configuration that has music on (the General MIDI device). A manifest
# (.v3maped-manifest) keeps the checksum of every file as it was put there and
# of the newest generated version seen; a later data set replaces only the
# files the user has not changed since, and names once the changed files it
# kept. --reset moves the folder aside under a dated name and starts afresh;
# nothing is ever deleted.
set -euo pipefail

reset=0
if [ "${1:-}" = "--reset" ]; then
    reset=1
    shift
fi
if [ $# -ne 1 ] || [ ! -f "$1/v3maped.ndb" ]; then
    echo "usage: tools/user_data.sh [--reset] GENERATED (a data set with v3maped.ndb)" >&2
    exit 2
fi
generated="$(cd "$1" && pwd)"
data="${V3MAPED_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/v3maped}"
manifest_name=".v3maped-manifest"
manifest="$data/$manifest_name"

say() { echo "v3maped: $*" >&2; }

if [ "$reset" = 1 ] && [ -e "$data" ]; then
    aside="$data.$(date +%Y-%m-%d-%H%M%S)"
    n=1
    while [ -e "$aside" ]; do
        aside="$data.$(date +%Y-%m-%d-%H%M%S).$n"
        n=$((n + 1))
    done
    mv "$data" "$aside"
    say "your earlier data folder is now $aside"
fi
first=0
[ -e "$manifest" ] || first=1
mkdir -p "$data"
data="$(cd "$data" && pwd)"
manifest="$data/$manifest_name"

# The version of a generated file that goes into the user's folder: the
# configuration with music on (its third line names the MIDI device's
# driver), every other file as it is.
offered() {
    if [ "$1" = "v3maped.cfg" ]; then
        awk 'NR == 3 && $1 == "none" { print "genmidi.adv"; next } { print }' "$generated/$1"
    else
        cat "$generated/$1"
    fi
}
sum_of() { sha256sum | cut -d' ' -f1; }

# The manifest: one line per file, "INSTALLED OFFERED PATH": the checksum of
# what was put there, and of the newest version generated since.
declare -A installed offered_sum
if [ -f "$manifest" ]; then
    while read -r inst offer path; do
        [ -n "${path:-}" ] || continue
        installed["$path"]="$inst"
        offered_sum["$path"]="$offer"
    done <"$manifest"
fi

kept=()
updated=()
while IFS= read -r -d '' file; do
    path="${file#"$generated"/}"
    case "$path" in
    *~v3-* | .* | */.*) continue ;; # a run's temporary file, the build's own stamps
    esac
    new_sum="$(offered "$path" | sum_of)"
    target="$data/$path"
    if [ -e "$target" ]; then
        current="$(sum_of <"$target")"
        if [ "$current" = "$new_sum" ]; then
            # As generated: nothing to do.
            installed["$path"]="$current"
            offered_sum["$path"]="$new_sum"
            continue
        fi
        if [ -z "${installed[$path]:-}" ] || [ "$current" != "${installed[$path]}" ]; then
            # The user's own: kept, and said once for each newer version.
            if [ "${offered_sum[$path]:-}" != "$new_sum" ]; then
                [ "$first" = 1 ] || kept+=("$path")
                offered_sum["$path"]="$new_sum"
            fi
            continue
        fi
        updated+=("$path")
    fi
    # New, or unchanged since it was put there: the generated version, put
    # in place in one step.
    mkdir -p "$(dirname "$target")"
    offered "$path" >"$target.v3new"
    mv -f "$target.v3new" "$target"
    installed["$path"]="$new_sum"
    offered_sum["$path"]="$new_sum"
done < <(cd "$generated" && find "$generated" -type f -print0 | sort -z)

{
    for path in "${!installed[@]}"; do
        echo "${installed[$path]} ${offered_sum[$path]:-${installed[$path]}} $path"
    done | sort -k3
} >"$manifest.v3new"
mv -f "$manifest.v3new" "$manifest"

if [ "$first" = 1 ]; then
    say "made your data folder $data from the generated data set"
elif [ ${#updated[@]} -gt 0 ]; then
    say "updated from the newer data set: ${updated[*]}"
fi
if [ ${#kept[@]} -gt 0 ]; then
    say "kept your own version of: ${kept[*]} (./run --reset-data starts afresh)"
fi
say "data folder: $data"
echo "$data"
