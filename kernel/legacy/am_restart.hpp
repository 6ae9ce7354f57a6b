// Names and writers of the flow-solver domain files of the older grid-generation road.
//
// A name is an 80-character field padded with blanks; a file is named by the field without its
// trailing blanks. restopen_ builds the name of a file kind (iftyp -2..16) with a file number
// (-1: the base alone; 0..9999: a point and four digits; -2 for kind 0: "vardo.out.doma"), a
// process suffix ".pNNNN" when the run has several processes and the kind allows it, and a run
// suffix ".n" for run numbers 1..9, and opens it for writing on a unit of the road's record.
//
// oufielu_ writes the domain file as unformatted records, oufielf_ as formatted text; both take the
// same 33 values (after the road's record):
//   irun ndimn nnode iremi nbint nbrea nextra ldunk nturb ldtur ndiag lddia ntype ispec iuadv iswtu
//   iftyp npoin nelem nboun intmat(nnode, nelem) iremv(iremi, nelem) ielem(nelem) bint(nbint, nboun)
//   coord(ndimn, npoin) unkno(ldunk, npoin) turb(ldtur, npoin) diag(lddia, npoin)
//   breal(nbrea, nboun) itime time igrid ifile
// Unknown rows: 1..ndimn + nextra; for ntype 6 also rows 12..17; the ispec rows start at 13 for
// ntype 2, 12 for 3..5 and 18 otherwise, the iuadv rows follow them. Turbulence values are written
// for iswtu 4 (oufielf_ also for 40 and 41), diagnostics for ndiag >= 2. igrid 0 writes the flow
// state only. Every stop ends the run with code 13 after its lines, before the file is opened.
#pragma once

#include "kernel/legacy/am_fio.hpp"

inline constexpr int kNameLen = 80;

// Ends the run after an error of the legacy road (code 13; nothing more is printed).
[[noreturn]] void stop_vardo_();

// len: the position of the last character of the 80-character field that is not a blank (0: none).
void nameleng_(const char* name, int& len);

// name (80 characters, out): the base without its trailing blanks, then ".pNNNN" (process iproc)
// when nproc >= 2, then ".n" when irun is 1..9. The second form adds no process suffix.
void formfname_(char* name, const char* base, int iproc, int nproc, int irun);
void formfname_(char* name, const char* base, int irun);

// Builds the name (above) and opens it on `unit`, iform 1 unformatted, 0 formatted. Refused, with
// the error lines: a kind outside -2..16, a form other than 0 or 1, a file number outside -1..9999
// (-2 allowed for kind 0), a process number outside 0..9999, a run number above 9.
void restopen_(LegacyRoad& road, int unit, int ifile, int iform, int iftyp, int irun);

void oufielu_(LegacyRoad& road, int irun, int ndimn, int nnode, int iremi, int nbint, int nbrea, int nextra,
              int ldunk, int nturb, int ldtur, int ndiag, int lddia, int ntype, int ispec, int iuadv, int iswtu,
              int iftyp, int npoin, int nelem, int nboun, const int* intmat, const int* iremv, const int* ielem,
              const int* bint, const double* coord, const double* unkno, const double* turb, const double* diag,
              const double* breal, int itime, double time, int igrid, int ifile);
void oufielf_(LegacyRoad& road, int irun, int ndimn, int nnode, int iremi, int nbint, int nbrea, int nextra,
              int ldunk, int nturb, int ldtur, int ndiag, int lddia, int ntype, int ispec, int iuadv, int iswtu,
              int iftyp, int npoin, int nelem, int nboun, const int* intmat, const int* iremv, const int* ielem,
              const int* bint, const double* coord, const double* unkno, const double* turb, const double* diag,
              const double* breal, int itime, double time, int igrid, int ifile);
