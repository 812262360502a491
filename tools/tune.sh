#!/usr/bin/env bash
# Makes the tuned evaluation's weights from scratch: self-play games of the strong search
# on JOBS processes at once, then the fit, which writes the weights into src/eval/tuned.cpp.
#
#   tools/tune.sh BUILD OUT [JOBS] [GAMES] [NODES] [OPENINGS]
#
# BUILD holds sach-tune; OUT receives games-SEED.txt (seeds 11 .. 10 + JOBS) and fit.log.
# GAMES per job (default 1000), NODES per move (default 15000). With the defaults on 6
# cores the games take about 20 minutes and the fit about a minute.
set -euo pipefail

build=$(realpath "$1")
out=$2
jobs=${3:-6}
games=${4:-1000}
nodes=${5:-15000}
openings=${6:-/work/shared/match-openings.txt}
src=$(dirname "$(realpath "$0")")/../src/eval/tuned.cpp

mkdir -p "$out"
pids=()
for seed in $(seq 11 $((10 + jobs))); do
  rm -f "$out/games-$seed.txt"
  "$build/sach-tune" play --games "$games" --nodes "$nodes" --seed "$seed" \
    --openings "$openings" "$out/games-$seed.txt" >"$out/play-$seed.log" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
cat "$out"/play-*.log
(cd "$out" && "$build/sach-tune" fit --epochs 600 --threads "$jobs" --write "$src" games-*.txt) |
  tee "$out/fit.log"
