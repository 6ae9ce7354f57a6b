// Normals of the background surface at the vertices of a boundary triangle: the surface a remeshed
// boundary has to follow. A surface point carries its own normal; a corner or a line point takes the
// normal of the background triangle of the same surface around its background vertex that agrees
// best with the candidate triangle. Required points (types -1 and -2) are searched as corners.
#pragma once
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

// The boundary of the mesh as the normal search reads it.
struct SrfBoundary {
  Cols<const double> coord{nullptr, 3};
  Vec1<const int> lpoib{nullptr};
  Cols<const int> bconi{nullptr, 6};
  Cols<const double> bconr{nullptr, 5};
};

// Memo of the background normal searches of a stage during which the background does not change:
// the normal at a point on a background triangle (a table of the last answer per slot, checked
// against the triangle and the exact point, that grows with the misses it has), the same for the
// corner and line points of the boundary at their own positions (two answers per boundary point,
// the table indexed by the point's boundary number), the normal the walk from a start triangle finds
// (likewise) and the face ball of a background vertex (kept once found). Answers are those the
// searches give.
struct SrfNormalCache {
  struct Slot {
    int t = 0;
    int ip = 0;  // the boundary point of a slot of `by_point`
    double x[3] = {0, 0, 0}, nor[3] = {0, 0, 0};
  };
  explicit SrfNormalCache(int npoib) : start(std::size_t(npoib) + 1, -1), count(std::size_t(npoib) + 1, 0) {}
  struct Located {
    int isurf = 0, start = 0;
    double x[3] = {0, 0, 0}, nref[3] = {0, 0, 0}, nor[3] = {0, 0, 0};
  };
  std::vector<Slot> slots;  // sized at the first use
  // per boundary point ip (modulo the table's size), slots 2 (ip mod n) and the one after, the last
  // answer first; sized at the first use and grown with the boundary numbers asked
  std::vector<Slot> by_point;
  std::vector<Located> located;  // the linear search's normals from a start triangle, sized at the first use
  std::size_t slot_misses = 0, located_misses = 0;  // misses of each table since it was last sized
  std::vector<std::int64_t> start;  // per background vertex: offset of its ball in `pool`, -1 unknown
  std::vector<int> count;
  std::vector<int> pool;
};

// The background surface: triangles (4 per triangle, 3 vertices first), their neighbours, surface
// references and unit normals, its boundary points, a germ triangle per vertex, the stamps of its
// face walks and, when ldp3 > 0, the 7 control points of the cubic support of every triangle.
struct SrfBackground {
  int npoib = 0, nfacb = 0;
  Cols<const double> coorb{nullptr, 3};
  Cols<const int> bfasb{nullptr, 4}, fsufb{nullptr, 4};
  Vec1<const int> lfasb{nullptr};
  Cols<const double> rfacb{nullptr, 3};
  Vec1<const int> lpobb{nullptr};
  Cols<const int> bboni{nullptr, 6};
  Cols<const double> bbonr{nullptr, 5};
  Vec1<const int> fagermb{nullptr};
  Vec1<int> fmark{nullptr};
  StampCounter* counter = nullptr;
  int ldp3 = 0;
  Cols<const int> bfap3{nullptr, 7};
  SrfNormalCache* normals = nullptr;  // memo of the normal searches (none: every search is done)
  double* support_seconds = nullptr;  // wall time of the projections onto the support (none: not timed)
};

// Adds the wall time of its scope to *acc; does nothing when acc is null.
class SupportClock {
 public:
  explicit SupportClock(double* acc) : acc_(acc) {
    if (acc_ != nullptr) t0_ = std::chrono::steady_clock::now();
  }
  ~SupportClock() {
    if (acc_ != nullptr) *acc_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  }
  SupportClock(const SupportClock&) = delete;
  SupportClock& operator=(const SupportClock&) = delete;

 private:
  double* acc_;
  std::chrono::steady_clock::time_point t0_{};
};

// The background surface as the surface walks read it.
inline LocSurface loc_surface_of(const SrfBackground& b) {
  return LocSurface{b.npoib, b.nfacb, b.coorb, b.bfasb, b.lfasb, b.fsufb, b.rfacb};
}

// Blend of the vertex normals of triangle `tri` (surface points bring their stored normal, other
// vertices the triangle normal `nfac`) with the barycentric weights `bary`, clamped to 0 or more and
// rescaled to sum 1; `index` the vertex (1..3) of largest weight; ierr 1 with the unnormalised sum
// when it has no length.
void projnormal_(int nbcoi, int nbcor, int npoin, int nnode, Vec1<const int> lpoib, Cols<const int> bconi,
                 Cols<const double> bconr, const int* tri, const double* nfac, double* bary, int& index,
                 double* nor, int& ierr);

// The cosine of the normals n and v in the unit space of a metric given by its adjugate w (6
// values m11 m12 m13 m22 m23 m33): normals map by the inverse square root of the metric, so their
// dot products go by its inverse. The cosine in space when one of them has no length there.
double unitspace_cosine(const double* n, const double* w, const double* v);

// Asks the memo of `b` (when it has one) to bring the answers it keeps for the corner or line point
// of boundary number ip towards the processor, ahead of the searches that read them; changes nothing.
void prefetchpointnormal_(const SrfBackground& b, int ip);

// Background normals nor1..nor3 (3 each) at the vertices v[0..2] of a triangle of surface `isurf`
// with unit normal `nref`. ierr 1 when a corner or line point finds no background triangle of its
// surface within four neighbour rings; a vertex of another boundary type ends the run (code 13).
void getfacenormalp3_(int isurf, const int* v, const double* nref, const SrfBoundary& m, const SrfBackground& b,
                      double* nor1, double* nor2, double* nor3, int& ierr);

// The same with the three vertex positions given; the ball of the background vertex only, the
// largest agreement wins (first on ties), a vertex without a fitting triangle keeps its normal.
void getfacenormalp3full_(int isurf, const int* v, const double* p1, const double* p2, const double* p3,
                          const double* nref, const SrfBoundary& m, const SrfBackground& b, double* nor1,
                          double* nor2, double* nor3, int& ierr);

// The linear search: the background triangle of the same surface with the largest agreement in the
// ball of the vertex's background vertex (or of a neighbour's), then the blend of its vertex normals.
// A reference normal of squared length 0.1 or less gives zero normals and ierr 1.
void getfacenormal_(int isurf, const int* v, const double* nref, const SrfBoundary& m, const SrfBackground& b,
                    double* nor1, double* nor2, double* nor3, int& ierr);
