// The CAD definition of the older grid-generation input as the legacy output road uses it: the
// topology of its points, lines and surfaces, the boundary condition and body every line and point
// inherits from its surfaces, the line joining two points and the boundary-first renumbering.
//
// Lines and surfaces come as record stores: record k starts where record k - 1 ends (`next` of
// k - 1, record 1 at 1) and reads (type, n, e1 .. en). A line of type 6 is composite, its entries
// signed line numbers (negative: run from its last point to its first); any other line is a
// polyline of CAD points e1 .. en. A surface lists signed lines, some types followed by parameters.
// Incidence lists come in pointer-and-list form: the items of entity p are list(ptr(p) + 1) ..
// list(ptr(p + 1)), ptr(1) = 0. `dbugf` switches the debug lines on (0: off). Entities from 1.
//
// The plain stops (an incidence list longer than its capacity, composite lines that lead back to
// themselves) print their lines and end the run with code 13.
#pragma once

#include "support/cols.hpp"

inline constexpr int kCadComposite = 6;  // line type of a chain of other lines

// One record store of `count` items.
struct CadStore {
  int count = 0;
  Vec1<const int> def;   // the records
  Vec1<const int> next;  // per item, the position just past its record
  int start(int k) const { return k == 1 ? 1 : next[k - 1]; }
  int type(int k) const { return def[start(k)]; }
  int size(int k) const { return def[start(k) + 1]; }
  int entry(int k, int i) const { return def[start(k) + 1 + i]; }
  bool composite(int k) const { return type(k) == kCadComposite; }
};

// The first and last CAD point of line iline, through composite lines (each level descended prints
// " sub-polyline for iline= "). More than `lines.count` levels stops the run.
void lineendpo_(const CadStore& lines, int iline, int& ip1, int& ip2);

// Active lines (lactl 1, else 0): those a surface lists (leading lines of types 9 and 10 excepted,
// which make a line inactive), and those no surface and no kind-2 `srev` record names. srev holds
// nsrev - 1 records of 3 integers. Prints the count of active lines.
void idactli_(const CadStore& lines, const CadStore& surfs, Vec1<int> lactl, int nsrev, Cols<const int> srev,
              int& nactl);
// Lines at points (npol1 = npoli + 1 pointers, room mlsup): every line once for each of its ends.
void filisup_(int mlsup, int npol1, const CadStore& lines, Vec1<int> lsup1, Vec1<int> lsup2, int& nlsup);
// Surfaces at points (each at most once a point), with the composite owner of each line in lcomp;
// mark and list: npoli integers of work.
void fisusup_(int mssup, int npoli, const CadStore& lines, const CadStore& surfs, Vec1<int> mark, Vec1<int> list,
              Vec1<int> lcomp, Vec1<int> ssup1, Vec1<int> ssup2, int& nssup, int dbugf = 0);
// Surfaces at lines (once for every path by which a surface reaches the line).
void fisusul_(const CadStore& lines, const CadStore& surfs, Vec1<int> lcomp, int mssul, Vec1<int> ssul1,
              Vec1<int> ssul2, int& nssul);
// Frame numbering of the points that start or end an active polyline, in line order.
void ggfrmpli_(int npoli, const CadStore& lines, Vec1<const int> lactl, Vec1<int> lpfrm);

// The whole topology, the steps above in order, and lpinv the inverse of lpfrm. The srev records
// (3 integers each, nsrev - 1 of them, room msrev, not read) come with their reals rsrev (7 a
// record, not read).
void caddastru_(int npoli, int npol1, int nline, int nlin1, int nstol, int nsurf, int nsur1, int nstos,
                const int* lindef, const int* linnext, int* lactl, const int* srfdef, const int* srfnext, int* lpfrm,
                int* lpinv, int* lcomp, int mlsup, int* lsup1, int* lsup2, int& nlsup, int mssup, int* ssup1,
                int* ssup2, int& nssup, int mssul, int* ssul1, int* ssul2, int& nssul, int msrev, int nsrev,
                const int* srev, const double* rsrev, int dbugf = 0);

// Boundary-condition triples (kind, value, body), 3 integers an entity. linbc and poibc: records
// (entity, kind, value, body), nlinbc - 1 and npoibc - 1 of them. srfbc: 4 integers a surface.
// bcmode 1 selects the first precedence rules. bodkind: the kind of every body in entry 1 of
// columns of leading dimension ldbod.
void gtblin_(const CadStore& lines, const CadStore& surfs, Cols<int> blina, int nlinbc, Cols<const int> linbc,
             Cols<const int> srfbc, int bcmode, int dbugf = 0);
void gtbenp_(int npoli, const CadStore& lines, Cols<int> benpa, int npoibc, Cols<const int> poibc,
             Cols<const int> blina, int bcmode, int dbugf = 0);
void gtbodylin_(const CadStore& lines, const CadStore& surfs, Cols<int> blina, int nlinbc, Cols<const int> linbc,
                Cols<const int> srfbc, Cols<const int> bodkind, int dbugf = 0);
void gtbodyendp_(int npoli, const CadStore& lines, Cols<int> benpa, int npoibc, Cols<const int> poibc,
                 Cols<const int> blina, Cols<const int> bodkind, int dbugf = 0);
// The body merge: body b of kind kb offered to the current body c of kind kc.
void constrbod_(int b, int kb, int c, int kc, int& res);

// The first line (lowest number) joining p1 and p2 in either order: ierr 0; else line 0, ierr 1.
void filippn_(const CadStore& lines, Vec1<const int> lsup1, Vec1<const int> lsup2, int p1, int p2, int& line,
              int& ierr);
// The nfix points of the fixed list (entry 1 of each column) numbered first, then the points of
// the m face slots, slot by slot; faces (m slots), records (3 points) and the coordinates (ndimn a
// point) rewritten. A numbering that does not end at npoin: the message, ierr 1, nothing rewritten
// but lpnew and the fixed list. work: npoin doubles.
void renubou_(int ndimn, int m, int nfix, int npoin, int nface, int nrec, Cols<int> faces, Cols<int> recs,
              Cols<int> fixed, Vec1<int> lpnew, Cols<double> coord, double* work, int& ierr);
