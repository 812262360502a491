#!/usr/bin/env python3
"""A sequential probability ratio test of sach-uci against a baseline build, in self-play.

usage: tools/sprt.py OUTDIR --engine NEW --baseline OLD [options]
       tools/sprt.py OUTDIR --status

  --engine PATH       the sach-uci under test
  --baseline PATH     the sach-uci it is measured against (a frozen build)
  --options OPTS      options of both, "Name=value,..." (default none)
  --elo0 E --elo1 E   the hypotheses, logistic Elo of the engine under test (default 0 10)
  --alpha A --beta B  error rates (default 0.05 each)
  --model M           pentanomial (game pairs, the default) or trinomial (single games)
  --tc SECONDS        base time (default 8)
  --inc SECONDS       increment (default 0.08)
  --parallel N        games at once (default 6)
  --max-games N       the cap: without a decision by then, H0 is accepted (default 8000)

Games are played as tools/match.py plays them (xboard headless, polyglot, the balanced
openings): games 2k and 2k+1 play opening k with colours swapped, and the pentanomial
model counts such a pair as one sample of five outcomes (pair scores 0, 1/2, 1, 3/2, 2).
After every game the log-likelihood ratio of the generalised SPRT (each hypothesis's
maximum-likelihood distribution of the outcomes with the hypothesis's mean score) is
compared with the bounds log(beta / (1 - alpha)) and log((1 - beta) / alpha); the test
stops by itself when it crosses one. The games still being played then are finished and
recorded, but the decision is the one at the crossing: a resumed run or --status reports
it and plays no more.

OUTDIR/results.txt holds the configuration and one line per finished game; a run with the
same OUTDIR resumes from it (and refuses other settings), so a test can be stopped and
continued at any time. The games' PGN go to OUTDIR/games.pgn.
"""
import argparse
import concurrent.futures
import json
import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

# ---------------------------------------------------------------------------------------
# The statistics


def elo_to_score(elo):
    """Expected score of the logistic model for an Elo difference."""
    return 1.0 / (1.0 + 10.0 ** (-elo / 400.0))


def score_to_elo(s):
    if s <= 0.0:
        return float("-inf")
    if s >= 1.0:
        return float("inf")
    return -400.0 * math.log10(1.0 / s - 1.0)


def bounds(alpha, beta):
    """(lower, upper) bounds of the log-likelihood ratio: H0 below, H1 above."""
    return math.log(beta / (1.0 - alpha)), math.log((1.0 - beta) / alpha)


def outcomes(model):
    """The score of each outcome, as a share of the most: a game or a pair of games."""
    return [0.0, 0.5, 1.0] if model == "trinomial" else [0.0, 0.25, 0.5, 0.75, 1.0]


def _frequencies(counts):
    # An outcome not seen yet gets a small count, so that a few games do not make the
    # maximum-likelihood problem degenerate (the choice of fishtest).
    regular = [c if c > 0 else 1e-3 for c in counts]
    total = sum(regular)
    return [c / total for c in regular], sum(counts)


def constrained_mle(freq, scores, s):
    """The distribution nearest to freq (maximum likelihood) whose mean score is s."""
    # p_i = f_i / (1 + l (a_i - s)), with l the root of sum f_i (a_i - s) / (1 + l (a_i - s))
    # on the interval where every denominator stays positive; the sum falls with l.
    d = [a - s for a in scores]
    lo = -1.0 / max(d) + 1e-12 if max(d) > 0 else -1e9
    hi = -1.0 / min(d) - 1e-12 if min(d) < 0 else 1e9

    def g(lam):
        return sum(f * x / (1.0 + lam * x) for f, x in zip(freq, d))

    for _ in range(200):
        mid = (lo + hi) / 2.0
        if g(mid) > 0:
            lo = mid
        else:
            hi = mid
    lam = (lo + hi) / 2.0
    return [f / (1.0 + lam * x) for f, x in zip(freq, d)]


def llr(counts, elo0, elo1, model):
    """The log-likelihood ratio of H1 (elo1) against H0 (elo0) for outcome counts (worst
    first: losses, draws, wins; or pairs scoring 0 .. 2)."""
    scores = outcomes(model)
    freq, n = _frequencies(counts)
    if n == 0:
        return 0.0
    p0 = constrained_mle(freq, scores, elo_to_score(elo0))
    p1 = constrained_mle(freq, scores, elo_to_score(elo1))
    return sum(c * math.log(a / b) for c, a, b in zip(counts, p1, p0) if c > 0)


