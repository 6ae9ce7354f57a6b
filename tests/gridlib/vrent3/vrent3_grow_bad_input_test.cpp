/*
 * Drives boundary layer growth into four failures and checks that each returns its own error
 * number, prints one error line and leaves nothing behind. Every case starts from a cleanup, sets
 * up the same periodic channel and grows any whole levels it needs. The call under test is then
 * either a growth step or the commit that follows one. Memory and open file counts taken before
 * the set-up must come back after the cleanup.
 */
#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3GrowthBadInput : public vrent3t::Lib {};

// The periodic pair of the channel, its child node taken `up` steps up the side x = 0.
void periodic_pair(const fixtures::Grid& g, int n_ids, double up) {
  const auto [parent, child] = fixtures::periodic_nodes(g);
  int c = child;
  for (int i = 1; i <= g.nnode; ++i)
    if (g.x[3 * i] == 0 && g.x[3 * i + 1] == 1 && std::fabs(g.x[3 * i + 2] - up) < 1e-12) c = i;
  // Two node entries are handed over whatever n_ids is: with 2 IDs the lists agree, with 4 they do
  // not, which gives error 2707.
  const int ids[] = {2, 3, 2, 3}, nodes[] = {parent, c};
  vrent3_set_int_param_vector("PS_IDs", n_ids, ids);
  vrent3_set_int_param_vector("PS_Nodes", 2, nodes);
}

TEST_F(Vrent3GrowthBadInput, EachFailureReturnsItsNumberOnceAndCleanupReleasesEverything) {
  const auto channel = fixtures::periodic_channel(4);
  struct Case {
    const char* name;
    int code;
    const char* line;
    std::function<void()> more;  // parameters
    int mw_bl;
    int levels_first;  // whole levels before the failing call
    int fail_from;     // the allocation refused, counted from the failing call (0: none)
    bool in_commit;    // the failing call: the commit of the next level (else its growth step)
  };
  const std::vector<Case> cases = {
      {"periodic lists", 2707,
       "*** ERROR 2707 : number of periodic surface node pairs must equal twice that for the number of pairs ***",
       [&] { periodic_pair(channel.g, 4, 0); }, 1, 0, 0, false},
      {"periodic partners that are no columns", 2708, "*** ERROR 2708 : error modifying BL node quality re-ordering ***",
       [&] { periodic_pair(channel.g, 2, 0.25); }, 1, 0, 0, false},
      {"allocation in the set-up", 102701, "*** ERROR 102701 : unable to allocate required memory ***", {}, 1, 0, 1,
       false},
      {"allocation in a later commit", 102710, "*** ERROR 102710 : unable to allocate required memory ***", {}, 0, 2,
       1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    ug_reset_prog_param_functions();
    ug_memory_monitor("on");
    // Taken before configure, so whatever the set-up allocates or opens must be gone at the end
    // too.
    const int live = ug_memory_monitor_state().live, files = vrent3t::open_files();
    ASSERT_EQ(vrent3t::configure({{{"nbl", 10}, {"mw_bl", c.mw_bl}}, {{"dsdef", 0.001}, {"cbldsm", 0}}, c.more}), 0);
    ASSERT_EQ(vrent3t::set_layer_surface(channel), 0);
    ASSERT_EQ(vrent3_check_bsurf(), 0);
    for (int l = 0; l < c.levels_first; ++l) ASSERT_EQ(vrent3t::one_level(), 0);
    int code = 0;
    uglines::errors().clear();
    if (c.in_commit) {
      ASSERT_EQ(vrent3_grow_bl(1), 0);
      vrent3_xb_new(1);
      VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
      // Accepts every proposed position unchanged; nodes count from 1 with three doubles each, so
      // the copy includes slot 0.
      std::copy(m->xb, m->xb + 3 * (m->nnodeb + 1), m->x);
      vrent3_reset_bl(1);
      // Armed only now, so that the growth step before the commit gets its memory; with two levels
      // done, the third commit fails.
      ug_malloc_fail_from(c.fail_from);
      code = vrent3_set_bl();
    } else {
      if (c.fail_from) ug_malloc_fail_from(c.fail_from);
      code = vrent3_grow_bl(1);
    }
    ug_malloc_fail_from(0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(errors_with(c.line), 1);
    // No other error may accompany the expected one, such as a second report from a caller.
    EXPECT_EQ(errors_with("*** ERROR"), 1);
    vrent3_cleanup();
    EXPECT_EQ(vrent3_get_bl_struct(), nullptr);
    EXPECT_EQ(vrent3_get_bl_work_struct(), nullptr);
    EXPECT_EQ(ug_memory_monitor_state().live, live);
    EXPECT_EQ(vrent3t::open_files(), files);
    ug_memory_monitor("off");
  }
}

}  // namespace
