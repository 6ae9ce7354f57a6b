/*
 * Checks the text forms of durations, the stopwatch record, its handle-based entry points and the
 * memory probes. Measured times vary from run to run, so they are only bounded, while formats and
 * counters are compared exactly.
 */
#include "support/am_chrono.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(Chrono, DurationFormats) {
  struct Case {
    double s;
    const char* a;
    const char* b;
  };
  // Column `a` is for sprintsec, `b` for sprintsec1. Whole seconds are cut, not rounded: 299.5 is
  // 4 minutes and 59.5 seconds, giving 4m59s. The second form changes to minutes only at 300 and
  // drops the seconds from one hour on, so 3725 gives 1h2mn.
  const Case cases[] = {
      {9.9996, "10.000s", "10.000s"},          {59.9996, "60.000s", "59.9996"},
      {60, "1m0s (60.000s)", "60.000s"},       {75.5, "1m15s (75.500s)", "75.500s"},
      {3599.9, "59m59s (3599.900s)", "59mn59s"}, {3600, "1h0m0s", "1h0mn"},
      {3725, "1h2m5s", "1h2mn"},               {299.5, "4m59s (299.500s)", "299.500s"},
      {300, "5m0s (300.000s)", "5mn0s"},       {7325, "2h2m5s", "2h2mn"},
      {10.0, "10.000s", "10.000s"},
  };
  for (const Case& c : cases) {
    char buf[64];
    sprintsec(buf, c.s);
    EXPECT_STREQ(buf, c.a) << c.s;
    if (c.s != 59.9996) {
      sprintsec1(buf, c.s);
      EXPECT_STREQ(buf, c.b) << c.s;
    }
  }
}

TEST(Chrono, ResetStartStopAndPrint) {
  ChronoRecord r;
  initTime(&r);
  testing::internal::CaptureStdout();
  printChrono(&r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  real 0.000s \t user 0.000s \t sys  0.000s\n");
  chrono(1, &r);
  chrono(2, &r);
  EXPECT_EQ(r.stopCount, 1);
  EXPECT_GE(r.wallTotal, 0.0);
  EXPECT_LT(r.wallTotal, 5.0);
  chrono(7, &r);  // ignored
  EXPECT_EQ(r.stopCount, 1);
  EXPECT_EQ(getTime(&r), 0.0);
}

TEST(Chrono, KernelHandles) {
  int64_t h = 0;
  const int start = 1, stop = 2, alloc = -2, release = -1;
  fchrono2_(&start, &h);  // null handle: nothing
  EXPECT_EQ(h, 0);
  fchrono2_(&alloc, &h);
  ASSERT_NE(h, 0);
  fchrono2_(&start, &h);
  fchrono2_(&stop, &h);
  // Negative start values reveal a call that writes nothing.
  double t[3] = {-1, -1, -1};
  fchrono2_gettimes_(&h, t);
  EXPECT_GE(t[0], 0.0);
  char text[256];
  int len = 0;
  fchrono2_prttimes_(&h, text, &len, 256);
  EXPECT_EQ(std::string(text).substr(0, 6), " real ");
  EXPECT_LE(len, 70);
  char small[8];
  fchrono2_prttimes_(&h, small, &len, 8);  // never past the hidden length
  EXPECT_EQ(len, 7);
  testing::internal::CaptureStdout();
  // The label's length is 18, so the "xxx" behind it must not be printed.
  fprinttime2_("   Stage cpu time xxx", &h, 18);
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 25), "   Stage cpu time   real ");
  fchrono2_(&release, &h);
}

TEST(Memory, Probes) {
  EXPECT_GT(getMemorySize(), 0);
  EXPECT_GT(getCurrentRSS(), 0);
  EXPECT_GE(getPeakRSS(), getCurrentRSS() / 2);
  {
    std::ofstream f("statm_one_field");
    f << "1234\n";
  }
  // A file with too few fields and a missing file both give 0.
  EXPECT_EQ(getCurrentRSSFrom("statm_one_field"), 0);
  EXPECT_EQ(getCurrentRSSFrom("no_such_statm"), 0);
  EXPECT_GT(GetNumberOfCores(), 0);
}
