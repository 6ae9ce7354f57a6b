/*
 * Checks how ug_set_params_from_arg turns argument words into values of a parameter record, and
 * how the text helpers split names, ranges and lists. ArgRecord defines the entries, run passes
 * words behind a program name, and the getters read the values back from the same record. The
 * parser remembers an unfinished vector between calls, so the record resets that state when it is
 * made and when it goes. Results of 0 mean success, 426 rejected words after the rest was
 * processed, and 410 an unreadable value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// A record with general, scalar and vector entries; freed at the end, leaving no block behind.
struct ArgRecord {
  UG_Param_Struct* r = nullptr;
  uglines::Capture capture;
  ArgRecord() {
    ug_reset_param_from_arg();
    // Counting starts before the first allocation, so the zero expected in the destructor covers
    // the record itself.
    ug_memory_monitor("on");
    EXPECT_EQ(ug_malloc_param(&r), 0);
    ug_set_int_param_struct("Help_Flag", "", "", "", 4, 0, 0, -1, 4, r);
    // The last three numbers are default, minimum and maximum, so Message_Flag=9 is stored as 2. A
    // case below reads this entry as Int_Param_Value[1], its place among the int entries; another
    // int entry defined above would shift it.
    ug_set_int_param_struct("Message_Flag", "mmsg", "", "", 4, 0, 1, -1, 2, r);
    ug_set_char_param_struct("-h", "", "", "", "Help_Flag=1", 1, 2, r);
    // The text ends in "cdfr=" with the value open, so the option takes it from the word behind:
    // "-grow 1.2" acts as mdf=2 cdfs=1.0 cdfr=1.2.
    ug_set_char_param_struct("-grow", "", "", "", "mdf=2 cdfs=1.0 cdfr=", 2, 3, r);
    ug_set_char_param_struct("Case_Name", "-case", "", "", "", 1, 1, r);
    ug_set_int_param_struct("mdf", "", "", "", 2, 0, 1, 1, 2, r);
    ug_set_double_param_struct("cdfs", "", "", "", 3, 0, 0.5, 0.0, 10.0, r);
    ug_set_double_param_struct("cdfr", "", "", "", 3, 0, 1.1, 1.0, 3.0, r);
    ug_set_int_param_struct("Int_Vector", "ivec", "", "", 1, 1, 0, 0, 0, r);
    ug_set_double_param_struct("Double_Vector", "dvec", "", "", 1, 1, 0.0, 0.0, 0.0, r);
    // Defaults are applied once the entries exist; a test that adds an entry later has to call
    // this again.
    ug_set_param_def(r);
  }
  ~ArgRecord() {
    ug_reset_param_from_arg();
    ug_free_param(r);
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
  int run(std::vector<std::string> args, int ignore = 0, int message_level = 0) {
    // The program name goes in before pointers are taken, since inserting moves the strings. args
    // is the function's own copy, which gives argv writable text for the length of the call.
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ug_set_params_from_arg(argv.data(), int(argv.size()), ignore, message_level, r);
  }
  int i(const char* name) {
    // The start value lies outside the limits of the scalar entries, so a getter that stores
    // nothing cannot pass for a correct value.
    int v = -99;
    EXPECT_EQ(ug_get_int_param(name, &v, r), 1) << name;
    return v;
  }
  double d(const char* name) {
    double v = -99;
    EXPECT_EQ(ug_get_double_param(name, &v, r), 1) << name;
    return v;
  }
  std::vector<int> ivec() {
    int n = 0;
    int* v = nullptr;
    EXPECT_EQ(ug_get_int_param_vector("Int_Vector", &n, &v, r), 1);
    return std::vector<int>(v, v + n);
  }
  std::vector<double> dvec() {
    int n = 0;
    double* v = nullptr;
    EXPECT_EQ(ug_get_double_param_vector("Double_Vector", &n, &v, r), 1);
    return std::vector<double>(v, v + n);
  }
};

TEST(UgArgs, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    int result;
    std::function<void(ArgRecord&)> check;
  };
  // For vectors, a comma marks a list and a single number is a count of the values to follow. The
  // range -5-3 runs from -5 to 3, nine values, while 2--3 runs downwards and adds none, leaving
  // just the 8. A null check means that the result code alone is tested.
  const std::vector<Case> cases = {
      {{"Message_Flag=2"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.i("Message_Flag"), 2); }},
      {{"Message_Flag", "2"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.i("Message_Flag"), 2); }},
      {{"-Message_Flag", "2"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.i("Message_Flag"), 2); }},
      {{"mmsg=2"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.i("Message_Flag"), 2); }},
      {{"Message_Flag=9"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.r->Int_Param_Value[1], 2); }},
      {{"-h", "Message_Flag=0"}, 0,
       [](ArgRecord& a) {
         EXPECT_EQ(a.i("Help_Flag"), 1);
         EXPECT_EQ(a.i("Message_Flag"), 0);
       }},
      {{"-grow", "1.2", "Message_Flag=0"}, 0,
       [](ArgRecord& a) {
         EXPECT_EQ(a.i("mdf"), 2);
         EXPECT_DOUBLE_EQ(a.d("cdfs"), 1.0);
         EXPECT_DOUBLE_EQ(a.d("cdfr"), 1.2);
         EXPECT_EQ(a.i("Message_Flag"), 0);
       }},
      {{"-grow=1.4"}, 0, [](ArgRecord& a) { EXPECT_DOUBLE_EQ(a.d("cdfr"), 1.4); }},
      {{"Int_Vector", "3", "4", "5", "6", "Message_Flag=2"}, 0,
       [](ArgRecord& a) {
         // The 3 is the count, so the next three words are values and Message_Flag=2 is again read
         // as a parameter.
         EXPECT_EQ(a.ivec(), (std::vector<int>{4, 5, 6}));
         EXPECT_EQ(a.i("Message_Flag"), 2);
       }},
      {{"ivec=4-6,"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.ivec(), (std::vector<int>{4, 5, 6})); }},
      {{"ivec", "1-3,7"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.ivec(), (std::vector<int>{1, 2, 3, 7})); }},
      {{"ivec", "2", "-5-3"}, 410, nullptr},  // a range running past the count
      {{"ivec=-5-3"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.ivec().size(), 9u); }},
      {{"ivec=2--3,8"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.ivec(), (std::vector<int>{8})); }},
      {{"ivec=5-"}, 410, nullptr},
      {{"Double_Vector", "2.5", "1.5", "7", "mdf=2"}, 0,
       [](ArgRecord& a) {
         // The count 2.5 is cut to 2, which takes 1.5 and 7 and leaves mdf=2 to be read by itself.
         EXPECT_EQ(a.dvec(), (std::vector<double>{1.5, 7.0}));
         EXPECT_EQ(a.i("mdf"), 2);
       }},
      {{"dvec", "2.5,"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.dvec(), (std::vector<double>{2.5})); }},
      {{"-case", "wing", "Case_Name=#x", "#", "mdf=2"}, 0,
       [](ArgRecord& a) {
         char t[UG_PARAM_TEXT_SIZE];
         EXPECT_EQ(ug_get_char_param("Case_Name", t, a.r), 1);
         // Case_Name=#x is taken as a comment because of the #, so the earlier value stays.
         EXPECT_STREQ(t, "wing");
         EXPECT_EQ(a.i("mdf"), 2);
       }},
      {{"RESET", "mdf=2"}, 0, [](ArgRecord& a) { EXPECT_EQ(a.i("mdf"), 2); }},
      {{"ivec", "3", "4", "RESET", "mdf=2"}, 409, [](ArgRecord& a) { EXPECT_EQ(a.i("mdf"), 1); }},
      {{"Message_Flag=x"}, 410, nullptr},
      {{"-h", "-grow"}, 426, [](ArgRecord& a) { EXPECT_TRUE(a.capture.error_has("UG PARAM : -grow")); }},
      {{"Wrong", "mdf=2", "Message_Flag"}, 426,
       [](ArgRecord& a) {
         // The unknown name in front does not stop the reading; mdf is still set and the errors
         // are summed up in one line at the end.
         EXPECT_EQ(a.i("mdf"), 2);
         EXPECT_TRUE(a.capture.error_has("UG PARAM : Wrong                       = UNKNOWN PARAMETER NAME"));
         EXPECT_TRUE(a.capture.error_has("UG PARAM : Message_Flag                = PARAMETER VALUE MISSING"));
         EXPECT_TRUE(a.capture.error_has("*** ERROR 426 : error in input parameters ***"));
       }},
      {{"=3"}, 426, [](ArgRecord& a) { EXPECT_TRUE(a.capture.error_has("= UNREADABLE PARAMETER STRING")); }},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& s : c.args) shown += s + " ";
    SCOPED_TRACE(shown);
    // A new record for each case keeps values and pending vectors apart. It is declared after the
    // trace, so a failed block count in its destructor still shows the arguments.
    ArgRecord a;
    EXPECT_EQ(a.run(c.args), c.result);
    if (c.check) c.check(a);
  }
}

TEST(UgArgs, PendingVectorsAndTheIgnoreFlag) {
  {
    // a vector still awaiting values continues with the next call's arguments
    ArgRecord a;
    // The count is 3 and one value is given, which is no error: two remain open, and the range 5-6
    // in the next call fills both before mdf=2 is read.
    EXPECT_EQ(a.run({"ivec", "3", "4"}), 0);
    EXPECT_EQ(a.run({"5-6", "mdf=2"}), 0);
    EXPECT_EQ(a.ivec(), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(a.i("mdf"), 2);
  }
  {
    // ignored: no rejection lines, the value of a two-word form is examined again on its own
    ArgRecord a;
    EXPECT_EQ(a.run({"Wrong", "Message_Flag", "2", "mdf=2"}, 1), 0);
    EXPECT_TRUE(uglines::errors().empty());
    EXPECT_EQ(a.i("Message_Flag"), 2);
    EXPECT_EQ(a.i("mdf"), 2);
  }
  {
    ArgRecord a;
    uglines::messages().clear();
    // With the program name alone there is nothing to set, and no heading is printed either.
    EXPECT_EQ(a.run({}), 0);
    EXPECT_TRUE(uglines::messages().empty());
    EXPECT_TRUE(uglines::errors().empty());
  }
}

TEST(UgArgs, MessageLevelReportsEveryStoredValueExceptInternalEntries) {
  ArgRecord a;
  ug_set_int_param_struct("Internal_Flag", "", "", "", 0, 0, 0, 0, 1, a.r);
  // The entry was added after the constructor had applied the defaults, so they are applied again.
  ug_set_param_def(a.r);
  ug_memory_monitor("off");
  uglines::messages().clear();
  EXPECT_EQ(a.run({"ivec=4,5", "Internal_Flag=1", "mdf=1", "cdfr=2"}, 0, 1), 0);
  // A vector gets one line per item with its index from 0. mdf=1, which equals its default, has no
  // line, and neither has Internal_Flag, though the last check shows that it was stored.
  EXPECT_EQ(uglines::messages(), (std::vector<std::string>{
                                     " ",
                                     "UG PARAM : SETTING INPUT PARAMETERS FROM ARGUMENT VECTOR",
                                     " ",
                                     "UG PARAM : Int_Vector              [ 0]= 4         ",
                                     "UG PARAM : Int_Vector              [ 1]= 5         ",
                                     "UG PARAM : cdfr                        = 2         ",
                                 }));
  EXPECT_EQ(a.i("Internal_Flag"), 1);
}

TEST(UgArgs, TextHelpers) {
  uglines::Capture capture;
  struct Range {
    const char* text;
    int result, first, last;
  };
  // A minus at the start belongs to the number and the next one separates, so 2--3 reads as 2 and
  // -3. A single number is both ends of its range, and 0x10 is read as hexadecimal 16.
  for (const Range& c : {Range{"-5-3", 0, -5, 3}, Range{"2--3", 0, 2, -3}, Range{"7", 0, 7, 7}, Range{"-4", 0, -4, -4},
                         Range{"0x10-17", 0, 16, 17}, Range{"5-", 410, 0, 0}, Range{"a", 410, 0, 0}}) {
    int first = 0, last = 0;
    EXPECT_EQ(ug_get_int_range_from_string(c.text, &first, &last), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(first, c.first) << c.text;
      EXPECT_EQ(last, c.last) << c.text;
    }
  }
  struct Split {
    const char* text;
    int result;
    const char* name;
    const char* value;
  };
  // The codes tell the failures apart: -5 for an equals sign with no value, -4 for a name alone,
  // -2 for a missing name, and -1 for a blank text or one with a # in it.
  for (const Split& c : {Split{"a=b", 0, "a", "b"}, Split{"a b", 0, "a", "b"}, Split{"a=", -5, "", ""},
                         Split{"a", -4, "a", ""}, Split{"=a", -2, "", ""}, Split{"  ", -1, "", ""},
                         Split{"a #b", -1, "", ""}}) {
    char name[UG_PARAM_TEXT_SIZE], value[UG_PARAM_TEXT_SIZE];
    EXPECT_EQ(ug_get_param_name_from_string(c.text, name, value), c.result) << c.text;
    // The name and value are compared for result 0 alone.
    if (c.result == 0) {
      EXPECT_STREQ(name, c.name);
      EXPECT_STREQ(value, c.value);
    }
  }
  char* items = nullptr;
  int count = 0;
  EXPECT_EQ(ug_get_items_from_list("/usr::/bin:", ':', &items, &count), 0);
  // The empty item between the two colons and the one after the last are dropped, so two remain of
  // four.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(items, "/usr");
  // The items lie in one block at a fixed distance of UG_PARAM_TEXT_SIZE characters, so a single
  // ug_free releases them all.
  EXPECT_STREQ(items + UG_PARAM_TEXT_SIZE, "/bin");
  ug_free(items);
  // A text without the separator does not count as a list and gives -1, even though it could be
  // read as one item.
  EXPECT_EQ(ug_get_items_from_list("/usr", ':', &items, &count), -1);
}

}  // namespace
