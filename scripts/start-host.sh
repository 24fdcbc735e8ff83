#!/usr/bin/env bash
# Starts kxhost, the desktop host, on the embedded demo database
# (${XDG_DATA_HOME:-$HOME/.local/share}/kxhost/kxrepo.sqlite, made on first start).
# Options go to kxhost: --db <file> | --pg <connection string>, --user <name>, --ini <file>.
# Without a display it says so in one line and renders the main screens into PNG files
# (under Xvfb when it is installed, else with Qt's offscreen platform) and prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${KX_HOST_BIN:-build/default/bin/kxhost}
if [ ! -x "$bin" ]; then
  echo "kxhost is not built yet: run ./scripts/build.sh first" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi
shots=${KX_SCREENSHOTS_DIR:-${TMPDIR:-/tmp}/kxhost-screens}
if command -v xvfb-run >/dev/null 2>&1; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running kxhost on a virtual X display (Xvfb) and saving its main screens as PNG files:"
  exec xvfb-run -a -s "-screen 0 1366x768x24" "$bin" "$@" --screenshots "$shots"
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): rendering kxhost's main screens offscreen into PNG files:"
QT_QPA_PLATFORM=offscreen exec "$bin" "$@" --screenshots "$shots"
