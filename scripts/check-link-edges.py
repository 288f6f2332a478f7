#!/usr/bin/env python3
"""Checks the layering of our korva_* libraries: their link edges, their includes and their folders.

Each library links only libraries below it (ARCHITECTURE.md). The edges are read from CMake's graph output of a
configured build tree (public, private and interface links alike; executables are left out, since they may link
anything). An edge that is not in the allowed list (cmake/LinkEdges.txt) fails the check with a line naming it; an
allowed edge that the graph no longer has is reported so that the list can shrink with the code.

The includes follow the same layers: a project header belongs to the library of its own source file (X.h beside
X.cpp), else to the library whose folder holds it, and a library's file may include a header of its own library or
of a library it links (directly or below), never one above or beside it; executables may include what they like, as
they may link anything. A folder's sources belong to one library. Headers in test folders and in folders without library sources belong to no library and are
not checked.

Usage:
  scripts/check-link-edges.py [BUILD_DIR]            check (default build tree: build/tests-asan)
  scripts/check-link-edges.py --update [BUILD_DIR]   rewrite the list from the graph, keeping its comments
  scripts/check-link-edges.py --list [BUILD_DIR]     print the graph's edges, one "from -> to" a line
  scripts/check-link-edges.py --tables [BUILD_DIR]   print the layers, libraries, folders and links as Markdown

The build tree must be configured already; the graph is written into BUILD_DIR/link-edges and the targets' sources
are read from CMake's file API (re-running CMake's configure step on that tree, which takes a few seconds).
"""
import glob
import json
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
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# A batch of cmake/KorvaJumbo.cmake: a generated file that includes its members by their path below the project.
JUMBO_MEMBER = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)
SOURCE_EXTENSIONS = (".cpp", ".cc", ".c")
HEADER_EXTENSIONS = (".h", ".hpp", ".inl")

