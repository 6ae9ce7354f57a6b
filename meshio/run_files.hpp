// The files of a run as the GMF library opens them for writing.
//
// Inputs: the driver names every file the run reads before any work (run_files_guard_input); from
// then on a file opened for writing directly (the debug dumps, which have fixed names) that is one
// of them, compared by device and inode so that a link or another spelling of the name is caught
// too, is not opened: the first refusal of each file prints one warning naming it, the writer
// returns false and the run goes on.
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

// Records the file `path` names (nothing when it does not exist) as one the run reads.
void run_files_guard_input(const std::string& path);
// Forgets every recorded input (a new run in the same process).
void run_files_clear_inputs();
// Whether `path` names a recorded input (the same file, whatever its name).
bool run_files_is_input(const std::string& path);
// Whether `a` and `b` name one existing file, compared as the inputs are (a link or another
// spelling of the name is the file it leads to); false when either does not exist.
bool run_files_same_file(const std::string& a, const std::string& b);

// Existing files: while on, a file opened for writing directly that was there when this was turned on
// and that nothing has written since (its change time is older) is kept: the first refusal of each
// prints one warning naming it, and it is then guarded like an input. The driver turns it on for a
// run whose verbosity writes the debug dumps (3 and above); off forgets the time.
void run_files_keep_existing(bool on);

// Opens `name` for writing as the GMF library does ("wb"), under a temporary name while outputs
// are staged. Null, with errno set, when the file cannot be created; null with errno EEXIST when
// it is an input of the run (the warning is printed here).
std::FILE* run_files_open_write(const std::string& name);

// Whether `name` was opened for writing under a temporary name that a live scope holds: until the
// commit, the file under the name itself is whatever was there before.
bool run_files_is_staged(const std::string& name);

// Removes every temporary file of the staged outputs. Async-signal-safe: calls unlink alone.
void run_files_unlink_staged();

class StagedOutputs {
 public:
  StagedOutputs();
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
