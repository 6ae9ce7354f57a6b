// The worst-element step of the high-order volume optimisation and the quality statistics by class
// of element.
//
// Qualities are the stored ones (12 sqrt(3) for a regular tetrahedron, larger is worse); thresholds
// given on the normalised scale (1 ideal) are converted as the optimisation options are.
#pragma once
#include "kernel/optim/am_bloboptim.hpp"
#include "support/cols.hpp"

// What the worst-element step works on besides the blob: the mesh side of the mover, its
// neighbours, the freeze array (lpoib: positive vertices never move), the vertex germs, the domain
// flags with the domain of every tetrahedron, and the candidate lists (ne entries each).
struct WorstStepMesh {
  BlobMesh* mesh = nullptr;
  const VolBack* back = nullptr;
  Cols<const int> esuel{nullptr, 4};
  Vec1<const int> lpoib, base, tagvol, coltet;
  Vec1<int> cand;
  Vec1<double> candq;
};

// One L-BFGS step over blobs of the worst tetrahedra: the live tetrahedra of optimised domains at
// least as bad as `threshold` (normalised; below 1 it means 2) are sorted, the nblob worst (asked;
// 10 when not positive; lowered to the candidates found and written back) seed one blob grown by one
// layer, the tetrahedra of other domains are eliminated from it ("call to blobelim"), and its
// points are moved by am_lbfgsmov_ with the weights 1/e (1/sqrt(e) for power 2), e the sum of the
// blob's qualities to the power. gtol is replaced for the powers -2, -1 and 2 (0.01, 0.005, 0.001)
// and written back. A negative power prints a warning and goes on. Outputs: avgprog = |1 - mean
// after / mean before| and maxdec = |1 - worst after / worst before| over the blob (0 for an empty
// blob). ierr: the growth's error (the blob is then not moved), blobelim_'s, else the mover's.
// blobdom: meopt entries; elimwork: 2 mpopt entries. The stamps: vertex stamps and element blob
// stamps are cleared here (np and ne entries), walk stamps are the element stamps.
void opt_lbfgsworst_(int nopt, int* lbfgsiopt, double* lbfgsropt, WorstStepMesh& w, BlobStamps& st,
                     Vec1<int> blobdom, Vec1<int> elimwork, BlobLists& blob, BlobBanks& bk, Vec1<double> wopt,
                     double threshold, int& nblob, double& avgprog, double& maxdec, int& ierr);

// Sizes of the result arrays of opt_qualstatsmrk_.
inline constexpr int kQualStatsSize = 93;

// Sorts the live tetrahedra into 1 free, 2 boundary (four lpoib > 0), 3 constrained (every vertex
// lpoib > 0 or vertex mark >= markv) and 4 outside (element mark < markv), and fills ires / rres
// (entries from 1): counts, extremes and averages of the normalised quality, the smallest root of
// `measure` and the counts below T, and a 19-bin quality histogram per class with its percentages.
// Entry 6 counts ne minus the marked tetrahedra (deleted ones included). With size below
// kQualStatsSize nothing is written. Prints nothing.
void opt_qualstatsmrk_(int ne, Cols<const int> intmat, Vec1<const int> lpoib, Vec1<const int> emark,
                       Vec1<const int> vmark, int markv, Vec1<const double> qual, Vec1<const double> measure, double T,
                       int size, double* rres, int* ires);

// ---- maximal-quality estimates (experiments around the blob optimisation) ------------------------

// For every boundary triangle (bface: 3 vertices and the owner) whose owner is marked (emark >=
// markv) and has an interior fourth vertex: the best normalised quality the mover reaches for the
// owner by moving that vertex alone, without touching the mesh ("IERRO fac qual" for a failed
// move, left out). qmax, qavg, qmin over them (1.0, 0, 1e30 when there is none; "qavg, qmax"
// printed otherwise); ierr 1 when a quality below 1 comes back (impossible for a valid element).
void estimate_maxqual_(BlobMesh& mesh, const VolBack& back, Vec1<const int> emark, int markv, Vec1<const int> lpoib,
                       int nfa, Cols<const int> bface, double& qmax, double& qavg, double& qmin, int& ierr);

