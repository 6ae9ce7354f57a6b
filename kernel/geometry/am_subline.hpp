// Re-discretisation of a boundary line in the metric: a new ordered vertex list from the line's
// first to its last vertex whose consecutive metric lengths are as equal as possible and close to
// 1, the new vertices appended to the point and boundary-point arrays with their coordinates,
// metrics, records and localisation on the background line and surface; the same for the second
// line of a periodic pair, rebuilt from the images of the first line's new vertices; the growth
// law that places a given metric length on a segment; metric lengths of vertex chains.
//
// Records of a line vertex during line remeshing: bconi = (vertex, background germ vertex,
// background line edge that hosts it, type 1, line reference, background face that hosts it (0
// none)); bconr = (parameter on its CAD edge, parameter on the line's cubic spline, unit normal).
// Every line vertex is expected to have a boundary point; one without ends the run (code 13).
//
// Output lists of one line: the new vertex list w(1..p) (w(1) and w(p) the line's end vertices)
// and the old-segment index of each entry but the last: 1 for w(1), k for a kept old vertex v(k),
// k - 1 for a new vertex made on the old edge (v(k-1), v(k)); 0 for a new vertex of a periodic
// image. Both lists hold `mlinp` entries and every append is checked against that capacity.
//
// `ierr` is not cleared on entry: it is 1 after a capacity failure (the call returns at once, the
// vertex being made when the point arrays overflow is not kept), otherwise the outcome of the
// last background-line localisation (0 located, 1 not); a line without new vertex leaves it as the
// caller set it.
#pragma once

#include "kernel/locate/am_locline.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The mesh's points as the re-discretisation sees them (views on the caller's arrays). New
// vertices are numbered npoin + 1, ... and boundary points npoib + 1, ...; both counts grow.
struct LinePoints {
  int mpoin = 0, mboun = 0;  // capacities of the point and boundary-point arrays
  int npoin = 0, npoib = 0;  // their counts
  Cols<double> coord{nullptr, 3};
  Vec1<int> base;   // point germs (0 for a new vertex)
  Vec1<int> prow;   // per point: the line-edge row through which it was reached (0 for a new vertex)
  Vec1<int> lpoib;  // boundary-point number of each point
  Cols<int> bconi{nullptr, 6};
  Cols<double> bconr{nullptr, 5};
  Cols<double> met1{nullptr, 6}, met2{nullptr, 6}, met3{nullptr, 6};  // lengths are measured in met3;
                                                                      // an absent array is skipped
  Vec1<int> colpoi;  // 0 for a new vertex
  Vec1<int> gerbk;   // per point: a background tetrahedron near it
  Vec1<int> pmark;   // 0 for a new vertex
};

// The background the new vertices are localised on: its line data, its surface (face records:
// entries 1-3 the vertices, entry 4 the owning background tetrahedron), and the visit stamps of
// the walks (per background vertex, line edge and face) with their counter.
struct LineBack {
  BackLines lines;
  LocSurface surf;
  int isurloc = 0;  // > 0: new vertices are localised on the background surface
  StampCounter* counter = nullptr;
  Vec1<int> vstamp, estamp, fstamp;
};

// The line being rebuilt.
struct LineIn {
  int m = 0;               // number of entries of v (>= 2; a closed line repeats v(1) last)
  Vec1<const int> v;       // the old vertex list
  int iclos = 0;           // 1 for a closed line
  double lenlin = 0.0;     // its metric length as the caller measured it
  int iref = 0;            // its reference
  int nsurf = 0;           // number of surfaces it bounds (1 or 2)
  int srefs[2] = {0, 0};   // their references
  int nspl = 0;            // nodes of its cubic spline (the line's vertices in order)
  Cols<const double> cspl{nullptr, 13};  // the spline (entry 1 of a column the node's parameter)
};

// The output lists.
struct LineOut {
  int mlinp = 0;   // capacity of both lists
  int nlina = 0;   // p
  Vec1<int> linpa; // w
  Vec1<int> lseg;  // old-segment indices
};

