#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it, naming the files.
set -euo pipefail
usage="usage: scripts/check-format.sh"
help="Fails when a tracked C++ file differs from what .clang-format makes of it, naming the files."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 0 "$@"
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror --style=file "${files[@]}"
