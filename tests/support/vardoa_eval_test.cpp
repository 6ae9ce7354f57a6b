#include "support/vardoa_eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

struct Result {
  int code;
  EvalValue v;
  std::string trace;
};

// Evaluates quietly (the evaluator traces its tokens on standard output).
Result run(const char* text, EvalVarTable* table = nullptr) {
  Result r{};
  r.v.ival = -777;  // untouched marker
  r.trace = capture::output_of([&] { r.code = evaluate(text, &r.v, table); });
  return r;
}

TEST(Evaluator, TableOfExpressions) {
  struct Case {
    const char* text;
    int code;
    int isreal;
    double value;  // compared as the integer or the real the flag says
  };
  const Case cases[] = {
      {"7/2", kEvalOk, 1, 3.5},
      {"7%2", kEvalOk, 0, 1},
      {"7.9%2", kEvalOk, 0, 1},
      {"1.", kEvalSyntax, 0, -777},
      {"0x", kEvalSyntax, 0, -777},
      {"$", kEvalSyntax, 0, -777},
      {".5", kEvalOk, 1, 0.5},
      {"$1F", kEvalOk, 0, 31},
      {"$x1F", kEvalOk, 0, 31},
      {"0x1F", kEvalOk, 0, 31},
      {"0xff + 1", kEvalOk, 0, 256},
      {"-2**2", kEvalOk, 1, 4},
      {"2**3**2", kEvalOk, 1, 64},
      {"2 3", kEvalSyntax, 0, 0},
      {"1+2*3", kEvalOk, 0, 7},
      {"(1+2)*3", kEvalOk, 0, 9},
      {"2(1+2)", kEvalOk, 0, 6},
      {"(2)(5)", kEvalOk, 0, 10},
      {"10-4-3", kEvalOk, 0, 3},
      {"-3+5", kEvalOk, 0, 2},
      {"2*-3", kEvalOk, 0, -6},
      {"1/0", kEvalDivZero, 0, 0},
      {"5%0", kEvalDivZero, 0, 0},
      {"3 < 4 && 4 >= 4", kEvalOk, 0, 1},
      {"3 == 3.0", kEvalOk, 0, 1},
      {"2 != 2 || 0", kEvalOk, 0, 0},
      {"6 & 3 | 8 ^ 1", kEvalOk, 0, 11},  // & binds tighter; | and ^ at one level, left to right
      {"1 << 4 >> 2", kEvalOk, 0, 4},
      {"1 << 65", kEvalOk, 0, 2},  // the low 6 bits of the count
      {"!0 + ~0", kEvalOk, 0, 0},
      {"sqr(3)", kEvalOk, 1, 9},
      {"SIN(0)", kEvalOk, 1, 0},
      {"log(100) + ln(1)", kEvalOk, 1, 2},
      {"sqrt 16 + 9", kEvalOk, 1, 5},  // a function applies to the rest of its statement
      {"(1+2", kEvalSyntax, 0, 0},
      {"1+2)", kEvalSyntax, 0, 0},
      {"1+", kEvalSyntax, 0, 0},
      {"1 @ 2", kEvalSyntax, 0, -777},
      {"3 = 4", kEvalSyntax, 0, -777},
      {"x = 3; x * 2", kEvalOk, 0, 6},
      {"x = 3;", kEvalOk, 0, 3},
      {"y = x = 2; x + y", kEvalOk, 0, 4},
      {"x = 2; 3x", kEvalOk, 0, 6},
      {"x=5;;", kEvalOk, 0, 0},  // an empty statement gives 0
      {"   ", kEvalOk, 0, 0},
      {"", kEvalOk, 0, -777},
      {"9223372036854775807 + 1", kEvalOk, 0, -9223372036854775807.0 - 1},  // 64-bit wrapping
  };
  for (const Case& c : cases) {
    const Result r = run(c.text);
    EXPECT_EQ(r.code, c.code) << c.text;
    if (r.code != c.code) continue;
    EXPECT_EQ(r.v.isreal, c.isreal) << c.text;
    if (r.v.isreal) EXPECT_NEAR(r.v.rval, c.value, 1e-12) << c.text;
    else EXPECT_EQ(double(r.v.ival), c.value) << c.text;
  }
}

TEST(Evaluator, FunctionTakesEverythingToItsRight) {
  EvalVarTable* t = create_vartable();
  ASSERT_NE(t, nullptr);
  const EvalValue x{0, 0.3, 1};
  ASSERT_NE(put_var(t, "x", &x), nullptr);
  Result r = run("sin(x)+1", t);
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_DOUBLE_EQ(r.v.rval, std::sin(1.3));
  r = run("2*sin(x)", t);
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_DOUBLE_EQ(r.v.rval, 2 * std::sin(0.3));
  free_vartable(t);
}

TEST(Evaluator, NamesSideBySideAndImplicitProducts) {
  EvalVarTable* t = create_vartable();
  const EvalValue a{5, 0, 0}, b{7, 0, 0};
  put_var(t, "a", &a);
  put_var(t, "b", &b);
  EXPECT_EQ(run("a b", t).code, kEvalSyntax);
  Result r = run("a 2", t);
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_EQ(r.v.ival, 10);
  r = run("A*B", t);  // the table ignores case
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_EQ(r.v.ival, 35);
  // 0X1F: the number 0, the name X, the number 1, the name F, multiplied
  const EvalValue three{3, 0, 0};
  put_var(t, "X", &three);
  put_var(t, "F", &three);
  r = run("0X1F", t);
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_EQ(r.v.ival, 0);
  free_vartable(t);
}