// The new discretisation of one line. nnewp: the number of new vertices wanted; 0 asks the
// routine to compute it from lenlin (written back). ireport > 0: a new vertex left without a
// background face is reported as an error. ispl != 0: every new vertex is moved onto the line's
// cubic spline at its spline parameter.
void am_subline_(LinePoints& pts, const LineBack& bk, int ireport, int& nnewp, const LineIn& line, LineOut& out,
                 int ispl, int& ierr);

// The periodic condition of a pair of lines: integer record (first reference, second reference,
// type 1 translation or 2 rotation; leading dimension ldi) and real record (ldr).
struct LinePerio {
  int ldi = 3, ldr = 6;
  int* condi = nullptr;          // in/out: the first two entries may be swapped
  const double* condr = nullptr;
};

// The current line-edge rows the slave's images are found on (4 int32 per row: the two vertices,
// then the links at the first and at the second), with their marks and the mesh's time stamp
// (each walk takes a fresh value and marks the rows it visits with it).
struct LineRows {
  int nrow = 0;
  Cols<const int> ledge{nullptr, 4};
  Vec1<int> marks;
  StampCounter* stamp = nullptr;
};

// The slave line `line` of a periodic pair rebuilt from the master's new list master(1..n) (a
// closed master repeats its first vertex last): every master vertex is mapped with the condition
// (master reference mref) and its image either reuses the slave vertex found within 1e-15
// (squared) of it or becomes a new vertex on the slave line. The direction of the condition is
// fixed first (the record may be swapped in place, for the rest of the caller's pass). nnewp is set
// to n. An image that cannot be found on the slave line ends the run (code 13) after its report.
void am_sublineper_(LinePoints& pts, const LineBack& bk, int ireport, const LineRows& rows, int& nnewp,
                    const LineIn& line, LineOut& out, int mref, LinePerio& cdt, int n, Vec1<const int> master,
                    int& ierr);

// The direction test: maps vertex ivert (on reference ref) with the condition as it stands and
// with its first two references swapped; when the second image lies nearer to the ends s(1),
// s(m) of the line, the caller's record is swapped in place. ierr: 0, or 1 when the condition
// cannot be applied (the record is then unchanged).
void am_orienperio_(Cols<const double> coord, int ref, int m, Vec1<const int> s, int ivert, LinePerio& cdt,
                    int& ierr);

// The growth law: the fraction t of a segment whose metric lengths are l1 in the metric of its
// start and l2 in that of its end at which the length reached from the start is c (c > 0), the
// length density varying geometrically along the segment. Equal ends (|l1 - l2| <= 1e-6 |l1|)
// give c / l1; otherwise at most 21 bisection steps, stopped at a residual within 1e-4 c.
void am_finddx_(double l1, double l2, double c, double& t);

// Metric length of the vertex chain v(1..n) (edges by the remeshing rule with their end
// metrics, repeated vertices adding nothing; 0 for n <= 1).
void am_lenseg_(Cols<const double> coord, Cols<const double> met, int n, Vec1<const int> v, double& len);
// The same sum over ne edges given as vertex pairs (2 int32 each).
void am_lenline_(Cols<const double> coord, Cols<const double> met, int ne, Cols<const int> edges, double& len);

// Entry points kept for the periodic-line interface; they do nothing.
void am_getlineperiocdt_();
void am_storelineperiocdt_();
void am_steperiocrd_();

// The walk of am_subline_ on a bare CAD edge mesh: one coordinate array (leading dimension ndimn),
// one metric array (6 per point, in which the lengths are measured) and one parameter per point
// (its t on the CAD edge), with no boundary records, background or spline. A new vertex X made at
// fraction t of the old edge P-Q gets (1 - t) P + t Q, the metric interpolated between theirs and
// the parameter (1 - t) t(P) + t t(Q). The list w(1..nlina) and the old-segment indices are those
// of am_subline_; every append, the final one included, is checked against mlinp, and the new
// points against mpoin (count restored). `ierr` is set to 1 by a capacity failure and otherwise
// left as the caller set it.
void am_sublineloc_(int ndimn, int mpoin, int& npoin, Cols<double> coord, Vec1<double> tpar, Cols<double> met,
                    int& nnewp, int m, Vec1<const int> v, int iclos, double lenlin, int unused, int mlinp, int& nlina,
                    Vec1<int> linpa, Vec1<int> lseg, int& ierr);
