// Signal catching, log redirection, and the kernel's debug aids (trace record, array registry).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/vardoa_dbgrec.hpp"  // the crash-report record the debug handler prints

// Installs the fatal-signal catcher when flag is 1: SIGINT, SIGQUIT, SIGTERM, SIGILL, SIGFPE,
// SIGBUS and SIGSEGV then end the run with its line on standard error, the internal-error message,
// the closing line and status 13.
void vardoa_catchsignals(int flag);

// Records every file the run reads (the files the options name, with the endings the readers try,
// and the side files) so that no debug dump is written over one of them; at verbosity 3 and above
// the dumps also keep every file that was there when the run started (meshio/run_files.hpp).
struct Parser;
void vardoa_guardinputs(const Parser& P);
// The side files a run reads when they are there: under fixed names, and after the input's base
// name `base` (the name given with "-in" without its ending; empty: the fixed names alone).
std::vector<std::string> vardoa_sidefiles(const std::string& base);
// The files a run reads for a file option's `value`: the name as given and with each ending a
// reader tries, and with `beside` (the mesh of "-back", "-met-from", "-insert") the metric read
// beside that mesh (its name without ".meshb" or ".mesh", then ".solb" or ".sol").
std::vector<std::string> vardoa_readnames(const std::string& value, bool beside);
// Whether the file option `word` ("-back", ...) reads a metric beside the mesh it names.
bool vardoa_readsbeside(const char* word);

// A log file that is one of the files recorded by vardoa_guardinputs would be truncated before it
// is read: "  ## ERROR: VARDO.A: THE LOG FILE <name> IS A FILE THE RUN READS: IT IS NOT WRITTEN OVER "
// and the usage code (15), before it is opened. Nothing for null or another file.
void vardoa_refuselogoverinput(const char* logfile);

// Sends standard output and error to the file `name` (created or truncated, mode 0666) when name
// is not null; the saved descriptors go to *stdout_bak and *stderr_bak.
void vardoa_setlogfile(const char* name, int* stdout_bak, int* stderr_bak);

// Undoes the redirection made by vardoa_setlogfile; nothing when none is in force.
void vardoa_restoreIO(const char* name, int stdout_bak, int stderr_bak);

extern "C" {
void clear_signal_(const double* coord, const void* second, const double* met);
void addarray_(const char* name, const void* first, const void* last, long length);
void chkarray_(const char* name, const void* first, const void* last, long length);
void printpointer_(const void* p);
}
