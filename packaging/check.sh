#!/usr/bin/env bash
# Builds the Debian package the way Debian builds it (dpkg-buildpackage -b, debhelper, debian/) from a
# copy of the source tree, and checks what an operator gets:
#
#   1. lintian reports no error and no warning; the Depends name libpq5 (mapped at run time, named in
#      debian/control) and libsqlite3-0 (linked); the debug symbols are in efetivos-dbgsym;
#   2. the desktop entry passes desktop-file-validate and the AppStream metadata appstreamcli validate;
#      the manual pages, the schemas, the example settings and the README are there; nothing in the
#      package is writable by group or others;
#   3. as root, on a machine where the package is not installed: the package installed with dpkg, the
#      data folder root:efetivos 2770 with the system group efetivos; the installed host started
#      offscreen by a member of the group, through its launcher, with no error (the folder is writable
#      for it); the maintainer scripts run again (a reinstall and a second configure) keeping the
#      folder as the operator set it (another group and mode, a dpkg-statoverride), the 0777 folder of
#      version 1.0.0 given to the group, a removed folder made again; a purge that keeps the counts;
#   4. with BUILD_DIR (a test build holding efv_clerk_save): two clerks' accounts of the group save
#      one after the other to the installed counts file, through the link beside the program, under
#      umask 022 and 077, with the installed libraries; every row of both is in the file, which keeps
#      the group and its writing; an account outside the group can neither read the counts nor put a
#      file or a link in the folder.
#
# What step 3 and 4 change on the machine (the package, the group, two accounts, the data folder) is
# undone on every way out; as another user than root, or where the package is installed already,
# they are not run and the script says so.
#
# Usage: packaging/check.sh [BUILD_DIR]    (BUILD_DIR: a test build, for efv_clerk_save)
# Exits non-zero at the first check that fails, naming it.
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
source "$SRC/scripts/build.sh"
export PATH=$PATH:/usr/sbin:/sbin  # useradd, dpkg-statoverride

