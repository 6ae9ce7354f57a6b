/*
 * Checks how a command line is cut into words. A helper runs the splitter, turns its output into
 * plain values and releases the buffer it allocated, and the tests compare those values for
 * blanks, for too many words and for refused arguments.
 */
#include "support/vardoa_cmdline.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Split {
  std::vector<std::string> words;
  int returned = 0, found = 0;
  bool terminated = false;
};

Split split(const char* line, int count) {
  // One slot more than count leaves room for the closing null pointer. The slots start non-null,
  // so a null at w[returned] must have been written by the splitter.
  std::vector<char*> w(std::size_t(count) + 1, reinterpret_cast<char*>(1));
  char* copy = nullptr;
  Split s;
  s.returned = vardoa_cmdLine2Arguments(line, count, w.data(), &copy, &s.found);
  // Strings are built here because the word pointers lead into copy, which is freed before the
  // return.
  for (int i = 0; i < s.returned; ++i) s.words.emplace_back(w[std::size_t(i)]);
  s.terminated = w[std::size_t(s.returned)] == nullptr;
  // The words live in the copy: the line itself is untouched.
  if (copy) {
    EXPECT_TRUE(s.returned == 0 || w[0] >= copy);
  }
  std::free(copy);
  return s;
}

}  // namespace

TEST(CommandLineWords, RunsOfBlanksSeparateWords) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {"vardo.a -in x -v 3", {"vardo.a", "-in", "x", "-v", "3"}},
      {"   lead  and\ttabs\t ", {"lead", "and", "tabs"}},
      {"", {}},
      {"     ", {}},
      {"one", {"one"}},
  };
  for (const Case& c : cases) {
    const Split s = split(c.line, 128);
    EXPECT_EQ(s.words, c.want) << c.line;
    EXPECT_EQ(s.found, int(c.want.size())) << c.line;
    EXPECT_TRUE(s.terminated) << c.line;
  }
}

TEST(CommandLineWords, KeepsTheFirstCountWordsAndTellsHowManyThereWere) {
  std::string line;
  for (int i = 0; i < 200; ++i) {
    line += 'w';
    line += std::to_string(i);
    line += ' ';
  }
  const Split s = split(line.c_str(), 128);
  ASSERT_EQ(s.returned, 128);
  EXPECT_EQ(s.found, 200);
  EXPECT_EQ(s.words.front(), "w0");
  EXPECT_EQ(s.words.back(), "w127");
  EXPECT_TRUE(s.terminated);
}

TEST(CommandLineWords, RefusesMissingArguments) {
  char* w[4];
  // Starts non-null so that the null expected after the first refusal has to be written by the
  // call.
  char* copy = reinterpret_cast<char*>(1);
  EXPECT_EQ(vardoa_cmdLine2Arguments(nullptr, 3, w, &copy), 0);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(vardoa_cmdLine2Arguments("a b", 0, w, &copy), 0);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(vardoa_cmdLine2Arguments("a b", 3, w, nullptr), 0);
}
