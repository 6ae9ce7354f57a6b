// The older local operators of the volume adaptation loop, working directly in the mesh arrays
// without the cavity operator: the split of an interior edge by cutting every tetrahedron of its
// shell in two, and the merge of the ends of a short edge.
#pragma once
#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kSplitShell = 4096;  // tetrahedra of the shell, and twice its size
inline constexpr int kSplitFaces = 8192;  // records of the new-face list
inline constexpr int kSplitEdges = 1024;  // records of the new boundary-edge list

// The fixed lists of one split, allocated once by the caller.
struct SplitWork {
  std::vector<int> shell = std::vector<int>(kSplitShell + 1), ledg = std::vector<int>(kSplitShell + 1);
  std::vector<int> faces = std::vector<int>(4 * std::size_t(kSplitFaces));  // (a < b, element, local face)
  std::vector<double> vol = std::vector<double>(2 * kSplitShell), qua = std::vector<double>(2 * kSplitShell),
                      hgt = std::vector<double>(2 * kSplitShell);
};

// The mesh the split works on: counts, capacities and arrays (entities from 1).
struct SplitMesh {
  int melem = 0, mpoin = 0, npoin = 0, nelem = 0, nface = 0;
  Cols<double> coord{nullptr, 3}, met{nullptr, 6};
  Cols<int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> lfasu;
  Vec1<int> lpoib, lpoin, pmark, pmark2;
  Vec1<int> emark;  // shell-walk stamps, on `kmark`
  StampCounter* kmark = nullptr;
  Vec1<double> elvol, elqua, elhgt;  // 6V, quality, squared smallest height per tetrahedron
};

// The acceptance bounds of a split: quality criterion, squared-height bound, degradation factor and
// absolute quality bound (each active when above 0), the frozen switch and marks.
struct SplitBounds {
  int icrit = 1;
  double hgtmin = -1.0, ratvol = -1.0, maxvol = -1.0;
  int nfroz = 0;
  Vec1<const int> efroz;
  double ratfac = -1.0, maxfac = -1.0;  // the boundary triangles' degradation factor and bound
};

// What a split with boundary faces also writes: the triangle references, measures and marks, and
// the boundary-point records (bconi 6 and bconr 5 per point, surfdata 4 per surface reference).
struct SplitFaces {
  int mface = 0, mpoib = 0, npoib = 0, icrit = 1;
  Vec1<int> lfasu, fmark;
  Vec1<double> faare, faqua;
  Cols<int> bconi{nullptr, 6};
  Cols<double> bconr{nullptr, 5};
  Cols<const int> surfdata{nullptr, 4};
};

// How the split forms differ: the label of their messages, the second point-mark array and the
// label of the final neighbour check (null: the plain link check).
struct SplitForm {
  const char* name;
  bool second_mark;
  const char* check = nullptr;
};

// Inserts vertex npoin + 1 at wsplit x(ipoi1) + (1 - wsplit) x(ipoi2) (metric interpolated
// log-Euclidean) by cutting each tetrahedron T of the shell of the interior edge (from the germ
// ielem) into half 1 (a new tetrahedron, ipoi2 replaced) and half 2 (T, ipoi1 replaced). Every test
// runs before the mesh changes: ierr 1 with iabort 1 when no vertex or tetrahedron room is left, 1
// when the shell walk fails or twice the shell exceeds kSplitShell (message), 2 for an open shell
// (iopen 1), 3 a frozen shell element, 4 an inverted or too flat half, 5 a half above maxvol, 6 when
// the worst new quality reaches ratvol times the worst old one (both at least 1). On success
// (ierr 0) lesup/lnsup(1..nesup) list each shell element with the new vertex's local number in it,
// followed by its new half; the internal-surface owners of the outer faces are redirected and
// every new element passes the neighbour check. A full list or an inconsistent data base ends the
// run (code 13) after its message.
void newptovemet2_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b, int mesup,
                   int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort);
// The same split for the forced boundary-layer mesher: its messages say NEWPTOVEMET and it has no
// second mark array.
void newptovemet_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b, int mesup,
                  int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort);
