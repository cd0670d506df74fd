#!/usr/bin/env bash
# Starts the app under a virtual X display with the accessibility bus on and checks its tree the
# way a screen reader sees it (scripts/a11y-tree.py): the download view, which start-up opens over
# Home, the queue editor and the queue list (by the form's queue buttons) with a queue varn-cli
# stored, the question before removing it (a modal pop-up: only its buttons in reach), then Home
# (by the download view's home button), History (by Home's history button) and the file browser
# over it; then, on a damaged database, the start-up message (modal too).
# Needs the Debian packages xvfb, dbus-x11, at-spi2-core and python3-pyatspi, and a build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=${VARN_APP:-$root/build/src/varn}
cli=${VARN_CLI:-$root/build/src/cli/varn-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VARN_HOME_DIR=$work/home VARN_CONFIG_DIR=$work/config VARN_DOCUMENTS_DIR=$work/docs
export VARN_CHUNK_DIR=$work/chunks VARN_DB_PASSWORD=${VARN_DB_PASSWORD:-a11ycheck0123456}
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# Stored only, never fetched: the list shows its rows by the files their URLs name.
"$cli" queue add Weekend \
    "https://downloads.example.org/releases/2026/varn-sample-archive-with-a-long-name.tar.gz" \
    "https://example.org/notes.pdf?sig=ab" >/dev/null
xvfb-run -a dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 &
    bus=$!
    sleep 1
    "$0" & pid=$!
    sleep 3
    rc=0
    /usr/bin/python3 "$1" || rc=1
    /usr/bin/python3 "$1" --press "+ a Queue" || rc=1
    /usr/bin/python3 "$1" --press "Back" --press "Existing Queue" || rc=1
    /usr/bin/python3 "$1" --press "Remove Selected Queue" --expect-only "Cancel,Remove" || rc=1
    /usr/bin/python3 "$1" --press "Cancel" --press "Back" --press "Home" || rc=1
    /usr/bin/python3 "$1" --press "History" || rc=1
    /usr/bin/python3 "$1" --press "Browse File" --expect-only "Up,Close" || rc=1
    kill -TERM "$pid"; wait "$pid" || true
    rm -rf "$VARN_HOME_DIR"; mkdir -p "$VARN_HOME_DIR"
    echo "not a database" > "$VARN_HOME_DIR/varnhistory.db"
    "$0" & pid=$!
    sleep 3
    /usr/bin/python3 "$1" --expect-only "Ok" || rc=1
    kill -TERM "$pid"; wait "$pid" || true
    kill "$bus" 2>/dev/null || true
    exit $rc
' "$app" "$root/scripts/a11y-tree.py"
