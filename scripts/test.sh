#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, server on SQLite and, when it
# can be started, on a local PostgreSQL, and the offscreen desktop tests).
set -euo pipefail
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
