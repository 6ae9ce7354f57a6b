/*
 * Checks where ordinary and error lines end up, the processor-time lines, and the text form of a
 * date. Switches, hooks, output file and clock are shared by the whole process, so a test that
 * changes them puts them back before it ends. The stream tests capture both standard streams and
 * then read the log back, while the timing test sets a fake time before its calls so that
 * intervals are exact.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"

namespace {

double fake_now = 0.0;
double fake_clock() { return fake_now; }

// Restores the platform clock and the message state.
struct FakeClock {
  FakeClock() { ug_set_clock(fake_clock); }
  ~FakeClock() {
    ug_set_clock(nullptr);
    ug_message_reset();
  }
};

TEST(UgMessages, SilencingAndHooks) {
  ug_message_reset();
  FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ug_set_output_file(log, 1);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ug_message("one");
  // The switch texts act as commands and are not printed themselves: neither the captured streams
  // nor the log contain them.
  ug_message("TURN_OFF_ug_message_OUTPUT");
  ug_message("silenced");
  ug_error_message("*** ERROR 1 : still printed ***");
  ug_message("TURN_ON_ug_message_OUTPUT");
  ug_message("two");
  ug_error_message("TURN_OFF_ug_error_message_OUTPUT");
  ug_error_message("*** ERROR 2 : silenced ***");
  ug_error_message("TURN_ON_ug_error_message_OUTPUT");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "one\ntwo\n");
  EXPECT_EQ(err, "*** ERROR 1 : still printed ***\n");

  {
    // with hooks nothing reaches the streams or the log, even with a log open
    uglines::Capture capture;
    // The end of this block runs ug_message_reset through Capture, yet the log is read afterwards,
    // so a reset must leave the file open.
    ug_set_output_file(log, 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ug_message("hooked");
    ug_error_message("hooked error");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(uglines::messages(), std::vector<std::string>{"hooked"});
    EXPECT_EQ(uglines::errors(), std::vector<std::string>{"hooked error"});
  }

  // A stream that was written must be repositioned before it is read. Reading only now also shows
  // that the hooked lines stayed out of the log.
  std::rewind(log);
  char buf[256] = {};
  std::string logged(buf, std::fread(buf, 1, sizeof buf - 1, log));
  EXPECT_EQ(logged, "one\n*** ERROR 1 : still printed ***\ntwo\n");
  std::fclose(log);
  ug_message_reset();
}

TEST(UgMessages, StageLinesOnTheProcessorClock) {
  uglines::Capture capture;
  FakeClock clock;
  ug_register_message([](FILE*, int, const char* text) {
    uglines::messages().push_back(text);
    return 0;
  });
  auto& lines = uglines::messages();
  fake_now = 10.0;
  // Empty text sets the starting point without printing, so the line at 12.5 reports 12.5 - 10.0 =
  // 2.500.
  ug_cpu_message("");
  EXPECT_TRUE(lines.empty());
  fake_now = 12.5;
  ug_cpu_message("UG3      :");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.back(), "UG3      : CPU Time          =     2.500   seconds");

  fake_now = 20.0;
  // Moves the starting point to 20.0 silently; the next line, at the same fake time, shows 0.000.
  ug_cpu_message("reset");
  EXPECT_EQ(lines.size(), 1u);
  ug_cpu_message("OTB      :");
  EXPECT_EQ(lines.back(), "OTB      : CPU Time          =     0.000   seconds");

  double s = -1.0;
  fake_now = 21.25;
  // With 0 as second argument the interval, 21.25 - 20.0, goes to s and no line is printed.
  ug_cpu_time("X", 0, &s);
  EXPECT_DOUBLE_EQ(s, 1.25);
  EXPECT_EQ(lines.size(), 2u);

  fake_now = 30.0;
  ug_cpu_message("start_overall");
  fake_now = 33.0;
  ug_cpu_time("end_overall", 1, &s);
  EXPECT_DOUBLE_EQ(s, 3.0);
  EXPECT_EQ(lines.back(), "OVERALL  : CPU Time          =     3.000   seconds");
  // an overall interval never started measures nothing
  ug_cpu_time("end_overall", 0, &s);
  EXPECT_DOUBLE_EQ(s, 0.0);
}

TEST(UgMessages, DateAndTimeTexts) {
  std::tm local{};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 3;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  // Lets mktime decide on summer time, so the local hour stays 9.
  local.tm_isdst = -1;
  char date[32], time[32];
  ug_date_time_at(std::mktime(&local), date, time);
  EXPECT_STREQ(date, "03 Mar 2021");
  EXPECT_STREQ(time, "09:05:07");
}

TEST(UgMessages, ErrorLinesReachStandardErrorWhenOrdinaryLinesGoToTheLogOnly) {
  ug_message_reset();
  FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  // With 0 ordinary lines skip standard output, where 1 sends them to both places; error lines
  // reach standard error and the log either way.
  ug_set_output_file(log, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ug_message("to the log");
  ug_error_message("*** ERROR 2705 : mesh data structure is not allocated ***");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** ERROR 2705 : mesh data structure is not allocated ***\n");
  std::rewind(log);
  char buf[256] = {};
  EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf - 1, log)),
            "to the log\n*** ERROR 2705 : mesh data structure is not allocated ***\n");
  std::fclose(log);
  ug_message_reset();
}

}  // namespace
