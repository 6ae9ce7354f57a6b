#!/usr/bin/env python3
"""The option-position check flags bare slot numbers on option arrays and nothing else."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_options  # noqa: E402


class BarePositions(unittest.TestCase):
    def test_cases(self):
        # (source text, flagged)
        cases = [
            ("if (iopt[70] >= 1) run();", True),
            ("const int v = m.iopt[71 - 1];", True),
            ("r.m->dopt[std::size_t(20 - 1)] = 1.0;", True),
            ("x = insiopt[14] == 1;", True),
            ("const double h = insropt[0];", True),
            ("f(lbfgsiopt[3]);", True),
            ("v = iopt.at(70);", True),
            ("g(dopt + 83);", True),
            ("const Vec1<int> io(m.iopt);\nio[20] = 50;", True),
            ("const Vec1<const double> dop(dopt);\nh = dop[1];", True),
            ("int io2[kInsIoptLen];\nio2[3] = 0;", True),
            ("const int* p = m.iopt;\nv = p[70];", True),
            ("std::vector<int> o(kAmNopt, 0);\no[70] = 1;", True),
            ("if (at(iopt, Iopt::verbosity) > 2) dump();", False),
            ("for (int i = 0; i < kInsIoptLen; ++i) insiopt[i] = kDefault[i];", False),
            ("value = iopt[(slot) - 1];", False),
            ("EXPECT_EQ(m.iopt[kAmNopt - 1], -999);", False),
            ("int iopt[kInsIoptLen];\ndouble ropt[8];", False),
            ("const double dopt[20] = {};", False),
            ("// iopt[70] is the degree of curved elements", False),
            ('kprint("iopt[71] ", v);', False),
            ("/* dopt[20]\n dopt[21] */ x = 1;", False),
            ("std::vector<int> iopt(500, 0);", False),
            ("const double d = dopt1 + 2.0;", False),
            ("const Vec1<int> view(tags);\nview[3] = 1;", False),
            ("if (adopted[2]) f();", False),
            ("m.iopt + std::max(m.nopt, 0)", False),
            ("const long n = 1'000; v = iopt[70]; c = 'a';", True),
        ]
        for text, flagged in cases:
            with self.subTest(text=text):
                self.assertEqual(bool(check_options.bare_positions(text)), flagged)

    def test_reports_file_and_line_and_skips_the_naming_headers(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "kernel", "topo"))
            os.makedirs(os.path.join(root, "metric"))
            with open(os.path.join(root, "kernel", "topo", "am_iopt.hpp"), "w") as f:
                f.write("inline int& at(int* iopt) { return iopt[70]; }\n")
            with open(os.path.join(root, "metric", "a.cpp"), "w") as f:
                f.write("void f(int* iopt) {\n  g();\n  iopt[25] = 1;\n}\n")
            buf = io.StringIO()
            with contextlib.redirect_stdout(buf):
                self.assertEqual(check_options.main(root), 1)
            out = buf.getvalue().splitlines()
            self.assertEqual(len(out), 1)
            self.assertTrue(out[0].startswith("metric/a.cpp:3:"), out[0])
            os.remove(os.path.join(root, "metric", "a.cpp"))
            self.assertEqual(check_options.main(root), 0)

    def test_reads_every_source_folder_but_build_folders(self):
        # (folder, flagged): any folder of the tree is read, a build folder and a hidden one are not
        cases = [("library", True), ("highorder", True), ("xov", True), ("kernel/layers", True),
                 ("newfolder/sub", True), ("build", False), ("build-any/tests", False), (".git", False)]
        for folder, flagged in cases:
            with self.subTest(folder=folder), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, folder))
                top = folder.split("/")[0]
                if top.startswith("build"):
                    open(os.path.join(root, top, "CMakeCache.txt"), "w").close()
                with open(os.path.join(root, folder, "a.cpp"), "w") as f:
                    f.write("void f(int* iopt) { iopt[25] = 1; }\n")
                with contextlib.redirect_stdout(io.StringIO()):
                    self.assertEqual(check_options.main(root), 1 if flagged else 0)


if __name__ == "__main__":
    unittest.main()
