// Sub-layers of the older prism layer: the cut of a layer prism at one height, the stack of thin
// sub-layers made from one thick layer, the list of the prism side diagonals, the restoration of the
// links between a layer and the mesh behind it, the compaction of a layered mesh, the layer-by-layer
// side-diagonal pass and the self-intersection checks of the layer segments.
//
// Layer data: blcol the colour per point (1 wall, k the point at height hlay(k)), blprv / blnxt the
// point below / above on the same normal (0 at the ends), lprism the prism number per tetrahedron
// (below 1 outside the layer). Volumes are six times the signed volume, as voltetloc_ gives them.
// Entities are numbered from 1; tetrahedra and triangles have columns of 4. The plain stops print
// their lines and end the run (code 13).
#pragma once

#include "support/cols.hpp"

struct BlFaceData;
struct CompactArrays;
struct Hash3Table;

class StampCounter;
struct HashTable;

// The mesh and layer data of the sub-layer builder. Capacities beside the counts; per-point,
// per-triangle and per-tetrahedron arrays are sized to their capacities.
struct SubLayerMesh {
  int mpoin = 0, mboun = 0, mface = 0, melem = 0;
  int npoin = 0, nboun = 0, nface = 0, nelem = 0;
  Cols<double> coord;                   // 3 per point
  Cols<int> bconi;                      // boundary point: (point, -, normal, class, surface, -), ld >= 6
  Cols<double> bconr;
  Cols<int> intmat, esuel, bface, fsufa;
  Vec1<int> lfasu;                      // reference per triangle
  Vec1<const int> srfflag;              // per surface reference 1..nref, 1 on a layer surface
  int nref = 0;
  Vec1<int> lpoib, lpoin;               // boundary point per point; the point it stands for
  Vec1<int> pint1, pint2;               // two per-point integers cleared for new points (may be unset)
  StampCounter* counter = nullptr;      // the mark stamp
  Vec1<int> emark;                      // per tetrahedron mark
  Vec1<int> fint;                       // per triangle integer, 0 for new triangles
  Vec1<double> vol, tdbl;               // per tetrahedron volume and a second double (0 for new ones)
  Vec1<double> area, fdbl;              // per triangle area and a second double (0 for new ones)
  Vec1<int> blcol, lprism, blprv, blnxt;
  Cols<const int> bldat;                // per layer point: row 1 the wall point, row 4 its normal
  int nbp = 0;
  Cols<const int> nordat;               // per normal: row 1 its kind (0 inner, 1 line, else surface)
  int nnor = 0;                         // normals 1..nnor
  Cols<const double> norvec;            // 3 per normal
  Vec1<const double> norlen;            // height per normal
  int nprism = 0;
};

// 1 when the three numbers differ pairwise, else 0.
void isvalidfac_(const int* v, int& flag);

// Cuts the prism of the three tetrahedra `list` (ordered by ordtetgen_) at height ilay: the lower
// part keeps the tetrahedra, the part above the points of colour ilay + 1 becomes nup (3, 2, 1 or 0)
// new tetrahedra of the new prism number nprism + 1, the side triangles are cut alike (nnewf new
// ones), and every link is restored through `table`, which keeps what waits for the neighbouring
// prism. nintf grows by the interface edges recorded, nneg counts non-positive pieces, ierr 0.
// idbg 1 prints the prism and writes its pieces to "split0.meshb", "split1.meshb", "split2.meshb"
// and "split.meshb". Capacities are checked before the first write.
void splittet_(SubLayerMesh& m, HashTable* table, int ntet, const int* list, int ilay, int idbg, int& nup,
               int& nnewf, int& nintf, int& nneg, int& ierr);

// Turns the one-layer prisms of the tetrahedra nelem0 + 1..nelem into a stack of sub-layers at the
// cumulative heights hlay(1..nlayer): the sub-layers that fit under each normal get their points,
// every prism is cut from the top height down, all links restored and checked, and the summary
// printed (npoin0: the points before the layer). Every capacity and the layer data are checked
// before the first write; a face table of its own lives for the call.
void creasublay_(SubLayerMesh& m, int npoin0, int nelem0, int nlayer, const double* hlay);

