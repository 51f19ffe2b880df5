#!/bin/bash
# Throughput of the engine beside the FTP clients people use (curl, lftp,
# ncftp, tnftp: those installed) on three local servers (vsftpd, pure-ftpd,
# pyftpdlib): a file down (to /dev/null) and up, every client and server in
# this one run, each case several times in rounds; the median of each case
# and, per row, ours / the best peer are printed, with a raw loopback TCP
# figure from iperf3 for reference. Then the transfer loops (per-file
# operation, data callbacks, progress) beside the engine alone and curl, each
# writing a real file into one folder. Needs root (vsftpd, pure-ftpd). Not a
# test.
#
#   bench/transfer/run.sh [size-in-MiB [runs]]
# With TRELVO_BENCH_LARGE=1 also a 4.5 GiB download of zeros through the
# download loop and a 5 GiB sparse file through the local copy loop
# (sizes past 32 bits; needs about 10 GiB free in /tmp).
#
# pure-ftpd and vsftpd cannot be installed side by side (Debian lets one FTP
# server package in): without pure-ftpd installed, its package and
# pure-ftpd-common (for pure-pw) are fetched with apt-get download and
# unpacked under the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
size_mib=${1:-1024}
runs=${2:-3}

build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVO_SANITIZE=OFF \
  -DTRELVO_FUZZ=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j4 --target vossik_bench transfer_bench >/dev/null
bench=$build/bench/transfer/vossik_bench
loop=$build/bench/transfer/transfer_bench

