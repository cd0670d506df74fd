#!/usr/bin/env bash
# Sets up the machine, builds the application and starts it; arguments go to the application
# (a URL given here fills the download form, or goes to the VARN that already runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/src/varn "$@"
