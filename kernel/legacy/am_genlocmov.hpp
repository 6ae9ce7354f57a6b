// Local regeneration of a moved point: the small find-or-insert tables that stitch the new elements
// of a ball together.
//
// Face hash: records (element, local index); element > 0 is a tetrahedron whose face k is intmat at
// kTetFace[k], element <= 0 is the boundary triangle -element (bface rows 1 to 3), stored with local
// index 0. Edge hash: records (triangle, local edge l), the edge opposite vertex l: (2, 3), (3, 1),
// (1, 2). A face goes to bucket ((a + b + c) mod mhash) + 1, an edge to ((a + b) mod mhash) + 1; two
// faces (edges) match when they hold the same vertices in any order.
//
// Storage is the caller's: mhash bucket counts and 2 x mhash x mhash record integers (record i of
// bucket b is entity (b - 1) mhash + i of a Cols view of leading dimension 2). Nothing is removed; a
// table is emptied by zeroing its counts. A bucket that would hold more than mhash records prints
// "  ## ERROR: ADDFACHASH: INCREASE MHASH " (ADDEDGHASH for the edge hash) with mhash and
// "  RE-COMPILATION NEEDED ", and the routine returns kHashFull with the table as it was.
#pragma once

#include "support/cols.hpp"

inline constexpr int kHashFull = 1;

// Sets counts 1 .. n to 0; nothing for n <= 0.
void inifachash_(int n, Vec1<int> counts);
void iniedghash_(int n, Vec1<int> counts);

// Finds a record matching face k of tetrahedron t: returns its pair in (efound, kfound) and stores
// nothing; otherwise appends (t, k) to the face's bucket and returns (0, 0). Returns 0 or kHashFull.
int fndfachash_(Cols<const int> intmat, Cols<const int> bface, int mhash, Vec1<int> counts, Cols<int> records, int t,
                int k, int& efound, int& kfound);
// The same for edge l of triangle f of tria (rows 1 to 3 vertex numbers); records are read as
// triangles of tria.
int fndedghash_(Cols<const int> tria, int mhash, Vec1<int> counts, Cols<int> records, int f, int l, int& ffound,
                int& lfound);
// Appends (v1, v2) to bucket b without searching. Returns 0 or kHashFull.
int addfachash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2);
int addedghash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2);

#include "kernel/cavity/am_genins.hpp"

// What the boundary triangles of a grown cavity around ip become once ip has moved to the trial
// vertex npoi1 (whose coordinates the caller has set), checked before the mesh changes.
//
// The patch is the cav.fasup list (cav.nfsup triangles); cav.elsup/nesup the cavity tetrahedra,
// stamped m.imark in m.lelem. The patch is copied into the local surface of w (faloc rows 1 to 3
// the bface vertices and row 4 the triangle; fvoloc across edge l the local index of a patch
// neighbour, else minus the neighbouring triangle, 0 or below an edge to the outside; refloc the
// reference; icomp the component) and stamped m.imark in m.lface. Components (w.ncomp, w.typcomp
// the fate, w.germ the first local face, w.ipcomp 1 when a triangle holds ip): fate 2 for a kept
// surface (ikeepsrf 1 and lkeepsrf(reference) 1), fate 1 for the others touching ip, fate 0 for the
// rest. addedge_ (kind: the boundary type of ip, passed on) may grow the cavity: irest 1 and
// nothing more done. Then the trial surface lsrnew (4 per record: vertices with npoi1 for the moved
// point, row 4 the triangle or minus the tetrahedron of a volume face) with lrfnew its references is
// built and tested. Codes: 2 a fan triangle's largest angle reaches angmax, 3 it is degenerate, 4 it
// faces away from the triangle it replaces, 5 a kept triangle without ip fails the volume test
// (voltetloc3_ with htar2), 6/7/8 a kept triangle through ip: angle, degenerate, turned below dotm,
// 9 an unchanged triangle fails the volume test; 10 a work list is full (local faces, components
// or mnew trial records); any code of addedge_.
void adpsurf_(int ip, int npoi1, int ikeepsrf, int kind, Vec1<const int> lkeepsrf, CavMesh& m, CavLists& cav,
              CavWork& w, int mnew, int& nsrnew, Cols<int> lsrnew, Vec1<int> lrfnew, double htar2, double angmax,
              double dotm, int& irest, int& ierr);

// The new boundary triangles of the ball once ip stands at its new position, from the local surface
// and fates adpsurf_ left in w: a fate-1 component becomes a fan of (a, b, ip) over its border edges
// away from ip (its triangles deleted, bface row 1 set to 0), the other triangles are kept with
// owner 0. The triangles along the patch border are detached and every new-surface triangle is
// relinked through the edge hash and registered (-t, 0) in the face hash (both empty on entry);
// lfsup/nfsup list the new surface. faare gets the areas of the fan triangles, fmark 0 for them.
// Error code 1 when an edge is met a third time or a triangle is left without a neighbour (the mesh
// is modified all the same). An outer triangle that does not point back to the patch, a full
// mface or a full hash bucket end the run (code 13) after their lines.
void creasurf_(int ip, Cols<const double> coord, int mface, int& nface, Cols<int> bface, Cols<int> fsufa,
               Vec1<int> lfasu, Vec1<double> faare, Vec1<int> fmark, int& nfsup, Vec1<int> lfsup, const CavWork& w,
               int mhash, Vec1<int> fcounts, Cols<int> frecords, Vec1<int> ecounts, Cols<int> erecords, int& ierr);

