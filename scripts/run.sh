#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop host on the embedded demo database.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default
exec ./scripts/start-host.sh "$@"
