#!/usr/bin/env python3
"""Plays sach-uci against an opponent through xboard and reports the score.

usage: tools/match.py OUTDIR OPPONENT GAMES [options]

  OPPONENT   exact (sach-uci with Search exact), fairymax, hoichess, phalanx, glaurung,
             toga2, ethereal-chess,
             sach:OPTIONS (sach-uci with its own options, e.g. sach:Threads=8), or
             stockfish:ELO (Stockfish at UCI_Elo ELO, stockfish alone at full strength)
  --engine PATH       sach-uci (default build/sach-uci)
  --options OPTS      options of the engine under test, "Name=value,..." (default none)
  --opponent-engine PATH  another sach-uci for the opponents exact and sach:OPTIONS
  --tc SECONDS        base time (default 10)
  --inc SECONDS       increment (default 0.1)
  --parallel N        games at once (default 6)
  --first N           first opening of the file (default 0)
  --protocol P        how the engine under test speaks to xboard: uci (default, through
                      polyglot) or xboard (the program's own xboard protocol, --engine
                      then names sach-xboard)
  --variant V         normal (default) or fischerandom: Chess960, game 2k and 2k+1 from
                      start position (389 k + 7) mod 960 with colours swapped, no openings
  --resume            keep the games of OUTDIR that have a result and play only the rest
                      (a stopped match goes on where it stopped; GAMES may grow)

Every game is one xboard run headless under xvfb-run (-noGUI), in a process group of its
own that is ended when the game is over. Game 2k and 2k+1 play opening k of
/work/shared/match-openings.txt (moves from the standard start) with colours swapped.
UCI engines reach xboard through polyglot and tools/uci-increment.py, which hands them the
increment polyglot leaves out and logs their lines. The report: wins, draws, losses of
the engine under test, its score with a 95 % interval and the Elo difference that implies,
games lost on time, and from its log the depth per move and the share of its budget
each move used.
"""
import concurrent.futures
import math
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OPENINGS = "/work/shared/match-openings.txt"


def openings():
    out = []
    for line in open(OPENINGS):
        if line.startswith("#") or not line.strip():
            continue
        fields = line.rstrip("\n").split("\t")
        out.append(fields[1].split() if len(fields) > 1 else [])
    return out


def opening_pgn(moves, path):
    text = '[Event "opening"]\n[Site "?"]\n[Date "?"]\n[Round "?"]\n[White "?"]\n' \
           '[Black "?"]\n[Result "*"]\n\n'
    for i, m in enumerate(moves):
        if i % 2 == 0:
            text += f"{i // 2 + 1}. "
        text += m + " "
    text += "*\n"
    open(path, "w").write(text)


def uci_command(engine, inc_ms, log, options):
    # The options go through the adapter: polyglot passes some (Threads) on to no engine.
    settings = " ".join(shlex.quote(o) for o in options.split(",") if o)
    return f"python3 {HERE}/uci-increment.py {inc_ms} {log} {settings} -- {engine}"


