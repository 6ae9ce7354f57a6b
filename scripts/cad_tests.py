#!/usr/bin/env python3
"""Prints a ctest regular expression naming the tests whose code or runs see whether the CAD kernel
is there: the tests of every test file that names VARDO_HAS_OCCT (the files that build or read models
through OpenCASCADE, compiled with the kernel's presence) or asks the program whether it has the
kernel ("-has-egadslite").

A build without OpenCASCADE differs from the plain one only in the CAD layer's loader and in those
test files, so the tests of the CAD layer's own program and these are the ones it runs (make nocad).

  cad_tests.py [TESTS_DIR]
"""
import os
import re
import sys

MARKERS = ("VARDO_HAS_OCCT", "-has-egadslite")
TEST = re.compile(r"^\s*TEST(?:_F)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", re.M)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
    names = set()
    for folder, _, files in os.walk(root):
        for f in files:
            if not f.endswith("_test.cpp"):
                continue
            with open(os.path.join(folder, f), encoding="utf-8") as fh:
                text = fh.read()
            if any(m in text for m in MARKERS):
                names.update(f"{s}.{n}" for s, n in TEST.findall(text))
    if not names:
        print("cad_tests: no test file names the CAD kernel", file=sys.stderr)
        return 1
    print("^(" + "|".join(re.escape(n) for n in sorted(names)) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
