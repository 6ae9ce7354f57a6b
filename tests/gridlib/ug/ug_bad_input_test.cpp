/*
 * Feeds the parameter record entries it must refuse and allocations made to fail, then checks that
 * the record is intact and can be freed whole. The first test runs a table of cases, each on a new
 * record holding only Known_Text: the case's act returns the error code, and the captured error
 * line must contain the expected text. The second makes ug_malloc_param itself fail at chosen
 * allocations. Both end with the memory monitor's live count at 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

std::string text_of(std::size_t n, char c) { return std::string(n, c); }

// Fills the int group to its capacity.
void fill_int_group(UG_Param_Struct* r) {
  // Stops with the count equal to the capacity, so that the next entry has to grow the group. A
  // failed ASSERT leaves only this helper; the calling case goes on.
  while (r->Int_Param_Count < r->Max_Int_Params) {
    std::string name = "p";
    name.append(std::to_string(r->Int_Param_Count));
    ASSERT_EQ(ug_set_int_param_struct(name.c_str(), "", "", "", 1, 0, 0, 0, 0, r), 0);
  }
}

TEST(UgBaseBadInput, RefusedEntriesLeaveARecordThatFreesWhole) {
  // The cases capture these strings by reference, so they must outlive the table.
  const std::string name25 = text_of(25, 'N'), alt25 = text_of(25, 'a'), text81 = text_of(81, 'd'),
                    value1024 = text_of(1024, 'v');
  struct Case {
    const char* what;
    int result;
    const char* named;  // what the error line names
    std::function<int(UG_Param_Struct*)> act;
  };
  const std::vector<Case> cases = {
      {"name", 434, "NNNNNNNNNNNNNNNNNNNNNNNNN",
       [&](UG_Param_Struct* r) { return ug_set_int_param_struct(name25.c_str(), "", "", "", 1, 0, 0, 0, 0, r); }},
      {"alternative names", 434, "Grow_Rate",
       [&](UG_Param_Struct* r) {
         return ug_set_double_param_struct("Grow_Rate", alt25.c_str(), "", "", 1, 0, 1.0, 0.0, 2.0, r);
       }},
      {"description", 434, "Case_Name",
       [&](UG_Param_Struct* r) { return ug_set_char_param_struct("Case_Name", "", text81.c_str(), "", "", 1, 1, r); }},
      {"default text", 434, "Case_Name",
       [&](UG_Param_Struct* r) {
         return ug_set_char_param_struct("Case_Name", "", "", "", value1024.c_str(), 1, 1, r);
       }},
      {"value by name", 434, "Known_Text",
       [&](UG_Param_Struct* r) { return ug_set_char_param("Known_Text", value1024.c_str(), r); }},
      {"value by index", 434, "Known_Text",
       [&](UG_Param_Struct* r) { return ug_set_char_param_(0, 1, value1024.c_str(), r); }},
      {"value from an argument", 426, "UNREADABLE PARAMETER STRING",
       [&](UG_Param_Struct* r) {
         std::string program = "program", arg = "Known_Text=";
         arg.append(value1024);
         // argv needs writable characters, which the two local strings own until the call returns.
         char* argv[] = {program.data(), arg.data()};
         return ug_set_params_from_arg(argv, 2, 0, 0, r);
       }},
      {"group growth fails", 100417, "ERROR 100417",
       [&](UG_Param_Struct* r) {
         fill_int_group(r);
         ug_malloc_fail_from(1);
         int err = ug_set_int_param_struct("One_Too_Many", "", "", "", 1, 0, 0, 0, 0, r);
         // Switched off before anything else, or the allocations of the next case would fail too.
         ug_malloc_fail_from(0);
         // Count and capacity both stay at 100: a failed growth leaves the group as it was.
         EXPECT_EQ(r->Int_Param_Count, 100);
         EXPECT_EQ(r->Max_Int_Params, 100);
         return err;
       }},
      {"long description fails", 100418, "ERROR 100418",
       [&](UG_Param_Struct* r) {
         ug_malloc_fail_from(1);
         int err = ug_set_char_param_struct("Other_Text", "", "", "info", "", 1, 1, r);
         ug_malloc_fail_from(0);
         return err;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uglines::Capture capture;
    ug_memory_monitor("on");
    UG_Param_Struct* r = nullptr;
    ASSERT_EQ(ug_malloc_param(&r), 0);
    ASSERT_EQ(ug_set_char_param_struct("Known_Text", "", "", "", "x", 1, 1, r), 0);
    ug_set_param_def(r);
    // Taken after Known_Text is registered, so a difference later can only come from the case.
    int chars = r->Char_Param_Count, doubles = r->Double_Param_Count;
    EXPECT_EQ(c.act(r), c.result);
    EXPECT_TRUE(capture.error_has(c.named));
    // nothing half-registered: the refused entry is not there, the known one is unchanged
    EXPECT_EQ(r->Char_Param_Count, chars);
    EXPECT_EQ(r->Double_Param_Count, doubles);
    char text[UG_PARAM_TEXT_SIZE];
    EXPECT_EQ(ug_get_char_param("Known_Text", text, r), 1);
    EXPECT_STREQ(text, "x");
    ug_free_param(r);
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
}

TEST(UgBaseBadInput, AllocationFailuresOfTheRecordItself) {
  for (int nth : {1, 2, 5, 20}) {
    SCOPED_TRACE(nth);
    uglines::Capture capture;
    ug_memory_monitor("on");
    UG_Param_Struct* r = nullptr;
    ug_malloc_fail_from(nth);
    int err = ug_malloc_param(&r);
    ug_malloc_fail_from(0);
    // Failing the first allocation leaves no record at all (100413, null pointer). Failing a later
    // one gives 100414 and hands the caller a partly built record, which still has to be freed.
    EXPECT_EQ(err, nth == 1 ? 100413 : 100414);
    EXPECT_EQ(r == nullptr, nth == 1);
    // Runs for every nth, so it must accept a null record as well as a partly built one.
    ug_free_param(r);
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
}

}  // namespace
