/*
 * Calls the print routines with standard output captured and compares the text character by
 * character. Values go in by address, with their number passed by pointer ahead of them and the
 * format's length last.
 */
#include "driver/vardoa_print.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Takes a plain function pointer, so the lambdas handed to it cannot capture and declare their
// values inside.
std::string capture(void (*f)()) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}
template <class... A>
void zp(const char* fmt, A... a) {
  const int n = int(sizeof...(A));
  zub_print_(fmt, &n, a..., int(std::strlen(fmt)));
}
}  // namespace

TEST(ZubPrint, ScalarsEscapesAndArrays) {
  EXPECT_EQ(capture([] {
              const int i = 3;
              const double d = 0.5;
              // The doubled backslash passes a backslash and an n as two characters; the routine
              // itself makes the newline.
              zp("A=%dB=%lf\\n", &i, &d);
            }),
            "A=3B=0.500000\n");
  EXPECT_EQ(capture([] { zp("end\\n"); }), "end \n");
  EXPECT_EQ(capture([] {
              // An upper-case conversion uses two arguments, a count and an array, and applies its
              // width to each element.
              const int n = 3, v[3] = {1, 2, 3};
              zp("%5D", &n, v);
            }),
            "    1    2    3");
  EXPECT_EQ(capture([] {
              const int n = 0;
              const float v[1] = {1};
              zp("x%Fy", &n, v);
            }),
            "xy");
  EXPECT_EQ(capture([] { zp("ab% c"); }), "ab% c");
  EXPECT_EQ(capture([] {
              const float f = 1.5f;
              const long long l = 1LL << 40;
              const char c = 'Z';
              zp("%5.2f|%ld|%c|%s", &f, &l, &c, "str");
            }),
            " 1.50|1099511627776|Z|str");
  EXPECT_EQ(capture([] {
              const int n = 2;
              const double v[2] = {1.25, 2.5};
              zp("%6.2lF", &n, v);
            }),
            "  1.25  2.50");
}

TEST(ZubPrint, TooManyArguments) {
  testing::internal::CaptureStdout();
  // One past the maximum; only the message comes out, not the "x".
  const int n = 129;
  zub_print_("x", &n);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  ** internal error : incomplete prints ! narg = 129 max = 128\n");
}

TEST(ZubPrint, Indent) {
  testing::internal::CaptureStdout();
  print_with_indent(3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "     ");
}