def player(kind, engine, options, inc_ms, gamedir, tag):
    """(command, is_uci, options for xboard) of one side."""
    log = f"{gamedir}/{tag}.log"
    if kind == "sach":
        return uci_command(engine, inc_ms, log, options), True, ""
    if kind == "exact":
        return uci_command(engine, inc_ms, log, "Search=exact"), True, ""
    if kind.startswith("sach:"):
        return uci_command(engine, inc_ms, log, kind[5:]), True, ""
    if kind == "fairymax":
        # fairymax 5.0b now and then crashes after xboard's "computer" command.
        wrapper = f"{gamedir}/fairymax.sh"
        open(wrapper, "w").write(
            "#!/bin/sh\ntrap '' INT\n"
            f"grep --line-buffered -vx computer | /usr/games/fairymax 2>>{gamedir}/fairymax.err\n")
        os.chmod(wrapper, 0o755)
        return wrapper, False, ""
    if kind == "stockfish" or kind.startswith("stockfish:"):
        elo = kind.partition(":")[2]
        settings = f"UCI_LimitStrength=true,UCI_Elo={elo}" if elo else ""
        return uci_command("/usr/games/stockfish", inc_ms, log, settings), True, ""
    if kind == "hoichess":
        return "/usr/games/hoichess -x", False, ""
    if kind == "phalanx":
        return "/usr/games/phalanx -l- -b- -p-", False, ""
    if kind == "glaurung":
        return uci_command("/usr/games/glaurung", inc_ms, log, "Threads=1"), True, ""
    if kind == "toga2":
        return uci_command("/usr/games/toga2", inc_ms, log, ""), True, ""
    if kind == "ethereal-chess":
        # Debian's Ethereal 12 dies on any SyzygyPath (its tablebase code is not linked in),
        # and polyglot always sets one.
        wrapper = f"{gamedir}/ethereal.sh"
        open(wrapper, "w").write("#!/bin/sh\ngrep --line-buffered -v '^setoption name SyzygyPath'"
                                 " | /usr/games/ethereal-chess\n")
        os.chmod(wrapper, 0o755)
        return uci_command(wrapper, inc_ms, log, ""), True, ""
    raise SystemExit(f"unknown opponent {kind}")


def result_of(pgn):
    try:
        text = open(pgn, errors="replace").read()
    except OSError:
        return None, ""
    m = re.search(r'\[Result "(1-0|0-1|1/2-1/2)"\]', text)
    return (m.group(1) if m else None), text


def outcome(index, sach_white, result, text):
    score = None
    if result:
        score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result]
        if not sach_white:
            score = 1.0 - score
    on_time = bool(re.search(r"time forfeit|flag fell|wins on time|loses on time|on time",
                             text, re.I))
    return index, score, on_time, sach_white, text


