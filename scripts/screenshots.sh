#!/usr/bin/env bash
# Renders the main screens of kxhost into docs/screenshots/*.png: the navigation window on each
# list, the contract editor for a new contract and in view mode, a message box, the advanced
# query, and the interest editor for a new record and in edit mode. Runs on a fresh demo
# database and needs no display (Qt's offscreen platform).
set -euo pipefail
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
