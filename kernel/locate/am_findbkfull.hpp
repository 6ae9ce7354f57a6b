// The library edition's localisations with distances: every vertex of a volume mesh in a background
// volume (a vertex outside placed by its nearest background boundary triangle), and every surface
// point of a front mesh on the triangles of a back surface. Seeds are found by testing every
// background entity, then spread by a first-in first-out flood along the mesh edges (s_pushfull_),
// each vertex located by a walk from the seed of the neighbour that reached it.
#pragma once
#include <vector>

#include "kernel/locate/am_locline.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

// The per-vertex results and work of a localisation, caller-owned (one entry per vertex):
// `seeds` the background tetrahedron (volume) or back triangle (surface), `dist` the distance
// (0 inside), `btri` the nearest background boundary triangle of a vertex outside (volume run),
// `qstamp` the queue stamps and `queue` the queue (room `mstack`).
// The unit normals of the live triangles `bface` (3 doubles each, 0 for a degenerate one).
std::vector<double> fullfacenormals_(int nface, Cols<const double> coord, Cols<const int> bface);

struct FullLocation {
  Vec1<int> seeds, btri, qstamp, queue;
  Vec1<double> dist;
  int mstack = 0;
};

// The volume mesh located: np vertices, ne tetrahedra, its boundary-point marks (never seeds) and
// its germs `base` (rebuilt here, the connected marks of the flood).
struct FullVolumeMesh {
  int np = 0, ne = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4};
  Vec1<const int> lpoib;
  Vec1<int> base;
};

// The seed search over points first..last (candidates: positive germ, not a boundary point, no
// seed): points outside the background's box are reported (the first ten) and skipped; the first
// point some background tetrahedron holds is the seed (distance 0); a point none holds is reported
// and, past ten failures, placed by its nearest boundary triangle at once. A range exhausted after a
// failure places its first remaining candidate by a surface walk from every boundary triangle.
// `seed` 0 when none; ierr 1 when the last placement failed.
void findgermfull_(int first, int last, const FullVolumeMesh& m, const WalkMesh& back, const LocSurface& backsurf,
                   StampCounter& counter, Vec1<int> fstamp, const double box[6], Vec1<int> sources, FullLocation& r,
                   int& failures, int& seed, int& ierr);

// The localisation of every vertex of `m` in `back` (every background tetrahedron live, boundary
// triangles with their owner in entry 4 and their neighbours, `tstamp` one per tetrahedron and
// `fstamp` one per boundary triangle, both with `counter`). Prints the statistics block. Bad queue
// entries stop the run (code 13). ierr 0 on return.
void am_findbkfull_(const FullVolumeMesh& m, const WalkMesh& back, Vec1<int> tstamp, Vec1<int> fstamp,
                    StampCounter& counter, FullLocation& r, int& ierr);

// The front mesh of the surface run: np vertices, its boundary points (bconi, 6 per row: vertex,
// -, -, type, surface number; `lpoib`), their normals (bconr, 5 per row, the normal in 3-5) and its
// nface triangles.
struct FullSurfaceMesh {
  int np = 0, nbpoi = 0, nface = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> bconi{nullptr, 6};
  Cols<const double> bconr{nullptr, 5};
  Vec1<const int> lpoib;
  Cols<const int> bface{nullptr, 4};
};

// The seed search of the surface run from boundary point `start` on: the first connected surface
// point without seed is located on every back triangle (with `restricted` 1, only those of its own
// surface number) by its nearest triangle facing its normal, else the nearest facing away (with a
// warning). `next` receives the boundary point where the next search starts; seed 0 when none.
void findgermfullsrf_(int restricted, int start, const FullSurfaceMesh& m, const LocSurface& back, const double box[6],
                      Vec1<const int> connected, FullLocation& r, Vec1<int> seedcopy, int& next, int& seed);

// The localisation of every boundary point of type 2 of the front on the back surface (with
// `restricted` 1 on the triangles of its own surface number): `seeds` and `seedcopy` the back
// triangle, `dist` the distance. Prints the statistics block; the debug mesh "germ.meshb" (the back
// surface and the point) is written for the first point whose triangle carries another surface
// reference. Bad queue entries stop the run.
void am_findbkfullsrf_(int restricted, const FullSurfaceMesh& m, const LocSurface& back, Vec1<int> stamp,
                       StampCounter& counter, FullLocation& r, Vec1<int> seedcopy, int& ierr);

// The seed searches and floods of the surface run on the caller's set-up: the neighbour rows
// (offsets(p) .. offsets(p + 1) - 1 index nbrs), the sources, the box of the back surface and the
// connected marks; the results and the queue as set up in `r`. One stamp value for the queue. With
// `traced`, each seed and each walk is printed (with the point's boundary-point row) and the step
// hook called after each walk.
void am_findbkfullsrfsearch_(int restricted, const FullSurfaceMesh& m, const LocSurface& back, Vec1<int> stamp,
                             StampCounter& counter, Vec1<const int> offsets, Vec1<const int> nbrs, Vec1<int> sources,
                             const double box[6], Vec1<const int> connected, FullLocation& r, Vec1<int> seedcopy,
                             bool traced = true);

// The seed search of the line run from boundary point `start` on: the first connected line point
// (type 1) without seed takes the nearest back line edge (with `restricted` 1, only those of its
// own line number; a distance of 1e-10 or less ends the search), seed 0 when there is none.
// `next` receives the boundary point where the next search starts; `seed` the point (0: none left).
void findgermfullefr_(int restricted, int start, const FullSurfaceMesh& m, const BackLines& back, const double box[6],
                      Vec1<const int> connected, FullLocation& r, int& next, int& seed);

// The localisation of the line points of the front (its nedge line edges `edges`, vertices in
// entries 1 and 2) on the back lines: `seeds` the back line edge, `dist` the distance; corners are
// reached by the flood only. With `update` above 0 the seeds given on input stay (a seed that is no
// back edge is said and cleared) and only the others are searched; otherwise every seed is cleared.
// `emark` (one per back edge) takes values of `counter`. Prints the statistics block; bad queue
// entries stop the run.
void am_findbkfullefr_(int restricted, int update, const FullSurfaceMesh& m, int nedge, Cols<const int> edges,
                       const BackLines& back, StampCounter& counter, Vec1<int> emark, FullLocation& r, int& ierr);