// The same owners as one blob (their interior fourth vertices shared through the local-index
// table `locidx`, one per vertex, on the mark value markv, advanced by npopt + 1 when the mover
// runs), moved together and written into the mesh; qmin, qavg, qmax of the normalised qualities
// reached (read from the mesh, which holds the accepted state). A full blob prints "INCREASE
// MEOPT" and returns without moving.
void estimate_maxqual2_(BlobMesh& mesh, const VolBack& back, Vec1<const int> emark, Vec1<int> locidx, int& markv,
                        Vec1<const int> lpoib, int nfa, Cols<const int> bface, BlobLists& blob, BlobBanks& bk,
                        Vec1<double> wopt, double& qmax, double& qavg, double& qmin, int& ierr);

// For the owner of every boundary triangle: "quality obtained, previous" with the stored quality
// the mover reaches by moving the owner's fourth vertex and its quality in the mesh (untouched).
// An owner that is not positive prints "NEGATIVE" and is skipped; an owner that does not list the
// triangle prints "NEIGHBOURING TABLE BUG" and ends the routine.
void am_optsurfmaxqua_(BlobMesh& mesh, const VolBack& back, Cols<const int> esuel, int nfa, Cols<const int> bface);

// The mesh optimised blob by blob from the worst tetrahedron down: blocks of nblob (10 when not
// positive; at most the live count, written back) worst remaining tetrahedra grown by one layer,
// moved with power 2 and weights 1/sqrt(sum q^2), with the histograms of each blob before and
// after. The walk stops when the worst remaining normalised quality exceeds 20. emark2 (ne),
// qwork and iwork (ne each) are work; ierr 0.
void opt_lbfgstoptobot_(WorstStepMesh& w, BlobStamps& st, Vec1<int> emark2, BlobLists& blob, BlobBanks& bk,
                        Vec1<double> wopt, int& nblob, int& ierr);

// ---- constrained tetrahedra ----------------------------------------------------------------------

struct msh;

// One pass over the constrained tetrahedra of the record (collected with frocst_ on its stamps,
// list capacity mlist) worse than qthr: for a face f of such a tetrahedron K whose neighbour K'
// has an interior vertex v' opposite f, the mirror P of K's fourth vertex through f's centroid is
// optimised by the L-BFGS mover over the three tetrahedra (P, x4, face edge) that would replace
// K; when all three end better than K, the ball of v' with K is replaced by the ball of P through
// the cavity operator (v' goes, f is swapped away). Then the list is collected again and
// "  N ---> M constrained tetrahedra." printed; removed = N - M (0 after a full list). ierr: 0,
// 1 the list is full, 3 an adjacency inconsistency ("ESUEL ERROR FOUND IN SWAPMOVCST"), -1 none
// worse than half the presence factor ("Skipped constrained removal for lack of bad cst.
// elements."). A failed candidate only abandons its face.
void swapmovcst_(msh& m, Vec1<const int> tagvol, int mlist, int& nlist, int* list, double qthr, double presence,
                 int& removed, int& ierr);

// For every boundary triangle whose owner T has an interior fourth vertex w: w is moved by the
// L-BFGS mover for T alone (written into the mesh; "nface", nfa, i printed; a failed move prints
// "IERRO fac qual" and is left out), then a vertex is inserted at the position the mover's first
// bank holds through the cavity operator (volume only; the points its cavity covers, w among them,
// are removed; a failed insertion is passed over). qmin, qavg, qmax: the normalised qualities of
// the moved owners ("qmin,  avg,  max" with their count when there is one; 1e30, 0, 1.0
// otherwise). ierr 0.
void reinsert_cst_(msh& m, double& qmax, double& qavg, double& qmin, int& ierr);
