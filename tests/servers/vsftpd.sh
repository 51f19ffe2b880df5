#!/bin/bash
# Starts vsftpd on a loopback address with a fresh anonymous root and prints
# "PORT <n>" once it listens; runs until terminated (it stays in the
# foreground, so a test's process group takes it down).
#
#   vsftpd.sh [--address 127.0.0.1] [--port 0] [--root DIR] [--permit-foreign]
#             [--tls CERT KEY] [--tls12] [--implicit] [--active-only] [--utf8]
#
# --tls offers AUTH TLS with the given PEM certificate and key (anonymous
# logins too), insists on protected data connections that resume the control
# connection's session; --implicit speaks TLS from the first byte instead.
# --tls12 speaks TLS 1.2 at most, where a resumed session is the very one the
# control connection made (this vsftpd has no option for it: OpenSSL's
# configuration file limits it).
# --active-only refuses PASV and EPSV, so clients must connect actively.
# --utf8 lists UTF8 among the features (names are bytes to vsftpd either way).
#
# The root must belong to root and not be writable by user ftp (vsftpd
# refuses it otherwise); uploads go to its subfolder "upload", owned by ftp.
# Without --root a temporary one is made and removed on exit. Needs root.
set -euo pipefail

address=127.0.0.1
port=0
root=
foreign=NO
cert=
key=
implicit=NO
tls12=NO
passive=YES
utf8=NO
while (($#)); do
  case "$1" in
    --address) address=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --root) root=$2; shift 2 ;;
    --permit-foreign) foreign=YES; shift ;;
    --tls) cert=$2; key=$3; shift 3 ;;
    --implicit) implicit=YES; shift ;;
    --tls12) tls12=YES; shift ;;
    --active-only) passive=NO; shift ;;
    --utf8) utf8=YES; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/trelvo-vsftpd-XXXXXX)
cleanup() { [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 0' TERM INT
if [[ -z "$root" ]]; then
  root=$work/root
  mkdir -p "$root/upload"
fi
chown root:root "$root"
chmod 755 "$root"
mkdir -p "$root/upload" "$work/empty"
chown ftp "$root/upload"

if [[ "$port" == 0 ]]; then
  port=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('$address', 0)); print(s.getsockname()[1])")
fi
pasv_low=$((20000 + RANDOM % 30000))

cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=$address
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
local_enable=NO
ftp_username=ftp
nopriv_user=ftp
secure_chroot_dir=$work/empty
pasv_enable=$passive
pasv_min_port=$pasv_low
pasv_max_port=$((pasv_low + 200))
connect_from_port_20=NO
xferlog_enable=NO
port_promiscuous=$foreign
pasv_promiscuous=$foreign
seccomp_sandbox=NO
utf8_filesystem=$utf8
CONF
if [[ -n "$cert" ]]; then
  cat >> "$work/vsftpd.conf" <<CONF
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
implicit_ssl=$implicit
ssl_ciphers=HIGH
rsa_cert_file=$cert
rsa_private_key_file=$key
CONF
fi

if [[ "$tls12" == YES ]]; then
  cat > "$work/openssl.cnf" <<CONF
openssl_conf = default_conf
[default_conf]
ssl_conf = ssl_sect
[ssl_sect]
system_default = system_default_sect
[system_default_sect]
MaxProtocol = TLSv1.2
CONF
  export OPENSSL_CONF=$work/openssl.cnf
fi

/usr/sbin/vsftpd "$work/vsftpd.conf" &
pid=$!
for _ in $(seq 100); do
  if /usr/bin/python3 -c "import socket; socket.create_connection(('$address', $port), 0.2).close()" 2>/dev/null; then
    echo "PORT $port"
    wait "$pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "vsftpd did not start" >&2; exit 1; }
  sleep 0.05
done
echo "vsftpd did not listen on $address:$port" >&2
exit 1
