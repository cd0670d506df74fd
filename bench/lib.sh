# Functions for bench/run.sh, which sets the globals they use (work, out_dir, parts, runs, tools,
# small_mib, big_mib, uneven_mib, rate_mib, varn_cli, io_writes, runs_tsv, failures, nginx_pid, tool_pid).
# Sourced, not run.
# shellcheck shell=bash disable=SC2154

# Says something that must not be missed, on stderr and in the report.
loud() {
    echo "bench: $*" >&2
    [ -f "$out_dir/results.txt" ] && echo "$*" >>"$out_dir/results.txt"
    return 0
}

die() {
    echo "bench: $*" >&2
    exit 1
}

# Ends a process group that this script started (its leader's pid is the group id): politely,
# then for good after five seconds.
stop_group() {
    local pid=$1 _
    kill -TERM -- "-$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

require_world_searchable() {
    local dir=$1
    while [ "$dir" != / ]; do
        [ "$(($(stat -c %#a "$dir") & 5))" -eq 5 ] ||
            die "$dir is not readable by others; nginx workers could not serve from it (set TMPDIR)"
        dir=$(dirname "$dir")
    done
}

require_free_space() {
    local dir=$1 need_mib=$2 have_mib
    have_mib=$(df -Pm "$dir" | awk 'NR == 2 { print $4 }')
    [ "$have_mib" -ge "$need_mib" ] ||
        die "$dir has $have_mib MiB free, the bench needs $need_mib MiB"
}

# Prints the varn-cli to measure, or nothing when there is none (the tables then say "missing").
# A binary that failed to rebuild is stale and is not measured.
locate_varn_cli() {
    local log=$1 build_dir=${VARN_BUILD_DIR:-build} type
    if [ -n "${VARN_CLI:-}" ]; then
        [ -x "$VARN_CLI" ] || die "VARN_CLI=$VARN_CLI is not an executable file"
        realpath "$VARN_CLI"
        return
    fi
    echo "bench: building varn-cli in $build_dir (log: $log)" >&2
    if ! bash scripts/build.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1; then
        echo "bench: the full build failed; building the varn-cli target alone" >&2
        cmake --build "$build_dir" --target varn-cli >>"$log" 2>&1 ||
            { echo "bench: varn-cli does not build (see $log); measuring without it" >&2 && return; }
    fi
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build_dir/CMakeCache.txt")
    case $type in
    Release | RelWithDebInfo) ;;
    *) echo "bench: WARNING: $build_dir is a '$type' build, not an optimised one" >&2 ;;
    esac
    [ -x "$build_dir/src/cli/varn-cli" ] && realpath "$build_dir/src/cli/varn-cli"
    return 0
}

