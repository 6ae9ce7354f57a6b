/*
 * Checks how vardoa_Parser2Opt turns option fields into the kernel's integer and real option
 * arrays. The kernel's am_setopt_ fills both arrays first and the option fields are then laid over
 * them, so a setting that is not taken up shows as a slot still holding its earlier value. The
 * first test fixes the result of the default fields against the plain kernel defaults, and the
 * table of cases then describes single settings as differences from that result. Both compare all
 * slots, which catches a stray write as well as a missing one. The last test reaches the same
 * arrays from a real command line and ties the parser's defaults to the values written out here.
 */
#include "driver/vardoa_options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/fatal.hpp"

namespace {

// The option record's own defaults, as far as the kernel arrays see them.
KernelOptionFields record_defaults() {
  // Fields not assigned below keep the initial values of KernelOptionFields. The last test
  // requires a parsed command line without settings to give the same arrays, so a default changed
  // in the parser has to be changed here too.
  KernelOptionFields f;
  // The negative hmax, hmin, rmax and hgrad mean "not given": their real slots 20, 21, 27 and 22
  // are absent from the first test's table and so must keep the kernel's values.
  f.hmax = -1.0;
  f.hmin = -1.0;
  f.rmax = -1.0;
  f.hgrad = -1.0;
  // Mode 1 with a negative htar gives iopt 56 = 1 and dopt 1 = -1. A positive htar turns the 1
  // into 2, and mode -1 gives 0 and ignores htar.
  f.htarMode = 1;
  f.htar = -1.0;
  f.hnor = -1.0;
  f.geoapp = 0.8;
  f.geotol = -1.0;
  f.geodev = -1.0;
  f.cfac = 1.0;
  f.cfacAniso = 1.0;
  f.verbosity = 1;
  f.surf = 3;
  f.smoothing = 1;
  f.anisotropic = 1;
  f.vol = 1;
  f.swap = 1;
  f.nunit = 1;
  f.tunit = 0.94;
  f.qSwapStrategy = 2;
  f.qVolSmoothing = 1;
  f.qVolSwap = 1;
  f.vold = 1;
  f.steiner = 2;
  f.hstrict = 1;
  f.pk = 1;
  f.hessMethod = 1;
  f.bdryHess = 1;
  f.itfRef = -1;
  f.blOptim = 1;
  f.blSwap = 1;
  f.blUpdateNormal = 1;
  f.blNormalSmoothing = 1;
  // Reaches dopt 41 once a boundary layer spacing is set and blGrad stays negative, as the case
  // "bl factors and layers" expects.
  f.blGrowFactor = 1.2;
  f.blGrad = -1.0;
  return f;
}

// Both arrays start at the unset mark. The accessors take the 1-based slot numbers used in the
// tables, so i(56) reads iopt[55].
struct Arrays {
  std::vector<int> iopt = std::vector<int>(kAmNopt, kAmOptUnset);
  std::vector<double> dopt = std::vector<double>(kAmNopt, double(kAmOptUnset));
  int i(int s) const { return iopt[std::size_t(s - 1)]; }
  double d(int s) const { return dopt[std::size_t(s - 1)]; }
};

// The kernel defaults must go in first, because vardoa_Parser2Opt leaves many slots as it finds
// them. The two points are the same in all the tests, so a default that depended on the
// coordinates would still compare equal.
Arrays run(const KernelOptionFields& f, int nsol = 0) {
  Arrays a;
  const double coor[6] = {0, 0, 0, 1, 2, 3};
  am_setopt_(3, 2, coor, kAmNopt, a.iopt.data(), a.dopt.data(), 0);
  vardoa_Parser2Opt(f, nsol, kAmNopt, a.iopt.data(), a.dopt.data());
  return a;
}

// One expected array entry. The value is a double for both kinds and is cast back to int for 'i',
// which is exact for the small integers used here.
struct Slot {
  char kind;  // 'i' or 'd'
  int slot;
  double value;
};

}  // namespace

