#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, server on SQLite and, when it
# can be started, on a local PostgreSQL, and the offscreen desktop tests).
set -euo pipefail
usage="usage: [KX_PG_PORT=<port>] scripts/test.sh"
help="Installs what is needed, checks the format, builds and runs every test: unit, server on
SQLite and (when one can be started) on a local PostgreSQL, and the desktop tests offscreen."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 0 "$@"
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The tree keeps one format; a file that drifts fails the run before anything is built.
./scripts/check-format.sh
if [ -x scripts/start-postgres.sh ]; then
  # Prints the connection string of a ready local server, or nothing when none can be started.
  pg=$(./scripts/start-postgres.sh || true)
  [ -n "$pg" ] && export KX_TEST_PG="$pg"
fi
./scripts/build.sh default
export QT_QPA_PLATFORM=offscreen
ctest --preset default -j"$(nproc)"
