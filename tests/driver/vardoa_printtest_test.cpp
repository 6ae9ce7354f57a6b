/*
 * Runs the sample print routine to its end and compares its whole output and its exit code with
 * fixed values.
 */
#include "driver/vardoa_printtest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/capture.hpp"

namespace {

TEST(PrintTest, SampleLinesThenANormalEnd) {
  const auto [out, code] = capture::captured([] { am_test_print_(); });
  // The sample finishes by ending the run, so the capture helper returns a code beside the text; 3
  // is the normal end here.
  EXPECT_EQ(code, 3);
  const char* golden =
      "  npoin          664\n"
      "demo print: A simple string, dont t forget to tell there is no argument  \n"
      "demo print npoin=664 npoin=       664  \n"
      "demo print: tout le monde % \n"
      "demo print: face 664 =[       -11         0         4     -1000] \n"
      "demo print: quality of face  664 =[         1        -5       100     1e+06] \n"
      " progress  10 %  \r progress  20 %  \r progress  30 %  \r progress  40 %  \r progress  50 %  \r"
      " progress  60 %  \r progress  70 %  \r progress  80 %  \r progress  90 %  \r progress 100 %  \r"
      " progress 100 % completed \n";
  EXPECT_EQ(out, golden);
}

}  // namespace
