# Sourced by the transfer benchmarks, which set `bytes` to the file's size.
# seconds... -> "median min max" in GB/s
stats() {
  printf '%s\n' "$@" | sort -g | awk -v b="$bytes" '
    { t[NR] = $1 }
    END {
      m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%.3f %.3f %.3f\n", b / m / 1e9, b / t[NR] / 1e9, b / t[1] / 1e9
    }'
}
