#!/usr/bin/env python3
"""Rates sach-uci from matches played by tests/xboard-match.sh against stockfish levels.

usage: tools/match-elo.py DIR...   (each DIR from `xboard-match.sh ... DIR stockfish ELO`)

Per level: games, sach's score and the rating that score implies; over all levels the
maximum-likelihood rating with its 95% interval (draws count half, the logistic model
of the Elo scale). From sach-uci's own lines in uci.log: the depth it finished per move
and the time each move took against its budget and hard limit.
"""
import math
import re
import statistics
import sys


def games(pgn):
    """(sach's score, stockfish's Elo) for every finished game of a PGN."""
    out = []
    for block in open(pgn, encoding="utf-8", errors="replace").read().split("[Event ")[1:]:
        tags = dict(re.findall(r'\[(\w+) "([^"]*)"\]', block))
        result = tags.get("Result")
        if result not in ("1-0", "0-1", "1/2-1/2"):
            continue
        sach_white = tags.get("White", "").startswith("sach")
        score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result]
        out.append(score if sach_white else 1.0 - score)
    return out


def expected(r, level):
    return 1.0 / (1.0 + 10 ** ((level - r) / 400.0))


def main(dirs):
    by_level = {}
    depths, used, budget, ratio_soft, ratio_hard = [], [], [], [], []
    for d in dirs:
        level = int(re.search(r"(\d{4})", open(d + "/xboard.debug", errors="replace").read()
                              .split("UCI_Elo=")[1]).group(1))
        by_level.setdefault(level, []).extend(games(d + "/games.pgn"))
        for line in open(d + "/uci.log", errors="replace"):
            m = re.match(r"info string time (\d+) ms of budget (\d+) ms, limit (\d+) ms, depth (\d+)",
                         line)
            if m:
                t, s, h, dep = map(int, m.groups())
                used.append(t)
                budget.append(s)
                ratio_soft.append(t / s)
                ratio_hard.append(t / h)
                depths.append(dep)
    total = []
    for level in sorted(by_level):
        g = by_level[level]
        s = sum(g) / len(g)
        implied = level + 400 * math.log10(s / (1 - s)) if 0 < s < 1 else float("nan")
        w, dr = g.count(1.0), g.count(0.5)
        print(f"stockfish {level}: {len(g)} games, +{w} ={dr} -{len(g) - w - dr}, "
              f"score {100 * s:.1f}%, implies {implied:.0f}")
        total += [(x, level) for x in g]
    # Maximum likelihood over all games; the interval from the curvature at the maximum.
    lo, hi = 0.0, 4000.0
    def slope(r):
        return sum(x - expected(r, lv) for x, lv in total)
    for _ in range(100):
        mid = (lo + hi) / 2
        if slope(mid) > 0:
            lo = mid
        else:
            hi = mid
    r = (lo + hi) / 2
    k = math.log(10) / 400
    info = sum(k * k * expected(r, lv) * (1 - expected(r, lv)) for _, lv in total)
    se = 1 / math.sqrt(info)
    print(f"all {len(total)} games: Elo {r:.0f}, 95% interval {r - 1.96 * se:.0f} .. "
          f"{r + 1.96 * se:.0f}")
    if depths:
        hist = {dd: depths.count(dd) for dd in sorted(set(depths))}
        print(f"moves {len(depths)}: depth median {statistics.median(depths)}, "
              f"mean {statistics.mean(depths):.2f}, per depth {hist}")
        print(f"time per move: median {statistics.median(used)} ms against a median budget "
              f"{statistics.median(budget)} ms; used/budget median "
              f"{statistics.median(ratio_soft):.2f}, worst {max(ratio_soft):.2f}; "
              f"used/limit worst {max(ratio_hard):.2f}; longest move {max(used)} ms")


if __name__ == "__main__":
    main(sys.argv[1:])