// Builds the expected arrays from the kernel defaults with the table written over them, so a slot
// missing from the table must come through unchanged. The table gives final values: an entry equal
// to the kernel's own default is allowed.
TEST(Parser2Opt, RecordDefaultsOverEverySlot) {
  Arrays k;  // kernel defaults alone
  const double coor[6] = {0, 0, 0, 1, 2, 3};
  am_setopt_(3, 2, coor, kAmNopt, k.iopt.data(), k.dopt.data(), 0);
  const Arrays a = run(record_defaults());
  const std::vector<Slot> changed = {
      {'i', 56, 1},  {'i', 71, 1},  {'i', 81, 2},   {'i', 82, 3},   {'i', 78, 0},   {'i', 53, 1},
      {'i', 90, 1},  {'i', 91, 1},  {'i', 95, 1},   {'i', 88, 0},   {'i', 85, 2},   {'i', 86, 1},
      {'i', 96, 0},  {'i', 97, 0},  {'i', 70, 0},   {'i', 31, 1},   {'i', 35, 1},   {'i', 36, 0},
      {'i', 37, 0},  {'i', 25, -1}, {'i', 26, 0},   {'i', 120, 0},  {'i', 111, 0},  {'i', 200, 1},
      {'i', 201, 2}, {'i', 210, 1}, {'i', 225, 0},  {'i', 220, 0},  {'i', 230, 0},  {'i', 300, 1},
      {'i', 301, 1}, {'i', 302, 0}, {'i', 303, 1},  {'i', 304, 0},  {'i', 305, 1},  {'i', 306, 0},
      {'i', 307, 0}, {'i', 84, 0},  {'d', 1, -1.0}, {'d', 84, 0.8}, {'d', 80, -1.0}, {'d', 83, -1.0},
      {'d', 52, 0.94}, {'d', 81, -1.0}, {'d', 85, 1.0}, {'d', 86, 1.0},
  };
  std::vector<int> wi = k.iopt;
  std::vector<double> wd = k.dopt;
  for (const auto& c : changed) {
    if (c.kind == 'i') wi[std::size_t(c.slot - 1)] = int(c.value);
    else wd[std::size_t(c.slot - 1)] = c.value;
  }
  for (int s = 1; s <= kAmNopt; ++s) {
    EXPECT_EQ(a.i(s), wi[std::size_t(s - 1)]) << "iopt " << s;
    EXPECT_EQ(a.d(s), wd[std::size_t(s - 1)]) << "dopt " << s;
  }
  // The loop would accept whatever value the kernel chose for this slot; this line also fixes that
  // value at 0.
  EXPECT_EQ(a.i(75), 0);  // the driver mode stays the kernel default
}

