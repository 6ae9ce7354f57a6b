// Steiner points: an extra interior point inserted into the volume just below a boundary operation
// that the cavity operator refused because the tetrahedra under the changed triangles could not be
// reconnected to its point (the volume is too thin or too badly shaped there), and the re-meshing
// of such a locked volume cavity around one of its own vertices.
//
// The mesh is the cavity operator's record (its arrays, counts, capacities, marks pmark, lelem,
// lface with imark, the protection marks poiflag when given). A Steiner point is located in the
// background volume mesh `bk`, from the background germ (gerbk, one per vertex) of the point it is
// placed under, and takes the metric interpolated there.
#pragma once
#include <memory>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

// Capacities: boundary triangles of a surface cavity, tetrahedra of a volume cavity, boundary faces
// of a cavity of tetrahedra, normals handed to the most visible direction.
inline constexpr int kSteinerFaces = 5096;
inline constexpr int kSteinerTets = 50000;
inline constexpr int kSteinerCavFaces = 1024;
inline constexpr int kSteinerNormals = 128;

// The work lists of one caller, allocated once (on the heap).
struct SteinerWork {
  SteinerWork();
  std::unique_ptr<int[]> faces, faces2, tets, recs;  // kSteinerFaces (two), kSteinerTets, 4 x kSteinerCavFaces
  std::unique_ptr<double[]> nors;            // 3 x kSteinerCavFaces
  // The bounding box of the background vertices (lo x y z, hi x y z), made on first use for the
  // background of `box_coord` with `box_npoin` vertices: a trial point beyond it lies in no
  // background tetrahedron, so its walk is not run.
  double box[6] = {};
  const double* box_coord = nullptr;
  int box_npoin = -1;
  // The trial points located in the background (from a start tetrahedron, the host and weights
  // found), one per slot, for the background of `found_tets` with `found_nelem` tetrahedra: a point
  // refused once is tried again from the same place by the next operation at that point. A point
  // whose search failed is kept too (host -1): the next operation at that point halves its step
  // back to it, and the search, an exhaustive one after a failed walk, would fail again.
  struct Found {
    int start = 0, host = 0;
    double x[3] = {}, w[4] = {};
    bool has_met = false;  // met holds the background metric there
    double met[6] = {};
  };
  std::vector<Found> found;  // sized at the first use
  const int* found_tets = nullptr;
  int found_nelem = -1;
  // The start tetrahedra of the walks to trial points, made on the first walk for the background
  // and again when it changes.
  WalkGrid grid;
};

// The location of trial point x from background tetrahedron `start` kept in sw, or false.
bool steiner_found(SteinerWork& sw, const VolBack& bk, int start, const double* x, int& host, double* w);
// Keeps the location of x from `start`.
void steiner_keep(SteinerWork& sw, const VolBack& bk, int start, const double* x, int host, const double* w);
// Whether the search of x from `start` failed already (kept by steiner_miss).
bool steiner_missed(SteinerWork& sw, const VolBack& bk, int start, const double* x);
void steiner_miss(SteinerWork& sw, const VolBack& bk, int start, const double* x);

// The background tetrahedron holding trial point x, with its weights: a walk from the start the
// grid of sw gives for x, then, when there is none or that walk fails, am_search0_ from `start`.
void steiner_locate(SteinerWork& sw, const VolBack& bk, int start, const double* x, int& host, double* w, int& ierr);

// The background metric at trial point x located from `start` in `host` with weights w: the one
// kept with the location when there is one, else interpolated (and kept with it).
void steiner_metric(SteinerWork& sw, const VolBack& bk, int start, const double* x, int host, const double* w,
                    double* met);

// Whether x lies beyond the bounding box of the vertices of the background `bk` (kept in sw) by
// more than a millionth of the box's largest side: no tetrahedron of the background then holds x,
// even within the tolerance of the walks' barycentric test.
bool steiner_beyond_background(SteinerWork& sw, const VolBack& bk, const double* x);

