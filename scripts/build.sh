#!/usr/bin/env bash
# Configures and builds one preset (default: "default"), all of it or only the targets named.
set -euo pipefail
usage="usage: scripts/build.sh [<preset> [<target>...]]"
help="Configures and builds one CMake preset: default (the default), debug or asan; with
targets (e.g. kxhost), only those and what they need."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_answer_help "$@"
for a in "$@"; do
  case $a in -*) kx_wrong_usage "unknown option $a" ;; esac
done
cd "$(dirname "$0")/.."
preset=${1:-default}
targets=()
for t in "${@:2}"; do targets+=(--target "$t"); done
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"
