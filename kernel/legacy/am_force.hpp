// The forced layer mesher's small tools: the ray-triangle crossing of a wanted layer edge, the
// line-plane and line-line solvers, the edge split at a given position (no metric) and the record
// of the best and second-best candidate edges of the column alignment, the layer arrays and the
// edge cutting around the wall points that prepares the mesh. No run calls them.
#pragma once
#include <vector>

#include "kernel/cavity/am_locsplit.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "support/cols.hpp"

// Smallest |D . n| of a ray crossing a plane, and smallest |det| of the line-line system (1e-6 and
// 1e-12 as single-precision values).
inline constexpr double kForceParallel = double(1e-6f);
inline constexpr double kForceLineDet = double(1e-12f);

// The crossing of the ray P0 + t D (t > 0) with the triangle (t1, t2, t3): itype 0 none (parallel,
// behind or outside), 1 inside (ivert the nearest vertex, iedge its two largest-weight vertices),
// 2 on the edge iedge, 3 at the vertex ivert; bary the signed barycentric weights, x the crossing,
// area the doubled area and nrm the unit normal. A flat triangle gives ierr 1 (nrm the raw normal,
// area 0).
void edgefa_(const double* p0, const double* d, int t1, int t2, int t3, Cols<const double> coord, int& itype,
             int* iedge, int& ivert, double* bary, double* x, double& t, double& area, double* nrm, int& ierr);

// The parameter t where P0 + t D meets the plane through q with normal n; ierr 1 (t 0) when
// |D . n| is below kForceParallel.
void lineface_(const double* p0, const double* d, const double* q, const double* n, double& t, int& ierr);

// The closest points P1 + s D1 and P2 + t D2 of two lines; ierr 1 with s and t untouched when the
// lines are parallel within kForceLineDet.
void lineline_(const double* p1, const double* d1, const double* p2, const double* d2, double& s, double& t,
               int& ierr);

// One candidate edge of the column alignment: its far vertex, its index in the edge list, its
// length, its deviation from the normal and the tetrahedron holding it.
struct ForceCandidate {
  int iv = 0, k = 0;
  double len = 0.0, dev = 0.0;
  int elem = 0;
};

// Moves the best candidate to the second and records (iv, k, len, dev, ledel(k)) as the best.
void blminedg_(int iv, int k, double dev, double len, Vec1<const int> ledel, ForceCandidate& best,
               ForceCandidate& second);

// Splits the edge (p1, p2) held by ielem at x: the new point npoin + 1 with its ball (lball, with
// the point's local index in lnball, nball entries; mball its capacity). ierr 0 done, 1 no room
// (imem 1 when the point, element or ball capacity is the cause) or a failed shell walk, 2 a
// boundary edge, 4 a half of non-positive or unreliable volume; nothing but the coordinates of the
// unused slot npoin + 1 changes on a refusal. The new elements get emark 0 and their six-fold
// volume in elvol; the new point lpoin = itself, pmark 0 and lpoib 0.
void newptgeo_(SplitMesh& m, int p1, int p2, int ielem, const double* x, int mball, int& nball, Vec1<int> lball,
               Vec1<int> lnball, SplitWork& w, int& imem, int& ierr);

// Fixed work sizes of the mesher: the elements of a ball, the edges of a point and the triangles of
// a surface ball.
inline constexpr int kForceBall = 3000;
inline constexpr int kForceEdges = 500;
inline constexpr int kForceSurfBall = 500;

// The layer arrays of the forced layer mesher, owned by the caller beside the mesh arrays.
// bldat holds one column per wall point (nplay columns, leading dimension ldbl >= 2 + 2 x the
// largest number of normals): the wall point, its number of normals nnor, then per normal k its
// number inor (entry 2k + 1, not positive when deactivated) and inxt, the first point above the
// wall along it (entry 2k + 2, 0 when none yet). blprv of a layer point is the point below it, of a
// wall point minus its column, 0 outside the layers; blnxt the point above (0 at the top). Per
// normal: blnor its unit direction, bdry 0 for a column through the volume, hnor the height to
// reach. blcol per point: 0 free, 1 constrained (edges from wall points to it are cut), 2 settled in
// the current layer. tetcon per element: its layer colour (0 outside the layers). ptmap per point:
// itself while alive, the kept point once merged away. bltop per wall point, fbase per boundary
// point (a boundary triangle holding it), swpmrk and skpsrf the marks of the layer edge creation.
// bldist per point its distance to the wall and bldgrad the unit gradient of that distance; pstamp
// the point stamps of the point walks and istamp their current value.
struct ForceLayers {
  int nplay = 0, ldbl = 4;
  Cols<int> bldat{nullptr, 4};
  Vec1<int> blnxt, blprv;
  Cols<double> blnor{nullptr, 3};
  Vec1<int> bdry;
  Vec1<double> hnor;
  double sizlay = 0.0;
  Vec1<int> blcol, tetcon, ptmap, bltop, fbase;
  Vec1<int> swpmrk, skpsrf;
  Vec1<double> bldist;
  Cols<double> bldgrad{nullptr, 3};
  Vec1<int> pstamp;
  int istamp = 1;
};

