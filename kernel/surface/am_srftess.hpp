// Insertion of the points of a CAD face's tessellation into the mesh of that face in its parameter
// plane (z = 0): each point is located from the germ of a point near it, its surface cavity grown
// by the Delaunay criterion in its metric, reduced against the stored normals and handed to the
// cavity operator, in strided sweeps (every 7th entry, every 3rd, then all) while points are left.
#pragma once
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The cavity operator's view of a mesh record (its usrmet1 the metric, hface1 and hface2 the
// triangle areas and qualities).
CavMesh cavmesh_of(msh& m);

// The capacity of a tessellation cavity.
inline constexpr int kSrfTessCav = 5096;

// The counts of one call of am_inssrftess_.
struct SrfTessInsertion {
  int inserted = 0;               // points inserted
  int ops = 0;                    // the caller's running insertion counter (one per insertion)
  int rejected = 0;               // points left pending at the end
  int filtered = 0;               // points set aside (negative germ)
  std::vector<int> bycode = std::vector<int>(1024, 0);  // failures per error code (73: no start)
  std::vector<int> deleted;       // triangles deleted since the last compaction
  int mdeleted = 0;               // capacity of that list (0: the triangle capacity)
  bool stuck = false;             // the operator ran out of room and a compaction freed nothing
};

// Reduction of the surface cavity lfac(1..nfac) (capacity mfac) of point p, in place: a triangle
// leaves when it holds a protected vertex (protect not 0) strictly inside the cavity, a ridge edge
// inside the cavity, or a border edge (u, v) not through p whose new triangle (u, v, p) makes a
// cosine below `bound` with one of the stored unit normals (bconr entries 3 to 5) of its three
// vertices. debug 1 prints the removals. ierr 0.
void am_fredcav2_(msh* mesh, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
                  Cols<const double> bconr, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> protect, int p,
                  double bound, StampCounter& counter, Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac,
                  int debug, int& ierr);

// Inserts the tessellation points list(1..n) (vertices np0 + 1 .. npoin, germ 0 in `base`, a
// negative germ setting a point aside) into the face mesh m: locate, feature-edge test, Delaunay
// cavity reduced by am_fredcav2_ (bound `bound`), cavity operator (options io, ro). locta, bocta:
// the point filter whose points' germs give the starting triangles. A cavity beyond kSrfTessCav
// triangles is replaced by the host triangle. The operator's lack of room compacts the triangles
// (cmpresfacfast_) and tries the point again; a compaction that frees nothing stops the sweeps
// with its message (ins.stuck). Prints the sweep and final reports at verbosity 1 or more.
void am_inssrftess_(msh& m, const int* io, const double* ro, int np0, int n, const int* list, const int* locta,
                    const double* bocta, double bound, SrfTessInsertion& ins);
