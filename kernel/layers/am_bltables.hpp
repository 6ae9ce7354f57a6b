// The tables of one boundary-layer generation: the front, its edges, the point records, the
// normals and the per-point tables of the extrusion, with their capacities. Arrays are obtained
// with calloc, so the capacities a run does not reach cost address space only.
#pragma once

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

[[noreturn]] void vardoa_blarray_failed(std::size_t bytes);

// A zeroed array of n entries from calloc; a failed allocation ends the run with code 5.
template <class T>
class BlArray {
 public:
  BlArray() = default;
  explicit BlArray(std::size_t n) { reset(n); }
  void reset(std::size_t n);
  T* data() const { return p_.get(); }
  std::size_t size() const { return n_; }
  Vec1<T> v() const { return Vec1<T>(p_.get()); }
  Cols<T> c(int ld) const { return Cols<T>(p_.get(), ld); }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> p_;
  std::size_t n_ = 0;
};

// Words of a point record (lplay, kBlPlayLd per record).
namespace lplayw {
inline constexpr int point = 1;    // the front point
inline constexpr int face = 2;     // the first front face met that contains it
inline constexpr int count = 3;    // its number of normals; negative once frozen
inline constexpr int normal = 4;   // its normal (one per point in this system)
inline constexpr int frozen = 8;   // 1 when frozen during the current layer
}  // namespace lplayw
inline constexpr int kBlPlayLd = 8;

// Leading dimensions of the integer and real boundary-point records of the mesh (bconi, bconr).
inline constexpr int kBconiLd = 6, kBconrLd = 5;

// The wall as the first layer found it (its front), kept for the heights of the later layers:
// its vertices and triangles with their unit normals and the triangles across their sides, a
// visit stamp per triangle and the work heap of the searches, and per mesh point a wall triangle
// near it (0 for none).
struct BlWall {
  int nv = 0, nf = 0;
  std::vector<double> xyz, nrm;  // 3 per vertex, 3 per triangle
  std::vector<int> faces, next;  // 3 per triangle
  std::vector<int> stamp;        // per triangle
  std::vector<std::pair<double, int>> heap;
  StampCounter counter;
  BlArray<int> germ;
};

// The insertion code of a point the remeshing of a layer's interface removed (collapsed onto a
// neighbour): it is no longer in the mesh.
inline constexpr int kBlRemovedPoint = 4000;

struct BlTables {
  // Capacities.
  int mfabo = 0, mbledg = 0, mplay = 0, mlnor = 0, mpoin = 0;
  // Front faces: bfabo (4), levoi (4), fabref, fabflg, fabnor (3), lfanor (3), fabedg (3).
  int nfabo = 0;
  BlArray<int> bfabo, levoi, fabref, fabflg, lfanor, fabedg;
  BlArray<double> fabnor;
  // Edges of the body surface: bledg (2), bledtyp.
  int nbledg = 0;
  BlArray<int> bledg, bledtyp;
  // Point records: lplay (kBlPlayLd), their ridge counts nconv, nconc; iplay per mesh point.
  int nplay = 0;
  BlArray<int> lplay, nconv, nconc, iplay;
  // Normals: lnor (6), vnor (3), hnor, wnor.
  int nlnor = 0;
  BlArray<int> lnor;
  BlArray<double> vnor, hnor, wnor;
  // Per mesh point (mpoin): layer, parent, child, normal that made it, background tetrahedron,
  // visit stamps; reference normal (3) and wall distance.
  BlArray<int> laypoi, iparent, ichild, inorpt, bakelm, pstamp;
  BlArray<int> fbase;  // per boundary point: its germ triangle
  BlArray<int> fagerm, inscode;  // per point: an interface face holding it, its last insertion code
                                 // (kBlRemovedPoint once the layer's own remeshing removed it)
  BlArray<double> vnor0, dwall;
  BlArray<int> held;  // per point: 1 when a step of its column was held to the size of the metric
  BlWall wall;  // the wall of the first layer (am_blnorwgt_)
  BlArray<double> blmet;  // the wall metric, 6 per point
  // Per boundary triangle: its front face and visit stamps; per front face: visit stamps.
  BlArray<int> bf2fabo, fstamp, bstamp;
  int npstamp = 0, nfstamp = 0, nbstamp = 0;
  StampCounter counter;
  // Walk stamps of the background tetrahedra and triangles (sized at the first walk).
  BlArray<int> bkstamp, bkfstamp;
  int nbkstamp = 0, nbkfstamp = 0;
  // Work of the walks around one point (their capacity plus two).
  std::vector<int> wball, wpos;
  std::vector<double> wdirs;
  // Sizes every array for `mfabo` front faces, `mpoin` points and `mface` boundary triangles (one
  // normal and one point record per point).
  void allocate(int mfabo_, int mpoin_, int mface);
};

template <class T>
void BlArray<T>::reset(std::size_t n) {
  p_.reset(static_cast<T*>(std::calloc(n + 1, sizeof(T))));
  n_ = n;
  if (!p_) vardoa_blarray_failed((n + 1) * sizeof(T));
}
