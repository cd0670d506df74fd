#!/usr/bin/env bash
# Sets up the machine, builds the optimised tree (the one scripts/run.sh uses) and makes the
# Debian package from its install rules: build/varn_VERSION_ARCH.deb. Install it with
#     sudo apt install ./build/varn_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# cpack rewrites build/install_manifest.txt, which names the files of a `cmake --install` of
# this build (README: how to uninstall): it is put back as it was.
manifest=build/install_manifest.txt
saved=$(mktemp)
kept=false
[ ! -f "$manifest" ] || { cp -p "$manifest" "$saved" && kept=true; }
(cd build && cpack -G DEB)
if $kept; then mv -f "$saved" "$manifest"; else rm -f "$manifest" "$saved"; fi
ls "$root"/build/varn_*.deb
