// The option pair of the L-BFGS mover: the defaults, what each setter stores or refuses, the slots
// the defaults leave alone, and the copy between pairs.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/optim/am_lbfgsopt.hpp"

namespace {

// Every test begins with fresh pairs whose arrays hold marker values before the defaults are
// written, so a slot still reading -77 or -7.5 was left alone. The setter tests are driven by
// tables of function pointers: each row stores through a setter and reads back through the
// matching getter. The real-valued and copy tests also index the arrays directly, which ties the
// expectations to the slot order as well as to the accessors.
struct Pair {
  std::vector<int> i = std::vector<int>(kLbfgsOptSlots, -77);
  std::vector<double> r = std::vector<double>(kLbfgsOptSlots, -7.5);
  Pair() { lbfgsopset_std_(kLbfgsOptSlots, i.data(), r.data()); }
};

TEST(LbfgsOptions, DefaultsAndTheSlotsTheyLeave) {
  Pair p;
  EXPECT_EQ(std::vector<int>(p.i.begin(), p.i.begin() + 7), (std::vector<int>{100, 1, 0, 0, 7, 1, 1}));
  // Index 7 is the first integer slot after the seven defaults, so it catches a write one past
  // them.
  EXPECT_EQ(p.i[7], -77);
  EXPECT_EQ(at(p.r.data(), LbfgsRopt::gtol), 0.01);
  EXPECT_EQ(at(p.r.data(), LbfgsRopt::ftol), 1e-12);
  EXPECT_EQ(at(p.r.data(), LbfgsRopt::asum), 1.0);
  EXPECT_EQ(at(p.r.data(), LbfgsRopt::ytol), 0.001);
  // bstdv and htar2 keep the caller's values, as does every slot beyond the table.
  EXPECT_EQ(at(p.r.data(), LbfgsRopt::bstdv), -7.5);
  EXPECT_EQ(at(p.r.data(), LbfgsRopt::htar2), -7.5);
  EXPECT_EQ(p.r[6], -7.5);
}

TEST(LbfgsOptions, IntegerSettersStoreUnderTheirRules) {
  using Set = void (*)(int, int*, double*, int);
  using Get = void (*)(int, const int*, const double*, int&);
  struct Case {
    const char* name;
    Set set;
    Get get;
    int value, expect;
  };
  // In a "keeps" row the expected value is the default from the Pair constructor: maxit -5 leaves
  // 100. The iverb and mhess rows instead expect a fixed replacement, 0 or 7.
  const Case cases[] = {
      {"maxit 0 keeps", lbfgsopset_maxit_, lbfgsopget_maxit_, 0, 100},
      {"maxit -5 keeps", lbfgsopset_maxit_, lbfgsopget_maxit_, -5, 100},
      {"maxit 500", lbfgsopset_maxit_, lbfgsopget_maxit_, 500, 500},
      {"doinv -1 keeps", lbfgsopset_doinv_, lbfgsopget_doinv_, -1, 1},
      {"doinv 0", lbfgsopset_doinv_, lbfgsopget_doinv_, 0, 0},
      {"dostd -1 keeps", lbfgsopset_dostd_, lbfgsopget_dostd_, -1, 0},
      {"dostd 3", lbfgsopset_dostd_, lbfgsopget_dostd_, 3, 3},
      {"iverb -3 gives 0", lbfgsopset_iverb_, lbfgsopget_iverb_, -3, 0},
      {"iverb 2", lbfgsopset_iverb_, lbfgsopget_iverb_, 2, 2},
      {"mhess 0 gives 7", lbfgsopset_mhess_, lbfgsopget_mhess_, 0, 7},
      {"mhess -2 gives 7", lbfgsopset_mhess_, lbfgsopget_mhess_, -2, 7},
      {"mhess 12", lbfgsopset_mhess_, lbfgsopget_mhess_, 12, 12},
      {"power 0 keeps", lbfgsopset_power_, lbfgsopget_power_, 0, 1},
      {"power -2", lbfgsopset_power_, lbfgsopget_power_, -2, -2},
      {"doupdt any value", lbfgsopset_doupdt_, lbfgsopget_doupdt_, -9, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    // The default mhess is already 7, so without storing 3 first a refused value could not be told
    // from a reset to 7. The test matches the row name, so new mhess rows must also begin with
    // "mh".
    if (c.name[0] == 'm' && c.name[1] == 'h') lbfgsopset_mhess_(20, p.i.data(), p.r.data(), 3);  // a previous value
    c.set(kLbfgsOptSlots, p.i.data(), p.r.data(), c.value);
    int v = 0;
    c.get(kLbfgsOptSlots, p.i.data(), p.r.data(), v);
    EXPECT_EQ(v, c.expect);
  }
}

TEST(LbfgsOptions, RealSettersRefuseValuesNotPositive) {
  using Set = void (*)(int, int*, double*, double);
  using Get = void (*)(int, const int*, const double*, double&);
  struct Slot {
    Set set;
    Get get;
  };
  // Rows must follow the slot order of the real array, because k indexes both.
  const Slot slots[] = {{lbfgsopset_gtol_, lbfgsopget_gtol_},   {lbfgsopset_ftol_, lbfgsopget_ftol_},
                        {lbfgsopset_asum_, lbfgsopget_asum_},   {lbfgsopset_bstdv_, lbfgsopget_bstdv_},
                        {lbfgsopset_htar2_, lbfgsopget_htar2_}, {lbfgsopset_ytol_, lbfgsopget_ytol_}};
  for (std::size_t k = 0; k < std::size(slots); ++k) {
    SCOPED_TRACE(k + 1);
    Pair p;
    // 0.25 differs from every default and from the marker, so finding it afterwards shows that 0.0
    // and -3.0 changed nothing.
    slots[k].set(kLbfgsOptSlots, p.i.data(), p.r.data(), 0.25);
    for (double bad : {0.0, -3.0}) slots[k].set(kLbfgsOptSlots, p.i.data(), p.r.data(), bad);
    double v = 0.0;
    slots[k].get(kLbfgsOptSlots, p.i.data(), p.r.data(), v);
    EXPECT_EQ(v, 0.25);
    EXPECT_EQ(p.r[k], 0.25);  // the slot of the table
  }
}

TEST(LbfgsOptions, CopyTakesTheSmallerCount) {
  Pair a, b;
  lbfgsopset_maxit_(20, a.i.data(), a.r.data(), 321);
  lbfgsopset_ytol_(20, a.i.data(), a.r.data(), 0.5);
  lbfgsopset_gtol_(20, a.i.data(), a.r.data(), 0.125);
  // The smaller count is 1, so only slot 0 travels: gtol arrives as 0.125 while slot 5 keeps its
  // default 0.001.
  lbfgsopcpy_(20, 1, a.i.data(), a.r.data(), b.i.data(), b.r.data());
  EXPECT_EQ(b.i[0], 321);
  EXPECT_EQ(b.r[0], 0.125);
  EXPECT_EQ(b.r[5], 0.001);
  // Six slots cover indices 0 to 5, making ytol the last one copied.
  lbfgsopcpy_(6, 20, a.i.data(), a.r.data(), b.i.data(), b.r.data());
  EXPECT_EQ(b.r[5], 0.5);
  Pair c;
  // A zero count copies nothing, so maxit stays 100 rather than 321.
  lbfgsopcpy_(0, 20, a.i.data(), a.r.data(), c.i.data(), c.r.data());
  EXPECT_EQ(c.i[0], 100);
}

}  // namespace
