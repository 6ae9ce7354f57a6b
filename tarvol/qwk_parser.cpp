#include "tarvol/qwk_parser.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "support/vardoa_cmdline.hpp"

void qwk_exit(int status) {
  std::fflush(stdout);
  throw QwkExit{status};
}

void qwk_iniparser(QwkOptions* opt) {
  if (!opt) return;
  *opt = QwkOptions{};
}

void qwk_freeparser(QwkOptions* opt) {
  if (!opt) return;
  for (std::string* s : {&opt->InpNam, &opt->OutNam, &opt->SolNam, &opt->FunNam, &opt->GeoNam, &opt->ParNam}) {
    s->clear();
    s->shrink_to_fit();
  }
}

void qwk_usage() {
  static const char* const lines[] = {
      "\nusage : pktarvol -in file [options..]",
      "\n** Required input ",
      " -in   file   : name of the input mesh file, format .mesh or .meshb ",
      "\n** Optional ",
      " -out        file        : name of the output mesh file,                           format .mesh or .meshb ",
      " -sol        file        : name of the input solution file,                        format .sol  or .solb ",
      " -fun        file        : name of the analytical function                                               ",
      " -c          float       : correct input metric complexity to float ",
      " -cmax       float       : correct input metric complexity to float if greather than float",
      " -lp         int1         : norm L^int1 of the error estimate (if solution given) ",
      " -pk         int1         : choose order of approximation (1 to 10) if not provided in solution file ",
      " -hmax       float       : choose the maximum length of the computed metrics ",
      " -polMod     int1         : choose the polynomial factorization: 0 do nothing, 2 use a 2nd order factorization",
      " -shkMod     int1         : shock mod: 0 no shock detection, 1 shock detection",
      " -errlp      int1         : compute the error in L^p norm ",
      " -surf       file        : name of the input surface geometry                      format .iges ",
      " -body       int1         : index of the body to mesh",
      " -face       int1         : index of the face to mesh",
      " -buildSurf  file        : name of the input parameter mesh                        format .mesh or .meshb",
      " -v          int1         : verbosity: 3 and above write debug.txt and the per-element lines",
  };
  qwk_print_lines(lines);
}