WORK=$(mktemp -d /tmp/efv-package.XXXXXX)
CLERKS=""
INSTALLED_BY_US=0
MADE_GROUP=0
USERS=()
cleanup() {
  if [ "$INSTALLED_BY_US" -eq 1 ]; then
    dpkg --purge efetivos >/dev/null 2>&1 || true
    dpkg-statoverride --remove /var/lib/efetivos >/dev/null 2>&1 || true
    rm -rf /var/lib/efetivos
  fi
  for u in "${USERS[@]}"; do userdel "$u" >/dev/null 2>&1 || true; done
  if [ "$MADE_GROUP" -eq 1 ]; then groupdel efetivos >/dev/null 2>&1 || true; fi
  rm -rf "$WORK" ${CLERKS:+"$CLERKS"}
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
fail() {
  echo "package: $*" >&2
  exit 1
}
ok() { echo "package: ok: $*"; }

# ---- 1. the build and lintian ---------------------------------------------------------------------

version=$(dpkg-parsechangelog -l "$SRC/debian/changelog" -S Version)
project=$(sed -n 's/^project(efetivos VERSION \([0-9.]*\) .*/\1/p' "$SRC/CMakeLists.txt")
[ "$version" = "$project" ] || fail "debian/changelog says $version, CMakeLists.txt $project"

TREE=$WORK/efetivos-$version
mkdir -p "$TREE"
# The tree as it is now, committed or not, without the build trees.
(cd "$SRC" && tar --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./obj-* -cf - .) | tar -xf - -C "$TREE"
echo "package: dpkg-buildpackage -b in $TREE"
if ! (cd "$TREE" && DEB_BUILD_OPTIONS="parallel=$(efv_jobs)" dpkg-buildpackage -b -uc -us >"$WORK/build.log" 2>&1); then
  tail -n 40 "$WORK/build.log" >&2
  fail "dpkg-buildpackage failed"
fi
DEB=$WORK/efetivos_${version}_amd64.deb
[ -f "$DEB" ] || fail "no $DEB"
[ -f "$WORK/efetivos-dbgsym_${version}_amd64.deb" ] || fail "no debug symbols package efetivos-dbgsym"
ok "built $(basename "$DEB") and efetivos-dbgsym"

if ! lintian --fail-on error,warning --display-info "$WORK/efetivos_${version}_amd64.changes" >"$WORK/lintian.txt" 2>&1; then
  cat "$WORK/lintian.txt" >&2
  fail "lintian reports errors or warnings"
fi
if grep -E '^[EW]: ' "$WORK/lintian.txt" >&2; then fail "lintian reports errors or warnings"; fi
ok "lintian: no error, no warning$(grep -c '^I: ' "$WORK/lintian.txt" | sed 's/^0$//; s/^[1-9].*/ (& informational tags)/')"

depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libpq5 libsqlite3-0 libqt6core6 libqt6widgets6 libqt6sql6 libqt6sql6-psql libqt6sql6-sqlite; do
  [[ ", $depends," =~ ,\ $lib[\ ,] ]] || fail "Depends lacks $lib: $depends"
done
ok "Depends: $depends"

# ---- 2. the files ----------------------------------------------------------------------------------

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
out=$(desktop-file-validate "$ROOT/usr/share/applications/efetivos-mdihost.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
ok "desktop-file-validate: clean"
for check in "validate --no-net --pedantic $ROOT/usr/share/metainfo/org.example.efetivos.metainfo.xml" \
             "validate-tree --no-net --pedantic $ROOT"; do
  # shellcheck disable=SC2086
  out=$(appstreamcli $check 2>&1) || fail "appstreamcli $check: $out"
  if grep -E '^[EWIP]: ' <<<"$out" >&2; then fail "appstreamcli $check reports issues"; fi
done
ok "appstreamcli validate and validate-tree: clean"

for f in usr/share/man/man1/mdihost.1.gz usr/share/man/man1/efetivos-cds.1.gz usr/share/efetivos/schema.pg.sql \
         usr/share/efetivos/schema.sqlite.sql usr/share/efetivos/mdihost.ini usr/share/doc/efetivos/README.md.gz \
         usr/share/doc/efetivos/copyright usr/share/doc/efetivos/changelog.gz; do
  [ -f "$ROOT/$f" ] || fail "the package lacks /$f"
done
for t in mdihost efetivos-cds; do
  [ -L "$ROOT/usr/bin/$t" ] && [ -x "$ROOT/usr/lib/efetivos/$t" ] || fail "no launcher /usr/bin/$t"
done
[ "$(readlink "$ROOT/usr/lib/efetivos/EFETIVOS.cds")" = /var/lib/efetivos/EFETIVOS.cds ] || fail "EFETIVOS.cds beside the program does not lead to /var/lib/efetivos"
[ "$(readlink "$ROOT/usr/lib/efetivos/efetivos.db")" = /var/lib/efetivos/efetivos.db ] || fail "efetivos.db beside the program does not lead to /var/lib/efetivos"
writable=$(cd "$ROOT" && find . ! -type l -perm /022 -print)
[ -z "$writable" ] || fail "writable by group or others in the package: $writable"
ok "manual pages, schemas, example settings, README; nothing writable in the package"

# ---- 3. installed with dpkg, twice and more --------------------------------------------------------

if [ "$(id -u)" -ne 0 ]; then
  echo "package: not root: the install, upgrade and two-clerk checks were not run"
  exit 0
fi
# One installing check at a time on a machine (dpkg takes no turns).
exec 9>/tmp/efv-package-install.lock
flock -w 900 9 || fail "another package check holds /tmp/efv-package-install.lock"
if dpkg-query -W -f='${db:Status-Status}' efetivos 2>/dev/null | grep -qv not-installed; then
  echo "package: efetivos is installed on this machine: the install checks, which would replace it, were not run"
  exit 0
fi
[ -e /var/lib/efetivos ] && fail "/var/lib/efetivos exists without the package; the install checks would change it"
getent group efetivos >/dev/null || MADE_GROUP=1

state() { stat -c '%U:%G %a' /var/lib/efetivos; }
install_deb() {
  dpkg -i "$DEB" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "dpkg -i failed"; }
}
INSTALLED_BY_US=1
install_deb
getent group efetivos >/dev/null || fail "the package made no group efetivos"
gid=$(getent group efetivos | cut -d: -f3)
[ "$gid" -lt 1000 ] || fail "the group efetivos is no system group (gid $gid)"
[ "$(state)" = "root:efetivos 2770" ] || fail "a new install leaves the data folder $(state), not root:efetivos 2770"
ok "installed: group efetivos (gid $gid), /var/lib/efetivos root:efetivos 2770"

# A clerk of the group starts the installed host through its launcher, without a display, on a demo
# database of its own; the host checks at start that it can write the counts file's folder.
# The clerks' homes and what they run, in a folder that they may enter.
CLERKS=$(mktemp -d /tmp/efv-clerks.XXXXXX)
chmod 0755 "$CLERKS"
install -m 0644 "$SRC/db/demo.sql" "$CLERKS/demo.sql"
# useradd gives up at once when another useradd holds the account files' lock (exit 1): tried again.
make_account() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    useradd --no-create-home --home-dir "$CLERKS/$1" --shell /usr/sbin/nologin "${@:2}" "$1" && return 0
    [ $? -eq 1 ] || break
    sleep 1
  done
  fail "could not make the account $1"
}
add_clerk() {
  make_account "$1" --groups efetivos
  USERS+=("$1")
  mkdir -m 0700 "$CLERKS/$1"
  chown "$1:" "$CLERKS/$1"
}
as_clerk() {
  local who=$1 mask=$2
  shift 2
  setpriv --reuid="$who" --regid="$(id -g "$who")" --init-groups \
    env -i HOME="$CLERKS/$who" XDG_STATE_HOME="$CLERKS/$who/state" XDG_CONFIG_HOME="$CLERKS/$who/config" \
    XDG_CONFIG_DIRS="$CLERKS/$who/sysconfig" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 ${LD_LIBRARY_PATH:+LD_LIBRARY_PATH=$LD_LIBRARY_PATH} \
    sh -c "umask $mask; cd \"\$HOME\" && exec \"\$@\"" sh "$@"
}
add_clerk efvana
add_clerk efvbeto
as_clerk efvana 022 sh -c 'sqlite3 -bail demo.db <"$1" && sqlite3 -bail demo.db <"$2"' sh \
  /usr/share/efetivos/schema.sqlite.sql "$CLERKS/demo.sql" || fail "could not make the demo database"