TEST(Parser2Opt, SettingsLandInTheirSlotsOnlyWhenSet) {
  // nsol comes last with a default of 0, so an entry names it just when the number of solution
  // fields matters.
  struct Case {
    std::string name;
    std::function<void(KernelOptionFields&)> set;
    std::vector<Slot> want;  // every slot that differs from the record defaults' result
    int nsol = 0;
  };
  // An empty list means the setting must have no effect: hmax of 0 or 1e30, rmax of 0.5 and a
  // mapped hgrad of 0.9 are all ignored. Some settings fill several slots, as hmin does with dopt
  // 21 and 82. The comparison is exact, so the htar entry is written as 0.1 * 0.1, which in
  // doubles is not the same number as 0.01.
  const std::vector<Case> cases = {
      {"hmax 1e30", [](auto& f) { f.hmax = 1e30; }, {}},
      {"hmax 0", [](auto& f) { f.hmax = 0; }, {}},
      {"hmax 3", [](auto& f) { f.hmax = 3; }, {{'d', 20, 3}}},
      {"rmax 0.5", [](auto& f) { f.rmax = 0.5; }, {}},
      {"rmax 4", [](auto& f) { f.rmax = 4; }, {{'d', 27, 4}}},
      {"htar 0.1", [](auto& f) { f.htar = 0.1; }, {{'i', 56, 2}, {'d', 1, 0.1 * 0.1}}},
      {"no htar", [](auto& f) { f.htarMode = -1; f.htar = 0.1; }, {{'i', 56, 0}}},
      {"hmin", [](auto& f) { f.hmin = 0.25; }, {{'d', 21, 0.25}, {'d', 82, 0.25}}},
      {"verbosity 0", [](auto& f) { f.verbosity = 0; }, {{'i', 71, 0}}},
      {"hgrad map", [](auto& f) { f.hgrad = 1.5; f.hgradMap = 1; },
       {{'i', 20, 50}, {'i', 21, 3}, {'i', 22, 1}, {'d', 22, 1.5}, {'d', 23, 0.05}}},
      {"hgrad map below 1", [](auto& f) { f.hgrad = 0.9; f.hgradMap = 1; }, {}},
      {"sol without fields", [](auto& f) { f.solSet = true; }, {}},
      {"sol with fields", [](auto& f) { f.solSet = true; }, {{'i', 10, 1}}, 2},
      {"fun", [](auto& f) { f.fun = 3; }, {{'i', 10, 1}, {'i', 32, 3}}, 1},
      {"metric targets", [](auto& f) { f.lpNorm = 4; f.complexity = 1e4; f.err = 0.5; f.cmax = 1e6; },
       {{'d', 10, 4}, {'d', 11, 1e4}, {'d', 12, 0.5}, {'d', 14, 1e6}}},
      {"nosurf noline", [](auto& f) { f.noSurf = 1; f.lineMode = 1; }, {{'i', 80, -1}, {'i', 87, -1}}},
      {"line only", [](auto& f) { f.lineMode = 2; }, {{'i', 89, 1}}},
      {"vol optim", [](auto& f) { f.optimFlags = 2; }, {{'i', 84, 1}}},
      {"vol and surf optim", [](auto& f) { f.optimFlags = 3; }, {{'i', 84, 1}}},
      {"vol optim twice", [](auto& f) { f.optimFlags = 4; }, {}},
      {"no smoothing, iso", [](auto& f) { f.smoothing = 0; f.anisotropic = 0; }, {{'i', 53, 0}, {'i', 11, 0}}},
      {"bl domn nrun", [](auto& f) { f.bl = 1; f.domn = 1; f.nrun = 3; }, {{'i', 40, 3}, {'i', 76, 1}, {'i', 77, 3}}},
      {"bl spacing, yplus wins",
       [](auto& f) { f.blInitialSpacing = 1e-5; f.blGrad = 1.2; f.yplus = 1e-6; f.blCut = 0.1; },
       {{'d', 61, 0.1}, {'d', 62, 1e-5}, {'d', 41, 1.2}, {'d', 64, 1e-6}, {'i', 40, 3}, {'i', 66, 1}, {'i', 41, 100}}},
      {"bl factors and layers",
       [](auto& f) { f.blInitialSpacing = 1e-3; f.blAccFactor = 1.1; f.blMaxFactor = 0.9; f.blMaxLayer = 5; f.blFixedLayer = 2; },
       {{'d', 61, 0}, {'d', 62, 1e-3}, {'d', 41, 1.2}, {'d', 64, -1}, {'i', 40, 3}, {'i', 66, 1},
        {'d', 42, 1.1}, {'i', 41, 5}, {'i', 46, 2}}},
      {"bl layers without spacing", [](auto& f) { f.blMaxLayer = 5; f.blAccFactor = 2; }, {}},
      {"hessian yplus, bl prepro", [](auto& f) { f.discardHessianYplus = 30; f.blPrepro = 4; },
       {{'d', 65, 30}, {'i', 67, 4}}},
      {"novol noswap", [](auto& f) { f.vol = -1; f.swap = -1; }, {{'i', 90, -1}, {'i', 98, -1}}},
      {"units", [](auto& f) { f.nunit = 7; f.tunit = 0.5; }, {{'i', 91, 7}, {'d', 52, 0.5}}},
      {"no hopt, ucad, gen2d", [](auto& f) { f.noHopt = 1; f.ucadLoaded = 1; f.gen = 2; },
       {{'i', 92, 1}, {'i', 93, 1}, {'i', 94, 2}}},
      {"gen3d", [](auto& f) { f.gen = 1; }, {{'i', 94, 1}}},
      {"quality strategy and switches",
       [](auto& f) { f.qSwapStrategy = 0; f.qVolSmoothing = 0; f.qVolSwap = 0; f.qReinsert = 1; f.qSurfSmoothing = 1; f.qSurfSwap = 1; },
       {{'i', 201, 0}, {'i', 210, 0}, {'i', 200, 0}, {'i', 225, 1}, {'i', 230, 1}, {'i', 220, 1}}},
      {"quality thresholds",
       [](auto& f) { f.qUnchkVolSmoothing = 2; f.qUnchkSwap = 3; f.qTolquaSmoothing = 0.5; f.qUnchkSurfSmoothing = 4; f.qUnchkSurfSwap = 5; },
       {{'d', 210, 2}, {'d', 200, 3}, {'d', 211, 0.5}, {'d', 230, 4}, {'d', 220, 5}}},
      {"qunchk swap 0.5", [](auto& f) { f.qUnchkSwap = 0.5; f.qUnchkSurfSwap = 0.99; }, {}},
      {"pk 2", [](auto& f) { f.pk = 2; }, {{'i', 70, 2}}},
      {"copied switches",
       [](auto& f) { f.vold = 0; f.snew = 1; f.steiner = 0; f.hstrict = 0; f.cart3d = 3; f.hnor = 0.2; f.empty = 1; },
       {{'i', 95, 0}, {'i', 88, 1}, {'i', 85, 0}, {'i', 86, 0}, {'i', 96, 3}, {'d', 81, 0.2}, {'i', 97, 1}}},
      {"exit source, hessian", [](auto& f) { f.exitSource = 1; f.hessMethod = 4; f.bdryHess = 0; f.bdryHessMap = 1; f.hessMap = 1; f.itfRef = 7; f.nproc = 8; },
       {{'i', 2, 1}, {'i', 31, 4}, {'i', 35, 0}, {'i', 36, 1}, {'i', 37, 1}, {'i', 25, 7}, {'i', 26, 8}}},
      {"exact derivatives", [](auto& f) { f.exactGrad = 1; f.exactHess = 2; }, {{'i', 33, 1}, {'i', 34, 1}}},
      {"reeb sd refline pk geometry", [](auto& f) { f.reeb = 1; f.sd = 1; f.setRefLine = 1; f.pkGeom = 1; f.fullPk = 1; },
       {{'i', 120, 1}, {'i', 110, 1}, {'i', 111, 1}, {'i', 115, 1}, {'i', 116, 1}}},
      {"bl switches",
       [](auto& f) { f.blOptim = 0; f.blSwap = 2; f.blUpdateNormal = 0; f.blReport = 1; f.blNormalSmoothing = 0; f.blAngleFreeze = 1; f.blFreeze = 5; f.blMetFreeze = 1; },
       {{'i', 300, 0}, {'i', 301, 0}, {'i', 303, 0}, {'i', 304, 1}, {'i', 305, 0}, {'i', 307, 1}, {'i', 302, 5}, {'i', 306, 1}}},
      {"cfac off", [](auto& f) { f.cfac = 0; f.cfacAniso = -1; }, {{'d', 85, -999}, {'d', 86, -999}}},
  };
  const Arrays base = run(record_defaults());
  for (const auto& c : cases) {
    // A fresh record for each case keeps one case's settings out of the next.
    KernelOptionFields f = record_defaults();
    c.set(f);
    const Arrays a = run(f, c.nsol);
    // The expectation starts from the default result, not from the kernel defaults. For "hmax 3"
    // that is the base with dopt[19] replaced by 3 and nothing else changed.
    std::vector<int> wi = base.iopt;
    std::vector<double> wd = base.dopt;
    for (const auto& s : c.want) {
      if (s.kind == 'i') wi[std::size_t(s.slot - 1)] = int(s.value);
      else wd[std::size_t(s.slot - 1)] = s.value;
    }
    for (int s = 1; s <= kAmNopt; ++s) {
      EXPECT_EQ(a.i(s), wi[std::size_t(s - 1)]) << c.name << ": iopt " << s;
      EXPECT_EQ(a.d(s), wd[std::size_t(s - 1)]) << c.name << ": dopt " << s;
    }
  }
}

