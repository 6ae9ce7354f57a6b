// Periodic conditions between two surfaces or two lines: the reader of a condition file into the
// periodic-condition store of the mesh record, and the kernel's two routines that read it back.
//
// Store of one kind (surfaces or lines): nref references with 4 int32 each (entry 1 the number of
// the last condition naming the reference, 0 when none), and at most nref conditions of 3 int32
// (ref1, ref2, type 1 translation / 2 rotation) and 6 doubles (translation vector; or a point of
// the axis and the unit axis times the angle in radians).
//
// File: one condition a line, "ref1 ref2 1 tx ty tz" or "ref1 ref2 2 px py pz ax ay az angle"
// (degrees); "#" starts a comment line; the list ends at the first line that does not begin with
// a number.
#pragma once
#include "support/cols.hpp"

struct msh;

// Reads `path` (kind non-zero: surfaces, zero: lines) into the store given by its arrays; ncond
// receives the number of conditions. The file is opened as every file a run reads (a regular
// file only, never waiting, no longer than the memory): false, with errno, when it does not open
// (nothing changed, nothing printed). Rejected lines print an error line with their line number
// and a reason; reading goes on. Conditions beyond the store's capacity (nref) are refused the same
// way, and so is a line that ends the list (no number first), a blank line followed by further
// lines, or a line longer than kSideLineMost bytes (the lines after these are not read). After any refused line false with errno EBADMSG (ERANGE when
// each refused line names a reference beyond nref), and false with ENODATA for a file that defines
// no condition (the conditions read are stored either way).
// The last argument is not used.
bool readperiosurfname_(const char* path, int kind, int nref, Cols<int> records, int& ncond, Cols<int> condi,
                        Cols<double> condr, void* unused = nullptr);

// The store of a kind in the mesh record: kind 1 surfaces, 0 lines.
struct PeriodicStore {
  int nref = 0;
  int* records = nullptr;  // 4 per reference
  int* ncond = nullptr;    // number of conditions
  int* condi = nullptr;    // 3 per condition
  double* condr = nullptr; // 6 per condition
};
PeriodicStore vardoa_periodicStore(msh& mesh, int kind);
// Reads a condition file into the record's store of that kind (nothing for a null record or an
// unallocated store). The user named the file: one that does not open (missing, a directory, a
// pipe, a device, longer than the memory), that holds a line refused or that defines no condition
// is named with the reason and ends the run with code 14, as a run without its conditions is not
// the one asked for; one whose refused lines each name a reference the mesh does not have ends
// with the usage code (15), as every list naming surfaces or lines does.
void vardoa_readPeriodic(msh* mesh, const char* path, int kind);

// Number of stored conditions of a kind (0 lines, 1 surfaces, anything else 0); 0 for a null or
// uninitialised record.
void getnumberofperiodiccdt_(const msh* mesh, int kind, int& count);
// Copies the store of a kind into the kernel's arrays when nref equals the record's number of
// references of that kind and capacity holds its conditions; otherwise copies nothing.
void getperiodiccdt_(const msh* mesh, int kind, int nref, Cols<int> records, int capacity, Cols<int> condi,
                     Cols<double> condr);
