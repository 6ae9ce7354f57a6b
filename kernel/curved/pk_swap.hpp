// The curved edge flip: the evaluation of the flips of a triangle's three edges, which changes
// nothing, and the flip itself through the curved cavity operator.
//
// Edge i of triangle iface = (c, a, b) (c its vertex i) is (a, b) with node e; its neighbour across
// it, ifnei = (b, a, d), has d opposite the edge. The flip makes (c, d, b) and (c, a, d); for the
// evaluation every node stays and e stands, unmoved, for the node of the new diagonal (c, d).
#pragma once
#include "kernel/curved/pk_toposubs.hpp"
#include "support/cols.hpp"

struct msh;

// Evaluates the flip of each edge i = 1..3 of iface. tsted(i) 1 when the flip was evaluated and both
// flipped triangles are valid; q0max(i) the larger stored quality (fqual) of iface and its neighbour;
// q1max(i) the larger quality (p2_triqualaniso_) of the two flipped triangles, 1e30 when one is
// invalid (tsted 0 then); pairs(1..2, i) = (c, d). An open edge or one towards another surface
// reference is not tested (tsted 0, q0max and q1max untouched). geoapp, newq and the two arrays w1,
// w2 are set to 1.0. ierro 1 for iface out of 1..nface, 2 for a dead iface (messages at iverb >= 1);
// left alone otherwise. A neighbour that does not point back ends the run (code 13) after
// "## FSUFA WRONG CAUGHT BY p2_try2dswp"; so does a positive optimisation flag (not supported).
// iverb >= 1 prints the flags and values; iverb >= 3 writes "p2swap0.meshb" and "p2swap1.meshb".
void p2_try2dswp_(msh* mesh, int npoin, int nface, Cols<const double> coord, Cols<const double> met,
                  Cols<const int> bface, Cols<const int> bfaho, Cols<const int> fsufa, Vec1<const int> lfasu,
                  Vec1<const double> fqual, int iface, int* tsted, double* q0max, double* q1max, double* geoapp,
                  double* newq, double* w1, double* w2, Cols<int> pairs, int iverb, int idoopt, int& ierro);

// Flips edge i of iface, whose vertex i is ic, through the curved cavity operator: the cavity
// (iface, its neighbour), the point ic, one prescribed node record (1, v, e) with v the last vertex
// of iface other than ic and e the node of the edge, no line edge, nodes moved only when a new
// triangle is nearly invalid, no quality check. ierro 1 (no message) for iface out of range or dead,
// i out of 1..3 or a neighbour out of 1..nface; else the operator's code (0: nface two larger, the two
// old triangles dead).
void p2_do2dswp_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int iface, int ic, int i, int iverb, int& ierro);

// The revisit lists of the curved passes: two face lists sharing one capacity.
struct P2Revisit {
  int mlist = 0;
  int n1 = 0, n2 = 0;
  Vec1<int> l1{nullptr}, l2{nullptr};
};

// Counters of a curved pass, the caller's, accumulated across calls.
struct P2PassCounts {
  int done = 0;           // operations made
  int failed = 0;         // operations the cavity operator refused
  int ncode = 0;          // entries of bycode
  int* bycode = nullptr;  // refusals per error code 1..ncode (null: not kept)
  int flipped = 0;        // edges flipped in place of a split the split refused
};

// The largest number of sweeps of a flip pass.
inline constexpr int kP2FlipSweeps = 101;

// The curved edge flip pass. Sweep 1 visits the faces of the first revisit list (mode >= 1, or a
// non-empty list) or faces 1..nface; each later sweep visits the faces the previous sweep made; the
// pass ends after a sweep without a flip or after kP2FlipSweeps sweeps. A face is tried when it is
// live, its surface has no freeze flag 1 (srfflag, null: none) and its elements bface(4),
// fsufa(4) (where positive, and when the columns have them) have colours (coltet) with tagvol flag
// 1; its flips are evaluated (p2_try2dswp_), chosen and ordered by srtfacswp_ with the tolerance
// dopt slot 84, and tried in order until one succeeds (p2_do2dswp_). The faces a flip makes are
// appended to both revisit lists (a list is compacted first when they would not fit; what still does
// not fit is left out, with the line " ## SWPSRFEDGEP2: REVISIT LIST FULL "). A face number beyond
// nface in the list ends the run (code 13) after its lines. Verbosity (iopt slot 71) above 5 prints
// the totals. flag is set to 1; the pass never compacts the mesh.
void swpsrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const double* dopt, const int* iopt, int idebug,
                   Vec1<const int> srfflag, Vec1<const int> tagvol, Vec1<const int> coltet, int mode, P2Revisit& rv,
                   P2PassCounts& cnt, int& flag);