// The same split at a given position xnew, without metric: the new vertex's metric is not written,
// no quality bound is read and each half must only have a positive, reliable volume (code 4);
// elqua and elhgt, when given, get 0 for the new elements.
void newptovepos_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, const double* xnew, int mesup, int& nesup,
                  Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort);

// The split of an interior or boundary edge at the vertex the caller wrote in slot npoin + 1 (coord
// and met). On a boundary edge its two triangles are cut too (half 1 a new triangle, lastfa the
// last written) and the new point gets a boundary record: type 2 on the surface of two triangles of
// one reference (surfdata, the mean normal of the two triangles before the cut), else type 1 on
// the line of its line end. Codes (all before the first write): 1 with iabort 1 no vertex room, 1
// a failed walk or a shell over half of kSplitShell, 1 with iabort 1 a shell over half of mesup, 3
// the new triangles reach ratfac times the old, 4 above maxfac, 9 an inverted or too flat half, 10
// the halves reach ratvol times the old worst, 11 no element room, 12 no boundary-point room (both
// ends on the boundary), 13 an open shell with an end off the boundary or a triangle at the edge
// without its owner or its neighbours across the kept edges, 14 no room for two triangles (all
// with iabort 1).
void newptoemet_(SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem, const SplitBounds& b, int mesup,
                 int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& lastfa, int& ierr,
                 int& iabort);

// The weighted form: the new point at wsplit x(ipoi1) + (1 - wsplit) x(ipoi2), on an edge between
// two surface points moved onto the cubic that follows both end tangents (kept on the chord when an
// end has none), its metric interpolated with the weight. Code 2 for a boundary edge between two
// corners or two line ends; with idegc 1 the surface degrees ldeg of the two third vertices are
// bounded (a surface point below 9, a line point or corner below 15: codes 5, 7, 8) and updated,
// the new point counting 4. A line point takes the unit edge direction for its normal.
void newptodeg_(SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b,
                int idegc, Vec1<int> ldeg, int mesup, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w,
                int& iopen, int& lastfa, int& ierr, int& iabort);

// The boundary-layer form: the new point at xnew, its metric interpolated with wsplit, the corner
// test of newptodeg_, maxvol on the new tetrahedra (code 7) and its own codes (5 and 6 for the
// volume tests, 8 to 11 for the room and boundary data). itrace 1 prints one line " ipoi1, ipoi2 "
// and is set to 0 once the entry test has passed (the shell walk then prints nothing).
void newptoemetbl_(SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem, double wsplit, const double* xnew,
                   const SplitBounds& b, int mesup, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w,
                   int& iopen, int& lastfa, int& ierr, int& iabort, int& itrace);

// The layer insertion: the boundary-layer form with the position checked before the mesh changes.
// The new point at xnew gets, on a boundary edge, the log-Euclidean mean of the metrics of the
// nearer of the two triangles its projection falls in (code 40 when neither), on an interior edge
// that of the first shell element holding it (code 50 when none, after the validity code 5; a
// position that is not finite lies in none); met2,
// when given, is carried the same way (t weighs ipoi1 before the host is known). A failed shell
// walk or a deleted start element gives 100; the codes 1 to 11 and ifatal are those of
// newptoemetbl_. ibdry is 1 on a boundary edge. The split itself and its neighbour checks are
// those of every form: an inconsistent neighbour ends the run (code 13).
void newptoemetbl2_(SplitMesh& m, SplitFaces& bd, Cols<double> met2, int ipoi1, int ipoi2, int ielem, double t,
                    const double* xnew, const SplitBounds& b, int mesup, int& nesup, Vec1<int> lesup,
                    Vec1<int> lnsup, SplitWork& w, int& ibdry, int& lastfa, int& ierr, int& ifatal);

// 1 when the edge (a, b) joins a point to its linked point (link(a) = b or link(b) = a), else 0.
int isbledge_(Vec1<const int> link, int a, int b);

// The merge bounds: those of the split, with the frozen flags per point (lfroz) instead of per
// element.
struct MergeBounds {
  int icrit = 1;
  double hgtmin = -1.0, ratvol = -1.0, maxvol = -1.0;
  int nfroz = 0;
  Vec1<const int> lfroz;
};

