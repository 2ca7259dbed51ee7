#!/usr/bin/env python3
"""Follows the "app/..." includes among the files of app/ and prints each include cycle (a group
of files that reach one another through their includes), or "no cycle". A header and its source
count as one file. Usage: tools/include-cycles.py [repository root]; exits 1 on a cycle."""
import re, sys, pathlib
root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
files = {str(p.relative_to(root)): p for p in (root / "app").rglob("*") if p.suffix in (".h", ".cpp")}
inc = re.compile(r'^\s*#\s*include\s+"(app/[^"]+)"', re.M)
edges = {f: [t for t in inc.findall(p.read_text()) if t in files] for f, p in files.items()}
unit = lambda f: f.rsplit(".", 1)[0]
graph = {}
for f, ts in edges.items():
    graph.setdefault(unit(f), set()).update(unit(t) for t in ts if unit(t) != unit(f))
index, low, stack, on, out, n = {}, {}, [], set(), [], [0]
def visit(v):
    index[v] = low[v] = n[0]; n[0] += 1; stack.append(v); on.add(v)
    for w in graph.get(v, ()):
        if w not in index: visit(w); low[v] = min(low[v], low[w])
        elif w in on: low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v: break
        if len(comp) > 1: out.append(sorted(comp))
sys.setrecursionlimit(10000)
for v in sorted(graph):
    if v not in index: visit(v)
for comp in out: print(f"cycle of {len(comp)}: " + " ".join(comp))
if not out: print("no cycle")
sys.exit(1 if out else 0)
