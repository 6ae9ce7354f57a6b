/*
 * Builds the library's parameter record and checks its defaults, bounds and help text, and how the
 * parameter check corrects values that contradict each other. Tests usually register the entries
 * with make_params(), set values by name, run vrent3_check_param() and read the results back
 * through dget() and iget(). The record, the registered parameter functions, the mesh writer and
 * the case name are process-wide, so a test that builds the record more than once first calls
 * vrent3_cleanup() and ug_reset_prog_param_functions().
 */
#include "gridlib/ug3/ug3_grid.hpp"
#include "vrent3_lib.hpp"

namespace {

class Vrent3Params : public vrent3t::Lib {
 protected:
  void TearDown() override {
    // A writer registered by a test would stay in place and change how mw_merged is derived in
    // later tests, so it is removed here.
    ug3_mesh_register_write_grid(nullptr);
    Lib::TearDown();
  }
};

// A suffix on the name reads a bound instead of the value: "cmvmin@max" gives the upper limit and
// "csmin@min" the lower one. iget() accepts the same form.
double dget(const char* name) {
  double v = 0;
  vrent3_get_double_param(name, &v);
  return v;
}
int iget(const char* name) {
  int v = 0;
  vrent3_get_int_param(name, &v);
  return v;
}

TEST_F(Vrent3Params, RecordHoldsEveryEntryAtItsDefault) {
  ASSERT_EQ(vrent3t::make_params(1), 0);
  const UG_Param_Struct* r = vrent3_get_param_struct();
  ASSERT_NE(r, nullptr);
  // The counts cover the whole record, so adding or removing an entry means adjusting them here;
  // the tables below sample the defaults.
  EXPECT_EQ(r->Char_Param_Count, 30);
  EXPECT_EQ(r->Int_Param_Count, 49);
  EXPECT_EQ(r->Double_Param_Count, 51);
  struct I {
    const char* name;
    int value;
  };
  for (const I c : {I{"nbl", 10000}, I{"iblri", 5}, I{"mw_bl", 1}, I{"mw_merged", 1}, I{"mblend", 1},
                    I{"nblsmthl", 10}, I{"p_order", 1}, I{"-bli", 5}})
    EXPECT_EQ(iget(c.name), c.value) << c.name;
  struct D {
    const char* name;
    double value;
  };
  for (const D c : {D{"angbfmax", 160}, D{"cdfrblm", 1.5}, D{"deldef", -1}, D{"dsdef", 0}, D{"csmin", 0.8},
                    D{"cmvmin", 0.7}, D{"ang_bv_sharp", 179.99}, D{"-blr", 1}})
    EXPECT_EQ(dget(c.name), c.value) << c.name;
  char text[UG_PARAM_TEXT_SIZE] = "";
  ASSERT_GT(vrent3_get_char_param("Output_Grid_File_Name", text), 0);
  EXPECT_STREQ(text, ".b8.ugrid");
  ASSERT_GT(vrent3_get_char_param("-blc", text), 0);
}

TEST_F(Vrent3Params, ModeDecidesWhetherHelpShowsTheModeEntries) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    vrent3_cleanup();
    ug_reset_prog_param_functions();
    ASSERT_EQ(vrent3t::make_params(mode), 0);
    uglines::messages().clear();
    ug_write_param_info(4, vrent3_get_param_struct());
    EXPECT_EQ(printed("mw_separate"), mode == 1);
    EXPECT_EQ(printed("cmvmin"), mode == 1);
    EXPECT_TRUE(printed("cdfrblm"));
    // Both are registered in either mode, with the same default and bounds.
    EXPECT_EQ(dget("cmvmin@max"), 0.99);
    EXPECT_EQ(iget("mw_separate@max"), 1);
  }
}

TEST_F(Vrent3Params, EntriesAnotherProgramDefinedAreKept) {
  // Registered before make_params(), so this definition of csmin exists when the library adds its
  // own entries. The first one wins with its default 0.5 and bounds 0.1 and 0.6, and the total of
  // 51 shows that no second entry was added.
  ug_set_prog_param_function2([](UG_Param_Struct* r) {
    return ug_set_double_param_struct("csmin", "", "Other program's.", "", 3, 0, 0.5, 0.1, 0.6, r);
  });
  ASSERT_EQ(vrent3t::make_params(1), 0);
  EXPECT_EQ(dget("csmin"), 0.5);
  EXPECT_EQ(dget("csmin@min"), 0.1);
  EXPECT_EQ(dget("csmin@max"), 0.6);
  EXPECT_EQ(vrent3_get_param_struct()->Double_Param_Count, 51);
}

