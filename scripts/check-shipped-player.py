#!/usr/bin/env python3
"""Checks that the shipped korva-player links no check-scene code.

The check scenes, their builders and their scripts (Tests/CheckScenes) are libraries named korva_check_*; only the
check runs link them (korva-check-player, korva-build-data's check options, the tests). This fails when korva-player
reaches any of them through its links, directly or through another library, and names the chain of links.

Usage:
  scripts/check-shipped-player.py [BUILD_DIR]   (default build tree: build/tests-asan)

The build tree must be configured already; CMake's link graph is written into BUILD_DIR/shipped-player (re-running
the configure step on that tree, which takes a few seconds).
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHIPPED = "korva-player"
CHECK_ONLY = re.compile(r"^korva_check_")

NODE_LINE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
EDGE_LINE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')


def link_graph(build_dir):
    """Returns the tree's links as a map from each target's name to the names it links."""
    out_dir = os.path.join(build_dir, "shipped-player")
    os.makedirs(out_dir, exist_ok=True)
    dot = os.path.join(out_dir, "korva.dot")
    result = subprocess.run(["cmake", "--graphviz=" + dot, build_dir], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0 or not os.path.exists(dot):
        sys.exit("check-shipped-player: cmake could not write the link graph of %s:\n%s" % (build_dir, result.stderr))
    with open(dot, encoding="utf-8") as graph:
        lines = graph.readlines()
    names = {}
    for line in lines:
        node = NODE_LINE.match(line)
        if node:
            names[node.group(1)] = node.group(2)
    links = {}
    for line in lines:
        edge = EDGE_LINE.match(line)
        if edge and edge.group(1) in names and edge.group(2) in names:
            links.setdefault(names[edge.group(1)], set()).add(names[edge.group(2)])
    return links


def check_only_chains(links, start):
    """Returns, for each check-only library `start` reaches, the chain of links from `start` to it."""
    chains = {}
    seen = {start}
    queue = [[start]]
    while queue:
        chain = queue.pop(0)
        for linked in sorted(links.get(chain[-1], ())):
            if linked in seen:
                continue
            seen.add(linked)
            if CHECK_ONLY.match(linked):
                chains[linked] = chain + [linked]
            queue.append(chain + [linked])
    return chains


def main(args):
    if len(args) > 1 or (args and args[0].startswith("-")):
        sys.exit(__doc__)
    build_dir = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "tests-asan"))
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        sys.exit("check-shipped-player: %s is not a configured build tree" % build_dir)
    links = link_graph(build_dir)
    if SHIPPED not in links:
        sys.exit("check-shipped-player: the link graph of %s has no %s" % (build_dir, SHIPPED))
    chains = check_only_chains(links, SHIPPED)
    for library, chain in sorted(chains.items()):
        print("check-shipped-player: %s links the check-only library %s (%s); only the check runs may link it "
              "(Tests/CheckScenes)" % (SHIPPED, library, " -> ".join(chain)), file=sys.stderr)
    if chains:
        return 1
    print("check-shipped-player: %s links no check-scene code" % SHIPPED)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
