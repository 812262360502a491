#!/usr/bin/env python3
"""Checks sach-uci's move generation in Chess960 against Stockfish's, by `go perft`.

Both engines run with UCI_Chess960 on. Every position's count at the given depth must
agree; for one that differs the move paths are divided move by move down to the first
position whose own moves differ, which is printed.

usage: tools/perft960.py [--engine BIN] [--oracle BIN] [--depth N] [--starts FIRST-LAST]
                         [--random GAMES --plies N --depth-random N] [--seed S] [--jobs J]
                         [--results FILE]
  --starts 0-959   the Chess960 start positions by their standard numbers (default all)
  --random GAMES   also that many positions from random Chess960 games (--plies long, from
                   a random start), counted to --depth-random (default 5)
  --results FILE   append each position's result here and skip those already in it, so
                   that a long run resumes where it stopped
Prints one line per disagreement and a summary; status 1 when any position disagrees."""

import argparse
import os
import random
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def start_position(n):
    """The Chess960 start position numbered n (0-959), as Scharnagl numbers them (518 is the
    standard one), as a FEN with its castling rights in Shredder-FEN letters."""
    rank = [None] * 8
    free = lambda: [i for i in range(8) if rank[i] is None]
    n, b1 = divmod(n, 4)
    rank[2 * b1 + 1] = "B"
    n, b2 = divmod(n, 4)
    rank[2 * b2] = "B"
    n, q = divmod(n, 6)
    rank[free()[q]] = "Q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    f = free()
    for k in knights:
        rank[f[k]] = "N"
    f = free()
    rank[f[0]], rank[f[1]], rank[f[2]] = "R", "K", "R"
    white = "".join(rank)
    files = "abcdefgh"
    rights = (files[f[2]].upper() + files[f[0]].upper() + files[f[2]] + files[f[0]])
    return f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white} w {rights} - 0 1"


class Engine:
    """A UCI engine on pipes with UCI_Chess960 on."""

    def __init__(self, command):
        self.p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended")
            line = line.strip()
            lines.append(line)
            if line.startswith(word):
                return lines

    def divide(self, fen, moves, depth):
        """Each root move's count and the total."""
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go perft {depth}")
        counts = {}
        for line in self.until("Nodes searched"):
            if ": " in line and not line.startswith("Nodes"):
                move, n = line.split(": ")
                counts[move.strip()] = int(n)
        return counts

    def moves(self, fen, moves):
        return list(self.divide(fen, moves, 1))

    def close(self):
        self.send("quit")
        self.p.wait()


def random_positions(oracle, count, plies, rng):
    """Positions from random Chess960 games: a random start and random legal moves."""
    out = []
    while len(out) < count:
        fen = start_position(rng.randrange(960))
        moves = []
        for _ in range(plies):
            legal = oracle.moves(fen, moves)
            if not legal:
                break
            moves.append(rng.choice(legal))
        if oracle.moves(fen, moves):
            out.append((fen, moves))
    return out


def main():
    ap = argparse.ArgumentParser(add_help=True)
    ap.add_argument("--engine", default=os.path.join(HERE, "..", "build", "sach-uci"))
    ap.add_argument("--oracle", default="/usr/games/stockfish")
    ap.add_argument("--depth", type=int, default=4)
    ap.add_argument("--starts", default="0-959")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--plies", type=int, default=30)
    ap.add_argument("--depth-random", type=int, default=5)
    ap.add_argument("--seed", type=int, default=960)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--results")
    a = ap.parse_args()

    first, _, last = a.starts.partition("-")
    cases = [(f"start {n}", start_position(n), [], a.depth)
             for n in range(int(first), int(last or first) + 1)]
    if a.random > 0:
        oracle = Engine([a.oracle])
        rng = random.Random(a.seed)
        for i, (fen, moves) in enumerate(random_positions(oracle, a.random, a.plies, rng)):
            cases.append((f"random {i}", fen, moves, a.depth_random))
        oracle.close()

    done = {}
    if a.results and os.path.exists(a.results):
        with open(a.results) as f:
            for line in f:
                name, _, verdict = line.rstrip("\n").partition("\t")
                done[name] = verdict
    todo = [c for c in cases if c[0] not in done]
    out = open(a.results, "a") if a.results else None

    lock = threading.Lock()

    def work(chunk):
        engine, oracle = Engine([a.engine]), Engine([a.oracle])
        for name, fen, moves, depth in chunk:
            why = compare(engine, oracle, fen, moves, depth)
            with lock:
                done[name] = "ok" if why is None else why
                if out:
                    out.write(f"{name}\t{done[name]}\n")
                    out.flush()
        engine.close()
        oracle.close()

    jobs = max(1, a.jobs)
    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(work, [todo[i::jobs] for i in range(jobs)]))
    bad = {n: v for n, v in done.items() if v != "ok" and n in {c[0] for c in cases}}
    for name, verdict in sorted(bad.items()):
        print(f"{name}: {verdict}")
    print(f"positions: {len(cases)}, agree: {len(cases) - len(bad)}")
    return 1 if bad else 0


def compare(engine, oracle, fen, moves, depth):
    """None when the counts from the position that `moves` reach from fen agree, else the
    first position below it whose own moves differ."""
    path = list(moves)
    while depth >= 1:
        a = engine.divide(fen, path, depth)
        b = oracle.divide(fen, path, depth)
        if a == b:
            return None if path == moves else f"differs below {' '.join(path)} (?)"
        if set(a) != set(b) or depth == 1:
            extra = sorted(set(a) - set(b))
            missing = sorted(set(b) - set(a))
            return (f"moves {' '.join(path)}: sach adds {extra or '-'}, "
                    f"lacks {missing or '-'} (from {fen})")
        path.append(next(m for m in b if a[m] != b[m]))
        depth -= 1
    return "?"


if __name__ == "__main__":
    sys.exit(main())
