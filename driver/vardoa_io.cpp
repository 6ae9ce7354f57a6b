/*
 * Handles the run's process-level input and output: fatal signals, the list of input files to
 * protect, the redirection of standard output and error to a log, and a small registry of array
 * bounds for debugging. vardoa_guardinputs records the names first, so that
 * vardoa_refuselogoverinput can test the log name before vardoa_setlogfile truncates the file. The
 * redirection keeps the saved descriptors in globals, which fEXIT uses to put the streams back
 * when a signal ends the run. addarray_ fills the registry that chkarray_ compares against.
 */
#include "driver/vardoa_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/vardoa_parser.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/run_files.hpp"
#include "parallel/dzp.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

// Descriptors saved by the redirection, read by the restore and by the signal handler.
volatile sig_atomic_t g_redirected = 0;
// -1 until a redirection stores real descriptors; the handler reads them only while g_redirected
// is set.
volatile sig_atomic_t g_stdout_bak = -1;
volatile sig_atomic_t g_stderr_bak = -1;

// A write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the
// other 6. An error or a zero return drops the rest quietly, since there is nowhere to report it.
void write_all(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, s, n);
    if (k <= 0) return;
    s += k;
    n -= std::size_t(k);
  }
}
void write_str(int fd, const char* s) { write_all(fd, s, std::strlen(s)); }

// The fatal-signal handler. Only async-signal-safe calls: write, dup2, close, _exit. Standard output
// is line-buffered while the catcher is installed, so at most the current line is lost.
extern "C" void fEXIT(int s) {
  // SIGTERM is caught too but has no case, so it prints the closing lines without a message of its
  // own.
  const char* msg = nullptr;
  switch (s) {
    case SIGINT: msg = "\n  ## ERROR: VARDO.A: INTERRUPTION SIGNAL DETECTED.\n"; break;
    case SIGQUIT: msg = "\n  ## ERROR: VARDO.A: QUIT REQUESTED.\n"; break;
    case SIGILL: msg = "\n  ## ERROR: VARDO.A: ILLEGAL INSTRUCTION DETECTED.\n"; break;
    case SIGBUS: msg = "\n  ## ERROR: VARDO.A: BUS ERROR DETECTED.\n"; break;
    case SIGFPE: msg = "\n  ## ERROR: VARDO.A: FLOATING POINT EXCEPTION DETECTED.\n"; break;
    case SIGSEGV: msg = "\n  ## ERROR: VARDO.A: SEGMENTATION VIOLATION DETECTED.\n"; break;
    default: break;
  }
  run_files_unlink_staged();  // an output being written never stays under a temporary name
  if (msg) write_str(2, msg);
  write_str(1, "\n  ## FATAL ERROR: VARDOA: INTERNAL ERROR \n");
  write_str(1, "\n  Thank you for using vardo.a \n\n");
  // The messages above go to the log while output is redirected; the original streams come back
  // only afterwards.
  if (g_redirected) {
    ::dup2(g_stdout_bak, 1);
    ::dup2(g_stderr_bak, 2);
  }
  ::_exit(13);
}

volatile sig_atomic_t g_nerror = 0;

// One registered array. The name holds up to 103 characters and a final NUL; the two pointers are
// compared or printed, not dereferenced here.
struct ForArr {
  char name[104];
  const void* first;
  const void* last;
};
ForArr g_arrays[500];
int g_nbrarr = 0;

// Formats into a fixed buffer and writes it with one write (the debug handler runs in signal
// context and must not wait on a stream).
template <class... A>
void say(const char* fmt, A... a) {
  char b[512];
  const int n = std::snprintf(b, sizeof b, fmt, a...);
  // snprintf returns the length the full text would need. For a 600-character text the buffer
  // holds 511 and a NUL, so 511 bytes are written.
  if (n > 0) write_all(1, b, std::size_t(n) < sizeof b ? std::size_t(n) : sizeof b - 1);
}

