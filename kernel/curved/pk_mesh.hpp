// The passes of the curved surface remesher that change the triangulation's points: the collapse of
// short curved edges and the split of long ones. Every change goes through the curved cavity operator, so a refused operation
// leaves the mesh as it was; the passes never compact.
#pragma once
#include "kernel/curved/pk_swap.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

struct msh;

// The elements beside a curved surface (none on the planar road): their vertices and links, colours
// with the per-colour flags, and their stamps.
struct P2Vol {
  int nelem = 0;
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4};
  Vec1<const int> coltet{nullptr}, tagvol{nullptr};
  Vec1<int> tstamp{nullptr};
};

// What the point passes share besides the mesh: options, line selection, freeze flags, marks, the
// revisit lists, the counters and the growth budget.
struct P2PassCtl {
  msh* mesh = nullptr;            // the record of the global edge table
  const int* iopt = nullptr;      // slot 87: line adaptation
  int nline = 0;
  Vec1<const int> lineadap{nullptr};  // per line: 1 adapted
  Vec1<const int> srfflag{nullptr};   // per surface reference: not 0 frozen (null: none)
  Vec1<int> lpoin{nullptr};           // kept-point marks
  double qref = 1.0, qtol = 0.0;      // quality reference and tolerance factor (qtol > 0: check on)
  int idebug = 0;
  int istop = 0;                      // the loop's stop flag
  int* memspace = nullptr;            // the growth budget (null: none)
  // What stops a split, a flip, a collapse that takes the split point back and a flip that makes
  // the edge again from going round pass after pass: per point, the pass whose split made it and
  // whether a collapse took a split point of the previous pass back next to it (p2_split_pass,
  // p2_split_undone; null: not kept), and the current pass of the loop (from 1).
  Vec1<int> splitmark{nullptr};
  int pass = 0;
  // A line point whose star over the edge's shell the cavity operator refuses is tried once more
  // over the shell and the triangles across its inner edges (the splits of the boundary-node
  // placement, p2_honodes_on_lines_; off in the loop).
  bool line_ball = false;
};

// The split marks of a point: twice the pass (from 1) whose split made it, plus 1 once a collapse
// took back, next to it, a point the split of the previous pass made.
inline int p2_split_pass(Vec1<const int> mark, int p) { return mark[p] >> 1; }
inline bool p2_split_undone(Vec1<const int> mark, int p) { return (mark[p] & 1) != 0; }
inline void p2_mark_split_point(Vec1<int> mark, int p, int pass) { mark[p] = pass << 1; }
inline void p2_mark_split_undone(Vec1<int> mark, int p) { mark[p] |= 1; }

// The collapse pass over the short-edge list (pairs face, local edge), in list order. Of an edge
// whose ends are not both corners (type 0), the end of larger type goes; with equal types the end
// whose ball has the better worst quality stays (ties: the second end goes), the other order being
// tried once when the first fails (a ball touching an element of a colour not adapted, a refusal of
// the operator). Line edges collapse only with line adaptation on and their line selected; a plain
// edge between two line or corner points never. The ball of the removed point, with its constrained
// line edges when the edge is a line edge of type 2 or an open line edge (at most 128), is handed to
// proto_p2inser2d_ with the kept point; a ball on a frozen surface is left alone. A success marks
// the kept point, appends the new faces to both revisit lists (compacted first when full), counts
// one collapse and charges the budget with the faces made; the pass ends when the budget is
// exhausted or, after an operator call, when the stop flag is 1. A refusal counts per code. A
// point the split of the previous pass made (ctl.splitmark) is not removed onto a point marked
// undone (the other order is tried as after a refusal); removed, the ring of its ball (the
// vertices of the new triangles) is marked undone.
// idebug > 0 prints the failure table " remsrfedgep2 errors insertion errors: ". `changed` is set to 1.
void remsrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const P2Vol& vol, P2PassCtl& ctl,
                   SrfEdgeLists& el, P2Revisit& rv, P2PassCounts& cnt, int& changed);

// Writes the live curved triangles as a two-dimensional mesh of degree 2 (the points, no edges,
// the triangles with their three mid-edge nodes and references) under `meshname` and, unless it is
// empty, the metric in two dimensions under `solname`. A file that cannot be written is reported.
void p2_write_debug(const P2CavMesh& m, const char* meshname, const char* solname);

