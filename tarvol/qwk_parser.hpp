// The metric tool's command line: its option record, the parser that fills it, the usage text,
// and the one way the tool ends a run on an error.
#pragma once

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
};

// The metric tool ends a run by throwing this; the program's entry catches it and returns the
// status (1 for every failure), so that files close and nothing is left half-owned.
struct QwkExit {
  int status;
};
// Flushes standard output and throws QwkExit{status}.
[[noreturn]] void qwk_exit(int status);

// Writes the defaults into opt (nothing for a null record).
void qwk_iniparser(QwkOptions* opt);
// The defaults, then argv[1] .. argv[argc - 1]; warnings go to standard output, nothing fails. A
// value that is no number is reported and the option keeps its default.
void qwk_parser(int argc, const char* const* argv, QwkOptions* opt);
// Empties every name of the record (nothing for a null record).
void qwk_freeparser(QwkOptions* opt);
// The usage text, flushed.
void qwk_usage();
