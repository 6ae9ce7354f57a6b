// The older mono-normal prism-layer builder and its services: the prism of a layer tetrahedron and
// the diagonals of its side faces, the 4-4 diagonal repair passes over inverted layer tetrahedra,
// the face and edge neighbours of appended layer elements, and the class of a boundary point.
//
// Layer data: blcol the colour per point (1 wall, 2 the layer above it), blprv / blnxt the point
// below / above on the same normal (0 at the ends), lprism the prism number per tetrahedron (below 1
// outside the layer). Volumes are six times the signed volume, as voltetloc_ gives them. Entities
// are numbered from 1; tetrahedra and triangles have columns of 4. The plain stops print their
// lines and end the run (code 13).
#pragma once

#include <vector>

#include "kernel/legacy/am_prismgeo.hpp"
#include "support/cols.hpp"

class StampCounter;

// The three tetrahedra of the prism holding itet: list (nt of them, itet first), the bottom and top
// triangles as vertical pairs base(k) -> top(k) = blnxt(base(k)), and the elements across the bottom
// and the top (as in esuel). ierr 1 (both elements 0) unless the prism has three tetrahedra.
void prisbase_(int itet, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> lprism,
               Vec1<const int> blnxt, int* base, int* top, int& nt, int* list, int& below, int& above, int& ierr);
// Per side face k (over base edge (base(2), base(3)), (base(3), base(1)), (base(1), base(2))): the
// lower and upper ends of the diagonal it carries and a tetrahedron holding it (3 integers each in
// diag), read in list(1) and list(2).
void finswapdiags_(const int* base, const int* list, Cols<const int> intmat, Vec1<const int> blnxt, int* diag);

// The mesh a 4-4 swap pass works on, with the arrays the swap updates.
struct LayerSwapMesh {
  int npoin = 0, nface = 0, nelem = 0;
  Cols<const double> coord;
  Cols<int> bface, fsufa, intmat, esuel;
  Vec1<const int> lfasu, srfflag, blcol, lprism, blprv, blnxt;
  int nsrf = 0;                  // references 1..nsrf in srfflag
  StampCounter* counter = nullptr;
  Vec1<int> stamp;               // per tetrahedron
  Vec1<double> vol, tetmark;     // per tetrahedron
  Vec1<double> facmark;          // per triangle
};

// Every prism of the layer tetrahedra nelem0 + 1..nelem holding an inverted one gets the swap of
// its side diagonals in turn until one is made; then every layer volume is recomputed, a
// non-positive one printed. ierr: the code of the last failed prism search or swap, else 0.
void swap44lay_(LayerSwapMesh& m, int nelem0, int& ierr);
// Passes (at most 10, until one swaps nothing) of 4-4 swaps on the side diagonals of the inverted
// tetrahedra of the prisms on the layer surfaces, each printing its swap count and the inverted
// counts by position in the prism.
void opt44swap_(LayerSwapMesh& m, int nelem0);

// The missing neighbours (entries 0) of the appended tetrahedra nelem0 + 1..nelem across the faces
// they share, and of the appended triangles nface0 + 1..nface across their shared edges, matched
// through a hash table of its own. Known entries are kept.
void layvois_(int nface, int nface0, int nelem, int nelem0, Cols<const int> intmat, Cols<int> esuel,
              Cols<const int> bface, Cols<int> fsufa);

// The class of boundary point ip from its surface ball (started at triangle germ, at most 500
// triangles): 2 a surface point, 1 a line point, 0 a corner, from the surface references met and
// the codes ledge (1..5) of the surface edges esufa at ip.
void pointbdrycdt_(int nedge, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> esufa,
                   Vec1<const int> lfasu, StampCounter& counter, Vec1<int> fmark, Vec1<const int> ledge, int ip,
                   int germ, int& itype);

