// The one guard of the files a run writes under names it picks itself, and the record of the files
// it reads, which no write of the run ever replaces.
//
// Inputs: the driver names every file the run reads before any work (run_files_guard_input); a
// file opened for writing that is one of them, compared by device and inode so that a link or
// another spelling of the name is caught too, is not opened: the first refusal of each file prints
// one line naming it, the writer returns false and the run goes on or ends as its caller decides.
//
// The run's own files are the names a run picks itself: fixed names ("blstats.dat",
// "body-edge.meshb", "vardoa_ucad.c", the debug dumps) and names it makes from an input's
// ("<input>.bl.mesh"), as against the outputs the user names ("-out", "-itp", "-logfile"), which the
// staged outputs write (meshio/run_files.hpp). Under such a name the user may have put anything, and
// nothing of the user's is ever written:
// - a symbolic link is never written through (the open refuses a link on the final component, so
//   that one planted between the look and the open is refused too);
// - a name that is a pipe, a device or a socket is not written, and the open never waits on a
//   pipe (a directory under the name fails the open with the system's reason, which the writer
//   prints);
// - a file the run reads is not written over.
// A regular file of the name that is none of these is taken for an earlier run's, so that a second
// run in the same folder writes its files as the first did: it is replaced. Two exceptions keep a
// file the user may have made: the debug dumps of "-v 3" and above keep a file that was in the
// folder before the run (run_files_keep_existing), and "-wucad" keeps a "vardoa_ucad.c" that is not
// its template (a source the user edits; cad/vardoa_ucad.cpp). Each refusal prints one line, once
// per file during a run:
//   "  ## <WARNING|ERROR>: <who>: <name> IS A SYMBOLIC LINK: NOT WRITTEN THROUGH "
//   "  ## <WARNING|ERROR>: <who>: <name> IS A PIPE, NOT A REGULAR FILE: NOT WRITTEN " (A DEVICE, A SOCKET)
//   "  ## <WARNING|ERROR>: <who>: <name> IS A FILE THIS RUN READS: NOT WRITTEN OVER "
// (a debug dump: "  ## WARNING: VARDO.A: <name> IS A FILE THIS RUN READS: ITS DEBUG DUMP IS NOT
// WRITTEN " and "... WAS THERE BEFORE THE RUN: IT IS KEPT, ITS DEBUG DUMP IS NOT WRITTEN "), and the
// open returns null with errno EEXIST.
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <string>

// Records the file `path` names (nothing when it does not exist) as one the run reads.
void run_files_guard_input(const std::string& path);
// Forgets every recorded input and refusal, and ends the run (a new run in the same process).
void run_files_clear_inputs();
// Whether `path` names a recorded input (the same file, whatever its name).
bool run_files_is_input(const std::string& path);
// Whether `a` and `b` name one existing file, compared as the inputs are (a link or another
// spelling of the name is the file it leads to); false when either does not exist.
bool run_files_same_file(const std::string& a, const std::string& b);

// Existing files: while on, a debug dump (or a file opened for writing directly outside a run) that
// was there when this was turned on and that nothing has written since (its change time is older)
// is kept: the first refusal of each prints one warning naming it, and it is then guarded like an
// input. The driver turns it on for a run whose verbosity writes the debug dumps (3 and above); off
// forgets the time.
void run_files_keep_existing(bool on);

// From now until run_files_clear_inputs a run is under way: the files it opens for writing outside
// a staged scope (the debug dumps) are its own files.
void run_files_begin_run();

// Whether a write of `name` was refused with its line printed (an input of the run, a file kept, a
// link, no regular file): the writers say nothing more. A name only the run's reads took (an input
// under a name the run could have written, never opened for writing) is none.
bool run_files_refused(const std::string& name);

// Opens the run's own file `name` for writing (`mode` "w", "wb", "w+" or "a", appended to and
// never emptied), under the rules above; `who` names the writer in the refusal line, an ERROR line
// unless `warning`. Null with errno EEXIST when refused (the line is out), with the system's errno
// when it cannot be created (no line: the caller names the file).
std::FILE* run_files_open_own(const std::string& name, const char* who, const char* mode = "w", bool warning = false);

// Whether the run may put its own file under `name` by renaming one there: nothing is there, or a
// regular file that is not an input. False after the refusal line (a directory there is refused
// too, "... IS A DIRECTORY, NOT A REGULAR FILE: NOT WRITTEN ").
bool run_files_own_free(const std::string& name, const char* who, bool warning = false);

// While one lives on a thread, the files opened there for writing through the GMF library and the
// text writers (meshio/run_files.hpp) are the run's own files, refused as run_files_open_own refuses
// them, with lines of `who` (WARNING lines when `warning`); inside a staged scope such a file is
// still written under a temporary name and takes its name at the commit: the name itself, never
// what a link put there since leads to.
class OwnNamedFiles {
 public:
  explicit OwnNamedFiles(const char* who = "VARDO.A", bool warning = true);
  ~OwnNamedFiles();
  OwnNamedFiles(const OwnNamedFiles&) = delete;
  OwnNamedFiles& operator=(const OwnNamedFiles&) = delete;

 private:
  const char* who_;
  bool warning_;
  int depth_;
};

// ---- for the GMF library's opener (meshio/run_files.cpp) -----------------------------------------

// How a file opened for writing now is to be guarded: as the run's own file (an OwnNamedFiles scope
// on this thread, or a run under way and no staged scope: a debug dump) or not.
struct OwnWrite {
  bool own = false;
  const char* who = "VARDO.A";
  bool warning = true;
  bool dump = false;  // a debug dump: a file there before the run is kept
};
OwnWrite run_files_own_write(bool staged);
// The run's own file opened in place, or looked at before it is staged (true: it may be), as `w`.
std::FILE* run_files_open_own_as(const std::string& name, const char* mode, const OwnWrite& w);
bool run_files_own_free_as(const std::string& name, const OwnWrite& w);
// A file opened for writing directly that is not the run's own: true (after its line, once) when it
// is an input or a file kept (`st` as stat gives it).
bool run_files_direct_refused(const std::string& name, const struct stat& st);
