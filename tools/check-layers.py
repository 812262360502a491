#!/usr/bin/env python3
"""Checks the layers of src/: a file includes only its own folder or the folders below it,
and no files include each other in a circle.

The layers, lowest first: board, eval, search, engine, game, protocol.

usage: tools/check-layers.py [--report] [SRC]
Prints each include that runs up and each cycle; status 1 when there is any, 2 on bad
arguments. --report also prints the folders' include counts."""

import os
import re
import sys

LAYERS = ["board", "eval", "search", "engine", "game", "protocol"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def usage(message):
    print(f"check-layers: {message}", file=sys.stderr)
    print("usage: tools/check-layers.py [--report] [SRC]", file=sys.stderr)
    sys.exit(2)


def read_includes(src):
    """Every source under src: its path relative to src and the quoted includes it names."""
    files = {}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                files[rel] = [m.group(1) for m in map(INCLUDE.match, f) if m]
    return files


def layer_of(rel):
    top = rel.split("/")[0]
    return LAYERS.index(top) if top in LAYERS else None


def module_of(rel):
    return os.path.splitext(rel)[0]


def find_cycles(files):
    """The include cycles among the modules (a header and its source are one module), each
    once, as lists of modules: strongly connected components of more than one module."""
    graph = {}
    for f, inc in files.items():
        targets = graph.setdefault(module_of(f), [])
        targets += [module_of(i) for i in inc if i in files and module_of(i) != module_of(f)]
    index, low, stack, on_stack, cycles = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        # Tarjan's algorithm, iterative so that a deep chain cannot overflow the stack.
        work = [(v, iter(graph[v]))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        w = stack.pop()
                        on_stack.discard(w)
                        component.append(w)
                        if w == node:
                            break
                    if len(component) > 1:
                        cycles.append(sorted(component))
            elif child not in index:
                index[child] = low[child] = counter[0]
                counter[0] += 1
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(graph[child])))
            elif child in on_stack:
                low[node] = min(low[node], index[child])

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return cycles


def main(argv):
    report = False
    args = []
    for a in argv:
        if a == "--report":
            report = True
        elif a.startswith("-"):
            usage(f"unknown option {a}")
        else:
            args.append(a)
    if len(args) > 1:
        usage("at most one folder")
    src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        usage(f"{src} is no folder")

    files = read_includes(src)
    faults = 0
    counts = {}
    for rel, includes in sorted(files.items()):
        own = layer_of(rel)
        if own is None:
            print(f"{rel}: not in a layer folder ({', '.join(LAYERS)})")
            faults += 1
            continue
        for inc in includes:
            if inc not in files:
                continue  # a header of a test or tool folder, or a system one in quotes
            target = layer_of(inc)
            key = (LAYERS[own], LAYERS[target])
            counts[key] = counts.get(key, 0) + 1
            if target is not None and target > own:
                print(f"{rel}: includes {inc}, a layer above ({LAYERS[own]} < {LAYERS[target]})")
                faults += 1
    for cycle in find_cycles(files):
        print("include cycle: " + " -> ".join(cycle))
        faults += 1
    if report:
        for (a, b), n in sorted(counts.items(), key=lambda kv: (LAYERS.index(kv[0][0]), LAYERS.index(kv[0][1]))):
            print(f"{a} -> {b}: {n}")
    print(f"{len(files)} files, {faults} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
