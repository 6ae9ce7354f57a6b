// The library edition's records and the guard every public entry runs its body through.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/topo/am_topo_refs.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_cmdline.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

// The handle of the library edition: the mesh record the caller fills and the options of the
// steps that take none (every default, vertex sorting off so that no step renumbers).
struct ZubHandle {
  msh mesh;
  Parser options{};
  bool built = false;  // the data structure was built for the current arrays
  // An operation or the caller changed the mesh since the build: the next operation builds the
  // data structure of the current arrays again (the metric kept) before it runs.
  bool stale = false;
  RefBook book;  // the domains of the tetrahedron references
};

// Between calls the tetrahedra of a handle carry the caller's references; an operation numbers
// them into domains (by the options `o`, also into the record's domain map) and gives them back.
void zub_todomains(ZubHandle& h, const Parser& o);
void zub_toreferences(ZubHandle& h);
// What every operation that changes the mesh checks and refreshes first: the data structure built
// again when stale, then the vertices (4 for a coordinate that is not finite) and the metric (4
// for one that is not finite or not positive definite, with a line naming the vertex). 0 ready.
int zub_ready(ZubHandle& h);
// A metric of 6 values finite and positive definite.
bool zub_spd(const double* m);

// The vertices and the metric a call came with, so that a call that ends refused leaves the
// handle's metric as it was. The metric is put back only onto the same vertices: a run stopped
// after it moved or added one leaves what it made.
struct KeptMetric {
  std::vector<double> coord, metric;
  int32_t npoin = 0;
  explicit KeptMetric(const msh& m) : npoin(m.npoin) {
    if (m.npoin <= 0 || !m.coord || !m.usrmet1) return;
    coord.assign(m.coord, m.coord + 3 * std::size_t(m.npoin));
    metric.assign(m.usrmet1, m.usrmet1 + 6 * std::size_t(m.npoin));
  }
  void restore(msh& m) const {
    if (metric.empty() || m.npoin != npoin || !m.coord || !m.usrmet1 ||
        !std::equal(coord.begin(), coord.end(), m.coord))
      return;
    std::copy(metric.begin(), metric.end(), m.usrmet1);
  }
};

// An option record of one call: every default, then the words of `text` when given (those of a
// handle's call `call`, which takes of the file options only `files`: vardoa_ParseString); released
// with the object.
struct ParserRecord {
  Parser p{};
  explicit ParserRecord(const char* text = nullptr, const char* call = nullptr,
                        std::initializer_list<const char*> files = {});
  ~ParserRecord();
  ParserRecord(const ParserRecord&) = delete;
  ParserRecord& operator=(const ParserRecord&) = delete;
};

// The option string of the handle's call `call` parsed into `rec` (NULL: the defaults). The call takes
// of the file options only those it reads itself, `files` ("-met" for the metric, "-back" for the
// adaptation's background): any other, and a word that ends a run ("-wucad"), is refused before it
// acts. false when the parser refused the string, or the string ended the parse as a run ends: its
// lines and one of the handle's say so, and the call returns 1 (an unusable argument) with nothing
// changed. A fatal end of another code inside the parse goes on as it came.
// Without `call`, the text is read as the command line reads it, every option taken.
bool zub_parse(std::optional<ParserRecord>& rec, const char* options, const char* call = nullptr,
               std::initializer_list<const char*> files = {});

// Runs `body` as one call of the library: the program's floating-point modes set for the call and
// the caller's restored, the run's return point armed (a fatal end prints its lines and its code
// is returned), nothing thrown past it. Returns what `body` returned, or the fatal code; a normal
// end reached early (help, plain stops of code 1, 3, 4, 6) returns `normal`. The lines of a fatal
// code are printed by `fatal` when given, else as the program prints them.
int zub_guarded(const std::function<int()>& body, int normal = 0, void (*fatal)(int) = nullptr);
// The same with lines that name the cause the fatal end carried (an output not written, ...).
int zub_guarded(const std::function<int()>& body, int normal, void (*fatal)(int, FatalCause));

// The end of a handle call on a fatal condition: one line in the handle's log (standard output)
// naming the code and its cause as the program's closing lines name it, no closing line of a
// program run.
void zub_logfatal(int code, FatalCause cause);
// A code of a run as the handle interface says it: the program's memory code (a capacity
// outgrown, an allocation failed) is a full capacity (2); the others stay.
int zub_handlecode(int code);

// The words of a launch's option string, read as the program reads its command line (the first
// word the program's name); the copy they point into is freed with them. `found` counts every word
// of the string, `n` those kept (at most `most`).
struct LaunchWords {
  LaunchWords(const char* cmdline, int most) : words(std::size_t(most) + 1, nullptr) {
    n = vardoa_cmdLine2Arguments(cmdline ? cmdline : "", most, words.data(), &copy, &found);
  }
  ~LaunchWords() { std::free(copy); }
  LaunchWords(const LaunchWords&) = delete;
  LaunchWords& operator=(const LaunchWords&) = delete;
  std::vector<char*> words;
  char* copy = nullptr;
  int n = 0, found = 0;
};

// The words of a launch (vardoa_launch, vardoa_launchvrent) read into `o` as the program reads its
// command line, without its help (vardoa_ParserOfLaunch), and the words' deferred warnings printed.
// A word that reads as an option no row takes, or a value refused, ends the parse with the usage
// code (15) through the return point, whether the words name an input or not. Returns whether they
// name an input mesh: a launch without one runs nothing.
bool zub_launchwords(int n, char** words, Parser& o);

// The file among those a launch's words name for reading that the file `logfile` is (compared as
// the run's inputs are, a link or another spelling of the name included): the values of the options
// with the endings the mesh and solution readers try (the output's excepted), the side files the run
// reads (vardoa_sidefiles) and the `fixed` names the launch reads besides. Empty when it is none of
// them or does not exist yet. The log is opened for writing from its first byte: a launch refuses a
// log that is one of them.
std::string zub_logreadfile(const char* logfile, int n, char** words, std::initializer_list<const char*> fixed = {});

// The standard streams sent to the log file `name` (null: nothing) for a run of the library,
// restored on every way out.
struct LogRedirect {
  const char* name;
  int out = -1, err = -1;
  explicit LogRedirect(const char* n);
  ~LogRedirect();
  LogRedirect(const LogRedirect&) = delete;
  LogRedirect& operator=(const LogRedirect&) = delete;
};

// The files a run of the library reads, recorded (vardoa_guardinputs) while one lives and forgotten
// at its end, as vardo.a records its own: no writer of the run (its own files, its debug dumps)
// writes over one of them, and at "-v 3" the dumps keep the files that were there.
struct RunInputs {
  explicit RunInputs(const Parser& p);
  ~RunInputs();
  RunInputs(const RunInputs&) = delete;
  RunInputs& operator=(const RunInputs&) = delete;
};

// The lock that serialises the runs of one process and guards the list of interfaces.
std::recursive_mutex& zub_runlock();
