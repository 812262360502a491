#!/usr/bin/env python3
"""Plays a match between two engines with xboard as the referee, one xboard per game.

usage: tools/match.py [--games N] [--parallel N] [--tc 0:10] [--inc 0.1] OUT A B

A and B are engines:  sach:EVAL (build/sach-uci with Evaluation EVAL; --uci picks the
binary), fairymax, hoichess, phalanx. Every opening of /work/shared/match-openings.txt
(its moves from the start, so castling rights stay) is played twice, colours swapped, in
file order, until N games. Each game runs in its own headless xboard (xvfb-run), which
is ended with its process group once the game is saved. OUT receives game-K.pgn per game
and result.txt: A's score, wins, draws and losses, and the Elo difference with its 95 %
interval (draws half, the per-game score's own variance).
"""
import argparse
import math
import os
import re
import signal
import subprocess
import sys
import threading
import time

OPENINGS = "/work/shared/match-openings.txt"


def openings_pgn(path):
    """A PGN of the opening lines, coordinate moves, for xboard's -lgf."""
    games = []
    for line in open(OPENINGS):
        if line.startswith("#") or not line.strip():
            continue
        moves = line.rstrip("\n").split("\t")[1].split()
        body = []
        for i, m in enumerate(moves):
            if i % 2 == 0:
                body.append("%d." % (i // 2 + 1))
            body.append(m)
        games.append('[Event "opening"]\n[Result "*"]\n\n%s *\n' % " ".join(body))
    with open(path, "w") as f:
        f.write("\n".join(games))
    return len(games)


def engine_args(spec, side, out, uci):
    """xboard's options for engine `spec` as the first ("f") or second ("s") engine."""
    if spec.startswith("sach:"):
        ev = spec.split(":", 1)[1]
        return ["-%scp" % side, uci, "-%sUCI" % side,
                "-%sOptions" % ("first" if side == "f" else "second"),
                "Evaluation=%s,Threads=1,Hash=16" % ev,
                "-%sd" % side, out]
    if spec == "fairymax":
        wrapper = os.path.join(out, "fairymax.sh")
        if not os.path.exists(wrapper):
            # fairymax 5.0b crashes now and then after "computer"; keep that line from it.
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\ntrap '' INT\n"
                        "grep --line-buffered -vx computer | /usr/games/fairymax \"$@\" 2>/dev/null\n")
            os.chmod(wrapper, 0o755)
        return ["-%scp" % side, wrapper, "-%sd" % side, out]
    if spec == "hoichess":
        return ["-%scp" % side, "/usr/games/hoichess -x", "-%sd" % side, out]
    if spec == "phalanx":
        return ["-%scp" % side, "/usr/games/phalanx -l- -b-", "-%sd" % side, out]
    sys.exit("unknown engine " + spec)


def result_of(pgn):
    try:
        text = open(pgn, errors="replace").read()
    except OSError:
        return None, ""
    m = re.search(r'\[Result "(1-0|0-1|1/2-1/2)"\]', text)
    t = re.search(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2)\s*$", text.strip())
    return (m.group(1) if m else None), (t.group(1) if t else "")


def play(k, args, out, pgnfile):
    opening = k // 2 + 1
    a_white = k % 2 == 0
    first, second = (args.a, args.b) if a_white else (args.b, args.a)
    pgn = os.path.join(out, "game-%d.pgn" % k)
    if os.path.exists(pgn):
        os.remove(pgn)
    cmd = (["xvfb-run", "-a", "xboard", "-noGUI"] + engine_args(first, "f", out, args.uci) +
           engine_args(second, "s", out, args.uci) +
           ["-matchGames", "1", "-tc", args.tc, "-inc", args.inc, "-lgf", pgnfile,
            "-lgi", str(opening), "-saveGameFile", pgn, "-autoCallFlag", "true",
            "-popupExitMessage", "false"])
    env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/games")
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True, cwd=out, env=env)
    deadline = time.time() + 600
    res, why = None, ""
    while time.time() < deadline:
        res, why = result_of(pgn)
        if res or proc.poll() is not None:
            break
        time.sleep(1)
    time.sleep(0.5)
    res, why = result_of(pgn)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    proc.wait()
    if res is None:
        return None
    score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[res]
    return (score if a_white else 1.0 - score), why


def elo(score):
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400 * math.log10(1 / score - 1)


def summary(results, a, b):
    n = len(results)
    if n == 0:
        return "no games"
    s = [r[0] for r in results]
    w, d, l = s.count(1.0), s.count(0.5), s.count(0.0)
    mean = sum(s) / n
    var = sum((x - mean) ** 2 for x in s) / n
    se = math.sqrt(var / n) if n > 1 else 0.5
    lo, hi = mean - 1.96 * se, mean + 1.96 * se
    return ("%s vs %s: %d games, +%d =%d -%d, score %.1f%%, Elo %+.0f [%+.0f, %+.0f]"
            % (a, b, n, w, d, l, 100 * mean, elo(mean), elo(lo), elo(hi)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--games", type=int, default=20)
    p.add_argument("--parallel", type=int, default=5)
    p.add_argument("--tc", default="0:10")
    p.add_argument("--inc", default="0.1")
    p.add_argument("--uci", default=os.path.join(os.path.dirname(__file__), "..", "build", "sach-uci"))
    p.add_argument("out")
    p.add_argument("a")
    p.add_argument("b")
    args = p.parse_args()
    args.uci = os.path.realpath(args.uci)
    out = os.path.realpath(args.out)
    os.makedirs(out, exist_ok=True)
    pgnfile = os.path.join(out, "openings.pgn")
    count = openings_pgn(pgnfile)
    args.games = min(args.games, 2 * count)
    results, lock, nxt = [], threading.Lock(), [0]

    def worker():
        while True:
            with lock:
                k = nxt[0]
                if k >= args.games:
                    return
                nxt[0] += 1
            r = play(k, args, out, pgnfile)
            with lock:
                if r is None:
                    print("game %d: no result" % k, flush=True)
                else:
                    results.append(r)
                    print("game %d: %s %s | %s" % (k, r[0], r[1], summary(results, args.a, args.b)),
                          flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    line = summary(results, args.a, args.b)
    print(line)
    with open(os.path.join(out, "result.txt"), "w") as f:
        f.write(line + "\n")
        for r in results:
            f.write("%s %s\n" % r)


if __name__ == "__main__":
    main()
