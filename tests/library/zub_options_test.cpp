#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "fixtures/capture.hpp"
#include "include/vardoa.h"

namespace {

struct Parsed {
  ZubOptions o;
  std::string out;
  int result = 0;
  Parsed() { zub_iniOptions(&o); }
  ~Parsed() { zub_freeOptions(&o); }
};

// The tests of this program run at the same time in one folder: each parses a file of its own name.
void parse(const std::string& text, Parsed& p) {
  const std::string name = std::string("zub_options_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".data";
  {
    std::ofstream f(name);
    f << text;
  }
  testing::internal::CaptureStdout();
  p.result = zub_parsedata(name.c_str(), &p.o);
  p.out = testing::internal::GetCapturedStdout();
  std::remove(name.c_str());
}

std::vector<int> list(const int* v, int n) { return v ? std::vector<int>(v, v + n) : std::vector<int>(); }

}  // namespace

TEST(ZubOptionsFile, BoundaryLayerListsAndValues) {
  struct Case {
    const char* text;
    std::vector<int> refs;
    double spacing;
    int layers;
    const char* line;  // a line the parse prints
  } cases[] = {
      {"BoundaryLayer blreferences 5 1:3 7 9 EndBoundaryLayer", {1, 2, 3, 7, 9}, 0, 0, " BLReferences [5]   =   1  2  3  7  9 \n"},
      {"boundarylayer blreference 4 1:10 endboundarylayer", {1, 2, 3, 4}, 0, 0, " mbint 4 \n"},
      {"boundarylayer blreference 3 2 initialspacing 0.001 endboundarylayer", {2}, 0.001, 0, "  ===> no progress \n"},
      {"boundarylayer blreference 2 5:3 endboundarylayer", {}, 0, 0,
       "  ## WARNING: IN BOUNDARY LAYER MODULE, OPTION/VALUE 5:3  IS IGNORED \n"},
      {"boundarylayer numberoflayers abc NUMBEROFLAYERS 12 endboundarylayer", {}, 0, 12,
       "  ## WARNING: IN BOUNDARY LAYER MODULE, OPTION/VALUE abc  IS IGNORED \n"},
  };
  for (const Case& c : cases) {
    Parsed p;
    parse(c.text, p);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(list(p.o.blRefs, p.o.nblRefs), c.refs) << c.text;
    EXPECT_DOUBLE_EQ(p.o.initialSpacing, c.spacing) << c.text;
    EXPECT_EQ(p.o.nlayers, c.layers) << c.text;
    EXPECT_TRUE(capture::has(p.out, "  parsing: boundarylayer \n")) << c.text;
    EXPECT_TRUE(capture::has(p.out, c.line)) << c.text << "\n" << p.out;
  }
}

TEST(ZubOptionsFile, PeriodicConditions) {
  Parsed p;
  parse("periodicsurfaces\n# a comment\n\n1 2 1 0 0 1\n3 4 2 0 0 0 0 0 1 90\n5 6 2 0 0 0 0 0 0 90\n7 8 3\nendperiodicsurface\n"
        "unknown\n",
        p);
  ASSERT_EQ(p.o.nsurfCondMax, 4);  // the comment and the blank line do not count
  ASSERT_EQ(p.o.nsurfCond, 2);
  const int* k = p.o.surfKeys;
  const double* v = p.o.surfVectors;
  EXPECT_EQ(std::vector<int>(k, k + 6), (std::vector<int>{1, 2, 1, 3, 4, 2}));
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[2], 1.0);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[6 + i], 0.0, 1e-15);
  EXPECT_NEAR(v[11], 3.141592653589793 / 2, 1e-15);
  EXPECT_TRUE(capture::has(p.out, "  condition 1 : surfaces: 1 2 type 1 \n"));
  EXPECT_TRUE(capture::has(p.out, "  condition 2 : surfaces: 3 4 type 2 \n"));
  EXPECT_TRUE(capture::has(p.out, "  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS 0 ANGLE =IS 90 \n")) << p.out;
  EXPECT_TRUE(capture::has(p.out, "  MISSING OR TOO MANY ARGUMENTS \n"));
  EXPECT_TRUE(capture::has(p.out, "  ## WARNING: IGNORING KEY WORD/VALUE unknown \n"));
  EXPECT_EQ(p.o.nlineCond, 0);
}

