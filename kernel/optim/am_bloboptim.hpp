// Element blobs and the L-BFGS point mover that optimises them.
//
// A blob is a connected patch of tetrahedra with the interior vertices whose balls it contains: the
// tetrahedra leopt(1..neopt) (capacity meopt), the moved points lpopt(1..npopt) (capacity mpopt) and
// the local table lconopt (4 per blob tetrahedron): entry k is the index in lpopt of the vertex in
// corner k when that vertex moves, -1 for a fixed vertex.
//
// Membership lives in stamps, so nothing is cleared between calls: one per mesh tetrahedron (blob
// stamps), one per mesh vertex (blob stamps) and one per tetrahedron for the ball walks, on one
// counter. A layer of growth takes a base g: tetrahedron j of the blob is stamped g + j, point i
// g + i, so a stamp above g means "in the blob" and the stamp minus g is the local index. After the
// layer the counter stands above every stamp written.
#pragma once
#include "kernel/locate/am_locvol.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The blob lists with their counts and capacities.
struct BlobLists {
  int meopt = 0, mpopt = 0;
  int neopt = 0, npopt = 0;
  Vec1<int> leopt, lpopt;
  Cols<int> lconopt{nullptr, 4};
};

// The stamps of blob growth: per vertex, per tetrahedron (walks) and per tetrahedron (membership).
struct BlobStamps {
  Vec1<int> vstamp, wstamp, estamp;
  StampCounter* counter = nullptr;
};

// Starts the blob with one tetrahedron: neopt 1, npopt 0, lconopt column (-1, -1, -1, -1).
void initblob_(BlobLists& b, int element);

// Grows the blob by nlayers layers of vertex balls: each layer adds the corners of blob tetrahedra
// with freeze <= 0 that are not yet blob points, then the ball of each new point (walked from its
// germ `base` across the faces through the point, esuel <= 0 ending the walk). nadded: tetrahedra
// added by the last layer. ierr: 0; 1 nlayers < 1 or meopt exhausted ("extend meopt in
// extblobvolball" with meopt); 2 mpopt exhausted ("increase mpopt in extblobvolball"); 3 a walk
// stack of 1000 tetrahedra overflowed ("MESUP INSUFFICIENT IN EXTBLOBVOLBALL" 1000); 4 a popped
// tetrahedron is not in the blob. After an error the blob holds what was added.
void extblobvolball_(Cols<const int> intmat, Cols<const int> esuel, BlobStamps& st, Vec1<const int> freeze,
                     Vec1<const int> base, BlobLists& b, int& nadded, int nlayers, int& ierr);

// The last of the first 99 tetrahedra (in order) whose normalised quality exceeds `threshold` and that
// has a vertex with freeze <= 0, grown by nlayers layers ("nbdel" and "Element . with qual . chosen"
// printed); none: "COULD NOT FIND TET WITH INTERIOR VERTICES TO OPTIMIZE WITH QUAL OVER" and ierr 1.
void bloboverx_(int ne, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> qual, BlobStamps& st,
                Vec1<const int> freeze, Vec1<const int> base, BlobLists& b, int nlayers, double threshold, int& ierr);

// The live tetrahedron of largest quality with a vertex with freeze <= 0 (the first of equal ones),
// grown by nlayers layers; none: "COULD NOT FIND TET WITH INTERIOR VERTICES TO OPTIMIZE " and ierr 1.
void blobworst_(int ne, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> qual, BlobStamps& st,
                Vec1<const int> freeze, Vec1<const int> base, BlobLists& b, int nlayers, int& ierr);

// One blob grown from the germ of the first vertex with freeze < 1 until a layer adds nothing
// ("blobfull" printed). Without such a vertex the blob is left empty and ierr is 1.
void bloblfullmesh_(int np, Cols<const int> intmat, Cols<const int> esuel, BlobStamps& st, Vec1<const int> freeze,
                    Vec1<const int> base, BlobLists& b, int& ierr);

// The tetrahedra whose normalised quality exceeds `threshold`, in order, at most capacity - 1 of
// them; nothing at all with capacity <= 0.
void qualsoverx_(int ne, Vec1<const double> qual, double threshold, int capacity, int& nlist, Vec1<int> list);

// One walk step: element `t` gets the walk stamp wbase + offset and, when its blob stamp is not
// above `gbase`, joins the blob first; a full blob sets flag 1 ("extend meopt in extblobvolball").
void markseen_(BlobLists& b, BlobStamps& st, int gbase, int t, int wstampv, int& flag);

// Drops from a blob of neop0 tetrahedra and npop0 points the tetrahedra whose mark is <= 0, with the
// points only they held, and the tetrahedra left without a moved point. The blob comes back
// compacted: the kept tetrahedra in leopt(1..neopt) in their order, their moved points renumbered
// 1..npopt in order of first use in lpopt, lconopt consistent with both. work: npop0 integers.
// Prints "in blobelim", "neop0, npop0, neopt, npopt" and "nelim1, nelim2". ierr 0.
void blobelim_(int neop0, int npop0, BlobLists& b, Vec1<const int> mark, Vec1<int> work, int& ierr);

