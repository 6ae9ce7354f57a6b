/*
 * Checks the option arrays of the kernel: the defaults written by am_setopt_, the size bounds of
 * am_setpar_, and the setters and getters that reach single slots. Expected defaults are written
 * as runs of slots and expanded into maps, so a slot missing from a map is expected to be still
 * unset. Every case starts from a fresh Options, whose arrays are filled with the unset value,
 * which makes any stray write visible. Slots are numbered from 1 throughout.
 */
#include "kernel/topo/am_mesh0.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/fatal.hpp"

namespace {

// The kernel's defaults as the option tables state them: runs of slots sharing one value. Every
// slot not listed must keep the allocation's -999. The tables give some real constants in single
// precision; they are written here as the float constants they are, widened.
struct IntRun {
  // Both ends are inclusive: {32, 34, 0} stands for slots 32, 33 and 34.
  int first, last, value;
};
// Slot 1 is left out because am_setopt_ fills it from its last argument, not from a fixed default.
constexpr IntRun kIntDefaults[] = {
    {2, 2, 0},     {10, 10, 0},   {11, 11, 1},   {20, 20, 100}, {21, 21, 3},   {22, 22, 0},   {25, 25, -1},
    {30, 31, 1},   {32, 34, 0},   {35, 35, 1},   {36, 36, 0},   {40, 44, 0},   {46, 46, 0},   {50, 53, 1},
    {54, 54, 4},   {55, 55, 1},   {56, 56, 0},   {57, 58, 1},   {60, 60, 1},   {61, 61, 0},   {62, 63, 1},
    {64, 67, 0},   {70, 78, 0},   {80, 81, 1},   {82, 82, 0},   {83, 83, 50},  {84, 84, 2},   {85, 87, 1},
    {90, 90, 1},   {91, 91, 5},   {92, 95, 0},   {98, 98, 1},   {100, 100, 6}, {101, 101, 0}, {110, 110, 0},
    {120, 120, 0}, {200, 200, 1}, {201, 201, 2}, {210, 210, 1}, {211, 211, 2}, {220, 220, 0}, {221, 221, 1},
    {222, 223, 0}, {224, 224, 1}, {230, 230, 0}, {231, 231, 1},
};
struct RealRun {
  int first, last;
  double value;
};
// The comparison with these values is exact, so the float casts matter: double(0.01f) in slot 80
// and 0.01 in slot 84 are different numbers, and swapping one form for the other would fail the
// test.
const RealRun kRealDefaults[] = {
    {1, 1, -1.0},     {10, 10, 2.0},     {11, 11, -1000.0},        {12, 12, double(-0.01f)}, {13, 14, -1.0},
    {21, 21, 0.0},    {22, 22, -1.0},    {23, 23, 0.0},            {40, 40, double(1e-4f)},  {41, 41, 1.2},
    {42, 43, -1.0},   {50, 50, 1.9},     {51, 51, 1000.0},         {52, 52, double(0.95f)},  {60, 60, 1.1},
    {61, 65, -1.0},   {80, 80, double(0.01f)}, {82, 82, double(1e-6f)}, {83, 83, 1.5},      {84, 84, 0.01},
    {200, 200, -2.0}, {210, 210, -2.0},  {211, 211, 0.99},         {220, 220, -2.0},         {230, 230, -2.0},
};

// The map is built on the first call and shared afterwards, so the returned reference stays valid
// for the whole run.
const std::map<int, int>& int_table() {
  static const std::map<int, int> t = [] {
    std::map<int, int> m;
    for (const IntRun& r : kIntDefaults)
      for (int s = r.first; s <= r.last; ++s) m[s] = r.value;
    return m;
  }();
  return t;
}

// Real defaults without the two extent slots (20 and 81).
const std::map<int, double>& real_table() {
  static const std::map<int, double> t = [] {
    std::map<int, double> m;
    for (const RealRun& r : kRealDefaults)
      for (int s = r.first; s <= r.last; ++s) m[s] = r.value;
    return m;
  }();
  return t;
}

// i and d take slots from 1 to kAmNopt, slot 1 being element 0, and do no range check. They return
// references, so they can also be used to write.
struct Options {
  // The parentheses matter: with braces, the two numbers would become a list of two elements
  // instead of a count and a fill value.
  std::vector<int> iopt = std::vector<int>(kAmNopt, kAmOptUnset);
  std::vector<double> dopt = std::vector<double>(kAmNopt, double(kAmOptUnset));
  int& i(int slot) { return iopt[std::size_t(slot - 1)]; }
  double& d(int slot) { return dopt[std::size_t(slot - 1)]; }
};

}  // namespace

