#!/usr/bin/env python3
"""Fits the win/draw/loss model of UCI_ShowWDL (src/engine/wdl.cpp) to the engine's own games.

usage: tools/wdl-fit.py play DIR GAMES [--tc S] [--inc S] [--parallel N] [--engine PATH]
       tools/wdl-fit.py fit DIR|FILE [--limit N]

play  sach-uci against itself through xboard (tools/match.py), GAMES games in chunks of
      20 into DIR/chunk-NNN; a chunk already played is kept, so a stopped run resumes.
      The openings of /work/shared/match-openings.txt, each with both colours.
fit   reads every game of DIR: for each move, the position before it (pgn-extract's FEN
      comments), the score the mover's search gave it (xboard's "{+0.24/14 ...}") and
      the game's result from the mover's side. The model: with x the score in centipawns
      and t the material (pawn 1, knight and bishop 3, rook 5, queen 9, both sides, read
      between 10 and 78) over 78, the material of the start,
          win  = 1 / (1 + exp((a(t) - x) / b(t))),  loss = 1 / (1 + exp((a(t) + x) / b(t))),
      draw the rest, a and b quadratics in t, fitted by maximum likelihood (torch,
      L-BFGS).
      Positions of the first 8 plies and scores beyond 40 pawns or mates are left out.
      A FILE in place of DIR: sach-datagen's training records (tools/datagen.h: the
      search's score, the side to move, the game's result), read as one memory-mapped
      array; --limit N reads its first N records only.
      Prints the coefficients as wdl.cpp writes them, the log-loss against a model that
      ignores the score, and predicted against observed results by score and material.
"""
import glob
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHUNK = 20
VALUE = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}


