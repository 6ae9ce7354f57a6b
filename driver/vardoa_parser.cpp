// The command-line parser: the option table, the walk over the words and the deferred warnings.
#include "driver/vardoa_parser.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <array>
#include <cerrno>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/vardoa_ucad.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "meshio/am_inout.hpp"
#include "parallel/dzp.hpp"
#include "support/am_chrono.hpp"
#include "support/vardoa_cmdline.hpp"
#include "support/fatal.hpp"
#include "support/uti_tool.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// Conversions. The option rows read their value strictly (below): a word that is not a number as a
// whole, or a number no field can hold, ends the run with the usage code instead of giving 0 or the
// largest value.

int32_t clampInt(long long v) {
  return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int32_t toInt(const char* w) {
  if (!w) return 0;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(w, &end, 10);
  if (end == w) return 0;
  return clampInt(v);
}



// A value that cannot serve its option: the line names the option and the word, and the run ends
// with the usage code (a script must never run on a silent 0).
[[noreturn]] void badValue(const char* option, const char* value, const char* why) {
  std::printf("  ## ERROR: VARDO.A: PARSER: INVALID VALUE \"%s\" FOR OPTION %s: %s \n", value ? value : "",
              option ? option : "", why);
  std::fflush(stdout);
  vardoa_invalidusage_();
}

[[noreturn]] void missingValue(const char* option, const char* next) {
  if (next)
    std::printf("  ## ERROR: VARDO.A: PARSER: NO VALUE GIVEN FOR OPTION %s (\"%s\" IS AN OPTION) \n", option, next);
  else
    std::printf("  ## ERROR: VARDO.A: PARSER: NO VALUE GIVEN FOR OPTION %s \n", option);
  std::fflush(stdout);
  vardoa_invalidusage_();
}

// Whether the whole word reads as a real (blanks around it allowed); not-a-number is refused.
bool wholeReal(const char* w, double& v) {
  if (!w) return false;
  char* end = nullptr;
  v = std::strtod(w, &end);
  if (end == w) return false;
  while (*end == ' ') ++end;
  return *end == '\0' && !std::isnan(v);
}

// Why a number list (items cut at blanks and commas, each an integer or a range of two integers,
// "2-10", as uti_String2Array reads them) cannot serve, or null when it can: a word such as "abc"
// or "3x" is no list and would read as 0; a list without an item, a number beyond the range of
// integers or more values than a list holds would leave the list empty, as if not given.
const char* intListFault(const char* w) {
  if (!w) return "NOT A LIST OF INTEGERS (SUCH AS 1,2-10,150)";
  bool beyond = false;
  auto integer = [&](const char*& s, long long& v) {
    const char* b = s;
    const bool minus = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    const char* d = s;
    v = 0;
    while (*s >= '0' && *s <= '9') {
      if (v < (1LL << 40)) v = 10 * v + (*s - '0');
      ++s;
    }
    if (s == d) s = b;
    if (minus) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) beyond = true;
    return s > d;
  };
  const char* s = w;
  long long values = 0;
  bool items = false;
  while (*s) {
    if (*s == ' ' || *s == ',') {
      ++s;
      continue;
    }
    long long a = 0, b = 0;
    if (!integer(s, a)) return "NOT A LIST OF INTEGERS (SUCH AS 1,2-10,150)";
    b = a;
    if (*s && *s != ' ' && *s != ',') {
      ++s;  // the range sign
      if (!integer(s, b)) return "NOT A LIST OF INTEGERS (SUCH AS 1,2-10,150)";
      if (*s && *s != ' ' && *s != ',') return "NOT A LIST OF INTEGERS (SUCH AS 1,2-10,150)";
    }
    items = true;
    if (b >= a) values += b - a + 1;  // a backwards range adds nothing, as the reader reads it
  }
  if (!items) return "AN EMPTY LIST";
  if (beyond) return "A NUMBER BEYOND THE RANGE OF INTEGERS";
  if (values > kMaxListValues) return "MORE VALUES THAN A LIST HOLDS (10000000)";
  return nullptr;
}

// Why a list of reals cannot serve, or null: every item (cut at blanks and commas) a finite real
// as a whole, and one item at least.
const char* realListFault(const char* w) {
  if (!w) return "NOT A LIST OF NUMBERS";
  std::string text(w);
  for (char& c : text)
    if (c == ',') c = ' ';
  bool items = false;
  for (const char* s = text.c_str(); *s;) {
    if (*s == ' ') {
      ++s;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || (*end && *end != ' ') || std::isnan(v)) return "NOT A LIST OF NUMBERS";
    if (!std::isfinite(v)) return "A NUMBER THAT IS NOT FINITE";
    items = true;
    s = end;
  }
  return items ? nullptr : "AN EMPTY LIST";
}

int32_t strictInt(const char* option, const char* w) {
  double v = 0.0;
  if (!wholeReal(w, v)) badValue(option, w, "NOT A NUMBER");
  if (!(std::fabs(v) < 2147483648.0)) badValue(option, w, "BEYOND THE RANGE OF INTEGERS");
  return toInt(w);  // the leading integer, as the table has always read it
}

// `positive`, when not null, is the reason a value that is not above 0 is refused.
double strictReal(const char* option, const char* w, const char* positive) {
  double v = 0.0;
  if (!wholeReal(w, v)) badValue(option, w, "NOT A NUMBER");
  if (!std::isfinite(v)) badValue(option, w, "NOT A FINITE NUMBER");
  if (positive && !(v > 0.0)) badValue(option, w, positive);
  return v;
}

int32_t absInt(int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

int32_t truncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v);  // toward zero
}

bool readsAsOption(const char* w);

// A file option's name: an empty word names no file (the run would read or write another).
void fileName(const char* option, const char* name) {
  if (!name || !*name) badValue(option, name, "AN EMPTY FILE NAME");
}

// ---------------------------------------------------------------------------------------------
// The option table.

enum class Form { Switch, File, CheckedFile, Int, Real, IntList, RealList, Custom };

using Text = char* Parser::*;
using IntList = int32_t* Parser::*;
using RealList = double* Parser::*;
using Count = int32_t Parser::*;
// A custom row reads its own words and returns the position of the next round.
using CustomFn = int (*)(Parser&, int i, int count, char** words);

struct Row {
  std::array<const char*, 3> words{};
  Form form = Form::Switch;
  void (*onSwitch)(Parser&) = nullptr;
  void (*onInt)(Parser&, int32_t) = nullptr;
  void (*onReal)(Parser&, double) = nullptr;
  Text field = nullptr;      // file: the name's field, which must still be empty
  Text alsoEmpty = nullptr;  // file: a second field that must be empty too
  IntList ilist = nullptr;
  RealList rlist = nullptr;
  Count count = nullptr;
  CustomFn custom = nullptr;
  bool (*guard)(const Parser&) = nullptr;  // custom rows with a guard of their own
  const char* warning = nullptr;           // the value is missing
  const char* dashWarning = nullptr;       // checked file: the next word begins with '-'
  bool warnNow = false;                    // the missing-value warning is printed at once
  const char* positive = nullptr;          // real: the reason a value not above 0 is refused
  int32_t least = INT32_MIN;               // integer: the smallest value taken
  int32_t most = INT32_MAX;                // integer: the largest value taken
  bool (*takes)(int32_t) = nullptr;        // integer: the values taken, when not a range
  double leastReal = -HUGE_VAL;            // real: the smallest value taken
  double mostReal = HUGE_VAL;              // real: the largest value taken
  bool aboveLeast = false;                 // real: the smallest value itself is not taken
  bool magnitude = false;                  // real: the bounds hold for the value's magnitude
  const char* tooSmall = nullptr;          // the reason a value outside the range taken is refused
  bool readsFile = false;                  // the value names a file the run reads
  const char* excludes = nullptr;          // file: the option whose name this one is not taken with
};

