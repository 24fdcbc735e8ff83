#!/usr/bin/env bash
# Builds one preset (default: "default") and makes the Debian packages kxhost and kxserverd
# from it, in build/<preset>/packages.
set -euo pipefail
usage="usage: scripts/package.sh [<preset>]"
help="Builds the preset (default: default) and makes the Debian packages kxhost and kxserverd in
build/<preset>/packages; their dependencies come from the libraries the programs link."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 1 "$@"
cd "$(dirname "$0")/.."
preset=${1:-default}
./scripts/build.sh "$preset"
build=build/$preset
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >"$build/cpack.log" ||
  { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/packages/*.deb
