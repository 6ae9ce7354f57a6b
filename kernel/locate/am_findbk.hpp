// Localisation of every vertex of a tetrahedral mesh in a background volume: one seed vertex is
// located by testing every background tetrahedron, then its mesh neighbours are queued and each is
// located by a tetrahedron walk from the background tetrahedron of the vertex that queued it; when
// the queue runs dry (a part of the mesh not joined to the seed by edges) the next seed is searched.
// Also the queue routines of the library edition's localisations.
#pragma once
#include <vector>

#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

inline constexpr int kFindbkBallCap = 4096;   // tetrahedra around a vertex in the edge listing
inline constexpr int kFindbkEdgeCap = 64000;  // vertices joined to a vertex in the edge listing

// The work lists of am_findbk_, owned by the caller and sized once: the edge listing's lists and
// the queue (capacity the vertex count of the mesh located).
struct FindbkWork {
  std::vector<int> esup, ipos, lnei, lflg, ltet, queue;
  explicit FindbkWork(int np);
};

// The current mesh of am_findbk_: np vertices, ne tetrahedra, with the vertex and element stamps
// and their counter of the edge listing.
struct FindbkMesh {
  int np = 0, ne = 0;
  Cols<const double> coord;
  Cols<const int> intmat, esuel;
  Vec1<int> pstamp, tstamp;
  StampCounter* counter = nullptr;
};

// Vertex states of am_findbk_ (pmark): 0 untouched or a failed seed, 1 queued, 2 done.
// Outputs: base (germs of the current mesh), pmark and itetb: the background tetrahedron holding
// each vertex; for a vertex whose walk failed the tetrahedron it inherited from the vertex that
// queued it; -1 for a failed seed never reached afterwards; 0 for a vertex never reached. A vertex
// whose noseed mark is not 0 is never a seed. bstamp (one per background tetrahedron) is cleared on
// entry. A failed seed with no later seed in its scan ends the run (code 13) after its lines; ierr is
// 0 on return.
void am_findbk_(const FindbkMesh& m, Vec1<const int> noseed, Vec1<int> base, Vec1<int> pmark, const WalkMesh& back,
                Vec1<int> bstamp, Vec1<int> itetb, FindbkWork& work, int& ierr);

// The seed search over vertices first .. last: the first vertex not done (pmark 2), with a positive
// germ and a zero noseed mark, that some background tetrahedron (tested in order 1 .. back.nelem)
// holds gets that tetrahedron in itetb and pmark 2, and is returned as seed. A vertex held by none
// is reported, gets pmark 0 and itetb -1 and the scan goes on. seed 0 when none was found; ierr 1
// (after "  ==> findgerm fails ! ") when a vertex failed and no seed followed.
void findgerm_(int first, int last, Cols<const double> coord, Vec1<const int> noseed, Vec1<const int> base,
               Vec1<int> pmark, Vec1<int> itetb, const WalkMesh& back, int& seed, int& ierr);

// Queues the not yet queued vertices joined to u by an edge (pmark 1, itetb inherited from u), when
// u has a positive itetb and germ. `nqueue` is the queue end; a queue longer than m.np stops the run.
void s_push_(const FindbkMesh& m, int u, Vec1<int> pmark, Vec1<const int> base, Vec1<int> itetb, int& nqueue,
             FindbkWork& work);

// Moves the entries first .. last of the queue to 1 .. count, first = 1 and last = count (0 when empty).
void s_compress_(int unused, int& last, int& first, Vec1<int> queue);

// True when p lies in the closed box (xmin, xmax, ymin, ymax, zmin, zmax).
bool am_inbox_(const double* p, const double* box);

// The neighbour push of the library edition's localisations, for point p: queues its neighbours
// (nbrs(offsets(p) .. offsets(p + 1) - 1)) that have no source yet, or that were placed outside and
// are more than 1/0.8 times as far as p; records p as their source. A point waits in the queue while
// its qstamp equals `stamp`. The queue holds first .. last (capacity mstack) and is compacted in
// place when its end reaches the capacity; an overflow after that stops the run.
void s_pushfull_(int mstack, int p, Vec1<const int> connected, Vec1<const int> seeds, Vec1<const double> dist,
                 Vec1<int> sources, int stamp, Vec1<int> qstamp, int unused1, int unused2, Vec1<const int> offsets,
                 Vec1<const int> nbrs, int& first, int& last, Vec1<int> queue);

// Rejection of a candidate volume point near the boundary or a domain interface: point `ip`
// (coordinates in coord, metric in met) lies in tetrahedron `iel`; each face of iel that is a
// boundary triangle or lies against a tetrahedron of another domain (coltet) is measured: the
// metric length from its nearest point Q (metric interpolated at Q with the nearest point's
// weights, clamped to [0, 1] on a boundary triangle, renormalised) to the point. A length strictly
// below the threshold rejects it: ireject 1 and status(ip) = -1, else ireject 0.
void am_filtersurfdomn_(int unused1, int npoin, int unused2, Cols<const int> intmat, Cols<const double> coord,
                        Vec1<int> status, Cols<const int> esuel, Cols<const double> met, Vec1<const int> coltet,
                        int iel, int ip, int unused3, Cols<const int> bface, double threshold, int& ireject);