def play(args):
    import argparse
    p = argparse.ArgumentParser(prog="wdl-fit.py play")
    p.add_argument("dir")
    p.add_argument("games", type=int)
    p.add_argument("--tc", type=float, default=4)
    p.add_argument("--inc", type=float, default=0.05)
    p.add_argument("--parallel", type=int, default=3)
    p.add_argument("--engine", default=os.path.join(HERE, "..", "build", "sach-uci"))
    a = p.parse_args(args)
    os.makedirs(a.dir, exist_ok=True)
    for k in range((a.games + CHUNK - 1) // CHUNK):
        out = os.path.join(a.dir, f"chunk-{k:03d}")
        if os.path.exists(os.path.join(out, "done")):
            continue
        # Chunk k plays openings 10 k .. 10 k + 9 of the file, each with both colours.
        subprocess.run([sys.executable, os.path.join(HERE, "match.py"), out, "sach:", str(CHUNK),
                        "--engine", a.engine, "--tc", f"{a.tc:g}", "--inc", f"{a.inc:g}",
                        "--parallel", str(a.parallel), "--first", str(k * CHUNK // 2)],
                       check=True)
        open(os.path.join(out, "done"), "w").close()
        print(f"chunk {k} done", flush=True)


def material(fen):
    return sum(VALUE.get(c.lower(), 0) for c in fen.split()[0] if c.isalpha())


def samples(directory):
    """(score for the mover in cp, material before the move, result for the mover)."""
    out = []
    for pgn in sorted(glob.glob(os.path.join(directory, "chunk-*", "game-*", "game.pgn"))):
        text = subprocess.run(["/usr/games/pgn-extract", "--fencomments", "-s", "-w", "100000", pgn],
                              capture_output=True, text=True, errors="replace").stdout
        result = re.search(r'\[Result "(1-0|0-1|1/2-1/2)"\]', text)
        if not result:
            continue
        white = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result.group(1)]
        start = re.search(r'\[FEN "([^"]+)"\]', text)
        fen = start.group(1) if start else \
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
        body = text[text.find("\n\n"):]
        # The moves, each with its comments: the engine's score (none for an opening
        # move), then pgn-extract's FEN of the position after it.
        moves = []
        for token in re.findall(r"\{[^}]*\}|[^\s{}]+", body):
            if token.startswith("{"):
                if moves:
                    moves[-1].append(" ".join(token[1:-1].split()))
            elif not re.match(r"^(\d+\.+|1-0|0-1|1/2-1/2|\*)$", token):
                moves.append([])
        for ply, comments in enumerate(moves):
            after = next((c for c in comments if c.count("/") == 7), None)
            score = next((c for c in comments if re.match(r"^[+-]?\d+\.\d+/\d+", c)), None)
            if score is not None and ply >= 8:
                cp = round(float(score.split("/")[0]) * 100)
                mover_white = fen.split()[1] == "w"
                if abs(cp) <= 4000:
                    out.append((cp, material(fen), white if mover_white else 1.0 - white))
            if after is None:
                break
            fen = after
    return out


def records(path, limit):
    """The arrays (score for the mover, material, result for the mover, games) of a file
    of training records."""
    import numpy as np
    rec = np.dtype([("occupied", "<u8"), ("pieces", "u1", 16), ("score", "<i2"),
                    ("result", "u1"), ("side", "u1"), ("game", "<u4")])
    # A file still being written may end in part of a record: the whole ones are read.
    whole = os.path.getsize(path) // rec.itemsize
    if limit:
        whole = min(whole, limit)
    if whole == 0:
        raise SystemExit(f"{path}: no {rec.itemsize}-byte training record in it")
    data = np.memmap(path, dtype=rec, mode="r", shape=(whole,))
    # The pieces' nibbles, low first, the first popcount(occupied) of them used.
    nibbles = np.empty((len(data), 32), dtype=np.uint8)
    nibbles[:, 0::2] = data["pieces"] & 15
    nibbles[:, 1::2] = data["pieces"] >> 4
    count = np.unpackbits(np.ascontiguousarray(data["occupied"]).view(np.uint8).reshape(-1, 8),
                          axis=1).sum(axis=1)
    used = np.arange(32)[None, :] < count[:, None]
    value = np.array([1, 3, 3, 5, 9, 0] * 2 + [0] * 4, dtype=np.int64)[nibbles]
    mat = (value * used).sum(axis=1)
    sign = np.where(data["side"] == 0, 1, -1)
    cp = data["score"].astype(np.int64) * sign
    white = data["result"].astype(np.float64) / 2
    result = np.where(data["side"] == 0, white, 1 - white)
    keep = np.abs(cp) <= 4000
    return cp[keep], mat[keep], result[keep], len(np.unique(data["game"]))


def fit(args):
    import numpy as np
    import torch
    path = args[0]
    limit = int(args[2]) if len(args) == 3 and args[1] == "--limit" else 0
    if os.path.isfile(path):
        cp, mat, res, games = records(path, limit)
        source = f"{path} (training records)"
    else:
        data = samples(path)
        cp = np.array([d[0] for d in data], dtype=np.int64)
        mat = np.array([d[1] for d in data], dtype=np.int64)
        res = np.array([d[2] for d in data], dtype=np.float64)
        games = len(glob.glob(os.path.join(path, "chunk-*", "game-*", "game.pgn")))
        source = path
    if not len(cp):
        raise SystemExit("no games with scores found")
    x = torch.tensor(cp, dtype=torch.float64)
    t = torch.tensor(np.clip(mat, 10, 78) / 78, dtype=torch.float64)
    r = torch.tensor(res, dtype=torch.float64)
    win, loss = (r == 1.0).double(), (r == 0.0).double()
    draw = 1 - win - loss
    # a(t), b(t): quadratics, highest power first; started at a = 150, b = 100.
    a = torch.tensor([0.0, 0.0, 150.0], dtype=torch.float64, requires_grad=True)
    b = torch.tensor([0.0, 0.0, 100.0], dtype=torch.float64, requires_grad=True)

    def quadratic(c):
        return (c[0] * t + c[1]) * t + c[2]

    def nll():
        av, bv = quadratic(a).clamp(min=0.0), quadratic(b).clamp(min=1.0)
        pw = torch.sigmoid((x - av) / bv)
        pl = torch.sigmoid((-x - av) / bv)
        pd = (1 - pw - pl).clamp(min=1e-9)
        return -(win * torch.log(pw + 1e-12) + loss * torch.log(pl + 1e-12) +
                 draw * torch.log(pd)).mean()

    opt = torch.optim.LBFGS([a, b], max_iter=500, line_search_fn="strong_wolfe")

    def closure():
        opt.zero_grad()
        v = nll()
        v.backward()
        return v
    opt.step(closure)
    final = nll().item()
    # The model that ignores the score: the overall shares.
    shares = [float(win.mean()), float(draw.mean()), float(loss.mean())]
    base = -sum(s * math.log(s) for s in shares if s > 0)
    wins, draws, losses = int(win.sum()), int(draw.sum()), int(loss.sum())
    print(f"{source}: games {games}, positions {len(cp)} (mover won {wins}, drew {draws}, "
          f"lost {losses})")
    print(f"log-loss: {final:.4f} per position (the shares alone: {base:.4f})")
    # wdl.cpp keeps them in units of the evaluation scale.
    header = open(os.path.join(HERE, "..", "src", "eval", "nnue.h")).read()
    scale = int(re.search(r"constexpr int kEvalScale = (\d+);", header).group(1))
    fmt = lambda c: ", ".join(f"{v / scale:.4f}" for v in c.detach().tolist())
    print(f"in centipawns: a {a.detach().tolist()}, b {b.detach().tolist()}; "
          f"in units of kEvalScale = {scale}:")
    print(f"const WdlModel kWdlModel = {{{{{fmt(a)}}}, {{{fmt(b)}}}}};")
    # Predicted against observed expected score, by score bucket and material third.
    with torch.no_grad():
        av, bv = quadratic(a).clamp(min=0.0), quadratic(b).clamp(min=1.0)
        pw = torch.sigmoid((x - av) / bv)
        pl = torch.sigmoid((-x - av) / bv)
        expected = (pw + 0.5 * (1 - pw - pl)).numpy()
    xs, ts, rs = cp, np.clip(mat, 10, 78), res
    print("score (cp)   material   positions   observed   model")
    for lo, hi in ((-4000, -300), (-300, -100), (-100, -25), (-25, 25), (25, 100), (100, 300),
                   (300, 4000)):
        for mlo, mhi in ((0, 30), (30, 50), (50, 79)):
            sel = (xs >= lo) & (xs < hi) & (ts >= mlo) & (ts < mhi)
            if sel.sum() >= 20:
                print(f"{lo:5d}..{hi:<5d}  {mlo:2d}..{mhi:<2d}     {int(sel.sum()):8d}   "
                      f"{rs[sel].mean():8.3f}   {expected[sel].mean():.3f}")


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "play":
        play(sys.argv[2:])
    elif len(sys.argv) in (3, 5) and sys.argv[1] == "fit":
        fit(sys.argv[2:])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