// Unlocks the refused operation of point p (a boundary point; p = npoin + 1 when it is a new point
// not counted yet) whose surface cavity cav.fasup(1..nfsup) and volume cavity cav.elsup(1..nesup)
// the caller hands in: inserts a Steiner point S under p along the inward normal of p (its stored
// normal, then once the opposite of the most visible direction of the cavity's triangle normals),
// rebuilds the volume cavity of the surface cavity and retries the operation with the caller's
// options (debug cleared, squared height target 0.25 H). H, the squared height cap, is the smallest
// of hglob and helem over the given volume cavity when hglob > 0 and that cavity is not empty, else
// -1. fagerm: germ triangle of each vertex (S gets 0; null: none). On success cav holds the
// operation's final cavity.
//   ierr 0 done (the mesh holds S and the operation); 100 no room for S (nothing changed); 1 or the
//   code of the failing step otherwise: the mesh unchanged when S could not be inserted, holding S
//   alone when the operation was still refused.
void am_insteiner3_(CavMesh& m, int* insiopt, double* insropt, int mpoin, Vec1<int> fagerm, const VolBack& bk,
                    Vec1<int> gerbk, int p, double hglob, CavLists& cav, CavWork& w, SteinerWork& sw, int& ierr);

// Unlocks the volume cavity elsup(1..nesup) under boundary point B (B = npoin + 1 when its insertion
// was refused; its coordinates, metric and boundary normal stored), in the attempts that m1 selects
// (0 none, 1 reconnection, 2 or more reconnection then Steiner point):
//   reconnection: the cavity re-meshed as the ball of the cavity vertex that sees every boundary face
//   of the cavity with the largest smallest volume;
//   Steiner point: a point P at most one metric unit inside the domain along B's inward normal, or
//   the interior vertex of largest weight of the tetrahedron holding it, inserted with the cavity;
//   with near_only, that vertex only when it lies within one metric unit of P. (A split lifted off
//   its chord onto a curved wall crosses the faces of the flat tetrahedra on it that a volume with
//   few interior points has; their interior vertex lies far off, and its ball re-makes them.)
// m2 governs the height control (see the implementation notes); hbound > 0 bounds the squared height
// target by hbound and helem over the cavity. `started` becomes 1 when the Steiner attempt starts.
// `ops` is the operator's cavity record (its surface count is set to 0 before each call). ierr 0
// success (the caller builds its cavity again and retries B once); 1 failure; 100 no room for P; the
// search's code when P cannot be located. npoin (m.npoin) grows by the created point.
void am_insteiner_(CavMesh& m, int m1, int m2, int mpoin, int& started, int ib, double hbound, int nesup,
                   Vec1<const int> elsup, CavLists& ops, const VolBack& bk, Vec1<int> gerbk, CavWork& w,
                   SteinerWork& sw, int& ierr, bool near_only = false);
// The reconnection attempt alone (ierr 0 done, 1 not).
void am_insteiner0_(CavMesh& m, int m2, double hbound, int nesup, Vec1<const int> elsup, CavLists& ops, CavWork& w,
                    SteinerWork& sw, int& ierr);
// The Steiner-point attempt alone (codes of am_insteiner_).
void am_insteiner1_(CavMesh& m, int m2, int mpoin, int& started, int ib, double hbound, int nesup,
                    Vec1<const int> elsup, CavLists& ops, const VolBack& bk, Vec1<int> gerbk, CavWork& w,
                    SteinerWork& sw, int& ierr, bool near_only = false);

// The boundary faces of the cavity list(1..n) of tetrahedra: for each tetrahedron t and local face k
// (opposite vertex k: (3,2,4), (1,3,4), (2,1,4), (1,2,3)) whose neighbour is not a tetrahedron of the
// cavity, the record (three vertices in that order, t) and the normal (b - a) x (c - a). Raises the
// counter and stamps the cavity in lelem. ierr 1 when more than mfac faces (nfac = mfac).
void extfacav_(Cols<const double> coord, int n, Vec1<const int> list, Cols<const int> intmat, Cols<const int> esuel,
               StampCounter& counter, Vec1<int> lelem, int mfac, int& nfac, Cols<int> recs, Cols<double> nors,
               int& ierr);

// Six times the signed volume (d - a) . ((b - a) x (c - a)) of the tetrahedron tet (4 vertices).
double qvoltet_(Cols<const double> coord, const int* tet);
// The normal (b - a) x (c - a) of the triangle tri (3 vertices).
void qvolnor_(Cols<const double> coord, const int* tri, double* n);
// out = ((P - coord(p)) . N, Q . N).
void qvolpar_(const double* P, const double* Q, Cols<const double> coord, int p, const double* N, double* out);