rc=0
as_clerk efvana 022 env QT_QPA_PLATFORM=offscreen /usr/bin/mdihost --db-name demo.db --open PKG_EFV02600.bpl \
  --screenshot shot.png >"$WORK/host.out" 2>"$WORK/host.err" || rc=$?
[ "$rc" -eq 0 ] || { cat "$WORK/host.err" >&2; fail "the installed host exited $rc"; }
if grep -q 'erro:' "$WORK/host.err"; then cat "$WORK/host.err" >&2; fail "the installed host reported errors"; fi
[ "$(stat -c %s "$CLERKS/efvana/shot.png")" -gt 10000 ] || fail "no picture of the installed host's window"
ok "the installed host starts for a clerk of the group, with no error"

install_deb
[ "$(state)" = "root:efetivos 2770" ] || fail "a reinstall leaves $(state)"
chgrp users /var/lib/efetivos
chmod 2775 /var/lib/efetivos
install_deb
[ "$(state)" = "root:users 2775" ] || fail "the upgrade changed the operator's root:users 2775 to $(state)"
/var/lib/dpkg/info/efetivos.postinst configure "$version"
[ "$(state)" = "root:users 2775" ] || fail "a second configure changed the operator's root:users 2775 to $(state)"
ok "an upgrade and a second configure keep the operator's root:users 2775"

dpkg-statoverride --update --add root efetivos 2750 /var/lib/efetivos
install_deb
[ "$(state)" = "root:efetivos 2750" ] || fail "the upgrade did not keep the statoverride root:efetivos 2750: $(state)"
dpkg-statoverride --remove /var/lib/efetivos
ok "an upgrade keeps a dpkg-statoverride"

