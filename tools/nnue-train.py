#!/usr/bin/python3
"""Trains the learned evaluation on sach-datagen's records and exports it as a net file.

Runs with Debian's python3 and python3-torch (with libopenblas0-pthread beside it):

  /usr/bin/python3 tools/nnue-train.py --out DIR [options] DATA...

Each epoch writes DIR/epoch-N.pt (the float weights and the optimiser, for --resume) and
DIR/epoch-N.nnue (quantised, for the engine), and appends its line to DIR/log.txt; pick
the net among the epochs by a short match. --check NET SAMPLE writes, for the first
positions of the validation part, "FEN;centipawns" lines of the float network, which
`sach-nnue check NET SAMPLE` compares with the engine's evaluation.

The data: 32-byte records (tools/datagen.h), read as one memory-mapped numpy array and
turned into input indices a batch at a time. The loss: the mean squared difference of
sigmoid(output) and lambda * sigmoid(score / scale) + (1 - lambda) * result, from the
side to move's view, the scale being the engine's kEvalScale (src/eval/nnue.h).
"""

import argparse
import os
import re
import struct
import sys
import time

import numpy as np

RECORD = np.dtype([("occupied", "<u8"), ("pieces", "u1", 16), ("score", "<i2"),
                   ("result", "u1"), ("stm", "u1"), ("game", "<u4")])
assert RECORD.itemsize == 32

INPUTS, HIDDEN, QA, QB = 768, 256, 255, 512
FT_CLIP = 3.8  # keeps |bias| + 32 * |weight| of the first layer within 16 bits, quantised
OUT_CLIP = 7.9
HERE = os.path.dirname(os.path.abspath(__file__))


def eval_scale():
    header = os.path.join(HERE, "..", "src", "eval", "nnue.h")
    with open(header) as f:
        m = re.search(r"constexpr int kEvalScale = (\d+);", f.read())
    if not m:
        sys.exit("nnue-train: no kEvalScale in " + header)
    return int(m.group(1))


def features(rec, mirror=None):
    """Input indices of a batch of records, for both perspectives, as flat arrays with the
    offsets of each position (EmbeddingBag's form), all in numpy. Positions where `mirror`
    is set have their files mirrored (a to h), which leaves their value as it is: the
    inputs know nothing of castling."""
    n = len(rec)
    occ = rec["occupied"].astype("<u8").view(np.uint8).reshape(n, 8)
    mask = np.unpackbits(occ, axis=1, bitorder="little").astype(bool)  # (n, 64), a1 first
    nib = np.empty((n, 32), np.uint8)
    nib[:, 0::2] = rec["pieces"] & 15
    nib[:, 1::2] = rec["pieces"] >> 4
    rows, squares = np.nonzero(mask)
    rank = (np.cumsum(mask, axis=1) - 1)[rows, squares]
    piece = nib[rows, rank].astype(np.int64)
    colour, kind = piece // 6, piece % 6
    if mirror is not None:
        squares = squares ^ (7 * mirror[rows])
    white = colour * 384 + kind * 64 + squares
    black = (1 - colour) * 384 + kind * 64 + (squares ^ 56)
    counts = mask.sum(axis=1)
    offsets = np.zeros(n, np.int64)
    offsets[1:] = np.cumsum(counts)[:-1]
    return white, black, offsets


def targets(rec, scale, lam):
    stm = rec["stm"].astype(np.float32)
    sign = 1.0 - 2.0 * stm
    score = rec["score"].astype(np.float32) * sign
    result = rec["result"].astype(np.float32) / 2.0
    result = result * (1 - stm) + (1 - result) * stm
    return lam / (1 + np.exp(-score / scale)) + (1 - lam) * result, rec["stm"].astype(np.int64)


def build(torch):
    class Net(torch.nn.Module):
        def __init__(self):
            super().__init__()
            self.ft = torch.nn.EmbeddingBag(INPUTS, HIDDEN, mode="sum")
            self.ft_bias = torch.nn.Parameter(torch.zeros(HIDDEN))
            self.out = torch.nn.Linear(2 * HIDDEN, 1)
            with torch.no_grad():
                self.ft.weight.normal_(0, 0.1)
                self.ft_bias.fill_(0.1)
                self.out.weight.normal_(0, 1 / (2 * HIDDEN) ** 0.5)
                self.out.bias.zero_()

        def forward(self, white, black, offsets, stm):
            aw = self.ft(white, offsets) + self.ft_bias
            ab = self.ft(black, offsets) + self.ft_bias
            s = stm.unsqueeze(1).bool()
            us = torch.where(s, ab, aw)
            them = torch.where(s, aw, ab)
            h = torch.clamp(torch.cat([us, them], dim=1), 0.0, 1.0)
            return self.out(h).squeeze(1)

        def clip(self):
            with torch.no_grad():
                self.ft.weight.clamp_(-FT_CLIP, FT_CLIP)
                self.ft_bias.clamp_(-FT_CLIP, FT_CLIP)
                self.out.weight.clamp_(-OUT_CLIP, OUT_CLIP)

    return Net