TEST_F(Vrent3Params, CheckOrdersAnglesAndCounts) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> set;
    std::vector<std::pair<const char*, double>> expect;
  };
  // Contradicting values are lowered to the stricter limit, with the exception of the
  // discontinuity angles, which are exchanged: 80 and 20 come back as 20 and 80. In the aspect
  // ratio case 0.9 and 0.8 both drop to cblmnr, 0.5. A value below its bound is raised to it, as
  // 10 becomes 60.
  const std::vector<Case> cases = {
      {"dihedral limits", {{"angblqmaxd", 178}, {"angblqmaxd2", 176}, {"angblqmax", 177}},
       {{"angblqmaxd", 176}, {"angblqmaxd2", 176}, {"angblqmax", 176}}},
      {"discontinuity angles", {{"angbldd", 80}, {"angbldd2", 20}}, {{"angbldd", 20}, {"angbldd2", 80}}},
      {"interface face angles", {{"angblqfmax", 179}, {"angblqfmax2", 150}}, {{"angblqfmax", 150}}},
      {"aspect ratios", {{"cblmnr", 0.5}, {"cblnrchkbf", 0.9}, {"cblmnrmin", 0.8}},
       {{"cblnrchkbf", 0.5}, {"cblmnrmin", 0.5}}},
      {"clamped", {{"angbfmax", 10}}, {{"angbfmax", 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    ug_reset_prog_param_functions();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    // The setter returns 1 when it has stored a value, so a misspelt name in the table fails here
    // and not as a puzzling result below.
    for (const auto& [n, v] : c.set) ASSERT_EQ(vrent3_set_double_param(n, v), 1) << n;
    vrent3_check_param();
    for (const auto& [n, v] : c.expect) EXPECT_EQ(dget(n), v) << n;
  }
  vrent3_cleanup();
  ug_reset_prog_param_functions();
  ASSERT_EQ(vrent3t::make_params(1), 0);
  vrent3_set_int_param("nbl", 5);
  vrent3_set_int_param("nbld", 3);
  vrent3_check_param();
  EXPECT_EQ(iget("nbl"), 6);
  EXPECT_EQ(iget("nbld"), 7);
  // The spacing law is configured from the rates.
  int nbl1 = 0, nbl2 = 0, nbl34 = 0;
  double bldr2 = 0, bldr3 = 0, blr1 = 0, blr2 = 0, blr3 = 0;
  ASSERT_EQ(bl1_get_ds_param(&nbl1, &nbl2, &nbl34, &bldr2, &bldr3, &blr1, &blr2, &blr3), 0);
  EXPECT_EQ(nbl1, 5);
  EXPECT_EQ(blr2, 1.5);
  EXPECT_EQ(blr3, 1.5);
  EXPECT_EQ(nbl34, 0);
}

// Only its being registered matters to these tests, so it writes nothing and reports success. The
// parameter list has to match the type that ug3_mesh_register_write_grid() takes.
int fake_mesh_writer(const char*, int, int, int, int, int, int, int, int, int*, int*, int*, int*, int*, int*, int*,
                     int*, double*) {
  return 0;
}

TEST_F(Vrent3Params, MergedWritingFollowsTheOutputName) {
  struct Case {
    const char* name;
    bool mesh_writer;
    int p_order;
    int merged;
  };
  // A .ugrid name allows merged writing with p_order 1 but not 2. The .mesh and .meshb names need
  // a registered writer, and .surf stays at 0 even with one. As mw_merged defaults to 1, the rows
  // that expect 0 show that the check cleared it.
  for (const Case c : {Case{"case.b8.ugrid", false, 1, 1}, Case{"out.ugrid", false, 1, 1},
                       Case{"out.ugrid", false, 2, 0}, Case{"out.mesh", false, 1, 0}, Case{"out.mesh", true, 1, 1},
                       Case{"out.meshb", true, 1, 1}, Case{"out.surf", true, 1, 0}, Case{"out.vtk", false, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.name << " writer " << c.mesh_writer << " p_order " << c.p_order);
    vrent3_cleanup();
    ug_reset_prog_param_functions();
    // Passing nullptr matters as well: it removes the writer left by an earlier row.
    ug3_mesh_register_write_grid(c.mesh_writer ? fake_mesh_writer : nullptr);
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_set_char_param("Output_Grid_File_Name", c.name);
    vrent3_set_int_param("p_order", c.p_order);
    vrent3_check_param();
    EXPECT_EQ(iget("mw_merged"), c.merged);
  }
}

TEST_F(Vrent3Params, CaseNameDefaultsToTheLibrary) {
  for (const char* given : {"", "DEBUG", "wing"}) {
    SCOPED_TRACE(given);
    ug_process_reset();
    // For the empty string no name is set at all. That and "DEBUG" both count as no case name and
    // are replaced by the library's, while "wing" is kept.
    if (*given) ug_set_case_name(given);
    vrent3_cleanup();
    ug_reset_prog_param_functions();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    char name[UG_PATH_SIZE] = "";
    ug_case_name(name);
    EXPECT_STREQ(name, std::string(given) == "wing" ? "wing" : "VRENT3");
  }
}

TEST_F(Vrent3Params, ArgumentsAreAppliedAndChecked) {
  // Mode and parameter function are registered by hand because vrent3_set_param() is to build the
  // record itself, apply the arguments and run the check.
  vrent3_set_mode(1);
  ug_set_prog_param_function2(vrent3_initialize_param);
  char a0[] = "prog", a1[] = "nbl=4", a2[] = "-blc";
  char* argv[] = {a0, a1, a2, nullptr};
  ASSERT_EQ(vrent3_set_param(3, argv, 0), 0);
  EXPECT_EQ(iget("nbl"), 5);  // the check ran: one past the last layer
  // The bare flag -blc, given without a value, switches mblelc on.
  EXPECT_EQ(iget("mblelc"), 1);
}

}  // namespace
