#!/usr/bin/env bash
# Starts kxhost, the desktop host, on the embedded demo database
# (${XDG_DATA_HOME:-$HOME/.local/share}/kxhost/kxrepo.sqlite, made on first start).
# Options go to kxhost: --db <file> | --pg <connection string>, --user <name>, --ini <file>.
# Without a display it says so in one line and renders the main screens into PNG files in a
# new folder (under Xvfb when it is installed, else with Qt's offscreen platform) and prints
# their paths.
set -euo pipefail
usage="usage: scripts/start-host.sh [<kxhost options>...]"
help="Starts kxhost on the embedded demo database; the options go to kxhost (--db <file> |
--pg <connection string>, --user <name>, --ini <file>; build/default/bin/kxhost --help lists
them). Without a display it saves the main screens as PNG files and prints their paths."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_answer_help "$@"
cd "$(dirname "$0")/.."
bin=${KX_HOST_BIN:-build/default/bin/kxhost}
if [ ! -x "$bin" ]; then
  echo "kxhost is not built yet: run ./scripts/build.sh first" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi
# A fresh folder of the user's own for each start (mode 700), unless KX_SCREENSHOTS_DIR names
# one: a fixed name in a shared folder could be made beforehand, or linked elsewhere, by
# another user of the machine.
shots=${KX_SCREENSHOTS_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kxhost-screens.XXXXXX")}
if command -v xvfb-run >/dev/null 2>&1; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running kxhost on a virtual X display (Xvfb) and saving its main screens as PNG files:"
  exec xvfb-run -a -s "-screen 0 1366x768x24" "$bin" "$@" --screenshots "$shots"
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): rendering kxhost's main screens offscreen into PNG files:"
QT_QPA_PLATFORM=offscreen exec "$bin" "$@" --screenshots "$shots"