TEST(KernelOptions, EverySlotHoldsItsDefault) {
  // Points spanning 0..2 in x, 0..5 in y, 0..1 in z, with a fourth row that must not count.
  const double coor[] = {0, 0, 0, 100, 2, 5, 1, -100, 1, 2, 0.5, 50};
  Options o;
  // Three points with four coordinates each. The x, y and z ranges are 2, 5 and 1, so slots 20 and
  // 81 must get 5; counting the fourth row would give 200 instead.
  am_setopt_(4, 3, coor, kAmNopt, o.iopt.data(), o.dopt.data(), 17);
  EXPECT_EQ(o.i(1), 17);
  EXPECT_EQ(o.d(20), 5.0);
  EXPECT_EQ(o.d(81), 5.0);
  // Starts at 2, since slot 1 holds the 17 passed in and is checked above.
  for (int s = 2; s <= kAmNopt; ++s) {
    const auto it = int_table().find(s);
    EXPECT_EQ(o.i(s), it == int_table().end() ? kAmOptUnset : it->second) << "iopt slot " << s;
  }
  for (int s = 1; s <= kAmNopt; ++s) {
    // These two depend on the points, so the table has no fixed value for them.
    if (s == 20 || s == 81) continue;
    const auto it = real_table().find(s);
    EXPECT_EQ(o.d(s), it == real_table().end() ? double(kAmOptUnset) : it->second) << "dopt slot " << s;
  }
  // Slots that only the driver writes.
  for (int s : {26, 37, 88, 89, 96, 97, 111, 115, 116, 225, 300, 301, 302, 303, 304, 305, 306, 307})
    EXPECT_EQ(o.i(s), -999) << s;
  for (int s : {27, 85, 86}) EXPECT_EQ(o.d(s), -999.0) << s;
}

TEST(KernelOptions, ExtentCases) {
  struct Case {
    int ldim, npoin;
    std::vector<double> coor;
    // Expected in both slot 20 and slot 81.
    double want;
  };
  // The extent is the widest coordinate range, not a distance: from -3 to 4 in x gives 7. Fewer
  // than two points give -1, while several points at one place give 0, so the two cases can be
  // told apart.
  const Case cases[] = {
      {3, 1, {4, 5, 6}, -1.0},                       // one point
      {3, 0, {}, -1.0},                              // none
      {3, 2, {0, 0, 0, 2, 5, 1}, 5.0},               // y range wins
      {3, 2, {-3, 1, 7, 4, 1, 7}, 7.0},              // x range wins, negatives
      {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0},      // coincident points
      {2, 3, {0, 0, 1, 3, 2, 1}, 3.0},               // planar rows only
  };
  for (const auto& c : cases) {
    Options o;
    am_setopt_(c.ldim, c.npoin, c.coor.data(), kAmNopt, o.iopt.data(), o.dopt.data(), 0);
    EXPECT_EQ(o.d(20), c.want) << c.npoin;
    EXPECT_EQ(o.d(81), c.want) << c.npoin;
  }
}

TEST(KernelOptions, ShortArraysStop) {
  std::vector<int> io(10, kAmOptUnset);
  std::vector<double> ro(10, -999.0);
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    // Ten slots are too few for the table, and the null coordinates go with a count of zero
    // points. The arrays are compared afterwards to show that the stop comes before anything is
    // written to iopt.
    am_setopt_(3, 0, nullptr, 10, io.data(), ro.data(), 0);
  } catch (const FatalExit& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("## ERROR: AM_SETOPT"), std::string::npos);
  EXPECT_EQ(io, std::vector<int>(10, kAmOptUnset));
}

TEST(KernelOptions, SetParBounds) {
  struct Case {
    double hmin, hmax;
    double d20, d21;
  };
  // hmax goes to slots 20 and 81, hmin to 21 and 82. Each is judged by itself: a value of zero or
  // below is skipped and leaves -999, and in the last row 2e30 is too large for hmax while hmin is
  // still stored as 0.5.
  const Case cases[] = {
      {0.1, 2.0, 2.0, 0.1},
      {0.0, 0.0, -999.0, -999.0},
      {-1.0, -3.0, -999.0, -999.0},
      {0.5, 1.0000000150474662e30, 1.0000000150474662e30, 0.5},  // the bound itself is taken
      {0.5, 2e30, -999.0, 0.5},
  };
  for (const auto& c : cases) {
    Options o;
    am_setpar_(c.hmin, c.hmax, 0, 0, o.dopt.data());
    EXPECT_EQ(o.d(20), c.d20);
    EXPECT_EQ(o.d(81), c.d20);
    EXPECT_EQ(o.d(21), c.d21);
    EXPECT_EQ(o.d(82), c.d21);
  }
}

TEST(KernelOptions, IntegerSizeAnswer) {
  // The answer is the character '4', not the number 4. With a length of 1 the second character
  // must keep its 'y'.
  char c[2] = {'x', 'y'};
  am_chkkindint_(c, 1);
  EXPECT_EQ(c[0], '4');
  EXPECT_EQ(c[1], 'y');
  char d = 'x';
  am_chkkindint_(&d);
  EXPECT_EQ(d, '4');
  // Zero length and a null pointer: these calls only have to return, as nothing is checked after
  // them.
  am_chkkindint_(&d, 0);
  am_chkkindint_(nullptr, 1);
}