// ---- self-intersection checks of the layer segments ------------------------------------------------
// Before the prisms are erected, each wall point w of layer point i has its segment from w to its
// top blnxt(w) along normal n = bldat(4, i). The checks lower the top of every segment that crosses
// a prism of the layer below the crossing, along its own normal: the lowered top of normal n waits
// in the scratch point npoin + n (coord has room for npoin + nnor points) and only the lowest height
// asked for within one check is kept (updatept_).

// The mesh, the layer data and the caller-owned work arrays of the checks.
struct LayerCheck {
  int mpoin = 0, npoin = 0, nelem = 0, nelem0 = 0, nface = 0;
  Cols<double> coord;
  Cols<const int> intmat, esuel, bface;
  Vec1<const int> lfasu, srfflag;
  int nref = 0;                    // references 1..nref in srfflag
  int* stamp = nullptr;            // the mark stamp counter
  Vec1<int> pmark, emark, fmark;   // per point, tetrahedron, triangle
  Vec1<double> vol;                // per tetrahedron
  Vec1<const int> lprism;
  Cols<const int> bldat;           // per layer point: row 1 the wall point, row 4 its normal
  int nbp = 0, nnor = 0;
  Vec1<const int> lpobl;           // per point its layer point (sign ignored)
  Vec1<const int> blnxt;
  Cols<const double> norvec;
  Vec1<double> norlen;
  Vec1<const int> esup1, esup2;    // triangles around p: esup1(esup2(p)..esup2(p + 1) - 1)
  // the face octree of bloctchk_: cell records of ldoct integers, mocta of them, octant boxes (6
  // each), triangle boxes (6 each) and flags (nface each), the cell list (mcloo) and the candidates (mclof)
  int ldoct = 25, mocta = 0, mcloo = 0, mclof = 0;
  int* locfa = nullptr;
  double* boxoc = nullptr;
  double* boxfa = nullptr;
  int* oflag = nullptr;
  int* lcloo = nullptr;
  int* lclof = nullptr;
};

// Puts the scratch point v of normal n at w + h norvec(n): at once when the mark of w is not s (it
// becomes s), else only when h^2 is below v's present squared distance from w.
void updatept_(Cols<double> coord, Cols<const double> norvec, int s, Vec1<int> pmark, int w, int v, int n, double h);
// Every triangle in the list of each point 1..npoin holds that point; the first that does not stops.
void chkesup2_(const char* caller, int npoin, Vec1<const int> esup1, Vec1<const int> esup2, Cols<const int> tris);
// The box (xmin, xmax, ymin, ymax, zmin, zmax) of the prism on triangle tri: its points and tops.
void bfabb_(Cols<const double> coord, Vec1<const int> blnxt, const int* tri, double* box);
// The triangles of the ncell listed cells (records of ldoct integers in locfa; chains followed) whose
// boxes (ldbox doubles each) meet [lo, hi], each once per call (fstamp raised on entry, fmark the
// seen ones); cand has room for mclof. ierr 1 (ncand the count so far) when a record could overflow
// the list. mytransfaoc_po_ also drops the triangles of tris holding w.
void mytransfaoc_(int ldbox, int ldoct, int& fstamp, Vec1<int> fmark, const double* boxes, const double* lo,
                  const double* hi, int mclof, int& ncand, int ncell, int* cand, const int* locfa, const int* cells,
                  int& ierr);
void mytransfaoc_po_(int ldbox, Cols<const int> tris, int ldoct, int w, int& fstamp, Vec1<int> fmark,
                     const double* boxes, const double* lo, const double* hi, int mclof, int& ncand, int ncell,
                     int* cand, const int* locfa, const int* cells, int& ierr);
// The local check: each segment against the side faces of the prisms on the triangles around its
// wall point; ninter the crossings. Heights of the moved tops, the layer volumes, the inverted
// prisms' marks and the smallest height follow.
void blfachk_(LayerCheck& m, int& ninter);
// The global check: each segment against the bottom, top and side faces of every prism whose box
// meets its own, found through the face octree over the prism boxes of the layer triangles.
void bloctchk_(LayerCheck& m);

