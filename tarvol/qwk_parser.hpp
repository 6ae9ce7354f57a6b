// The metric tool's command line: its option record, the parser that fills it, the usage text,
// and the one way the tool ends a run on an error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The options of one run of the metric tool. An empty name is a name not given.
struct QwkOptions {
  std::string InpNam;  // "-in": the input mesh
  std::string OutNam;  // "-out", else derived from the input name
  std::string SolNam;  // "-sol": the degree-k solution
  std::string FunNam;  // "-fun": the analytic test function
  std::string GeoNam;  // "-surf", "-buildSurf": the CAD file, or the parameter mesh to build on
  std::string ParNam;  // "-par": the parameter-space mesh written by the surface builder
  int mode = 1;        // 1 metric, 2 Lp error, 3 surface error / solution writer, 4 self-test, 5 surface builder
  int k = 1;           // "-pk": degree of the solution
  int polMod = 2;      // "-polMod": factorisation mode (kept, read by no driver)
  int surf = 0;        // 1 with "-surf" or "-buildSurf"
  int body = 0;        // "-body"
  int face = 0;        // "-face"
  int shkMod = 0;      // "-shkMod": 1 flags the discontinuities
  double c = 1.0;      // "-c": target complexity (absolute value)
  double p = 2.0;      // "-lp": Lp exponent of the metric (absolute value)
  double errlp = -1.0; // "-errlp": exponent of the error norm
  double hmax = 100.0; // "-hmax": largest metric length
  double cmax = -1.0;  // "-cmax": largest target complexity (absolute value); -1 no bound
  int verbosity = 1;   // "-v": 3 and above write the debug file and the per-element lines
  bool kGiven = false; // "-pk" was given (a solution file's degree is taken otherwise)
  std::string refused; // the first option whose value was refused; the run must not start
};

// The highest degree of a solution: the display interface's node orders, entity and solution
// types stop there, and the element library's node sets follow them.
inline constexpr int kQwkMaxDegree = 10;

// The metric tool ends a run by throwing this; the program's entry catches it and returns the
// status (1 for every failure), so that files close and nothing is left half-owned.
struct QwkExit {
  int status;
};
// Flushes standard output and throws QwkExit{status}.
[[noreturn]] void qwk_exit(int status);

// Writes the defaults into opt (nothing for a null record).
void qwk_iniparser(QwkOptions* opt);
// The defaults, then argv[1] .. argv[argc - 1]; warnings go to standard output. A value that is no
// number or lies outside its option's range is refused with the line "  ## ERROR: ZIVAVAVA:
// PARSER: INVALID VALUE <word> FOR <option>: <range> " and names the option in opt->refused (the
// first one); the entry then runs nothing. Ranges: -pk 1 to kQwkMaxDegree; -c and -cmax 1e-06 to
// 1e+12 and -lp 0.001 to 1000 in absolute value (a negative value is taken by its absolute value
// after a warning naming the option); -errlp 1 to 100; -hmax above 0; -polMod 0 or 2; -shkMod 0 or
// 1; -body, -face and -v from 0. A word the tool does not take is refused the same way (the option
// or the word named in opt->refused), as on every entry of the program: an option no row knows
// ("  ## ERROR: ZIVAVAVA: PARSER: UNKNOWN OPTION --hmax (THE OPTION IS WRITTEN -hmax) "), a file
// option given twice ("OPTION -in GIVEN TWICE: A RUN TAKES ONE "), a word that is no option nor the
// value of one ("\"b\" IS NO OPTION NOR THE VALUE OF ONE "), and an option without its value, the last
// word or a file option followed by a word that reads as an option ("NO VALUE GIVEN FOR OPTION -in
// (\"-pk\" IS AN OPTION) ").
void qwk_parser(int argc, const char* const* argv, QwkOptions* opt);
// Empties every name of the record (nothing for a null record).
void qwk_freeparser(QwkOptions* opt);
// The usage text, flushed.
void qwk_usage();
// Prints the lines of a usage text, each on a line of its own, and flushes standard output.
template <std::size_t N>
void qwk_print_lines(const char* const (&lines)[N]) {
  for (const char* l : lines) std::printf("%s\n", l);
  std::fflush(stdout);
}
