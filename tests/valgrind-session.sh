#!/usr/bin/env bash
# One scripted game under valgrind: a few moves, an engine move at depth 5, take-backs,
# the notation and the board, exit. Any memory error fails.
set -euo pipefail
bin=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# e2-e4, e7-e5, Jg1-f3, then the engine plays for Black; two take-backs, notation, board.
printf '13\n13\n3\n0\n-1\n-1\n-3\n-2\n-4\n' >input.txt
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite -q \
  "$bin" <input.txt >output.txt
grep -q 'rozmyslam' output.txt
grep -q 'prazdna notacia\|1\.e2-e4' output.txt
echo "valgrind session: clean, $(wc -l <output.txt) lines of dialogue"