extern "C" void sighandler(int s) {
  g_nerror = g_nerror + 1;
  const int n = g_nerror;
  if (n < 10) say("  ## ERROR: SIGNAL %d RECEIVED\n", s);
  else if (n == 10) say("  ## NO MORE EXECPTIONS RAISED \n");
  const DbgInfo& dbg = vardoa_dbginfo();
  say("   occurs in routine %d \n", dbg.routine);
  say("   parameters p1 %d p2 %d \n", dbg.p1, dbg.p2);
  // Only routines 2 and 3 have p1 and p2 read as point numbers, and both arrays must be set.
  if ((dbg.routine == 2 || dbg.routine == 3) && dbg.coord && dbg.met) {
    for (int ip : {dbg.p1, dbg.p2}) {
      if (ip < 1) continue;
      // Point numbers start at 1, with 3 coordinates and 6 metric values per point: point 2 starts
      // at coord + 3 and met + 6. Numbers below 1 are skipped.
      const double* x = dbg.coord + 3 * std::size_t(ip - 1);
      const double* m = dbg.met + 6 * std::size_t(ip - 1);
      say(" Point %d [%le %le %le] Met [%le %le %le %le %le %le ]\n", ip, x[0], x[1], x[2], m[0], m[1],
          m[2], m[3], m[4], m[5]);
    }
  }
  say("  last key in function %d \n", dbg.key);
  say("  last values stored  %le %le %le \n", dbg.last[0], dbg.last[1], dbg.last[2]);
  say("  ... exiting vardo.a \n");
  ::_exit(1);
}

// The compare stops after length characters, so name needs no terminating NUL. A negative length
// counts as 0.
bool same_name(const char* stored, const char* name, long length) {
  return std::strncmp(stored, name, length < 0 ? 0 : std::size_t(length)) == 0;
}

}  // namespace

void vardoa_catchsignals(int flag) {
  // Any flag but 1 leaves both the signal handling and the buffering of standard output as they
  // were.
  if (flag != 1) return;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGILL, SIGFPE, SIGBUS, SIGSEGV}) std::signal(s, fEXIT);
}

void vardoa_guardinputs(const Parser& P) {
  // The old list is cleared before names are added, so inputs of an earlier run in the same
  // process do not linger.
  run_files_clear_inputs();
  run_files_begin_run();  // the files the run writes outside its outputs are its own
  run_files_keep_existing(P.verbosity >= 3);  // the debug dumps never replace a file that was there
  const std::string base = P.in ? P.in : "";
  // Every file the command line names, as given and with each ending a reader tries.
  for (const char* name : {P.in, P.met, P.sol, P.back, P.itp, P.source, P.dir, P.insert, P.metFrom, P.dist,
                           P.periodicSurf, P.periodicLine, P.cad, P.hooks}) {
    if (!name || !*name) continue;
    // This compares pointers, not text: it asks which option the loop is at. The same three
    // options are listed by word in vardoa_readsbeside, and the two must agree.
    const bool beside = name == P.back || name == P.metFrom || name == P.insert;
    for (const std::string& n : vardoa_readnames(name, beside)) run_files_guard_input(n);
  }
  // Without an input name base is empty, and just the fixed side-file names are guarded.
  for (const std::string& side : vardoa_sidefiles(base)) run_files_guard_input(side);
}

std::vector<std::string> vardoa_readnames(const std::string& value, bool beside) {
  // "sphere" gives sphere, sphere.meshb, sphere.mesh, sphere.solb and sphere.sol. The names are
  // candidates; whether they exist is not tested here.
  std::vector<std::string> names{value};
  for (const char* ending : {".meshb", ".mesh", ".solb", ".sol"}) names.push_back(value + ending);
  if (beside) {
    std::string ending;
    const std::string stem = gmf_mesh_base(value, &ending);
    // A value without a mesh ending needs nothing more, as its .solb and .sol names are already in
    // the list.
    if (!ending.empty())
      for (const char* metric : {".solb", ".sol"}) names.push_back(stem + metric);
  }
  return names;
}

bool vardoa_readsbeside(const char* word) {
  // The word is looked up first and the row it yields is compared, so the test does not depend on
  // the spelling passed in. An unknown word gives false.
  const char* row = vardoa_optionRow(word);
  if (!row) return false;
  for (const char* w : {"-back", "-met-from", "-insert"})
    if (std::strcmp(row, w) == 0) return true;
  return false;
}

std::vector<std::string> vardoa_sidefiles(const std::string& base) {
  std::vector<std::string> names{"adap.surf",      "adap.line",    "adap.vol",      "adap.metsurf", "body.surf",
                                 "bl.size",        "line.source",  "vardo.inp.file", "DEFAULT.adap", "complexity.dat"};
  // For base "wing" this adds wing.surf, wing.line, wing.vol, wing.body, wing.adap and wing.bl to
  // the ten fixed names.
  if (!base.empty())
    for (const char* ending : {".surf", ".line", ".vol", ".body", ".adap", ".bl"}) names.push_back(base + ending);
  return names;
}

