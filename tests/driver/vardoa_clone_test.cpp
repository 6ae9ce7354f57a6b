// The copy of the option record a road receives: complete and independent of the entry's record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/vardoa_parser.hpp"

// Parses one command line into a record, clones it, compares values and addresses, then frees the
// clone first to see that the original still reads correctly.
TEST(OptionRecordClone, EveryFieldTextAndListIsCopied) {
  std::vector<std::string> words = {"vardo.a", "-in", "box.mesh", "-insert", "pts.mesh", "-hybrid-domn-ids",
                                    "1,3-4", "-normalize-fields", "1.5,2.5", "-logfile", "run.log", "-hmax", "2",
                                    "-bogus"};
  std::vector<char*> argv;
  // These pointers lead into the strings of words, so words must not grow or go away while argv is
  // in use.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parser P{};
  vardoa_Parser(int(words.size()), argv.data(), &P);

  Parser C{};
  vardoa_CloneParser(&C, &P);
  EXPECT_EQ(C.self, &C);
  EXPECT_STREQ(C.in, "box");
  EXPECT_STREQ(C.insert, "pts.mesh");
  EXPECT_STREQ(C.logfile, "run.log");
  EXPECT_NE(C.in, P.in);
  // Different addresses with equal text mean a deep copy; two null pointers would fail here.
  EXPECT_NE(C.warnings, P.warnings);
  EXPECT_STREQ(C.warnings, P.warnings);
  // The range in "1,3-4" is expanded to 1, 3, 4: three entries, the last at index 2.
  ASSERT_EQ(C.hybridDomnIdsCount, 3);
  EXPECT_NE(C.hybridDomnIds, P.hybridDomnIds);
  EXPECT_EQ(C.hybridDomnIds[0], 1);
  EXPECT_EQ(C.hybridDomnIds[2], 4);
  ASSERT_EQ(C.normalizeFieldsCount, 2);
  EXPECT_DOUBLE_EQ(C.normalizeFields[1], 2.5);
  EXPECT_DOUBLE_EQ(C.hmax, 2.0);

  // Freeing the copy leaves the original whole.
  vardoa_FreeParser(&C);
  EXPECT_STREQ(P.in, "box");
  EXPECT_EQ(P.hybridDomnIds[1], 3);
  vardoa_FreeParser(&P);
}