// The mesh data base of the mesher: the split's view (its emark and kmark are the element stamps of
// the walks), the point germs `base`, the point stamps of the edge walk, the boundary-point count,
// the arrays and options of the compaction, and the work lists of one point.
struct ForceMesh {
  SplitMesh m;
  Cols<double> logmet{nullptr, 6};  // the metric logarithms, copied with the metric to a new layer point
  SplitFaces faces;                 // the boundary records a layer insertion updates
  MergeFaces merge;                 // those a layer merge reads
  Vec1<int> base, pstamp;
  int nbpoi = 0;
  CompactArrays compact{};
  Vec1<const int> iopt;
  Hash3Table* efr = nullptr;
  SplitWork split;
  std::vector<int> esup = std::vector<int>(kForceBall), ipos = std::vector<int>(kForceBall),
                   lnei = std::vector<int>(kForceEdges), lflg = std::vector<int>(kForceEdges),
                   ltet = std::vector<int>(kForceEdges), lball = std::vector<int>(kForceBall),
                   lnball = std::vector<int>(kForceBall), lfsup = std::vector<int>(kForceSurfBall + 1),
                   lfpos = std::vector<int>(kForceSurfBall + 1), ball_copy = std::vector<int>(kForceBall),
                   pos_copy = std::vector<int>(kForceBall), tri_copy = std::vector<int>(kForceSurfBall + 1);
  std::vector<double> wkvol = std::vector<double>(kForceBall), wkqua = std::vector<double>(kForceBall),
                      wkhgt = std::vector<double>(kForceBall);
  int nedg = 0, nball = 0;
};

// Splits the edges from each wall point to the boundary points around it: per pass and wall point,
// the first edge to a free boundary point is cut at its middle, or the first edge to a constrained
// point into three equal parts (a refused cut there moves on to the next edge). Each pass prints its
// count and " INSERTED IN BL-PREPROCESSING "; after a pass without a cut or the eleventh the mesh is
// compacted. A wall point whose edges cannot be gathered ends the run (code 13).
void blprep_(ForceMesh& f, ForceLayers& l);
// Cuts at its middle the first edge from each wall point to a constrained point, once per point and
// pass, up to six passes and until a pass cuts nothing (no compaction).
void blcute_(ForceMesh& f, ForceLayers& l);

// Puts inxt on top of iprv in the stack of normal inor of the wall point under iprv: the normal's
// inxt entry in bldat when iprv is the wall point, else blnxt(iprv), and blprv(inxt) = iprv.
// ierro 0 when linked; 1 after its message lines (a column whose wall point disagrees, inxt already
// in a stack, an unknown normal, an occupied place), with nothing written.
void bllink_(ForceLayers& l, int inor, int iprv, int inxt, int& ierro);

// Largest shell edcase_ examines.
inline constexpr int kEdcaseShell = 7;

// Why the edge (p, q) along d is missing when the edge (a, b) of tetrahedron ielem blocks it: prints
// the shell size, writes the shell with the wanted edge to "shell.meshb", counts the forward
// crossings of the ray from p along d with the triangles (a, b, r) of the ring vertices r (printing
// each parameter t) and writes those triangles, the edge and the crossings to "shellfr.meshb";
// ncross the count, ierr 0. ierr 1 (iswap 0) for an open shell, 2 for a shell of more than
// kEdcaseShell elements, 3 when the ring walk fails, each with nothing written. An edge (a, b) not
// in ielem ends the run (code 13).
void edcase_(const SplitMesh& m, int ielem, int a, int b, int p, int q, const double* d, int& ncross, int& iswap,
             int& ierr);

// The first element of the ball of a (from its germ) holding both a and b, 0 when they share no
// element; a ball that cannot be built prints its line and leaves ierr 1 with ans 0.
void chkedg_(ForceMesh& f, int a, int b, int& ans, int& ierr);

// Prints the layer record of point ip: outside every stack, a wall point with its normals, or a
// layer point with the wall point and normal of its stack (an error line when none matches).
void blinfo_(const ForceLayers& l, int ip);

