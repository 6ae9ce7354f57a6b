/*
 * Checks the parameter record: finding entries by name, clamping to bounds, messages on a change,
 * vector storage and growth of the entry tables. Each test builds a SmallRecord, which registers a
 * few entries and applies their defaults, then works through the lookup functions and sometimes
 * directly on the record's arrays. Entries are numbered within their kind in the order of
 * registration, and the tests rely on those numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// A record of a few entries of each kind, at their defaults; freed at the end with the monitor
// showing no block left.
struct SmallRecord {
  UG_Param_Struct* r = nullptr;
  // As a member it is set up before the constructor body and torn down after the destructor body,
  // so the monitor is still on when the destructor counts live blocks.
  uglines::Capture capture;
  SmallRecord() {
    // Must come before the first allocation; blocks obtained earlier would be unknown to the
    // monitor and missing from the final count.
    ug_memory_monitor("on");
    EXPECT_EQ(ug_malloc_param(&r), 0);
    EXPECT_EQ(ug_set_int_param_struct("Help_Flag", "", "Help.", "Help flag.", 4, 0, 0, -1, 4, r), 0);
    // The last numbers are default 1, minimum -1 and maximum 2. As the second integer entry this
    // one has index 1, which the tests use directly.
    EXPECT_EQ(ug_set_int_param_struct("Message_Flag", "mmsg", "Message flag.", "", 4, 0, 1, -1, 2, r), 0);
    EXPECT_EQ(ug_set_int_param_struct("Free_Int", "fi", "", "", 1, 0, 1, 0, 0, r), 0);
    EXPECT_EQ(ug_set_int_param_struct("Int_Vector", "", "", "", 1, 1, 0, 0, 0, r), 0);
    EXPECT_EQ(ug_set_double_param_struct("cdfr", "", "", "", 3, 0, 1.1, 1.0, 3.0, r), 0);
    EXPECT_EQ(ug_set_double_param_struct("Double_Vector", "", "", "", 3, 1, 0.0, 0.0, 0.0, r), 0);
    EXPECT_EQ(ug_set_char_param_struct("Case_Name", "-i -case", "", "", "wing", 1, 1, r), 0);
    // An entry holding "?" has no value to give: reading it returns -3 and setting it returns -1.
    EXPECT_EQ(ug_set_char_param_struct("Unavailable", "", "", "", "?", 1, 1, r), 0);
    ug_set_param_def(r);
  }
  ~SmallRecord() {
    ug_free_param(r);
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
};

TEST(UgParams, LookupByNameSuffixAndAlternativeName) {
  SmallRecord s;
  struct Case {
    const char* query;
    int result;
    int value;
  };
  // Result 1 means found, -1 no such integer name, and -3 an entry that is a vector and not a
  // single value. One leading dash is accepted, but not together with a suffix, and a suffix works
  // only after the full name, so "mmsg@def" fails where "Message_Flag@def" gives 1.
  const Case cases[] = {
      {"Help_Flag", 1, 0},       {"-Help_Flag", 1, 0},      {"help_flag", -1, 0}, {"--Help_Flag", -1, 0},
      {"Help", -1, 0},           {"mmsg", 1, 1},            {"-mmsg", 1, 1},      {"mmsg@def", -1, 0},
      {"Message_Flag@def", 1, 1}, {"Message_Flag@max", 1, 2}, {"Message_Flag@min", 1, -1},
      {"-Message_Flag@def", -1, 0}, {"Message_Flag@xyz", -1, 0}, {"Int_Vector", -3, 0}, {"cdfr", -1, 0},
  };
  for (const Case& c : cases) {
    // No expected value equals -99, so a lookup that reports success without writing v is caught.
    int v = -99;
    EXPECT_EQ(ug_get_int_param(c.query, &v, s.r), c.result) << c.query;
    if (c.result == 1) {
      EXPECT_EQ(v, c.value) << c.query;
    }
  }
  int v = 0;
  EXPECT_EQ(ug_get_int_param_("mmsg", &v, s.r), 1);
  EXPECT_EQ(ug_get_int_param("Help_Flag", &v, nullptr), -2);
  // a suffixed query longer than a name field can hold is no name at all
  std::string long_query(25, 'x'), thirty(25, 'M');
  long_query.append("@def");
  thirty.append("@defx");
  ASSERT_EQ(thirty.size(), 30u);
  EXPECT_EQ(ug_get_param_name_from_alt_names("Message_Flag", "mmsg", thirty.c_str()), -1);
  EXPECT_EQ(ug_get_param_name_from_alt_names("Message_Flag", "mmsg", long_query.c_str()), -1);
  double d = 0;
  char text[UG_PARAM_TEXT_SIZE];
  EXPECT_EQ(ug_get_int_param(thirty.c_str(), &v, s.r), -1);
  EXPECT_EQ(ug_get_double_param(thirty.c_str(), &d, s.r), -1);
  EXPECT_EQ(ug_get_char_param(thirty.c_str(), text, s.r), -1);

  EXPECT_EQ(ug_get_char_param("-case", text, s.r), 1);
  EXPECT_STREQ(text, "wing");
  // Character entries have no bounds, so the suffix finds nothing.
  EXPECT_EQ(ug_get_char_param("Case_Name@max", text, s.r), -1);
  EXPECT_EQ(ug_get_char_param("Unavailable", text, s.r), -3);
  EXPECT_EQ(ug_set_char_param("Unavailable", "x", s.r), -1);
}

TEST(UgParams, BoundsVectorsAndMessages) {
  SmallRecord s;
  struct Case {
    const char* name;
    int set;
    int stored;
  };
  // bounds hold only when the minimum is below the maximum
  for (const Case& c : {Case{"Message_Flag", 5, 2}, Case{"Message_Flag", -7, -1}, Case{"Free_Int", 5, 5}}) {
    int v = 0;
    // A value out of range is no error: setting 5 returns 1 and stores the maximum 2. Free_Int has
    // minimum and maximum both 0, so its 5 is kept.
    EXPECT_EQ(ug_set_int_param(c.name, c.set, s.r), 1);
    EXPECT_EQ(ug_get_int_param(c.name, &v, s.r), 1);
    EXPECT_EQ(v, c.stored) << c.name << " " << c.set;
  }
  // With the suffix the passed 0 is ignored and the default 1 is stored, replacing the -1 left by
  // the loop.
  EXPECT_EQ(ug_set_int_param("Message_Flag@def", 0, s.r), 1);
  int v = 0;
  ug_get_int_param("Message_Flag", &v, s.r);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ug_set_double_param("cdfr", 9.0, s.r), 1);
  double d = 0;
  EXPECT_EQ(ug_get_double_param("cdfr", &d, s.r), 1);
  EXPECT_EQ(d, 3.0);
  // a stored value outside its bounds reads clamped, and ug_check_param clamps it for good
  s.r->Int_Param_Value[1] = 9;
  EXPECT_EQ(ug_get_int_param("Message_Flag", &v, s.r), 1);
  EXPECT_EQ(v, 2);
  ug_check_param(s.r);
  EXPECT_EQ(s.r->Int_Param_Value[1], 2);
  // Puts 1 back so that setting index 1 to 1 below counts as no change.
  ug_set_int_param("Message_Flag", 1, s.r);

  // an equal set prints nothing; a change prints the stored value
  auto& lines = uglines::messages();
  // The memory monitor also prints through the message hook, so its lines have to go before
  // counting.
  lines.clear();
  ug_set_int_param_(1, 1, 1, s.r);
  ug_set_char_param_(0, 1, "wing", s.r);
  EXPECT_TRUE(lines.empty());
  // The 7 is clamped to the maximum first, which is why the message shows 2.
  ug_set_int_param_(1, 1, 7, s.r);
  ug_set_double_param_(0, 1, 1.5, s.r);
  ug_set_char_param_(0, 1, "body", s.r);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "UG PARAM : Message_Flag                = 2         ");
  EXPECT_EQ(lines[1], "UG PARAM : cdfr                        = 1.5       ");
  EXPECT_EQ(lines[2], "UG PARAM : Case_Name                   = body                                   ");

  const int first[3] = {4, 5, 6}, second[2] = {7, 8};
  ASSERT_EQ(ug_set_int_param_vector("Int_Vector", 3, first, s.r), 1);
  ASSERT_EQ(ug_set_int_param_vector("Int_Vector", 2, second, s.r), 1);
  // The second set is placed after the first instead of over it, so 3 + 2 values are in use, while
  // a lookup returns just the latest two.
  EXPECT_EQ(s.r->Int_Vector_Used, 5);
  int n = 0;
  int* values = nullptr;
  ASSERT_EQ(ug_get_int_param_vector("Int_Vector", &n, &values, s.r), 1);
  EXPECT_EQ(std::vector<int>(values, values + n), (std::vector<int>{7, 8}));
  EXPECT_EQ(ug_set_int_param_vector("Int_Vector", -1, first, s.r), -1);
  EXPECT_EQ(ug_set_int_param_vector("Message_Flag", 1, first, s.r), -1);
  EXPECT_EQ(ug_set_int_param("Int_Vector", 1, s.r), -1);
  EXPECT_EQ(ug_get_int_param_vector("Message_Flag", &n, &values, s.r), -3);
  const double dv[1] = {2.5};
  EXPECT_EQ(ug_set_double_param_vector("Double_Vector", -1, dv, s.r), -2);
  // Length 0 is valid and leaves an empty vector; a negative length is refused, with -1 for
  // integers and -2 for doubles.
  ASSERT_EQ(ug_set_double_param_vector("Double_Vector", 0, dv, s.r), 1);
  double* dvalues = nullptr;
  ASSERT_EQ(ug_get_double_param_vector("Double_Vector", &n, &dvalues, s.r), 1);
  EXPECT_EQ(n, 0);
}

TEST(UgParams, GroupsGrowByAQuarterOneAtATime) {
  SmallRecord s;
  for (int i = 0; i < 101; ++i) {
    std::string name = "p" + std::to_string(i);
    ASSERT_EQ(ug_set_int_param_struct(name.c_str(), "", "", "long text", 1, 0, i, 0, 0, s.r), 0);
  }
  ug_set_param_def(s.r);
  EXPECT_EQ(s.r->Int_Param_Count, 105);
  // The 4 entries of SmallRecord and 101 new ones make 105, more than the 100 places at the start,
  // so the integer table grows to 100 + 25. The other two kinds keep their size.
  EXPECT_EQ(s.r->Max_Int_Params, 125);
  EXPECT_EQ(s.r->Max_Double_Params, 100);
  EXPECT_EQ(s.r->Max_Char_Params, 100);
  // entries kept their values and new ones took their defaults
  int v = -1;
  EXPECT_EQ(ug_get_int_param("p100", &v, s.r), 1);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(ug_get_int_param("mmsg", &v, s.r), 1);
  EXPECT_EQ(v, 1);
  // Places 105 to 124 are allocated but unused; growth must fill them with the empty-entry values,
  // here rank 5 and vector length -1.
  EXPECT_EQ(s.r->Int_Param_Rank[110], 5);
  EXPECT_EQ(s.r->Int_Param_Vector_Length[124], -1);
}

}  // namespace
