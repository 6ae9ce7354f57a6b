/*
 * Tests the driver from command-line style arguments down to the printed headings, and the
 * registration of the parameters that steer it. The first test reads the parameter record directly
 * for names, defaults and bounds. The second runs the driver through a helper that builds argc and
 * argv, then filters the captured lines and looks for exact matches. The last bypasses the
 * parameters and calls the checking routine with tight limits to see elements marked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// The driver over a grid with the given parameter arguments (after the program name).
int run_qchk(const VolumeGrid& g, int mmsg, std::vector<std::string> args, bool with_elements = true) {
  // The program name goes in before any pointer is taken, because inserting can move the strings
  // and leave earlier pointers dangling. The size of args is then argc.
  args.insert(args.begin(), "test");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The closing null follows the argv convention and is not counted, as argc comes from args.
  argv.push_back(nullptr);
  // One entry per boundary triangle and quadrilateral, plus the unused entry 0.
  std::vector<int> ibcibf(g.nbface + g.nquad + 1, 1);
  // Without elements, the four counts passed become 0 while the boundary faces stay, giving a
  // surface-only grid.
  const int n = with_elements ? 1 : 0;
  return ug3_qchk(int(args.size()), argv.data(), mmsg, g.nbface, g.nquad, n * g.nelem, n * g.nelemc5,
                  n * g.nelemc6, n * g.nelemc8, g.nnode, 0, ibcibf.data(), g.inibf.data(), g.iniq.data(),
                  g.iniel.data(), g.inielc5.data(), g.inielc6.data(), g.inielc8.data(), nullptr, nullptr, g.x.data());
}

// Doing the reset in a destructor makes it happen on every way out of a test.
struct QchkParamsReset {
  ~QchkParamsReset() { ug_reset_prog_param_functions(); }
};

}  // namespace

// The record is checked by position, so the order of registration is fixed here along with the
// values.
TEST(Ug3QualityCheck, ParametersRegisterWithTheirDefaultsAndBounds) {
  UG_Param_Struct* r = nullptr;
  ASSERT_EQ(ug_malloc_param(&r), 0);
  ASSERT_EQ(ug3_qchk_initialize_param(r), 0);
  struct Want {
    const char* name;
    double def, lo, hi;
  };
  // Integer parameters share the table type with the doubles; values such as 0, 1 and 2 are exact
  // as double, so comparing for equality is sound.
  const Want ints[] = {{"mqchk", 1, 0, 2}, {"m_volrchk", 1, 0, 2}};
  const Want doubles[] = {{"ang_qmax", 160.0, 0, 180},  {"ang_qmax2", 179.9, 0, 180}, {"qvlr_qmin", 0.1, 0, 1},
                          {"qvlr_qmin2", 0.01, 0, 1},   {"volr_qmin", 0.1, 0, 1},     {"volr_qmin2", 0.01, 0, 1},
                          {"dx_tol", 1e-12, 0, 1},      {"vol_tol", 1e-12, 0, 1}};
  // The counts are asserted, not merely expected, because the loops below index the record's
  // arrays up to them.
  ASSERT_EQ(r->Int_Param_Count, 2);
  ASSERT_EQ(r->Double_Param_Count, 8);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ints[i].name);
    EXPECT_STREQ(r->Int_Param_Name[i], ints[i].name);
    EXPECT_STREQ(r->Int_Param_Alt_Names[i], "");
    EXPECT_EQ(r->Int_Param_Rank[i], 4);
    EXPECT_EQ(r->Int_Param_Vector_Length[i], -1);
    EXPECT_EQ(r->Int_Param_Default[i], ints[i].def);
    // Before any argument is read, the current value must equal the default.
    EXPECT_EQ(r->Int_Param_Value[i], ints[i].def);
    EXPECT_EQ(r->Int_Param_Min[i], ints[i].lo);
    EXPECT_EQ(r->Int_Param_Max[i], ints[i].hi);
    EXPECT_EQ(std::string(r->Int_Param_Info[i]).substr(std::string(r->Int_Param_Info[i]).size() - 4), "    ");
  }
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(doubles[i].name);
    EXPECT_STREQ(r->Double_Param_Name[i], doubles[i].name);
    EXPECT_EQ(r->Double_Param_Rank[i], 4);
    EXPECT_EQ(r->Double_Param_Vector_Length[i], -1);
    EXPECT_EQ(r->Double_Param_Default[i], doubles[i].def);
    EXPECT_EQ(r->Double_Param_Value[i], doubles[i].def);
    EXPECT_EQ(r->Double_Param_Min[i], doubles[i].lo);
    EXPECT_EQ(r->Double_Param_Max[i], doubles[i].hi);
  }
  EXPECT_STREQ(r->Double_Param_Description[0], "Dihedral angle check quality limit.");
  // Index 7 is the last double parameter, vol_tol; its full text includes the four trailing
  // blanks.
  EXPECT_STREQ(r->Double_Param_Info[8 - 1], "Relative tolerance used to determine if element volume is usable.    ");
  ug_free_param(r);
}

// Each case gives arguments and the lines that must or must not appear, so a row of the table
// describes one combination of switches.
TEST(Ug3QualityCheck, SwitchesAndLimits) {
  QchkParamsReset reset;
  // These must outlive the table, as its cases hold references to the grids rather than copies.
  const VolumeGrid tets = fixtures::cube_six(2), pyramids = fixtures::block_grid(5, 2);
  struct Case {
    const char* what;
    const VolumeGrid& g;
    int mmsg;
    std::vector<std::string> args;
    bool elements;
    // Whole lines, compared exactly including their padding.
    std::vector<std::string> present, absent;
  };
  const std::string angles = "UG3      : DIHEDRAL ANGLE CHECK", volumes = "UG3      : VOL CHECK",
                    quality = "UG3      : Q VOL-LENGTH-RATIO CHECK", ratio = "UG3      : VOL NEIGHBOR RATIO CHECK";
  // The ratio report needs mqchk=2, and m_volrchk then picks its route: 1 over the faces, 2 over
  // the tetrahedra, 0 not at all. In the case with limits given as arguments, all three counts are
  // 48, so every value from the arguments must have reached its report.
  const std::vector<Case> cases = {
      {"mmsg 0", tets, 0, {}, true, {}, {angles}},
      {"boundary faces without elements", pyramids, 2, {}, false, {}, {angles}},
      {"defaults", tets, 1, {}, true, {angles, volumes, quality}, {ratio}},
      {"mqchk=0", tets, 2, {"mqchk=0", "m_volrchk=1"}, true, {}, {angles, volumes, quality, ratio}},
      {"mqchk=1 whatever m_volrchk", tets, 1, {"mqchk=1", "m_volrchk=2"}, true, {angles, volumes, quality}, {ratio}},
      {"mqchk=2 over the faces", pyramids, 1, {"mqchk=2", "m_volrchk=1"}, true, {angles, volumes, quality, ratio}, {}},
      {"mqchk=2 over the tetrahedra", tets, 1, {"mqchk=2", "m_volrchk=2"}, true, {ratio}, {}},
      {"mqchk=2 without the ratio", tets, 1, {"mqchk=2", "m_volrchk=0"}, true, {angles}, {ratio}},
      {"limits from the arguments", tets, 1, {"ang_qmax=10", "ang_qmax2=89.5", "qvlr_qmin=0.9"}, true,
       {"UG3      : No. Angle> 10.0   =        48", "UG3      : No. Angle> 89.5   =        48",
        "UG3      : No. Q<       0.9  =        48"},
       {}},
      {"unknown names passed over", tets, 1, {"no_such_param=3", "mqchk=0"}, true, {}, {angles}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uglines::Capture capture;
    // Switched on before the driver runs, so that any memory the driver takes is counted.
    ug_memory_monitor("on");
    EXPECT_EQ(run_qchk(c.g, c.mmsg, c.args, c.elements), 0);
    // In these two situations the driver has to return before allocating anything.
    if (c.mmsg == 0 || !c.elements) {
      EXPECT_EQ(ug_memory_monitor_state().used, 0);  // no record built
      ug_memory_monitor("off");
      // Emptied after the monitor is switched off, so its own lines cannot be taken for report
      // output.
      uglines::messages().clear();
    }
    ug_memory_monitor("off");
    // The monitor reports through the same channel, so its lines are sorted out by their words
    // before the comparison.
    std::vector<std::string> lines;
    for (const auto& l : uglines::messages())
      if (l.find("Bytes") == std::string::npos && l.find("Memory") == std::string::npos) lines.push_back(l);
    auto has = [&](const std::string& s) {
      for (const auto& l : lines)
        if (l == s) return true;
      return false;
    };
    for (const auto& s : c.present) EXPECT_TRUE(has(s)) << s;
    for (const auto& s : c.absent) EXPECT_FALSE(has(s)) << s;
    // A case that expects no line must have printed nothing at all, not just lack the headings
    // listed as absent.
    EXPECT_TRUE(!c.present.empty() || lines.empty());
    for (const auto& l : lines) EXPECT_EQ(l.find("nan"), std::string::npos) << l;
    EXPECT_TRUE(uglines::errors().empty());
  }
}

// The limits are far stricter than the defaults, for example 0.5 instead of 1e-12 for the volume,
// so that ordinary tetrahedra fail and there is something to mark.
TEST(Ug3QualityCheck, DirectEntryMarksFailingElements) {
  VolumeGrid g = fixtures::cube_six(2, 0.3);
  std::vector<int> bits(g.nelem + 1, 0);
  ug3_quality_stats_reset();
  uglines::Capture capture;
  ug3_qchk_i(1, 1, g.nelem, 0, 0, 0, 3, 160.0, 100.0, 0.9, 0.5, 0.4, 0.5, g.iniel.data(), nullptr, nullptr, nullptr,
             bits.data(), nullptr, nullptr, nullptr, g.x.data());
  int marked = 0;
  for (int e = 1; e <= g.nelem; ++e) {
    // Bits 16 and 32 belong to the volume ratio reports, which this entry does not run, so only
    // the lower four may be set.
    EXPECT_EQ(bits[e] & ~(1 | 2 | 4 | 8), 0);
    // Counts elements, not bits: a value of 12 adds 1, just as a value of 4 does.
    marked += bits[e] != 0;
  }
  EXPECT_GT(marked, 0);
  EXPECT_TRUE(ug3qual::has_line("UG3      : DIHEDRAL ANGLE CHECK"));
  // The edge report stays silent when no edge is short, so this heading also shows that the edge
  // limit was exceeded somewhere.
  EXPECT_TRUE(ug3qual::has_line("UG3      : MINIMUM-EDGE-LENGTH CHECK"));
}
