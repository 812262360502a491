#!/usr/bin/env bash
# One scripted game under valgrind: a few moves, an engine move at depth 5, take-backs,
# the notation and the board, exit. Any memory error fails.
set -euo pipefail
bin=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# e2-e4, e7-e5, Dd1-g4, then the engine plays for Black; two take-backs, notation, board.
printf '13\n13\n3\n0\n-1\n-1\n-3\n-2\n-4\n' >input.txt
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite -q \
  "$bin" <input.txt >output.txt
fail() { echo "valgrind session: $1" >&2; exit 1; }
grep -q '^posledny tah: 2\.\.\.' output.txt || fail "the engine did not answer for Black"
# The take-backs leave 1.e2-e4 e7-e5: that is the notation shown, and the last move.
grep -q ': 1\.e2-e4  *e7-e5$' output.txt || fail "the notation is not 1.e2-e4 e7-e5"
[ "$(grep '^posledny tah:' output.txt | tail -n 1)" = 'posledny tah: 1...e7-e5' ] \
  || fail "the take-backs did not return to 1...e7-e5"
echo "valgrind session: clean, $(wc -l <output.txt) lines of dialogue"
