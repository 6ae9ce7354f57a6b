// Distances from the vertices of a tetrahedral mesh to chosen boundary triangles (walls): the
// point-to-triangle kernel, the surface walk that looks for a closer triangle, and the fronts that
// carry the distance from the walls into the volume along the mesh edges (or the elements around
// the points) in increasing order of distance.
//
// Triangles hold three vertex numbers first (leading dimension nnode, 4 in practice); `fsufa`
// entries 1-3 are the triangles across edges 1-3 (0 or negative: none to walk to). Normals are unit
// and right-handed with the vertex order, (P2 - P1) x (P3 - P1). A triangle takes part only when its
// flag is positive. Stamps: one per vertex or triangle, compared with the counter, which only grows
// (each seeding pass and each walk takes a fresh value); attach the stamp arrays to it.
//
// Results: the distance of each vertex (1e12 where the front never arrived) and its closest
// triangle (0 there). The fronts hold one heap entry per vertex (a closer distance lowers its key in
// place), grow their walk stacks as needed and build their edge lists whole; a front without any
// seed prints its line and returns with the distances at 1e12 and status 1 (0 otherwise).
#pragma once
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr double kFarDistance = 1e12;

// Distance from p to the triangle `tri` (3 vertex numbers) of unit normal `nrm`: foot q, the three
// doubled signed sub-areas w of the foot (or the edge's barycentric weights), inside 1 when the foot
// lies in the triangle or on its border; case 0 inside, 10 + k on edge k, k at vertex k. A triangle
// whose three sub-areas are negative (a normal against its vertex order) writes "germ.meshb" and
// ends the run with code 13 after its lines.
void distface_(int ndim, int npoin, Cols<const double> coord, const int* tri, const double* nrm, const double* p,
               double& dist, double* w, double* q, int& inside, int& icase);

// The surface walk for p from `germ`: while a triangle is strictly closer than `dist` (in: the bound,
// out: the best found), go on to its flagged neighbours. found/w/q change only when a closer
// triangle is found; neval counts the triangles measured; ierr 1 when germ is not positive.
void distsurfwt_(int ndim, int nnode, int npoin, int unused, Cols<const double> coord, Cols<const int> bface,
                 Cols<const int> fsufa, Cols<const double> nrm, Vec1<const int> flag, StampCounter& counter,
                 Vec1<int> fmark, int germ, const double* p, double& dist, double* w, double* q, int& found,
                 int& neval, int& ierr);

// Distances to the flagged boundary triangles of the mesh itself, by a front along the mesh edges
// (tetrahedra and triangles): the vertices of flagged triangles are at distance 0 (the first flagged
// triangle in order is theirs); a vertex takes a closer triangle found by a walk from the closest
// triangle of a settled neighbour. `ledge` (2 x medge) is work; it is replaced by a list of the
// right size when too small. `work1`, `work2`: one integer per vertex. Arguments named unused are
// never read.
void impdistface_(int ndim, int nnode, int npoin, int nelem, int nface, Cols<const double> coord,
                  Cols<const int> intmat, int unused8, Cols<const int> bface, Cols<const int> fsufa,
                  Vec1<const int> unused11, Cols<const double> nrmfa, Vec1<const int> fflag, StampCounter& counter,
                  Vec1<int> pmark, Vec1<int> fmark, double unused17, Vec1<double> dist, Vec1<int> closest,
                  int medge, int* ledge, Vec1<int> work1, Vec1<int> work2, int& status);

// The distances from the mesh vertices to a separate body surface (its vertices `bcoord`, faces,
// neighbours, normals and flags; `bstart` a mesh tetrahedron near each body vertex, 0 for none):
// seeds are the vertices of the tetrahedra at the flagged faces' vertices, measured by a walk on the
// body surface; then the front of impdistface_ over the mesh edges. `closest` is a body-face number.
void impdistfabo_(int ndim, int nnode, int npoin, int nelem, int nface, Cols<const double> coord,
                  Cols<const int> intmat, int unused8, Cols<const int> bface, int unused10, int unused11, int nbpoin,
                  int nfabo, Cols<const double> bcoord, Vec1<const int> bstart, Cols<const int> bfaces,
                  Cols<const int> bfsufa, Cols<const double> bnrm, Vec1<const int> bflag, StampCounter& counter,
                  Vec1<int> fmark, double unused22, Vec1<double> dist, Vec1<int> closest, int medge, int* ledge,
                  Vec1<int> work1, Vec1<int> work2, int& status);

// Distances to the flagged triangles of a surface (`bface`, vertices in `coorf`) for the points of a
// tetrahedral mesh (`coord`, `intmat`) whose germ tetrahedra `base` locate the triangles' vertices:
// the points of those tetrahedra are seeds measured exactly, then each point takes its distance to
// the closest triangle of a neighbour through the elements around the points (esup1, esup2: work of
// mesup and npoin + 1 entries), in increasing order of distance. `loc` receives the foot's local
// coordinates (3 per point). A point in no tetrahedron gets distance 0.
void impdistsrf0_(int ndim, int nnode, int npoin, int nelem, int unused5, int mesup, Cols<const double> coord,
                  Cols<const int> intmat, int unused9, int unused10, int nface, Cols<const double> coorf,
                  Vec1<const int> base, Cols<const int> bface, int unused15, Cols<const double> nrmfa,
                  StampCounter& counter, Vec1<int> pmark, Vec1<int> fmark, Vec1<const int> fflag, Vec1<double> dist,
                  Cols<double> loc, Vec1<int> closest, Vec1<int> esup1, Vec1<int> esup2, int& status);

// One point by a surface localisation walk from `germ` (left at the triangle where the walk ended):
// the distance to the foot, local coordinates, foot and triangle of the localisation; ierr 1 unless a localisation
// took place and succeeded (germ not positive: nothing done, outputs untouched).
void distsurf_(const LocSurface& s, StampCounter& counter, Vec1<int> fstamp, int& germ, const double* p,
               double& dist, double* w, double* q, int& found, int& ierr);
