#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, ./run and ./bench need, when any is missing.
# As root it runs apt-get itself, otherwise through sudo; the package lists are refreshed only when an
# install fails without that. Exits non-zero, naming the packages, when they cannot be installed.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # Qt 6: core, widgets, SQL with both drivers, test; offscreen and X11 platform plugins; Qt's own texts
  # in Portuguese
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql libgl1-mesa-dev
  qt6-translations-l10n
  # tests and benchmarks; clang with libFuzzer's run-time for the fuzz targets (./fuzz); the formatter
  # that ./test checks the sources with
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev clang-format
  # the engines' own C clients, which the query benchmark measures against
  libpq-dev libsqlite3-dev
  # databases: the throwaway PostgreSQL server, the sqlite3 tool for the demo file
  postgresql sqlite3 tzdata
  # the TLS tests of the database connection make their certificates
  openssl
  # the data generator
  python3
  # a virtual display for ./run without a desktop; fonts for the widgets: Liberation Sans in place of the
  # definitions' classic sans face (the same advance widths, so captions fit their designed room)
  xvfb xauth fonts-dejavu-core fonts-liberation2
  # the Debian package and its checks (packaging/check.sh): debhelper and dpkg-buildpackage build it,
  # lintian, desktop-file-validate and appstreamcli check it, adduser makes its group when installed
  debhelper dpkg-dev lintian desktop-file-utils appstream adduser
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  APT=(env DEBIAN_FRONTEND=noninteractive apt-get)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  APT=(sudo -n env DEBIAN_FRONTEND=noninteractive apt-get)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  APT=(sudo env DEBIAN_FRONTEND=noninteractive apt-get)   # sudo asks for the password
else
  echo "setup: these Debian packages are missing and this user cannot install them (not root, no sudo):" >&2
  echo "  ${missing[*]}" >&2
  echo "install them as root: apt-get install -y ${missing[*]}" >&2
  exit 1
fi

install() { "${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"; }
if ! install; then
  echo "setup: install failed; refreshing the package lists and trying again"
  "${APT[@]}" update
  if ! install; then
    echo "setup: could not install: ${missing[*]}" >&2
    exit 1
  fi
fi
