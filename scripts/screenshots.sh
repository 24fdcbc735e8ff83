#!/usr/bin/env bash
# Renders the main screens of kxhost into docs/screenshots/*.png: the navigation window on each
# list, the contract editor for a new contract and in view mode, a message box, the advanced
# query, and the interest editor for a new record and in edit mode. Runs on a fresh demo
# database and needs no display (Qt's offscreen platform).
set -euo pipefail
usage="usage: scripts/screenshots.sh"
help="Renders kxhost's main screens on a fresh demo database into docs/screenshots/*.png,
without a display. KX_HOST_BIN names a kxhost built elsewhere."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 0 "$@"
cd "$(dirname "$0")/.."
# KX_HOST_BIN names a kxhost built elsewhere; otherwise the default build is brought up to date.
if [ -z "${KX_HOST_BIN:-}" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target kxhost -j"$(nproc)"
fi
bin=${KX_HOST_BIN:-build/default/bin/kxhost}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen "$bin" --db "$scratch/demo.sqlite" --ini "$scratch/kxhost.ini" \
  --screenshots docs/screenshots