# The folder as version 1.0.0 left it: every account could write it.
chown root:root /var/lib/efetivos
chmod 00777 /var/lib/efetivos  # 00: the set-group-ID bit goes too
/var/lib/dpkg/info/efetivos.postinst configure 1.0.0 2>"$WORK/postinst.err"
[ "$(state)" = "root:efetivos 2770" ] || fail "the 0777 folder of 1.0.0 became $(state), not root:efetivos 2770"
grep -q 'adduser USUÁRIO efetivos' "$WORK/postinst.err" || fail "the move to the group is not told: $(cat "$WORK/postinst.err")"
/var/lib/dpkg/info/efetivos.postinst configure 1.0.0
[ "$(state)" = "root:efetivos 2770" ] || fail "configure run twice gives $(state)"
[ "$(getent group | grep -c '^efetivos:')" -eq 1 ] || fail "the group efetivos is there more than once"
rmdir /var/lib/efetivos
install_deb
[ "$(state)" = "root:efetivos 2770" ] || fail "a removed data folder comes back $(state)"
ok "the 1.0.0 folder is given to the group (and the operator told); a removed folder is made again"

# ---- 4. two clerks save to one installed counts file ----------------------------------------------

if [ -n "$BUILD" ]; then
  [ -x "$BUILD/bin/efv_clerk_save" ] || fail "no $BUILD/bin/efv_clerk_save"
  TOOL=$CLERKS/efv_clerk_save
  install -m 0755 "$BUILD/bin/efv_clerk_save" "$TOOL"
  export LD_LIBRARY_PATH=/usr/lib/efetivos
  ldd "$TOOL" | grep -q '=> /usr/lib/efetivos/lib_rtl.so' || fail "efv_clerk_save does not take the installed libraries"
  n=0
  for mask in 022 077; do
    for who in efvana efvbeto efvana efvbeto; do
      n=$((n + 1))
      out=$(as_clerk "$who" "$mask" "$TOOL" /usr/lib/efetivos/EFETIVOS.cds 001 "$(printf '%05d' "$n")" 2>&1) ||
        fail "$who could not save under umask $mask (save $n): $out"
    done
  done
  unset LD_LIBRARY_PATH
  out=$(as_clerk efvbeto 077 /usr/bin/efetivos-cds verificar /usr/lib/efetivos/EFETIVOS.cds) || fail "$out"
  [ "$out" = "/usr/lib/efetivos/EFETIVOS.cds: íntegro, $n linhas" ] || fail "after $n saves: $out"
  for f in /var/lib/efetivos/EFETIVOS.cds /var/lib/efetivos/.EFETIVOS.cds.lock; do
    [ "$(stat -c %G "$f")" = efetivos ] || fail "$f belongs to the group $(stat -c %G "$f")"
    [ $(($(stat -c '%#a' "$f") & 060)) -eq $((060)) ] || fail "$f is $(stat -c %a "$f"), not writable by the group"
  done
  ok "two clerks saved $n rows in turn under umask 022 and 077"

  make_account efvcarla
  USERS+=(efvcarla)
  mkdir -m 0700 "$CLERKS/efvcarla"
  chown efvcarla: "$CLERKS/efvcarla"
  out=$(as_clerk efvcarla 022 /usr/bin/efetivos-cds verificar /usr/lib/efetivos/EFETIVOS.cds 2>&1) &&
    fail "an account outside the group reads the counts: $out"
  [ "$out" = "/usr/lib/efetivos/EFETIVOS.cds: não foi possível ler: permissão negada" ] || fail "outside the group: $out"
  for plant in "ln -s /etc/passwd /var/lib/efetivos/.EFETIVOS.cds.lock" "touch /var/lib/efetivos/planted"; do
    as_clerk efvcarla 022 sh -c "$plant" 2>/dev/null && fail "an account outside the group could: $plant"
  done
  ok "an account outside the group can neither read the counts nor put a file or a link in the folder"
else
  echo "package: no BUILD_DIR: the two-clerk save check was not run"
fi

touch /var/lib/efetivos/EFETIVOS.cds
dpkg --purge efetivos >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "dpkg --purge failed"; }
[ -f /var/lib/efetivos/EFETIVOS.cds ] || fail "the purge removed the counts file"
ok "a purge keeps the counts file"
echo "package: all checks passed"