def export(net, path, scale):
    ft = net.ft.weight.detach().numpy()
    fb = net.ft_bias.detach().numpy()
    ow = net.out.weight.detach().numpy().reshape(-1)
    ob = float(net.out.bias.detach().numpy()[0])
    with open(path + ".tmp", "wb") as f:
        f.write(b"SACHNNUE" + struct.pack("<5I", INPUTS, HIDDEN, QA, QB, scale))
        f.write(np.round(ft * QA).astype("<i2").tobytes())
        f.write(np.round(fb * QA).astype("<i2").tobytes())
        f.write(np.round(ow * QB).astype("<i2").tobytes())
        f.write(struct.pack("<i", int(round(ob * QA * QB))))
    os.replace(path + ".tmp", path)


def fen_of(r):
    board = [""] * 64
    occ, n = int(r["occupied"]), 0
    for sq in range(64):
        if occ >> sq & 1:
            nib = (int(r["pieces"][n // 2]) >> (4 * (n % 2))) & 15
            board[sq] = "PNBRQKpnbrqk"[nib]
            n += 1
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = "", 0
        for f in range(8):
            p = board[rank * 8 + f]
            if p:
                text += (str(empty) if empty else "") + p
                empty = 0
            else:
                empty += 1
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks) + (" b" if r["stm"] else " w") + " - - 0 1"


def usage_error(parser, text):
    parser.print_usage(sys.stderr)
    print("nnue-train: " + text, file=sys.stderr)
    sys.exit(2)


def main():
    p = argparse.ArgumentParser(prog="nnue-train", description=__doc__.split("\n")[0])
    p.add_argument("data", nargs="+", help="record files of sach-datagen")
    p.add_argument("--out", help="directory of the checkpoints and nets")
    p.add_argument("--epochs", type=int, default=30)
    p.add_argument("--batch", type=int, default=16384)
    p.add_argument("--lr", type=float, default=1e-3)
    p.add_argument("--lambda", dest="lam", type=float, default=0.75,
                   help="weight of the score against the result (default 0.75)")
    p.add_argument("--val-every", type=int, default=50,
                   help="games whose number is a multiple of this are the validation part")
    p.add_argument("--max-score", type=int, default=3000,
                   help="positions scored beyond this many centipawns are left out")
    p.add_argument("--mirror", type=int, choices=(0, 1), default=1,
                   help="mirror the files of a random half of each batch (default 1)")
    p.add_argument("--threads", type=int, default=4)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--resume", help="a checkpoint (epoch-N.pt) to go on from")
    p.add_argument("--check", nargs=2, metavar=("NET", "SAMPLE"),
                   help="only write SAMPLE for the net exported from checkpoint NET (.pt)")
    p.add_argument("--check-count", type=int, default=1000)
    a = p.parse_args()
    if a.epochs < 1 or a.batch < 1 or a.threads < 1 or a.val_every < 2 or a.lr <= 0:
        usage_error(p, "epochs, batch and threads must be positive, val-every at least 2")
    if a.out is None and a.check is None:
        usage_error(p, "--out DIR is needed")
    if not 0 <= a.lam <= 1:
        usage_error(p, "lambda must be within 0 .. 1")
    for d in a.data:
        if not os.path.isfile(d):
            usage_error(p, "no data file " + d)
        if os.path.getsize(d) % RECORD.itemsize:
            usage_error(p, d + " is no file of 32-byte records")

    import torch
    torch.set_num_threads(a.threads)
    torch.manual_seed(a.seed)
    rng = np.random.default_rng(a.seed)
    scale = eval_scale()

    data = [np.memmap(d, dtype=RECORD, mode="r") for d in a.data if os.path.getsize(d)]
    if not data:
        usage_error(p, "no records")
    games = np.concatenate([d["game"] for d in data])
    scores = np.concatenate([d["score"] for d in data]).astype(np.int32)
    keep = np.abs(scores) <= a.max_score
    # Indices over the concatenated files: file number and record.
    which = np.concatenate([np.full(len(d), i, np.int32) for i, d in enumerate(data)])
    local = np.concatenate([np.arange(len(d), dtype=np.int64) for d in data])
    val = keep & (games % a.val_every == 0)
    train = np.nonzero(keep & ~val)[0]
    val = np.nonzero(val)[0]

    def gather(idx):
        idx = np.sort(idx)
        parts = [data[f][local[idx[which[idx] == f]]] for f in range(len(data))]
        return np.concatenate(parts)

    Net = build(torch)
    net = Net()
    opt = torch.optim.Adam(net.parameters(), lr=a.lr)
    first = 1
    if a.resume or a.check:
        state = torch.load(a.check[0] if a.check else a.resume)
        net.load_state_dict(state["net"])
        opt.load_state_dict(state["opt"])
        first = state["epoch"] + 1

    def batches(idx, size, augment=False):
        for i in range(0, len(idx), size):
            rec = gather(idx[i:i + size])
            mirror = rng.integers(0, 2, len(rec)) if augment and a.mirror else None
            w, b, off = features(rec, mirror)
            t, stm = targets(rec, scale, a.lam)
            r, _ = targets(rec, scale, 0.0)
            yield (torch.from_numpy(w), torch.from_numpy(b), torch.from_numpy(off),
                   torch.from_numpy(stm), torch.from_numpy(t.astype(np.float32)),
                   torch.from_numpy(r.astype(np.float32)))

    if a.check:
        rec = gather(val[:a.check_count])
        w, b, off = features(rec)
        with torch.no_grad():
            out = net(torch.from_numpy(w), torch.from_numpy(b), torch.from_numpy(off),
                      torch.from_numpy(rec["stm"].astype(np.int64))).numpy()
        with open(a.check[1], "w") as f:
            for r, o in zip(rec, out):
                f.write("%s;%.3f\n" % (fen_of(r), o * scale))
        print("nnue-train: %d positions written to %s" % (len(rec), a.check[1]))
        return

    os.makedirs(a.out, exist_ok=True)
    log = open(os.path.join(a.out, "log.txt"), "a")
    print("nnue-train: %d training positions, %d validation, scale %d, lambda %.2f"
          % (len(train), len(val), scale, a.lam), file=log, flush=True)
    print("nnue-train: %d training positions, %d validation, scale %d, lambda %.2f"
          % (len(train), len(val), scale, a.lam), flush=True)
    for epoch in range(first, a.epochs + 1):
        # The step falls tenfold for the last quarter of the epochs.
        for g in opt.param_groups:
            g["lr"] = a.lr * (0.1 if a.epochs >= 4 and epoch > 0.75 * a.epochs else 1.0)
        start = time.time()
        net.train()
        order = rng.permutation(train)
        total, count = 0.0, 0
        for w, b, off, stm, t, _ in batches(order, a.batch, augment=True):
            opt.zero_grad()
            loss = torch.mean((torch.sigmoid(net(w, b, off, stm)) - t) ** 2)
            loss.backward()
            opt.step()
            net.clip()
            total += loss.item() * len(t)
            count += len(t)
        net.eval()
        vtotal, vresult, vcount = 0.0, 0.0, 0
        with torch.no_grad():
            for w, b, off, stm, t, r in batches(val, 65536):
                p_ = torch.sigmoid(net(w, b, off, stm))
                vtotal += torch.sum((p_ - t) ** 2).item()
                vresult += torch.sum((p_ - r) ** 2).item()
                vcount += len(t)
        # The loss against the results alone compares runs of another lambda.
        line = ("epoch %d  train loss %.6f  validation loss %.6f  against results %.6f  "
                "lr %.1e  %.1f s"
                % (epoch, total / max(count, 1), vtotal / max(vcount, 1),
                   vresult / max(vcount, 1), opt.param_groups[0]["lr"], time.time() - start))
        print(line, flush=True)
        print(line, file=log, flush=True)
        torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "epoch": epoch},
                   os.path.join(a.out, "epoch-%d.pt" % epoch))
        export(net, os.path.join(a.out, "epoch-%d.nnue" % epoch), scale)


if __name__ == "__main__":
    main()
