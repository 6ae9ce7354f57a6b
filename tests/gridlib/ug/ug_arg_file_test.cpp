/*
 * Exercises the ug routines that build argument vectors, move them to and from files, turn
 * parameter files into arguments and print help and usage text. Vector owns an argc/argv pair; a
 * reader replaces the file's name in it by what the file holds, and words gives the result for
 * comparison. Parameter records are allocated, initialised, filled and freed in that order.
 * Printed lines collect in the shared lists uglines::messages and uglines::errors, which have to
 * be cleared before a listing is compared whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_scratch.hpp"

namespace {

// An argument vector of the suite's own making (released with ug_free_argv).
struct Vector {
  explicit Vector(const std::vector<std::string>& words) {
    // This special text creates the vector with one entry instead of appending a word, so argc is
    // 1 afterwards.
    EXPECT_EQ(ug_add_char_arg("allocate_and_initialize_argv", &argc, &argv), 0);
    // The entry made by the call is released before its slot is reused. The replacement comes from
    // ug_malloc, with one byte more for the terminator, because ug_free_argv releases it later.
    ug_free(argv[0]);
    int e = 0;
    argv[0] = static_cast<char*>(ug_malloc(&e, words[0].size() + 1));
    std::strcpy(argv[0], words[0].c_str());
    for (std::size_t i = 1; i < words.size(); ++i) EXPECT_EQ(ug_add_char_arg(words[i].c_str(), &argc, &argv), 0);
  }
  ~Vector() { ug_free_argv(argv); }
  std::vector<std::string> words() const {
    std::vector<std::string> w;
    // The loop stops at the null pointer behind the last word, and the check then holds argc to
    // the same count, so a routine that updates just one of the two is caught.
    for (int i = 0; argv && argv[i]; ++i) w.push_back(argv[i]);
    EXPECT_EQ(int(w.size()), argc);
    return w;
  }
  int argc = 0;
  char** argv = nullptr;
};

void ArgumentFileCases(uglines::Capture& capture);

TEST(UgArgFiles, ArgumentVectorsAndFiles) {
  ugtest::Scratch s("UgArgFiles");
  uglines::Capture capture;
  ug_memory_monitor("on");
  // The cases run in a function of their own so that the destructors of its Vectors are done
  // before live is read. A Vector declared here would still hold its blocks.
  ArgumentFileCases(capture);
  // every vector, copy and line released
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
}

void ArgumentFileCases(uglines::Capture& capture) {
  {
    Vector v({"prog"});
    // An empty text is accepted but adds no word.
    EXPECT_EQ(ug_add_char_arg("", &v.argc, &v.argv), 0);
    EXPECT_EQ(v.argc, 1);
    ug_add_int_arg(-3, &v.argc, &v.argv);
    ug_add_double_arg(0.1, &v.argc, &v.argv);
    int iv[] = {4};
    // A vector of one value is written with a trailing comma, "4,", which marks it as a list; a
    // bare 4 after a vector name would be read as a count.
    ug_add_int_vector_arg(1, iv, &v.argc, &v.argv);
    double dv[] = {1.5, 2};
    ug_add_double_vector_arg(2, dv, &v.argc, &v.argv);
    // The two blanks between a and b separate once and give no empty word.
    char list[] = "a  b c";
    ug_add_list_arg(list, &v.argc, &v.argv);
    EXPECT_EQ(v.words(), (std::vector<std::string>{"prog", "-3", "0.1", "4,", "1.5,2", "a", "b", "c"}));
    char** copy = nullptr;
    ASSERT_EQ(ug_copy_argv(v.argv, &copy), 0);
    EXPECT_STREQ(copy[7], "c");
    EXPECT_EQ(copy[8], nullptr);
    ug_free_argv(copy);
  }

  ugtest::write_file("in.arg", "Message_Flag=2\n# a comment\n-h\n");
  Vector v({"prog", "-arg", "in.arg", "Message_Flag=0"});
  // The option and the file name both give way to the file's lines at the same place, without the
  // comment. The file's Message_Flag=2 therefore stands before the Message_Flag=0 given after it.
  ASSERT_EQ(ug_read_arg_file(&v.argv, &v.argc, 0), 0);
  const std::vector<std::string> expected = {"prog", "Message_Flag=2", "-h", "Message_Flag=0"};
  EXPECT_EQ(v.words(), expected);
  // written and read back: the same arguments, the first line a comment
  ASSERT_EQ(ug_write_arg_file(v.argc, v.argv, "case.arg"), 0);
  // The program name goes into the comment line, so reading the file back does not add a second
  // "prog" to the vector.
  EXPECT_EQ(ugtest::slurp("case.arg").substr(0, 5), "#prog");
  {
    // A bare word ending in .arg is read as a file without -arg in front; case.arg.bak below shows
    // that the ending must come last.
    Vector again({"prog", "case.arg"});
    ASSERT_EQ(ug_read_arg_file(&again.argv, &again.argc, 0), 0);
    EXPECT_EQ(again.words(), expected);
  }
  {
    Vector not_a_file({"prog", "case.arg.bak", "x=1"});
    ASSERT_EQ(ug_read_arg_file(&not_a_file.argv, &not_a_file.argc, 0), 0);
    EXPECT_EQ(not_a_file.words(), (std::vector<std::string>{"prog", "case.arg.bak", "x=1"}));
  }
  {
    Vector missing({"prog", "gone.arg", "x=1"});
    EXPECT_EQ(ug_read_arg_file(&missing.argv, &missing.argc, 0), 424);
    // After a failed read the vector is cut at the file name: x=1, which followed it, is gone too,
    // and argc agrees.
    EXPECT_EQ(missing.words(), (std::vector<std::string>{"prog"}));
    EXPECT_TRUE(capture.error_has("*** file gone.arg : No such file or directory ***"));
  }
  // a line of 3000 characters comes back whole
  std::string long_line(3000, 'q');
  ugtest::write_file("long.txt", "#skip\n" + long_line + "\nlast");
  FILE* f = std::fopen("long.txt", "r");
  char* line = nullptr;
  ASSERT_EQ(ug_getline(&line, f), 0);
  // The line starting with # is skipped and the newline is not part of the result. The last line
  // needs no newline, and the end of the file gives -1.
  EXPECT_EQ(std::string(line), long_line);
  ug_free(line);
  ASSERT_EQ(ug_getline(&line, f), 0);
  EXPECT_STREQ(line, "last");
  ug_free(line);
  EXPECT_EQ(ug_getline(&line, f), -1);
  std::fclose(f);
  EXPECT_EQ(ug_getline(&line, nullptr), 421);
}

TEST(UgArgFiles, ParameterFile) {
  ugtest::Scratch s("UgArgFilesPar");
  uglines::Capture capture;
  UG_Param_Struct* r = nullptr;
  ASSERT_EQ(ug_malloc_param(&r), 0);
  ASSERT_EQ(ug_initialize_param(r), 0);
  ugtest::write_file("case.par", "Message_Flag 2\n# comment\nbogus_name 3\n-h\nCheck_Input_Flag=1\n");
  Vector v({"prog", "case.par", "Program_Flag=0"});
  EXPECT_EQ(ug_read_param_file(&v.argv, &v.argc, 0, r), 412);
  EXPECT_EQ(v.words(), (std::vector<std::string>{"prog", "Program_Flag=0", "Message_Flag", "2", "Help_Flag", "1",
                                                 "Check_Input_Flag", "1"}));
  EXPECT_TRUE(capture.error_has("UG PARAM : bogus_name                  = UNKNOWN PARAMETER NAME"));
  EXPECT_TRUE(capture.error_has("*** file case.par : line 3 ***"));
  EXPECT_EQ(uglines::errors().back(), "*** ERROR 412 : error in input parameters ***");
  // vectors: a list on one line, or a count and then one value a line; appended as lists
  ASSERT_EQ(ug_set_int_param_struct("Int_Vector", "ivec", "", "", 1, 1, 0, 0, 0, r), 0);
  ASSERT_EQ(ug_set_double_param_struct("Double_Vector", "dvec", "", "", 1, 1, 0.0, 0.0, 0.0, r), 0);
  ASSERT_EQ(ug_set_param_def(r), 0);
  // The trailing comma makes 4-6 a list, stored as 4,5,6. The 2 after Double_Vector is a count, so
  // the next two value lines belong to it and the comment between them is not counted.
  ugtest::write_file("vec.par", "ivec=4-6,\nDouble_Vector 2\n1.5\n# between\n2.5\nMessage_Flag=1\n");
  Vector vec({"prog", "vec.par"});
  EXPECT_EQ(ug_read_param_file(&vec.argv, &vec.argc, 0, r), 0);
  EXPECT_EQ(vec.words(), (std::vector<std::string>{"prog", "ivec", "4,5,6", "Double_Vector", "1.5,2.5", "Message_Flag",
                                                   "1"}));
  // and the vector set from those arguments
  EXPECT_EQ(ug_set_params_from_arg(vec.argv, vec.argc, 0, 0, r), 0);
  int n = 0;
  double* dv = nullptr;
  ASSERT_EQ(ug_get_double_param_vector("Double_Vector", &n, &dv, r), 1);
  EXPECT_EQ(std::vector<double>(dv, dv + n), (std::vector<double>{1.5, 2.5}));
  ugtest::write_file("short.par", "ivec 3\n7\n");
  Vector cut({"prog", "short.par"});
  // The count asks for three values and the file ends after one, which is reported as a missing
  // value.
  EXPECT_EQ(ug_read_param_file(&cut.argv, &cut.argc, 0, r), 412);
  EXPECT_TRUE(capture.error_has("UG PARAM : ivec                        = PARAMETER VALUE MISSING"));
  // an int parameter with a value that is not one stops the reading
  ugtest::write_file("bad.par", "Message_Flag = 2\n");
  Vector w({"prog", "-par", "bad.par"});
  EXPECT_EQ(ug_read_param_file(&w.argv, &w.argc, 0, r), 410);
  ug_free_param(r);
}

TEST(UgArgFiles, OneStepSetsOrAppends) {
  uglines::Capture capture;
  // A vector still waiting for values is remembered between calls, so the test starts from a
  // cleared state.
  ug_reset_param_from_arg();
  UG_Param_Struct* r = nullptr;
  ASSERT_EQ(ug_malloc_param(&r), 0);
  ASSERT_EQ(ug_initialize_param(r), 0);
  char* expansion = nullptr;
  char* kept = nullptr;
  int capacity = 0, mode = 0, argc = 0;
  char** argv = nullptr;
  ASSERT_EQ(ug_add_char_arg("allocate_and_initialize_argv", &argc, &argv), 0);
  // Each call handles one text. add appends the name and value to argv, set stores the value in r;
  // expansion, kept, capacity and mode carry over from one step to the next.
  auto step = [&](const char* text, const char* next, int add, int set) {
    return ug_set_param_from_string(&argv, &expansion, &kept, text, next, &argc, 0, &capacity, &mode, add, set, r);
  };
  int v = -9;
  // The result -6 tells the caller that the next text was used up as the value. With mmsg=0 below,
  // the value is in the text itself and the result is 0.
  EXPECT_EQ(step("Message_Flag", "2", 0, 1), -6);
  ug_get_int_param("Message_Flag", &v, r);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(step("mmsg=0", "", 1, 1), 0);
  ug_get_int_param("Message_Flag", &v, r);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(step("-h", "Message_Flag=1", 0, 1), 0);  // takes no value: the next text is left
  // An option that stands for other parameters is not stored at once. The step leaves its text in
  // expansion and sets mode to 2, and the caller feeds that text back in, as the next step does.
  EXPECT_EQ(mode, 2);
  EXPECT_STREQ(expansion, "Help_Flag=1");
  EXPECT_EQ(step("Help_Flag=1", "", 0, 1), 0);
  EXPECT_EQ(step("-help", "", 0, 1), 411);  // no general inside an expansion
  // mode stays at 2 until the caller resets it; otherwise the steps below would still count as
  // part of the expansion.
  mode = 0;
  ug_get_int_param("Help_Flag", &v, r);
  EXPECT_EQ(v, 1);
  // Negative results tell the caller what kind of text it was: -3 an unknown name, which is left
  // in kept, -4 a missing value, -1 a comment, -2 no name. A bad value gives 410 even with set at
  // 0.
  EXPECT_EQ(step("bogus=1", "", 1, 0), -3);
  EXPECT_STREQ(kept, "bogus");
  EXPECT_EQ(step("Message_Flag", "", 1, 0), -4);
  EXPECT_EQ(step("# note", "", 1, 0), -1);
  EXPECT_EQ(step("=3", "", 1, 0), -2);
  EXPECT_EQ(step("Message_Flag=x", "", 1, 0), 410);
  std::vector<std::string> words;
  for (int i = 0; argv[i]; ++i) words.push_back(argv[i]);
  // Just the mmsg=0 step both had add set and succeeded, so its two words follow the empty first
  // entry.
  EXPECT_EQ(words, (std::vector<std::string>{"", "mmsg", "0"}));
  ug_free_argv(argv);
  ug_free(expansion);
  ug_free(kept);
  ug_free_param(r);
}

struct Help {
  ugtest::Scratch s{"UgArgFilesHelp"};
  uglines::Capture capture;
  UG_Param_Struct* r = nullptr;
  Help() {
    EXPECT_EQ(ug_malloc_param(&r), 0);
    EXPECT_EQ(ug_initialize_param(r), 0);
  }
  ~Help() { ug_free_param(r); }
  std::vector<std::string>& lines(int flag) {
    // The result refers to the shared message list, which the next call clears. Callers that need
    // a listing longer copy it, as HelpListings does with l.
    uglines::messages().clear();
    EXPECT_EQ(ug_write_param_info(flag, r), 0);
    return uglines::messages();
  }
  static int find(const std::vector<std::string>& l, const std::string& text, int from = 0) {
    for (int i = from; i < int(l.size()); ++i)
      if (l[std::size_t(i)] == text) return i;
    return -1;
  }
};

TEST(UgArgFiles, HelpListings) {
  Help h;
  const std::string pad27(27, ' ');
  std::vector<std::string> l = h.lines(1);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[1], "Parameter Name             Description");
  const std::vector<std::pair<std::string, std::string>> general = {
      {"-check_input", "Check_Input_Flag=1"}, {"-h", "Help_Flag=1"},        {"-h_io", "Help_UG_IO_Flag=1"},
      {"-help", "Help_Flag=2"},               {"-help_io", "Help_UG_IO_Flag=2"}, {"-out", "Output_File_Flag=1"},
      {"-out_a", "Output_File_Flag=-1"},      {"-outf", "Output_File_Flag=2"}, {"-outf_a", "Output_File_Flag=-2"}};
  int at = 0;
  // at moves past each hit, so the options have to appear in this order.
  for (const auto& [name, assignment] : general) {
    int i = -1;
    // The name is padded to 24 columns, so -h cannot match the line of -h_io.
    for (int k = at; k < int(l.size()) && i < 0; ++k)
      if (l[std::size_t(k)].rfind(name + std::string(24 - name.size(), ' ') + " : ", 0) == 0) i = k;
    ASSERT_GE(i, at) << name;
    // the synonyms line, if any, then the assignment at indent 27
    int next = l[std::size_t(i) + 1].find("synonymous names") != std::string::npos ? i + 2 : i + 1;
    EXPECT_EQ(l[std::size_t(next)], pad27 + assignment + " ") << name;
    at = next + 1;
  }
  for (const auto& line : l) {
    EXPECT_EQ(line.find("Program_Flag"), std::string::npos);
    EXPECT_EQ(line.find("Number_of_Calls"), std::string::npos);
    EXPECT_EQ(line.rfind("File_Status_Monitor_Flag", 0), std::string::npos);
  }
  l = h.lines(3);
  int p = -1;
  for (int k = 0; k < int(l.size()) && p < 0; ++k)
    if (l[std::size_t(k)].rfind("Program_Flag ", 0) == 0) p = k;
  ASSERT_GE(p, 0);
  EXPECT_EQ(l[std::size_t(p) + 1], pad27 + "default=1 min=0 max=2 ");
  l = h.lines(2);
  int m = Help::find(l, "Message_Flag mmsg");
  ASSERT_GE(m, 0);
  // The underline is as long as the heading: 12 + 1 + 4 = 17 for "Message_Flag mmsg". Help_Flag
  // has no synonym, but its trailing blank counts, which gives 10.
  EXPECT_EQ(l[std::size_t(m) + 1], std::string(17, '-'));
  int hf = Help::find(l, "Help_Flag ");
  ASSERT_GE(hf, 0);
  EXPECT_EQ(l[std::size_t(hf) + 1], std::string(10, '-'));
  EXPECT_GE(Help::find(l, "General Parameters (Rank 1 - Often Used)"), 0);
  EXPECT_GE(Help::find(l, "Option Parameters (Rank 4 - Very Rarely Used)"), 0);
  // find returns -1 when no line matches, so this requires the heading to be absent.
  EXPECT_LT(Help::find(l, "Option Parameters (Rank 5 - DO NOT CHANGE)"), 0);
  EXPECT_TRUE(h.lines(0).empty());
  // l still holds the listing of flag 2, since it is a copy. The limit is 80 columns and the blank
  // that ends a wrapped line.
  for (const auto& line : l) EXPECT_LE(line.size(), 81u) << line;
}

TEST(UgArgFiles, ProgramUsage) {
  uglines::Capture capture;
  ug_reset_prog_param_functions();
  char program[] = "/opt/suite/bin/grow.exe";
  char* argv[] = {program, nullptr};
  EXPECT_EQ(ug_write_prog_info(0, argv, 1, "case", "Grows layers."), 0);
  EXPECT_TRUE(uglines::messages().empty());
  // The directory is dropped from the program name and the extension kept. A lone semicolon starts
  // a new line.
  EXPECT_EQ(ug_write_prog_info(2, argv, 1, "case", "Grows layers. ; Then merges them."), 0);
  EXPECT_EQ(uglines::messages(),
            (std::vector<std::string>{" ", "grow.exe case [param_options]", " ", "Grows layers. ", "Then merges them. "}));
}

TEST(UgArgFiles, TextWrapping) {
  uglines::Capture capture;
  // The text has 62 characters, and with the indent of 27 that makes 89, too long for one line, so
  // two are expected.
  ug_parse_text_string(27, "alpha bravo charlie delta echo foxtrot golf hotel india juliet");
  const auto& l = uglines::messages();
  ASSERT_EQ(l.size(), 2u);
  for (const auto& line : l) {
    EXPECT_EQ(line.substr(0, 27), std::string(27, ' '));
    EXPECT_NE(line[27], ' ');
    EXPECT_LE(line.size(), 81u);
  }
  uglines::messages().clear();
  // Two semicolons in a row give an empty line. The first ^ turns a three-blank indent on and the
  // second turns it off: "two" is indented without a mark of its own and "End." is not.
  ug_parse_text_string(0, "Lead. ; ; ^ one ; two ; ; ^ End.");
  EXPECT_EQ(uglines::messages(), (std::vector<std::string>{"Lead. ", "", "   one ", "   two ", "", "End. "}));
}

}  // namespace
