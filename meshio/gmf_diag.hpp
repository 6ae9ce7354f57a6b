// Why a GMF file that exists cannot be opened for reading: the readers print it beside their "NOT
// FOUND" line, so that a user can tell a missing file from a damaged one.
#pragma once
#include <string>

// Empty when the file does not exist or opens as a GMF file; otherwise one line of text: the
// system's reason, an empty file, the header's byte-order code, version or dimension, or the
// keyword and byte position where the keyword index stops (a section that runs out of the file,
// a count that does not fit it, a count that is not a number).
std::string gmf_unreadable_reason(const std::string& name);

// Prints, on standard error, "  ## ERROR: MESH DATA FILE <file> IS INVALID: <reason> \n" for each
// of <base>.meshb and <base>.mesh (or <base> itself when it has a mesh ending) that exists and does
// not open; true when it printed one.
bool gmf_explain_mesh(const std::string& base);

// What a reader says when no file of a mesh name opens: why each file that exists cannot be read,
// or, when none exists, "  ## ERROR: MESH DATA FILE <base>.mesh[b] NOT FOUND ! \n" (standard error).
void gmf_refuse_mesh(const std::string& base);
