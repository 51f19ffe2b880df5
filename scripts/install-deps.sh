#!/bin/bash
# Installs every Debian package the build, the tests and the benchmarks need,
# skipping what is installed already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6sql6-sqlite qtkeychain-qt6-dev libedit-dev libssl-dev openssl
  python3 python3-pyftpdlib python3-openssl python3-pexpect vsftpd microsocks
  curl lftp iperf3 procps iproute2
  xvfb xauth imagemagick poppler-utils
  openbox dbus at-spi2-core python3-pyatspi
  lintian desktop-file-utils appstream
  dbus-daemon dbus-bin gnome-keyring libsecret-tools
)
# Bench: the transfer benchmark's peers besides curl and lftp (small).
# pure-ftpd is fetched by bench/transfer/run.sh itself: Debian installs one
# FTP server package at a time, and installing it would remove vsftpd.
packages+=(ncftp tnftp)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install running (an update timer, a second shell) holds the
  # package manager's lock: wait for it rather than fail.
  wait_for_lock=(-o DPkg::Lock::Timeout=600)
  apt-get "${wait_for_lock[@]}" update
  apt-get "${wait_for_lock[@]}" install -y --no-install-recommends "${missing[@]}"
fi
# The vsftpd package starts a system-wide server on port 21; the tests start
# their own on loopback ports, so the system one is not needed.
if command -v systemctl >/dev/null 2>&1; then systemctl stop vsftpd >/dev/null 2>&1 || true; fi
# pure-ftpd, one of the servers the listing tests compare, conflicts with
# vsftpd as a package: unless it is installed, its files are unpacked where
# tests/servers/pure-ftpd.sh looks for them.
if [[ ! -x /usr/sbin/pure-ftpd && ! -x /opt/trelvo-test/pure-ftpd/usr/sbin/pure-ftpd ]]; then
  download=$(mktemp -d)
  # apt fetches as its own user where it can write.
  chown _apt "$download" 2>/dev/null || true
  mkdir -p /opt/trelvo-test
  (cd "$download" && apt-get download pure-ftpd >/dev/null) &&
    dpkg -x "$download"/pure-ftpd_*.deb /opt/trelvo-test/pure-ftpd ||
    echo "pure-ftpd could not be unpacked: its listing tests are skipped" >&2
  rm -rf "$download"
fi