// ---- the mover ---------------------------------------------------------------------------------

// The mesh side of the mover: the arrays it reads and, when it copies a result back, writes (the
// positions, metrics and background germs of the moved vertices, and the 6V, quality and height of
// the blob tetrahedra, measured again as the rest of the mesh).
struct BlobMesh {
  int np = 0, ne = 0;
  Cols<double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4};
  Cols<double> met{nullptr, 6};
  Vec1<double> vol, qual, hgt;
  Vec1<int> germ;  // background tetrahedron of every vertex
};

// The two work banks of a blob of at most mbank points and mbanke tetrahedra: bank b (1 or 2) of
// point i is column (b - 1) mbank + i of xopt, metopt, germopt; of tetrahedron j entry
// (b - 1) mbanke + j of volopt (E, six times the metric volume) and qualopt. grad: 3 per point;
// diag: 3 per point; work: nwork doubles for the minimiser.
struct BlobBanks {
  int mbank = 0, mbanke = 0;
  Cols<double> xopt{nullptr, 3}, metopt{nullptr, 6};
  Vec1<int> germopt;
  Vec1<double> volopt, qualopt;
  Cols<double> grad{nullptr, 3};
  double* diag = nullptr;
  long long nwork = 0;
  double* work = nullptr;
};

// Moves the blob's points with passes of one L-BFGS run over their coordinates (metrics frozen) and
// a relocation of every point in the background (the metric interpolated there), two banks keeping
// the last accepted state; the weights wopt (neopt) enter the cost of opt_quaelfdif_ with the
// options' power. Options from lbfgsiopt / lbfgsropt (nopt slots, at most 30 read; see
// am_lbfgsopt.hpp); only slot 7 (doupdt) is written back: when nothing is copied to the mesh it
// names the bank that holds the result. ierro: 0 a pass was accepted (or none and no rule set a
// code), 1 a point was not found, 3 no run (work too small: "work insufficient for lbfgs call,
// nwork, npopt") or a run ended unexpectedly, 9 the budget ran out with the cost up, 13 the cost
// rose over the first pass, 14 the minimiser failed and the cost did not fall (3 also, with its
// message, for a blob larger than the banks). A bank named on
// return holds the state it names: a rejected first pass names the bank of the starting state.
void am_lbfgsmov_(BlobMesh& mesh, const VolBack& back, BlobLists& blob, Vec1<const double> wopt, BlobBanks& bk,
                  int nopt, int* lbfgsiopt, const double* lbfgsropt, int& ierro);

// Gathers the positions, metrics and germs of the blob's points into bank `ib`.
void blobsetxmet_(const BlobMesh& mesh, const BlobLists& blob, BlobBanks& bk, int ib);
// Copies the positions, metrics and germs of the blob's points from bank `from` to bank `to`.
void blobcpyxmet_(const BlobLists& blob, BlobBanks& bk, int from, int to);
// Scatters bank `ib` back into the mesh (positions, metrics, germs; the blob tetrahedra measured).
void blobupdtxmet_(BlobMesh& mesh, const BlobLists& blob, const BlobBanks& bk, int ib);

// One minimiser run of the mover over the positions of bank wb (metrics frozen), within `budget`
// evaluations past the first: f the last cost, fopt0 the first, icall the evaluations made, state
// 0 converged, 1 work too small (nothing run), 3 budget spent, 4 a cost that is not a number, 10
// converged on an excessive cost, 17 the last evaluation met a non-positive volume, 22 the
// minimiser failed. runiopt/ropt: the options with the run's verbosity.
void am_lbfgsqual_(const BlobMesh& mesh, const BlobLists& blob, Vec1<const double> wopt, BlobBanks& bk, int wb,
                   int budget, const int* runiopt, const double* ropt, double& f, double& fopt0, int& icall,
                   int& state);
// Relocates every point of bank wb in the background from its germ (the metric interpolated
// there), then evaluates the cost f with the new metrics (refreshing the bank's volumes and
// qualities). ierro 1 at the first point not found ("bad germ !!" for a germ below 1); f is then
// left as it was.
void avgqualinterp_(const BlobMesh& mesh, const VolBack& back, const BlobLists& blob, Vec1<const double> wopt,
                    BlobBanks& bk, int wb, int power, double& f, int& ierro);
// Puts point i of bank wb at t cand(i) + (1 - t) (its mesh position), relocated from its germ with
// the metric interpolated there. ierro 1 at the first point not found ("bad germ" for a germ below
// 1); the remaining points are left as they were.
void lin_interp_(const BlobMesh& mesh, const VolBack& back, const BlobLists& blob, BlobBanks& bk, int wb, double t,
                 Cols<const double> cand, int& ierro);
