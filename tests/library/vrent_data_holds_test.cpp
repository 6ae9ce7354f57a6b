// The layer data file holds against its contents and its name: an unknown keyword, a list longer
// than the file, a value out of its range or not finite, a named file that is missing, a device or
// a pipe are refused naming the file and the keyword or value, at once and without memory; a
// layer count beyond the run's bound gets the command-line road's warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gridlib/ug/ug_bounded.hpp"
#include "gridlib/ug/ug_scratch.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "library/vardoa_vrent.hpp"
#include "library/zub_local.hpp"

namespace vrentholds {

void write_text(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

struct VrentParsed {
  VrentOptions o;
  std::string out, err;
  int result = 0;
  ugtest::Cost cost;
  explicit VrentParsed(const char* name) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cost = ugtest::cost_of([&] { result = vardoa_ParseVrentDataFile(name, &o); });
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  ~VrentParsed() { vardoa_freeVrentOptions(&o); }
  VrentParsed(const VrentParsed&) = delete;
  bool said(const std::string& s) const { return err.find(s) != std::string::npos; }
};

// The result of reading `name` in a child that may take 1 s (killed past it: -1); the child
// answers 3 when its error stream does not hold `line`.
int read_in_child(const char* name, const char* line) {
  const pid_t pid = fork();
  if (pid == 0) {
    VrentParsed p(name);
    _exit(p.said(line) && p.said(*name ? name : "DEFAULT.vrent") ? p.result : 3);
  }
  const int status = ugtest::wait_child(pid, 1);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vrentholds

TEST(EntriesHold, VrentDataFileRefusesWhatItCannotTake) {
  ugtest::Scratch scratch("EntriesHold.VrentData");
  std::string seventy = "blreference 2000000000 1\n";
  seventy += std::string(70 - seventy.size() - 1, '#') + "\n";
  ASSERT_EQ(seventy.size(), 70u);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;  // pieces the error stream must hold besides the file's name
  };
  const std::vector<Case> cases = {
      {"unknown keyword", "frobnicate 3\ngrowthrate 1.2\n", {"UNKNOWN KEYWORD frobnicate"}},
      {"list of 2e9 in 70 bytes", seventy, {"2000000000 REFERENCES", "70 BYTES"}},
      {"growth 0", "growthrate 0\n", {"growthrate 0 IS OUT OF ITS RANGE"}},
      {"growth 1e300", "growthrate 1e300\n", {"growthrate 1e300 IS OUT OF ITS RANGE"}},
      {"layers -5", "numberoflayers -5\n", {"numberoflayers -5 IS OUT OF ITS RANGE"}},
      {"layers 2000000000", "numberoflayers 2000000000\n", {"numberoflayers 2000000000 IS OUT OF ITS RANGE"}},
      {"layers 2e9", "numberoflayers 2e9\n", {"Invalid integer 2e9", "THE VALUE OF numberoflayers"}},
      {"spacing nan", "initialspacing nan\n", {"initialspacing nan IS NOT A FINITE NUMBER"}},
      {"spacing inf", "initialspacing inf\n", {"initialspacing inf IS NOT A FINITE NUMBER"}},
      {"maximal growth 10", "maximalgrowthrate 10\n", {"maximalgrowthrate 10 IS OUT OF ITS RANGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vrentholds::write_text("case.vrent", c.text);
    vrentholds::VrentParsed p("case.vrent");
    EXPECT_EQ(p.result, 2);
    EXPECT_TRUE(p.said("case.vrent")) << p.err;
    for (const std::string& l : c.lines) EXPECT_TRUE(p.said(l)) << l << "\n" << p.err;
    EXPECT_LT(p.cost.seconds, ugtest::kRefusalSeconds);
    EXPECT_LT(p.cost.peak_growth_kb, ugtest::kRefusalPeakKb);
    EXPECT_EQ(p.o.bl_refs.count, 0);
  }
  // values in their ranges are taken
  vrentholds::write_text("good.vrent", "growthrate 1.5\nnumberoflayers 40\ninitialspacing 0.001\nmaximalgrowthrate -1\n");
  vrentholds::VrentParsed good("good.vrent");
  EXPECT_EQ(good.result, 0);
  EXPECT_DOUBLE_EQ(good.o.cdfrbl, 1.5);
  EXPECT_EQ(good.o.nbl, 40);
  EXPECT_DOUBLE_EQ(good.o.dsdef, 0.001);
}

TEST(EntriesHold, VrentDataFileNamedMissingOrNotRegularIsRefused) {
  ugtest::Scratch scratch("EntriesHold.VrentName");
  vrentholds::write_text("DEFAULT.vrent", "growthrate 1.7\n");
  {
    // a name given and missing is no reason to take another file or the defaults
    vrentholds::VrentParsed p("nothere.vrent");
    EXPECT_EQ(p.result, 2);
    EXPECT_TRUE(p.said("nothere.vrent")) << p.err;
    EXPECT_DOUBLE_EQ(p.o.cdfrbl, 1.3);
  }
  {
    std::remove("DEFAULT.vrent");
    vrentholds::VrentParsed p("");  // no name, no DEFAULT.vrent: the defaults, as before
    EXPECT_EQ(p.result, 1);
  }
  ASSERT_EQ(symlink("/dev/zero", "DEFAULT.vrent"), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero.vrent"), 0);
  ASSERT_EQ(mkfifo("pipe.vrent", 0600), 0);
  EXPECT_EQ(vrentholds::read_in_child("", "NOT A REGULAR FILE"), 2);
  EXPECT_EQ(vrentholds::read_in_child("zero.vrent", "NOT A REGULAR FILE"), 2);
  EXPECT_EQ(vrentholds::read_in_child("pipe.vrent", "NOT A REGULAR FILE"), 2);
}

TEST(EntriesHold, VrentLayerCountKeepsTheCommandLineBound) {
  // A count above the layers' largest is refused where it is written, on the command line and in
  // the data file, rather than cut down; one that reaches the options by another way is still cut
  // to the bound with the kernel's warning.
  ugtest::Scratch scratch("EntriesHold.VrentLayers");
  vrentholds::write_text("many.vrent", "numberoflayers 1000000\n");
  vrentholds::write_text("most.vrent", "numberoflayers 100\n");
  struct Case {
    const char* cmd;
    const char* data;
    int parsed;  // the usage code of a refused command line, else 0
    int read;    // the data file's reading
    int nbl;     // the count then kept, 0 for no run
  };
  const Case cases[] = {
      {"-bl-max-layer 1000000", "", 15, 0, 0},
      {"-bl-max-layer 101", "", 15, 0, 0},
      {"", "many.vrent", 0, 2, 0},
      {"", "most.vrent", 0, 0, 100},
      {"-bl-max-layer 100", "", 0, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.data);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<ParserRecord> p;
    const bool taken = zub_parse(p, c.cmd);
    VrentOptions o;
    const int read = taken ? vardoa_ParseVrentDataFile(c.data, &o) : 0;
    if (taken && read != 2) vardoa_setzubblmoptions(&p->p, &o);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, c.parsed == 0) << out;
    if (!taken) {
      EXPECT_NE(out.find("THE NUMBER OF LAYERS IS 1 TO 100"), std::string::npos) << out;
    }
    EXPECT_EQ(read, c.read) << err;
    if (c.nbl > 0) {
      EXPECT_EQ(o.nbl, c.nbl);
      EXPECT_EQ(out.find("NBR LAYERS TO BIG"), std::string::npos) << out;
    }
    vardoa_freeVrentOptions(&o);
  }
  // a count set past the bound by a caller of the options
  ParserRecord p;
  VrentOptions o;
  o.nbl = 1000000;
  testing::internal::CaptureStdout();
  vardoa_setzubblmoptions(&p.p, &o);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## WARNING: AM_BLADAP: NBR LAYERS TO BIG MAX OR INVALID = "), std::string::npos) << out;
  EXPECT_EQ(o.nbl, kBlMaxLayers);
  vardoa_freeVrentOptions(&o);
}