TEST(ZubOptionsFile, SmallPieces) {
  char word[] = "MiXeD";
  EXPECT_EQ(zub_convert2lower(word), 5);
  EXPECT_STREQ(word, "mixed");
  int l[3], n = 0;
  testing::internal::CaptureStdout();
  zub_parseIntList("x12", 3, &n, l);
  zub_parseIntList("4:", 3, &n, l);
  zub_parseIntList("7,8", 3, &n, l);
  zub_parseIntList("1:9", 3, &n, l);
  zub_printIntList(nullptr, n, l);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(list(l, n), (std::vector<int>{4, 7, 1}));
  EXPECT_TRUE(capture::has(out, " nbint 3 =   4  7  1 \n")) << out;
  // A full table stores nothing more.
  int keys[3];
  double vec[6];
  int count = 1;
  testing::internal::CaptureStdout();
  zub_readperiodicline("1 2 1 0 0 1", 1, &count, keys, vec);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  ## ERROR: NOT ENOUGH SPACE TO STORE PERIODIC CONDITION \n");
  EXPECT_EQ(count, 1);
  // Nothing for a missing file or a null record.
  EXPECT_EQ(zub_parsedata("no_such_options_file", nullptr), 0);
  EXPECT_EQ(zub_parsedata(nullptr, nullptr), 0);
  zub_iniOptions(nullptr);
  zub_freeOptions(nullptr);
}

TEST(ZubOptionsFile, ACountBeyondWhatTheFileHoldsIsRefusedBeforeAllocating) {
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  // 50 bytes asking for two thousand million references, in both lists.
  for (const char* text : {"boundarylayer\nblreferences 2000000000 1:2000000000\nendboundarylayer\n",
                           "boundarylayer\nnumberoflayers 3\nblsymmetryreference 2000000000 1:2000000000\n"}) {
    SCOPED_TRACE(text);
    Parsed p;
    parse(text, p);
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.out.find(".data LINE " + std::string(text[14] == 'b' ? "2" : "3") + ": A LIST OF 2000000000 VALUES") !=
                std::string::npos)
        << p.out;
    EXPECT_EQ(p.o.nblRefs, 0);
    EXPECT_EQ(p.o.blRefs, nullptr);
    EXPECT_EQ(p.o.blSymRefs, nullptr);
    EXPECT_EQ(p.o.nlayers, 0);  // the record is left empty
  }
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 50 * 1024);  // kilobytes
  // A range longer than the file, within the floor, is still read.
  Parsed p;
  parse("boundarylayer blreferences 3000 1:3000 endboundarylayer", p);
  EXPECT_EQ(p.result, 1);
  ASSERT_EQ(p.o.nblRefs, 3000);
  EXPECT_EQ(p.o.blRefs[2999], 3000);
}

// A word or a condition line of the data file is taken whole or the file refused: a word of the
// 2055 characters a word holds, a condition line of the 2055 bytes a line holds are read; one
// character more is refused with a line naming the file and the line, the record left empty, where
// the word was read as two words and the line as two condition lines.
TEST(ZubOptionsFile, AWordOrALineLongerThanTheFileHoldsIsRefused) {
  const std::string cond = "1 2 1 1 0 0";
  auto padded = [&](std::size_t bytes, const std::string& tail) {
    return cond + std::string(bytes - 1 - cond.size() - tail.size(), ' ') + tail + "\n";
  };
  struct Row {
    const char* what;
    std::string text;
    int result;
    const char* line;  // printed
    int conditions;    // periodic surface conditions read
  };
  const std::vector<Row> rows = {
      {"a word at the bound", std::string(2055, 'w') + "\nboundarylayer\nnumberoflayers 3\nendboundarylayer\n", 1,
       "  ## WARNING: IGNORING KEY WORD/VALUE www", 0},
      {"a word one longer", "boundarylayer\nnumberoflayers 3\n" + std::string(2051, 'w') + "0.5" + "33\n", 0,
       ".data LINE 3: A WORD LONGER THAN THE 2055 CHARACTERS A WORD OF THIS FILE HOLDS", 0},
      {"a word one longer at the top", "\n\n" + std::string(2056, 'w'), 0, ".data LINE 3: A WORD LONGER THAN", 0},
      {"a condition line at the bound", "periodicsurfaces\n" + padded(2055, "") + "endperiodicsurface\n", 1,
       "  condition 1 : surfaces: 1 2 type 1", 1},
      {"a condition line one longer", "periodicsurfaces\n" + padded(2056 + 12, "3 4 1 0 0 1") + "endperiodicsurface\n",
       0, ".data LINE 2: LONGER THAN THE 2055 BYTES A LINE OF THIS FILE HOLDS", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Parsed p;
    parse(row.text, p);
    EXPECT_EQ(p.result, row.result) << p.out.substr(0, 3000);
    EXPECT_TRUE(capture::has(p.out, row.line)) << p.out.substr(0, 3000);
    EXPECT_EQ(p.o.nsurfCond, row.conditions);
    if (row.result == 0) {
      EXPECT_EQ(p.o.nlayers, 0);  // the record is left empty
      EXPECT_EQ(p.o.surfKeys, nullptr);
    } else if (row.conditions == 0) {
      EXPECT_EQ(p.o.nlayers, 3);
    }
  }
}