void vardoa_refuselogoverinput(const char* logfile) {
  // Call this after vardoa_guardinputs, which supplies the names it checks, and before
  // vardoa_setlogfile, which empties an existing file on opening. An empty or null name passes.
  if (!logfile || !*logfile || !run_files_is_input(logfile)) return;
  std::printf("  ## ERROR: VARDO.A: THE LOG FILE %s IS A FILE THE RUN READS: IT IS NOT WRITTEN OVER \n", logfile);
  std::fflush(stdout);
  vardoa_invalidusage_();
}

void vardoa_setlogfile(const char* name, int* stdout_bak, int* stderr_bak) {
  char* file = dzp_mpilogfile(name);
  // Without a file name nothing is redirected and the caller's two backup variables are not
  // written.
  if (!file) return;
  // Text still buffered belongs to the old destination and must leave before the descriptors
  // change.
  std::fflush(stdout);
  std::fflush(stderr);
  *stdout_bak = ::dup(1);
  *stderr_bak = ::dup(2);
  // The copies are stored before the flag is raised, so a signal arriving in between does not make
  // the handler use unset descriptors.
  g_stdout_bak = *stdout_bak;
  g_stderr_bak = *stderr_bak;
  g_redirected = 1;
  // opened without waiting: a pipe no process reads is no log (ENXIO), where the open would hold
  // the run until one came; the log then blocks as a file would
  int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      ::close(fd);
      // Joins the failure path below: output stays where it was, with a warning. g_redirected
      // remains set, so vardoa_restoreIO still closes the two saved copies.
      fd = -1;
    }
  }
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  } else {
    std::fprintf(stderr, "  ## WARNING: VARDOA_SETLOGFILE: CANNOT OPEN LOG FILE %s \n", file);
  }
  // The name is a new[] array that this function owns, and it is released whether or not the open
  // succeeded.
  delete[] file;
}

void vardoa_restoreIO(const char*, int stdout_bak, int stderr_bak) {
  // Makes a second call, or one without a redirection, harmless to descriptors that are already
  // closed.
  if (!g_redirected) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // Cleared before the copies are closed, so a signal during the restore does not send the handler
  // to closed descriptors.
  g_redirected = 0;
  ::dup2(stdout_bak, 1);
  ::close(stdout_bak);
  ::dup2(stderr_bak, 2);
  ::close(stderr_bak);
}

extern "C" {

void clear_signal_(const double* coord, const void* second, const double* met) {
  std::signal(SIGABRT, sighandler);
  // Replaces the fEXIT handler for SIGFPE if vardoa_catchsignals ran earlier, since the last
  // installation wins; the other signals caught there keep theirs.
  std::signal(SIGFPE, sighandler);
  vardoa_dbgreset(coord, second, met);
}

void addarray_(const char* name, const void* first, const void* last, long length) {
  // Once 500 arrays are registered, further ones are ignored, and chkarray_ may later report them
  // as not found.
  if (g_nbrarr >= 500) return;
  ForArr& a = g_arrays[g_nbrarr];
  std::size_t n = length < 0 ? 0 : std::size_t(length);
  if (n > 103) n = 103;  // longer names are cut to what the entry holds
  std::memcpy(a.name, name, n);
  a.name[n] = '\0';
  a.first = first;
  a.last = last;
  ++g_nbrarr;
  std::fflush(stdout);
}

void chkarray_(const char* name, const void* first, const void* last, long length) {
  // Same cut as in addarray_: a 120-character name was stored as 103 characters and must be
  // compared over 103.
  const long cut = length > 103 ? 103 : length;
  for (const ForArr& a : g_arrays) {
    if (!same_name(a.name, name, cut)) continue;
    // The first entry with a matching name decides: equal bounds return silently, while any
    // difference is printed and ends the run with status 1. A name with no entry is only reported.
    if (a.first == first && a.last == last) return;
    const std::string nm(name, std::size_t(cut < 0 ? 0 : cut));
    if (a.first != first) std::printf("  ##### array %s  wrong ini pointer %p <> %p \n", nm.c_str(), a.first, first);
    if (a.last != last) std::printf("  ##### array %s  wrong end pointer %p <> %p \n", nm.c_str(), a.last, last);
    std::fflush(stdout);
    std::exit(1);
  }
  std::printf("array %.*s   not found \n", int(cut < 0 ? 0 : cut), name);
}

void printpointer_(const void* p) { std::printf(" pointer %p \n", p); }
}
