#!/usr/bin/env python3
"""A tactics suite for sach-uci: positions with one clearly best move, and a solver run.

usage: tools/tactics.py make OUT.epd PGN...      build the suite from games
       tools/tactics.py run SUITE.epd [--engine PATH] [--options N=V,...] [--movetime MS]

make: every position of the games (through pgn-extract) where the side to move is an
engine other than sach (so that sach's own choices do not pick the suite) is looked at by
Stockfish at depth 14 with two lines; a position enters when the best move is at least
150 centipawns better than the second and the game is not yet decided (best score within
-300 .. 600). Castling moves are left out. At most 200 positions, in a fixed order.
Each line: FEN; bm MOVE (coordinate notation).

run: sach-uci (or the given engine) at MS per move (default 500) on every position;
prints the solved count.
"""
import os
import random
import re
import subprocess
import sys


class Uci:
    def __init__(self, cmd):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  bufsize=1)
        self.send("uci")
        self.until("uciok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise SystemExit("engine ended")
            lines.append(line.rstrip("\n"))
            if line.startswith(prefix):
                return lines

    def quit(self):
        self.send("quit")
        self.p.wait()


def positions(pgns):
    out = []
    for pgn in pgns:
        epd = subprocess.run(["/usr/games/pgn-extract", "-Wepd", "-s", pgn], capture_output=True,
                             text=True).stdout
        for line in epd.splitlines():
            m = re.match(r"(\S+ [wb] \S+ \S+) c0 (.*)-(.*?) Computer", line)
            if not m:
                continue
            board, white, black = m.groups()
            side = board.split()[1]
            mover = white if side == "w" else black
            if mover.startswith("sach"):
                continue
            out.append(board + " 0 1")
    return sorted(set(out))


def make(out, pgns):
    fens = positions(pgns)
    random.Random(16).shuffle(fens)
    sf = Uci(["/usr/games/stockfish"])
    sf.send("setoption name MultiPV value 2")
    sf.send("setoption name Threads value 1")
    suite = []
    for fen in fens:
        if len(suite) >= 200:
            break
        sf.send("position fen " + fen)
        sf.send("go depth 14")
        lines = sf.until("bestmove")
        best = {}
        for line in lines:
            m = re.search(r" depth 14 .*multipv (\d) score (cp|mate) (-?\d+).* pv (\S+)", line)
            if m:
                k, kind, v, move = m.groups()
                v = int(v)
                best[int(k)] = (v if kind == "cp" else (30000 - abs(v)) * (1 if v > 0 else -1), move)
        if 1 not in best or 2 not in best:
            continue
        (v1, m1), (v2, _) = best[1], best[2]
        if m1 in ("e1g1", "e1c1", "e8g8", "e8c8") and fen.split()[2] != "-":
            continue
        if v1 - v2 >= 150 and -300 <= v1 <= 600:
            suite.append(f"{fen}; bm {m1}")
    sf.quit()
    open(out, "w").write("\n".join(suite) + "\n")
    print(f"{len(suite)} positions from {len(fens)}")


def run(suite, engine, options, movetime):
    e = Uci([engine])
    for opt in filter(None, options.split(",")):
        name, value = opt.split("=", 1)
        e.send(f"setoption name {name} value {value}")
    solved = total = 0
    for line in open(suite):
        if ";" not in line:
            continue
        fen, bm = line.strip().split("; bm ")
        e.send("ucinewgame")
        e.send("position fen " + fen)
        e.send(f"go movetime {movetime}")
        answer = e.until("bestmove")[-1].split()[1]
        total += 1
        solved += answer == bm
    e.quit()
    print(f"{engine} {options or '(defaults)'}: {solved} of {total} solved at {movetime} ms")


def main(argv):
    if len(argv) >= 3 and argv[0] == "make":
        make(argv[1], argv[2:])
    elif len(argv) >= 2 and argv[0] == "run":
        import argparse
        p = argparse.ArgumentParser()
        p.add_argument("suite")
        p.add_argument("--engine", default="build/sach-uci")
        p.add_argument("--options", default="")
        p.add_argument("--movetime", type=int, default=500)
        a = p.parse_args(argv[1:])
        run(a.suite, a.engine, a.options, a.movetime)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
