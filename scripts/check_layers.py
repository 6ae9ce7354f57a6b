#!/usr/bin/env python3
"""Checks that every #include between source folders follows the library order of the build: a
folder (and its tests) may include its own headers and those of the libraries it links (directly
or through them), never those of a library above it."""
import os
import re
import sys

# Each library and the libraries it links, as in the top CMakeLists.txt.
LINKS = {
    "support": [],
    "meshio": ["support"],
    "kernel/topo": ["meshio"],
    "kernel/quality": ["kernel/topo"],
    "kernel/locate": ["kernel/quality"],
    "kernel/geometry": ["kernel/locate"],
    "kernel/cavity": ["kernel/geometry"],
    "metric": ["kernel/cavity"],
    "xov": ["meshio", "support"],
    "highorder": ["xov", "meshio"],
    "cad": ["kernel/geometry", "highorder"],
    "tarvol": ["cad"],
    "kernel/surface": ["kernel/cavity", "cad"],
    "kernel/curved": ["kernel/surface", "metric"],
    "kernel/swap": ["kernel/surface"],
    "kernel/generate": ["kernel/swap", "metric"],
    "kernel/optim": ["kernel/swap"],
    "kernel/layers": ["kernel/optim", "metric"],
    "kernel/adapt": ["kernel/optim", "kernel/layers", "kernel/curved", "metric", "cad", "kernel/generate"],
    "kernel/legacy": ["kernel/adapt"],
    "parallel": ["kernel/quality", "meshio"],
    "driver": ["kernel/adapt", "parallel", "kernel/generate"],
    "library": ["driver", "gridlib/vrent3"],
    "gridlib/ug": [],
    "gridlib/ug3": ["gridlib/ug"],
    "gridlib/ug2": ["gridlib/ug3"],
    "gridlib/otb": ["gridlib/ug3"],
    "gridlib/dgeom": ["gridlib/otb", "gridlib/ug2"],
    "gridlib/vrent3": ["gridlib/dgeom"],
}


def below(lib, seen=None):
    seen = set() if seen is None else seen
    for d in LINKS[lib]:
        if d not in seen:
            seen.add(d)
            below(d, seen)
    return seen


def folder_of(path):
    for lib in sorted(LINKS, key=len, reverse=True):
        if path == lib or path.startswith(lib + "/"):
            return lib
    return None


# The layer of each test fixture: the library its builders use (None: a table or helper that uses none).
FIXTURES = {"element_faces": None, "backloc": "kernel/locate", "surf": "kernel/geometry", "srfback": "kernel/surface", "walker": "kernel/topo", "capture": "support", "symref": "support", "cadmodels": "cad", "grids": "gridlib/ug3",
            "hostile_files": None}


def layer_of(include):
    if include.startswith("fixtures/"):
        return FIXTURES.get(os.path.splitext(os.path.basename(include))[0], "meshio")
    return folder_of(os.path.dirname(include))


def main(root):
    bad = []
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for lib in LINKS:
        allowed = below(lib) | {lib}
        for where in (lib, os.path.join("tests", lib)):
            folder = os.path.join(root, where)
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                if not name.endswith((".cpp", ".hpp")):
                    continue
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    for n, line in enumerate(f, 1):
                        m = include.match(line)
                        if not m:
                            continue
                        target = layer_of(m.group(1))
                        if target is not None and target not in allowed:
                            bad.append(f"{where}/{name}:{n}: includes {m.group(1)} from {target}, above {lib}")
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
