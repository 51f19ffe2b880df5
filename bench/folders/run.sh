#!/bin/bash
# Whole folders down from three local servers (vsftpd, pure-ftpd,
# pyftpdlib): trelvo-cli's mirror beside the clients people use, in the same
# run. Two trees: 1,000 files of 64 KiB in one folder, and 10,000 files of
# 4 KiB in 100 folders. Four connections: `trelvo-cli mirror -P 4` against
# `lftp mirror -P 4`; one connection: `mirror -P 1` against the best of lftp
# (`mirror -P 1`, and `mget` for the one-folder tree), ncftpget -R and tnftp
# (`mget` folder by folder), those installed. Every case runs `runs` times
# in rounds into a fresh folder; the median of each is printed, and per row
# the ratio ours/peer in speed (peer's seconds / ours: 1.0 or more means
# trelvo-cli was as fast or faster). Needs root (vsftpd, pure-ftpd). Not a
# test, and not part of CI: on a shared machine the figures move with the
# load.
#
#   bench/folders/run.sh [runs]
# TRELVO_CLI=path uses that trelvo-cli instead of building a Release one.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}

cli=${TRELVO_CLI:-}
if [[ -z "$cli" ]]; then
  build=build/bench-release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVO_SANITIZE=OFF \
    -DTRELVO_FUZZ=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j4 --target trelvo-cli >/dev/null
  cli=$build/tools/trelvo-cli/trelvo-cli
fi
cli=$(readlink -f "$cli")

work=$(mktemp -d /tmp/trelvo-folders-XXXXXX)
chmod 755 "$work"
server_pids=()
cleanup() {
  for pid in "${server_pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# --- The trees -------------------------------------------------------------
tree=$work/tree
/usr/bin/python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "wide"))
for i in range(1000):
    with open(os.path.join(root, "wide", "f%04d.bin" % i), "wb") as f:
        f.write(os.urandom(64 * 1024))
for d in range(100):
    folder = os.path.join(root, "deep", "d%02d" % d)
    os.makedirs(folder)
    for i in range(100):
        with open(os.path.join(folder, "f%03d.bin" % i), "wb") as f:
            f.write(os.urandom(4 * 1024))
PY
chmod -R a+rX "$tree"

# --- Servers ---------------------------------------------------------------
# Each serves a copy of the tree and sets port_<name>, user_<name>, pass_<name>.
wait_port() { # output-file -> port on stdout
  for _ in $(seq 200); do grep -q '^PORT ' "$1" && break; sleep 0.1; done
  awk '/^PORT /{print $2; exit}' "$1"
}
start() { # name user password command...
  local name=$1 user=$2 pass=$3
  shift 3
  setsid "$@" > "$work/$name.out" 2>&1 &
  server_pids+=($!)
  printf -v "port_$name" '%s' "$(wait_port "$work/$name.out")"
  printf -v "user_$name" '%s' "$user"
  printf -v "pass_$name" '%s' "$pass"
}
for s in vsftpd pure pyftpdlib; do
  mkdir -p "$work/root-$s"
  cp -r "$tree/wide" "$tree/deep" "$work/root-$s/"
done
chmod -R a+rX "$work"
servers=()
start vsftpd anonymous bench bash tests/servers/vsftpd.sh --root "$work/root-vsftpd" &&
  servers+=(vsftpd)
if start pure alice secret bash tests/servers/pure-ftpd.sh --root "$work/root-pure" &&
  [[ -n "$port_pure" ]]; then servers+=(pure); fi
start pyftpdlib bench bench /usr/bin/python3 tests/servers/ftpserver.py \
  --root "$work/root-pyftpdlib" --user bench:bench && servers+=(pyftpdlib)
declare -A server_name=([vsftpd]=vsftpd [pure]=pure-ftpd [pyftpdlib]=pyftpdlib)