// Merges the ends of the edge (ipoi1, ipoi2) held by ielem: first removing ipoi2 into ipoi1, then,
// when that is refused with codes 2 to 7, ipoi1 into ipoi2. The removed point A is replaced by the
// kept point B in its ball (lball/lnball(1..nball), capacity mball, A's local numbers), the shell
// elements are deleted (first vertex 0, ndelel raised) with their two outer neighbours glued,
// lpoin(A) = B. ierr 0 merged; 1 an end already merged, a deleted germ, both ends on the boundary or
// a failed ball walk; 2 A on the boundary; 3 A frozen; 4 a merged element inverted or too flat; 5
// above maxvol; 6 the worst new quality reaches ratvol times the worst old; 7 a shell element with
// both outer faces on the boundary; 8 a merged element that would duplicate its neighbour. Codes
// 1 to 8 leave the mesh unchanged. wk*: work of mball entries each. A contradicting neighbour
// structure ends the run (code 13) after its message.
void merptovemet_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball, int& nball,
                  Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua, Vec1<double> wkhgt,
                  int& ndelel, int& ierr);

// What a merge with boundary faces also reads and writes: the triangle references, the boundary
// point records (type in entry 4, line or surface number in entry 5), the surface-ball stamps, the
// triangle measures and the triangle bounds; the shell of a boundary pair goes into shell/ledg.
struct MergeFaces {
  Vec1<const int> lfasu;
  Cols<const int> bconi{nullptr, 6};
  Vec1<int> fmark;
  Vec1<double> faare, faqua;
  int icrit = 1;
  double ratfac = -1.0, maxfac = -1.0;
  int idegc = 0;          // merptodeg_: 1 bounds and updates the surface degrees ldeg
  Vec1<int> ldeg;
  Vec1<const int> ltag;   // merptoemetbl_: the layer tags, a point removable when 0 or itag
  int itag = 0;
  std::vector<int> shell = std::vector<int>(kSplitShell + 1), ledg = std::vector<int>(kSplitShell + 1);
};

// A merge form: the labels of its messages and of its final check, and whether it is the plain
// form (the frozen points, the superposed-triangles warning, the two-survivors refusal) and the
// layer form (the tags and its own codes).
struct MergeForm {
  const char* name;
  const char* check;
  const char* label;  // of the data-base errors of the rewrite
  bool plain, frozen, layer;
};

// The merge of merptovemet_ that also merges boundary points along a boundary edge: a boundary
// point is removed only into a boundary point of its kind or a lower one (corner 0, line 1,
// surface 2) on a boundary edge, whose surface ball keeps its point kinds, turns by at most 10
// degrees and keeps ratfac/maxfac; the two triangles at the edge close. ierr 0 merged, 1 refused
// (the mesh unchanged).
void merptoemet_(SplitMesh& m, MergeFaces& bd, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball,
                 int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua,
                 Vec1<double> wkhgt, int& ndelel, int& ierr);

// The merge with the surface-degree control (idegc 1 in bd): B, a surface point, must end with 5 to
// 10 neighbours and a surface apex of the two triangles at the edge keep more than 4; the degrees
// are updated after the merge. No frozen points, no two-survivors refusal.
void merptodeg_(SplitMesh& m, MergeFaces& bd, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball,
                int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua,
                Vec1<double> wkhgt, int& ndelel, int& ierr);

// The boundary-layer merge: a point is removed only when its tag (bd.ltag) is 0 or bd.itag, and a
// refused merge returns its code: 2 a closed shell between boundary points, 3 to 5 the line rules,
// 8 two surfaces, 10 and 20 a triangle that would become (or is) a copy of its neighbour, 13 a
// tetrahedron that would, 100, 200 and 300 a failed shell, surface-ball or ball walk; 1 both
// directions refused.
void merptoemetbl_(SplitMesh& m, MergeFaces& bd, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball,
                   int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua,
                   Vec1<double> wkhgt, int& ndelel, int& ierr);
