// The files of a run as the GMF library opens them for writing.
//
// Inputs and the run's own files: support/vardoa_ownfiles.hpp, which this header includes.
//
// Outputs: while a StagedOutputs scope is alive, each file opened for writing is written under a
// temporary name in its own folder and appears under its name only when the scope commits (a
// rename, so that a reader finds the whole file or none). A scope left without committing (a
// failed write, a failed final check, a fatal exit) removes its temporary files; so do the catchers
// of SIGINT and SIGTERM that the scope installs while the default action is in force (they then
// end the process the default way) and the program's own fatal-signal catcher, through
// run_files_unlink_staged. A name that exists and is not a regular file (a device) is written in
// place: a rename would replace it.
#pragma once
#include <cstdio>
#include <string>

#include "support/vardoa_ownfiles.hpp"

// Opens `name` for writing as the GMF library does (`mode` "wb"; "w" or "w+" for the text writers),
// under a temporary name while outputs are staged. The run's own files (an OwnNamedFiles scope, or
// the debug dumps of a run under way) are guarded as support/vardoa_ownfiles.hpp says. Null, with
// errno set, when the file cannot be created; null with errno EEXIST when it is refused, an input of
// the run or a file of the user's (its line is printed here, run_files_refused tells it).
std::FILE* run_files_open_write(const std::string& name, const char* mode = "wb");

// Whether `name` was opened for writing under a temporary name that a live scope holds: until the
// commit, the file under the name itself is whatever was there before.
bool run_files_is_staged(const std::string& name);

// Removes every temporary file of the staged outputs. Async-signal-safe: calls unlink alone.
void run_files_unlink_staged();

class StagedOutputs {
 public:
  // With `own`, the scope stages the run's own files, fixed names or names made from an input's (a
  // domain split's pieces, "cunit.meshb"), as support/vardoa_ownfiles.hpp guards them: a link, a
  // pipe, a file the run reads under such a name is refused with an ERROR line of `own`, on every
  // thread that writes while the scope is the innermost, and a file takes its own name at the commit.
  explicit StagedOutputs(const char* own = nullptr);
  ~StagedOutputs();
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;
  // Gives each file written since the scope began its name, in the order they were opened. False,
  // after a line naming the file and the system's reason, when a rename fails; the files not yet
  // renamed are then removed.
  bool commit();
  // The same, unless a run holds its outputs (HeldRunOutputs): the files are then handed to the
  // hold, which names them once the run's other outputs are written. True when handed.
  bool commit_with_run();
};

// A run's hold on the outputs its stages commit: while one lives, StagedOutputs::commit_with_run
// hands its files here; commit() names them (false after a line naming the file that failed, the
// others removed), and the end of the hold removes those it did not name.
class HeldRunOutputs {
 public:
  HeldRunOutputs();
  ~HeldRunOutputs();
  HeldRunOutputs(const HeldRunOutputs&) = delete;
  HeldRunOutputs& operator=(const HeldRunOutputs&) = delete;
  bool commit();
};
