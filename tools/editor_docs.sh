#!/usr/bin/env bash
# editor_docs.sh PROGRAM DATA SCRIPTS OUT: runs the editor headless on a copy
# of the data set once for each docs script (SCRIPTS/*.txt) and writes the
# pictures the scripts capture into OUT. The build runs it (build/docs/editor);
# `tools/editor_docs.sh build/v3maped build/data docs/editor docs/editor`
# refreshes the committed pictures.
set -euo pipefail
program="$(realpath "$1")"
data="$(realpath "$2")"
scripts="$(realpath "$3")"
mkdir -p "$4"
out="$(realpath "$4")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for script in "$scripts"/*.txt; do
    rm -rf "$work/data"
    cp -r "$data" "$work/data"
    (cd "$work/data" && "$program" --headless --script="$script" --shots="$out" -skip >/dev/null)
done