def configure(build_dir):
    """Re-runs CMake's configure step on the tree: writes the link graph and the file API's code model."""
    out_dir = os.path.join(build_dir, "link-edges")
    os.makedirs(out_dir, exist_ok=True)
    query = os.path.join(build_dir, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    dot = os.path.join(out_dir, "korva.dot")
    result = subprocess.run(["cmake", "--graphviz=" + dot, build_dir], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0 or not os.path.exists(dot):
        sys.exit("check-link-edges: cmake could not write the link graph of %s:\n%s" % (build_dir, result.stderr))
    return dot


def graph_links(dot):
    """Returns the korva_* libraries and the set of (from, to) edges between them in the tree's link graph."""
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
        sys.exit("check-link-edges: the link graph names no korva_* library")
    return set(names.values()), edges


def target_sources(build_dir):
    """Returns {target: (type, [source paths relative to the project])} from the file API's code model; the members
    of a batched target's generated batches stand in for the batches."""
    reply = os.path.join(build_dir, ".cmake", "api", "v1", "reply")
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        sys.exit("check-link-edges: CMake wrote no file API reply into %s" % reply)
    with open(indexes[-1], encoding="utf-8") as index_file:
        index = json.load(index_file)
    model_file = index["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, model_file), encoding="utf-8") as model_json:
        model = json.load(model_json)
    targets = {}
    for entry in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as target_json:
            target = json.load(target_json)
        paths = []
        for source in target.get("sources", []):
            path = os.path.normpath(os.path.join(ROOT, source["path"]))
            if ".jumbo" + os.sep in path:
                if path.endswith(SOURCE_EXTENSIONS):
                    with open(path, encoding="utf-8") as batch:
                        paths.extend(os.path.join(ROOT, member) for member in JUMBO_MEMBER.findall(batch.read()))
                continue
            paths.append(path)
        # Files outside the project and generated files (the build tree's own) belong to no folder of the project.
        targets[target["name"]] = (target["type"], [
            os.path.relpath(path, ROOT) for path in paths
            if path.startswith(ROOT + os.sep) and not path.startswith(build_dir + os.sep)])
    return targets


def is_test_path(path):
    folders = path.split(os.sep)[:-1]
    return "Tests" in folders or "Benchmarks" in folders


def folder_libraries(targets, libraries):
    """Returns {folder: {library: [files]}} for the library sources outside test folders."""
    folders = {}
    for name, (_, paths) in targets.items():
        if name not in libraries:
            continue
        for path in paths:
            if path.endswith(SOURCE_EXTENSIONS) and not is_test_path(path):
                folders.setdefault(os.path.dirname(path), {}).setdefault(name, []).append(path)
    return folders


def check_folders(folders):
    """Returns the failures of folders whose sources belong to more than one library."""
    failures = []
    for folder, owners in sorted(folders.items()):
        extra = sorted(owners)
        if len(extra) > 1:
            listed = ", ".join("%s (%d files, e.g. %s)" % (name, len(owners[name]), owners[name][0]) for name in extra)
            failures.append("check-link-edges: folder %s compiles into %s; move each file into its library's folder"
                            % (folder, listed))
    return failures


def closure(edges):
    """Returns {library: the libraries it reaches through its links, itself included}."""
    below = {}
    for source, target in edges:
        below.setdefault(source, set()).add(target)
    reach = {}

    def visit(library):
        if library not in reach:
            reach[library] = {library}
            for linked in below.get(library, ()):
                reach[library] |= visit(linked)
        return reach[library]

    for library in list(below):
        visit(library)
    return reach


def resolve_include(includer, name):
    """The project path of an include, relative to the project, or None for a header outside the project."""
    for base in (ROOT, os.path.join(ROOT, os.path.dirname(includer))):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            relative = os.path.relpath(path, ROOT)
            return None if relative.startswith("..") or relative.startswith("build" + os.sep) else relative
    return None


def check_includes(targets, libraries, edges, folders):
    """Returns the failures of library files that include a header of a library their library does not reach."""
    reach = closure(edges)
    source_owner = {}
    for name, (_, paths) in targets.items():
        if name in libraries:
            for path in paths:
                source_owner.setdefault(path, set()).add(name)
    folder_owner = {}
    for folder, owners in folders.items():
        if len(owners) == 1:
            folder_owner[folder] = next(iter(owners))

    def header_owner(path):
        """The library of a header: that of its own source file (X.h beside X.cpp), else that of its folder."""
        if is_test_path(path):
            return None
        stem = os.path.splitext(path)[0]
        for extension in SOURCE_EXTENSIONS:
            owners = source_owner.get(stem + extension, ())
            if len(owners) == 1:
                return next(iter(owners))
        return folder_owner.get(os.path.dirname(path))

    # Each library file with the libraries it is compiled into; a header counts for the library that owns it.
    includers = {path: owners for path, owners in source_owner.items() if path.endswith(SOURCE_EXTENSIONS)}
    for folder in folders:
        for path in glob.glob(os.path.join(ROOT, folder, "*")):
            if path.endswith(HEADER_EXTENSIONS):
                relative = os.path.relpath(path, ROOT)
                owner = header_owner(relative)
                if owner:
                    includers.setdefault(relative, set()).add(owner)

    failures = []
    for path, names in sorted(includers.items()):
        try:
            with open(os.path.join(ROOT, path), encoding="utf-8") as text:
                included = INCLUDE_LINE.findall(text.read())
        except (OSError, UnicodeDecodeError):
            continue
        for name in included:
            header = resolve_include(path, name)
            owner = header_owner(header) if header else None
            if owner is None:
                continue
            for library in sorted(names):
                if owner not in reach.get(library, {library}):
                    failures.append("check-link-edges: %s (%s) includes %s of %s, which %s does not link; move the "
                                    "header down or reach it through a plug-in point" % (path, library, name, owner,
                                                                                         library))
    return failures


def layers(libraries, edges):
    """Returns {library: layer}: 0 for a library that links none of ours, else one above its highest link."""
    below = {}
    for source, target in edges:
        below.setdefault(source, set()).add(target)
    layer = {}

    def visit(library):
        if library not in layer:
            layer[library] = 0
            layer[library] = 1 + max((visit(linked) for linked in below.get(library, ())), default=-1)
        return layer[library]

    for library in libraries:
        visit(library)
    return layer


def print_tables(libraries, edges, folders, targets):
    """Prints the layers with their libraries, each with its folders and direct links, as a Markdown table; a
    library of test helpers shows the test folders its sources are in."""
    layer = layers(libraries, edges)
    library_folders = {}
    for folder, owners in folders.items():
        for name in owners:
            library_folders.setdefault(name, []).append(folder)
    for name in libraries - set(library_folders):
        paths = targets.get(name, ("", []))[1]
        helper_folders = {os.path.dirname(path) for path in paths if path.endswith(SOURCE_EXTENSIONS)}
        if helper_folders:
            library_folders[name] = sorted(helper_folders)
    links = {}
    for source, target in edges:
        links.setdefault(source, []).append(target)
    print("| layer | library | folders | links |")
    print("|---|---|---|---|")
    for library in sorted(libraries, key=lambda name: (layer[name], name)):
        shown_folders = ", ".join("`%s`" % folder for folder in sorted(library_folders.get(library, []))) or "—"
        shown_links = ", ".join(sorted(links.get(library, []), key=lambda name: (-layer[name], name))) or "—"
        print("| %d | %s | %s | %s |" % (layer[library], library, shown_folders, shown_links))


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
    if args and args[0] in ("--update", "--list", "--tables"):
        mode = args.pop(0)[2:]
    if len(args) > 1 or (args and args[0].startswith("-")):
        sys.exit(__doc__)
    build_dir = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "tests-asan"))
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        sys.exit("check-link-edges: %s is not a configured build tree" % build_dir)
    libraries, edges = graph_links(configure(build_dir))
    if mode == "list":
        for edge in sorted(edges):
            print("%s -> %s" % edge)
        return 0
    if mode == "update":
        update(edges)
        return 0
    targets = target_sources(build_dir)
    folders = folder_libraries(targets, libraries)
    if mode == "tables":
        print_tables(libraries, edges, folders, targets)
        return 0
    _, allowed = read_allowed()
    for edge in sorted(allowed - edges):
        print("check-link-edges: allowed link %s -> %s is gone; remove it from cmake/LinkEdges.txt" % edge)
    failures = ["check-link-edges: upward link %s -> %s is not allowed; see ARCHITECTURE.md (a new link to a lower "
                "library goes into cmake/LinkEdges.txt)" % edge for edge in sorted(edges - allowed)]
    failures += check_folders(folders)
    failures += check_includes(targets, libraries, edges, folders)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print("check-link-edges: %d link edges, all allowed; %d folders, one library each; includes follow the links"
          % (len(edges), len(folders)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