using W = std::array<const char*, 3>;

Row sw(W w, void (*f)(Parser&)) {
  Row r;
  r.words = w;
  r.form = Form::Switch;
  r.onSwitch = f;
  return r;
}
Row file(W w, Text field, const char* warn) {
  Row r;
  r.words = w;
  r.form = Form::File;
  r.field = field;
  r.warning = warn;
  r.readsFile = true;
  return r;
}
// A file option not taken with `option`, whose name goes into `other`, in either order: the run
// would read one of the two files alone.
Row excluding(Row r, Text other, const char* option) {
  r.alsoEmpty = other;
  r.excludes = option;
  return r;
}
// A file option whose file the run writes.
Row written(Row r) {
  r.readsFile = false;
  return r;
}
Row readingFile(Row r) {
  r.readsFile = true;
  return r;
}
Row checkedFile(W w, Text field, const char* warn, const char* dashWarn) {
  Row r = file(w, field, warn);
  r.form = Form::CheckedFile;
  r.dashWarning = dashWarn;
  return r;
}
Row integer(W w, void (*f)(Parser&, int32_t), const char* warn = nullptr) {
  Row r;
  r.words = w;
  r.form = Form::Int;
  r.onInt = f;
  r.warning = warn;
  return r;
}
Row within(Row r, int32_t least, int32_t most, const char* why) {
  r.least = least;
  r.most = most;
  r.tooSmall = why;
  return r;
}
Row atLeastReal(Row r, double least, const char* why) {
  r.leastReal = least;
  r.tooSmall = why;
  return r;
}
// A real the option folds to its magnitude (or bounds so) that must not be `least` or below: the
// record takes such a value for "not given" and the run would go on without it.
Row aboveReal(Row r, double least, const char* why, bool magnitude = false) {
  r = atLeastReal(r, least, why);
  r.aboveLeast = true;
  r.magnitude = magnitude;
  return r;
}
Row betweenReal(Row r, double least, double most, const char* why, bool magnitude = false) {
  r = atLeastReal(r, least, why);
  r.mostReal = most;
  r.magnitude = magnitude;
  return r;
}
Row taking(Row r, bool (*takes)(int32_t), const char* why) {
  r.takes = takes;
  r.tooSmall = why;
  return r;
}

Row real(W w, void (*f)(Parser&, double), const char* warn = nullptr) {
  Row r;
  r.words = w;
  r.form = Form::Real;
  r.onReal = f;
  r.warning = warn;
  return r;
}
Row size(W w, void (*f)(Parser&, double), const char* warn = nullptr) {
  Row r = real(w, f, warn);
  r.positive = "A SIZE MUST BE POSITIVE";
  return r;
}
Row positiveReal(W w, void (*f)(Parser&, double), const char* warn, const char* why) {
  Row r = real(w, f, warn);
  r.positive = why;
  return r;
}
Row intList(W w, IntList l, Count c, const char* warn = nullptr) {
  Row r;
  r.words = w;
  r.form = Form::IntList;
  r.ilist = l;
  r.count = c;
  r.warning = warn;
  return r;
}
Row realList(W w, RealList l, Count c, const char* warn) {
  Row r;
  r.words = w;
  r.form = Form::RealList;
  r.rlist = l;
  r.count = c;
  r.warning = warn;
  return r;
}
Row custom(W w, CustomFn f, bool (*guard)(const Parser&) = nullptr) {
  Row r;
  r.words = w;
  r.form = Form::Custom;
  r.custom = f;
  r.guard = guard;
  return r;
}

const char* const kIgnoring = "  ## WARNING: Ignoring command line argument: %s \n";

// "-htar [h]": height control from the metric, or with the target height h > 0.
int htarRow(Parser& p, int i, int n, char** w) {
  p.htarMode = 1;
  if (i + 1 >= n) return n;
  if (!isParameter(w[i + 1])) return i + 1;
  const double v = strictReal(w[i], w[i + 1], nullptr);
  if (v > 0) {
    p.htarMode = 2;
    p.htar = v;
    return i + 2;
  }
  return i + 1;
}

// "-bl-freeze [k]" and "-bl-met-freeze [k]".
int optionalInt(int32_t& field, int i, int n, char** w) {
  field = 1;
  if (i + 1 >= n) return n;
  if (!isParameter(w[i + 1])) return i + 1;
  field = strictInt(w[i], w[i + 1]);
  return i + 2;
}
int blFreezeRow(Parser& p, int i, int n, char** w) { return optionalInt(p.blFreeze, i, n, w); }
int blMetFreezeRow(Parser& p, int i, int n, char** w) { return optionalInt(p.blMetFreeze, i, n, w); }

int numdomRow(Parser& p, int i, int n, char** w) {
  if (i + 2 >= n) missingValue(w[i], nullptr);
  const int32_t a = strictInt(w[i], w[i + 1]), b = strictInt(w[i], w[i + 2]);
  p.numdomLow = std::min(a, b);
  p.numdomHigh = std::max(a, b);
  return i + 3;
}

int splitWithRow(Parser& p, int i, int n, char** w) {
  if (i + 1 >= n) missingValue(w[i], nullptr);
  const std::string_view m = w[i + 1] ? w[i + 1] : "";
  if (m == "hilbert") {
    p.splitMethod = 1;
  } else if (m == "natural") {
    p.splitMethod = 1;
    p.noSort = 1;
  } else if (m == "bfs") {
    p.splitMethod = 2;
  } else if (m == "bfs-restart") {
    p.splitMethod = 3;
  } else if (m == "tet-ref") {
    p.splitMethod = 4;
  } else {
    // a method no row names would leave the split made another way than the one asked
    badValue(w[i], w[i + 1], "UNKNOWN PARTITIONING METHOD (hilbert, natural, bfs, bfs-restart OR tet-ref)");
  }
  return i + 2;
}

// "-bl-data": guarded as the file options are (a second name is refused, not taken for the first);
// the name must fit in the record's room, else it is cut there and the cut is reported (a silently
// shortened name would name another file).
bool blDataFree(const Parser& p) { return p.blData[0] == '\0'; }

int blDataRow(Parser& p, int i, int n, char** w) {
  if (i + 1 >= n) missingValue(w[i], nullptr);
  const char* s = w[i + 1] ? w[i + 1] : "";
  if (readsAsOption(s)) missingValue(w[i], s);
  fileName(w[i], s);
  const std::size_t len = std::strlen(s);
  const std::size_t keep = std::min<std::size_t>(len, kBlDataRoom - 1);
  std::memcpy(p.blData, s, keep);
  p.blData[keep] = '\0';
  if (keep < len)
    vardoa_pprintf(&p, "  ## WARNING: VARDO.A: PARSER: -bl-data FILE NAME LONGER THAN %d CHARACTERS, CUT \n",
                   kBlDataRoom - 1);
  return i + 2;
}

bool ucadFree(const Parser& p) { return p.ucadLoaded == 0; }

