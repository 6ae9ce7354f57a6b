// The topological kernel of the curved (quadratic) surface remesher: the initial mid-edge nodes of a
// planar triangulation, and the curved cavity operator with its star builder, cavity check and
// neighbour rebuild. Every curved split, collapse and flip ends in proto_p2inser2d_.
//
// Curved data (planar: only x and y are used, new nodes get z = 0). Mid-edge nodes are ordinary
// points; `bfaho` slot 1 holds the node of edge (v1, v2), slot 2 of (v2, v3), slot 3 of (v3, v1).
// Edge k of a triangle is the edge opposite vertex k; its node is in slot kTriEdgeHo[k-1] + 1. Two
// triangles across an edge share its node. A triangle is dead when its first vertex is not positive.
//
// A cavity operation either succeeds, with the global edge table, neighbours, germs, qualities and
// areas matching the new triangulation, or fails with a non-zero code and leaves the mesh as it
// was: counts, triangles, nodes, links, reused nodes' metrics and the edge table unchanged.
#pragma once

#include "kernel/curved/p2_inveval.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"

// Gives every edge of the live triangles its initial straight mid-edge node (a new point with a
// boundary-point record), in the order of the triangles and of their edges 1, 2, 3; an edge between
// two triangles is done once, from the lower-numbered one, and its node is given to every triangle
// of its shell (shell3mc_ in surface mode, capacity mshell, list `lshell`). The node's metric is the
// log-Euclidean mean of its ends; its type bconi(4) is the larger of its ends', at least 1. ierro 2
// with "not enough space for ho node creation" when a point or boundary-point capacity is reached
// (the nodes made so far stay). The stamp counter is raised by one at entry.
void c2d_inihonodes_(int mpoin, int mboun, int& npoin, int& nboun, int nface, Cols<double> coord, Cols<double> met,
                     Cols<const int> bface, Cols<int> bfaho, Cols<const int> fsufa, Cols<int> bconi,
                     Cols<double> bconr, Vec1<int> lpoib, Vec1<int> fstamp, StampCounter& counter, int mshell,
                     Vec1<int> lshell, int& ierro);

// The curved surface seen by the cavity operator (views on the caller's arrays). `mface` is the
// triangle column capacity of bface/bfaho/fsufa/lfasu/farea/fqual/fmark. `mark` is the face-stamp
// counter shared by `fmark` and the point stamps `pmark`; it never moves backwards.
struct P2CavMesh {
  int mpoin = 0, npoin = 0;
  int mface = 0, nface = 0;
  Cols<double> coord;  // ld 3
  Cols<double> met;    // ld 6
  Cols<int> bface;     // ld >= 3 (entry 4 cleared for new triangles when ld >= 4)
  Cols<int> bfaho;     // ld 3
  Cols<int> fsufa;     // ld of bface
  Vec1<int> lfasu;
  Vec1<double> farea, fqual;
  StampCounter* mark = nullptr;
  Vec1<int> fmark, pmark, germ;
  int nboun = 0;
  Vec1<const int> lpoib;
  Cols<const int> bconi;
  Hash3Table* edges = nullptr;  // the mesh's global edge table (straight edges, smaller id first)
};

// The background surface: its triangulation, the logarithm of its metric (6 per point) and the
// stamps of its walks.
struct P2Back {
  LocSurface surf;
  Cols<const double> logmet;
  StampCounter* counter = nullptr;
  Vec1<int> stamp;
};

// The outputs of the star builder and the scratch of one cavity operation (one per caller, reused).
struct P2Star {
  static constexpr int kMfopt = 1024, kMpopt = 512, kMpdel = 512;
  int nfopt = 0, npopt = 0, nwipo = 0, npdel = 0, marp = 0, memflag = 0, nlinf = 0;
  int bfacl[3 * kMfopt], bfahl[3 * kMfopt], fsufl[3 * kMfopt];
  int srcf[kMfopt];  // the cavity triangle whose boundary edge the new triangle keeps
  int lpext[4 * kMpopt];
  int ifclbk[kMpopt];
  double bary[4 * kMpopt];
  int wipo[4];
  int lpdel[kMpdel];
  Cols<int> ext() { return {lpext, 4}; }
  Cols<int> tri() { return {bfacl, 3}; }
  Cols<int> ho() { return {bfahl, 3}; }
  Cols<int> nei() { return {fsufl, 3}; }
};

// The local edge hash of one cavity ("efr" records of 6 integers).
struct P2CavHash {
  static constexpr int kNhash = 128, kMlist = 1000;
  int nlist = 0;
  int heads[kNhash];
  int rec[6 * kMlist];
  Vec1<int> h() { return Vec1<int>(heads); }
  Cols<int> r() { return {rec, 6}; }
};

// The candidate tables of the node mover (Part of the work of one operation).
struct P2MoveWork {
  double cx[3 * 2 * P2Star::kMpopt];  // candidate c of record k: cx[(6(k-1) + 2(c-1))..+1]
  double cm[3 * 3 * P2Star::kMpopt];  // its 2-D metric
  double cl[3 * P2Star::kMpopt];      // its curved length
  signed char valipos[9 * P2Star::kMfopt];
  double qual[9 * P2Star::kMfopt];
};