work=$(mktemp -d /tmp/trelvo-bench-XXXXXX)
server_pids=()
iperf_pid=
mounted=
upload_mounts=()
cleanup() {
  for pid in "${server_pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  [[ -n "$iperf_pid" ]] && kill "$iperf_pid" 2>/dev/null
  [[ -n "$mounted" ]] && { sleep 0.2; umount "$mounted"; }
  for m in "${upload_mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

bytes=$((size_mib << 20))
head -c "$bytes" /dev/urandom > "$work/local.bin"

# --- Servers ----------------------------------------------------------------
# Each serves a root holding big.bin and a writable folder "upload", and sets
# port_<name>, user_<name>, pass_<name> and root_<name>.

# The files served stay on the disk, read from its cache as any server's
# would be; each upload folder is a tmpfs where one can be mounted: on the
# disk, the writeback of one upload's gigabyte slowed whichever client
# uploaded next, and the upload rows measured the disk.
new_root() { # folder
  mkdir -p "$1/upload"
  cp "$work/local.bin" "$1/big.bin"
  if mount -t tmpfs -o size=$((size_mib * 2 + 64))m tmpfs "$1/upload" 2>/dev/null; then
    upload_mounts+=("$1/upload")
  fi
}

wait_port() { # output-file -> port on stdout
  for _ in $(seq 100); do grep -q '^PORT ' "$1" && break; sleep 0.1; done
  awk '/^PORT /{print $2; exit}' "$1"
}

free_port() {
  /usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}

start_vsftpd() {
  root_vsftpd=$work/vsftpd
  new_root "$root_vsftpd"
  setsid bash tests/servers/vsftpd.sh --root "$root_vsftpd" > "$work/vsftpd.out" &
  server_pids+=($!)
  port_vsftpd=$(wait_port "$work/vsftpd.out")
  user_vsftpd=anonymous
  pass_vsftpd=bench
}

start_pyftpdlib() {
  root_pyftpdlib=$work/pyftpdlib
  new_root "$root_pyftpdlib"
  setsid /usr/bin/python3 tests/servers/ftpserver.py --root "$root_pyftpdlib" --user bench:bench \
    > "$work/pyftpdlib.out" &
  server_pids+=($!)
  port_pyftpdlib=$(wait_port "$work/pyftpdlib.out")
  user_pyftpdlib=bench
  pass_pyftpdlib=bench
}

pure_tools() { # -> sets pure_ftpd and pure_pw, or returns 1
  pure_ftpd=$(command -v pure-ftpd || true)
  pure_pw=$(command -v pure-pw || true)
  [[ -n "$pure_ftpd" && -n "$pure_pw" ]] && return 0
  local tools=$build/bench-tools
  if [[ ! -x "$tools/usr/sbin/pure-ftpd" || ! -x "$tools/usr/bin/pure-pw" ]]; then
    mkdir -p "$tools/debs"
    (cd "$tools/debs" && apt-get download pure-ftpd pure-ftpd-common >/dev/null 2>&1) || return 1
    for deb in "$tools"/debs/*.deb; do dpkg-deb -x "$deb" "$tools"; done
  fi
  pure_ftpd=$tools/usr/sbin/pure-ftpd
  pure_pw=$tools/usr/bin/pure-pw
}

start_pure_ftpd() {
  root_pure=$work/pure-ftpd
  new_root "$root_pure"
  chown -R ftp:ftp "$root_pure"
  # A virtual user (puredb) whose home is the root; the system user ftp owns
  # its files. Its SHA-512 crypt hash is written here: pure-pw would hash with
  # argon2id, whose seconds of CPU at login every client would pay and the
  # figures would measure.
  echo "bench:$(openssl passwd -6 bench):$(id -u ftp):$(id -g ftp)::$root_pure/./::::::::::::" \
    > "$work/pure.passwd"
  "$pure_pw" mkdb "$work/pure.pdb" -f "$work/pure.passwd"
  port_pure=$(free_port)
  local low=$((20000 + RANDOM % 30000))
  setsid "$pure_ftpd" -l "puredb:$work/pure.pdb" -S "127.0.0.1,$port_pure" -E -A -H -u 1 \
    -p "$low:$((low + 200))" > "$work/pure.out" 2>&1 &
  server_pids+=($!)
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port_pure), 0.2).close()" \
      2>/dev/null && break
    sleep 0.05
  done
  user_pure=bench
  pass_pure=bench
}

servers="vsftpd pure pyftpdlib"
start_vsftpd
start_pyftpdlib
if pure_tools; then start_pure_ftpd; else servers="vsftpd pyftpdlib"; fi
declare -A server_name=([vsftpd]=vsftpd [pure]=pure-ftpd [pyftpdlib]=pyftpdlib)

# --- Clients ----------------------------------------------------------------

# A run that fails is tried once more: on a loaded machine a server now and
# then refuses a data connection (vsftpd to ncftp: "Passive mode refused").
seconds() { # command... -> elapsed seconds of the whole process on stdout
  local start end try
  for try in 1 2; do
    start=$(date +%s.%N)
    if "$@" >/dev/null 2>"$work/client.err"; then
      end=$(date +%s.%N)
      echo "$end - $start" | bc -l
      return 0
    fi
    echo "failed (try $try): $*" >&2
    cat "$work/client.err" >&2
  done
  return 1
}

# One function per client and direction, on the server named by $s; each
# prints the seconds one whole-process run took (start, connection, login
# and transfer), the engine's benchmark program like the peers.
conn() { # -> port user pass url of server $s
  local p="port_$s" u="user_$s" w="pass_$s"
  port=${!p} user=${!u} pass=${!w}
  url=ftp://127.0.0.1:$port
}
ours_down() { conn; seconds $bench get 127.0.0.1 "$port" "$user" "$pass" big.bin /dev/null; }
ours_up() { conn; seconds $bench put 127.0.0.1 "$port" "$user" "$pass" upload/ours.bin "$work/local.bin"; }
curl_down() { conn; seconds curl -sS -u "$user:$pass" -o /dev/null "$url/big.bin"; }
curl_up() { conn; seconds curl -sS -u "$user:$pass" -T "$work/local.bin" "$url/upload/curl.bin"; }
lftp_down() {
  conn
  seconds lftp -u "$user,$pass" -e "set net:max-retries 1; set xfer:clobber on; get big.bin -o /dev/null; quit" "$url"
}
lftp_up() {
  conn
  seconds lftp -u "$user,$pass" -e "set net:max-retries 1; cd upload; put $work/local.bin -o lftp.bin; quit" "$url"
}
ncftp_down() { conn; seconds ncftpget -u "$user" -p "$pass" -P "$port" -c 127.0.0.1 big.bin; }
ncftp_up() {
  conn
  seconds bash -c 'exec ncftpput -u "$1" -p "$2" -P "$3" -c 127.0.0.1 upload/ncftp.bin < "$4"' \
    _ "$user" "$pass" "$port" "$work/local.bin"
}
tnftp_down() { conn; seconds tnftp -V -o /dev/null "ftp://$user:$pass@127.0.0.1:$port/big.bin"; }
tnftp_up() { conn; seconds tnftp -V -u "ftp://$user:$pass@127.0.0.1:$port/upload/tnftp.bin" "$work/local.bin"; }

clients=ours
declare -A client_tool=([curl]=curl [lftp]=lftp [ncftp]=ncftpget [tnftp]=tnftp)
for c in curl lftp ncftp tnftp; do command -v "${client_tool[$c]}" >/dev/null && clients+=" $c"; done

# Rounds rather than one case after another, so that a noisy stretch of the
# machine hits every client and server alike. Each upload is checked and
# removed.
declare -A times
for ((round = 0; round < runs; ++round)); do
  for s in $servers; do
    for d in down up; do
      for c in $clients; do
        times[$s.$d.$c]+="$("${c}_$d") "
        r="root_$s"
        for f in "${!r}"/upload/*; do
          [[ -e "$f" ]] || continue
          size=$(stat -c %s "$f")
          ((size == bytes)) || { echo "$c on $s: $f has $size bytes, not $bytes" >&2; exit 1; }
          rm -f "$f"
        done
      done
    done
  done
done

iperf3 -s -B 127.0.0.1 -p 5299 -1 >/dev/null 2>&1 &
iperf_pid=$!
sleep 0.3
iperf_mbps=$(iperf3 -c 127.0.0.1 -p 5299 -n $bytes -J | /usr/bin/python3 -c \
  "import json,sys; print(round(json.load(sys.stdin)['end']['sum_received']['bits_per_second']/8e6))")
iperf_pid=

# seconds... -> the median's rate in MB/s
median_rate() {
  printf '%s\n' "$@" | sort -g | awk -v b="$bytes" '
    { t[NR] = $1 }
    END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.0f\n", b / m / 1e6 }'
}

echo "$size_mib MiB over loopback, to /dev/null and from a file, median of $runs runs each (MB/s);"
[[ ${#upload_mounts[@]} -gt 0 ]] && echo "uploads into tmpfs folders on the servers"
echo "ours / best peer per row; iperf3 raw TCP $iperf_mbps MB/s"
printf '%-10s %-5s' server dir
for c in $clients; do printf ' %7s' "$c"; done
printf ' %10s\n' "ours/best"
for s in $servers; do
  for d in down up; do
    printf '%-10s %-5s' "${server_name[$s]}" "$d"
    best=0
    for c in $clients; do
      rate=$(median_rate ${times[$s.$d.$c]})
      printf ' %7s' "$rate"
      if [[ $c == ours ]]; then ours=$rate; elif ((rate > best)); then best=$rate; fi
    done
    printf ' %9.2fx\n' "$(echo "$ours / $best" | bc -l)"
  done
done

# Seconds to GB/s, and the rate of the first of two times to the second's.
rate() { echo "scale=3; $bytes / $1 / 1000000000" | bc -l; }
ratio() { echo "scale=2; $2 / $1" | bc -l; }

# The transfer loops against the engine alone and curl, each into a file of
# one folder on vsftpd, on a tmpfs where one can be mounted (disk write-back
# otherwise decides the figures); each the median of three runs, taken in
# turn.
s=vsftpd
conn
root=$root_vsftpd
mkdir -p "$work/mem"
if mount -t tmpfs -o size=6g tmpfs "$work/mem" 2>/dev/null; then mounted=$work/mem; fi
files=$work/mem
mkdir -p "$files/dl" "$files/ul"
cp "$work/local.bin" "$files/ul/loop.bin"
cp "$work/local.bin" "$files/up.bin"
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
declare -a ed ld cd eu lu cu
for run in 1 2 3; do
  rm -f "$files"/dl/*
  ed+=("$($bench get 127.0.0.1 "$port" anonymous "" big.bin "$files/dl/engine.bin" | awk '{print $2}')")
  rm -f "$files"/dl/*
  ld+=("$($loop get 127.0.0.1 "$port" big.bin "$files/dl" "$bytes" | awk '{print $2}')")
  cmp -s "$files/dl/big.bin" "$root/big.bin" || { echo "loop download differs" >&2; exit 1; }
  rm -f "$files"/dl/*
  cd+=("$(seconds curl -s -o "$files/dl/curl.bin" "$url/big.bin")")
  rm -f "$root"/upload/*
  eu+=("$($bench put 127.0.0.1 "$port" anonymous "" upload/engine.bin "$files/up.bin" | awk '{print $2}')")
  rm -f "$root"/upload/*
  lu+=("$($loop put 127.0.0.1 "$port" upload/loop.bin "$files/ul" "$bytes" | awk '{print $2}')")
  cmp -s "$root/upload/loop.bin" "$work/local.bin" || { echo "loop upload differs" >&2; exit 1; }
  rm -f "$root"/upload/*
  cu+=("$(seconds curl -s -T "$files/up.bin" "$url/upload/curl.bin")")
done
loop_down=$(median "${ld[@]}"); engine_file_down=$(median "${ed[@]}"); curl_file_down=$(median "${cd[@]}")
loop_up=$(median "${lu[@]}"); engine_file_up=$(median "${eu[@]}"); curl_file_up=$(median "${cu[@]}")

echo
printf '%-22s %10s\n' "into a file${mounted:+ (tmpfs)}" "GB/s"
printf '%-22s %10s\n' "loop download" "$(rate "$loop_down")"
printf '%-22s %10s\n' "engine download" "$(rate "$engine_file_down")"
printf '%-22s %10s\n' "curl download" "$(rate "$curl_file_down")"
printf '%-22s %10s\n' "loop upload" "$(rate "$loop_up")"
printf '%-22s %10s\n' "engine upload" "$(rate "$engine_file_up")"
printf '%-22s %10s\n' "curl upload" "$(rate "$curl_file_up")"
echo "download: loop/engine $(ratio "$loop_down" "$engine_file_down")x (goal 0.9), loop/curl $(ratio "$loop_down" "$curl_file_down")x (goal 1.0)"
echo "upload:   loop/engine $(ratio "$loop_up" "$engine_file_up")x (goal 0.9), loop/curl $(ratio "$loop_up" "$curl_file_up")x (goal 1.0)"
[[ -n "$mounted" ]] && umount "$mounted" && mounted=
fresh() { rm -f "$work"/dl/* "$work"/mem/dl/*; sync; }
mkdir -p "$work/dl"

if [[ "${TRELVO_BENCH_LARGE:-0}" == 1 ]]; then
  fresh
  rm -f "$root/upload/"*
  large=$((4608 << 20))
  truncate -s $large "$root/zeros.bin"
  read -r got secs pct < <($loop get 127.0.0.1 "$port" zeros.bin "$work/dl" "$large")
  echo "4.5 GiB download loop: $got bytes in $secs s, gauge $pct %, file $(stat -c %s "$work/dl/zeros.bin") bytes"
  fresh
  sparse=$((5 << 30))
  mkdir -p "$work/copy-src" "$work/copy-dst"
  truncate -s $sparse "$work/copy-src/sparse.bin"
  read -r got secs pct < <($loop copy "$work/copy-src" sparse.bin "$work/copy-dst" "$sparse")
  echo "5 GiB local copy loop: $got bytes in $secs s, gauge $pct %, file $(stat -c %s "$work/copy-dst/sparse.bin") bytes"
fi