# --- Clients ---------------------------------------------------------------
# Each takes the server ($s), the tree ($t: wide or deep) and a fresh target
# folder, and copies the whole tree there.
conn() {
  local p="port_$s" u="user_$s" w="pass_$s"
  port=${!p} user=${!u} pass=${!w}
}
ours() { # connections target
  conn
  printf 'mirror -P %s %s %s\nbye\n' "$1" "$t" "$2" |
    BENCH_PW=$pass "$cli" --user "$user" --password-env BENCH_PW 127.0.0.1 "$port"
}
ours_4() { ours 4 "$1"; }
ours_1() { ours 1 "$1"; }
lftp_mirror() { # connections target
  conn
  lftp -u "$user,$pass" -p "$port" -e "set cmd:fail-exit yes; mirror -P $1 $t $2; quit" 127.0.0.1
}
lftp_4() { lftp_mirror 4 "$1"; }
lftp_1() { lftp_mirror 1 "$1"; }
lftp_mget() {
  conn
  mkdir -p "$1"
  lftp -u "$user,$pass" -p "$port" -e "set cmd:fail-exit yes; mget -O $1 $t/*; quit" 127.0.0.1
}
ncftp_r() {
  conn
  mkdir -p "$1"
  ncftpget -R -V -u "$user" -p "$pass" -P "$port" 127.0.0.1 "$1" "/$t"
}
tnftp_mget() {
  conn
  local folders=("$t") script
  [[ "$t" == deep ]] && folders=($(cd "$tree" && ls -d deep/*))
  script="prompt off"$'\n'"binary"$'\n'
  for f in "${folders[@]}"; do
    mkdir -p "$1/$f"
    script+="lcd $1/$f"$'\n'"cd /$f"$'\n'"mget *"$'\n'
  done
  printf '%squit\n' "$script" | tnftp -n -v "ftp://$user:$pass@127.0.0.1:$port/" >/dev/null
}

count_files() { find "$1" -type f | wc -l; }
expected() { [[ "$t" == wide ]] && echo 1000 || echo 10000; }

seconds() { # client -> elapsed seconds on stdout; fails when files are missing
  local target=$work/out/$RANDOM$RANDOM start end
  rm -rf "$work/out"
  mkdir -p "$work/out"
  start=$(date +%s.%N)
  "$1" "$target" >/dev/null 2>"$work/client.err" || {
    echo "failed: $1 on $s/$t" >&2
    tail -3 "$work/client.err" >&2
    return 1
  }
  end=$(date +%s.%N)
  local n
  n=$(count_files "$target")
  if [[ "$n" != "$(expected)" ]]; then
    echo "$1 on $s/$t: $n files, not $(expected)" >&2
    return 1
  fi
  echo "$end - $start" | bc -l
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "")}'; }

one_connection_peers=()
command -v lftp >/dev/null && one_connection_peers+=(lftp_1 lftp_mget)
command -v ncftpget >/dev/null && one_connection_peers+=(ncftp_r)
command -v tnftp >/dev/null && one_connection_peers+=(tnftp_mget)
cases=(ours_4 lftp_4 ours_1 "${one_connection_peers[@]}")

declare -A times
for ((round = 1; round <= runs; round++)); do
  for s in "${servers[@]}"; do
    for t in wide deep; do
      for c in "${cases[@]}"; do
        [[ "$c" == lftp_mget && "$t" == deep ]] && continue
        if v=$(seconds "$c"); then times[$s.$t.$c]+="$v "; fi
      done
    done
  done
done

echo "Folders down, median of $runs runs (s); ratio = peer's seconds / ours (>= 1.0: ours as fast or faster)"
printf '%-10s %-5s %-22s %8s %8s %6s\n' server tree "case (best peer)" ours peer ratio
for s in "${servers[@]}"; do
  for t in wide deep; do
    o4=$(echo "${times[$s.$t.ours_4]:-}" | median)
    p4=$(echo "${times[$s.$t.lftp_4]:-}" | median)
    if [[ -n "$o4" && -n "$p4" ]]; then
      printf '%-10s %-5s %-22s %8.3f %8.3f %6.2f\n' "${server_name[$s]}" "$t" "-P 4 (lftp mirror)" \
        "$o4" "$p4" "$(echo "$p4 / $o4" | bc -l)"
    fi
    o1=$(echo "${times[$s.$t.ours_1]:-}" | median)
    best= bestname=
    for c in "${one_connection_peers[@]}"; do
      m=$(echo "${times[$s.$t.$c]:-}" | median)
      [[ -z "$m" ]] && continue
      if [[ -z "$best" ]] || (($(echo "$m < $best" | bc -l))); then best=$m bestname=$c; fi
    done
    if [[ -n "$o1" && -n "$best" ]]; then
      printf '%-10s %-5s %-22s %8.3f %8.3f %6.2f\n' "${server_name[$s]}" "$t" "-P 1 ($bestname)" \
        "$o1" "$best" "$(echo "$best / $o1" | bc -l)"
    fi
  done
done