// The new tetrahedra of the ball once ip stands at its new position and creasurf_ has made its
// surface (lfsup, owners 0, registered in the face hash): (bface 1, 3, 2, ip) for every triangle of
// lfsup without ip, then (a, b, c, ip) for every face (a, b, c) without ip between a cavity
// tetrahedron (emark = kmark) and a tetrahedron outside; faces are paired through the face hash, the
// outer faces through ip being entered first. New tetrahedra (lnew, nnew) get emark 0 and elvol the
// six-fold volume; the old cavity is deleted (intmat row 1 set to 0). Codes: 1 a face left unpaired
// or a triangle left without a tetrahedron, 10 a triangle claimed by two new tetrahedra of the
// surface pass; then the lines, the triangles of lfsup and "debug.meshb". A full melem, a new
// tetrahedron failing the volume test (voltetloc3_ with htar2) or a triangle claimed twice in the
// volume pass end the run (code 13) after their lines.
void creavolu_(int ip, int npoi1, int npoin, Cols<const double> coord, int melem, int& nelem, Cols<int> intmat,
               Cols<int> esuel, Vec1<double> elvol, int nface, Cols<int> bface, Vec1<const int> lfasu, int kmark,
               Vec1<int> emark, int nesup, Vec1<const int> elsup, int& nnew, Vec1<int> lnew, int nfsup,
               Vec1<const int> lfsup, int mhash, Vec1<int> fcounts, Cols<int> frecords, double htar2, int& ierr);

// The mesh around it, as movgeogen_ regenerates it.
struct MovMesh {
  int melem = 0, mpoin = 0, mface = 0;
  int npoin = 0, nelem = 0, nface = 0;  // nelem, nface: in and out
  Cols<double> coord;
  Cols<int> intmat, esuel, bface, fsufa;
  Vec1<int> lfasu, coltet;
  Vec1<double> elvol, faare;
  Vec1<int> fmark, emark;  // stamps of the triangles and tetrahedra, counter kmark
  int kmark = 0;
};

// Moves vertex ip to newpos by regenerating its ball: the ball (from germ), grown by the live step-1
// services around the trial vertex npoi1 = npoin + 1 until every border face sees it (a negative
// face on a boundary triangle gives 8), classified and tested by adpsurf_ (restarting the growth
// when it asks), then, with ip moved, re-made by creasurf_ and creavolu_ and checked (chkvoi2_).
// kind: the boundary type of ip passed to the cavity routines (1 inside). The cavity lists elsup
// (mesup), ipos are the caller's. Codes: 0 moved (newpos gets the old position, germ a new
// tetrahedron holding ip); 500 the point cannot be tried (lpoin(ip) not ip, dead germ, no spare
// vertex with nospare 1, ball not found, or no room below melem and mface for the new elements);
// 8; the codes of the cavity step-1 services and of adpsurf_. Any failure returns with the mesh
// as it was (except coord of npoi1, stamps and the cavity lists); a failure after the move ends the
// run (code 13).
void movgeogen_(MovMesh& m, Vec1<const int> lpoin, int ip, int& germ, double* newpos, double htar2, double angmax,
                double dotm, int ikeepsrf, int kind, Vec1<const int> lkeepsrf, int mesup, int& nesup,
                Vec1<int> elsup, Vec1<int> ipos, int& nospare, int& ierr);

// Whether the trial point p lies on the inner side of every triangle of a kept surface in the list
// (reference > 0 marked 1 in lkeep, ip not a vertex): such a triangle gets fmark = kmark and the
// tetrahedron (bface 1, 3, 2, p) is tested by voltetloc3_ with htar2. Error code 0, or 2 at the
// first failure.
void remblsrf_(Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu, int ip, int p, double htar2,
               Vec1<int> fmark, int kmark, Vec1<const int> lkeep, int nlist, Vec1<const int> list, int& ierr);

// Tries to unblock a cavity for the trial point p (its coordinates set) by swapping an edge of
// tetrahedron T, the boundary triangle F (bface rows 1 to 3) blocking it: each edge of T, in the
// order of swpedge_, that does not lie in F is simulated by swpedge_ (volume criterion, open shells
// allowed; no metric read, quael only by its trace of an open shell) and, when a triangulation is
// chosen, each of its ring triangles is joined to p, turned towards the edge's first end unless
// that end is a vertex of F, and tested by voltetloc3_ with htar2. The first edge whose every such
// tetrahedron passes is swapped, lwork cleared for the new tetrahedra and the cavity list printed:
// 0. No edge passing: "  ## NO SOLUTION FOUND WITH SWAP/INSERTION " and 1, the mesh unchanged.
// Every step is traced.
int simuswca_(int ndimn, int nnode, int melem, int& nelem, int npoin, const double* coord, int* intmat, int* esuel,
              Cols<const int> bface, int p, int T, int F, double* volel, double* quael, int* mark, double htar2,
              Vec1<int> lwork, int nlist, Vec1<const int> list);

// The ball of a boundary vertex is not built by this family: returns 1 ("not done") at once.
int ballbdry_();
