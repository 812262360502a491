#!/usr/bin/env bash
# An engine match through real clients: Debian's xboard, headless under xvfb-run, talks to
# sach-uci through polyglot (its UCI adapter), or with --cecp to sach-xboard directly in
# xboard's own protocol, at 10 s + 0.1 s a game. The saved PGN must hold every game with a
# regular end: no illegal move, no loss on time, no engine error; with --cecp the engine
# must also have refused nothing xboard sent. The castlings the engine played (it plays
# standard chess) are counted from the PGN.
#
#   tests/xboard-match.sh [--cecp] ENGINE GAMES OUTDIR [fairymax | stockfish ELO]
#
# OUTDIR receives games.pgn, the engine's own output (uci.log or cecp.log, with the time each move
# took against its budget) and xboard's logs. xboard stays up after a match, so the whole
# process group is ended once the PGN holds every game.
set -euo pipefail

cecp=0
if [ "${1:-}" = --cecp ]; then
  cecp=1
  shift
fi
engine=$(realpath "$1")
games=$2
out=$(mkdir -p "$3" && realpath "$3")
opponent=${4:-fairymax}
elo=${5:-1350}
export PATH=$PATH:/usr/games

pgn=$out/games.pgn
log=$out/uci.log
[ "$cecp" = 0 ] || log=$out/cecp.log
rm -f "$pgn" "$log" "$out/fairymax.err"

# The engine's answers also go to uci.log (cecp.log with --cecp). fairymax 5.0b crashes now and then after
# xboard's "computer" command, which only tells it that its opponent is an engine, so its
# wrapper keeps that line from it; it also keeps xboard's interrupts away from it and its
# chatter on stderr in a file.
cat >"$out/engine.sh" <<EOF
#!/bin/sh
"$engine" | tee -a "$log"
EOF
cat >"$out/fairymax.sh" <<EOF
#!/bin/sh
trap '' INT
grep --line-buffered -vx computer | fairymax "\$@" 2>>"$out/fairymax.err"
EOF
chmod +x "$out/engine.sh" "$out/fairymax.sh"
first=(-fcp "$out/engine.sh")
[ "$cecp" = 1 ] || first+=(-fUCI)

case $opponent in
  fairymax) second=(-scp "$out/fairymax.sh") ;;
  stockfish)
    second=(-scp /usr/games/stockfish -sUCI
            -secondOptions "UCI_LimitStrength=1,UCI_Elo=$elo,Threads=1,Hash=16") ;;
  *) echo "unknown opponent $opponent" >&2; exit 2 ;;
esac

# Without -autoCallFlag xboard lets a side play on with its flag fallen, and no game
# would ever be lost on time.
setsid xvfb-run -a xboard -noGUI "${first[@]}" "${second[@]}" \
  -matchGames "$games" -tc 0:10 -inc 0.1 -saveGameFile "$pgn" -autoCallFlag true \
  -debugMode true -nameOfDebugFile "$out/xboard.debug" >"$out/xboard.log" 2>&1 &
group=$!

finished() {
  local n
  n=$(grep -cE '^\[Result "(1-0|0-1|1/2-1/2)"\]' "$pgn" 2>/dev/null) || true
  echo "${n:-0}"
}
deadline=$((SECONDS + 60 * games + 60))
while [ "$SECONDS" -lt "$deadline" ] && [ "$(finished)" -lt "$games" ]; do
  kill -0 "$group" 2>/dev/null || break
  sleep 2
done
sleep 1
# xboard shrugs off SIGTERM once its match is over.
kill -- -"$group" 2>/dev/null || true
sleep 1
kill -KILL -- -"$group" 2>/dev/null || true
wait "$group" 2>/dev/null || true

played=$(finished)
bad=$(grep -ciE 'illegal|on time|flag|forfeit|error|crash|disconnect|abort|lost contact' \
  "$pgn" 2>/dev/null) || true
bad=${bad:-0}
# What the engine refused of xboard's commands: none in a sound session.
refused=0
if [ "$cecp" = 1 ]; then
  refused=$(grep -cE '^(Error|Illegal move|tellusererror)' "$log" 2>/dev/null) || true
  refused=${refused:-0}
fi
echo "xboard match vs $opponent: $played of $games games ended regularly, $bad faults in the PGN," \
  "$refused commands refused"
grep -E '^\[Result ' "$pgn" 2>/dev/null | sort | uniq -c || true

# The castlings the engine played: its colour from the tags, each half-move's side from the
# move numbers of the movetext (comments and variations left out).
castled=$(awk '
  function game(   n, w, i, t, side) {
    while (match(text, /\{[^}]*\}/)) text = substr(text, 1, RSTART - 1) " " substr(text, RSTART + RLENGTH)
    n = split(text, w, " ")
    for (i = 1; i <= n; i++) {
      t = w[i]
      if (t ~ /^[0-9]+\.\.\.$/) { side = "b"; continue }
      if (t ~ /^[0-9]+\.$/) { side = "w"; continue }
      if (t ~ /^[0-9]+\./) { side = "w"; sub(/^[0-9]+\.+/, "", t) }
      if (t == "" || t ~ /^(1-0|0-1|1\/2-1\/2|\*)$/) continue
      if (t ~ /^O-O/ && side == ours) count++
      side = side == "w" ? "b" : "w"
    }
    text = ""
  }
  /^\[Event / { game() }
  /^\[White "sach/ { ours = "w" } /^\[Black "sach/ { ours = "b" }
  /^\[/ { next }
  { text = text " " $0 }
  END { game(); print count + 0 }' "$pgn" 2>/dev/null) || castled=0
echo "$(basename "$engine") castled $castled times in the match"
if [ "$played" -lt "$games" ] || [ "$bad" -ne 0 ] || [ "$refused" -ne 0 ]; then
  grep -iE 'illegal|on time|flag|forfeit|error|crash|disconnect|abort|lost contact' \
    "$pgn" 2>/dev/null | head -20 || true
  grep -E '^(Error|Illegal move|tellusererror)' "$log" 2>/dev/null | head -20 || true
  exit 1
fi
