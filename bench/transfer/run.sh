#!/bin/bash
# Throughput of the engine against curl and lftp on a local vsftpd, with a
# raw loopback TCP figure from iperf3 for reference: a file down (to
# /dev/null) and up, every client in this one run, each case several times
# in turn; the median and the range are printed. Then the transfer loops
# (per-file operation, data callbacks, progress) beside the engine alone and
# curl, each writing a real file into one folder. Needs root (vsftpd). Not a
# test.
#
#   bench/transfer/run.sh [size-in-MiB [runs]]
# With TRELVO_BENCH_LARGE=1 also a 4.5 GiB download of zeros through the
# download loop and a 5 GiB sparse file through the local copy loop
# (sizes past 32 bits; needs about 10 GiB free in /tmp).
set -euo pipefail
cd "$(dirname "$0")/../.."
size_mib=${1:-1024}
runs=${2:-5}

build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVO_SANITIZE=OFF \
  -DTRELVO_FUZZ=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j4 --target vossik_bench transfer_bench >/dev/null
bench=$build/bench/transfer/vossik_bench
loop=$build/bench/transfer/transfer_bench

work=$(mktemp -d /tmp/trelvo-bench-XXXXXX)
server_pid=
iperf_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill -- -"$server_pid" 2>/dev/null
  [[ -n "$iperf_pid" ]] && kill "$iperf_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root"
head -c $((size_mib << 20)) /dev/urandom > "$work/root/big.bin"
cp "$work/root/big.bin" "$work/local.bin"

setsid bash tests/servers/vsftpd.sh --root "$work/root" > "$work/server.out" &
server_pid=$!
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2; exit}' "$work/server.out")
url=ftp://127.0.0.1:$port
bytes=$((size_mib << 20))

seconds() { # command... -> elapsed seconds of the whole process on stdout
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# One function per case; each prints the seconds one whole-process run took
# (start, connection, login and transfer), the engine's benchmark program
# like the peers.
ours_down() { seconds $bench get 127.0.0.1 "$port" anonymous "" big.bin /dev/null; }
curl_down() { seconds curl -s -o /dev/null "$url/big.bin"; }
lftp_down() {
  seconds lftp -e "set net:max-retries 1; set xfer:clobber on; get big.bin -o /dev/null; quit" "$url"
}
ours_up() { seconds $bench put 127.0.0.1 "$port" anonymous "" upload/ours.bin "$work/local.bin"; }
curl_up() { seconds curl -s -T "$work/local.bin" "$url/upload/curl.bin"; }
lftp_up() {
  seconds lftp -e "set net:max-retries 1; cd upload; put $work/local.bin -o lftp.bin; quit" "$url"
}

cases="ours_down curl_down lftp_down ours_up curl_up lftp_up"
declare -A times
# Rounds rather than one case after another, so that a noisy stretch of the
# machine hits every client alike.
for ((round = 0; round < runs; ++round)); do
  for c in $cases; do times[$c]+="$("$c") "; done
done

source bench/transfer/stats.sh

iperf3 -s -B 127.0.0.1 -p 5299 -1 >/dev/null 2>&1 &
iperf_pid=$!
sleep 0.3
iperf_gbps=$(iperf3 -c 127.0.0.1 -p 5299 -n $bytes -J | python3 -c \
  "import json,sys; print(json.load(sys.stdin)['end']['sum_received']['bits_per_second']/8e9)")
iperf_pid=

printf '%s MiB over loopback, vsftpd, %s runs each (GB/s)\n' "$size_mib" "$runs"
printf '%-14s %8s %8s %8s\n' case median min max
declare -A mid
for c in $cases; do
  read -r med lo hi <<<"$(stats ${times[$c]})"
  mid[$c]=$med
  printf '%-14s %8s %8s %8s\n' "$c" "$med" "$lo" "$hi"
done
printf '%-14s %8.3f\n' "iperf3 raw TCP" "$iperf_gbps"
best() { echo "$1 $2" | awk '{print ($1 > $2) ? $1 : $2}'; }
share() { echo "scale=2; $1 / $2" | bc -l; }
echo "download: ours / best peer $(share "${mid[ours_down]}" "$(best "${mid[curl_down]}" "${mid[lftp_down]}")")x," \
  "ours / iperf3 $(share "${mid[ours_down]}" "$iperf_gbps")x"
echo "upload:   ours / best peer $(share "${mid[ours_up]}" "$(best "${mid[curl_up]}" "${mid[lftp_up]}")")x"

# Seconds to GB/s, and the rate of the first of two times to the second's.
rate() { echo "scale=3; $bytes / $1 / 1000000000" | bc -l; }
ratio() { echo "scale=2; $2 / $1" | bc -l; }

# The transfer loops against the engine alone and curl, each into a file of
# one folder, on a tmpfs where one can be mounted (disk write-back otherwise
# decides the figures); each the median of three runs, taken in turn.
mkdir -p "$work/mem"
if mount -t tmpfs -o size=6g tmpfs "$work/mem" 2>/dev/null; then mounted=$work/mem; else mounted=; fi
cleanup_mem() { [[ -n "$mounted" ]] && umount "$mounted"; cleanup; }
trap cleanup_mem EXIT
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
  cmp -s "$files/dl/big.bin" "$work/root/big.bin" || { echo "loop download differs" >&2; exit 1; }
  rm -f "$files"/dl/*
  cd+=("$(seconds curl -s -o "$files/dl/curl.bin" "$url/big.bin")")
  rm -f "$work"/root/upload/*
  eu+=("$($bench put 127.0.0.1 "$port" anonymous "" upload/engine.bin "$files/up.bin" | awk '{print $2}')")
  rm -f "$work"/root/upload/*
  lu+=("$($loop put 127.0.0.1 "$port" upload/loop.bin "$files/ul" "$bytes" | awk '{print $2}')")
  cmp -s "$work/root/upload/loop.bin" "$work/local.bin" || { echo "loop upload differs" >&2; exit 1; }
  rm -f "$work"/root/upload/*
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
  rm -f "$work/root/upload/"*
  large=$((4608 << 20))
  truncate -s $large "$work/root/zeros.bin"
  read -r got secs pct < <($loop get 127.0.0.1 "$port" zeros.bin "$work/dl" "$large")
  echo "4.5 GiB download loop: $got bytes in $secs s, gauge $pct %, file $(stat -c %s "$work/dl/zeros.bin") bytes"
  fresh
  sparse=$((5 << 30))
  mkdir -p "$work/copy-src" "$work/copy-dst"
  truncate -s $sparse "$work/copy-src/sparse.bin"
  read -r got secs pct < <($loop copy "$work/copy-src" sparse.bin "$work/copy-dst" "$sparse")
  echo "5 GiB local copy loop: $got bytes in $secs s, gauge $pct %, file $(stat -c %s "$work/copy-dst/sparse.bin") bytes"
fi
