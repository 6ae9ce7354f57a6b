// The files the metric tool writes under fixed names in the working folder ("debug.txt",
// "met.p1.sol", "essai.sol", "Test.meshb"): the user did not name them, so they are guarded as the
// run's own files (support/vardoa_ownfiles.hpp): a link, a device or a pipe found under such a name
// is left as it is and the file is not written (one warning naming it); a regular file of that name
// is replaced.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// True when `name` may be written by the tool: it does not exist or is a regular file. Otherwise
// prints "  ## WARNING: ZIVAVAVA: <name> IS A SYMBOLIC LINK: NOT WRITTEN THROUGH " (or "... IS A
// PIPE, NOT A REGULAR FILE: NOT WRITTEN ", a device) and gives false.
bool qwk_fixedNameFree(const std::string& name);

// A text file of fixed name opened for writing (truncated), never through a link: null after the
// warning of qwk_fixedNameFree, or after "  ## WARNING: ZIVAVAVA: CANNOT WRITE <name>: <reason> ".
std::FILE* qwk_openFixed(const std::string& name);

// Writes a file of fixed name through `write`, which receives a fresh temporary name in the same
// folder with the same ending (so that the GMF writers choose the same format) and returns true
// when the file is whole; the temporary file then takes the name by a rename, which replaces a
// link planted meanwhile instead of following it. False, with the temporary file removed, when the
// name is not free, the temporary file cannot be made, `write` fails or the rename fails (each with
// its line).
bool qwk_writeFixed(const std::string& name, const std::function<bool(const std::string&)>& write);