struct P2CavWork {
  // When positive, the cavity operator refuses (kP2ShortNewEdgeExit) a new edge through its point
  // whose curved metric length, measured as the curved edge lists measure it, is at or under this
  // bound: a split whose point would be collapsed again by the next collapse pass. Set by the caller
  // for its calls; 0 leaves the lengths unchecked.
  double short_new_edge = 0.0;
  P2Star star;
  P2CavHash hash;
  P2MoveWork move;
  InvP2Work inv;
  static constexpr int kMstack = 52000, kMcav = 52000;  // above the largest cavity list (50000)
  int stack[kMstack];
  int cav[kMcav];
  double savmet[6 * 2];
  int nsaved = 0;
  int saved[2] = {0, 0};
};

// Position (from 1) of the first pair of `linep` equal to {ip1, ip2} in either order; 0 when none.
int aux_edinlines_(int ip1, int ip2, int nline, const int* linep);

// Checks a curved cavity (distinct live triangles 23/24/25, each a valid curved triangle: else the
// run ends with code 13 after " ## aux_verifcav CAUGHT INVALID P2 FACE !!!"), that `ipins` is a
// vertex, an end of a line edge or lies geometrically in the cavity (9, 7, 8 or the localisation's
// code), removes duplicate line edges (count in nlinf), orients every line edge as in its cavity
// triangle (26 for one in no cavity triangle), raises the stamp counter and stamps the cavity, and
// stamps with it the ends of the cavity-boundary edges that are not line edges (22 for a line edge
// between two cavity triangles). `lineval` moves along with `linep`; lpdel comes back empty.
void aux_verifcav_(P2CavMesh& m, int ipins, int nfasup, const int* fasup, int nline, int& nlinf, int* linep,
                   int* lineval, int mpdel, int& npdel, int* lpdel, P2CavWork& w, double tolj, int iverb,
                   int allowance, int& ierro, int& memflag);

// The star of `ipins` over the boundary of the cavity, into w.star: new triangles (memory flag 2
// beyond 1024), one node record per new edge through `ipins` (flag 3 beyond 512, flag 4 without a
// free point id), the reused nodes of cavity-boundary edges through `ipins` (ierro 2 for more than
// two, or one without line edges), prescribed records `lgerh` (ierro 4, 5), the new line edges in
// the local hash (code + 10), the links between new triangles. New nodes are points from `nextid`.
void proto_p2etoil2d_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int nfasup, const int* fasup, int ngerh,
                      const int* lgerh, int nline, int* linep, int* lineval, int ipins, int& nextid, int iverb,
                      int icheck, double tolj, int allowance, int& ierro);

// Creates (or reuses from wipo) the node of the new edge (ipoin, ipins), records it and localises
// it in the background from `bgerm` (updated) with the normal `nor`.
void aux_inserp2_createhonode_(P2CavMesh& m, const P2Back& back, P2Star& s, int& bgerm, const double* nor,
                               int iref, int& nextid, int ipins, int ipoin, int iverb, int& ierro);

// Links the new triangles nface0+1..nface into `fsufa` (cavity-boundary edges through the local
// hash, both ways; inner edges through fsufl; 0 otherwise), then cuts the links to cavity
// triangles. ierro 101 full hash, 1 or 3 inconsistent neighbour. Raises the stamp counter by two.
void aux_makeneighs_(P2CavMesh& m, int nface0, const int* fsufl, int nfasup, const int* fasup, P2CavHash& hash,
                     int iverb, int& ierro);

// The corner Jacobian ratio Jmin/Jmax under which the curved cavity operator refuses a new triangle
// (kP2NearSingularExit), unless a triangle of its cavity was already under it.
inline constexpr double kP2JacobianFloor = 0.1;

// The refusals of a new triangle by the curved cavity operator's exit check, each with its code in
// the loop's failure tables: a Jacobian coefficient under 1e-12 times the doubled straight area
// (an invalid curved triangle), a flat or turned straight triangle (the straight mesh written at
// the end would hold it), and a corner Jacobian ratio under kP2JacobianFloor (near-singular).
inline constexpr int kP2InvalidExit = 121;
inline constexpr int kP2FlatStraightExit = 126;
inline constexpr int kP2NearSingularExit = 127;
// The refusal of a new edge through the inserted point at or under P2CavWork::short_new_edge.
inline constexpr int kP2ShortNewEdgeExit = 128;

// The curved cavity operator. lgerh: ngerh records (position in fasup, vertex, node). ialwopt 1
// always relocates the new nodes; 0 only when a new triangle fails the Jacobian test with straight
// nodes. A new triangle is refused by the exit check with one of the three codes above. iqchk 1
// fails (96) a new triangle of quality above qtol * qref. ierro 0 on success.
void proto_p2inser2d_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int ipins, int nfasup, const int* fasup,
                      int ngerh, const int* lgerh, int nline, int* linep, int* lineval, int ialwopt, int iverb,
                      double qref, double qtol, int iqchk, int allowance, int& ierro);

// Doubled straight area of triangle f (first two coordinates).
double p2_dblarea_(Cols<const double> coord, Cols<const int> bface, int f);
