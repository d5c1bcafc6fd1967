#!/usr/bin/env bash
# pinswap speed against its targets (not a test; run by hand):
#   the byte passes over a 16 MB image at 200 MB/s or more (Google Benchmark);
#   a whole 16 MB conversion through the window in under 1 s (median of RUNS,
#   encode and decode each, progress window and file write included);
#   the same through the command line, for reference;
#   learning the wiring from two images: 1 MB under 2 s, 16 MB under 20 s,
#   a sparse or near-constant 16 MB chip under 5 s;
#   the encode pass within 1.2 x the decode pass (gathered, not scattered).
# Prints each figure and its ratio to the target (above 1 is better).
#
# Usage: bench/pinswap/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-5}
bench=$build/bench/pinswap/pinswap_bench
learn_bench=$build/bench/pinswap/pinswap_learn_bench
form_run=$build/bench/pinswap/pinswap_form_run
pinswap=$build/pinswap/pinswap
for exe in "$bench" "$learn_bench" "$form_run" "$pinswap"; do
  [ -x "$exe" ] || { echo "no $exe (build pinswap_bench pinswap_learn_bench pinswap_form_run pinswap first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== byte passes, 16 MB (target 200 MB/s)"
"$bench" --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_/ { name = $1; gsub(/"/, "", name); mbs = $6 / 1e6;
                     printf "%-26s %8.1f MB/s   ratio %.2f\n", name, mbs, mbs / 200 }'

echo "== encode pass against decode pass, 16 MB (target: encode time within 1.2 x decode)"
"$bench" --benchmark_min_time=1 --benchmark_filter='BM_(Encode|Decode)Pass$' --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_EncodePass"/ { e = $3 } /^"BM_DecodePass"/ { d = $3 }
           END { if (d > 0) printf "encode / decode time       %8.2f         ratio %.2f\n", e / d, 1.2 / (e / d) }'

echo "== learning the wiring (targets 1 MB: 2 s, 16 MB: 20 s, one core; ratio from CPU time)"
"$learn_bench" --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_/ { name = $1; gsub(/"/, "", name); sub(/\/real_time/, "", name);
                     real = $3 / 1000; cpu = $4 / 1000;
                     target = name ~ /lines:24\/padded:[23]/ ? 5 : name ~ /lines:(19|20)/ ? 2 : 20;
                     printf "%-30s %7.3f s (CPU %6.3f s)   ratio %.1f\n", name, real, cpu, target / cpu }'

echo "== whole run through the window, 16 MB (target 1 s), median of $runs"
: >"$work/times"
for _ in $(seq "$runs"); do
  QT_QPA_PLATFORM=offscreen "$form_run" "$work" 2>/dev/null >>"$work/times"
done
for what in encode decode; do
  t=$(awk -v w=$what '$1 == w { print $2 }' "$work/times" | median)
  awk -v w="$what" -v t="$t" 'BEGIN { printf "%-26s %8.3f s      ratio %.2f\n", w, t, 1 / t }'
done

echo "== command line, 16 MB, median of $runs"
printf '%s\r\n' "Codificador/Decodificador de ROM para EPROM" "bench" "" "" "" \
  "Coment$(printf '\xe1')rios: bench" "Endere$(printf '\xe7')o   : 24 bits" \
  "Bloco      : 16 kB" "Ordem      : 1,0,3,2...n" "" "" "" "ROM    EPROM" >"$work/wiring.txt"
for k in 0 1 2 3 4 5 6 7; do printf 'D%d  ->  D%d\r\n' "$k" $((7 - k)) >>"$work/wiring.txt"; done
printf '%s\r\n' "" "" "" "ROM    EPROM" >>"$work/wiring.txt"
for k in $(seq 0 23); do
  pad=" "; [ "$k" -ge 10 ] && pad=""
  printf 'A%d%s ->  A%d\r\n' "$k" "$pad" $((k < 12 ? 11 - k : k)) >>"$work/wiring.txt"
done
head -c $((16 * 1024 * 1024)) /dev/urandom >"$work/cli.rom"
for what in encode decode; do
  : >"$work/cli-times"
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$pinswap" --$what --config "$work/wiring.txt" "$work/cli.rom" "$work/cli-out.rom"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >>"$work/cli-times"
  done
  t=$(median <"$work/cli-times")
  awk -v w="$what" -v t="$t" 'BEGIN { printf "%-26s %8.3f s\n", w, t }'
done