namespace {

void warn(const char* what) { std::printf("  ## WARNING: ZIVAVAVA: PARSER: %s \n", what); }

// The longest number at the start of the word; false (value untouched) when none starts it or it
// overflows.
bool lead_real(const char* w, double& v) {
  char* end = nullptr;
  const double r = std::strtod(w, &end);
  if (end == w || !std::isfinite(r)) return false;
  v = r;
  return true;
}
bool lead_int(const char* w, int& v) {
  char* end = nullptr;
  errno = 0;
  const long r = std::strtol(w, &end, 10);
  if (end == w || errno == ERANGE || r > 2147483647L || r < -2147483647L) return false;
  v = static_cast<int>(r);
  return true;
}

// The range of an option's value and the words that say it.
struct Range {
  const char* option;
  double lo, hi;
  const char* text;
};
constexpr Range kRanges[] = {
    {"-pk", 1, kQwkMaxDegree, "THE DEGREE MUST BE AN INTEGER FROM 1 TO 10"},
    {"-c", 1e-6, 1e12, "THE COMPLEXITY MUST BE A NUMBER FROM 1e-06 TO 1e+12"},
    {"-cmax", 1e-6, 1e12, "THE MAXIMAL COMPLEXITY MUST BE A NUMBER FROM 1e-06 TO 1e+12"},
    {"-lp", 1e-3, 1e3, "THE EXPONENT MUST BE A NUMBER FROM 0.001 TO 1000"},
    {"-errlp", 1, 100, "THE EXPONENT OF THE ERROR NORM MUST BE A NUMBER FROM 1 TO 100"},
    {"-hmax", 0, HUGE_VAL, "THE MAXIMAL LENGTH MUST BE A NUMBER ABOVE 0"},
    {"-polMod", 0, 2, "THE FACTORISATION MODE MUST BE 0 OR 2"},
    {"-shkMod", 0, 1, "THE SHOCK MODE MUST BE 0 OR 1"},
    {"-body", 0, 2147483647.0, "THE BODY INDEX MUST BE AN INTEGER FROM 0"},
    {"-face", 0, 2147483647.0, "THE FACE INDEX MUST BE AN INTEGER FROM 0"},
    {"-v", 0, 2147483647.0, "THE VERBOSITY MUST BE AN INTEGER FROM 0"},
};
static_assert(kQwkMaxDegree == 10, "the -pk range text names the highest degree");

const Range& range_of(const char* option) {
  for (const Range& r : kRanges)
    if (std::strcmp(r.option, option) == 0) return r;
  return kRanges[0];
}

void refuse(QwkOptions* opt, const Range& r, const char* w) {
  std::printf("  ## ERROR: ZIVAVAVA: PARSER: INVALID VALUE %s FOR %s: %s \n", w, r.option, r.text);
  if (opt->refused.empty()) opt->refused = r.option;
}

// The options of the tool, as the usage writes them.
constexpr const char* kOptions[] = {"-in",   "-out",  "-fun",    "-sol",   "-lp",   "-pk",      "-polMod",
                                    "-shkMod", "-v",  "-surf",   "-buildSurf", "-par", "-body", "-face",
                                    "-c",    "-cmax", "-hmax",   "-errlp", "-solwrite", "-pktests"};

// A word the tool does not take ends the run before it starts, as on every entry of the program:
// the line names it, and the option it was likely meant for when its dashes made one "-" and a
// value joined by "=" cut off name one (letters compared without case). `twice`: the word is a
// file option given a second time.
void refuse_word(QwkOptions* opt, const char* w, bool twice) {
  if (twice) {
    std::printf("  ## ERROR: ZIVAVAVA: PARSER: OPTION %s GIVEN TWICE: A RUN TAKES ONE \n", w);
  } else if (!vardoa_readsAsOption(w)) {
    std::printf("  ## ERROR: ZIVAVAVA: PARSER: \"%s\" IS NO OPTION NOR THE VALUE OF ONE \n", w);
  } else {
    const std::string guess = vardoa_optionGuess(w);
    const char* meant = nullptr;
    for (const char* o : kOptions)
      if (strcasecmp(o, guess.c_str()) == 0 && std::strcmp(o, w) != 0) meant = o;
    if (meant)
      std::printf("  ## ERROR: ZIVAVAVA: PARSER: UNKNOWN OPTION %s (THE OPTION IS WRITTEN %s) \n", w, meant);
    else
      std::printf("  ## ERROR: ZIVAVAVA: PARSER: UNKNOWN OPTION %s \n", w);
  }
  if (opt->refused.empty()) opt->refused = w;
}

// An option without its value (the last word, or a word that reads as an option after a file
// option): the run would go on without the value meant.
void refuse_missing(QwkOptions* opt, const char* option, const char* next) {
  if (next)
    std::printf("  ## ERROR: ZIVAVAVA: PARSER: NO VALUE GIVEN FOR OPTION %s (\"%s\" IS AN OPTION) \n", option, next);
  else
    std::printf("  ## ERROR: ZIVAVAVA: PARSER: NO VALUE GIVEN FOR OPTION %s \n", option);
  if (opt->refused.empty()) opt->refused = option;
}

}  // namespace