int ucadRow(Parser& p, int i, int n, char** w) {
  if (i + 1 >= n) {
    std::printf("  ## WARNING: VARDO.A: PARSER: NO USER-FUNCTION GIVEN FOR -ucad option \n");
    missingValue(w[i], nullptr);
  }
  const char* name = w[i + 1] ? w[i + 1] : "";
  // The plug-in is the user's code, loaded from the path written: a bare name is refused before
  // anything is loaded, and a plug-in that does not load ends the run, which would otherwise
  // project nothing the user asked for.
  if (!user_library_named_by_path(name)) {
    std::printf("  ## ERROR: VARDO.A: PARSER: -ucad %s IS NOT A PATH: THE PLUG-IN IS LOADED FROM THE PATH WRITTEN, "
                "WRITE ITS FOLDER (-ucad ./%s) \n",
                name, name);
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
  if (vardoa_openUCad(name) != 1) {
    std::printf("  ## ERROR: VARDO.A: CANNOT OPEN/LOCATE USER CAD LIBRARY %s \n", name);
    std::fflush(stdout);
    vardoa_ioerror_();
  }
  vardoa_replaceBlock(p.ucad, vardoa_copyText(name));
  p.ucadLoaded = 1;
  return i + 2;
}

[[noreturn]] int wucadRow(Parser&, int, int, char**) {
  // The template is what this run hands over: without it the run is not a success.
  if (!vardoa_writeUCad()) {
    std::printf("  ## ERROR: VARDOA: OUTPUT OF vardoa_ucad.c FAILED \n");
    vardoa_outputerror_();
  }
  vardoa_exit(3);
}

#define SET(stmt) [](Parser& p) { stmt; }
#define SETI(stmt) [](Parser& p, int32_t v) { stmt; }
#define SETR(stmt) [](Parser& p, double v) { stmt; }
#define WARN(text) "  ## WARNING: VARDO.A: PARSER: " text

std::vector<Row> buildTable() {
  std::vector<Row> t;
  t.reserve(200);
  auto add = [&](Row r) { t.push_back(r); };

  // Files.
  add(checkedFile({"-in"}, &Parser::in, "  ## WARNING : VARDO.A: PARSER: NO FILE NAME GIVEN \n",
                  WARN("NO FILE NAME GIVEN \n")));
  add(checkedFile({"-insert"}, &Parser::insert,
                  "  ## WARNING : VARDO.A: PARSER: NO FILE NAME GIVEN FOR INSERTION\n",
                  WARN("NO FILE NAME GIVEN FOR INSERTION\n")));
  add(written(file({"-out"}, &Parser::out, WARN("NO OUTPUT FILE NAME GIVEN \n"))));
  add(excluding(file({"-met"}, &Parser::met, WARN("NO METRIC SOLUTION FILE NAME GIVEN \n")), &Parser::metFrom,
                "-met-from"));
  add(excluding(file({"-met-from"}, &Parser::metFrom, WARN("NO METRIC SOLUTION FILE NAME GIVEN \n")), &Parser::met,
                "-met"));
  add(file({"-back"}, &Parser::back, WARN("NO BACKGROUND MESH FILE NAME GIVEN \n")));
  add(file({"-sol"}, &Parser::sol, WARN("NO SOLUTION FILE NAME GIVEN \n")));
  add(file({"-itp"}, &Parser::itp, WARN("NO INTERPOLATION FILE NAME GIVEN \n")));
  add(file({"-dir"}, &Parser::dir, WARN("NO DIRECTION SOLUTION FILE NAME GIVEN \n")));
  add(excluding(file({"-cad"}, &Parser::cad, WARN("NO CAD MODEL FILE NAME GIVEN \n")), &Parser::dist, "-dist"));
  add(excluding(file({"-dist"}, &Parser::dist, WARN("NO DISTANCE FILE NAME GIVEN \n")), &Parser::cad, "-cad"));
  add(file({"-source"}, &Parser::source, WARN("NO SOURCE FILE NAME GIVEN \n")));
  add(file({"-metric-hooks"}, &Parser::hooks, WARN("NO METRIC HOOK LIBRARY GIVEN \n")));
  add(written(file({"-logfile"}, &Parser::logfile, WARN("NO LOG  FILE NAME GIVEN \n"))));
  add(file({"-periodic-surf"}, &Parser::periodicSurf, WARN("NO SURFACE PERIODIC FILE PARAMETER GIVEN \n")));
  add(file({"-periodic-line", "-periodic-lines"}, &Parser::periodicLine,
           WARN("NO LINE PERIODIC FILE PARAMETER GIVEN \n")));
  add(readingFile(custom({"-bl-data"}, blDataRow, blDataFree)));

  // Memory.
  // the record's "not given" is -1: a memory not above 0 would run with the default one
  add(within(integer({"-imem", "-mem"}, SETI(p.imem = v)), 1, INT32_MAX, "A MEMORY MUST BE POSITIVE"));
  add(positiveReal({"-gmem"}, SETR(p.gmem = v), nullptr, "A MEMORY MUST BE POSITIVE"));
  add(sw({"-fit-memory"}, SET(p.fitMemory = 1)));

  // Metric, sizes and norms.
  add(size({"-hmin"}, SETR(p.hmin = v), WARN("NO MINIMAL SIZE GIVEN \n")));
  add(size({"-hmax"}, SETR(p.hmax = v), WARN("NO MAXIMAL SIZE GIVEN \n")));
  // (a ratio below 1 is no bound: the kernel would go on without it)
  add(atLeastReal(real({"-rmax"}, SETR(p.rmax = v), WARN("NO MAXIMAL RATIO GIVEN \n")), 1.0, "A RATIO IS 1 OR MORE"));
  // A complexity is a count of elements: a value not above 0 is refused, never turned positive.
  add(positiveReal({"-c"}, SETR(p.complexity = v), WARN("NO COMPLEXITY GIVEN \n"), "A COMPLEXITY MUST BE POSITIVE"));
  // The rows that take a magnitude refuse 0, the record's "not given" for each of them.
  add(aboveReal(real({"-cmax"}, SETR(p.cmax = std::fabs(v)), WARN("NO MAX COMPLEXITY GIVEN \n")), 0.0,
                "A COMPLEXITY MUST NOT BE 0", true));
  add(aboveReal(real({"-err"}, SETR(p.err = std::fabs(v)), WARN("NO ERROR GIVEN \n")), 0.0, "AN ERROR MUST NOT BE 0",
                true));
  add(aboveReal(real({"-p"}, SETR(p.lpNorm = std::fabs(v))), 0.0, "A NORM MUST NOT BE 0", true));
  {
    Row r = real({"-hgrad"}, SETR(p.hgrad = std::max(1.0, std::fabs(v))), WARN("NO GRADATION FACTOR GIVEN "));
    r.warnNow = true;
    add(r);
  }
  add(sw({"-hgrad-map"}, SET(p.hgradMap = 1)));
  add(sw({"-iso"}, SET(p.anisotropic = 0)));
  add(sw({"-hmsh"}, SET(p.hmsh = 1)));
  add(sw({"-hmsh-surf"}, SET(p.hmsh = 2)));
  add(sw({"-hmsh-line"}, SET(p.hmsh = 3)));
  add(custom({"-htar"}, htarRow));
  add(sw({"-nohtar", "-no-htar"}, SET(p.htarMode = -1)));
  add(sw({"-nohopt", "-no-hopt"}, SET(p.noHopt = 1)));
  add(real({"-hnor"}, SETR(p.hnor = v), WARN("NO MAXIMAL SIZE GIVEN \n")));
  add(sw({"-hnor-min"}, SET(p.hnor = -1.0)));
  add(sw({"-hnor-max"}, SET(p.hnor = -2.0)));
  add(sw({"-hnor-mean"}, SET(p.hnor = -3.0)));
  add(aboveReal(real({"-cfac"}, SETR(p.cfac = std::fabs(v)), WARN("NO COEFFICIENT FACTOR GIVEN \n")), 0.0,
                "A FACTOR MUST NOT BE 0", true));
  add(aboveReal(real({"-cfacaniso"}, SETR(p.cfacAniso = std::fabs(v)), WARN("NO COEFFICIENT FACTOR GIVEN \n")), 0.0,
                "A FACTOR MUST NOT BE 0", true));
  add(within(integer({"-surf"}, SETI(p.surf = v)), 1, 3, "THE SURFACE METRIC IS 1 (APPROXIMATION), 2 (RECOVERY) OR 3"));
  add(sw({"-no-surf-met"}, SET(p.surfMet = 0)));
  add(sw({"-propagate-surf-metric"}, SET(p.propagateSurfMetric = 1)));
  add(sw({"-l2proj"}, SET(p.hessMethod = 1)));
  add(sw({"-green"}, SET(p.hessMethod = 2)));
  add(sw({"-lsq"}, SET(p.hessMethod = 3)));
  add(sw({"-zz"}, SET(p.hessMethod = 4)));
  add(sw({"-no-bdryhess"}, SET(p.bdryHess = 0)));
  add(sw({"-bdryhess-map"}, SET(p.bdryHessMap = 1)));
  add(sw({"-hess-map"}, SET(p.hessMap = 1)));
  // (the record's "not given" is -1: a value not above 0 would be dropped)
  add(positiveReal({"-discard-hessian-yplus"}, SETR(p.discardHessianYplus = v),
                   WARN("NO FACTOR OR Y+ PROVIDED TO DISCARD HESSIAN \n"), "A Y+ MUST BE POSITIVE"));
  add(positiveReal({"-yplus"}, SETR(p.yplus = v), WARN("NO Y+=1 VALUE PROVIDED  \n"), "A Y+ MUST BE POSITIVE"));
  // the analytic metrics 1 to 6 and the analytic fields 10 to 15 (0: none); any other number
  // would run without a function
  add(taking(integer({"-fun"}, SETI(p.fun = v)), [](int32_t v) { return (v >= 0 && v <= 6) || (v >= 10 && v <= 15); },
             "NO TEST FUNCTION OF THAT NUMBER (1 TO 6, 10 TO 15)"));
  add(integer({"-dirfun"}, SETI(p.dirFun = v)));
  add(sw({"-exact-grad"}, SET(p.exactGrad = 1)));
  add(sw({"-exact-hess"}, SET(p.exactHess = 1)));
  add(sw({"-exit-source"}, SET(p.exitSource = 1)));
  add(integer({"-nunit"}, SETI(p.nunit = absInt(v))));
  add(real({"-tunit"}, SETR(p.tunit = std::clamp(v, 0.0, 1.0))));
  add(sw({"-vold"}, SET(p.vold = 0)));
  add(sw({"-snew"}, SET(p.snew = 1)));
  add(sw({"-no-snew", "-nosnew"}, SET(p.snew = 0)));
  add(integer({"-steiner"}, SETI(p.steiner = v)));
  add(sw({"-hstrict"}, SET(p.hstrict = 1)));
  add(sw({"-nohstrict"}, SET(p.hstrict = 0)));

  // Per-field lists.
  add(intList({"-active-fields"}, &Parser::activeFields, &Parser::activeFieldsCount,
              WARN("NO ACTIVE VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-normalize-fields"}, &Parser::normalizeFields, &Parser::normalizeFieldsCount,
               WARN("NO NORMALIZTION VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-complexity-fields"}, &Parser::complexityFields, &Parser::complexityFieldsCount,
               WARN("NO COMPLEXITY VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-hmax-fields"}, &Parser::hmaxFields, &Parser::hmaxFieldsCount,
               WARN("NO HMAX VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-hmin-fields"}, &Parser::hminFields, &Parser::hminFieldsCount,
               WARN("NO HMIN VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-rmax-fields"}, &Parser::rmaxFields, &Parser::rmaxFieldsCount,
               WARN("NO RMAX VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-lp-fields"}, &Parser::lpFields, &Parser::lpFieldsCount,
               WARN("NO LP NORM VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));
  add(realList({"-error-fields"}, &Parser::errorFields, &Parser::errorFieldsCount,
               WARN("NO ERROR VALUE(S) PROVIDED FOR SOLUTION FIELDS \n")));

  // Entity-id lists.
  add(intList({"-adap-domn-ids"}, &Parser::adapDomnIds, &Parser::adapDomnIdsCount));
  add(intList({"-adap-surf-ids"}, &Parser::adapSurfIds, &Parser::adapSurfIdsCount));
  add(intList({"-adap-line-ids"}, &Parser::adapLineIds, &Parser::adapLineIdsCount));
  add(intList({"-keep-domn-ids"}, &Parser::keepDomnIds, &Parser::keepDomnIdsCount));
  add(intList({"-keep-surf-ids"}, &Parser::keepSurfIds, &Parser::keepSurfIdsCount));
  add(intList({"-keep-line-ids"}, &Parser::keepLineIds, &Parser::keepLineIdsCount));
  add(intList({"-hybrid-domn-ids"}, &Parser::hybridDomnIds, &Parser::hybridDomnIdsCount));
  add(sw({"-split-hybrid-domn"}, SET(p.splitHybridDomn = 1)));
  add(intList({"-bl-surf-ids"}, &Parser::blSurfIds, &Parser::blSurfIdsCount));
  add(intList({"-bl-line-ids"}, &Parser::blLineIds, &Parser::blLineIdsCount));
  add(intList({"-bl-sym-ids"}, &Parser::blSymIds, &Parser::blSymIdsCount));
  add(intList({"-discard-hessian-domn-ids"}, &Parser::discardHessianDomnIds, &Parser::discardHessianDomnIdsCount));
  add(intList({"-blend-domn-ids"}, &Parser::blendDomnIds, &Parser::blendDomnIdsCount));
  add(intList({"-recover-surf-ids"}, &Parser::recoverSurfIds, &Parser::recoverSurfIdsCount));
  add(sw({"-recover-allsurf-ids"}, SET(p.recoverAllSurf = 1)));
  add(intList({"-geoapp-surf-ids"}, &Parser::geoappSurfIds, &Parser::geoappSurfIdsCount));
  add(sw({"-geoapp-allsurf-ids"}, SET(p.geoappAllSurf = 1)));

  // Geometry and features of the input.
  add(real({"-geoapp"}, SETR(p.geoapp = v)));
  add(positiveReal({"-geotol"}, SETR(p.geotol = v), nullptr, "A TOLERANCE MUST BE POSITIVE"));
  add(positiveReal({"-geodev"}, SETR(p.geodev = v), nullptr, "AN ANGLE MUST BE POSITIVE"));
  add(within(integer({"-rdg-tol", "-rdgtol", "-ridge-tolerance"}, SETI(p.ridgeTol = double(absInt(v)))), -180, 180,
             "AN ANGLE OF 0 TO 180 DEGREES"));
  add(sw({"-nordg", "-no-rdg", "-no-ridge-detection"}, SET(p.lineRidges = 0; p.surfRidges = 0)));
  add(sw({"-no-line-ridge-detection", "-nolinrdg", "-nolineridge"}, SET(p.lineRidges = 0)));
  add(sw({"-no-surf-ridge-detection", "-nosrfrdg", "-nosurfridge"}, SET(p.surfRidges = 0)));
  add(sw({"-noedg", "-no-edg", "-ignore-edges"}, SET(p.ignoreEdges = 1)));
  add(sw({"-nocor", "-ignore-corners"}, SET(p.ignoreCorners = 1)));
  add(sw({"-noref", "-no-ref", "-ignore-surf-ids"}, SET(p.ignoreSurfRef = 1)));
  add(sw({"-ignore-negative-surf"}, SET(p.ignoreNegativeSurf = 1)));
  add(sw({"-ignore-tref", "-ignore-domn-ids"}, SET(p.useTetRef = 0)));
  add(sw({"-ignore-vol"}, SET(p.ignoreVol = 1)));
  add(sw({"-check-surf"}, SET(p.checkSurf = 1)));
  add(size({"-check-surf-eps"}, SETR(p.checkSurfEps = v), WARN("NO MINIMAL SIZE GIVEN FOR SURFACE CHECKING \n")));
  add(sw({"-orient-vol"}, SET(p.orientVol = 1)));
  add(sw({"-cubic-projection"}, SET(p.cubicProjection = 1)));
  add(sw({"-linear-projection"}, SET(p.cubicProjection = 0)));
  add(readingFile(custom({"-ucad"}, ucadRow, ucadFree)));
  add(custom({"-wucad"}, wucadRow));
  add(sw({"-egads"}, SET(p.egads = 1)));
  add(sw({"-onebody"}, SET(p.oneBody = 1)));
  add(sw({"-inv-back"}, SET(p.invBack = 1)));
  add(sw({"-set-ref-line"}, SET(p.setRefLine = 1)));
  add(sw({"-repatch"}, SET(p.repatch = 1)));
  add(sw({"-nosort", "-no-sort"}, SET(p.noSort = 1)));

  // What is adapted.
  add(sw({"-nosurf", "-no-surf"}, SET(p.noSurf = 1)));
  add(sw({"-vol"}, SET(p.vol = 1)));
  add(sw({"-novol", "-no-vol"}, SET(p.vol = -1)));
  add(sw({"-noline", "-no-line"}, SET(p.lineMode = 1)));
  add(sw({"-line-only"}, SET(p.lineMode = 2)));
  add(sw({"-noswap", "-no-swap"}, SET(p.swap = -1)));
  add(sw({"-nosmoothing", "-no-smoothing"}, SET(p.smoothing = 0)));
  add(sw({"-domn"}, SET(p.domn = 1)));
  add(integer({"-nrun"}, SETI(p.nrun = v)));
  add(sw({"-sd"}, SET(p.sd = 1)));
  add(sw({"-prepro"}, SET(p.prepro = 1)));
  // (a count truncated below 1 would run without the layers)
  add(betweenReal(real({"-blprepro", "-bl-prepro"}, SETR(p.blPrepro = truncToInt(v)), WARN("NO NUMBER OF LAYERS PROVIDED \n")),
                  1.0, double(kBlMaxLayers), "THE NUMBER OF LAYERS IS 1 TO 100"));

  // Boundary layers.
  add(sw({"-bl"}, SET(p.bl = 1)));
  add(size({"-bl-initial-spacing"}, SETR(p.blInitialSpacing = v), WARN("NO BOUNDARY LAYER SPACING GIVEN \n")));
  // a growth below 1 is refused as one above 10 is (checkRanges): the layers are not built with
  // another growth than the one asked
  add(atLeastReal(real({"-bl-grow-factor"}, SETR(p.blGrowFactor = v), WARN("NO BOUNDARY LAYER GROWING RATIO PROVIDED \n")),
                  1.0, "THE GROWTH OF THE LAYER HEIGHTS IS 1 TO 10"));
  // (the kernel takes an acceleration of 1 or more and a largest growth above 1, and would build
  // the layers with its own in place of another)
  add(atLeastReal(real({"-bl-acc-factor"}, SETR(p.blAccFactor = v),
                       WARN("NO BOUNDARY LAYER ACCELERATING GROWING FACTOR PROVIDED \n")),
                  1.0, "AN ACCELERATION IS 1 OR MORE"));
  add(aboveReal(real({"-bl-max-factor"}, SETR(p.blMaxFactor = v), WARN("NO BOUNDARY LAYER MAXIMAL GROWING FACTOR PROVIDED \n")),
                1.0, "THE LARGEST GROWTH IS ABOVE 1"));
  // 0 is the record's "not given": a count below 1 would silently become the default count, and
  // one above the layers' largest would be cut down to it
  add(within(integer({"-bl-max-layer"}, SETI(p.blMaxLayer = v), WARN("NO MAXIMAL NUMBER OF BOUNDARY LAYERS PROVIDED \n")),
             1, kBlMaxLayers, "THE NUMBER OF LAYERS IS 1 TO 100"));
  static_assert(kBlMaxLayers == 100, "the refusal of -bl-max-layer names the largest count");
  add(within(integer({"-bl-fixed-layer"}, SETI(p.blFixedLayer = v),
                     WARN("NO BOUNDARY A FIXED-SIZE BOUNDARY LAYER PROVIDED \n")),
             0, kBlMaxLayers, "THE NUMBER OF LAYERS IS 0 TO 100"));
  add(real({"-blgrad"}, SETR(p.blGrad = std::max(1.0, std::fabs(v))), WARN("NO BL-GRADATION FACTOR GIVEN \n")));
  add(size({"-blcut"}, SETR(p.blCut = v), WARN("NO CUT OFF SIZE GIVEN \n")));
  add(sw({"-bl-hybrid"}, SET(p.blHybrid = 1)));
  add(sw({"-bl-no-optim", "-bl-no-optbllay"}, SET(p.blOptim = 0)));
  add(sw({"-bl-no-swap", "-bl-no-swapbllay"}, SET(p.blSwap = 0)));
  add(custom({"-bl-freeze"}, blFreezeRow));
  add(sw({"-bl-no-freeze"}, SET(p.blFreeze = 0)));
  add(custom({"-bl-met-freeze"}, blMetFreezeRow));
  add(sw({"-bl-no-met-freeze"}, SET(p.blMetFreeze = 0)));
  add(sw({"-bl-angle-freeze"}, SET(p.blAngleFreeze = 1)));
  add(sw({"-bl-update-normal"}, SET(p.blUpdateNormal = 1)));
  add(sw({"-bl-no-update-normal"}, SET(p.blUpdateNormal = 0)));
  add(sw({"-bl-report"}, SET(p.blReport = 1)));
  add(sw({"-bl-normal-smoothing"}, SET(p.blNormalSmoothing = 1)));
  add(sw({"-bl-no-normal-smoothing"}, SET(p.blNormalSmoothing = 0)));

  // Quality operators.
  add(sw({"-q-vol-smoothing", "-volume-smoothing"}, SET(p.qVolSmoothing = 1)));
  add(sw({"-qno-smoothing", "-no-quality-smoothing", "-qno-vol-smoothing"}, SET(p.qVolSmoothing = 0)));
  add(sw({"-q-vol-swap", "-volume-swap"}, SET(p.qVolSwap = 1)));
  add(sw({"-qno-vol-swap", "-no-volume-spwap"}, SET(p.qVolSwap = 0)));
  add(sw({"-q-surf-smoothing", "-surface-smoothing"}, SET(p.qSurfSmoothing = 1)));
  add(sw({"-qno-surf-smoothing", "-no-surface-smoothing"}, SET(p.qSurfSmoothing = 0)));
  add(sw({"-q-surf-swap", "-surface-swap"}, SET(p.qSurfSwap = 1)));
  add(sw({"-qno-surf-swap", "-no-surface-swap"}, SET(p.qSurfSwap = 0)));
  add(sw({"-qreinsert"}, SET(p.qReinsert = 1)));
  add(sw({"-qstandard-swap"}, SET(p.qSwapStrategy = 0)));
  add(sw({"-qcavity-swap"}, SET(p.qSwapStrategy = 1)));
  add(sw({"-qcavity-swap-remove"}, SET(p.qSwapStrategy = 2)));
  // (a quality is 1 or more: a threshold below would be dropped, the operators run with their own)
  {
    const char* q = "A QUALITY IS 1 OR MORE";
    add(betweenReal(real({"-qunchk-vol-smoothing", "-quality-uncheck-vol-smoothing"},
                         SETR(p.qUnchkVolSmoothing = std::fabs(v))),
                    1.0, HUGE_VAL, q, true));
    add(betweenReal(real({"-qunchk-surf-smoothing", "-quality-uncheck-surf-smoothing"},
                         SETR(p.qUnchkSurfSmoothing = std::fabs(v))),
                    1.0, HUGE_VAL, q, true));
    add(betweenReal(real({"-qunchk-swap", "-quality-uncheck-swap"}, SETR(p.qUnchkSwap = std::fabs(v))), 1.0, HUGE_VAL,
                    q, true));
    add(betweenReal(real({"-qunchk-surf-swap", "-quality-uncheck-surf-swap"}, SETR(p.qUnchkSurfSwap = std::fabs(v))),
                    1.0, HUGE_VAL, q, true));
  }
  add(aboveReal(real({"-qtolqua-smoothing", "-quality-tolqua-smoothing"}, SETR(p.qTolquaSmoothing = std::fabs(v))),
                0.0, "A TOLERANCE MUST NOT BE 0", true));
  add(sw({"-q-vol-optim"}, SET(p.optimFlags += 2)));
  add(sw({"-q-surf-optim"}, SET(p.optimFlags += 1)));

  // Generation and high order.
  add(sw({"-gen3d"}, SET(p.gen = 1)));
  add(sw({"-gen2d"}, SET(p.gen = 2)));
  add(sw({"-cart3d"}, SET(p.cart3d = 2)));
  add(sw({"-cart3d-only"}, SET(p.cart3d = 1)));
  add(sw({"-frontal"}, SET(p.cart3d = 3)));
  add(sw({"-empty"}, SET(p.empty = 1)));
  add(integer({"-pk"}, SETI(p.pk = v), WARN("NO DEGREE VALUE PROVIDED TO -pk option  \n")));
  add(sw({"-pkgeom"}, SET(p.pkGeom = 1)));
  add(sw({"-fullpk"}, SET(p.fullPk = 1)));
  add(sw({"-reeb"}, SET(p.reeb = 1)));

  // Parallel runs.
  add(sw({"-parallel"}, SET(p.parallel = 1)));
  add(within(integer({"-npart"}, SETI(p.npart = v)), 1, INT32_MAX, "A NUMBER OF SUBDOMAINS IS 1 OR MORE"));
  add(integer({"-nproc"}, SETI(p.nproc = absInt(v))));
  add(sw({"-allprocs", "-allproc"}, SET(p.nproc = GetNumberOfCores())));
  add(sw({"-mpi"}, SET(p.mpi = 1)));
  add(sw({"-pthread"}, SET(p.pthread = 0)));
  add(custom({"-split-with"}, splitWithRow));
  add(sw({"-nosplit"}, SET(p.split = 0)));
  add(sw({"-nogather"}, SET(p.gather = 0)));
  add(integer({"-itf-ref"}, SETI(p.itfRef = v)));
  add(custom({"-numdom"}, numdomRow));
  add(sw({"-restart-gid"}, SET(p.restartGid = 1)));

  // Tests and control.
  add(sw({"-err-sphere"}, SET(p.testMode = 1; p.lpNorm = 1.0; p.complexity = 100.0)));
  add(sw({"-err-sphere-diff"}, SET(p.testMode = 2)));
  add(sw({"-err-cube"}, SET(p.testMode = 3; p.lpNorm = 1.0; p.complexity = 100.0)));
  add(sw({"-signal"}, SET(p.signal = 1)));
  add(integer({"-v"}, SETI(p.verbosity = v)));
  return t;
}

#undef SET
#undef SETI
#undef SETR
#undef WARN

struct Table {
  std::vector<Row> rows;
  std::unordered_map<std::string_view, const Row*> byWord;
  Table() : rows(buildTable()) {
    for (const Row& r : rows)
      for (const char* w : r.words)
        if (w) byWord.emplace(w, &r);
  }
};

const Table& table() {
  static const Table t;
  return t;
}

// The record as the table leaves it before any word is read: each option's own default ("not
// given", "no bound").
const Parser& tableDefaults() {
  static const Parser d = [] {
    Parser p{};
    vardoa_IniParser(&p);
    vardoa_releaseBlock(p.warnings);
    p.warningsCapacity = 0;
    p.self = nullptr;
    return p;
  }();
  return d;
}
static_assert(std::is_trivially_copyable_v<Parser>, "a record is compared as its bytes");

// Whether the row's value `v` leaves the record at the table's defaults.
template <class V>
bool leavesDefaults(void (*set)(Parser&, V), V v) {
  const Parser& d = tableDefaults();
  Parser probe;
  std::memcpy(static_cast<void*>(&probe), &d, sizeof probe);
  set(probe, v);
  return std::memcmp(static_cast<const void*>(&probe), &d, sizeof probe) == 0;
}

// Whether the word `w`, read by its row as `v`, is the option's own default, which the row takes
// whatever else it refuses (a script that writes the default out, "-rmax -1", runs as the one that
// leaves the option out): the value leaves the record at the defaults, and is that value itself,
// not one the row cuts onto it ("-bl-max-layer 0.5", "-blprepro 0.5" are no default of a count).
bool isTableDefault(void (*set)(Parser&, int32_t), int32_t v, const char* w) {
  double r = 0.0;
  return wholeReal(w, r) && r == double(v) && leavesDefaults(set, v);
}
bool isTableDefault(void (*set)(Parser&, double), double v) {
  return leavesDefaults(set, v) && (std::trunc(v) == v || !leavesDefaults(set, std::nextafter(v, 0.0)));
}

bool guardHolds(const Parser& p, const Row& r) {
  if (r.form == Form::File || r.form == Form::CheckedFile)
    return p.*r.field == nullptr && (!r.alsoEmpty || p.*r.alsoEmpty == nullptr);
  return !r.guard || r.guard(p);
}

// A row whose value is missing prints its own warning at once, then ends the run with the usage
// code: the last word of a script's line must not pass for a given value.
[[noreturn]] void warnMissing(const Row& r, const char* option, const char* next = nullptr) {
  if (r.warning) std::printf("%s%s", r.warning, r.warnNow ? "\n" : "");
  if (r.dashWarning && next) std::printf("%s", r.dashWarning);
  missingValue(option, next);
}

// Applies one row at position i and returns the position of the next round (n ends the walk).
int applyRow(Parser& p, const Row& r, int i, int n, char** w) {
  const bool hasNext = i + 1 < n;
  const char* next = hasNext ? (w[i + 1] ? w[i + 1] : "") : nullptr;
  const char* option = w[i] ? w[i] : "";
  switch (r.form) {
    case Form::Switch:
      r.onSwitch(p);
      return i + 1;
    case Form::File:
    case Form::CheckedFile:
      if (!hasNext) break;
      // every file option takes a name as "-in" does: a word that reads as an option is not one
      // (the option meant would be lost, "-out -hmax 0.3" writing "-hmax.mesh" at the default
      // size), nor is an empty word, which names no file
      if (r.form == Form::CheckedFile ? !isParameter(next) : readsAsOption(next)) warnMissing(r, option, next);
      fileName(option, next);
      vardoa_replaceBlock(p.*r.field, vardoa_copyText(next));
      return i + 2;
    case Form::Int: {
      if (!hasNext) break;
      const int32_t v = strictInt(option, next);
      if (!isTableDefault(r.onInt, v, next) && (v < r.least || v > r.most || (r.takes && !r.takes(v))))
        badValue(option, next, r.tooSmall ? r.tooSmall : "OUT OF RANGE");
      r.onInt(p, v);
      return i + 2;
    }
    case Form::Real: {
      if (!hasNext) break;
      const double v = strictReal(option, next, nullptr);
      const double m = r.magnitude ? std::fabs(v) : v;
      if (!isTableDefault(r.onReal, v)) {
        if (r.positive && !(v > 0.0)) badValue(option, next, r.positive);
        if (m < r.leastReal || (r.aboveLeast && m == r.leastReal) || m > r.mostReal)
          badValue(option, next, r.tooSmall ? r.tooSmall : "OUT OF RANGE");
      }
      r.onReal(p, v);
      return i + 2;
    }
    case Form::IntList: {
      if (!hasNext) break;
      if (const char* why = intListFault(next)) badValue(option, next, why);
      int count = 0;
      int32_t* a = uti_String2Array(next, &count);
      vardoa_replaceBlock(p.*r.ilist, a);
      p.*r.count = a ? int32_t(count) : 0;
      return i + 2;
    }
    case Form::RealList: {
      if (!hasNext) break;
      if (const char* why = realListFault(next)) badValue(option, next, why);
      int count = 0;
      double* a = uti_String2RealArray(next, &count);
      vardoa_replaceBlock(p.*r.rlist, a);
      p.*r.count = a ? int32_t(count) : 0;
      return i + 2;
    }
    case Form::Custom:
      return r.custom(p, i, n, w);
  }
  warnMissing(r, option);
}

// The input name loses its mesh or solution suffix, only where it ends the name.
void cutInputSuffix(char* name) { name[vardoa_inputBase(name).size()] = '\0'; }

// "-hmin" above "-hmax" leaves no size to build: the usage code.
void checkSizes(const Parser* P) {
  if (!P || !(P->hmin > P->hmax)) return;
  std::printf("  ## ERROR: VARDO.A: PARSER: -hmin %g IS ABOVE -hmax %g \n", P->hmin, P->hmax);
  std::fflush(stdout);
  vardoa_invalidusage_();
}

// Values beyond what their road can do end with the usage code rather than run as something else:
// a growth of the layer heights above 10.
void checkRanges(const Parser* P) {
  if (!P) return;
  if (P->blGrowFactor > 10.0) {
    std::printf("  ## ERROR: VARDO.A: PARSER: -bl-grow-factor %g : THE GROWTH OF THE LAYER HEIGHTS IS 1 TO 10 \n",
                P->blGrowFactor);
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
}

// Whether a word reads as an option (vardoa_readsAsOption): such a word that no row takes ends the
// run with the usage code, whatever follows the dash ("--hmax", "-HMAX", "-hmax=0.3", "\u2014hmax",
// "-5", "-"): the run it names is not the one the words would make without it. The values the rows
// take are read by the rows, not here.
bool readsAsOption(const char* w) { return vardoa_readsAsOption(w); }

// The option a word that reads as one but names none was likely meant for: its guess
// (vardoa_optionGuess) in lower case; empty when that names no row either.
std::string meantOption(const char* w) {
  std::string guess = vardoa_optionGuess(w);
  for (char& c : guess) c = char(std::tolower(static_cast<unsigned char>(c)));
  return !guess.empty() && guess != w && vardoa_optionRow(guess.c_str()) ? guess : std::string();
}

// The walk over the words from position `first`: each word that names an option applies its row,
// any other word is warned about (deferred). Returns the position of the first word that is not an
// option, -1 when there is none.
// `unknown`, when given, receives the position of the first word no row takes (an option no row
// knows, a file option whose guard refuses it, a word that is no option nor the value of one), -1
// when there is none.
// A call on a mesh the caller holds: its name and the file options it reads itself.
struct CallWords {
  const char* call;
  std::initializer_list<const char*> files;
};

// Whether a row names a file (read or written) or ends the run: the options a call on a mesh in
// memory takes only where it reads the file itself.
bool handsFiles(const Row& r) {
  return r.form == Form::File || r.form == Form::CheckedFile || r.readsFile || r.custom == wucadRow;
}

// Whether a row picks a road of the program that a call on a mesh in memory never runs: the
// preprocessing road, the domain split, the generation from a boundary, the high-order road, the
// level-line road, the end after the size sources.
bool picksRoad(const Row& r) {
  static constexpr std::string_view kRoads[] = {"-prepro",     "-blprepro", "-parallel", "-npart", "-nosplit",
                                                "-nogather",   "-split-with", "-numdom",  "-restart-gid", "-gen3d",
                                                "-gen2d",      "-pk",       "-pkgeom",   "-fullpk", "-reeb",
                                                "-exit-source"};
  for (const std::string_view w : kRoads)
    if (w == r.words[0]) return true;
  return false;
}

// A row the call does not take ends the walk at its word, before the row acts (a template written,
// a plug-in loaded): the call would run without it.
void refuseForCall(const CallWords* call, const Row& r, const char* word) {
  const bool files = handsFiles(r);
  if (!call || !(files || picksRoad(r))) return;
  for (const char* f : call->files)
    if (std::string_view(f) == r.words[0]) return;
  std::printf("  ## ERROR: VARDO.A: PARSER: OPTION %s IS NOT TAKEN BY %s, WHICH %s \n", word, call->call,
              r.custom == wucadRow ? "ENDS NO RUN AND WRITES NO TEMPLATE"
              : files              ? "READS AND WRITES NO FILE OF THAT OPTION: ITS MESH AND METRIC ARE THE HANDLE'S"
                                   : "RUNS NOT THE ROAD OF THAT OPTION");
  std::fflush(stdout);
  vardoa_invalidusage_();
}

int walkWords(int first, int count, char** words, Parser* P, int* unknown = nullptr, const CallWords* call = nullptr) {
  if (unknown) *unknown = -1;
  if (!P || !words) return -1;
  const Table& t = table();
  int stray = -1;
  int i = std::max(first, 0);
  while (i < count) {
    const char* w = words[i];
    const Row* r = nullptr;
    bool known = false;
    if (w) {
      const auto it = t.byWord.find(std::string_view(w));
      known = it != t.byWord.end();
      if (known && guardHolds(*P, *it->second)) r = it->second;
    }
    if (!r && unknown && *unknown < 0) *unknown = i;
    if (!r) {
      vardoa_pprintf(P, kIgnoring, w ? w : "");
      if (stray < 0) stray = i;
      ++i;
      continue;
    }
    if (call && picksRoad(*r) && !handsFiles(*r)) {
      // a road's option given its default ("-npart 0") asks no road: taken
      Parser before;
      std::memcpy(static_cast<void*>(&before), P, sizeof before);
      i = applyRow(*P, *r, i, count, words);
      if (std::memcmp(static_cast<const void*>(&before), P, sizeof before) != 0) refuseForCall(call, *r, w);
      continue;
    }
    refuseForCall(call, *r, w);
    i = applyRow(*P, *r, i, count, words);
  }
  checkSizes(P);
  checkRanges(P);
  return stray;
}

}  // namespace

// -----------------------------------------------------------------------------------------------

namespace {

void parseString(Parser* P, const char* text, const CallWords* call) {
  // A text takes at most 128 words; a longer one is refused rather than cut, whose options past
  // the bound would be left out without a word.
  constexpr int kMaxWords = 128;
  char* words[kMaxWords + 1] = {};
  char* copy = nullptr;
  int found = 0;
  const int n = vardoa_cmdLine2Arguments(text ? text : "", kMaxWords, words, &copy, &found);
  // the record takes copies of the names it keeps
  const std::unique_ptr<char, decltype(&std::free)> held(copy, &std::free);
  vardoa_IniParser(P);
  if (found > kMaxWords) {
    std::printf("  ## ERROR: VARDO.A: PARSER: THE OPTION TEXT HAS %d WORDS, MORE THAN %d \n", found, kMaxWords);
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
  // a word that reads as an option no row knows is refused, as on the command line: a misspelt
  // option would leave the call run without it
  int unknown = -1;
  walkWords(0, n, words, P, &unknown, call);
  vardoa_refuseUnknownOption(words, unknown);
}

}  // namespace

void vardoa_ParseString(Parser* P, const char* text) {
  if (P) parseString(P, text, nullptr);
}

void vardoa_ParseString(Parser* P, const char* text, const char* call, std::initializer_list<const char*> files) {
  const CallWords c{call ? call : "THE CALL", files};
  if (P) parseString(P, text, &c);
}

int vardoa_Parser(int count, char** words, Parser* P, int (*help)()) {
  int unknown = -1;
  return vardoa_Parser(count, words, P, help, &unknown);
}

void vardoa_refuseUnknownOption(char** words, int unknown) {
  if (unknown < 0 || !words) return;
  const char* w = words[unknown] ? words[unknown] : "";
  const auto& byWord = table().byWord;
  auto rowOf = [&](const char* word) -> const Row* {
    const auto it = word ? byWord.find(std::string_view(word)) : byWord.end();
    return it == byWord.end() ? nullptr : it->second;
  };
  if (const Row* row = rowOf(w)) {
    // a file option whose guard refused it: a second name, of which the run would read or write
    // the first alone, or the name of an option it is not taken with, whichever stands first
    const Row* other = row->excludes ? rowOf(row->excludes) : nullptr;
    bool excluded = false;
    for (int k = 0; other && k < unknown && !excluded; ++k) excluded = rowOf(words[k]) == other;
    if (excluded)
      std::printf("  ## ERROR: VARDO.A: PARSER: %s IS NOT TAKEN WITH %s%s \n", row->words[0], other->words[0],
                  row->field == &Parser::met || row->field == &Parser::metFrom ? ": ONE METRIC A RUN" : "");
    else
      std::printf("  ## ERROR: VARDO.A: PARSER: OPTION %s GIVEN TWICE: A RUN TAKES ONE \n", w);
  } else if (!readsAsOption(w)) {
    std::printf("  ## ERROR: VARDO.A: PARSER: \"%s\" IS NO OPTION NOR THE VALUE OF ONE \n", w);
  } else if (const std::string meant = meantOption(w); !meant.empty()) {
    std::printf("  ## ERROR: VARDO.A: PARSER: UNKNOWN OPTION %s (THE OPTION IS WRITTEN %s) \n", w, meant.c_str());
  } else {
    std::printf("  ## ERROR: VARDO.A: PARSER: UNKNOWN OPTION %s \n", w);
  }
  std::fflush(stdout);
  vardoa_invalidusage_();
}

namespace {

// The steps of the entry's parse before the end of a command line without an input: the defaults,
// the walk from words[1], the input-name cut and the default output name. Returns the walk's stray
// word.
int parseCommandLine(int count, char** words, Parser* P, int* unknown) {
  if (!P) vardoa_internalexit_();
  vardoa_IniParser(P);
  const int stray = walkWords(1, count, words, P, unknown);
  if (P->in) {
    vardoa_replaceBlock(P->inNamed, vardoa_copyText(P->in));
    cutInputSuffix(P->in);
    if (!P->out) {
      const std::string o = std::string(P->in) + ".o";
      P->out = vardoa_copyText(o.c_str());
    }
  }
  return stray;
}

int finishCommandLine(Parser* P) {
  if (P->prepro == 1 || P->blPrepro > 0) P->noSort = 1;
  P->mpi = dzp_nbrmpi() - 1;
  return P->mpi;
}

}  // namespace

int vardoa_ParserOfLaunch(int count, char** words, Parser* P, int* unknown) {
  parseCommandLine(count, words, P, unknown);
  return finishCommandLine(P);
}

int vardoa_Parser(int count, char** words, Parser* P, int (*help)(), int* unknown) {
  const int stray = parseCommandLine(count, words, P, unknown);
  if (!P->in && !P->cad) {
    (help ? help : vardoa_help)();
    if (count <= 1) vardoa_exit(3);  // no word at all: the help is what was asked for
    // Words without an input mesh: a script that gave the mesh without "-in" must see a failure. A
    // file option its guard refused ("-cad" after "-dist") is refused as it is on every road.
    if (stray >= 0 && vardoa_optionRow(words[stray])) vardoa_refuseUnknownOption(words, stray);
    if (stray >= 0)
      std::printf("  ## ERROR: VARDO.A: PARSER: NO INPUT MESH GIVEN WITH -in: \"%s\" IS NOT AN OPTION \n",
                  words[stray] ? words[stray] : "");
    else
      std::printf("  ## ERROR: VARDO.A: PARSER: NO INPUT MESH GIVEN WITH -in \n");
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
  return finishCommandLine(P);
}

void vardoa_Parser0(int first, int count, char** words, Parser* P) { walkWords(first, count, words, P); }

int isParameter(const char* word) { return word && word[0] != '-' ? 1 : 0; }

void vardoa_pprintf(Parser* P, const char* format, ...) {
  if (!P || !P->warnings || !format) return;
  va_list ap;
  va_start(ap, format);
  va_list aq;
  va_copy(aq, ap);
  const int len = std::vsnprintf(nullptr, 0, format, aq);
  va_end(aq);
  const std::size_t used = std::strlen(P->warnings);
  if (len < 0 || std::size_t(len) + used >= std::size_t(std::max(P->warningsCapacity, 0))) {
    ++P->droppedWarnings;
  } else {
    std::vsnprintf(P->warnings + used, std::size_t(P->warningsCapacity) - used, format, ap);
  }
  va_end(ap);
}

void vardoa_errorParser(const Parser* P) {
  if (!P || !P->warnings) return;
  std::printf("\n%s", P->warnings);
  if (P->droppedWarnings > 0)
    std::printf("  ## WARNING: VARDO.A: %d MORE ERROR(S) DETECTED IN COMMAND LINE BUT NOT PRINTED \n",
                P->droppedWarnings);
}

std::string vardoa_inputBase(const char* named) {
  std::string name = named ? named : "";
  for (const std::string_view suffix : {".meshb", ".mesh", ".solb", ".sol"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
      break;
    }
  return name;
}

bool vardoa_optionReadsFile(const char* word) {
  if (!word) return false;
  const auto& t = table();
  const auto it = t.byWord.find(std::string_view(word));
  return it != t.byWord.end() && it->second->readsFile;
}

int vardoa_parserWordCount() { return int(table().byWord.size()); }

const char* vardoa_optionRow(const char* word) {
  if (!word) return nullptr;
  const auto& t = table();
  const auto it = t.byWord.find(std::string_view(word));
  return it == t.byWord.end() ? nullptr : it->second->words[0];
}

std::vector<std::vector<std::string>> vardoa_parserWords() {
  std::vector<std::vector<std::string>> rows;
  for (const Row& r : table().rows) {
    std::vector<std::string> words;
    for (const char* w : r.words)
      if (w) words.emplace_back(w);
    rows.push_back(std::move(words));
  }
  return rows;
}