# Random content defeats any compression on the way and makes a misplaced byte range show up in
# the checksum.
generate_files() {
    local www=$work/www
    mkdir -p "$www"
    echo "bench: generating $small_mib MiB, $uneven_mib MiB and $big_mib MiB of random data" >&2
    head -c $((small_mib * 1048576)) /dev/urandom >"$www/small.bin"
    head -c $((big_mib * 1048576)) /dev/urandom >"$www/big.bin"
    head -c $((uneven_mib * 1048576)) /dev/urandom >"$www/uneven.bin"
    echo ok >"$www/probe"
    chmod 755 "$www"
    chmod 644 "$www"/*
    small_sha=$(sha256sum "$www/small.bin" | cut -d' ' -f1)
    big_sha=$(sha256sum "$www/big.bin" | cut -d' ' -f1)
    uneven_sha=$(sha256sum "$www/uneven.bin" | cut -d' ' -f1)
}

# Builds the wrapper that reads a tool's disk-write counters (bench/io_writes.c) and sets
# io_writes to it; without it the written/size and net/size columns show "-".
build_io_wrapper() {
    io_writes=$work/io_writes
    if ! cc -O2 -o "$io_writes" "$root/bench/io_writes.c" >"$work/io_writes.log" 2>&1; then
        echo "bench: WARNING: bench/io_writes.c does not build; no disk-write figures:" \
            "$(head -n 1 "$work/io_writes.log")" >&2
        io_writes=
    fi
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' \
        2>/dev/null || echo $((20000 + RANDOM % 40000))
}

write_nginx_conf() {
    local ngx=$1 port=$2
    cat >"$ngx/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $ngx/nginx.pid;
error_log $ngx/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    default_type application/octet-stream;
    client_body_temp_path $ngx/client_body;
    proxy_temp_path $ngx/proxy;
    fastcgi_temp_path $ngx/fastcgi;
    uwsgi_temp_path $ngx/uwsgi;
    scgi_temp_path $ngx/scgi;
    # The uneven setting: one connection in five (its serial number ends in 0 or 5) is sixteen
    # times slower than the others, as behind a CDN edge or a shaped path.
    map \$connection \$uneven_rate {
        "~[05]\$" $((rate_mib * 1024 / 16))k;
        default ${rate_mib}m;
    }
    server {
        listen 127.0.0.1:$port reuseport;
        location /fast/ { alias $work/www/; }
        # nginx lets one sendfile chunk through before its rate limit applies; small chunks
        # keep that burst far below a part, so the throttled floor below holds.
        location /slow/ {
            alias $work/www/;
            limit_rate ${rate_mib}m;
            sendfile_max_chunk 256k;
        }
        location /uneven/ {
            alias $work/www/;
            limit_rate \$uneven_rate;
            sendfile_max_chunk 256k;
        }
    }
}
EOF
}

# Waits until nginx accepts connections; fails when it exits first.
await_nginx() {
    local _
    for _ in $(seq 100); do
        kill -0 "$nginx_pid" 2>/dev/null || return 1
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# Starts nginx as a process group of its own (stopped by cleanup) and sets port and base_url.
start_nginx() {
    local ngx=$work/nginx _
    mkdir -p "$ngx"
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        write_nginx_conf "$ngx" "$port"
        : >"$ngx/error.log"
        set -m
        nginx -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" </dev/null >"$ngx/stdout.log" 2>&1 &
        nginx_pid=$!
        set +m
        if await_nginx; then
            base_url=http://127.0.0.1:$port
            echo "bench: nginx (pid $nginx_pid) serving on $base_url" >&2
            return
        fi
        stop_group "$nginx_pid"
        nginx_pid=
        grep -q 'Address already in use' "$ngx/error.log" "$ngx/stdout.log" || break
    done
    cat "$ngx/error.log" "$ngx/stdout.log" >&2
    die "nginx did not start"
}

tool_version() {
    case $1 in
    varn-cli) echo "${varn_cli:-missing}" ;;
    curl) curl --version 2>/dev/null | head -1 | cut -d' ' -f1-2 ;;
    aria2c) aria2c --version 2>/dev/null | head -1 ;;
    axel) axel --version 2>/dev/null | head -1 ;;
    esac
}

write_header() {
    local t
    echo "VARN side-by-side benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "machine: $(nproc) CPUs, $(free -g | awk '/^Mem:/ { print $2 }') GiB RAM, $(uname -sr)"
    echo "tree: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    for t in "${tools[@]}"; do
        printf '  %-9s %s\n' "$t" "$(tool_version "$t")"
    done
    echo "  nginx     $(nginx -v 2>&1 | sed 's/^nginx version: //')"
    echo "files: small.bin $small_mib MiB sha256 $small_sha"
    echo "       big.bin   $big_mib MiB sha256 $big_sha"
    echo "       uneven.bin $uneven_mib MiB sha256 $uneven_sha"
    echo "runs per tool and setting: $runs; parts: $parts"
}

tool_available() {
    if [ "$1" = varn-cli ]; then
        [ -n "$varn_cli" ]
    else
        command -v "$1" >/dev/null
    fi
}

# Sets cmd to the command line that downloads url into dir as name.
tool_command() {
    local tool=$1 url=$2 dir=$3 name=$4
    case $tool in
    varn-cli) cmd=("$varn_cli" get "$url" --parts "$parts" --dir "$dir") ;;
    curl) cmd=(curl -s -o "$dir/$name" "$url") ;;
    aria2c)
        cmd=(aria2c -x "$parts" -s "$parts" -k 1M --file-allocation=none -d "$dir" -o "$name"
            --allow-overwrite=true --auto-file-renaming=false -q "$url")
        ;;
    axel) cmd=(axel -n "$parts" -q -o "$dir/$name" "$url") ;;
    esac
}

# Prints "wall_seconds max_rss_kib" from a GNU time -v report.
parse_time() {
    awk -F': ' '
        /Elapsed \(wall clock\) time/ {
            n = split($NF, p, ":"); wall = 0
            for (i = 1; i <= n; i++) wall = wall * 60 + p[i]
        }
        /Maximum resident set size/ { rss = $NF }
        END { printf "%.2f %d\n", wall, rss }' "$1" 2>/dev/null
}

# Prints "written cancelled" from the counters io_writes saved: the bytes the tool's process
# caused to be written, and those of them it deleted again before they reached the disk ("-"
# when not measured).
parse_io() {
    local written='' cancelled=''
    if [ -f "$1" ]; then
        written=$(awk '$1 == "write_bytes:" { print $2 }' "$1")
        cancelled=$(awk '$1 == "cancelled_write_bytes:" { print $2 }' "$1")
    fi
    echo "${written:--} ${cancelled:--}"
}

# Runs cmd under /usr/bin/time -v as a process group of its own, so that an interrupt stops the
# whole tool. Every tool gets an empty HOME (no user configuration files change its behaviour);
# varn-cli also gets folders of its own for this run. io_writes, the tool's direct parent, saves
# its disk-write counters in io.txt (time then measures io_writes, whose peak RSS is the larger
# of its own and the tool's). Returns the tool's exit status.
timed_run() {
    local run_dir=$1 state=$1/state rc=0 wrap=()
    local vars=(HOME="$state" VARN_DOCUMENTS_DIR="$state/documents" VARN_HOME_DIR="$state/home"
        VARN_CHUNK_DIR="$state/chunks" VARN_CONFIG_DIR="$state/config")
    mkdir -p "$state"
    [ -n "$io_writes" ] && wrap=("$io_writes" "$run_dir/io.txt")
    # varn-cli's database and its password are made once per installation; the timed run
    # finds them, as every use after the first does.
    if [ "${cmd[0]}" = "$varn_cli" ]; then
        env "${vars[@]}" "$varn_cli" history </dev/null >/dev/null 2>&1 ||
            loud "varn-cli history did not make the database in $state"
    fi
    set -m
    env "${vars[@]}" VARN_STALL_REPORT=1 \
        /usr/bin/time -v -o "$run_dir/time.txt" "${wrap[@]}" "${cmd[@]}" \
        </dev/null >"$run_dir/stdout.txt" 2>"$run_dir/stderr.txt" &
    tool_pid=$!
    set +m
    wait "$tool_pid" || rc=$?
    tool_pid=
    return "$rc"
}

# The file a run wrote: varn-cli names it on the last line of its output (it may pick another
# name when one is taken); the others write where they were told.
written_file() {
    local tool=$1 run_dir=$2 name=$3 path
    if [ "$tool" = varn-cli ]; then
        path=$(tail -n 1 "$run_dir/stdout.txt")
        case $(realpath -m "${path:-/}") in
        "$(realpath "$run_dir/out")"/*) echo "$path" ;;
        *) echo "$run_dir/out/(varn-cli printed '$path')" ;;
        esac
    else
        echo "$run_dir/out/$name"
    fi
}

# One download: times it, checks the file, records a line in runs.tsv, removes the output.
run_tool() {
    local setting=$1 tool=$2 run=$3 url=$4 sha=$5 size=$6 name=${4##*/}
    local run_dir=$work/run/$setting-$tool-$run status=ok rc=0 file got gap wall rss written
    local cancelled
    rm -rf "$run_dir"
    mkdir -p "$run_dir/out"
    tool_command "$tool" "$url" "$run_dir/out" "$name"
    timed_run "$run_dir" || rc=$?
    read -r wall rss < <(parse_time "$run_dir/time.txt")
    read -r written cancelled < <(parse_io "$run_dir/io.txt")
    gap=$(sed -n 's/^varn-cli: longest event-thread gap: \([0-9.]*\) ms$/\1/p' \
        "$run_dir/stderr.txt" | tail -n 1)
    file=$(written_file "$tool" "$run_dir" "$name")
    if [ "$rc" -ne 0 ]; then
        status=failed
        loud "FAILED: $setting run $run: $tool exited with status $rc:" \
            "$(tail -n 3 "$run_dir/stderr.txt" | tr '\n' ' ')"
    elif ! got=$(sha256sum "$file" 2>/dev/null | cut -d' ' -f1) || [ "$got" != "$sha" ]; then
        status=mismatch
        loud "FAILED: $setting run $run: $tool wrote $file with sha256 '${got:-none}', expected $sha"
    fi
    [ "$status" = ok ] || failures=$((failures + 1))
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$setting" "$tool" "$run" "$status" "$wall" \
        "$rss" "${gap:--}" "$written" "$cancelled" >>"$runs_tsv"
    printf 'bench: %-11s run %d/%d %-9s %6.2f s %8.1f MiB  written %5s x size  %s\n' \
        "$setting" "$run" "$runs" "$tool" "$wall" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$(ratio "$written" "$size")" "$status" >&2
    rm -rf "$run_dir"
}