// Rec inherits a solSet that is never assigned here, so the true result must be derived from the
// sol pointer; a null sol gives false. The three numbers differ from one another, so fields copied
// into each other's place would show.
TEST(Parser2Opt, FieldsGatheredFromARecordOfTheSameNames) {
  struct Rec : KernelOptionFields {
    const char* sol = nullptr;
  };
  Rec r;
  r.hmax = 2.5;
  r.blMetFreeze = 4;
  r.qUnchkSurfSwap = 1.5;
  EXPECT_FALSE(kernel_option_fields(r).solSet);
  r.sol = "";
  EXPECT_FALSE(kernel_option_fields(r).solSet);
  r.sol = "a.solb";
  const KernelOptionFields f = kernel_option_fields(r);
  EXPECT_TRUE(f.solSet);
  EXPECT_EQ(f.hmax, 2.5);
  EXPECT_EQ(f.blMetFreeze, 4);
  EXPECT_EQ(f.qUnchkSurfSwap, 1.5);
}

TEST(Parser2Opt, ShortArraysStop) {
  std::vector<int> io(100, kAmOptUnset);
  std::vector<double> ro(100, -999.0);
  testing::internal::CaptureStdout();
  // Starts at a value that is not the expected code, so a call that returns without throwing fails
  // the test.
  int code = -1;
  try {
    vardoa_Parser2Opt(record_defaults(), 0, 100, io.data(), ro.data());
  } catch (const FatalExit& e) {
    code = e.code;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 13);
  // The integer array is still untouched after the stop, so the length must be checked before the
  // first write to it.
  EXPECT_EQ(io, std::vector<int>(100, kAmOptUnset));
}

