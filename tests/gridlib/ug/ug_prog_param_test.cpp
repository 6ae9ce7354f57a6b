/*
 * Builds parameter records from made-up command lines and compares the counts, values and return
 * codes that come back. Each test owns a ProgParams, which empties the shared initializer table at
 * both ends of its life, so one test's registrations don't reach the next. Initializers and the
 * dimension have to be registered before build(), which runs them while it makes the record. The
 * getters i() and d() then read from the record of the latest build. A failed build leaves no
 * record, so the tests look only at its code and at the null pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// Program parameter set-up with the initializer table emptied before and after.
struct ProgParams {
  // Declared first, so it exists before the constructor body runs and is destroyed after the
  // destructor body. Set-up and teardown both happen within its life.
  uglines::Capture capture;
  UG_Param_Struct* r = nullptr;
  ProgParams() {
    ug_reset_prog_param_functions();
    ug_reset_param_from_arg();
    ug_memory_monitor("on");
  }
  // The record has to go before the live count is read, otherwise its own blocks would be counted.
  // Every test using this type thus also checks for leaks, failed builds included.
  ~ProgParams() {
    ug_free_param(r);
    ug_reset_prog_param_functions();
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
  // Frees the record of the build before, so a test can call this repeatedly, but pointers taken
  // from the old record are then stale. With {"-tmp", "/scratch/run"} the routine sees three
  // words, "program" being the first.
  int build(std::vector<std::string> args) {
    // The insertion comes before the pointers are collected, because it moves the strings and
    // would leave earlier pointers dangling.
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ug_free_param(r);
    r = nullptr;
    return ug_set_prog_param(argv.data(), int(argv.size()), 1, 0, 0, &r);
  }
  int i(const char* name) {
    // A lookup that fails is reported and yields -99, a value no test here expects.
    int v = -99;
    EXPECT_EQ(ug_get_int_param(name, &v, r), 1) << name;
    return v;
  }
  double d(const char* name) {
    double v = -99;
    EXPECT_EQ(ug_get_double_param(name, &v, r), 1) << name;
    return v;
  }
};

// Every scalar and text entry of a record holds its default.
void expect_all_at_defaults(const UG_Param_Struct* r) {
  for (int k = 0; k < r->Int_Param_Count; ++k) EXPECT_EQ(r->Int_Param_Value[k], r->Int_Param_Default[k]) << k;
  for (int k = 0; k < r->Double_Param_Count; ++k)
    EXPECT_EQ(r->Double_Param_Value[k], r->Double_Param_Default[k]) << r->Double_Param_Name[k];
  for (int k = 0; k < r->Char_Param_Count; ++k)
    EXPECT_STREQ(r->Char_Param_Value[k], r->Char_Param_Default[k]) << r->Char_Param_Name[k];
}

TEST(UgProgParams, CommonParametersFromTheCommandLine) {
  ProgParams p;
  ASSERT_EQ(p.build({}), 0);
  EXPECT_EQ(p.r->Int_Param_Count, 9);
  EXPECT_EQ(p.r->Char_Param_Count, 20);
  EXPECT_EQ(p.r->Double_Param_Count, 0);
  expect_all_at_defaults(p.r);
  for (int k = 0; k < p.r->Char_Param_Count; ++k) {
    EXPECT_LT(std::strlen(p.r->Char_Param_Description[k]), std::size_t(UG_PARAM_DESCRIPTION_SIZE));
    EXPECT_NE(p.r->Char_Param_Info[k], nullptr);
  }

  // Every row builds a new record, so a flag set by one row can't carry over into the next.
  struct Case {
    std::vector<std::string> args;
    const char* name;
    int value;
  };
  for (const Case& c : {Case{{"-h"}, "Help_Flag", 1}, Case{{"-help_all"}, "Help_Flag", 4},
                        Case{{"-log"}, "Output_File_Flag", 1}, Case{{"-outf_a"}, "Output_File_Flag", -2},
                        Case{{"-Memory_Monitor"}, "Memory_Monitor_Flag", 1}, Case{{"-build"}, "Help_Flag", 0},
                        Case{{"-check_input", "mmsg", "2"}, "Message_Flag", 2}}) {
    ASSERT_EQ(p.build(c.args), 0) << c.args[0];
    EXPECT_EQ(p.i(c.name), c.value) << c.args[0];
  }
  ASSERT_EQ(p.build({"-tmp", "/scratch/run"}), 0);
  char text[UG_PARAM_TEXT_SIZE];
  EXPECT_EQ(ug_get_char_param("TMP_File_Dir", text, p.r), 1);
  EXPECT_STREQ(text, "/scratch/run");
}

TEST(UgProgParams, CheckingAnArgumentVector) {
  ProgParams p;
  std::vector<std::string> args{"program", "-h", "No_Such_Flag=1"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // A count of 3 takes in the unknown flag, while the count of 2 further down ends the same vector
  // before it and passes. No record exists yet, so a live count of 0 means the check released all
  // it allocated, on failure too.
  EXPECT_EQ(ug_check_prog_param(argv.data(), 3, 0), 426);
  EXPECT_TRUE(p.capture.error_has("No_Such_Flag"));
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  EXPECT_EQ(ug_check_prog_param(argv.data(), 2, 0), 0);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  EXPECT_EQ(p.build({"No_Such_Flag=1"}), 426);
  EXPECT_EQ(p.r, nullptr);
}

int calls = 0;
// Hands back the first non-zero code. Its single integer entry comes on top of the nine common
// ones, hence the count of 10 in the test below.
int add_one_entry(UG_Param_Struct* r) {
  ++calls;
  if (int err = ug_set_int_param_struct("Library_Flag", "", "", "", 1, 0, 3, 0, 5, r)) return err;
  return ug_set_param_def(r);
}
int failing_initializer(UG_Param_Struct*) { return 2705; }

// Each N is a function with its own address. That matters because a function registered twice
// takes up one place in the table.
template <int N>
int numbered(int, UG_Param_Struct*) {
  return 0;
}

template <int... N>
void register_numbered(std::integer_sequence<int, N...>) {
  (ug_set_prog_param_function1(numbered<N>), ...);
}

TEST(UgProgParams, InitializerTable) {
  ProgParams p;
  EXPECT_EQ(ug_check_prog_param_functions(), 0);
  ug_set_prog_param_function2(add_one_entry);
  ug_set_prog_param_function2(add_one_entry);
  EXPECT_EQ(ug_check_prog_param_functions(), 1);
  // Cleared just before the build, so the count covers that build alone: two registrations, one
  // call.
  calls = 0;
  ASSERT_EQ(p.build({"Library_Flag=4"}), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(p.i("Library_Flag"), 4);
  EXPECT_EQ(p.r->Int_Param_Count, 10);

  // fifty of a kind at most: the 51st is ignored
  register_numbered(std::make_integer_sequence<int, 50>{});
  ug_set_prog_param_n_dim(3);
  // This is the 51st function of the first kind. add_one_entry is of the second kind and doesn't
  // count towards the fifty. The lookup of "mdf" giving -1 shows that the generator's entries were
  // never added.
  ug_set_prog_param_function1(ug_initialize_zerk_param);
  ASSERT_EQ(p.build({}), 0);
  int v = 0;
  EXPECT_EQ(ug_get_int_param("mdf", &v, p.r), -1);
  // an initializer's error stops the build and leaves no record
  ug_set_prog_param_function2(failing_initializer);
  EXPECT_EQ(p.build({}), 2705);
  EXPECT_EQ(p.r, nullptr);
}

TEST(UgProgParams, GeneratorTable) {
  struct Case {
    int code, entries;
  };
  for (const Case& c : {Case{2, 71}, Case{3, 75}, Case{4, 62}, Case{0, 61}, Case{1, 61}}) {
    // A new record for each row, filled by the generator's initializer directly. The common
    // entries that build() brings in are therefore not part of these totals.
    ProgParams p;
    ASSERT_EQ(ug_malloc_param(&p.r), 0);
    ASSERT_EQ(ug_initialize_zerk_param(c.code, p.r), 0);
    EXPECT_EQ(p.r->Int_Param_Count + p.r->Double_Param_Count + p.r->Char_Param_Count, c.entries) << c.code;
    if (c.code != 4) expect_all_at_defaults(p.r);
  }
  ProgParams p;
  // From here the generator's initializer runs through the table, with the dimension set
  // beforehand.
  ug_set_prog_param_n_dim(4);
  ug_set_prog_param_function1(ug_initialize_zerk_param);
  ASSERT_EQ(p.build({"-grow", "1.3"}), 0);
  int v = 0;
  EXPECT_EQ(ug_get_int_param("Message_Flag", &v, p.r), 1);
  EXPECT_EQ(v, -1);
  // The "@def" suffix asks for the default instead of the value. Both are -1, so the default
  // itself was changed and not just the current value.
  EXPECT_EQ(ug_get_int_param("Message_Flag@def", &v, p.r), 1);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(p.i("mdf"), 2);
  EXPECT_DOUBLE_EQ(p.d("cdfs"), 1.0);
  EXPECT_DOUBLE_EQ(p.d("cdfr"), 1.3);
  char text[UG_PARAM_TEXT_SIZE];
  EXPECT_EQ(ug_get_char_param("-o", text, p.r), 1);
  EXPECT_STREQ(text, ".surf");
  EXPECT_EQ(ug_get_char_param("-cad", text, p.r), 1);
}

}  // namespace
