#!/usr/bin/env python3
"""Checks that no source file reads or writes an option array by a bare slot number.

The kernel's option arrays (iopt, dopt) and the cavity operator's (insiopt, insropt) are read by
name: `at(iopt, Iopt::verbosity)`, through the enumerations of the headers that name them. An
option array is any identifier containing "iopt", "dopt" or "ropt" (any case; not a word such as
"adopted"), and any name a file declares over one: a view or pointer made from it
(`Vec1<int> io(m.iopt)`, `int* p = iopt`) or an array sized by an option count
(`int io[kInsIoptLen]`, `std::vector<int> io(kAmNopt)`). A bare position is such a name followed
by an index made only of integer literals and arithmetic (`iopt[70]`, `iopt[71 - 1]`,
`iopt[std::size_t(70)]`, `iopt.at(70)`) or offset by an integer literal (`iopt + 70`).
Declarations (`int iopt[23];`), comments and string literals are not read. Every folder of the
repository is read, but hidden ones and build folders (those holding a CMakeCache.txt).
"""
import os
import re
import sys

# The headers that name the positions.
NAMING = {
    "kernel/topo/am_iopt.hpp",
    "kernel/topo/am_dopt.hpp",
    "kernel/cavity/am_insiopt.hpp",
    "kernel/cavity/am_insropt.hpp",
}

# (words that merely contain the letters, such as "adopted", are not option arrays)
OPTION_NAME = r"(?!\w*[Aa]dopt)\w*(?:[Ii][Oo][Pp][Tt]|[Dd][Oo][Pp][Tt]|[Rr][Oo][Pp][Tt])\w*"
# Declarations of a name over an option array.
# (group 1 the declared name, group 2 the text its option array must appear in)
VIEW = re.compile(r"Vec1\s*<[^>]*>\s+(\w+)\s*[({]\s*([^;)}]*)")
POINTER = re.compile(r"\b(?:int|int32_t|double)\s*\*\s*(?:const\s+)?(\w+)\s*=\s*([^;]*)")
OPTION_WORD = re.compile(r"\b(?:" + OPTION_NAME + r")\b")
SIZED = re.compile(r"\b(\w+)\s*[\[({]\s*k(?:InsIoptLen|InsRoptLen|AmNopt)\b")
TYPE_BEFORE = re.compile(r"(?:\bint|\bint32_t|\bdouble|\bfloat|\bauto|\bbool|\bchar)\s*[&*]?\s*$")
CONSTANT = re.compile(r"^[\d\s+\-*/()]*\d[\d\s+\-*/()]*$")


# Comments, string literals and character literals (a quote after a digit is a digit separator).
NOT_NEWLINE = re.compile(r"[^\n]")
TOKENS = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|(?<![0-9A-Fa-f])'(?:\\.|[^'\\\n])*'", re.S)


def strip(text):
    """The text with comments and string and character literals blanked, lines kept."""
    def blank(m):
        t = m.group(0)
        if t[0] in "\"'":
            return t[0] + " " * (len(t) - 2) + t[-1]
        return NOT_NEWLINE.sub(" ", t)
    return TOKENS.sub(blank, text)


def bracket(line, start):
    """The text between the bracket at `start` and its match on the same line, or None."""
    depth = 0
    for j in range(start, len(line)):
        if line[j] in "[(":
            depth += 1
        elif line[j] in "])":
            depth -= 1
            if depth == 0:
                return line[start + 1:j]
    return None


def is_constant(index):
    index = re.sub(r"\bstd::", "", index)
    index = re.sub(r"\bstatic_cast\s*<[^>]*>|\bsize_t\b|\bint\b", "", index)
    return CONSTANT.match(index.strip()) is not None


def bare_positions(text):
    """(line number, line) of every bare position in a file's text."""
    code = strip(text)
    names = {m.group(1) for rx in (VIEW, POINTER) for m in rx.finditer(code) if OPTION_WORD.search(m.group(2))}
    if any(k in code for k in ("kInsIoptLen", "kInsRoptLen", "kAmNopt")):
        names |= {m.group(1) for m in SIZED.finditer(code)}
    name = r"(?:" + OPTION_NAME + (r"|" + r"|".join(map(re.escape, sorted(names))) if names else "") + r")"
    use = re.compile(r"(?<![\w.:>])(?:\w+\s*(?:\.|->)\s*)*\b(" + name + r")\b\s*(\[|\.\s*at\s*\(|[+-](?![+-=]))")
    offset = re.compile(r"\s*(\d+)\b(?!\s*[.\w])")
    # (a line naming no option array is passed over before the full pattern is tried)
    quick = re.compile(r"(?i:opt)" + (r"|\b(?:" + r"|".join(map(re.escape, sorted(names))) + r")\b" if names else ""))
    found = []
    for n, line in enumerate(code.split("\n"), 1):
        if not quick.search(line):
            continue
        for m in use.finditer(line):
            if TYPE_BEFORE.search(line[: m.start()]):
                continue  # a declaration
            op = m.group(2)
            if op == "[" or op.endswith("("):
                index = bracket(line, m.end() - 1)
                bad = index is not None and is_constant(index)
            else:
                bad = offset.match(line, m.end()) is not None
            if bad:
                found.append(n)
                break
    lines = text.split("\n")
    return [(n, lines[n - 1].strip()) for n in found]


def source_folders(root):
    """The top folders of the repository that hold its sources: all but hidden and build folders."""
    tops = []
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith(".") or not os.path.isdir(path) or os.path.exists(os.path.join(path, "CMakeCache.txt")):
            continue
        tops.append(top)
    return tops


def main(root):
    bad = []
    for top in source_folders(root):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and
                             not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
            for f in sorted(files):
                if not f.endswith((".cpp", ".hpp", ".h", ".cc")):
                    continue
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if rel in NAMING:
                    continue
                with open(path, encoding="utf-8") as fh:
                    for n, line in bare_positions(fh.read()):
                        bad.append(f"{rel}:{n}: option array indexed by a bare number: {line}")
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
