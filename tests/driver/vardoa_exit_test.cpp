/*
 * Checks how the end of a run turns into an exit status and closing text. An exception raised by
 * vardoa_exit, or thrown in any other way, is caught by vardoa_guarded, which returns a code and
 * can hand back a cause. vardoa_fatalend takes both, prints the message and returns the status,
 * while vardoa_normalend closes a run that went well. The tests capture the printed text and
 * compare it literally, so a changed word or space in a message must be changed here too.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "driver/vardoa_exit.hpp"
#include "support/fatal.hpp"

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". An empty `what` would match at every position, the end included.
int readers_count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
  return n;
}

// One row of the table below. `first_line` is null exactly where `fatal` is false, so it may be
// read only after `fatal` has been tested.
struct Case {
  int code;
  bool fatal;
  const char* first_line;  // first message line of a fatal code
};

}  // namespace

TEST(ExitTable, EveryCodeHasItsMessageAndStatus) {
  // Codes 1 to 17 each have a row, and -13 stands for the negative ones. Codes 5 and 14 have
  // messages of two lines, both of which are compared.
  const Case cases[] = {
      {1, false, nullptr},
      {2, true, "\n  ## FATAL ERROR: VARDOA: MEMORY EXCEPTION => RESIZE BUFFER \n    RE-COMPILATION NEEDED \n"},
      {3, false, nullptr},
      {4, false, nullptr},
      {5, true, "\n  ## FATAL ERROR: VARDOA: NOT ENOUGH MEMORY OR ALLOCATION FAILURE EXCEPTIONS \n"
                "  USE -imem OR -gmem OPTION TO INCREASE INITIAL MEMORY \n"},
      {6, false, nullptr},
      {7, true, "\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES \n"},
      {8, true, "\n  ## FATAL ERROR: VARDOA: INITIAL OR CURRENT MESH HAS AN INCONSISTANT TOPOLOGY \n"},
      {9, true, "\n  ## FATAL ERROR: VARDOA: INTERNAL FACES ARE IN THE INPUT MESH \n"},
      {10, true, "\n  ## FATAL ERROR: VARDOA: MULTI-CONNECTED EDGES IN THE INPUT MESH \n"},
      {11, true, "\n  ## FATAL ERROR: VARDOA: INVALID METRIC FILE \n"},
      {12, true, "\n  ## FATAL ERROR: VARDOA: AUTOINTERSECTION DETECTED IN INPUT MESH\n"},
      {13, true, "\n  ## FATAL ERROR: VARDOA: INTERNAL ERROR \n"},
      {14, true, "\n  ## FATAL ERROR: VARDOA: A MANDATORY INPUT FILE IS NOT FOUND \n"
                 "                            OR CONTAINS INVALID DATA \n"},
      {15, true, "\n  ## FATAL ERROR: VARDOA: INVALID USAGE OF VARDOA, SEE HELP \n"},
      {16, true, "\n  ## FATAL ERROR: VARDOA IS NOT COMPILED CORRECTLY \n"},
      {17, false, nullptr},
      {-13, true, "\n  ## FATAL ERROR: VARDOA: INTERNAL ERROR \n"},
  };
  const std::string thanks = "\n  Thank you for using vardo.a \n\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Asserted before the capture starts, because the early return of a failed ASSERT would
    // otherwise leave the capture open, and gtest allows only one capture of stdout at a time.
    ASSERT_EQ(vardoa_isfatal(c.code), c.fatal);
    testing::internal::CaptureStdout();
    if (c.fatal) {
      // A negative code loses its sign on the way to the status: -13 must print the text of 13 and
      // return 13.
      EXPECT_EQ(vardoa_fatalend(c.code), c.code < 0 ? -c.code : c.code);
    } else {
      ChronoRecord t;
      initTime(&t);
      chrono(1, &t);
      vardoa_normalend(0, t);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(thanks), std::string::npos);
    if (c.fatal) {
      // With a start position of 0, rfind can match only at the very beginning, so this is a
      // prefix test: nothing may be printed ahead of the message.
      EXPECT_EQ(out.rfind(c.first_line, 0), 0u) << out;
      EXPECT_EQ(out.find("Total cpu time"), std::string::npos);
    } else {
      EXPECT_EQ(out.rfind("\n  Total cpu time for remeshing   real ", 0), 0u) << out;
    }
  }
}

TEST(ExitTable, OnlyTheMasterPrintsTheNormalEnd) {
  ChronoRecord t;
  initTime(&t);
  testing::internal::CaptureStdout();
  // The row test passes 0 as the first argument and gets the closing text. With 1 the whole output
  // must be empty, the thanks line included.
  vardoa_normalend(1, t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ExitTable, TheEntryCatchesEveryException) {
  // What ends a run reaches the status: the return point's code, an allocation failure, and any
  // other exception (a std:: one or not, as a plug-in may throw) as the internal error.
  struct NotStd {};
  EXPECT_EQ(vardoa_guarded([] {}), 0);
  EXPECT_EQ(vardoa_guarded([] { throw FatalExit{11}; }), 11);
  EXPECT_EQ(vardoa_guarded([] { throw std::bad_alloc(); }), 5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_guarded([] { throw std::runtime_error("broken"); }), 13);
  EXPECT_EQ(vardoa_guarded([] { throw 42; }), 13);
  EXPECT_EQ(vardoa_guarded([] { throw NotStd{}; }), 13);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: broken \n"), std::string::npos);
  // The thrown int and the NotStd value have no what() text, so each gives the generic line. The
  // runtime_error must not add a third, since its own text is printed instead.
  EXPECT_EQ(readers_count(err, "  ## ERROR: VARDO.A: UNKNOWN EXCEPTION \n"), 2) << err;
}

TEST(ExitTable, ACauseClosesWithItsOwnLinesUnderItsCode) {
  // The cause a FatalExit carries reaches the entry, whose closing lines then name it; the status
  // stays the code. A cause its code is not raised for falls back to the code's message. The
  // library's log names the same message in one line.
  const struct {
    int code;
    FatalCause cause;
    const char* lines;
    // The message without its heading, with the line ends turned into ", ". Code 16 keeps the word
    // VARDOA because there it belongs to the sentence.
    const char* words;
  } cases[] = {
      {14, FatalCause::output_not_written,
       "\n  ## FATAL ERROR: VARDOA: AN OUTPUT FILE COULD NOT BE WRITTEN \n"
       "                            NO INPUT FILE IS AT FAULT \n",
       "AN OUTPUT FILE COULD NOT BE WRITTEN, NO INPUT FILE IS AT FAULT"},
      {7, FatalCause::reference_too_large,
       "\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES \n"
       "    TRIANGLE REFERENCES MUST BE >= 1 AND NOT ABOVE THE LARGEST REFERENCE TAKEN \n",
       "INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES, TRIANGLE REFERENCES MUST BE >= 1 AND NOT ABOVE THE "
       "LARGEST REFERENCE TAKEN"},
      {14, FatalCause::own_file_unread,
       "\n  ## FATAL ERROR: VARDOA: A FILE THE RUN WROTE FOR ITSELF COULD NOT BE READ BACK \n"
       "                            NO INPUT FILE IS AT FAULT \n",
       "A FILE THE RUN WROTE FOR ITSELF COULD NOT BE READ BACK, NO INPUT FILE IS AT FAULT"},
      {14, FatalCause::code_message,
       "\n  ## FATAL ERROR: VARDOA: A MANDATORY INPUT FILE IS NOT FOUND \n"
       "                            OR CONTAINS INVALID DATA \n",
       "A MANDATORY INPUT FILE IS NOT FOUND, OR CONTAINS INVALID DATA"},
      {13, FatalCause::output_not_written, "\n  ## FATAL ERROR: VARDOA: INTERNAL ERROR \n", "INTERNAL ERROR"},
      {7, FatalCause::output_not_written,
       "\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES \n"
       "    TRIANGLE REFERENCES MUST BE >= 1 \n",
       "INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES, TRIANGLE REFERENCES MUST BE >= 1"},
      {16, FatalCause::code_message, "\n  ## FATAL ERROR: VARDOA IS NOT COMPILED CORRECTLY \n",
       "VARDOA IS NOT COMPILED CORRECTLY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Starts from a cause that most rows do not use, so in those rows the comparison below fails
    // if vardoa_guarded leaves the variable untouched.
    FatalCause got = FatalCause::reference_too_large;
    EXPECT_EQ(vardoa_guarded([&] { vardoa_exit(c.code, c.cause); }, &got), c.code);
    // The cause comes back as it was given, even where it does not fit the code, as for 13 with
    // output_not_written. The fallback to the code's own message happens later, in vardoa_fatalend
    // and vardoa_fatalwords.
    EXPECT_EQ(got, c.cause);
    testing::internal::CaptureStdout();
    EXPECT_EQ(vardoa_fatalend(c.code, got), c.code);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(c.lines) + "\n  Thank you for using vardo.a \n\n");
    EXPECT_EQ(vardoa_fatalwords(c.code, got), c.words);
  }
  EXPECT_EQ(vardoa_fatalwords(3), "");  // a normal end has no message
  // any other end carries no cause
  FatalCause got = FatalCause::output_not_written;
  // `got` holds another cause beforehand, so the check that follows proves that it is reset rather
  // than left as it was.
  EXPECT_EQ(vardoa_guarded([] { throw std::bad_alloc(); }, &got), 5);
  EXPECT_EQ(got, FatalCause::code_message);
}
