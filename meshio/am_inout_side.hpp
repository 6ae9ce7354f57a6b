// Side files that steer a run: lists of the surfaces, lines or domains to adapt, the surfaces that
// define bodies, per-surface values and line sources. Each reader opens its file, reads it whole
// and closes it; a missing file is never an error (lists select every entity, value readers change
// nothing); a file there that cannot be read (a pipe, a directory, a name too long) ends the run
// with the file code after a line naming it. A line holds at most kSideLineMost bytes: a longer
// line the reader reads ends the run with the file code after a line naming the file and the line,
// before the reader changes anything. "#" starts a comment; the first line that begins with no
// number ends a list (the lines after it are not read). Entity numbers run from 1; flags are 1
// (selected) or 0. A name given is the input mesh: its ".mesh"/".meshb" suffix is replaced by the
// reader's own (wing.meshb gives wing.surf); a null name goes straight to the fixed file. Ids out
// of range are reported with their line and skipped.
#pragma once
#include "support/cols.hpp"

// Most bytes of a line of a side file, its line break counted (the 2056-byte line buffer of these
// files with its ending zero).
inline constexpr int kSideLineMost = 2055;

// "name.surf" then "adap.surf"; "name.line" then "adap.line"; "name.vol" then "adap.vol": one id a
// line (a real may follow). Returns the number of accepted lines (an id given twice counts twice).
int readsurfname_(const char* name, int unused, int nsurf, Vec1<int> flags);
int readlinename_(const char* name, int unused, int nline, Vec1<int> flags);
int readvolname_(const char* name, int unused, int ndom, Vec1<int> flags);
// "name.body" then "body.surf": the surfaces of the bodies; readbodysurf3_ also takes the positive
// real after an id as that surface's value.
int readbodysurf2_(const char* name, int unused, int nsurf, Vec1<int> flags);
int readbodysurf3_(const char* name, int unused, int nsurf, Vec1<int> flags, Vec1<double> values);
// "adap.surf"; "adap.metsurf" (an id is selected only with a positive real after it).
int readsurf_(int unused, int nsurf, Vec1<int> flags);
int readmetsurf_(int unused, int nsurf, Vec1<int> flags);

// "body.surf" (readbodysurfname_: "name.body" first): lines "id role"; entry 3 of the record of
// surface id (4 integers a surface) takes the role; count the lines stored.
void readbodysurf_(int nsurf, Cols<int> records, int& count);
void readbodysurfname_(const char* name, int nsurf, Cols<int> records, int& count);
// "bl.size": "id value" for ids 2 .. nref.
void readblsize_(int nref, Vec1<double> values);
// "adap.surf" as per-surface values (every value -1 first) and its writer (the positive values).
void readsurfsource_(int unused, int nsurf, Vec1<double> values);
void writesurfsource_(int unused, int nsurf, Vec1<const double> values);

// "line.source": two free lines, the number of sources, then four lines a source (free; type and
// six reals; free; a count and up to 20 line numbers). At most `capacity` sources, 20 lines each.
void readlnsource_(int capacity, int& nsrc, Vec1<int> types, Vec1<int> counts, Cols<int> lines,
                   Cols<double> values);

// Retired entries: each prints its lines and ends the run with code 13.
[[noreturn]] void wrtdomainfile_();
[[noreturn]] void getcrossfaces_(int count);
[[noreturn]] void getcrossfaces2_(int count);
