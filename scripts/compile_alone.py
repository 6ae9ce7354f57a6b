#!/usr/bin/env python3
"""Compiles every source file of a compile database alone, syntax only, and names each that fails.

The build merges the sources of each folder into unity batches, where a file may lean on a header
an earlier file of its batch included. A build folder configured with -DVARDO_UNITY=OFF and
-DCMAKE_EXPORT_COMPILE_COMMANDS=ON lists every file with its own command: each is run here with
-fsyntax-only (no object written, the compiler cache left out), so a file that does not include
what it uses fails by name. The precompiled headers the commands read (the standard headers every
library source is compiled with) are built first, from their own entries.

  compile_alone.py BUILD_DIR [-j JOBS] [--built DIR ...]

DIR: another build folder, configured with CMAKE_EXPORT_COMPILE_COMMANDS, whose own build compiles
the files its compile database lists on their own (not in unity batches): those files are not
compiled here, the objects of that build being the check.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import time


def compiler_command(entry):
    """The entry's compiler arguments, without the launchers in front of the compiler."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # Drop launchers ("ccache", "cmake -E env VAR=... ccache") in front of the compiler.
    i = 0
    while i < len(args) and not os.path.basename(args[i]).startswith(("c++", "g++", "gcc", "cc", "clang")):
        i += 1
    if i == len(args):
        raise ValueError(f"no compiler in the command of {entry['file']}")
    return args[i:]


def is_header(entry):
    """Whether the entry builds a precompiled header."""
    args = compiler_command(entry)
    return any(a == "-x" and b.endswith("-header") for a, b in zip(args, args[1:]))


def alone_command(entry):
    """The entry's compiler arguments with -fsyntax-only in place of the object output."""
    out = []
    skip = False
    for a in compiler_command(entry):
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-fsyntax-only"]


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build")
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    p.add_argument("--built", action="append", default=[])
    p.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    a = p.parse_args(argv)
    root = os.path.realpath(a.root)
    with open(os.path.join(a.build, "compile_commands.json"), encoding="utf-8") as fh:
        db = json.load(fh)
    # The files another build compiles on their own; a unity batch names its batch file, not the
    # files it includes, so those stay here.
    built = set()
    for b in a.built:
        try:
            with open(os.path.join(b, "compile_commands.json"), encoding="utf-8") as fh:
                other = json.load(fh)
        except (OSError, ValueError) as err:
            print(f"compile_alone: cannot read {b}/compile_commands.json: {err}", file=sys.stderr)
            return 1
        for e in other:
            if not is_header(e):
                built.add(os.path.realpath(os.path.join(e.get("directory", "."), e["file"])))
    t0 = time.monotonic()

    def build_header(e):
        return e, subprocess.run(compiler_command(e), cwd=e.get("directory", "."), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)

    # the headers side by side (the libraries' and the programs'), each before any source reads it
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(a.jobs, 1)) as pool:
        for e, r in pool.map(build_header, [e for e in db if is_header(e)]):
            if r.returncode != 0:
                print(f"---- {e['file']} (the precompiled header fails)\n{r.stdout}", end="")
                return 1
    todo = {}
    for e in db:
        if is_header(e):
            continue
        path = os.path.realpath(os.path.join(e.get("directory", "."), e["file"]))
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        if rel.startswith("..") or "/Unity/" in path or path in built:
            continue
        todo.setdefault(rel, (e.get("directory", "."), alone_command(e)))
    if not todo:
        print(f"compile_alone: no source file in {a.build}/compile_commands.json", file=sys.stderr)
        return 1

    def run(item):
        rel, (cwd, cmd) = item
        r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return rel, r.returncode, r.stdout

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(a.jobs, 1)) as pool:
        for rel, rc, text in pool.map(run, sorted(todo.items())):
            if rc != 0 or text.strip():
                failed.append(rel)
                print(f"---- {rel} ({'fails' if rc else 'warns'} when compiled alone)\n{text}", end="")
    skipped = f" ({len(built)} compiled alone by {', '.join(a.built)})" if a.built else ""
    print(f"compile_alone: {len(todo)} files compiled alone in {time.monotonic() - t0:.0f} s, "
          f"{len(failed)} failing{skipped}")
    for rel in failed:
        print(f"  {rel}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
