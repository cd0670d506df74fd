#!/usr/bin/env bash
# check-layers.sh: fails when a file under src/ includes a header of a library that its own
# library does not link. Every library exports src/ as its include folder, so the compiler accepts
# any include; this check keeps the layers of ARCHITECTURE.md true. Prints each offending
# include as FILE:LINE: LIBRARY includes HEADER of LIBRARY.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$root/src" <<'PY'
import re, sys
from pathlib import Path

src = Path(sys.argv[1])

# Which library a file belongs to: the first rule whose folder (or file stem) matches, as the
# CMakeLists.txt of each folder (and src/varnui.cmake) assign the files.
MOBILE = "utils/mobileUtils/"
RULES = [
    ("varnbase", lambda p: p.startswith("platform/") and Path(p).stem in
        {"VarnError", "SingleInstance", "NotifyingProperty", "Paths", "SignalWatcher",
         "AndroidFolders", "AndroidFontScale", "KeyStore"}),
    ("varnkeyring", lambda p: p.startswith("platform/keyring/")),
    ("varnchannel", lambda p: p.startswith("platform/channel/")),
    ("varnplatform", lambda p: p.startswith("platform/")),
    ("varnengine", lambda p: p.startswith("downloadManager/")),
    ("varnvo", lambda p: p.startswith("vo/")),
    ("varndb", lambda p: p.startswith("utils/db/")),
    ("varntables", lambda p: p.startswith("tables/")),
    ("varnsession", lambda p: p.startswith("session/")),
    ("varnanalytics", lambda p: p.startswith("utils/analytics/")),
    ("varnintents", lambda p: p.startswith(MOBILE + "intents/")),
    ("varnupdate", lambda p: p.startswith(MOBILE + "update/")),
    ("varnbackground", lambda p: p.startswith("utils/backgroundProcess/")),
    ("varnnotifydbus", lambda p: p.startswith("utils/notifications/FreedesktopNotifier.")),
    ("varnnotify", lambda p: p.startswith("utils/notifications/")),
    ("varn-cli", lambda p: p.startswith("cli/")),
    ("varn", lambda p: p == "main.cpp"),
    ("varnui", lambda p: p.startswith(("component/", MOBILE)) or "/" not in p),
]

# What each library links (target_link_libraries, varn_component): it may include their headers
# and, through them, those of what they link.
CORE = ["varnbase", "varnplatform", "varnengine", "varnvo", "varndb", "varntables",
        "varnsession", "varnanalytics", "varnupdate"]
LINKS = {
    "varnbase": [],
    "varnkeyring": ["varnbase"],
    "varnchannel": ["varnbase"],
    "varnplatform": ["varnbase"],
    "varnengine": ["varnplatform"],
    "varndb": ["varnbase"],
    "varnvo": ["varnbase", "varndb"],
    "varntables": ["varndb", "varnvo", "varnplatform", "varnengine"],
    "varnsession": ["varnengine", "varntables"],
    "varnanalytics": ["varnvo", "varnplatform"],
    "varnintents": [],
    "varnupdate": ["varnengine", "varnplatform", "varnvo"],
    "varnbackground": ["varnbase", "varnvo"],
    "varnnotify": ["varnsession"],
    "varnnotifydbus": ["varnnotify"],
    "varn-cli": CORE,
    "varnui": CORE + ["varnchannel", "varnbackground", "varnintents", "varnnotify"],
    "varn": ["varnui", "varnnotifydbus"],
}


def library(path):
    name = next((name for name, matches in RULES if matches(path)), None)
    if name is None:
        sys.exit(f"check-layers: src/{path} is of no library in the table; add its folder")
    return name


def reachable(name):
    seen, todo = {name}, [name]
    while todo:
        for dep in LINKS[todo.pop()]:
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
faults = []
for file in sorted(src.rglob("*")):
    if file.suffix not in {".h", ".cpp"}:
        continue
    path = file.relative_to(src).as_posix()
    own = library(path)
    allowed = reachable(own)
    for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        header = m.group(1)
        # A bare name next to the including file (the type registrations' form) stays inside.
        if not (src / header).is_file():
            continue
        theirs = library(header)
        if theirs not in allowed:
            faults.append(f"src/{path}:{number}: {own} includes {header} of {theirs}")

for fault in faults:
    print(f"check-layers: {fault}", file=sys.stderr)
if faults:
    sys.exit(1)
print("check-layers: every include is of a library its own links")
PY