void qwk_parser(int argc, const char* const* argv, QwkOptions* opt) {
  if (!opt) return;
  qwk_iniparser(opt);
  auto is = [&](int i, const char* s) { return std::strcmp(argv[i], s) == 0; };
  // A real of the option's range; absval: the absolute value is taken (after a warning for a
  // negative one), then checked. -hmax excludes its lower bound.
  auto real = [&](const char* o, const char* w, double& dst, bool absval) {
    const Range& r = range_of(o);
    double v = 0;
    if (!lead_real(w, v)) return refuse(opt, r, w);
    if (absval && v < 0) {
      std::printf("  ## WARNING: ZIVAVAVA: PARSER: %s %s: THE ABSOLUTE VALUE %lg IS TAKEN \n", o, w, -v);
      v = -v;
    }
    const bool open = std::strcmp(o, "-hmax") == 0;
    if (v < r.lo || v > r.hi || (open && v <= r.lo)) return refuse(opt, r, w);
    dst = v;
  };
  auto integer = [&](const char* o, const char* w, int& dst) {
    const Range& r = range_of(o);
    int v = 0;
    if (!lead_int(w, v) || v < r.lo || v > r.hi || (std::strcmp(o, "-polMod") == 0 && v == 1)) return refuse(opt, r, w);
    dst = v;
  };
  int i = 1;
  bool stop = false;
  while (i < argc && !stop) {
    const bool last = i + 1 >= argc;
    const char* next = last ? nullptr : argv[i + 1];
    const bool dash = next && next[0] == '-';
    // A name option: the name is the next word unless it is missing or starts with "-" (then the
    // warning, and the next word is read as an option).
    auto name = [&](std::string& dst, const char* what, bool lastWarnColon) {
      if (last) {
        if (lastWarnColon)
          std::printf("  ## WARNING : ZIVAVAVA: PARSER: %s \n", what);
        else
          warn(what);
        refuse_missing(opt, argv[i], nullptr);
        stop = true;
      } else if (dash) {
        warn(what);
        refuse_missing(opt, argv[i], next);
        i += 1;
      } else {
        dst = next;
        i += 2;
      }
    };
    // The same for the solution and geometry names: a word that reads as an option is no name.
    auto any_name = [&](std::string& dst, const char* what) {
      if (last) {
        warn(what);
        refuse_missing(opt, argv[i], nullptr);
        stop = true;
      } else if (vardoa_readsAsOption(next)) {
        warn(what);
        refuse_missing(opt, argv[i], next);
        i += 1;
      } else {
        dst = next;
        i += 2;
      }
    };
    if (is(i, "-in") && opt->InpNam.empty()) {
      name(opt->InpNam, "NO FILE NAME GIVEN", true);
    } else if (is(i, "-out") && opt->OutNam.empty()) {
      name(opt->OutNam, "NO OUTPUT FILE NAME GIVEN", false);
    } else if (is(i, "-fun") && opt->FunNam.empty()) {
      name(opt->FunNam, "NO FUNCTION NAME GIVEN", false);
    } else if (is(i, "-sol") && opt->SolNam.empty()) {
      any_name(opt->SolNam, "NO SOLUTION FILE NAME GIVEN");
    } else if (is(i, "-lp") || is(i, "-pk") || is(i, "-polMod") || is(i, "-shkMod") || is(i, "-v")) {
      if (last) {
        refuse_missing(opt, argv[i], nullptr);
        stop = true;
      } else {
        if (is(i, "-lp")) real("-lp", next, opt->p, true);
        else if (is(i, "-pk")) integer("-pk", next, opt->k), opt->kGiven = true;
        else if (is(i, "-v")) integer("-v", next, opt->verbosity);
        else if (is(i, "-polMod")) integer("-polMod", next, opt->polMod);
        else integer("-shkMod", next, opt->shkMod);
        i += 2;
      }
    } else if (is(i, "-surf") || is(i, "-buildSurf")) {
      opt->surf = 1;
      if (is(i, "-surf")) {
        if (opt->mode == 2) opt->mode = 3;
      } else {
        opt->mode = 5;
      }
      any_name(opt->GeoNam, "NO GEOMETRY NAME GIVEN");
    } else if (is(i, "-par")) {
      if (last || dash) {
        std::printf("  ## WARNING: ZIVAVAVA: PARSER: NO FILE NAME GIVEN FOR PARAMETERS SPACE\n");
        refuse_missing(opt, argv[i], last ? nullptr : next);
        if (last) stop = true;
        else i += 1;
      } else {
        opt->ParNam = next;
        i += 2;
      }
    } else if (is(i, "-body") || is(i, "-face") || is(i, "-c") || is(i, "-cmax") || is(i, "-hmax")) {
      const char* o = argv[i];
      if (last) {
        warn(is(i, "-body")   ? "NO BODY INDEX GIVEN"
             : is(i, "-face") ? "NO FACE INDEX GIVEN"
             : is(i, "-c")    ? "NO COMPLEXITY GIVEN"
             : is(i, "-cmax") ? "NO MAX COMPLEXITY GIVEN"
                              : "NO MAXIMUM METRIC LENGTH GIVEN");
        refuse_missing(opt, argv[i], nullptr);
        stop = true;
      } else {
        if (is(i, "-body")) integer(o, next, opt->body);
        else if (is(i, "-face")) integer(o, next, opt->face);
        else if (is(i, "-c")) real(o, next, opt->c, true);
        else if (is(i, "-cmax")) real(o, next, opt->cmax, true);
        else real(o, next, opt->hmax, false);
        i += 2;
      }
    } else if (is(i, "-errlp")) {
      opt->mode = 2;
      if (last) {
        opt->errlp = 2.0;
        stop = true;
      } else {
        real("-errlp", next, opt->errlp, false);
        i += 2;
      }
    } else if (is(i, "-solwrite")) {
      opt->mode = 3;
      i += 1;
    } else if (is(i, "-pktests")) {
      opt->mode = 4;
      i += 1;
    } else {
      // a word no option takes: a file option given twice (the first name would be read alone), an
      // option no row knows, a word that is no option nor the value of one
      const bool twice = is(i, "-in") || is(i, "-out") || is(i, "-fun") || is(i, "-sol");
      refuse_word(opt, argv[i], twice);
      i += 1;
    }
  }
  if (!opt->InpNam.empty() && opt->OutNam.empty()) {
    std::string base = opt->InpNam;
    const std::size_t cut = base.find(".meshb");
    if (cut != std::string::npos) base.resize(cut);
    opt->OutNam = base + ".o";
  }
}
