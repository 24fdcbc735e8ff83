#!/usr/bin/env bash
# Starts a private PostgreSQL cluster for the server tests and prints its connection string.
# Installs nothing. The cluster lives in build/pg, listens only on a Unix socket inside that
# folder (mode 700, so only its owner reaches it) and never on TCP. As root the cluster runs as
# the "postgres" account, because the server refuses to run as root.
# Prints nothing (and exits 1) when no cluster can be started; all chatter goes to stderr.
set -uo pipefail
usage="usage: [KX_PG_PORT=<port>] scripts/start-postgres.sh"
help="Starts a private PostgreSQL cluster in build/pg for the server tests (Unix socket only,
port KX_PG_PORT, default 55432) and prints its connection string for KX_TEST_PG.
Prints nothing and exits 1 when no cluster can be started."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 0 "$@"
cd "$(dirname "$0")/.."
root=$(pwd)/build/pg
port=${KX_PG_PORT:-55432}
role=kxtest
db=kxtest

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "start-postgres: no PostgreSQL server binaries found" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "start-postgres: running as root but there is no postgres account" >&2
    exit 1
  fi
  as_owner() { (cd / && runuser -u postgres -- "$@"); }
  owner=postgres
else
  as_owner() { "$@"; }
  owner=$(id -un)
fi

prepare_dirs() {
  data=$root/data
  sock=$root/socket
  mkdir -p "$root" "$sock" || return 1
  chmod 700 "$root" "$sock"
  if [ "$owner" = "postgres" ]; then chown postgres: "$root" "$sock" || return 1; fi
  as_owner test -w "$sock"
}
# The postgres account may not reach a work tree under a private home folder; then the cluster
# lives in a folder of its own under /tmp, named after the work tree so reruns find it.
if ! prepare_dirs; then
  root=/tmp/kx-pg-$(printf '%s' "$(pwd)" | cksum | cut -d' ' -f1)
  prepare_dirs || { echo "start-postgres: no folder the server can use" >&2; exit 1; }
fi

if [ ! -s "$data/PG_VERSION" ]; then
  as_owner "$bindir/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
    >"$root/initdb.log" 2>&1 || {
    echo "start-postgres: initdb failed, see $root/initdb.log" >&2
    exit 1
  }
fi

if ! as_owner "$bindir/pg_isready" -q -h "$sock" -p "$port"; then
  as_owner "$bindir/pg_ctl" -D "$data" -l "$root/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$sock' -p $port -c fsync=off" \
    start >&2 || {
    echo "start-postgres: the server did not start, see $root/server.log" >&2
    exit 1
  }
fi

psql_admin() { as_owner "$bindir/psql" -X -q -h "$sock" -p "$port" -U postgres -d postgres "$@"; }

if [ "$(psql_admin -tAc "SELECT 1 FROM pg_roles WHERE rolname = '$role'")" != "1" ]; then
  psql_admin -c "CREATE ROLE $role LOGIN" >&2 || exit 1
fi
if [ "$(psql_admin -tAc "SELECT 1 FROM pg_database WHERE datname = '$db'")" != "1" ]; then
  psql_admin -c "CREATE DATABASE $db OWNER $role" >&2 || exit 1
fi

echo "host=$sock port=$port dbname=$db user=$role"
