#!/usr/bin/env python3
"""Checks the link edges between our korva_* libraries against the allowed list in cmake/LinkEdges.txt.

Each library links only libraries below it (ARCHITECTURE.md). The edges are read from CMake's graph output of a
configured build tree (public, private and interface links alike; executables are left out, since they may link
anything). An edge that is not in the allowed list fails the check with a line naming it; an allowed edge that the
graph no longer has is reported so that the list can shrink with the code.

Usage:
  scripts/check-link-edges.py [BUILD_DIR]            check (default build tree: build/tests-asan)
  scripts/check-link-edges.py --update [BUILD_DIR]   rewrite the list from the graph, keeping its comments
  scripts/check-link-edges.py --list [BUILD_DIR]     print the graph's edges, one "from -> to" a line

The build tree must be configured already; the graph is written into BUILD_DIR/link-edges (re-running CMake's
configure step on that tree, which takes a few seconds).
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOWED_FILE = os.path.join(ROOT, "cmake", "LinkEdges.txt")

NODE_LINE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)",\s*shape\s*=\s*(\w+)')
EDGE_LINE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
# Executables and custom targets (egg, box) may link any library; only library-to-library edges are layered.
NOT_LIBRARY_SHAPES = {"egg", "box"}


def graph_edges(build_dir):
    """Returns the set of (from, to) edges between korva_* libraries in the tree's link graph."""
    out_dir = os.path.join(build_dir, "link-edges")
    os.makedirs(out_dir, exist_ok=True)
    dot = os.path.join(out_dir, "korva.dot")
    result = subprocess.run(["cmake", "--graphviz=" + dot, build_dir], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0 or not os.path.exists(dot):
        sys.exit("check-link-edges: cmake could not write the link graph of %s:\n%s" % (build_dir, result.stderr))
    names = {}
    edges = set()
    with open(dot, encoding="utf-8") as graph:
        lines = graph.readlines()
    for line in lines:
        node = NODE_LINE.match(line)
        if node and node.group(3) not in NOT_LIBRARY_SHAPES and node.group(2).startswith("korva_"):
            names[node.group(1)] = node.group(2)
    for line in lines:
        edge = EDGE_LINE.match(line)
        if edge and edge.group(1) in names and edge.group(2) in names:
            edges.add((names[edge.group(1)], names[edge.group(2)]))
    if not names:
        sys.exit("check-link-edges: the link graph of %s names no korva_* library" % build_dir)
    return edges


def read_allowed():
    """Returns the list file's lines and its set of allowed edges; '#' starts a comment."""
    with open(ALLOWED_FILE, encoding="utf-8") as listing:
        lines = listing.read().splitlines()
    allowed = set()
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        parts = [part.strip() for part in text.split("->")]
        if len(parts) != 2 or not all(parts):
            sys.exit("check-link-edges: %s:%d: expected \"from -> to\", got %r" % (ALLOWED_FILE, number, line))
        allowed.add((parts[0], parts[1]))
    return lines, allowed


def update(edges):
    """Rewrites the list: comment lines and comments on kept edges stay, gone edges go, new edges are added."""
    lines, _ = read_allowed() if os.path.exists(ALLOWED_FILE) else ([], set())
    kept = []
    listed = set()
    for line in lines:
        text = line.split("#", 1)[0].strip()
        if not text:
            kept.append(line)
            continue
        edge = tuple(part.strip() for part in text.split("->"))
        if edge in edges:
            kept.append(line)
            listed.add(edge)
    kept.extend("%s -> %s" % edge for edge in sorted(edges - listed))
    with open(ALLOWED_FILE, "w", encoding="utf-8") as listing:
        listing.write("\n".join(kept) + "\n")
    print("check-link-edges: wrote %d edges to %s" % (len(edges), ALLOWED_FILE))


def main(args):
    mode = "check"
    if args and args[0] in ("--update", "--list"):
        mode = args.pop(0)[2:]
    if len(args) > 1 or (args and args[0].startswith("-")):
        sys.exit(__doc__)
    build_dir = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "tests-asan"))
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        sys.exit("check-link-edges: %s is not a configured build tree" % build_dir)
    edges = graph_edges(build_dir)
    if mode == "list":
        for edge in sorted(edges):
            print("%s -> %s" % edge)
        return 0
    if mode == "update":
        update(edges)
        return 0
    _, allowed = read_allowed()
    for edge in sorted(allowed - edges):
        print("check-link-edges: allowed link %s -> %s is gone; remove it from cmake/LinkEdges.txt" % edge)
    new = sorted(edges - allowed)
    for edge in new:
        print("check-link-edges: upward link %s -> %s is not allowed; see ARCHITECTURE.md (a new link to a lower "
              "library goes into cmake/LinkEdges.txt)" % edge, file=sys.stderr)
    if new:
        return 1
    print("check-link-edges: %d link edges, all allowed" % len(edges))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