TEST(Evaluator, CallersTableKeepsAssignments) {
  EvalVarTable* t = create_vartable();
  Result r = run("x=3; x*2", t);
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_EQ(r.v.ival, 6);
  EvalVar* x = get_var(t, "X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->val.ival, 3);
  EXPECT_EQ(x->val.isreal, 0);
  // an error in a later statement keeps what earlier statements assigned; the result is 0
  r = run("x = 4.5; q = 1/0", t);
  EXPECT_EQ(r.code, kEvalDivZero);
  EXPECT_EQ(r.v.ival, 0);
  EXPECT_EQ(r.v.isreal, 0);
  EXPECT_EQ(get_var(t, "x")->val.rval, 4.5);
  // an error while tokenising leaves the previous statement's value
  r = run("x = 2; 3 # 4", t);
  EXPECT_EQ(r.code, kEvalSyntax);
  EXPECT_EQ(r.v.ival, 2);
  const std::string dump = capture::output_of([&] { dump_vars(t); });
  EXPECT_NE(dump.find("'x'=2 "), std::string::npos) << dump;
  EXPECT_EQ(capture::output_of([] { dump_vars(nullptr); }), "no vars\n");
  free_vartable(t);
}

TEST(Evaluator, UnknownNamesComeFromTheEnvironment) {
  ::unsetenv("vardoEvalNoSuch");
  EXPECT_EQ(run("vardoEvalNoSuch + 1").code, kEvalUnknown);
  ::setenv("vardoEvalTwelve", "12abc", 1);
  ::setenv("vardoEvalWord", "abc", 1);
  EvalVarTable* t = create_vartable();
  Result r = run("vardoEvalTwelve * 2", t);
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_EQ(r.v.ival, 24);
  // kept in the table: a later change of the environment is not seen
  ::setenv("vardoEvalTwelve", "1", 1);
  EXPECT_EQ(run("vardoEvalTwelve", t).v.ival, 12);
  EXPECT_EQ(run("vardoEvalWord", t).code, kEvalSyntax);
  // the environment is searched under the exact spelling
  EXPECT_EQ(run("VARDOEVALWORDX").code, kEvalUnknown);
  free_vartable(t);
  ::unsetenv("vardoEvalTwelve");
  ::unsetenv("vardoEvalWord");
}

TEST(Evaluator, TraceAndDistanceMap) {
  const Result r = run("distanceMap(7) + 1");
  ASSERT_EQ(r.code, kEvalOk);
  EXPECT_EQ(r.v.ival, 8);
  // the function takes everything to its right: the argument is 7 + 1
  EXPECT_NE(r.trace.find(" distanceMap(8) \n"), std::string::npos) << r.trace;
  const Result lit = run("distanceMap 2.75");
  EXPECT_EQ(lit.v.isreal, 1);
  EXPECT_EQ(lit.v.rval, 2.75);  // returned unchanged; the line shows the literal's integer part
  EXPECT_NE(lit.trace.find(" distanceMap(2) \n"), std::string::npos) << lit.trace;
  // the resolution pass prints every token, the two added parentheses included
  EXPECT_EQ(r.trace.rfind("( distanceMap ( 7 ) + 1 ) \n", 0), 0u) << r.trace;
  const Result m = run("7 % 2 ** 1");
  EXPECT_NE(m.trace.find("( 7 % 2 ** 1 ) \n"), std::string::npos) << m.trace;
}

TEST(Evaluator, NumbersAndStrings) {
  const char* text = "12.25xyz";
  const char* cur = text;
  EvalValue v;
  ASSERT_EQ(scan_number(&cur, &v), 1);
  EXPECT_EQ(v.isreal, 1);
  EXPECT_EQ(v.rval, 12.25);
  EXPECT_EQ(v.ival, 12);  // a real literal keeps its integer part
  EXPECT_STREQ(cur, "xyz");
  cur = "abc";
  EXPECT_EQ(scan_number(&cur, &v), 0);
  EXPECT_STREQ(cur, "abc");
  EXPECT_EQ(same_str("Abc", "aBC"), 1);
  EXPECT_EQ(same_str("abc", "abcd"), 0);
  EXPECT_EQ(same_str(nullptr, "a"), 0);
  EXPECT_EQ(same_str(text, text), 1);
  EXPECT_EQ(same_str_len("abcX", "ABCy", 3), 1);
  EXPECT_EQ(same_str_len("abc", "abc", 0), 0);
  EXPECT_EQ(put_var(nullptr, "a", &v), nullptr);
  EXPECT_EQ(evaluate(nullptr, &v, nullptr), kEvalMemory);
}

TEST(Evaluator, FirstCallsFromManyThreadsAgree) {
  // The character table is built once whichever thread comes first.
  std::vector<std::thread> threads;
  std::vector<int> got(8, -1);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&got, i] {
      EvalValue v;
      if (evaluate("$x10 + 2*3", &v, nullptr) == kEvalOk) got[size_t(i)] = int(v.ival);
    });
  for (auto& t : threads) t.join();
  testing::internal::GetCapturedStdout();
  for (int g : got) EXPECT_EQ(g, 22);
}

}  // namespace