def llr_normal(counts, elo0, elo1, model):
    """The same by the normal approximation, n (s1 - s0) (2 m - s0 - s1) / (2 v)."""
    scores = outcomes(model)
    n = sum(counts)
    m = sum(c * a for c, a in zip(counts, scores)) / n
    v = sum(c * a * a for c, a in zip(counts, scores)) / n - m * m
    s0, s1 = elo_to_score(elo0), elo_to_score(elo1)
    return n * (s1 - s0) * (2 * m - s0 - s1) / (2 * v)


def elo_interval(counts, model):
    """(Elo, lower, upper): the score's Elo and its 95 % interval."""
    scores = outcomes(model)
    n = sum(counts)
    m = sum(c * a for c, a in zip(counts, scores)) / n
    v = sum(c * a * a for c, a in zip(counts, scores)) / n - m * m
    half = 1.96 * math.sqrt(max(v, 0.0) / n)
    return score_to_elo(m), score_to_elo(m - half), score_to_elo(m + half)


def tally(results, model):
    """Outcome counts from {index: score of the engine under test}; a pair counts only
    when both of its games are done."""
    if model == "trinomial":
        counts = [0, 0, 0]
        for s in results.values():
            counts[int(round(2 * s))] += 1
        return counts
    counts = [0, 0, 0, 0, 0]
    for i, s in results.items():
        if i % 2 == 0 and i + 1 in results:
            counts[int(round(2 * (s + results[i + 1])))] += 1
    return counts


# ---------------------------------------------------------------------------------------
# The games

RESULTS = "results.txt"


def read_results(path):
    """(configuration, {index: (score, on_time)}) of a results file."""
    config, results = None, {}
    for line in open(path):
        if line.startswith("# config "):
            config = json.loads(line[len("# config "):])
        elif line.strip() and not line.startswith("#"):
            index, score, on_time = line.split()
            results[int(index)] = (float(score), on_time == "1")
    return config, results


def status(config, results):
    model = config["model"]
    scores = {i: s for i, (s, _) in results.items()}
    counts = tally(scores, model)
    lower, upper = bounds(config["alpha"], config["beta"])
    value = llr(counts, config["elo0"], config["elo1"], model)
    games = len(results)
    w = sum(1 for s in scores.values() if s == 1.0)
    d = sum(1 for s in scores.values() if s == 0.5)
    verdict = ("H1 accepted (passed)" if value >= upper else
               "H0 accepted (failed)" if value <= lower else
               "H0 accepted at the cap (failed)" if games >= config["max_games"] else
               "undecided")
    line = (f"games {games} (+{w} ={d} -{games - w - d}), {model} {counts}, "
            f"LLR {value:.2f} ({lower:.2f}, {upper:.2f}) [{config['elo0']:g}, "
            f"{config['elo1']:g}]")
    if sum(counts) > 1:
        e, lo, hi = elo_interval(counts, model)
        line += f", Elo {e:+.1f} (95%: {lo:+.1f} .. {hi:+.1f})"
    lost_time = sum(1 for s, t in results.values() if t and s == 0.0)
    line += f", lost on time {lost_time}: {verdict}"
    return line, value <= lower or value >= upper or games >= config["max_games"]


def decision(config, results):
    """(line, done) of the test: as status() while no bound was crossed; once one was, the
    state at the game that crossed it, in the order the games finished (results' order).
    Games that were still being played then finish afterwards and may move the ratio back
    inside the bounds; they do not undo the decision."""
    model = config["model"]
    lower, upper = bounds(config["alpha"], config["beta"])
    seen, counts = {}, [0] * len(outcomes(model))
    for n, (i, (s, t)) in enumerate(results.items(), start=1):
        seen[i] = (s, t)
        if model == "trinomial":
            counts[int(round(2 * s))] += 1
        elif i ^ 1 in seen:
            counts[int(round(2 * (s + seen[i ^ 1][0])))] += 1
        else:
            continue
        value = llr(counts, config["elo0"], config["elo1"], model)
        if value <= lower or value >= upper or n >= config["max_games"]:
            line, _ = status(config, seen)
            if n < len(results):
                line += f" at game {n}; {len(results) - n} more finished after it"
            return line, True
    return status(config, results)