// From a parsed command line through the option record and the mesh record.
TEST(Parser2Opt, ParsedCommandLineReachesTheArrays) {
  // Runs the whole path for one command line and returns the arrays by value, so they outlive the
  // parser record. The words are taken by copy because argv needs writable characters that stay
  // alive during the call.
  const auto parse_into = [](std::vector<std::string> words, int nsolfld) {
    std::vector<char*> argv;
    // The program name has to be inserted before the pointers are collected, since an insertion
    // can move the strings and leave earlier pointers dangling.
    words.insert(words.begin(), "vardo.a");
    for (std::string& w : words) argv.push_back(w.data());
    Parser P;  // the command-line parser sets the defaults itself
    vardoa_Parser(int(argv.size()), argv.data(), &P);
    msh mesh;
    mesh.nsolfld = nsolfld;
    Arrays a;
    const double coor[6] = {0, 0, 0, 1, 2, 3};
    am_setopt_(3, 2, coor, kAmNopt, a.iopt.data(), a.dopt.data(), P.kernelOption1);
    vardoa_Parser2Opt(P, mesh, kAmNopt, a.iopt.data(), a.dopt.data());
    // Released after vardoa_Parser2Opt, which still reads the record.
    vardoa_FreeParser(&P);
    return a;
  };
  // The defaults of the option record land as the table of defaults says.
  const Arrays d = parse_into({"-in", "m"}, 0);
  const Arrays r = run(record_defaults());
  EXPECT_EQ(d.iopt, r.iopt);
  EXPECT_EQ(d.dopt, r.dopt);
  // Literal values as well, because the two comparisons above would still pass if the parser and
  // record_defaults changed together.
  EXPECT_EQ(d.i(56), 1);
  EXPECT_EQ(d.i(82), 3);
  EXPECT_EQ(d.i(25), -1);
  EXPECT_EQ(d.d(52), 0.94);
  EXPECT_EQ(d.d(84), 0.8);

  const Arrays a = parse_into({"-in", "m", "-sol", "s", "-hmax", "2.5", "-htar", "0.1", "-hgrad", "1.5",
                               "-hgrad-map", "-pk", "2", "-q-vol-optim", "-v", "4"},
                              2);
  EXPECT_EQ(a.d(20), 2.5);
  EXPECT_EQ(a.i(56), 2);
  // A tolerance is needed here because the square of 0.1 rounds to a double slightly above 0.01.
  EXPECT_NEAR(a.d(1), 0.01, 1e-15);
  EXPECT_EQ(a.i(20), 50);
  EXPECT_EQ(a.i(21), 3);
  EXPECT_EQ(a.i(22), 1);
  EXPECT_EQ(a.d(22), 1.5);
  EXPECT_EQ(a.d(23), 0.05);
  EXPECT_EQ(a.i(70), 2);
  EXPECT_EQ(a.i(84), 1);
  EXPECT_EQ(a.i(71), 4);
  EXPECT_EQ(a.i(10), 1);  // "-sol" with solution fields in the mesh record
  // The same option without solution fields in the mesh record must leave slot 10 at its default.
  EXPECT_EQ(parse_into({"-in", "m", "-sol", "s"}, 0).i(10), run(record_defaults()).i(10));
}
