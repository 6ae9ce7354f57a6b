// The program entry's services: capability queries, integer-size check, banner and command-line echo.
#pragma once
#include <string>

// Answers "-has-egadslite" / "-has-egads" when one of them is the first argument: prints the
// answer and ends the process with status 0. Returns otherwise.
void vardoa_embedoptions(int argc, char** argv);

// Ends the run with code 16 when the kernel's default integer is not 4 bytes.
void vardoa_checkcompil();

// The 23-line banner on standard output.
void vardoa_welcome();

// "\n  Command line: " then every word framed by one blank, then an empty line.
void vardoa_commandLine(int argc, char** argv);

// One line naming the option a run lacks and a command that has it: "<lead>: ADD <option>, FOR
// EXAMPLE: vardo.a <example> " (lead null: the line starts with "  ## ADD").
void vardoa_addOption(const char* lead, const char* option, const std::string& example);

// One warning line for each option given without the option it needs to act: boundary-layer sizes
// without a wall ("-bl-surf-ids"), "-npart" without "-parallel" or "-nproc"; and one for a layer data
// file ("-bl-data", or DEFAULT.vrent beside a layer run), which vardo.a does not read.
struct Parser;
void vardoa_warnOptionPairs(const Parser& P);

// Joins `count` words with no separator into `out` (emptied first).
void vardoa_copycommandLine(int count, char** words, std::string& out);

// Runs the program on an argument vector and returns its exit status; everything a run does
// between its start and its end (the return point included) happens inside.
int vardoa_main(int argc, char** argv);