def play(args, index, moves):
    gamedir = os.path.join(args.out, f"game-{index:03d}")
    if getattr(args, "resume", False):  # sprt.py's settings have none
        result, text = result_of(f"{gamedir}/game.pgn")
        if result:
            return outcome(index, index % 2 == 0, result, text)
    os.makedirs(gamedir, exist_ok=True)
    pgn = f"{gamedir}/game.pgn"
    if os.path.exists(pgn):
        os.remove(pgn)
    opening_pgn(moves, f"{gamedir}/opening.pgn")
    inc_ms = str(round(args.inc * 1000))
    sach_white = index % 2 == 0
    if args.protocol == "xboard":
        # The options as xboard hands them to the engine's feature options.
        me = args.engine, False, args.options
    else:
        me = player("sach", args.engine, args.options, inc_ms, gamedir, "sach")
    them = player(args.opponent, args.opponent_engine or args.engine, "", inc_ms, gamedir,
                  "opponent")
    first, second = (me, them) if sach_white else (them, me)
    cmd = ["xvfb-run", "-a", "/usr/games/xboard", "-noGUI", "-fcp", first[0], "-scp", second[0],
           "-fd", gamedir, "-sd", gamedir, "-matchGames", "1", "-tc", f"0:{args.tc:g}"
           if args.tc >= 1 else "0:01", "-inc", f"{args.inc:g}", "-saveGameFile", pgn,
           "-ponderNextMove", "false", "-debugMode", "true", "-nameOfDebugFile",
           f"{gamedir}/xboard.debug",
           # Without it xboard lets a side play on with its flag fallen: no game is lost
           # on time, however long a move takes.
           "-autoCallFlag", "true"]
    if args.variant == "fischerandom":
        cmd += ["-variant", "fischerandom", "-defaultFrcPosition",
                str((389 * (index // 2) + 7) % 960)]
    else:
        cmd += ["-loadGameFile", f"{gamedir}/opening.pgn"]
    for flag, side in (("-f", first), ("-s", second)):
        if side[1]:
            cmd.append(flag + "UCI")
        if side[2]:
            cmd += [("-firstOptions" if flag == "-f" else "-secondOptions"), side[2]]
    with open(f"{gamedir}/xboard.log", "w") as log:
        env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/games")
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True, env=env)
    deadline = time.time() + 2 * (args.tc + 300 * args.inc) + 120
    result = None
    while time.time() < deadline:
        result, _ = result_of(pgn)
        if result or proc.poll() is not None:
            break
        time.sleep(1)
    time.sleep(0.5)
    result, text = result_of(pgn)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        time.sleep(0.5)
    proc.wait()
    return outcome(index, sach_white, result, text)


def elo(s):
    if s <= 0 or s >= 1:
        return float("inf") if s >= 1 else float("-inf")
    return -400 * math.log10(1 / s - 1)


def main():
    import argparse
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("opponent")
    p.add_argument("games", type=int)
    p.add_argument("--engine", default="build/sach-uci")
    p.add_argument("--options", default="")
    p.add_argument("--opponent-engine", default="")
    p.add_argument("--tc", type=float, default=10)
    p.add_argument("--inc", type=float, default=0.1)
    p.add_argument("--parallel", type=int, default=6)
    p.add_argument("--first", type=int, default=0)
    p.add_argument("--protocol", choices=["uci", "xboard"], default="uci")
    p.add_argument("--variant", choices=["normal", "fischerandom"], default="normal")
    p.add_argument("--resume", action="store_true")
    args = p.parse_args()
    args.engine = os.path.abspath(args.engine)
    if args.opponent_engine:
        args.opponent_engine = os.path.abspath(args.opponent_engine)
    args.out = os.path.abspath(args.out)
    os.makedirs(args.out, exist_ok=True)
    book = openings()
    jobs = [(i, book[(args.first + i // 2) % len(book)]) for i in range(args.games)]
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
        for index, score, on_time, white, text in pool.map(lambda j: play(args, *j), jobs):
            results.append((index, score, on_time, white, text))
            mark = "?" if score is None else {1.0: "1", 0.5: "=", 0.0: "0"}[score]
            print(f"game {index:3d} ({'white' if white else 'black'}): {mark}"
                  f"{' (on time)' if on_time else ''}", flush=True)
    report(args, results)


def report(args, results):
    scores = [r[1] for r in results if r[1] is not None]
    n = len(scores)
    w, d = scores.count(1.0), scores.count(0.5)
    lost_time = sum(1 for r in results if r[2] and r[1] == 0.0)
    won_time = sum(1 for r in results if r[2] and r[1] == 1.0)
    print(f"\nsach-uci {args.options or '(defaults)'} vs {args.opponent}, {args.tc:g} s + "
          f"{args.inc:g} s: {n} of {len(results)} games finished")
    if n:
        s = sum(scores) / n
        sd = statistics.pstdev(scores) if n > 1 else 0.0
        half = 1.96 * sd / math.sqrt(n)
        print(f"  +{w} ={d} -{n - w - d}, score {100 * s:.1f}% "
              f"(95%: {100 * max(0, s - half):.1f}..{100 * min(1, s + half):.1f}), "
              f"Elo {elo(s):+.0f} ({elo(max(1e-9, s - half)):+.0f}..{elo(min(1 - 1e-9, s + half)):+.0f})")
    print(f"  games lost on time: {lost_time}, won on time: {won_time}")
    used, depth = [], []
    for i in range(len(results)):
        log = os.path.join(args.out, f"game-{results[i][0]:03d}", "sach.log")
        if not os.path.exists(log):
            continue
        for line in open(log, errors="replace"):
            m = re.match(r"> info string time (\d+) ms of budget (\d+) ms, limit (\d+) ms, "
                         r"depth (\d+)", line)
            if m:
                t, soft, hard, dep = map(int, m.groups())
                used.append(t / soft)
                depth.append(dep)
    if used:
        print(f"  moves: {len(used)}, median depth {statistics.median(depth):g}, "
              f"median share of budget used {statistics.median(used):.2f}, "
              f"quartiles {statistics.quantiles(used, n=4)[0]:.2f}..{statistics.quantiles(used, n=4)[2]:.2f}")


if __name__ == "__main__":
    main()
