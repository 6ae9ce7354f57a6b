// The command-line parser that fills the option record of a run.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "support/vardoa_optrec.hpp"

// Fills P (after vardoa_IniParser) from one line of text: words are cut at blanks and read from the
// first word on. No input-name cut, default output name, help or `noSort`/`mpi` step. A text of more
// than 128 words, or with a word no row takes (vardoa_refuseUnknownOption), is refused as an invalid
// usage (code 15), with a line naming the count or the word.
void vardoa_ParseString(Parser* P, const char* text);
// The option text of a call `call` on a mesh the caller holds (the library's handle), read as above,
// but a file option (read or written, "-bl-data" and "-ucad" among them) or a word that ends the run
// ("-wucad") that `files` does not name (by its row's first word), and an option that picks a road
// such a call never runs ("-prepro", "-blprepro", "-parallel", "-npart", "-gen3d", "-pk", "-reeb",
// "-exit-source", ...), is refused where it stands, before it acts, with the usage code (15) and the
// line "  ## ERROR: VARDO.A: PARSER: OPTION <word> IS NOT TAKEN BY <call>, WHICH ... ": the call
// reads and writes no file but those it names, runs its own road, and would run without them (a
// road's option given its default, "-npart 0", asks no road and is taken).
void vardoa_ParseString(Parser* P, const char* text, const char* call, std::initializer_list<const char*> files);

// The command-line parser of the entry: defaults, the option walk from words[1], the input-name
// cut and default output name "<in>.o", `noSort` with "-prepro"/"-bl-prepro", and `mpi`. With
// neither "-in" nor "-cad" it calls `help` (vardoa_help when null) and ends the run with code 3;
// "-wucad" writes the plug-in template and ends the run with code 3. Returns the number of
// message-passing processes minus one (0 in this program).
int vardoa_Parser(int count, char** words, Parser* P, int (*help)() = nullptr);
// The same walk; `unknown` receives the position of the first word no row takes (below), -1 when
// there is none. The caller refuses it with vardoa_refuseUnknownOption once the words' own warnings
// are out.
int vardoa_Parser(int count, char** words, Parser* P, int (*help)(), int* unknown);
// The same parse for a launch of the library, which runs nothing without an input: no help and no
// end of the run when the words name neither "-in" nor "-cad" (the record's `in` stays null), the
// other steps as above. A value refused still ends the parse with the usage code (15).
int vardoa_ParserOfLaunch(int count, char** words, Parser* P, int* unknown);
// The usage code (15) and one line when `unknown` is a position of `words`, nothing for -1: a word no
// row takes must not leave a run made without it (where the walk warns and goes on).
// - A word that reads as an option that no row knows: "  ## ERROR: VARDO.A: PARSER: UNKNOWN OPTION
//   <word> ". The words that read as options are those that begin with a dash, "-" or one of the
//   Unicode dashes and minus signs (after no-break or zero-width spaces, if any); the line names the
//   option the word likely meant, when its dashes made one "-", its letters lower case and a value
//   joined by "=" cut off name one: "UNKNOWN OPTION --hmax (THE OPTION IS WRITTEN -hmax) ".
// - A file option given a second time (whose guard keeps the first name, "-bl-data" among them):
//   "OPTION -out GIVEN TWICE: A RUN TAKES ONE "; a file option after the one it excludes, in either
//   order: "-met-from IS NOT TAKEN WITH -met: ONE METRIC A RUN " ("-met IS NOT TAKEN WITH
//   -met-from: ..."), "-dist IS NOT TAKEN WITH -cad " ("-cad IS NOT TAKEN WITH -dist ").
// A value the table gives as the option's default (the record's own value before any word, "-rmax
// -1", "-hmin 0") is taken whatever else its row refuses.
// - Any other word: "\"<word>\" IS NO OPTION NOR THE VALUE OF ONE " (a value after a switch, a
//   second value, "-htar 0").
void vardoa_refuseUnknownOption(char** words, int unknown);

// The option walk over words[first] .. words[count - 1]; nothing when first >= count.
void vardoa_Parser0(int first, int count, char** words, Parser* P);

// 1 when the word is present and does not begin with '-', else 0.
int isParameter(const char* word);

// Appends one printf-formatted warning to P's deferred warnings; a message that does not fit whole
// is counted in `droppedWarnings` instead. Nothing when P or its buffer is null.
void vardoa_pprintf(Parser* P, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the deferred warnings ("\n%s") and, when some were dropped, the line with their number.
void vardoa_errorParser(const Parser* P);

// Prints the banner and the help text on standard output; returns the result of flushing it.
int vardoa_help();

// Whether the word is an option of the table whose value names a file the run reads (the input,
// the metric, the background ... "-bl-data", "-ucad"; not "-out" nor "-logfile").
bool vardoa_optionReadsFile(const char* word);

// The name given with "-in" as the run takes it: without its ending ".meshb", ".mesh", ".solb" or
// ".sol", only where it ends the name.
std::string vardoa_inputBase(const char* named);

// The number of distinct option words of the table.
int vardoa_parserWordCount();

// The option words of the table, one entry per row (the row's words, aliases after the first), in
// the order of the table.
std::vector<std::vector<std::string>> vardoa_parserWords();

// The first word of the table's row that `word` names (an alias gives its row's first word), or
// null when no row knows it.
const char* vardoa_optionRow(const char* word);
