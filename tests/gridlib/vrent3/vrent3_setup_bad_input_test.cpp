/*
 * Drives vrent3 through a table of failures, such as a call out of order, a refused surface and
 * allocations that are denied, and checks what is left behind. Each row prepares a state, makes
 * one failing call and expects its number and error lines; cleanup must then return the count of
 * live blocks to where it started. The allocation failure is armed only around the call under
 * test, so its position is counted from there.
 */
#include <filesystem>
#include <functional>

#include "vrent3_lib.hpp"

namespace {

class Vrent3SetupBadInput : public vrent3t::Lib {};

TEST_F(Vrent3SetupBadInput, EachFailureReturnsItsNumberOnceAndCleanupReleasesEverything) {
  struct Case {
    const char* name;
    int code;
    const char* line;                 // the error line printed once (empty: the check's own lines)
    int fail_from;                    // the allocation the seam refuses, counted from the call (0: none)
    // Runs before the failure is armed and before the error lines are cleared, so nothing it
    // allocates or prints counts towards the case.
    std::function<void()> prepare;
    std::function<int()> run;
    const char* file;                 // left on disk (empty: none)
  };
  const std::vector<Case> cases = {
      {"update before set", 2705, "*** ERROR 2705 : mesh data structure is not allocated ***", 0, [] {},
       [] {
         return vrent3_update_mesh_data(0, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
       },
       ""},
      {"refused surface", 200317, "", 0, [] { ASSERT_EQ(vrent3t::set_surface(fixtures::box_with_hole(2)), 0); },
       [] { return vrent3_check_bsurf(); }, "VRENT3.FAIL.surf"},
      // The test's three arrays come first, then the record array, then the missing flags.
      {"mesh record", 102716, "*** ERROR 102716 : unable to allocate required memory ***", 4, [] {},
       [] { return vrent3t::set_surface(fixtures::cube(1)); }, ""},
      {"missing flags", 102716, "*** ERROR 102716 : unable to allocate required memory ***", 5, [] {},
       [] { return vrent3t::set_surface(fixtures::cube(1)); }, ""},
      {"BL record", 102700, "*** ERROR 102700 : unable to allocate required memory ***", 3, [] {},
       [] { return vrent3_malloc_bl_data(10, 10, 2); }, ""},
      {"BL work record", 102701, "*** ERROR 102701 : unable to allocate required memory ***", 5,
       [] { ASSERT_EQ(vrent3t::set_surface(fixtures::cube(1)), 0); }, [] { return vrent3_malloc1_bl_work_data(); },
       ""},
      {"mesh record growth", 102717, "*** ERROR 102717 : unable to allocate required memory ***", 2,
       [] { ASSERT_EQ(vrent3t::set_surface(fixtures::cube(1)), 0); },
       [] { return vrent3_realloc_mesh_data(1, 40, 0, 0, 0, 0, 0, 30, 30, 1); }, ""},
      {"layer counts", 102707, "*** ERROR 102707 : unable to allocate required memory ***", 1, [] {},
       [] {
         int nblmin = 0;
         int* nblid = nullptr;
         // One surface ID behind the unused slot 0.
         const int idl[] = {0, 1};
         return vrent3_nblidm(10, &nblmin, 1, idl, &nblid);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    ug_reset_prog_param_functions();
    ug_memory_monitor("on");
    // Counted before the parameters are made, so they too must be gone after the cleanup below.
    const int before = ug_memory_monitor_state().live;
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    // A file left by an earlier run would satisfy the existence check without the call having
    // written anything.
    if (c.file[0]) std::filesystem::remove(c.file);
    c.prepare();
    uglines::errors().clear();
    // Counting starts at this point: with 5, the first four allocations inside run succeed, and
    // those blocks must still be released by the cleanup.
    if (c.fail_from) ug_malloc_fail_from(c.fail_from);
    const int code = c.run();
    // Disarmed before the checks and the cleanup, which may allocate themselves.
    ug_malloc_fail_from(0);
    EXPECT_EQ(code, c.code);
    if (c.line[0]) {
      EXPECT_EQ(errors_with(c.line), 1);
      // The expected line is also the only error line, so a caller further up must not report the
      // same failure again.
      EXPECT_EQ(errors_with("*** ERROR"), 1);
    } else {
      // A refused surface prints as many lines as the check finds reasons, so only their presence
      // is tested.
      EXPECT_GE(errors_with("*** ERROR"), 1);
    }
    if (c.file[0]) {
      EXPECT_TRUE(std::filesystem::exists(c.file));
      std::filesystem::remove(c.file);
    }
    // Run after the failure, not after a success, since half-built records are the ones most
    // easily lost.
    vrent3_cleanup();
    EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
    EXPECT_EQ(vrent3_get_bl_struct(), nullptr);
    EXPECT_EQ(vrent3_get_bl_work_struct(), nullptr);
    EXPECT_EQ(ug_memory_monitor_state().live, before);
    ug_memory_monitor("off");
  }
}

}  // namespace