// What the split pass needs besides the mesh to make a new boundary point: the option arrays of
// its placement, the writable boundary-point records (bconi 6 and bconr 5 a point, the same
// arrays the cavity mesh reads), their capacity, where new points go, and two per-point arrays the
// new point's entries of which are cleared (null: none).
struct P2SplitGeo {
  const double* dopt = nullptr;
  int mboun = 0;
  Vec1<int> lpoib{nullptr};
  Cols<int> bconi{nullptr, 6};
  Cols<double> bconr{nullptr, 5};
  const SrfPlaceBack* place = nullptr;
  Vec1<int> bakref{nullptr};
  Vec1<int> colpoi{nullptr};
  bool sizes = true;  // the surface size sources of the record act on each new point
};

// The split pass over the long-edge list (pairs face, local edge), in list order (longest first).
// An entry whose face is 0 or dead is skipped. A plain edge gets a surface point; a line edge (non-
// zero type in the global edge table) a line point, only with line adaptation on (iopt slot 87)
// and its line selected (am_rejectline_), with the edge as constrained line when it is of type 2 or
// has no face across it. The point is placed at the metric middle of the edge (edgnewpsurf_) and
// projected (crenewpsurf_, iopt slot 93 for the plug-in); a surface point is refused next to a
// feature edge of the two faces of the edge and of its cavity (testonedbdrylst_) or closer than
// 0.71 to a cavity vertex, a line point's cavity follows the line (am_linecav_ with dopt slot 84);
// each refusal cancels the entry (face 0). A surface point refused only for a vertex off the edge
// (the flat triangle of a long edge across a thin layer) flips the edge instead (p2_do2dswp_,
// counted in `flipped`, its faces appended to both revisit lists). The cavity, the shell of the edge, goes
// to proto_p2inser2d_; a shell face on a frozen surface leaves the edge alone. A success marks the
// point, appends the new faces to both revisit lists, counts one insertion, takes the surface size
// sources at the point and charges the budget with the boundary point, the points and the faces
// made; the pass ends when the budget is exhausted. A point made is marked with the pass in
// ctl.splitmark; where a vertex of the cavity is marked undone (a collapse took a split point back
// there), the operator refuses a new edge through the point of curved length at or under
// kP2ShortEdge (kP2ShortNewEdgeExit), the split that the next collapse would undo again. No room
// for one more point or boundary point ends the pass: quietly when the budget has recorded growth
// since the cycle began (a compaction helps), else with "  ## ERROR: AM_ADAPSURF: INSSRFEDGE: " /
// "  CANNOT INSERT NEW POINT " and the stop flag. A refusal of the operator counts per code. idebug > 0 prints the failure table
// " inssrfedgep2 errors insertion errors: ".
void inssrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const P2Vol& vol, P2PassCtl& ctl,
                   const P2SplitGeo& geo, SrfEdgeLists& el, P2Revisit& rv, P2PassCounts& cnt);

// ---- the curved surface remeshing loop -----------------------------------------------------------

// What the curved loop works on besides the mesh record: the mid-edge nodes (3 per triangle, room
// for the record's triangle capacity), the background surface (its triangulation, normals and
// stamps: the curved operators walk it, the deviation report measures against it), where new
// points go (its surface being the same background) and the flags of the domain colours (1
// adapted; null: every colour).
struct P2LoopEnv {
  Cols<int> bfaho{nullptr, 3};
  const SrfBackground* srf = nullptr;
  SrfPlaceBack place;
  int ndom = 0;
  Vec1<const int> tagvol{nullptr};
};

// The background of the curved operators over a background surface and the metric logarithms of
// its vertices; its walks use the surface's stamps and counter.
P2Back p2_back_of(const SrfBackground& s, Cols<const double> logmet);

// The full curved compaction of the record (cmpmsh4_p2_ over its arrays, the face areas hface1
// and qualities hface2 carried, the point germs `germ` rebuilt, one more per-point array `pextra`
// carried when not null; the record's stamp counter follows).
void p2_compact_record_(msh& r, Cols<int> bfaho, Vec1<int> germ, int idebug, Vec1<int> pextra = Vec1<int>(nullptr));

