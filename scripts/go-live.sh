#!/usr/bin/env bash
# The going-live steps of the README, in their order, on a new database with no demo data: the
# first administrator, the calendar from the shipped holidays, the reference data from a folder
# of files, the first booking user and the windows. Every step is a kxadmin or kxserverd-users
# command; no SQL is typed. The same script runs on a SQLite file and on PostgreSQL.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/go-live.sh (--settings <kxserverd.conf> | --database <SQLite file>)
                          [--books <folder>] [--bin <folder>] [--share <folder>]
                          [--admin <user>] [--user <user> --account-set <number>]

Takes a database with no demo data to one the screens book on:
  1. the administrator --admin (default admin; its password is printed) with the right to
     keep reference data,
  2. the calendar from <share>/calendar/sse_szse_holidays.csv,
  3. every kind of reference data from <books>/<kind>.csv, each checked by a dry run first,
  4. the booking user --user (default li; its password is printed) with edit and delete rights
     on --account-set (default 1001), the windows of <books>/form_rights.csv, and the
     administrator's rights on the same account set, which an opening-positions load needs,
  5. when <books>/opening/合同.csv exists, the open contracts with their history from the
     sheets of <books>/opening (合同, 利率, 分段, 质押券, 流水, 利息, each a CSV file), checked
     by a dry run first.
--settings names a kxserverd settings file (SQLite or PostgreSQL, demo_data = none);
--database a SQLite file, which is made when it does not exist.
--books defaults to docs/going-live, --bin to build/default/bin and --share to
build/default/share/kx, each beside this script.
Exit status: 0 done, 1 a step refused (its message is shown), 2 a wrong command line.
EOF
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
settings="" database="" books="$root/docs/going-live" bin="$root/build/default/bin"
share="$root/build/default/share/kx" admin="admin" user="li" account_set="1001"
while [[ $# -gt 0 ]]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --settings | --database | --books | --bin | --share | --admin | --user | --account-set)
      [[ $# -ge 2 ]] || { echo "go-live.sh: $1 needs a value" >&2; usage >&2; exit 2; }
      case "$1" in
        --settings) settings="$2" ;;
        --database) database="$2" ;;
        --books) books="$2" ;;
        --bin) bin="$2" ;;
        --share) share="$2" ;;
        --admin) admin="$2" ;;
        --user) user="$2" ;;
        --account-set) account_set="$2" ;;
      esac
      shift 2 ;;
    *) echo "go-live.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [[ -n "$settings" && -n "$database" || -z "$settings$database" ]]; then
  echo "go-live.sh: give one of --settings and --database" >&2
  usage >&2
  exit 2
fi

# kxserverd-users reads a settings file; a SQLite file gets a private one naming it.
if [[ -n "$database" ]]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  users_settings="$work/kxserverd.conf"
  printf 'database = %s\ntls = off\ndemo_data = none\n' "$(realpath -m "$database")" \
    >"$users_settings"
  where=(--database "$database")
else
  users_settings="$settings"
  where=(--settings "$settings")
fi
users() { "$bin/kxserverd-users" "$users_settings" "$@"; }
kxadmin() { "$bin/kxadmin" "${where[@]}" "$@"; }
A() { kxadmin --user "$admin" "$@"; }

step() { echo "== $*"; }

step "the administrator $admin"
users add "$admin" 系统管理员
kxadmin grant-admin "$admin"

step "the calendar"
A load-holidays "$share/calendar/sse_szse_holidays.csv"

step "the reference data"
for kind in account_sets account_params fund_accounts trading_codes brokers broker_seats \
            subject_codes security_kinds securities; do
  A load "$kind" "$books/$kind.csv" --dry-run
  A load "$kind" "$books/$kind.csv"
done

step "the booking user $user"
users add "$user" 会计
users grant "$user" "$account_set" 3
users grant "$admin" "$account_set" 3
A load form_rights "$books/form_rights.csv"

if [[ -f "$books/opening/合同.csv" ]]; then
  step "the open contracts"
  sheets=()
  for sheet in 合同 利率 分段 质押券 流水 利息; do
    [[ -f "$books/opening/$sheet.csv" ]] && sheets+=("$books/opening/$sheet.csv")
  done
  A load-opening "${sheets[@]}" --dry-run
  A load-opening "${sheets[@]}"
fi
step "ready to book"
