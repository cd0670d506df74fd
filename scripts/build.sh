#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures (once) and builds the tree in DIR.
set -euo pipefail
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
# Options given are applied to a tree configured before as well (cmake keeps them in its cache).
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
elif [ $# -gt 0 ]; then
    cmake "$dir" "$@" >/dev/null
fi
# A header with Q_OBJECT that arrives in an existing tree (a merge, a checkout) is found by the
# source globs, but AUTOMOC may not run for it until its stamp is gone: the link then misses the
# class's meta-object. One retry without the stamps settles that; a real error fails again.
if ! cmake --build "$dir" --parallel "$(nproc)"; then
    echo "build.sh: retrying once with fresh AUTOMOC stamps" >&2
    find "$dir" -path '*_autogen/timestamp' -delete
    cmake --build "$dir" --parallel "$(nproc)"
fi