def game_settings(args, config):
    """What tools/match.py's play() reads of one game: the engine under test against the
    baseline as a second sach, both with the same options."""
    return argparse.Namespace(out=args.out, tc=args.tc, inc=args.inc, engine=config["engine"],
                              options=args.options, opponent="sach:" + args.options,
                              opponent_engine=config["baseline"], protocol="uci",
                              variant="normal")


def run(args):
    import match  # tools/match.py: one game through xboard

    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, RESULTS)
    config = {"engine": os.path.abspath(args.engine), "baseline": os.path.abspath(args.baseline),
              "options": args.options, "elo0": args.elo0, "elo1": args.elo1,
              "alpha": args.alpha, "beta": args.beta, "model": args.model, "tc": args.tc,
              "inc": args.inc, "max_games": args.max_games}
    results = {}
    if os.path.exists(path):
        old, results = read_results(path)
        if old != config:
            raise SystemExit(f"sprt: {path} holds another test: {json.dumps(old)}")
    else:
        with open(path, "w") as f:
            f.write("# config " + json.dumps(config) + "\n# index score on_time\n")
    line, done = decision(config, results)
    print(line, flush=True)
    if done:
        return
    decided = False  # a bound was crossed: no more games are started
    game_args = game_settings(args, config)
    book = match.openings()
    todo = (i for i in range(args.max_games) if i not in results)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
        running = set()
        while True:
            while not decided and len(running) < args.parallel:
                i = next(todo, None)
                if i is None:
                    break
                running.add(pool.submit(match.play, game_args, i, book[(i // 2) % len(book)]))
            if not running:
                break
            finished, running = concurrent.futures.wait(
                running, return_when=concurrent.futures.FIRST_COMPLETED)
            for f in finished:
                index, score, on_time, _, text = f.result()
                gamedir = os.path.join(args.out, f"game-{index:03d}")
                if score is None:
                    print(f"game {index}: no result, kept in {gamedir}", flush=True)
                    continue
                with open(os.path.join(args.out, "games.pgn"), "a") as pgn:
                    side = "White" if index % 2 == 0 else "Black"
                    pgn.write(f"% game {index}: the engine under test is {side}\n")
                    pgn.write(text.rstrip() + "\n\n")
                with open(path, "a") as f2:
                    f2.write(f"{index} {score:g} {int(on_time)}\n")
                shutil.rmtree(gamedir, ignore_errors=True)
                results[index] = (score, on_time)
                if decided:
                    print(f"game {index}: {score:g}; after the decision", flush=True)
                    continue
                line, decided = status(config, results)
                print(f"game {index}: {score:g}; {line}", flush=True)
    print(decision(config, results)[0])


def main():
    p = argparse.ArgumentParser(description="SPRT of sach-uci against a baseline")
    p.add_argument("out")
    p.add_argument("--engine", default="build/sach-uci")
    p.add_argument("--baseline")
    p.add_argument("--options", default="")
    p.add_argument("--elo0", type=float, default=0.0)
    p.add_argument("--elo1", type=float, default=10.0)
    p.add_argument("--alpha", type=float, default=0.05)
    p.add_argument("--beta", type=float, default=0.05)
    p.add_argument("--model", choices=["pentanomial", "trinomial"], default="pentanomial")
    p.add_argument("--tc", type=float, default=8.0)
    p.add_argument("--inc", type=float, default=0.08)
    p.add_argument("--parallel", type=int, default=6)
    p.add_argument("--max-games", type=int, default=8000)
    p.add_argument("--status", action="store_true", help="print the state of OUTDIR and end")
    args = p.parse_args()
    args.out = os.path.abspath(args.out)
    if args.status:
        path = os.path.join(args.out, RESULTS)
        if not os.path.exists(path):
            raise SystemExit(f"sprt: no {path}")
        config, results = read_results(path)
        print(decision(config, results)[0])
        return
    if not args.baseline:
        p.error("--baseline is required")
    if not 0 < args.alpha < 1 or not 0 < args.beta < 1 or args.elo1 <= args.elo0:
        p.error("need 0 < alpha, beta < 1 and elo0 < elo1")
    if args.max_games < 2 or args.max_games % 2:
        p.error("--max-games must be even and at least 2 (games come in pairs)")
    run(args)


if __name__ == "__main__":
    main()
