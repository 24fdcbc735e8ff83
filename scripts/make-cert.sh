#!/usr/bin/env bash
# Makes a self-signed certificate for a demo kxserverd: <folder>/kxserverd.crt and
# <folder>/kxserverd.key (readable by the owner only), valid for a year for localhost,
# 127.0.0.1, ::1 and any further host names or addresses given.
#   scripts/make-cert.sh <folder> [<host name or address>...]
# The desktops trust it with kxhost --ca <folder>/kxserverd.crt. A team server on a real
# network should have a certificate from the organisation's own authority instead.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <folder> [<host>...]" >&2; exit 2; }
folder=$1; shift
mkdir -p "$folder"
names="DNS:localhost,IP:127.0.0.1,IP:::1"
for h in "$@"; do
  if [[ $h =~ ^[0-9.]+$ || $h == *:* ]]; then names+=",IP:$h"; else names+=",DNS:$h"; fi
done
umask 077
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 365 \
  -subj "/CN=${1:-localhost}" -addext "subjectAltName=$names" \
  -keyout "$folder/kxserverd.key" -out "$folder/kxserverd.crt" 2>/dev/null
chmod 644 "$folder/kxserverd.crt"
echo "$folder/kxserverd.crt"
