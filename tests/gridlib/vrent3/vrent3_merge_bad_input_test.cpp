/*
 * Drives the merge of finished layer columns into its failures and checks that each one returns
 * its own code, prints its line once and leaves no memory live after cleanup. Every round builds
 * the parameters and columns anew, spoils one thing and then merges. One test goes through chosen
 * faults, the other lets the merge's allocations fail one after another until it succeeds.
 */
#include "vrent3_bl_columns.hpp"

namespace {

using vrent3t::CallerMesh;

class Vrent3MergeBadInput : public vrent3t::Lib {};

// The unit cube of 2^3 cells with its bottom generating and the other sides intersecting; with
// `open_side` the faces of the side x = 1 are left out, so that the layer region ends there at an
// open edge.
CallerMesh cube_box(bool open_side) {
  const auto g = vrent3t::boundary_first(fixtures::cube_six(2));
  CallerMesh c = vrent3t::caller_mesh(g);
  // Only the face arrays are rebuilt, starting from the filler entry 0. The nodes and tetrahedra
  // stay those of the full cube, even when a side is left out.
  CallerMesh kept = c;
  kept.nbface = 0;
  kept.inibf.assign(3, 0);
  kept.ibcibf.assign(1, 0);
  kept.idibf.assign(1, 0);
  for (int f = 1; f <= c.nbface; ++f) {
    double zmax = 0, xmin = 1;
    for (int k = 0; k < 3; ++k) {
      zmax = std::max(zmax, c.x[3 * c.inibf[3 * f + k] + 2]);
      xmin = std::min(xmin, c.x[3 * c.inibf[3 * f + k]]);
    }
    // A face lies on the side when its smallest x is 1. Bottom faces that merely touch that side
    // have a corner at a smaller x and are kept.
    if (open_side && xmin > 1 - 1e-12) continue;
    ++kept.nbface;
    kept.inibf.insert(kept.inibf.end(), c.inibf.begin() + 3 * f, c.inibf.begin() + 3 * f + 3);
    kept.ibcibf.push_back(zmax < 1e-12 ? -1 : 2);
    kept.idibf.push_back(zmax < 1e-12 ? 1 : 2);
  }
  return kept;
}

vrent3t::ColumnSpec three_levels() {
  vrent3t::ColumnSpec s;
  // The height counts the wall as a level, so 3 levels lie at 0, 0.02 and 0.04 and enclose two
  // sub-levels.
  s.height = [](int) { return 3; };
  s.distance = [](int j) { return 0.02 * j; };
  return s;
}

TEST_F(Vrent3MergeBadInput, EachFailureReturnsItsNumber) {
  struct Case {
    const char* name;
    std::function<int()> setup;  // the records as growth leaves them, then the change
    std::function<int()> merge;
    int code;
    std::string line;  // printed once
  };
  const std::vector<Case> cases = {
      {"side nodes beside the count", [] { return vrent3t::set_columns(cube_box(true), three_levels()); },
       vrent3_merge_bl, 2711, "*** ERROR 2711 : number of new BL nodes on side faces"},
      {"an odd number of sub-levels",
       [] {
         vrent3t::P2Sheet s;
         if (int err = vrent3t::set_p2_sheet(2, [](int, int) { return 3; }, &s)) return err;
         auto spec = three_levels();
         // Height 2 leaves node 1 with one sub-level where the others have two, and a quadratic
         // layer takes up two.
         spec.height = [](int v) { return v == 1 ? 2 : 3; };
         return vrent3t::fill_columns(spec);
       },
       vrent3_merge_bl_p2, 2710, "*** ERROR 2710 : total number of BL sub-levels must be even ***"},
      {"a folder that does not exist",
       [] {
         vrent3_set_int_param("mw_merged", 1);
         vrent3_set_char_param("Output_Grid_File_Name", "no_such_folder/merged.b8.ugrid");
         return vrent3t::set_columns(cube_box(false), three_levels());
       },
       vrent3_merge_bl, 340, "no_such_folder/merged.b8.ugrid"},
      {"the merge work record",
       [] {
         const int err = vrent3t::set_columns(cube_box(false), three_levels());
         // Armed last, so that the columns are still built and the first allocation of the merge
         // is the one that fails.
         ug_malloc_fail_from(1);
         return err;
       },
       vrent3_merge_bl, 102703, "*** ERROR 102703 : unable to allocate required memory ***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ug_memory_monitor("on");
    uglines::errors().clear();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
    vrent3_set_int_param("mw_merged", 0);
    vrent3_set_int_param("mblelc", 1);
    // The setup runs after the defaults above because a case may override them, as the folder case
    // does with mw_merged.
    ASSERT_EQ(c.setup(), 0);
    EXPECT_EQ(c.merge(), c.code);
    ug_malloc_fail_from(0);
    EXPECT_EQ(errors_with(c.line), 1);
    vrent3_cleanup();
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
}

TEST_F(Vrent3MergeBadInput, EveryAllocationFailureIsReturned) {
  // every allocation of the merge in turn fails: each returns an allocation error after its line
  int n = 1;
  for (; n < 400; ++n) {
    ug_memory_monitor("on");
    uglines::errors().clear();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
    vrent3_set_int_param("mw_merged", 0);
    vrent3_set_int_param("mblelc", 2);
    vrent3_set_int_param("m_get_inbin", 1);
    ASSERT_EQ(vrent3t::set_columns(cube_box(false), three_levels()), 0);
    ug_malloc_fail_from(n);
    const int code = vrent3_merge_bl();
    ug_malloc_fail_from(0);
    // Success means that the merge makes fewer than n allocations, so all of them have had their
    // turn. The checks after the loop make sure that at least one failed and that the loop ended
    // here, not at its limit.
    if (code == 0) break;
    SCOPED_TRACE(n);
    EXPECT_GT(code, 100000);
    EXPECT_EQ(errors_with("*** ERROR " + std::to_string(code) + " :"), 1);
    vrent3_cleanup();
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
  EXPECT_GT(n, 1);
  EXPECT_LT(n, 400);
}

}  // namespace
