#!/usr/bin/env python3
"""The strong search's evaluation-scale margins, measured (with build/sach-margins).

usage: tools/margins.py positions PGN... [--per-game N] [--seed S] [--off-line] > FENS
       tools/margins.py fit SCORES

positions  quiet positions of real games (pgn-extract's FEN comments): from move 8 on,
           reached by a move that took nothing and left by one that takes nothing and
           promotes nothing, more than 6 pieces on the board; N of them at random per
           game (default 10, seed 14), each position once. --off-line plays one random
           legal move from each (Stockfish lists them), as the nodes inside a search
           lie off the game's line.
fit        reads "NAME STATIC S1 .. SD" lines of build/sach-margins FENS (nnue and
           tuned, the same positions) and prints, for each depth, the spread of
           search(d) - static for both evaluations, then the factor k by which the
           margins of reverse futility (80 * (d - improving), depth <= 6) and of the
           futility of quiet moves (100 + 100 * d, depth <= 4) would have to be scaled for
           nnue to make as many wrong decisions, summed over the depths, as today's do
           with tuned: a reverse-futility cutoff is wrong when static - search(d) > m,
           pruning the quiet moves when search(d) - static > m; with a bootstrap
           interval over the positions.
"""
import random
import re
import subprocess
import sys

FEN = re.compile(r"\{\s*([rnbqkpRNBQKP1-8/]+ [wb] [KQkq-]+ \S+ \d+ \d+)\s*\}")
MOVE = re.compile(r"\b([a-h][1-8][a-h][1-8][qrbn]?)\b")


def pieces(fen):
    return sum(c.isalpha() for c in fen.split()[0])


def off_line(fens, rng):
    """Each position after one random legal move (Stockfish as the oracle of the rules)."""
    sf = subprocess.Popen(["/usr/games/stockfish"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          text=True, bufsize=1)

    def ask(command, last):
        sf.stdin.write(command + "\n")
        lines = []
        while not lines or not lines[-1].startswith(last):
            line = sf.stdout.readline()
            if not line:
                sys.exit("margins.py: stockfish ended")
            lines.append(line.rstrip("\n"))
        return lines

    ask("uci", "uciok")
    out = []
    for fen in fens:
        lines = ask(f"position fen {fen}\ngo perft 1", "Nodes searched")
        moves = [line.split(":")[0] for line in lines[:-1] if ":" in line]
        if moves:
            lines = ask(f"position fen {fen} moves {rng.choice(moves)}\nd", "Checkers")
            out += [line[5:] for line in lines if line.startswith("Fen: ")]
    sf.stdin.write("quit\n")
    sf.wait()
    return out


def positions(args):
    per_game, seed, pgns, off = 10, 14, [], False
    i = 0
    while i < len(args):
        if args[i] == "--off-line":
            off = True
            i += 1
        elif args[i] in ("--per-game", "--seed") and i + 1 < len(args):
            if args[i] == "--per-game":
                per_game = int(args[i + 1])
            else:
                seed = int(args[i + 1])
            i += 2
        else:
            pgns.append(args[i])
            i += 1
    if not pgns:
        sys.exit("margins.py positions: PGN files expected")
    rng = random.Random(seed)
    chosen = []
    for pgn in pgns:
        text = subprocess.run(["/usr/games/pgn-extract", "-s", "--fencomments", "-Wlalg", pgn],
                              check=True, capture_output=True, text=True).stdout
        for game in text.split("[Event ")[1:]:
            body = " ".join(game[game.find("\n\n"):].split())
            fens = FEN.findall(body)
            moves = MOVE.findall(re.sub(r"\{[^}]*\}", " ", body))
            if len(fens) != len(moves):
                continue
            # fens[i] is the position after moves[i]
            quiet = [fens[i] for i in range(1, len(fens) - 1)
                     if int(fens[i].split()[5]) >= 8 and pieces(fens[i]) > 6
                     and pieces(fens[i - 1]) == pieces(fens[i]) == pieces(fens[i + 1])
                     and len(moves[i + 1]) == 4]
            rng.shuffle(quiet)
            chosen += quiet[:per_game]
    rng.shuffle(chosen)
    if off:
        chosen = off_line(chosen, rng)
    seen = set()
    for fen in chosen:
        key = " ".join(fen.split()[:4])
        if key not in seen:
            seen.add(key)
            print(fen)


def percentile(values, p):
    s = sorted(values)
    at = (len(s) - 1) * p / 100
    low = int(at)
    return s[low] + (s[min(low + 1, len(s) - 1)] - s[low]) * (at - low)


def ratios(rows, margins):
    # Per position and (depth, margin, sign) of a pruning rule: the factor of the margin
    # below which its decision is wrong.
    return [[sign * (r[d] - r[0]) / m for d, m, sign in margins] for r in rows]


def factor(tuned, nnue, picks):
    """The factor k that gives nnue as many wrong decisions as tuned's at 1 (k > 0)."""
    target = sum(x > 1.0 for i in picks for x in tuned[i])
    above = sorted((x for i in picks for x in nnue[i] if x > 0), reverse=True)
    if target == 0 or target > len(above):
        return float("nan"), target
    return above[target - 1], target


def fit_factor(tuned, nnue, margins, boots=100):
    t, n = ratios(tuned, margins), ratios(nnue, margins)
    everyone = range(len(t))
    k, target = factor(t, n, everyone)
    rng = random.Random(1)
    ks = sorted(factor(t, n, [rng.randrange(len(t)) for _ in everyone])[0] for _ in range(boots))
    return k, target, ks[boots * 5 // 100], ks[boots * 95 // 100 - 1]


def fit(args):
    if len(args) != 1:
        sys.exit("margins.py fit: one file of sach-margins lines expected")
    rows = {"nnue": [], "tuned": []}
    with open(args[0]) as f:
        for line in f:
            name, *values = line.split()
            rows[name].append([int(v) for v in values])
    tuned, nnue = rows["tuned"], rows["nnue"]
    if not tuned or len(tuned) != len(nnue):
        sys.exit("margins.py fit: nnue and tuned lines of the same positions expected")
    depths = len(tuned[0]) - 1
    print(f"{len(tuned)} positions; search(d) - static, percentiles 5 10 90 95")
    print("depth  tuned                  nnue                   nnue/tuned (P95-P5)")
    for d in range(1, depths + 1):
        line, spread = f"{d:5}", []
        for r in (tuned, nnue):
            x = [v[d] - v[0] for v in r]
            q = [percentile(x, p) for p in (5, 10, 90, 95)]
            line += "  " + " ".join(f"{v:5.0f}" for v in q)
            spread.append(q[3] - q[0])
        print(f"{line}  {spread[1] / spread[0]:.2f}")
    rfp = [(d, 80 * (d - i), -1) for i in (0, 1) for d in range(1, min(6, depths) + 1) if d > i]
    fut = [(d, 100 + 100 * d, 1) for d in range(1, min(4, depths) + 1)]
    for name, margins in (("reverse futility", rfp), ("futility of quiet moves", fut)):
        k, target, low, high = fit_factor(tuned, nnue, margins)
        print(f"{name}: {target} wrong decisions with tuned; nnue makes as many at {k:.3f} x "
              f"today's margins (bootstrap 90 %: {low:.3f} .. {high:.3f})")


def main():
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    if sys.argv[1] == "positions":
        positions(sys.argv[2:])
    elif sys.argv[1] == "fit":
        fit(sys.argv[2:])
    else:
        sys.exit(f"margins.py: positions or fit expected, not {sys.argv[1]}")


if __name__ == "__main__":
    main()
