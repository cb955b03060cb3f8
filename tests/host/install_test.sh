#!/usr/bin/env bash
# Installs the build tree into a temporary folder (DESTDIR) and checks what an operator gets: one
# program folder with run paths relative to it and no test package, the launchers, the links of the
# counts file and of the default database into the data folder (made, and writable by nobody but its
# owner until a group is given it), the desktop entry and its icon, the AppStream metadata, the manual
# pages, the schemas, the example settings and the README; then starts the installed host offscreen
# on a demo database, through its launcher, and takes a picture of its window.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$1
SRC=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

PREFIX=/opt/efetivos-teste
DESTDIR=$TMP/root cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" || { cat "$TMP/install.log"; fail "cmake --install failed"; }
ROOT=$TMP/root$PREFIX
PROG=$ROOT/lib/efetivos
DATA=$(sed -n 's/^EFV_DATA_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
[ -n "$DATA" ] || DATA=$PREFIX/var/lib/efetivos

for f in mdihost efetivos-cds PKG_EFV02600.bpl lib_rtl.so lib_vcl.so lib_db.so lib_sup.so lib_ger.so lib_frm.so \
         lib_qr.so lib_lib.so libvclqt.so libsupqt.so; do
  [ -f "$PROG/$f" ] || fail "$f is missing from the program folder"
done
[ -x "$PROG/mdihost" ] || fail "mdihost is not executable"
stray=$(cd "$ROOT" && find . \( -name 'tpkg_*' -o -name '*_tests' -o -name 'libhostprobe*' -o -name '*testmod*' \) -print)
[ -z "$stray" ] || fail "test files were installed: $stray"

for f in "$PROG"/*; do
  [ -L "$f" ] && continue
  head -c 4 "$f" | grep -q 'ELF' || continue
  paths=$(readelf -d "$f" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
  [ "$paths" = '$ORIGIN' ] || fail "$(basename "$f") has the run path '$paths', not \$ORIGIN alone"
done

for t in mdihost efetivos-cds; do
  [ -L "$ROOT/bin/$t" ] || fail "bin/$t is no link"
  [ "$(readlink "$ROOT/bin/$t")" = "../lib/efetivos/$t" ] || fail "bin/$t points to $(readlink "$ROOT/bin/$t")"
done
[ -L "$PROG/EFETIVOS.cds" ] || fail "EFETIVOS.cds beside the host is no link"
[ "$(readlink "$PROG/EFETIVOS.cds")" = "$DATA/EFETIVOS.cds" ] || fail "EFETIVOS.cds points to $(readlink "$PROG/EFETIVOS.cds")"
[ "$(readlink "$PROG/efetivos.db")" = "$DATA/efetivos.db" ] || fail "efetivos.db points to $(readlink "$PROG/efetivos.db")"
[ -d "$TMP/root$DATA" ] || fail "the data folder $DATA was not made"
[ "$(stat -c %a "$TMP/root$DATA")" = 755 ] || fail "the staged data folder $DATA is $(stat -c %a "$TMP/root$DATA"), not 755"
for f in share/metainfo/org.example.efetivos.metainfo.xml share/man/man1/mdihost.1 share/man/man1/efetivos-cds.1 \
         share/efetivos/schema.pg.sql share/efetivos/schema.sqlite.sql share/efetivos/mdihost.ini \
         share/doc/efetivos/README.md; do
  [ -s "$ROOT/$f" ] || fail "$f was not installed"
done

DESKTOP=$ROOT/share/applications/efetivos-mdihost.desktop
[ -f "$DESKTOP" ] || fail "no desktop entry"
grep -qx "Exec=$PREFIX/bin/mdihost" "$DESKTOP" || fail "the desktop entry does not start $PREFIX/bin/mdihost"
grep -qx "Icon=efetivos-mdihost" "$DESKTOP" || fail "the desktop entry names no icon of its own"
grep -q '<svg' "$ROOT/share/icons/hicolor/scalable/apps/efetivos-mdihost.svg" || fail "no icon"

# The installed host, started through its launcher from another folder, with relative paths.
mkdir -p "$TMP/work"
sqlite3 -bail "$TMP/work/demo.db" <"$SRC/db/schema.sqlite.sql"
sqlite3 -bail "$TMP/work/demo.db" <"$SRC/db/demo.sql"
cd "$TMP/work"
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME="$TMP/state" XDG_CONFIG_HOME="$TMP/config" XDG_CONFIG_DIRS="$TMP/sysconfig" \
  QT_QPA_PLATFORM=offscreen "$ROOT/bin/mdihost" --db-name demo.db --open PKG_EFV02600.bpl --screenshot shot.png \
  >"$TMP/out.txt" 2>"$TMP/err.txt" || rc=$?
[ $rc -eq 0 ] || { cat "$TMP/err.txt"; fail "the installed host exited $rc"; }
if grep -q 'erro:' "$TMP/err.txt"; then cat "$TMP/err.txt"; fail "the installed host reported errors"; fi
[ "$(head -c 8 shot.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG picture of the window"
[ "$(stat -c %s shot.png)" -gt 10000 ] || fail "the picture is too small to show the screen"
ldd "$PROG/mdihost" | grep -E 'lib_(rtl|ger)\.so' | grep -qv "$PROG" && fail "the host takes its libraries from elsewhere"
"$ROOT/bin/efetivos-cds" --version | grep -q 'efetivos-cds' || fail "the counts-file tool does not run"
echo "install_test: ok ($ROOT)"
