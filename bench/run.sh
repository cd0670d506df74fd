#!/usr/bin/env bash
# bench/run.sh [--runs K] [--quick]: varn-cli side by side with curl, aria2c and axel against a
# private nginx on loopback, in a throttled, an uneven (one connection in five 16 x slower) and an
# unthrottled setting. Prints one table per
# setting and writes the same report to bench/out/results.txt. Exits non-zero when any download
# failed or produced a file whose sha256 differs from the original. See bench/README.md.
#
# Environment: VARN_CLI=/path/to/varn-cli skips the build; VARN_BUILD_DIR (default: build) is
# the build folder used otherwise.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"

runs=
quick=0
usage() {
    echo "usage: bash bench/run.sh [--runs K] [--quick]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
    --runs)
        if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
            usage
        fi
        runs=$2
        shift 2
        ;;
    --quick)
        quick=1
        shift
        ;;
    -h | --help) usage ;;
    *) usage ;;
    esac
done

parts=8
if [ "$quick" = 1 ]; then
    small_mib=16 uneven_mib=32 big_mib=64 rate_mib=4 runs=${runs:-1}
else
    small_mib=256 uneven_mib=128 big_mib=1024 rate_mib=20 runs=${runs:-3}
fi
tools=(varn-cli curl aria2c axel)
out_dir=$root/bench/out
mkdir -p "$out_dir"

work=
nginx_pid=
tool_pid=
cleanup() {
    local rc=$?
    set +e
    trap - EXIT INT TERM
    [ -n "$tool_pid" ] && stop_group "$tool_pid"
    [ -n "$nginx_pid" ] && stop_group "$nginx_pid"
    [ -n "$work" ] && rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'echo "bench: interrupted" >&2; exit 130' INT TERM

work=$(mktemp -d "${TMPDIR:-/tmp}/varn-bench.XXXXXX")
# Root-started nginx workers run as an unprivileged user: the served folder and every folder
# above it must be readable and searchable by others.
chmod 755 "$work"
require_world_searchable "$work"
require_free_space "$work" $((2 * big_mib + 2 * small_mib + 2 * uneven_mib + 512))

varn_cli=$(locate_varn_cli "$out_dir/build.log")
build_io_wrapper
generate_files
start_nginx
write_header >"$out_dir/results.txt"

runs_tsv=$out_dir/runs.tsv
: >"$runs_tsv"
failures=0
bench_setting throttled "/slow/small.bin" small
bench_setting uneven "/uneven/uneven.bin" uneven
bench_setting unthrottled "/fast/big.bin" big

{
    echo
    print_table throttled "$small_mib MiB file, $parts parts, nginx limit_rate ${rate_mib}m per connection" \
        $((small_mib * 1048576))
    print_ideal "$small_mib" "$rate_mib"
    echo
    uneven_desc="$uneven_mib MiB file, $parts parts, one connection in five at"
    uneven_desc+=" $((rate_mib * 1024 / 16)) KiB/s, the others at $rate_mib MiB/s"
    print_table uneven "$uneven_desc" $((uneven_mib * 1048576))
    print_uneven_peers
    echo
    print_table unthrottled "$big_mib MiB file, $parts parts, no rate limit" $((big_mib * 1048576))
    echo
    if [ "$failures" -gt 0 ]; then
        echo "FAILED: $failures run(s) failed or produced a wrong file (see the lines marked FAILED above)"
    else
        echo "all downloads matched the original sha256"
    fi
} | tee -a "$out_dir/results.txt"

[ "$failures" -eq 0 ]
