// The program as a user starts it: capability queries, help, warnings, log file.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fixtures/fixtures.hpp"

using fixtures::run_vardo;

TEST(Entry, CapabilityQueriesAnswerBeforeAnythingElse) {
#ifdef VARDO_HAS_OCCT
  // The expected answer follows the macro this test is compiled with, so test and program must be
  // built with the same setting.
  const char* lite = "Yes\n";  // the CAD layer reads models
#else
  const char* lite = "No\n";
#endif
  for (const auto& [q, answer] : {std::pair{"-has-egadslite", lite}, std::pair{"-has-egads", "No\n"}}) {
    const auto r = run_vardo(q);
    EXPECT_EQ(r.status, 0);
    // Comparing the whole output also shows that no banner or help is printed around the answer.
    EXPECT_EQ(r.out, answer) << q;
  }
  // Only the first argument is a query.
  const auto later = run_vardo("-v 1 -has-egads");
  EXPECT_NE(later.out, "No\n");
}

TEST(Entry, NoArgumentPrintsTheHelpAndEndsNormally) {
  const auto r = run_vardo("");
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the very start, so this tests what the output begins
  // with.
  EXPECT_EQ(r.out.rfind("**************************************************\n", 0), 0u);
  EXPECT_NE(r.out.find("\n  Total cpu time for remeshing "), std::string::npos);
  EXPECT_NE(r.out.find("\n  Thank you for using vardo.a \n"), std::string::npos);
  EXPECT_EQ(r.out.find("Command line:"), std::string::npos);
}

TEST(Entry, UnknownWordsAreWarnedAfterTheBannerAndTheEcho) {
  const auto r = run_vardo("-in nothing_here -no-such-option");
  // The run fails because of its input name, not the unknown word, which is only warned about.
  EXPECT_NE(r.status, 0);
  const auto banner = r.out.find("V  A  R  D  O . A");
  const auto echo = r.out.find("\n  Command line: ");
  const auto warn = r.out.find("  ## WARNING: Ignoring command line argument: -no-such-option \n");
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(echo, std::string::npos);
  ASSERT_NE(warn, std::string::npos) << r.out;
  EXPECT_LT(banner, echo);
  EXPECT_LT(echo, warn);
  EXPECT_NE(r.out.find("\n  Thank you for using vardo.a \n"), std::string::npos);
}

TEST(Entry, LogFileTakesTheRunOutput) {
  // Removes a log left by an earlier run, so that the text found below comes from this one.
  std::remove("entry.log");
  const auto r = run_vardo("-in nothing_here -logfile entry.log");
  EXPECT_NE(r.status, 0);
  // The output is moved to the log, not copied: the echo must be missing here and present there.
  EXPECT_EQ(r.out.find("Command line:"), std::string::npos);
  const std::string log = fixtures::slurp("entry.log");
  EXPECT_NE(log.find("\n  Command line: "), std::string::npos);
  EXPECT_NE(log.find("\n  Thank you for using vardo.a \n"), std::string::npos);
}
