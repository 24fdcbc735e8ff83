#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the desktop host need.
# Safe to run again; runs as root or through sudo.
set -euo pipefail
usage="usage: scripts/install-deps.sh"
help="Installs every Debian package the build, the tests and the desktop host need (through sudo
when not run as root). Safe to run again."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 0 "$@"

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpugixml-dev
  libsoci-dev libboost-dev libsqlite3-dev libpq-dev sqlite3
  libfreexl-dev libxlsxwriter-dev zlib1g-dev
  python3-xlrd libreoffice-calc-nogui poppler-utils locales-all
  libcpp-httplib-dev libssl-dev libsodium-dev openssl
  qt6-base-dev qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev libgl-dev unzip
  fonts-noto-cjk fonts-wqy-microhei adwaita-icon-theme
  postgresql postgresql-client
  xvfb xauth
  dpkg-dev fakeroot lintian scdoc systemd curl
)

want=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || want+=("$p")
done
[ ${#want[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo_cmd=(); else sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${want[@]}"
