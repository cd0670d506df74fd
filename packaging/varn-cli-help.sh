#!/usr/bin/env bash
# help2man runs this in place of varn-cli (the path in VARN_CLI): varn-cli's own --help or
# --version, word for word, only with its usage lines in the form help2man makes the SYNOPSIS
# of ("Usage:" on the first, "or:" on the others).
set -euo pipefail
"$VARN_CLI" "$@" | sed '1s/^usage:/Usage:/; s/^       varn-cli /    or: varn-cli /'
