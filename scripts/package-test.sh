#!/usr/bin/env bash
# Makes the Debian packages of a built tree, installs them into a scratch root with dpkg --root
# (never into this machine's own folders) and checks them as an administrator would: lintian
# finds no error, systemd accepts the units, the installed kxhost starts on its demo database
# offscreen, and the installed kxserverd answers a login from its installed settings.
set -euo pipefail
usage="usage: scripts/package-test.sh <build folder>"
help="Makes the packages of <build folder> (already built), installs them into a scratch root
under <build folder>/testtmp and checks lintian, the systemd units, kxhost and kxserverd."
. "$(dirname "${BASH_SOURCE[0]}")/lib/command-line.sh"
kx_no_options 1 "$@"
[ $# -eq 1 ] || kx_wrong_usage "the build folder is missing"
build=$(cd "$1" && pwd)
fail() {
  echo "package-test: $*" >&2
  exit 1
}

work=$(mktemp -d "$build/testtmp/packages.XXXXXX" 2>/dev/null ||
  { mkdir -p "$build/testtmp" && mktemp -d "$build/testtmp/packages.XXXXXX"; })
daemon=
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/debs/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected the kxhost and kxserverd packages, got: ${debs[*]}"

# Lintian: warnings are shown, an error fails.
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v 'root privileges' ||
  true
lintian --fail-on error "${debs[@]}" >/dev/null 2>&1 || fail "lintian reports errors"

# dpkg into the scratch root. The maintainer scripts run outside it with DPKG_ROOT set, and
# the libraries the packages depend on are this machine's, so dependencies are not checked.
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null \
  -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg failed"; }
for f in usr/bin/kxhost usr/sbin/kxserverd usr/sbin/kxserverd-users usr/sbin/kxaccrual \
  usr/sbin/kxadmin usr/share/kx/calendar/sse_szse_holidays.csv \
  usr/share/applications/kxhost.desktop usr/share/icons/hicolor/scalable/apps/kxhost.svg \
  usr/share/metainfo/kxhost.metainfo.xml lib/systemd/system/kxserverd.service \
  lib/systemd/system/kxaccrual.timer etc/kxserverd/kxserverd.conf; do
  [ -e "$root/$f" ] || fail "not installed: /$f"
done
for page in man1/kxhost.1 man8/kxserverd.8 man8/kxserverd-users.8 man8/kxaccrual.8 \
  man8/kxadmin.8; do
  [ -s "$root/usr/share/man/$page.gz" ] || fail "no man page $page"
done
[ "$(stat -c %a "$root/etc/kxserverd")" = 750 ] || fail "/etc/kxserverd is not 0750"
[ "$(stat -c %a "$root/etc/kxserverd/kxserverd.conf")" = 640 ] || fail "the settings are not 0640"
grep -q '^kxserverd:' "$root/etc/passwd" || fail "no kxserverd system user"

# The units as installed, with the programs they start taken from the scratch root (systemd
# verifies against this machine's own units and programs).
units=$work/units
mkdir -p "$units"
for u in kxserverd.service kxaccrual.service kxaccrual.timer; do
  sed "s|/usr/sbin/|$root/usr/sbin/|g" "$root/lib/systemd/system/$u" >"$units/$u"
done
if systemd-analyze verify --man=no "$units/kxserverd.service" "$units/kxaccrual.service" \
  "$units/kxaccrual.timer" >"$work/verify.log" 2>&1; then
  :
elif grep -q -e 'System has not been booted' -e 'Failed to connect' -e 'Failed to initialize' \
  "$work/verify.log"; then
  cat "$work/verify.log" >&2
  echo "package-test: systemd-analyze cannot run in this container; units not verified" >&2
else
  cat "$work/verify.log" >&2
  fail "systemd-analyze rejects the units"
fi

# Each command's --help and its man page name the same options (every program answers --help
# and --version, which not every usage lists), and kxserverd-users the same commands.
options() { grep -o -- '--[a-z][a-z-]*' | grep -v -x -e --help -e --version | sort -u || true; }
page_text() { zcat "$1" | sed 's/\\-/-/g; s/\\f[BIR]//g'; }
for entry in usr/bin/kxhost:man1/kxhost.1 usr/sbin/kxserverd:man8/kxserverd.8 \
  usr/sbin/kxserverd-users:man8/kxserverd-users.8 usr/sbin/kxaccrual:man8/kxaccrual.8 \
  usr/sbin/kxadmin:man8/kxadmin.8; do
  program=$root/${entry%%:*}
  page=$root/usr/share/man/${entry#*:}.gz
  help_options=$("$program" --help | options)
  page_options=$(page_text "$page" | options)
  [ "$help_options" = "$page_options" ] ||
    fail "$(basename "$program") --help and its man page name other options:" \
      "$(diff <(echo "$help_options") <(echo "$page_options") | grep '^[<>]' | tr '\n' ' ')"
done
for command in $("$root/usr/sbin/kxserverd-users" --help |
  sed -n 's/^.*kxserverd-users <settings file> \([a-z]*\).*/\1/p'); do
  page_text "$root/usr/share/man/man8/kxserverd-users.8.gz" | grep -q "^kxserverd-users settings file $command" ||
    fail "the kxserverd-users page lacks the command $command"
done

# kxhost, as installed: its own libraries and plug-in only, a new user with the demo database.
unset LD_LIBRARY_PATH
home=$work/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/kxhost" --screenshots "$work/shots" \
  >"$work/kxhost.log" 2>&1 || { cat "$work/kxhost.log" >&2; fail "the installed kxhost failed"; }
ls "$work"/shots/*.png >/dev/null 2>&1 || fail "the installed kxhost pictured no screen"

# kxserverd with the installed settings: the same file, the books and certificate where the
# scratch root keeps them, any free port.
etc=$work/etc
mkdir -p "$etc" "$root/var/lib/kxserverd"
cp "$root/etc/kxserverd/kxserverd.key" "$root/etc/kxserverd/kxserverd.crt" "$etc/" ||
  fail "the postinst made no certificate"
sed -e "s|^database = /var/lib/kxserverd|database = $root/var/lib/kxserverd|" \
  -e 's|^port = .*|port = 0|' "$root/etc/kxserverd/kxserverd.conf" >"$etc/kxserverd.conf"
chmod 600 "$etc/kxserverd.conf"
"$root/usr/sbin/kxserverd-users" "$etc/kxserverd.conf" demo >"$work/demo.txt" 2>&1 ||
  { cat "$work/demo.txt" >&2; fail "kxserverd-users demo failed"; }
password=$(awk '$1 == "admin" {print $NF}' "$work/demo.txt")
[ -n "$password" ] || { cat "$work/demo.txt" >&2; fail "no password for admin"; }
"$root/usr/sbin/kxserverd" "$etc/kxserverd.conf" >"$work/daemon.out" 2>"$work/daemon.err" &
daemon=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's|.*listening on https://127.0.0.1:\([0-9]*\).*|\1|p' "$work/daemon.out")
  [ -n "$port" ] && break
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/daemon.err" >&2; fail "the installed kxserverd did not start"; }
# The certificate names this machine: curl is told that name is the loopback address. The
# password goes through standard input, never on a command line.
name=$(openssl x509 -noout -subject -nameopt multiline -in "$etc/kxserverd.crt" |
  sed -n 's/ *commonName *= //p')
answer=$(printf '%s' "$password" | curl -sS --cacert "$etc/kxserverd.crt" \
  --resolve "$name:$port:127.0.0.1" -w '\n%{http_code}' --data-urlencode user=admin \
  --data-urlencode "password@-" "https://$name:$port/login" 2>&1) || true
[ "$(tail -n 1 <<<"$answer")" = 200 ] || fail "the login was not answered: $answer"
[ "$(head -n 1 <<<"$answer" | wc -c)" -gt 40 ] || fail "the login gave no token: $answer"
# The installed administrator's tool backs up the books the daemon serves, while it serves them.
"$root/usr/sbin/kxadmin" --settings "$etc/kxserverd.conf" backup "$work/books.kxbackup" \
  >"$work/backup.log" 2>&1 || { cat "$work/backup.log" >&2; fail "the installed kxadmin backup failed"; }
head -c 16 "$work/books.kxbackup" | grep -q '^KXREPO-BACKUP 1' || fail "the backup has no header"
echo "package-test: 2 packages installed and checked"