// The mesh and layer data of the mono-normal builder. Capacities beside the counts; per-point,
// per-boundary-point, per-triangle and per-tetrahedron arrays are sized to their capacities.
struct MonoLayer {
  int mpoin = 0, mboun = 0, mface = 0, melem = 0, mprism = 0;
  int npoin = 0, nboun = 0, nface = 0, nelem = 0, nedge = 0;
  Cols<double> coord;                  // 3 per point
  Cols<int> bconi;                     // boundary point: (point, -, normal, class, surface, counter), ld >= 6
  Cols<double> bconr;                  // ld >= 5
  Cols<int> intmat, esuel, bface, fsufa, esufa;
  Vec1<int> lfasu;                     // reference per triangle
  Cols<const int> edge;                // 2 vertices per surface edge
  Vec1<const int> ledge;               // code per surface edge
  Vec1<const int> srfflag;             // per surface reference 1..nsrf, 1 on the wall
  int nsrf = 0;
  Vec1<int> lpoib, lpoin, germ;        // boundary point per point; the point it stands for; germ triangle per boundary point
  Vec1<int> fmark, emark, fint;        // per triangle stamp, per tetrahedron mark, per triangle integer (2 on a top)
  Vec1<double> vol, sign, area, fdbl;  // per tetrahedron volume and sign; per triangle area and double
  Vec1<int> blcol, lprism, blprv, blnxt;
  Cols<const int> bldat;               // per layer point: row 1 the wall point, 3 its normal count, 4 its normal
  int nbp = 0;
  Cols<int> nordat;                    // per normal: row 1 kind (2 along a surface), 2 its point, 3 a triangle
  Cols<const double> norvec;           // 3 per normal
  Vec1<const double> norlen, norfac;
  Cols<double> fanor;                  // layer-side unit normal per triangle
  StampCounter* counter = nullptr;
  Vec1<int> stamp;                     // per tetrahedron, for the swaps
  Vec1<double> facmark;                // per triangle, for the swaps
  Cols<int> prisms;                    // 6 per prism
  int nprism = 0;
  Vec1<int> ldiag, shell;              // per surface edge (work)
  const int* iopt = nullptr;           // the run's options (null: none): "ptet.meshb" at verbosity 3 and above
};

// One layer of prisms on the wall triangles (flag 1, first vertex positive): a point above each
// BLDAT point along its one normal, the side diagonals set from the order of BLDAT, every prism cut
// into three tetrahedra appended to the mesh, the layer closed by its top and side triangles (side
// references from refoff = 10000 on), linked, checked and repaired by 4-4 swaps. Every capacity is
// checked before the first write; a wall without a triangle gives no prism and changes nothing.
void buildprismmono_(MonoLayer& m, int& refoff);

// The steps shared with the older one-sweep extrusion, `who` naming the caller in the messages.
// The layer's needs against the capacities and the layer data it reads, before anything is
// written (tris: the wall triangles; closed: the layer gets top and side triangles, and every point
// of a wall triangle must be a layer point).
void layer_capacities_(const MonoLayer& m, const char* who, const std::vector<int>& tris, bool closed);
// A point above each BLDAT point along its first normal, registered as a boundary point.
void layer_points_(MonoLayer& m, const char* who);
// The side diagonal sign of every surface edge at a layer point (triangles up to nface0): the
// diagonal rises to the point above the end that comes first in BLDAT.
void layer_diagonals_(MonoLayer& m, const char* who, int nface0);
// The shell counts of the prisms on tris and their printed summary; a prism without a split stops.
void layer_shells_(MonoLayer& m, const char* who, const std::vector<int>& tris);
// The prism of every triangle of tris (none where getfaprism_ finds none) cut into three tetrahedra
// appended to the mesh, with their volumes, signs and prism numbers; closed: the top triangle of
// each prism too, the wall triangle handed to the layer. The counts follow, and "ptet.meshb" (the new
// tetrahedra) at the debug verbosity (3 and above, iopt of the record).
void layer_prisms_(MonoLayer& m, const char* who, const std::vector<int>& tris, bool closed);