# Runs every tool K times on one file; the tools take turns so that a slow spell of the machine
# does not fall on one tool only.
bench_setting() {
    local setting=$1 path=$2 which=$3 sha size run tool
    if [ "$which" = small ]; then
        sha=$small_sha size=$((small_mib * 1048576))
    elif [ "$which" = uneven ]; then
        sha=$uneven_sha size=$((uneven_mib * 1048576))
    else
        sha=$big_sha size=$((big_mib * 1048576))
    fi
    for run in $(seq "$runs"); do
        for tool in "${tools[@]}"; do
            tool_available "$tool" || continue
            run_tool "$setting" "$tool" "$run" "$base_url$path" "$sha" "$size"
        done
    done
}

# Prints "ok_runs median_wall max_rss_mib max_gap median_written median_net" over the
# successful runs of a tool, the last two in bytes, net being written less cancelled ("-" for a
# missing value).
tool_stats() {
    awk -F'\t' -v s="$1" -v t="$2" '
        function median(a, n,    i, j, x) {
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && a[j - 1] > a[j]; j--) { x = a[j]; a[j] = a[j - 1]; a[j - 1] = x }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        $1 == s && $2 == t && $4 == "ok" {
            w[++n] = $5
            if ($6 > rss) rss = $6
            if ($7 != "-" && (gap == "" || $7 + 0 > gap + 0)) gap = $7
            if ($8 != "-" && $9 != "-" && $9 != "") { b[++m] = $8 + 0; net[m] = $8 - $9 }
        }
        END {
            if (n == 0) { print "0 - - - - -"; exit }
            printf "%d %.2f %.1f %s", n, median(w, n), rss / 1024, gap == "" ? "-" : gap
            if (m < n) print " - -"
            else printf " %.0f %.0f\n", median(b, m), median(net, m)
        }' "$runs_tsv"
}