namespace {

using ISet = void (*)(int, int*, double*, int);
using IGet = void (*)(int, const int*, const double*, int&);
using RSet = void (*)(int, int*, double*, double);
using RGet = void (*)(int, const int*, const double*, double&);

}  // namespace

TEST(KernelOptions, AccessorsReachTheirSlotOnly) {
  struct IntCase {
    ISet set;
    IGet get;
    int slot;
  };
  const IntCase ints[] = {
      {am_setverbosity_, am_getverbosity_, 71},         {am_setpropasrfmet_, am_getpropasrfmet_, 78},
      {am_setadapsurf_, am_getadapsurf_, 80},           {am_setadapline_, am_getadapline_, 87},
      {am_setvolswap_, am_getvolswap_, 200},            {am_setvolswapstra_, am_getvolswapstra_, 201},
      {am_setvolsmoo_, am_getvolsmoo_, 210},            {am_setvolsmoostra_, am_getvolsmoostra_, 211},
      {am_setsrfswap_, am_getsrfswap_, 220},            {am_setsrfswapstra_, am_getsrfswapstra_, 221},
      {am_setsrfswapscad_, am_getsrfswapscad_, 222},    {am_setsrfinsgrad_, am_getsrfinsgrad_, 223},
      {am_setsrfprecadproj_, am_getsrfprecadproj_, 224}, {am_setvolreinsert_, am_getvolreinsert_, 225},
      {am_setsrfsmoo_, am_getsrfsmoo_, 230},            {am_setsrfsmoostra_, am_getsrfsmoostra_, 231},
  };
  for (const auto& c : ints) {
    Options o;
    const auto i0 = o.iopt;
    const auto d0 = o.dopt;
    // Adding the slot gives each pair its own value, for example 4313 for slot 71, so a value left
    // by another pair could not pass.
    c.set(-123456, o.iopt.data(), o.dopt.data(), 4242 + c.slot);  // the first argument is not read
    int got = 0;
    c.get(987654, o.iopt.data(), o.dopt.data(), got);
    EXPECT_EQ(got, 4242 + c.slot) << c.slot;
    // Walks the whole array, so a setter that also touches a neighbouring slot fails here even if
    // its getter reads back the right value.
    for (int s = 1; s <= kAmNopt; ++s)
      EXPECT_EQ(o.i(s), s == c.slot ? 4242 + c.slot : i0[std::size_t(s - 1)]) << c.slot << " " << s;
    EXPECT_EQ(o.dopt, d0) << c.slot;
  }

  struct RealCase {
    RSet set;
    RGet get;
    int slot;
  };
  // The same slot numbers occur in the integer table: 200 is a switch in iopt and a separate real
  // value in dopt. The check on the other array after each set catches a mix-up between the two.
  const RealCase reals[] = {
      {am_setvolswapqunchk_, am_getvolswapqunchk_, 200}, {am_setvolsmooqunchk_, am_getvolsmooqunchk_, 210},
      {am_setvolsmootolqua_, am_getvolsmootolqua_, 211}, {am_setsrfswapqunchk_, am_getsrfswapqunchk_, 220},
      {am_setsrfsmooqunchk_, am_getsrfsmooqunchk_, 230},
  };
  for (const auto& c : reals) {
    Options o;
    const auto i0 = o.iopt;
    const auto d0 = o.dopt;
    // A multiple of 1/8 this small is exact in binary, so 200.125 can be compared without a
    // tolerance.
    const double v = 0.125 + c.slot;
    c.set(0, o.iopt.data(), o.dopt.data(), v);
    double got = 0;
    c.get(-1, o.iopt.data(), o.dopt.data(), got);
    EXPECT_EQ(got, v) << c.slot;
    for (int s = 1; s <= kAmNopt; ++s)
      EXPECT_EQ(o.d(s), s == c.slot ? v : d0[std::size_t(s - 1)]) << c.slot << " " << s;
    EXPECT_EQ(o.iopt, i0) << c.slot;
  }

  // After the defaults, each getter reads the default of its slot.
  Options o;
  const double one[3] = {0, 0, 0};
  // A single point is enough here, because none of the slots read below depends on the extent.
  am_setopt_(3, 1, one, kAmNopt, o.iopt.data(), o.dopt.data(), 0);
  int v = -1;
  am_getvolswapstra_(0, o.iopt.data(), o.dopt.data(), v);
  EXPECT_EQ(v, 2);
  am_getadapsurf_(0, o.iopt.data(), o.dopt.data(), v);
  EXPECT_EQ(v, 1);
  double r = 0;
  am_getvolsmootolqua_(0, o.iopt.data(), o.dopt.data(), r);
  EXPECT_EQ(r, 0.99);
}
