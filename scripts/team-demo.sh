#!/usr/bin/env bash
# A demo team server on this machine: a folder with a self-signed certificate and the
# settings (a SQLite file in the folder, or the PostgreSQL database given), new passwords for
# admin and operator generated and printed once, then kxserverd in the foreground (Ctrl+C
# stops it).
#   scripts/team-demo.sh [--pg <connection string>] [--port <port>] [--folder <folder>]
# A desktop then starts with the command this script prints.
set -euo pipefail
usage="usage: scripts/team-demo.sh [--pg <connection string>] [--port <port>] [--folder <folder>]"
help="A demo team server on this machine: a self-signed certificate and the settings in the
folder (default build/team-demo), a SQLite file there unless --pg names a database, new
passwords for admin and operator printed once, then kxserverd in the foreground (port 8443
unless --port; Ctrl+C stops it)."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_answer_help "$@"
cd "$(dirname "$0")/.."
folder=build/team-demo
port=8443
database=
while [ $# -gt 0 ]; do
  case $1 in
    --pg | --port | --folder)
      [ $# -ge 2 ] || kx_wrong_usage "$1 needs a value"
      case $1 in
        --pg) database=$2 ;;
        --port) port=$2 ;;
        --folder) folder=$2 ;;
      esac
      shift 2
      ;;
    *) kx_wrong_usage "unknown option $1" ;;
  esac
done
bin=build/default/bin
for program in kxserverd kxserverd-users; do
  [ -x "$bin/$program" ] || { echo "$program is not built yet: run ./scripts/build.sh first" >&2; exit 1; }
done
mkdir -p "$folder"
[ -f "$folder/kxserverd.crt" ] || scripts/make-cert.sh "$folder" "$(hostname)" >/dev/null
settings=$folder/kxserverd.conf
umask 077
cat > "$settings" <<END
database = ${database:-kxrepo.sqlite}
address = 0.0.0.0
port = $port
certificate = kxserverd.crt
private_key = kxserverd.key
log = kxserverd.log
END
echo "Passwords of this demo (shown once; kxserverd-users $settings passwd <user> sets others):"
"$bin/kxserverd-users" "$settings" demo
echo "Desktops: $bin/kxhost --server https://$(hostname):$port --ca $folder/kxserverd.crt"
echo "Log: $folder/kxserverd.log"
exec "$bin/kxserverd" "$settings"
