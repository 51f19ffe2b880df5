#!/bin/bash
# Builds the Debian packages from the Release build and checks them: their
# control data and file lists, lintian, the desktop file and AppStream
# validators, the programs run from the unpacked package, and a C program
# built with pkg-config against the unpacked development package.
#   bash scripts/check-package.sh [BUILD_DIR]   (default build/gcc-release)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=${1:-build/gcc-release}
out=$build/packages
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$PWD/packages" >/dev/null)
shopt -s nullglob
debs=("$out"/*.deb)
if ((${#debs[@]} != 2)); then
  echo "check-package: expected two packages, found: ${debs[*]:-none}" >&2
  exit 1
fi
for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
done

echo "== lintian"
# Run as root here; lintian says so and goes on.
lintian --fail-on error --allow-root --suppress-tags-from-file /dev/null "${debs[@]}"

echo "== desktop-file-validate"
desktop-file-validate ui/share/org.trelvo.Trelvo.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net ui/share/org.trelvo.Trelvo.metainfo.xml

root=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
libdir=$(cd "$root" && echo usr/lib/*-linux-gnu)
expected=(
  usr/bin/Trelvo usr/bin/trelvo-cli usr/bin/parse-listing
  "$libdir"/libQelnar.so.1 "$libdir"/libBrennal.so.1 "$libdir"/libtrelvo_msgwin.so.1
  "$libdir"/libQelnar.so "$libdir"/pkgconfig/qelnar.pc
  usr/include/qelnar/qelnar.h usr/include/qelnar/msgwin/msgwin.h
  usr/include/qelnar/socks/firewall_request.h
  usr/share/trelvo/Trelvo.html
  usr/share/applications/org.trelvo.Trelvo.desktop
  usr/share/metainfo/org.trelvo.Trelvo.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/org.trelvo.Trelvo.svg
  usr/share/man/man1/trelvo-cli.1.gz usr/share/man/man1/Trelvo.1.gz
  usr/share/man/man1/parse-listing.1.gz
)
for size in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/org.trelvo.Trelvo.png")
done
for f in "${expected[@]}"; do
  [[ -e $root/$f ]] || { echo "check-package: $f is missing from the packages" >&2; exit 1; }
done
if objdump -p "$root/$libdir/libQelnar.so.1" | grep -q 'SONAME *libQelnar.so.1$'; then
  echo "libQelnar.so.1: SONAME libQelnar.so.1"
else
  echo "check-package: libQelnar.so.1 lacks its SONAME" >&2
  exit 1
fi

echo "== the programs from the package"
export LD_LIBRARY_PATH=$root/$libdir
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/trelvo-cli" --version
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/Trelvo" --version
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/Trelvo" --help >/dev/null
for page in trelvo-cli Trelvo parse-listing; do zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH"; done

echo "== a program built with pkg-config against libqelnar-dev"
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$root/$libdir/pkgconfig
# shellcheck disable=SC2046
cc -Wall -Werror -o "$root/qelnar_demo" "$source/packaging/demo/qelnar_demo.c" \
  $(pkg-config --cflags --libs qelnar)
port_file=$root/port
python3 - "$port_file" <<'PY' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
s.settimeout(30)
c, _ = s.accept()
c.sendall(b"220 Qelnar demo peer\r\n")
c.recv(1)
PY
server_pid=$!
for _ in $(seq 100); do [[ -s $port_file ]] && break; sleep 0.1; done
"$root/qelnar_demo" 127.0.0.1 "$(cat "$port_file")"
echo "check-package: packages checked"