// The bounds of the curved loop: long at sqrt(2) or more, short at the double below 1/sqrt(2) or
// less; the quality tolerance of the first pass of a cycle, and the most passes and cycles.
inline constexpr double kP2LongEdge = 1.4142135623730951;
inline constexpr double kP2ShortEdge = 0.7071067811865475;
inline constexpr double kP2FirstTolerance = 2.5;
inline constexpr int kP2MaxPasses = 26;
inline constexpr int kP2MaxCycles = 5;

// The tolerance factor of the pass after one with factor q: 1 + 0.9 (q - 1).
inline double p2_next_tolerance(double q) { return 1.0 + 0.9 * (q - 1.0); }

// The curved remeshing of the record's boundary triangles as a planar quadratic triangulation (the
// metric usrmet1, the face areas hface1 and qualities hface2): the surface metric is scaled for the
// time of the call (am_doscalesrfmetric_, when the record has a background surface), then, with
// surface adaptation on (iopt slot 80 positive) and the edge-based road (slot 88 0), up to five
// cycles of p2_adapsurf2d_, each followed by the surface size sources (vardoa_applysurfsrc_): the
// cycles stop when those correct nothing; after a correction with the automatic height control
// (slot 56 = 1) dopt slot 1 becomes the square of the new height target. Prints
// "   surface remeshing cpu time ", restores the metric and, when istop is not 1,
// " DEBUG ISTRA SET TO 1 (REMOVE VOLUME ADAPTATION)" with istra set to 1. The "-snew" road (slot 88
// not 0) is not curved: it is reported and nothing is remeshed. idebug > 0 writes
// "p2_adap<cycle>.meshb" after each cycle. istop: the stop flag of the last cycle.
void p2_unitmsh2d_(msh& m, int& istra, const P2LoopEnv& env, int idebug, int& istop);

// Puts the mid-edge node of every open line edge of the live triangles on the boundary the run
// knows (the background lines and their cubic support, the projection plug-in, the CAD model:
// crenewpsurf_ from the chord midpoint, the node taking a line-point record; with the model, its
// edge's point nearest to the chord midpoint). Where the whole way
// would take the corner Jacobian ratio of its triangle under kP2JacobianFloor, the triangle's two
// inner edges bend with it (their nodes moved by a half, a quarter or three quarters of the node's
// move, else each by its own part of it up to one and a half times, the pair that leaves the worst
// of the three triangles best) when that keeps the triangle and the neighbours across them over
// the floor; else the node
// goes half or a quarter of the way from the midpoint; it keeps its place when the projection fails or none of
// these passes. An edge whose node does not go the whole way (the boundary sags past the room its
// thin triangle leaves) is split by the curved split pass, its new point on the boundary (the star
// over the edge's triangle, else over it and its neighbours across its inner edges), and the
// placement runs again over the halves, at most kP2LineNodeSplits times. Returns the number of nodes
// moved by the last placement.
inline constexpr int kP2LineNodeSplits = 3;
int p2_honodes_on_lines_(msh& r, Cols<int> bfaho, const P2LoopEnv& env);

// One cycle: the banner, the gates (surface adaptation off, no adapted surface, a face of
// reference below 1: "  ## ERROR: AM_ADAPSURF: INVALID SURFACE INDICATOR " and its lines, slot 80
// set to -1), then passes of collapse, split and flips over the curved edge lists (edge mode 2
// with line adaptation off, 1 with "-line-only", else 0), at most 26, while a pass inserts or
// removes a point; between passes a compaction when points or faces fill more than 80 % of their
// capacities (the touched faces renumbered with it), the lists rebuilt over the faces the pass
// touched (over all faces, after a compaction and with the budget grown to the mesh and restarted,
// when the budget or a capacity cut the pass short), the tolerance factor lowered (p2_next_tolerance) and the face qualities and the
// quality reference (the worst of them) refreshed. With "-q-vol-optim" (slot 84 = 1) nothing is
// remeshed. The final report (debug level above 0 or verbosity 3 and above) prints the counts line,
// then "<passes> passes of at most 26", then the three failure tables. Every way out ends with
// " this here compression (1)", the curved compaction and " post comp". qtol, qref: the tolerance factor and the quality reference of the first pass.
void p2_adapsurf2d_(msh& m, const P2LoopEnv& env, double qtol, double qref, int idebug, int& istop);
