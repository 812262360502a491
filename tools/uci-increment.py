#!/usr/bin/env python3
"""Puts the increment back into every `go` that polyglot sends a UCI engine.

usage: tools/uci-increment.py INC_MS LOG [NAME=VALUE...] -- ENGINE [ARGS...]

Debian's polyglot 2.0.4 drops a fractional increment (10 s + 0.1 s reaches the engine as
winc 0), so this adapter sits between polyglot and the engine: it passes every line
through and sets winc and binc of each go that carries a clock to INC_MS. The engine's
answers go back unchanged and, with the commands, into LOG (one line each, "<" for a
command, ">" for an answer), for the time each move took against its budget.
"""
import subprocess
import sys
import threading


def main(argv):
    if "--" not in argv or argv.index("--") < 2 or argv.index("--") == len(argv) - 1:
        sys.stderr.write(__doc__)
        return 2
    sep = argv.index("--")
    inc, log_path, command = argv[0], argv[1], argv[sep + 1:]
    settings = [a.split("=", 1) for a in argv[2:sep] if "=" in a]
    log = open(log_path, "a", buffering=1)
    lock = threading.Lock()
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             bufsize=0)

    def answers():
        for raw in iter(child.stdout.readline, b""):
            sys.stdout.buffer.write(raw)
            sys.stdout.buffer.flush()
            with lock:
                log.write("> " + raw.decode(errors="replace"))

    reader = threading.Thread(target=answers, daemon=True)
    reader.start()
    for raw in iter(sys.stdin.buffer.readline, b""):
        words = raw.decode(errors="replace").split()
        if words and words[0] == "go" and ("wtime" in words or "btime" in words):
            for key in ("winc", "binc"):
                if key in words:
                    i = words.index(key)
                    if i + 1 < len(words):
                        words[i + 1] = inc
                else:
                    words += [key, inc]
            raw = (" ".join(words) + "\n").encode()
        if words and words[0] == "isready" and settings:
            raw = b"".join(f"setoption name {n} value {v}\n".encode() for n, v in settings) + raw
            settings = []
        with lock:
            for line in raw.decode(errors="replace").splitlines():
                log.write("< " + line + "\n")
        try:
            child.stdin.write(raw)
            child.stdin.flush()
        except BrokenPipeError:
            break
    try:
        child.stdin.close()
    except BrokenPipeError:
        pass
    child.wait()
    reader.join(timeout=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
