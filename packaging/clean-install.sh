#!/usr/bin/env bash
# Installs a built package on a clean Debian 12 made with debootstrap, as an operator would with apt,
# and tries it: the data folder and its group, a clerk of the group starting the installed host
# offscreen on the default SQLite database (created from the installed schema in the data folder), the
# counts-file tool, a reinstall keeping the operator's mode, a purge. Needs root and Debian's mirror
# (about a minute, most of it downloading); not part of ./test for that reason.
#
# Usage: packaging/clean-install.sh PACKAGE.deb [MIRROR]
set -euo pipefail
DEB=$(realpath "$1")
MIRROR=${2:-http://deb.debian.org/debian}
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "clean-install: needs root (debootstrap, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "clean-install: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }

TREE=$(mktemp -d /tmp/efv-clean.XXXXXX)
chmod 0755 "$TREE"  # the root folder of the new system, which its users enter
cleanup() {
  for m in dev/pts dev proc; do mountpoint -q "$TREE/$m" && umount "$TREE/$m"; done
  rm -rf --one-file-system "$TREE"
}
trap cleanup EXIT

echo "== debootstrap --variant=minbase bookworm"
debootstrap --variant=minbase bookworm "$TREE" "$MIRROR" >"$TREE.log" 2>&1 || { tail "$TREE.log"; exit 1; }
rm -f "$TREE.log"
mount -t proc proc "$TREE/proc"
mount --bind /dev "$TREE/dev"
mount --bind /dev/pts "$TREE/dev/pts"
cp "$DEB" "$TREE/root/"
install -m 0644 "$SRC/db/demo.sql" "$TREE/root/demo.sql"

chroot "$TREE" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  sh -ec "deb=/root/$(basename "$DEB")"'
echo "== Debian $(cat /etc/debian_version), $(dpkg-query -W -f="\${db:Status-Status}\n" | grep -c "^installed") packages"
apt-get update -q >/dev/null
echo "== apt-get install ./$(basename "$deb")"
cd /root && apt-get install -y -q "./$(basename "$deb")" | grep -E "^(Need to get|After this|Setting up efetivos)"
dpkg-query -W efetivos
stat -c "%n %U:%G %a" /var/lib/efetivos
getent group efetivos
apt-get install -y -q sqlite3 >/dev/null 2>&1
useradd -m -G efetivos ana
sqlite3 -bail /var/lib/efetivos/efetivos.db </usr/share/efetivos/schema.sqlite.sql
sqlite3 -bail /var/lib/efetivos/efetivos.db </root/demo.sql
chgrp efetivos /var/lib/efetivos/efetivos.db && chmod 0660 /var/lib/efetivos/efetivos.db
echo "== ana (group efetivos) starts the installed host offscreen"
cd /home/ana
rc=0
install -d -m 0700 -o ana -g ana /home/ana/run
runuser -u ana -- env HOME=/home/ana XDG_RUNTIME_DIR=/home/ana/run QT_QPA_PLATFORM=offscreen \
  mdihost --open PKG_EFV02600.bpl --screenshot /home/ana/shot.png >/tmp/host.txt 2>&1 || rc=$?
cat /tmp/host.txt
echo "host exit status: $rc; picture: $(stat -c %s /home/ana/shot.png) bytes"
runuser -u ana -- mdihost --version
runuser -u ana -- efetivos-cds verificar /usr/lib/efetivos/EFETIVOS.cds || true
echo "== chmod 2775, reinstall"
chmod 2775 /var/lib/efetivos
cd /root && apt-get install -y -q --reinstall "./$(basename "$deb")" | grep -E "^Setting up efetivos"
stat -c "%n %U:%G %a" /var/lib/efetivos
echo "== purge"
apt-get purge -y -q efetivos 2>&1 | grep -E "Purging|warning"
ls -la /var/lib/efetivos
'
