#!/bin/sh
# Checks sach's opening-book probe against Polyglot's own dump of a book (by default
# Debian's gnuchess-book): the book moves and their percentages at the first position
# and at POSITIONS more along the dump's lines, for White and for Black.
#   tools/book-check.sh [BOOK [POSITIONS]]   (from the source tree, after a build)
set -e
book=${1:-/usr/share/games/gnuchess/book.bin}
positions=${2:-200}
polyglot=$(command -v polyglot || echo /usr/games/polyglot)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
for colour in white black; do
  "$polyglot" dump-book -bin "$book" -color "$colour" -out "$dir/$colour.txt" >/dev/null
  echo "$colour:"
  build/sach-bookcheck "$book" "$dir/$colour.txt" "$positions" || status=1
done
exit $status
