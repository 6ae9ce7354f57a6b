// The bound on the kernel lines of one task: a failure met point after point prints its line a
// bounded number of times, the lines that go on it with it, other kinds of lines far more often,
// and the count of what was left out is kept.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fixtures/capture.hpp"
#include "support/kprint.hpp"

namespace {

int count(const std::string& out, const std::string& what) {
  int n = 0;
  for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

TEST(KPrintBound, EachKindOfErrorPrintsABoundedNumberOfTimes) {
  long dropped = 0;
  const std::string out = capture::output_of([&] {
    KPrintBound bound(3);
    for (int p = 1; p <= 1000; ++p) {
      // a message of three lines, the last two without the error mark, its numbers changing
      kline("   ## WARNING: BALLFR: NUMBERS OF FACES SURR. ");
      kline("   POINTS TOO LARGE");
      kprint("  INCREASE MFSUP, CURRENT VALUE ", 2056);
      kprint("  ## ERROR:  AM_SURLOC1: BALLFRI FAILS ", p);
      kprintf("  ## internal : projection fails for ip %d %g\n", p, 0.5 * p);
    }
    for (int p = 1; p <= 400; ++p) kprint(p, " rejected ");  // a count, no error
    dropped = bound.dropped();
  });
  EXPECT_EQ(count(out, "BALLFR: NUMBERS OF FACES SURR."), 3);
  EXPECT_EQ(count(out, "POINTS TOO LARGE"), 3) << "a message's other lines go with it";
  EXPECT_EQ(count(out, "INCREASE MFSUP"), 3);
  EXPECT_EQ(count(out, "BALLFRI FAILS"), 3);
  EXPECT_EQ(count(out, "projection fails for ip"), 3);
  EXPECT_EQ(count(out, "--- NO MORE ERRORS PRINTED"), 3) << "once for each kind of error";
  EXPECT_EQ(count(out, " rejected "), 150) << "other lines fifty times as often";
  EXPECT_EQ(count(out, "--- NO MORE LINES OF THAT KIND PRINTED"), 1);
  EXPECT_EQ(dropped, 5 * 997L + 250L);
  EXPECT_LT(out.size(), 8000u);
}

TEST(KPrintBound, HoldsOnItsOwnThreadWhileItLives) {
  const std::string out = capture::output_of([] {
    {
      KPrintBound outer(1);
      {
        KPrintBound inner(2);
        for (int i = 0; i < 5; ++i) kline("  ## ERROR: INNER ");
      }
      for (int i = 0; i < 5; ++i) kline("  ## ERROR: OUTER ");
      // another thread prints without a bound of its own
      std::thread([] {
        for (int i = 0; i < 5; ++i) kline("  ## ERROR: OTHER ");
      }).join();
    }
    for (int i = 0; i < 5; ++i) kline("  ## ERROR: AFTER ");
  });
  EXPECT_EQ(count(out, "INNER"), 2);
  EXPECT_EQ(count(out, "OUTER"), 1);
  EXPECT_EQ(count(out, "OTHER"), 5);
  EXPECT_EQ(count(out, "AFTER"), 5);
}
