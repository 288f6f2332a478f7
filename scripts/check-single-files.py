#!/usr/bin/env python3
"""Checks that every source of the libraries and programs compiles on its own, with only the includes it names.

A batched build (cmake/KorvaJumbo.cmake) compiles up to 32 files as one translation unit, so a file that uses a
name without including its header still compiles when an earlier file of its batch includes it; built file by
file (KORVA_JUMBO off, as an IDE may configure it) it fails. This check configures a file-by-file tree (configured
only, nothing is built), reads its compile database and runs each source's own compile command once with
-fsyntax-only (parsing and semantic checks, no code), as many at a time as there are processors. A file that
fails is named with the compiler's message, and the check fails.

The test executables and their helpers, the targets compiled with the tests' shared precompiled header
(cmake/KorvaTesting.cmake), are left out: their files take three times as long each and would triple the check.
With --batched, a built batched tree (scripts/run-tests.sh passes build/tests-asan), the files that tree already
compiled alone are left out too: each batch's first member, before which its batch holds nothing.

With --precompiled-standard-library, each file is checked after the standard library headers that at least one
in a hundred of the sources name, read from a precompiled header (one per set of compile options). The standard
library is more than half of the parsing of each file, so the check takes less than half the time; an include of
ours a file lacks still fails it, one of those standard headers it lacks (std::sort without <algorithm>) no longer
does. The rarer standard headers stay out: each file would spend more on their declarations than they save.

The tree needs no generated file: the configure step writes the only ones the sources include.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONFIGURE_OPTIONS = [
    "-G", "Ninja", "-DCMAKE_C_COMPILER=clang", "-DCMAKE_CXX_COMPILER=clang++", "-DCMAKE_BUILD_TYPE=Debug",
    "-DKORVA_BUILD_TESTS=ON", "-DKORVA_BUILD_BENCHMARKS=ON", "-DKORVA_JUMBO=OFF", "-DKORVA_JUMBO_TESTS=OFF",
    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
]
# Options that write outputs (objects, dependency files), which a syntax check has none of; each with the number of
# arguments that follow it.
OUTPUT_OPTIONS = {"-o": 1, "-c": 0, "-MD": 0, "-MMD": 0, "-MT": 1, "-MF": 1, "-MQ": 1}
# Named by the compile command of every file of a test target.
TEST_PRECOMPILED_HEADER = "cmake_pch.hxx"
# The most lines of one file's compiler message printed; the rest is counted.
MESSAGE_LINES = 40
# An include of a standard library header: a name without extension or folder (<vector>, <cstring>).
STANDARD_INCLUDE = re.compile(r"\s*#\s*include\s*<([a-z_]+)>")
# A standard header goes into the precompiled header when at least one in this many sources names it.
STANDARD_HEADER_SHARE = 100


def configure(tree):
    os.makedirs(tree, exist_ok=True)
    log = os.path.join(tree, "configure.log")
    with open(log, "w", encoding="utf-8") as out:
        result = subprocess.run(["cmake", "-S", ROOT, "-B", tree] + CONFIGURE_OPTIONS, stdout=out,
                                stderr=subprocess.STDOUT)
    if result.returncode != 0:
        with open(log, encoding="utf-8") as out:
            sys.stderr.write(out.read())
        sys.exit("check-single-files: configuring %s failed" % tree)


def syntax_command(arguments):
    """The compile command without its outputs, checking syntax only."""
    command = [arguments[0], "-fsyntax-only"]
    i = 1
    while i < len(arguments):
        if arguments[i] in OUTPUT_OPTIONS:
            i += 1 + OUTPUT_OPTIONS[arguments[i]]
        else:
            command.append(arguments[i])
            i += 1
    return command


def sources(tree):
    """(path below the project folder, directory, command) for each source of a library or program, once."""
    with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    seen = set()
    result = []
    for entry in entries:
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        if any(argument.endswith(TEST_PRECOMPILED_HEADER) for argument in arguments):
            continue
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path in seen:
            continue
        seen.add(path)
        result.append((os.path.relpath(path, ROOT), entry["directory"], syntax_command(arguments)))
    return result


def compiled_alone(batched):
    """The sources (paths below the project folder) that are the first member of a batch the tree compiled."""
    result = set()
    for folder, subfolders, files in os.walk(batched):
        if not folder.endswith(".jumbo"):
            continue
        subfolders.clear()
        target = os.path.basename(folder)[:-len(".jumbo")]
        objects = os.path.join(os.path.dirname(folder), "CMakeFiles", target + ".dir", target + ".jumbo")
        for name in files:
            if not os.path.exists(os.path.join(objects, name + ".o")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as batch:
                for line in batch:
                    if line.startswith('#include "'):
                        result.add(os.path.normpath(line.split('"')[1]))
                        break
    return result


def check(source):
    path, directory, command = source
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return path, result.returncode, result.stdout


def with_standard_library(tree, files, pool):
    """The files' commands reading the common standard headers from precompiled headers built here, one per set of
    options (a precompiled header is read only with the options it was built with)."""
    named = collections.Counter()
    for path, _, _ in files:
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            named.update({match.group(1) for match in map(STANDARD_INCLUDE.match, source) if match})
    folder = os.path.join(tree, "standard-library")
    os.makedirs(folder, exist_ok=True)
    header = os.path.join(folder, "standard-library.h")
    with open(header, "w", encoding="utf-8") as out:
        out.writelines("#include <%s>\n" % name for name, count in sorted(named.items())
                       if count * STANDARD_HEADER_SHARE >= len(files))

    def options(source):
        directory, command = source[1], source[2]
        return directory, tuple(command[:-1])  # the source file is the last argument

    # The C++ files only: a C file (none today) would need a header built as C.
    headers = {}
    for source in files:
        if source[0].endswith((".cpp", ".cc")):
            headers.setdefault(options(source), os.path.join(folder, "%d.pch" % len(headers)))
    builds = [("standard library header for %s" % " ".join(command), directory,
               [argument for argument in command if argument != "-fsyntax-only"] +
               ["-x", "c++-header", header, "-o", pch]) for (directory, command), pch in headers.items()]
    for name, status, message in pool.map(check, builds):
        if status != 0:
            sys.exit("check-single-files: the precompiled %s failed:\n%s" % (name, message))
    result = []
    for path, directory, command in files:
        pch = headers.get(options((path, directory, command)))
        result.append((path, directory, command[:2] + ["-include-pch", pch] + command[2:] if pch else command))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default=os.path.join(ROOT, "build", "single-files"),
                        help="the file-by-file tree, configured (or reconfigured) here (default: %(default)s)")
    parser.add_argument("--batched", help="a batched tree whose build has run")
    parser.add_argument("--precompiled-standard-library", action="store_true",
                        help="read the standard library from a precompiled header (half the time, see above)")
    options = parser.parse_args()
    if options.batched and not os.path.isdir(options.batched):
        sys.exit("check-single-files: %s is not a build tree" % options.batched)
    tree = os.path.abspath(options.tree)
    configure(tree)
    files = sources(tree)
    if not files:
        sys.exit("check-single-files: the compile database of %s lists no source" % tree)
    skipped = ""
    if options.batched:
        alone = compiled_alone(options.batched)
        kept = [source for source in files if source[0] not in alone]
        skipped = " (and %d that %s compiled alone)" % (len(files) - len(kept), options.batched)
        files = kept

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        if options.precompiled_standard_library:
            files = with_standard_library(tree, files, pool)
        for path, status, message in pool.map(check, files):
            if status == 0:
                continue
            failed.append(path)
            lines = message.splitlines()
            print("check-single-files: %s does not compile on its own:" % path)
            print("\n".join(lines[:MESSAGE_LINES]))
            if len(lines) > MESSAGE_LINES:
                print("[%d more lines]" % (len(lines) - MESSAGE_LINES))
            sys.stdout.flush()
    if failed:
        sys.exit("check-single-files: %d of %d sources do not compile on their own: %s" %
                 (len(failed), len(files), " ".join(failed)))
    print("check-single-files: all %d sources compile on their own%s" % (len(files), skipped))


if __name__ == "__main__":
    main()
