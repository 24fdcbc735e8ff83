#!/usr/bin/env bash
# Installs what is needed, builds kxhost and what it loads at run time (the plug-in, the host
# libraries and the workbook reader, not the tests and benchmarks), and starts it on the
# embedded demo database.
set -euo pipefail
usage="usage: scripts/run.sh [<kxhost options>...]"
help="Installs what is needed, builds kxhost and what it loads, and starts it on the embedded
demo database (scripts/start-host.sh; the options go to kxhost)."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_answer_help "$@"
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default kxhost
exec ./scripts/start-host.sh "$@"
