#!/usr/bin/env bash
# Makes a self-signed certificate for a demo kxserverd: <folder>/kxserverd.crt and
# <folder>/kxserverd.key (readable by the owner only), valid for a year for localhost,
# 127.0.0.1, ::1 and any further host names or addresses given.
#   scripts/make-cert.sh <folder> [<host name or address>...]
# The desktops trust it with kxhost --ca <folder>/kxserverd.crt. A team server on a real
# network should have a certificate from the organisation's own authority instead.
set -euo pipefail
usage="usage: scripts/make-cert.sh <folder> [<host name or address>...]"
help="Makes <folder>/kxserverd.crt and <folder>/kxserverd.key (the key readable by its owner
only), self-signed, valid for a year for localhost, 127.0.0.1, ::1 and the names given.
Desktops trust it with: kxhost --ca <folder>/kxserverd.crt"
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_answer_help "$@"
case ${1:-} in -*) kx_wrong_usage "unknown option $1" ;; esac
[ $# -ge 1 ] || kx_wrong_usage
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
