#!/usr/bin/env bash
# Sets up the machine, checks the formatting and the layering of the includes, then builds
# (warnings as errors) and runs every test twice: once in an optimised build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
bash scripts/check-format.sh
bash scripts/check-layers.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARN_WERROR=ON
ctest --test-dir build --output-on-failure --parallel "$jobs"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVARN_SANITIZE=ON -DVARN_WERROR=ON
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