# a / b to two places, or "-" when either is missing.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'
}

# print_table SETTING DESCRIPTION FILE_BYTES
print_table() {
    local setting=$1 desc=$2 size=$3 tool n wall rss gap written net vwall vrss vgap
    local row='  %-9s %-6s %14s %13s %13s %9s %14s %13s\n'
    echo "$setting: $desc"
    # shellcheck disable=SC2059 # the format is the table's row
    printf "$row" tool ok "median wall s" "peak RSS MiB" "written/size" "net/size" \
        "wall/varn-cli" "RSS/varn-cli"
    read -r _ vwall vrss vgap _ < <(tool_stats "$setting" varn-cli)
    for tool in "${tools[@]}"; do
        if ! tool_available "$tool"; then
            printf '  %-9s %-6s\n' "$tool" missing
            continue
        fi
        read -r n wall rss gap written net < <(tool_stats "$setting" "$tool")
        # shellcheck disable=SC2059
        printf "$row" "$tool" "$n/$runs" "$wall" "$rss" "$(ratio "$written" "$size")" \
            "$(ratio "$net" "$size")" "$(ratio "$wall" "$vwall")" "$(ratio "$rss" "$vrss")"
    done
    if ! tool_available varn-cli; then
        echo "  varn-cli longest event-thread gap: varn-cli missing"
    elif [ "$vgap" = - ]; then
        echo "  varn-cli longest event-thread gap: not reported"
    else
        echo "  varn-cli longest event-thread gap (max over runs): $vgap ms"
    fi
}

# The throttled setting's floor: every part at the full per-connection rate from start to end.
print_ideal() {
    local size_mib=$1 rate=$2 ideal vwall awall
    ideal=$(awk -v s="$size_mib" -v r="$rate" -v p="$parts" 'BEGIN { printf "%.2f\n", s / (p * r) }')
    vwall=$(tool_stats throttled varn-cli | cut -d' ' -f2)
    awall=$(tool_stats throttled axel | cut -d' ' -f2)
    echo "  ideal time size/($parts x rate): $ideal s; varn-cli/ideal: $(ratio "$vwall" "$ideal");" \
        "varn-cli/axel: $(ratio "$vwall" "$awall")"
}

# The uneven setting next to the fastest multipart peer: at most 1.00 means varn-cli was no
# slower than aria2c.
print_uneven_peers() {
    local vwall
    vwall=$(tool_stats uneven varn-cli | cut -d' ' -f2)
    echo "  varn-cli/aria2c: $(ratio "$vwall" "$(tool_stats uneven aria2c | cut -d' ' -f2)");" \
        "varn-cli/axel: $(ratio "$vwall" "$(tool_stats uneven axel | cut -d' ' -f2)");" \
        "varn-cli/curl: $(ratio "$vwall" "$(tool_stats uneven curl | cut -d' ' -f2)")"
}