// Makes the layer edge of the volume normal inor from ip (the wall point or the top of a stack of
// column k) by a 2-3 swap: the first face opposite ip in its ball that the normal line crosses,
// whose vertex across is in no stack, is swapped so that this vertex joins ip and goes on top of the
// stack. ierro 0 when done; 1 at once for a boundary normal, when the line meets a boundary face
// first, when the swap is declined or no face serves. A ball that cannot be built, inconsistent
// neighbours, a failed link or a missing edge after the swap end the run (code 13).
void creafa_(ForceMesh& f, ForceLayers& l, int k, int ip, int inor, int& ierro);

// Makes the layer edge of normal inor from ip (column k) by a new point where the normal line
// passes closest to a mesh edge. A volume normal: the edges of the faces opposite ip in its ball
// (not two boundary ends), the closest point of the normal line when the edge parameter t lies in
// (0, 1]. A boundary normal: the edges opposite ip of its surface-ball triangles (a surface flagged
// in skpsrf skipped), the edge point when t lies in (0, 1). The new point takes the metric and its
// logarithm of the edge's first end, is free, and goes on top of the stack. ierro 0 when done, 1
// when no edge served. A ball that cannot be built, a failed link or, on the boundary road, a
// missing edge after the split end the run (code 13).
void creadg_(ForceMesh& f, ForceLayers& l, int k, int ip, int inor, int& ierro);

// The candidate edge from ip along normal inor: among the edges of ip whose boundary mark fits the
// normal (0 for a volume normal, not 0 for a boundary one: the edge walk marks none, so a boundary
// normal gets no candidate and is served by the creation road; an edge of length 0 never), the one
// whose direction deviates least from the normal (|1 - u . n|, the first of equal ones), into
// `best` (iv 0 when none). Edges that cannot be gathered end the run (code 13).
void seledg_(ForceMesh& f, const ForceLayers& l, int ip, int inor, ForceCandidate& best);

// The counts of one alignment pass.
struct AlignCounts {
  int inserted = 0, moved = 0, rejected = 0, orphans = 0, current = 0, over = 0;
};

// The walls the alignment writes in its pass files: the wall triangles (three vertices and the
// reference each).
struct ForceWall {
  int ntri = 0;
  Cols<const int> tris{nullptr, 4};
};

// The point move the alignment drivers slide a free candidate onto the normal line with
// (movptoemetbl2_ over the same mesh): its view of the mesh, its ball and the fields it carries.
struct ForceMove {
  MoveMesh* m = nullptr;   // null: no candidate is moved, each goes to the creation road
  MoveBall* ball = nullptr;
  Vec1<double> dispw, pfield;
  Cols<double> grad{nullptr, 3}, met2{nullptr, 6};
};

// First layer point of every active normal without one, in three passes: a free candidate edge's
// far point is moved onto the normal line through `mv` and linked (on a boundary normal linked
// where it stands), and when the move is refused the layer edge is made by a swap or an edge split
// (both failing: rejected and orphaned); a taken candidate farther than the normal's height gets a
// new point at that height on its edge; no candidate: the swap or the edge split. Each pass prints
// its counts, writes "edgbl.meshb" and "distmov.meshb", and the last pass's counts are returned. A
// link that fails after an operation succeeded ends the run (code 13).
AlignCounts blalign_(ForceMesh& f, ForceLayers& l, const ForceWall& wall, ForceMove& mv);
// Grows every active normal's stack by at most one point a pass, in six passes, from its top while
// the top is not farther than the normal's height from the wall point: a free candidate is moved
// onto the normal line and decided as in blalign_; a candidate that is taken is left. Deactivated
// normals are skipped and counted in over. Same files and stops as blalign_.
AlignCounts blalign2_(ForceMesh& f, ForceLayers& l, const ForceWall& wall, ForceMove& mv);

// The counts of one adjustment pass.
struct AdjustCounts {
  int inserted = 0, merged = 0, errors = 0;
};

// Brings the first point of every active column to the target height hnor of its normal in four
// passes: an edge within [0.8, 1.2] h is settled (blcol 2); a longer one, when longer than 1.2
// sizlay, gets a new point at P(ip) + h blnor, linked in the column and settled; a shorter one with
// a point above is merged with it (or its upper point with the next one; a failed merge settles
// it). Writes "dolayer.meshb", cuts the constrained edges (blcute_) and sets bltop of every wall
// point to its first normal's upper point. Returns the last pass's counts. A ball that cannot be
// built or a wall point removed by a merge ends the run (code 13).
AdjustCounts dolayernew_(ForceMesh& f, ForceLayers& l);
