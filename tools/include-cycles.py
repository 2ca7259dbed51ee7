#!/usr/bin/env python3
"""Follows the "app/..." includes among the files of app/ and prints each include cycle (a group
of files that reach one another through their includes), or "no cycle". A header and its source
count as one file; with --folders each folder of app/ counts as one.
Usage: tools/include-cycles.py [--folders] [repository root]; exits 1 on a cycle."""
import pathlib
import re
import sys

args = sys.argv[1:]
folders = "--folders" in args
args = [a for a in args if a != "--folders"]
root = pathlib.Path(args[0] if args else ".")
files = {str(p.relative_to(root)): p for p in (root / "app").rglob("*") if p.suffix in (".h", ".cpp")}
include = re.compile(r'^\s*#\s*include\s+"(app/[^"]+)"', re.M)


def unit(name):
    return name.rsplit("/", 1)[0] if folders else name.rsplit(".", 1)[0]


graph = {}
for name, path in files.items():
    targets = graph.setdefault(unit(name), set())
    for target in include.findall(path.read_text()):
        if target in files and unit(target) != unit(name):
            targets.add(unit(target))

# Tarjan's strongly connected components.
index, low, stack, on_stack, cycles = {}, {}, [], set(), []


def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on_stack.add(v)
    for w in graph.get(v, ()):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        group = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            group.append(w)
            if w == v:
                break
        if len(group) > 1:
            cycles.append(sorted(group))


sys.setrecursionlimit(10000)
for v in sorted(graph):
    if v not in index:
        visit(v)
for group in cycles:
    print(f"cycle of {len(group)}: " + " ".join(group))
if not cycles:
    print("no cycle")
sys.exit(1 if cycles else 0)
