/*
 * Exercises the option-file routines writeadapopt_, readadapopt_ and readblopt_ on small files
 * written just before each call. The results land in an Opts store prefilled with -999, so a slot
 * that a routine leaves alone can be told from one it sets. Printed text is captured and compared
 * along with return values and slots, which makes the exact wording of the messages part of what
 * is tested.
 */
#include "meshio/am_inout_opt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"

namespace {

// Integer slots, real slots: 1-based views over vectors with room beyond what the files name.
struct Opts {
  // 120 entries cover the highest slot used here, 84, and also the counts of 100 and 101 passed to
  // the routines.
  std::vector<int> i = std::vector<int>(120, -999);
  std::vector<double> d = std::vector<double>(120, -999.0);
  Vec1<int> iv() { return Vec1<int>(i.data()); }
  Vec1<double> dv() { return Vec1<double>(d.data()); }
  // Slots count from 1, so slot 10 is element 9. There is no range check: slots must stay within 1
  // to 120.
  int& ival(int slot) { return i[size_t(slot - 1)]; }
  double& dval(int slot) { return d[size_t(slot - 1)]; }
};

// Slot 84 appears only in the real list, so integer slot 84 can serve as one that must stay
// untouched.
const int kIntSlots[] = {10, 20, 21, 30, 31, 40, 41, 42, 43, 44, 45, 46, 50, 51, 52, 53, 54, 55, 56,
                         60, 61, 62, 63, 64, 65, 70, 71, 72, 73, 74, 75, 80, 81, 82, 83};
const int kRealSlots[] = {10, 11, 12, 13, 20, 21, 22, 23, 40, 41, 50, 51, 52, 60, 80, 81, 82, 83, 84};

// ASSERT_NE returns from this helper alone; the calling test records the failure but carries on.
void write_opt_file(const char* name, const std::string& text) {
  std::FILE* f = std::fopen(name, "w");
  ASSERT_NE(f, nullptr) << name;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

TEST(AdapOptions, WrittenFileReadsBackEverySlot) {
  readers::InDir dir("adapopt_roundtrip");
  ASSERT_TRUE(dir.ok());
  Opts w;
  // Gives each slot its own value, so a swapped pair shows up. Slot 10 becomes 3 * 10 - 100 = -70,
  // which also covers negative numbers.
  for (int s : kIntSlots) w.ival(s) = 3 * s - 100;
  // Slot 10 becomes 12.345678901 - 7 = 5.345678901, printed as 5.345679 in the line checked below.
  for (int s : kRealSlots) w.dval(s) = s * 1.2345678901 - 7.0;
  const std::string out = capture::output_of([&] { EXPECT_EQ(writeadapopt_(100, w.iv(), 0, w.dv()), 0); });
  EXPECT_NE(out.find("  % vardo.out.adap created \n"), std::string::npos) << out;
  const std::string text = readers::slurp("vardo.out.adap");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(text.rfind("------------------------------------------------\n"
                       "    VARDO ANISOTROPIC ADAPTATION PARAMETER      \n",
                       0),
            0u);
  // line 5, exactly as formatted, and the explanation block after the values
  EXPECT_NE(text.find("     -70   5.345679    6.580247      7.814815      9.049383\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\n------------------------------------------------\n----Volume gradation"), std::string::npos);
  EXPECT_NE(text.find("                             if  >  0 compute a surface metric and adapt the surface\n  \n"),
            std::string::npos);

  Opts r;
  const std::string in = capture::output_of([&] { EXPECT_EQ(readadapopt_("vardo.out", 100, r.iv(), 0, r.dv()), 0); });
  EXPECT_EQ(in, "  % vardo.out.adap opened \n");
  for (int s : kIntSlots) EXPECT_EQ(r.ival(s), w.ival(s)) << "integer slot " << s;
  // The values checked above are printed with six decimals, so rounding moves them by at most half
  // of 1e-6.
  for (int s : kRealSlots) EXPECT_NEAR(r.dval(s), w.dval(s), 5e-7) << "real slot " << s;
  // slots the layout does not name stay as they were
  EXPECT_EQ(r.ival(1), -999);
  EXPECT_EQ(r.dval(14), -999.0);
  EXPECT_EQ(r.ival(84), -999);
}

TEST(AdapOptions, IntegerSlotsBeyondTheCountAreNeitherReadNorWritten) {
  readers::InDir dir("adapopt_count");
  ASSERT_TRUE(dir.ok());
  Opts w;
  for (int s : kIntSlots) w.ival(s) = s;
  for (int s : kRealSlots) w.dval(s) = 1.5;
  capture::output_of([&] { writeadapopt_(60, w.iv(), 0, w.dv()); });
  Opts r;
  // Reading with the larger count of 100 shows what the file itself holds past slot 60: a slot the
  // reader skipped would still be -999, not 0.
  capture::output_of([&] { readadapopt_("vardo.out", 100, r.iv(), 0, r.dv()); });
  EXPECT_EQ(r.ival(56), 56);
  EXPECT_EQ(r.ival(70), 0);  // beyond the writer's count: 0
  Opts s;
  // A count of 45 cuts through the run of slots 40 to 46, so the limit applies slot by slot.
  capture::output_of([&] { readadapopt_("vardo.out", 45, s.iv(), 0, s.dv()); });
  EXPECT_EQ(s.ival(45), 45);
  EXPECT_EQ(s.ival(46), -999);  // beyond the reader's count: untouched
  EXPECT_EQ(s.dval(84), 1.5);   // real slots are always read
}

TEST(AdapOptions, FallbackComplexityAndBadValues) {
  readers::InDir dir("adapopt_fallback");
  ASSERT_TRUE(dir.ok());
  Opts r;
  // neither file: nothing changes, nothing printed
  EXPECT_EQ(capture::output_of([&] { EXPECT_EQ(readadapopt_("case", 100, r.iv(), 0, r.dv()), 0); }), "");
  EXPECT_EQ(r.dval(11), -999.0);

  std::string text;
  for (int l = 1; l <= 4; ++l) text += "heading\n";
  // A bad token still uses up its place: "abc" leaves real slot 11 alone while 0.5 goes to slot
  // 12, and "x" leaves slot 13 alone.
  text += "  4  2.0  abc  0.5 x\n";  // the complexity does not convert
  write_opt_file("DEFAULT.adap", text);
  struct Case {
    const char* complexity;  // content of complexity.dat, null for none
    double want;
  };
  // Only a positive number in complexity.dat fills real slot 11; zero, a negative number and text
  // leave it at -999.
  const Case cases[] = {{nullptr, -999.0}, {"20000\n", 20000.0}, {"0\n", -999.0}, {"-5\n", -999.0}, {"abc\n", -999.0}};
  for (const Case& c : cases) {
    // The file of the previous pass would otherwise still be there.
    std::remove("complexity.dat");
    if (c.complexity) write_opt_file("complexity.dat", c.complexity);
    Opts o;
    const std::string out = capture::output_of([&] { readadapopt_("case", 100, o.iv(), 0, o.dv()); });
    EXPECT_EQ(out, "  % DEFAULT.adap opened \n");
    EXPECT_EQ(o.ival(10), 4);
    EXPECT_EQ(o.dval(10), 2.0);
    EXPECT_EQ(o.dval(12), 0.5);
    EXPECT_EQ(o.dval(13), -999.0);
    EXPECT_EQ(o.dval(11), c.want) << (c.complexity ? c.complexity : "none");
  }
  // name + ".adap" comes before the fallback
  write_opt_file("case.adap", "h\nh\nh\nh\n 7 \n");
  // DEFAULT.adap is still in the directory, so getting 7 rather than 4 proves the order of the two
  // names.
  Opts o;
  EXPECT_EQ(capture::output_of([&] { readadapopt_("case", 100, o.iv(), 0, o.dv()); }), "  % case.adap opened \n");
  EXPECT_EQ(o.ival(10), 7);
}

TEST(AdapOptions, MoreThanAHundredOptionsAreRefused) {
  readers::InDir dir("adapopt_toomany");
  ASSERT_TRUE(dir.ok());
  Opts o;
  for (int s : kIntSlots) o.ival(s) = 1;
  std::string out = capture::output_of([&] { EXPECT_EQ(writeadapopt_(101, o.iv(), 0, o.dv()), 1); });
  EXPECT_EQ(out, "  ## ERROR: WRITEADAPOPT: INCREASE IOPT SIZE IN AM_INOUT TO 101\nRE-COMPILATION NEEDED \n");
  EXPECT_EQ(readers::slurp("vardo.out.adap"), "");  // no file left behind
  write_opt_file("m.adap", "h\nh\nh\nh\n 7 \n");
  Opts r;
  // Unlike the writer, the reader reports the file as opened before it refuses the count. Slot 10
  // keeps -999 although the file offers 7.
  out = capture::output_of([&] { EXPECT_EQ(readadapopt_("m", 101, r.iv(), 0, r.dv()), 1); });
  EXPECT_EQ(out, "  % m.adap opened \n  ## ERROR: READADAPOPT: INCREASE IOPT SIZE IN AM_INOUT TO 101\nRE-COMPILATION NEEDED \n");
  EXPECT_EQ(r.ival(10), -999);
}

TEST(BlOptions, OneLineOfBoundaryLayerOptions) {
  readers::InDir dir("blopt");
  ASSERT_TRUE(dir.ok());
  Opts o;
  // missing file: silent
  EXPECT_EQ(capture::output_of([&] { EXPECT_EQ(readblopt_("wing.meshb", 0, o.iv(), 0, o.dv()), 0); }), "");
  // The heading is skipped. The values then go to real slots 40 and 41, integer slots 40 to 46 and
  // last real slots 42 and 43; with nine values those last two stay unset.
  write_opt_file("wing.bl", "blsiz blcoef ...\n 0.001 1.2 2 1 30 4 5 6 7\n");
  std::string out = capture::output_of([&] { EXPECT_EQ(readblopt_("wing.meshb", 0, o.iv(), 0, o.dv()), 9); });
  EXPECT_EQ(out, "  % wing.bl OPENED \n  reading wing.bl done , 9 values read \n");
  EXPECT_EQ(o.dval(40), 0.001);
  EXPECT_EQ(o.dval(41), 1.2);
  // The first three integers are 2, 1 and 30; from slot 43 on the value is s - 39, so 4 up to 7.
  for (int s = 40; s <= 46; ++s) EXPECT_EQ(o.ival(s), s == 40 ? 2 : s == 41 ? 1 : s == 42 ? 30 : s - 39) << s;
  EXPECT_EQ(o.dval(42), -999.0);
  EXPECT_EQ(o.dval(43), -999.0);
  // all eleven, with a name padded as a hidden-length argument; a value that does not convert ends
  // the line
  write_opt_file("tail.bl", "x\n 1 2 3 4 5 6 7 8 9 10.5 11.5\n");
  Opts a;
  // The explicit length 12 keeps the three trailing null characters; without it the string would
  // end after the nine letters of the name.
  const std::string padded("tail.mesh\0\0\0", 12);
  EXPECT_NE(capture::output_of([&] { readblopt_(padded, 0, a.iv(), 0, a.dv()); }).find(" 11 values read"), std::string::npos);
  EXPECT_EQ(a.dval(42), 10.5);
  EXPECT_EQ(a.dval(43), 11.5);
  write_opt_file("stop.bl", "x\n 1 2 3 oops 5\n");
  Opts b;
  // The return value counts converted values only: 1 and 2 go to the real slots, 3 to integer slot
  // 40, and the 5 after "oops" is never reached.
  capture::output_of([&] { EXPECT_EQ(readblopt_("stop", 0, b.iv(), 0, b.dv()), 3); });
  EXPECT_EQ(b.ival(40), 3);
  EXPECT_EQ(b.ival(41), -999);
}

}  // namespace