// ---- the layer inside a background mesh ------------------------------------------------------------

// For the owner of every wall triangle 1..nscan (flag 1): each edge from a wall point w to a point
// u above it that is not w's own normal (blprv(u) != w), printed with its shell. Changes nothing.
void am_testbldecomp_(int nscan, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                      Vec1<const int> lfasu, Vec1<const int> srfflag, int nref, StampCounter& counter, Vec1<int> stamp,
                      Vec1<const int> blcol, Vec1<const int> blprv);

// The background mesh (tetrahedra 1..nback) and the layer built beside it (coltet > 0; triangles of
// reference refoff or more): the wall triangles 1..nscan get their layer owner as second tetrahedron
// and their background tetrahedron as owner, and the edges of the background triangles that cross
// onto a wall triangle are linked back from it; the background mesh is checked last.
struct LayerRestore {
  int npoin = 0, nelem = 0, nback = 0, nface = 0, nscan = 0, refoff = 0, nref = 0;
  Cols<const double> coord;
  Cols<const int> intmat, esuel;
  Vec1<const int> coltet, lfasu, srfflag;
  Cols<int> bface, fsufa;
};
void am_restorvoi_(LayerRestore& m);

// Compacts a layered mesh after deletions (first vertex not positive): the vertices of no live
// tetrahedron, their boundary points (and the live triangles on them, reported) and the deleted
// elements leave, every reference is renumbered (negative triangle links and the edge table efr,
// when given, too), lpoib follows the new numbers, the layer data move with their entities: blcol,
// blprv, blnxt (their values renumbered; 0 for a dropped point) and pint (moved) per point, lprism
// and coltet (in a.coltet) per tetrahedron, fint per triangle, the wall points of bldat
// renumbered. Checks the tetrahedra outside the layer and prints the counts before and after.
struct LayerCompact {
  Vec1<int> blcol, blprv, blnxt, pint, lprism, fint;
  Cols<int> bldat;
  int nbp = 0;
};
void blcmpmsh4_(Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a,
                const LayerCompact& l, StampCounter& counter);

// ---- the side diagonals of a cut layer, layer by layer ---------------------------------------------

// The cut layer (tetrahedra nelem0 + 1..nelem, stacks of points along the normals) and its normals:
// norvec / norlen have room for mlnor normals, nnor in use.
struct LayerSmooth {
  int npoin = 0, nface = 0, nelem = 0, nelem0 = 0;
  Cols<const double> coord;
  Cols<int> intmat, esuel, bface, fsufa;
  Vec1<const int> lfasu, srfflag;
  int nref = 0;                      // references 1..nref in srfflag
  Vec1<int> base;                    // germ tetrahedron per point (may be unset)
  StampCounter* counter = nullptr;
  Vec1<int> pmark;                   // per point
  Vec1<int> stamp;                   // per tetrahedron, for the swaps
  Vec1<double> vol, tetmark, facmark;
  Vec1<const int> blcol, lprism, blprv, blnxt;
  Cols<const int> bldat;             // per layer point: row 1 the wall point, 2 its kind, 4 its normal
  int nbp = 0;
  Cols<const int> nordat;            // per normal: row 1 its kind
  int mlnor = 0, nnor = 0;
  Cols<double> norvec;               // 3 per normal
  Vec1<double> norlen;
  Vec1<const int> esup_ptr, esup_list;  // wall triangles around p: list(ptr(p)..ptr(p + 1) - 1)
  const BlFaceData* faces = nullptr;    // the face data of the visibility normals
  Vec1<int> curv, curt;              // work: current point per layer point, current tetrahedron per triangle
};

// Recomputes the visibility normal of every layer point, records each stack's direction and
// height as normal nnor + i, then walks the prism layers up from the wall: counts the points a
// smoothing step may move, swaps every side diagonal more than 1.1 times the other one, prints the
// largest remaining ratio; writes "debugsmo.meshb" and reports inverted layer tetrahedra. ierr 1
// when the normals do not fit in mlnor (nothing changed), else the code of the last refused swap.
void smoblnorma_(LayerSmooth& m, int& ierr);
