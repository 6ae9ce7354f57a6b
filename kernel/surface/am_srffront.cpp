/*
 * Fills one surface of a mesh with new points by an advancing front, then removes the old interior
 * points they replace. Corners and line points seed the front; front points put steps along their
 * tangent directions into a min-heap keyed by length, and the shortest step is tried first, on
 * both sides of its point. A trial that can be placed on the background surface and passes the
 * octree filter becomes a mesh point and pushes directions of its own. am_cartsrf_ drives this,
 * then inserts the points, removes old ones and swaps edges. The array gen tells them apart: zero
 * for an old point, nonzero for a seed or new one.
 */
#include "kernel/surface/am_srffront.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_srfhist.hpp"
#include "kernel/surface/am_srfrem.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/uti_liblapack.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kSrfRefs = 512;  // surfaces around a point
constexpr int kFrontBall = 2056;
constexpr double kCos30 = 0.866025403784439;
// The single-precision 1.05 widened to double, about 1.04999995, so comparisons against it differ
// slightly from ones against a double 1.05.
constexpr double kWithin5 = double(1.05f);

// Heap positions start at 1, so the children of pos are 2*pos and 2*pos+1. Position 3 with width 7
// starts at heap[14], while its point number sits in pts[2]; both arrays have to move together.
double* rec_at(double* heap, int pos, int width) { return heap + std::size_t(pos - 1) * std::size_t(width); }

void copy_rec(double* heap, int* pts, int to, int from, int width) {
  std::memcpy(rec_at(heap, to, width), rec_at(heap, from, width), sizeof(double) * std::size_t(width));
  pts[to - 1] = pts[from - 1];
}

void swap_rec(double* heap, int* pts, int a, int b, int width) {
  double* ra = rec_at(heap, a, width);
  double* rb = rec_at(heap, b, width);
  for (int q = 0; q < width; ++q) std::swap(ra[q], rb[q]);
  std::swap(pts[a - 1], pts[b - 1]);
}

// The record at pos goes down below every child whose key is smaller than or equal to its own (the
// smaller child, the left one on equal keys).
void sift_down(int nheap, int pos, int* pts, double* heap, int width) {
  for (;;) {
    const int l = 2 * pos, r = l + 1;
    if (l > nheap) return;
    int c = l;
    // The right child may not exist: with nheap = 4 and pos = 2, l is 4 and r is 5, so only the
    // left one is compared.
    if (r <= nheap && rec_at(heap, r, width)[0] < rec_at(heap, l, width)[0]) c = r;
    if (rec_at(heap, c, width)[0] > rec_at(heap, pos, width)[0]) return;
    swap_rec(heap, pts, pos, c, width);
    pos = c;
  }
}

// Appends a record and sifts it up past every parent whose key is greater than or equal to its own.
void push(int& nheap, int ip, const double* rec, int* pts, double* heap, int width = kDirRec) {
  ++nheap;
  std::memcpy(rec_at(heap, nheap, width), rec, sizeof(double) * std::size_t(width));
  pts[nheap - 1] = ip;
  for (int pos = nheap; pos > 1;) {
    const int parent = pos / 2;
    if (rec_at(heap, parent, width)[0] < rec_at(heap, pos, width)[0]) return;
    swap_rec(heap, pts, pos, parent, width);
    pos = parent;
  }
}

}  // namespace

// Restricts the 3D metric to the plane of t1 and t2 by forming the 2x2 matrix (t1 M t1, t1 M t2,
// t2 M t2), whose eigenvectors are therefore coefficients on t1 and t2, not space vectors.
void srftangent_eigen_(const double* met, const double* t1, const double* t2, double* ev, double* vec) {
  const double m2[3] = {tumu3_(t1, met), tumv3_(t1, met, t2), tumu3_(t2, met)};
  eigen2_(m2, ev, vec);
}

// Gives the two principal directions of a metric in the plane normal to nor, with the step that
// has unit length along each. Returns false, leaving all outputs unset, when the squared length of
// nor is at most 1e-6, since no tangent plane can be built from it. ratio holds the eigenvalue
// quotient of met, then of other.
bool srftangent_dirs_(const double* nor, const double* met, const double* other, bool pick_stronger, double* ratio,
                      double* d1, double* d2, double& h1, double& h2) {
  if (dot3(nor, nor) <= 1e-6) return false;
  double frame[9];
  frenet3_(nor, frame);
  const double* t1 = frame + 3;
  const double* t2 = frame + 6;
  double ev[2], vec[4], evo[2], veco[4];
  srftangent_eigen_(met, t1, t2, ev, vec);
  srftangent_eigen_(other, t1, t2, evo, veco);
  ratio[0] = ev[1] / ev[0];
  ratio[1] = evo[1] / evo[0];
  // The second metric supplies the directions only on request and when its ratio is at least that
  // of met; otherwise the directions are those of met.
  const double* v = pick_stronger && ratio[0] <= ratio[1] ? veco : vec;
  for (int q = 0; q < 3; ++q) {
    d1[q] = v[0] * t1[q] + v[1] * t2[q];
    d2[q] = v[2] * t1[q] + v[3] * t2[q];
  }
  // Steps are measured in met even when the directions came from the other metric. If d M d is 4,
  // the step is 1/sqrt(4) = 0.5.
  h1 = 1.0 / std::sqrt(std::fabs(tumu3_(d1, met)));
  h2 = 1.0 / std::sqrt(std::fabs(tumu3_(d2, met)));
  return true;
}

// Deletes a record by moving the last one into its place and sifting that down, which is what
// taking the root needs. A position outside 1..nheap leaves the heap as it is.
void rehdirw_(int width, int& nheap, int pos, int* pts, double* heap) {
  if (pos < 1 || pos > nheap) return;
  copy_rec(heap, pts, pos, nheap, width);
  --nheap;
  if (nheap > 1) sift_down(nheap, pos, pts, heap, width);
}

// On a full heap flag becomes 1 and nothing is stored; the caller has to notice the lost record.
void adhedirw_(int width, int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag) {
  flag = 0;
  if (nheap >= mheap) {
    flag = 1;
    return;
  }
  push(nheap, ip, rec, pts, heap, width);
}

void rehdir_(int& nheap, int pos, int* pts, double* heap) { rehdirw_(kDirRec, nheap, pos, pts, heap); }

void adhedir_(int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag) {
  adhedirw_(kDirRec, mheap, nheap, ip, rec, pts, heap, flag);
}

// Pushes the steps to be tried from one point for one of its normals: three in mode 0, two
// otherwise. ierr is 1 both for a degenerate normal and for a full heap, so callers compare nheap
// with mheap to tell them apart. Records stored before the heap filled stay in it. bakmet affects
// only the returned ratio r2.
void adddirlist_(int mode, int ip, const double* nor, const double* met, const double* bakmet, int mheap, int& nheap,
                 double* heap, int* pts, double& r1, double& r2, int& ierr) {
  ierr = 0;
  double ratio[2], d1[3], d2[3], h1 = 0.0, h2 = 0.0;
  if (!srftangent_dirs_(nor, met, bakmet, false, ratio, d1, d2, h1, h2)) {
    ierr = 1;
    return;
  }
  r1 = ratio[0];
  r2 = ratio[1];
  // Makes d1 the direction of the shorter step, but leaves the order alone when the two agree
  // within five percent, so nearly equal sizes do not flip the axes.
  if (h1 > kWithin5 * h2) {
    std::swap(h1, h2);
    for (int q = 0; q < 3; ++q) std::swap(d1[q], d2[q]);
  }
  auto put = [&](double h, const double* d) {
    if (nheap >= mheap) {
      kline("  ## no enough memory ... in heap list ");
      ierr = 1;
      return false;
    }
    // The step length comes first because the heap orders on entry 0; the direction and the normal
    // follow at entries 1 and 4, where frontal_points reads them.
    const double rec[kDirRec] = {h, d[0], d[1], d[2], nor[0], nor[1], nor[2]};
    push(nheap, ip, rec, pts, heap);
    return true;
  };
  if (!put(h1, d1)) return;
  if (mode == 0) {
    // The two slanted steps reach the points 0.5*h1*d1 ± cos30*h2*d2. With h1 = h2 = 1, a is 0.5
    // and b is 0.866, so len is 1 and th is 30 degrees, which puts each direction 60 degrees from
    // d1. As every record is tried with both signs, the three of them give the six neighbours of a
    // triangular lattice.
    const double a = 0.5 * h1, b = kCos30 * h2;
    const double th = std::atan2(a, b), len = std::sqrt(a * a + b * b);
    double dp[3], dm[3];
    for (int q = 0; q < 3; ++q) {
      dp[q] = std::sin(th) * d1[q] + std::cos(th) * d2[q];
      dm[q] = std::sin(th) * d1[q] - std::cos(th) * d2[q];
    }
    if (!put(len, dp)) return;
    put(len, dm);
  } else {
    // Two perpendicular directions, each tried with both signs, give the four neighbours of a
    // square-like lattice.
    put(h2, d2);
  }
}

// Builds one linked list of front points per surface: srfinfo(2, s) is the head, and lfront holds
// the point and the next entry, with 0 ending a list. A point shared by several surfaces gets an
// entry in each of their lists. When lfront is full, ierr is 1 and the lists built so far remain
// usable.
void am_inifropoin_(const SrfEdgeMesh& m, int nsurf, Cols<int> srfinfo, int mfront, int& nfront, Cols<int> lfront,
                    int& ierr) {
  ierr = 0;
  nfront = 0;
  for (int s = 1; s <= nsurf; ++s) srfinfo(2, s) = 0;
  const Cols<const int> tri(m.cav.bface, 4), fsu(m.cav.fsufa, 4), bconi(m.cav.bconi, 6);
  int lref[kSrfRefs + 1], lfac[kSrfRefs + 1];
  for (int ib = 1; ib <= m.cav.nbpoi; ++ib) {
    // Rows of type 2 or more are not front points; corners and line points have smaller types.
    if (bconi(4, ib) >= 2) continue;
    const int v = bconi(1, ib);
    if (v < 1 || m.base[v] < 1) continue;
    int nref = 0, jerr = 0;
    srfspoin_(tri, fsu, Vec1<const int>(m.cav.lfasu), v, m.base[v], kSrfRefs, nref, Vec1<int>(lref), Vec1<int>(lfac),
              jerr);
    if (jerr != 0) continue;
    for (int i = 0; i < nref; ++i) {
      const int s = lref[i];
      if (s < 1 || s > nsurf) continue;
      if (nfront >= mfront) {
        kprint("  ## ERROR: AM_INIFROPOIN: NOT ENOUGH SPACE TO STORE FRONT ", nfront, mfront);
        ierr = 1;
        return;
      }
      ++nfront;
      lfront(1, nfront) = v;
      lfront(2, nfront) = srfinfo(2, s);
      srfinfo(2, s) = nfront;
    }
  }
}

// Copies the list of surface s into out and points base at a triangle of s for each entry. A point
// with no such triangle stops the walk with ierr 1, and that point is already counted in nout.
void am_getfropoin_(SrfEdgeMesh& m, Vec1<int> mark, int s, Cols<const int> srfinfo, int nfront, Cols<const int> lfront,
                    int& nout, int* out, int& ierr) {
  nout = 0;
  ierr = 0;
  if (nfront == 0) return;
  const Cols<const int> tri(m.cav.bface, 4), fsu(m.cav.fsufa, 4);
  int lref[kSrfRefs + 1], lfac[kSrfRefs + 1];
  for (int e = srfinfo(2, s); e > 0; e = lfront(2, e)) {
    const int v = lfront(1, e);
    out[nout++] = v;
    int nref = 0, jerr = 0, found = 0;
    if (m.base[v] >= 1)
      srfspoin_(tri, fsu, Vec1<const int>(m.cav.lfasu), v, m.base[v], kSrfRefs, nref, Vec1<int>(lref), Vec1<int>(lfac),
                jerr);
    for (int i = 0; i < nref && found == 0 && jerr == 0; ++i)
      if (lref[i] == s) found = lfac[i];
    if (found == 0) {
      kprint("  ## ERROR: A LINE POINT IN THE LIST NOT CONECTEC TO SURFACE ", s);
      kprint(" POINT ", v, " ==> ERROR IN THE FRONT LIST ");
      ierr = 1;
      return;
    }
    // A point on several surfaces can arrive with a base triangle on another one; am_inifroface_
    // would skip such a seed because it accepts only triangles of s.
    m.base[v] = found;
    mark[v] = 1;
  }
}

// Collects the triangles of surface s reachable from the seeds without crossing a ridge. Results
// are appended after the nlist entries already there, so the caller sets nlist first, and list
// must have room for every triangle reached.
void am_inifroface_(SrfEdgeMesh& m, int s, int nseed, const int* seeds, int& nlist, int* list) {
  const Cols<const int> tri(m.cav.bface, 4), fsu(m.cav.fsufa, 4);
  srfop::Marks marks(m);
  const int stamp = marks.counter().fresh();
  int* fst = m.cav.lface;
  for (int i = 0; i < nseed; ++i) {
    const int f = m.base[seeds[i]];
    if (f < 1 || tri(1, f) <= 0 || m.cav.lfasu[f - 1] != s || fst[f - 1] == stamp) continue;
    fst[f - 1] = stamp;
    list[nlist++] = f;
  }
  // The list doubles as the queue: nlist grows during the loop, and the loop ends once every
  // collected triangle has had its neighbours looked at.
  for (int i = 0; i < nlist; ++i) {
    const int f = list[i];
    for (int k = 1; k <= 3; ++k) {
      const int g = fsu(k, f);
      if (g <= 0 || tri(1, g) <= 0 || m.cav.lfasu[g - 1] != s || fst[g - 1] == stamp) continue;
      // Side k lies opposite corner k, so its ends are the other two corners: k = 1 gives corners
      // 2 and 3, k = 3 gives 1 and 2.
      const int a = tri(k % 3 + 1, f), b = tri((k + 1) % 3 + 1, f);
      if (isridge_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6), a, b) != 0) continue;
      fst[g - 1] = stamp;
      list[nlist++] = g;
    }
  }
  kprint(" initial number of face ", nlist);
}

// Clears the per-point arrays and gives each point a live triangle in germ, the last one that
// contains it; points in no live triangle keep 0.
void am_inicartsrf_(int npoin, int nsurf, Cols<const int> bface, int nface, Vec1<const int> lfasu, Vec1<int> flag,
                    Vec1<int> gen, Vec1<int> germ, Vec1<int> work) {
  for (int v = 1; v <= npoin; ++v) gen[v] = germ[v] = work[v] = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) germ[bface(k, f)] = f;
    const int s = lfasu[f];
    if (s >= 1 && s <= nsurf && flag[s] == 0) flag[s] = -1;
  }
  // During the scan -1 means that a live triangle was found. A surface that came in as 0 leaves as
  // 0 if it has triangles and as 1 if it has none; other nonzero flags pass through, except that
  // an incoming -1 ends as 0.
  for (int s = 1; s <= nsurf; ++s) flag[s] = flag[s] == -1 ? 0 : flag[s] == 0 ? 1 : flag[s];
}

// Turns a list of edges, given as triangle and side, into their distinct end points of type 2, and
// makes base name the triangle each was found in.
void edge2prem_fa_(SrfEdgeMesh& m, int npair, Cols<const int> pairs, int& nout, int* out) {
  const Cols<const int> tri(m.cav.bface, 4);
  srfop::Marks marks(m);
  const int stamp = marks.counter().fresh();
  nout = 0;
  for (int i = 1; i <= npair; ++i) {
    const int f = pairs(1, i), k = pairs(2, i);
    for (const int v : {tri(k % 3 + 1, f), tri((k + 1) % 3 + 1, f)}) {
      if (m.cav.lpoib[v - 1] == 0 || m.cav.pmark[v - 1] == stamp) continue;
      // Stamped before the type test, so a point shared by many edges is examined once even when
      // it is refused.
      m.cav.pmark[v - 1] = stamp;
      if (m.type_of(v) != 2) continue;
      out[nout++] = v;
      m.base[v] = f;
    }
  }
}

// Same collection as edge2prem_fa_, but from all three corners of listed triangles and for types
// above 1.
void lffro2prem_(SrfEdgeMesh& m, int n, const int* list, int& nout, int* out) {
  const Cols<const int> tri(m.cav.bface, 4);
  srfop::Marks marks(m);
  const int stamp = marks.counter().fresh();
  nout = 0;
  for (int i = 0; i < n; ++i) {
    const int f = list[i];
    if (f < 1 || tri(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = tri(k, f);
      if (m.cav.lpoib[v - 1] == 0 || m.cav.pmark[v - 1] == stamp) continue;
      m.cav.pmark[v - 1] = stamp;
      if (m.type_of(v) <= 1) continue;
      out[nout++] = v;
      m.base[v] = f;
    }
  }
}

// Lists the distinct edges of the given triangles whose length is below lmax, as triangle and side
// in pairs and length in len. Edges already met are found through chains hung on one end: head
// gives the first record, recs(1) the next, recs(2) the other end. Sides without a neighbour are
// left out.
void shodge3_fa_(SrfEdgeMesh& m, int n, const int* list, double lmax, int medge, Vec1<int> head, Cols<int> recs,
                 Vec1<int> valence, int& nshort, Cols<int> pairs, double* len, int& ierr) {
  const Cols<const int> tri(m.cav.bface, 4), fsu(m.cav.fsufa, 4);
  const Cols<const double> xyz(m.cav.coord, 3), met(m.cav.met, 6);
  nshort = 0;
  ierr = 0;
  srfop::Marks marks(m);
  const int s1 = marks.counter().fresh();
  int* pst = m.cav.pmark;
  for (int i = 0; i < n; ++i) {
    const int f = list[i];
    if (f < 1 || tri(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = tri(k, f);
      if (pst[v - 1] != s1) {
        pst[v - 1] = s1;
        // Counting starts at 0 on the first triangle, so valence is the number of listed triangles
        // minus one: a point in six of them gets 5. Only comparisons use it, so the offset does no
        // harm.
        valence[v] = 0;
      } else {
        ++valence[v];
      }
    }
  }
  // A second stamp lets head be initialised on first use, so chains from earlier calls are never
  // followed and no array has to be cleared.
  const int s2 = marks.counter().fresh();
  int nrec = 0;
  for (int i = 0; i < n; ++i) {
    const int f = list[i];
    if (f < 1 || tri(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      if (fsu(k, f) <= 0) continue;
      const int a = tri(k % 3 + 1, f), b = tri((k + 1) % 3 + 1, f);
      // the end of smaller valence, the smaller number on equal valences (so that both triangles
      // of the edge file it under the same end)
      const int key = valence[b] < valence[a] || (valence[b] == valence[a] && b < a) ? b : a;
      const int other = key == a ? b : a;
      if (pst[key - 1] == s2) {
        bool seen = false;
        for (int r = head[key]; r > 0 && !seen; r = recs(1, r)) seen = recs(2, r) == other;
        if (seen) continue;
      } else {
        pst[key - 1] = s2;
        head[key] = 0;
      }
      // Every distinct edge takes a record, long ones too, so medge must cover all edges visited
      // and not just the short ones. On overflow the pairs already written are kept.
      if (nrec >= medge) {
        kprint("  ## ERROR: SHODGE3_FA: INCREASE MEDGE ", medge);
        ierr = 1;
        return;
      }
      ++nrec;
      recs(1, nrec) = head[key];
      recs(2, nrec) = other;
      head[key] = nrec;
      const double l = getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
      if (l < lmax) {
        ++nshort;
        pairs(1, nshort) = f;
        pairs(2, nshort) = k;
        len[nshort - 1] = l;
      }
    }
  }
}

void SrfPointFilter::empty() {
  int ierr = 0;
  emptypoifilter_(3, 11, 6, mocta, nocta, locta, bocta, box, ierr);
}

namespace {

// The frontal creation of both front routines. The curved form also takes the barycentric data of
// each point in its metric-background triangle, keeps a front point without a geometric-background
// vertex (its candidates then find no start), pushes a new point's directions with the normal of
// the record it was made from, and returns at once when the capacities run out.
}  // namespace

// Puts trial point ip on the background surface, then adapts its distance from p towards a length
// of 1. Returns false if either step fails; the counts are untouched, so the next trial reuses the
// same point and boundary slots.
bool srffront_place_(SrfEdgeMesh& m, SrfFrontWork& fw, int p, int ibp, int ip, int ibn, int iref, int ipgeo) {
  CavMesh& c = m.cav;
  const Cols<double> xyz(c.coord, 3), met(c.met, 6), bconr(c.bconr, 5);
  const Cols<int> bconi(c.bconi, 6);
  const SrfPlaceCtx& pc = fw.place;
  // The search starts from the geometric-background vertex ipgeo of p, as the trial has no
  // background triangle of its own yet.
  const int start = findfabb_(pc, bconr.col(ibn) + 2, ipgeo, iref, bconi.col(ibp));
  SrfCandidate cand{xyz.col(ip), met.col(ip), bconi.col(ibn), bconr.col(ibn)};
  int ifgeo = start, perr = 0;
  updatesrfpos_(pc, cand, bconi(6, ibp), ipgeo, ifgeo, perr);
  if (perr != 0) return false;
  adapsrflen2_(pc, 1.0, xyz.col(p), met.col(p), cand, perr);
  return perr == 0;
}

// Decides whether a placed trial stays and, if so, makes it a real mesh point. The filter is asked
// first and ip is entered into it only afterwards, so the trial is not measured against itself.
// Any refusal happens before the counts change.
bool srffront_accept_(SrfEdgeMesh& m, SrfFrontWork& fw, OctPointQueryWork& qwork, int p, int ip, int ibn, int iref,
                      int ipgeo) {
  CavMesh& c = m.cav;
  const Cols<double> xyz(c.coord, 3), met(c.met, 6), bconr(c.bconr, 5);
  const Cols<int> bconi(c.bconi, 6);
  const SrfPlaceCtx& pc = fw.place;
  int ikeep = 0, iprej = 0, kerr = 0;
  keeppointsurf_(3, 11, 6, fw.filter.mocta, fw.filter.nocta, 6, 5, c.npoin, 0, c.coord, c.lpoib, c.bconi, c.bconr,
                 c.met, xyz.col(ip), met.col(ip), bconr.col(ibn) + 2, fw.filter.locta, fw.filter.bocta, ikeep, iprej,
                 kerr, &qwork);
  if (kerr != 0 || ikeep == 0) return false;
  int ferr = 0;
  inspoifilter_(3, 11, 6, fw.filter.mocta, fw.filter.nocta, c.npoin, ip, c.coord, fw.filter.locta, fw.filter.bocta,
                ferr);
  if (ferr != 0) return false;
  // Raising both counts is what commits the point; from here on the slots are no longer reused.
  c.npoin = ip;
  c.nbpoi = ibn;
  c.lpoib[ip - 1] = ibn;
  // The slot may hold an old stamp, and base is 0 below because the point belongs to no triangle
  // until it is inserted.
  c.pmark[ip - 1] = 0;
  if (m.lpoin.data() != nullptr) m.lpoin[ip] = 0;
  m.base[ip] = 0;
  // Seeds have generation 1, so their direct offspring get 2, the next ring 3, and so on.
  fw.gen[ip] = fw.gen[p] + 1;
  if (m.gerbk.data() != nullptr && pc.metsrf != nullptr && bconi(6, ibn) >= 1)
    m.gerbk[ip] = pc.metsrf->bfasb(4, bconi(6, ibn));
  // The background metric of the new point has to be ready before its directions are pushed, since
  // adddirlist_ reads it.
  am_itpsrfmet_(pc, xyz.col(ip), bconr.col(ibn) + 2, iref, ipgeo, fw.bakmet + std::size_t(ip - 1) * 6);
  return true;
}

// Gives the normals from which p advances on surface iref, and their number. A surface point has
// its one normal stored; a corner or line point may have several, gathered from the triangles
// around it, which needs base[p] to be set. A failed gathering returns 0, so the point adds no
// directions.
int srffront_normals_(SrfEdgeMesh& m, SurfMesh& sm, int p, int ib, int iref, double* nors) {
  CavMesh& c = m.cav;
  const Cols<const int> bconi(c.bconi, 6);
  const Cols<const double> bconr(c.bconr, 5);
  if (bconi(4, ib) >= 2) {
    for (int q = 0; q < 3; ++q) nors[q] = bconr(3 + q, ib);
    return 1;
  }
  int nnor = 0, jerr = 0;
  srfop::Marks marks(m);
  srfpoinormal_(sm, Cols<const double>(c.coord, 3), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu),
                Cols<const int>(c.fsufa, 4), Vec1<int>(c.lface), marks.counter(), p, m.base[p], iref, kFrontNormals,
                nnor, nors, jerr);
  return jerr != 0 ? 0 : nnor;
}

namespace {

// Runs the front until the heap is empty. ierr is 1 when the point or boundary arrays are full,
// which stops at once, and 2 when directions were lost to a full heap, after which the front still
// runs on. In both cases the points in created are valid.
void frontal_points(SrfEdgeMesh& m, SrfFrontWork& fw, int iref, int nfront, int& ncreated, int* created, double* keys,
                    int& ierr, bool curved) {
  CavMesh& c = m.cav;
  ncreated = 0;
  ierr = 0;
  const int mode = at(m.iopt, Iopt::frontal_mode);
  const Cols<double> xyz(c.coord, 3), met(c.met, 6), bconr(c.bconr, 5);
  const Cols<int> bconi(c.bconi, 6);
  const SrfPlaceCtx& pc = fw.place;
  const int np0 = c.npoin;
  auto bak = [&](int v) { return fw.bakmet + std::size_t(v - 1) * 6; };
  // the barycentric data of a point in its metric-background triangle (values not kept)
  auto bakdist = [&](const double* x, int ifmet) {
    if (pc.logmet.data() == nullptr) return;
    double dist[3];
    int flag = 0;
    am_itpsrfbakdist_(pc, x, ifmet, pc.logmet, dist, flag);
  };
  int nheap = 0;
  bool lost = false;  // a direction the full heap could not take
  SurfMesh sm = c.mesh != nullptr ? surf_mesh_of(*c.mesh) : SurfMesh{};
  for (int i = 0; i < nfront; ++i) {
    const int p = fw.front[i];
    const int ib = c.lpoib[p - 1];
    if (ib < 1) continue;
    const int ipgeo = bconi(2, ib);
    am_itpsrfmet_(pc, xyz.col(p), bconr.col(ib) + 2, iref, ipgeo, bak(p));
    if (curved) bakdist(xyz.col(p), bconi(6, ib));
    double nors[3 * kFrontNormals];
    const int nnor = srffront_normals_(m, sm, p, ib, iref, nors);
    for (int j = 0; j < nnor; ++j) {
      double r1 = 0, r2 = 0;
      int derr = 0;
      adddirlist_(mode, p, nors + 3 * j, met.col(p), bak(p), fw.mheap, nheap, fw.heap, fw.hpts, r1, r2, derr);
      if (derr != 0 && nheap >= fw.mheap) lost = true;
    }
  }
  if (nheap > 0) kprint(" curent minimal size ip ", fw.hpts[0], " size ", fw.heap[0]);
  kprint(" npfro ", nfront, "nhdir ", nheap);
  OctPointQueryWork qwork;
  while (nheap > 0) {
    double rec[kDirRec];
    // Copied out before the removal, because rehdir_ overwrites the root with the last record.
    std::memcpy(rec, fw.heap, sizeof rec);
    const int p = fw.hpts[0];
    rehdir_(nheap, 1, fw.hpts, fw.heap);
    const int ibp = c.lpoib[p - 1];
    if (ibp < 1) continue;
    for (const double s : {-1.0, 1.0}) {
      const int ip = c.npoin + 1, ibn = c.nbpoi + 1;
      // Tested before the slots are filled in, because even a trial that is later refused writes
      // its coordinates, metric and boundary row there.
      if (ip > m.mpoin || ibn > m.mboun) {
        kprint("  ## ERROR : NO ENOUGH MEMORY AVAILABLE ", ip, c.nbpoi);
        ierr = 1;
        if (!curved) kprint(" number of created points ", c.npoin - np0);
        return;
      }
      fw.origin[ip] = p;
      // A fresh row is of type 2 on surface iref with no background vertex or triangle; these are
      // found while the trial is placed.
      const int row[6] = {ip, 0, 0, 2, iref, 0};
      for (int q = 0; q < 6; ++q) bconi(q + 1, ibn) = row[q];
      // The first two values are taken over from p only if p is itself a surface point; corners
      // and line points give zeros.
      bconr(1, ibn) = bconi(4, ibp) == 2 ? bconr(1, ibp) : 0.0;
      bconr(2, ibn) = bconi(4, ibp) == 2 ? bconr(2, ibp) : 0.0;
      for (int q = 0; q < 3; ++q) bconr(3 + q, ibn) = curved ? rec[4 + q] : fw.heap[4 + q];
      // With p at x = 2, a step of 0.5 and direction (1, 0, 0), the trials start at x = 1.5 and x
      // = 2.5.
      for (int q = 0; q < 3; ++q) xyz(q + 1, ip) = xyz(q + 1, p) + s * rec[0] * rec[1 + q];
      // The metric of p serves as a first value so that the trial has one while it is being
      // placed.
      for (int q = 1; q <= 6; ++q) met(q, ip) = met(q, p);
      const int ipgeo = bconi(2, ibp);
      if (ipgeo < 1) {
        kprint("  ## ERROR: INVALID DIST-CAD GERM  POINT ", ipgeo);
        if (p <= np0)
          kprint("  FOR INITIAL POINT IP ", p, bconi(3, ibp));
        else
          kprint("  FOR CREATED FRONT POINT IP ", p);
        if (!curved) continue;
      }
      if (!srffront_place_(m, fw, p, ibp, ip, ibn, iref, ipgeo)) continue;
      if (!srffront_accept_(m, fw, qwork, p, ip, ibn, iref, ipgeo)) continue;
      if (curved) bakdist(xyz.col(ip), bconi(6, ibn));
      double r1 = 0, r2 = 0;
      int derr = 0;
      adddirlist_(mode, ip, curved ? rec + 4 : bconr.col(ibn) + 2, met.col(ip), bak(ip), fw.mheap, nheap, fw.heap,
                  fw.hpts, r1, r2, derr);
      if (derr != 0 && nheap >= fw.mheap) lost = true;
      created[ncreated] = ip;
      // The generation is the sorting key am_cartsrf_ uses to order the insertion.
      keys[ncreated] = double(fw.gen[ip]);
      ++ncreated;
    }
  }
  kprint(" number of created points ", c.npoin - np0);
  if (lost) ierr = 2;
}

}  // namespace

void am_poifrontalsrf_(SrfEdgeMesh& m, SrfFrontWork& fw, int iref, int nfront, int& ncreated, int* created,
                       double* keys, int& ierr) {
  frontal_points(m, fw, iref, nfront, ncreated, created, keys, ierr, false);
}

void am_poifrontalsrfp2_(SrfEdgeMesh& m, SrfFrontWork& fw, int iref, int nfront, int& ncreated, int* created,
                         double* keys, int& ierr) {
  frontal_points(m, fw, iref, nfront, ncreated, created, keys, ierr, true);
}

// Remeshes surface iref from seeding to final swaps. It expects base to name a live triangle for
// corners and line points, and gen to be 0 for old points. cnt.full reports that some stage ran
// out of room; the later stages still run on what was made.
void am_cartsrf_(SrfEdgeMesh& m, int* insiopt, double* insropt, SrfFrontWork& fw, int iref, SrfFrontCounts& cnt,
                 SrfEdgeWork& w) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4);
  const int verbosity = at(m.iopt, Iopt::verbosity);
  LazyArray<int> created(std::size_t(std::max(m.mpoin, 1)));  // touched as far as the points made
  LazyArray<double> keys(std::size_t(std::max(m.mpoin, 1)));
  int nfront = 0;
  fw.nface = 0;
  // the initial front: the corners and line points with a triangle of the surface
  {
    const Cols<const int> bconi(c.bconi, 6);
    int lref[kFrontBall + 1], lfac[kFrontBall + 1];
    for (int ib = 1; ib <= c.nbpoi; ++ib) {
      if (bconi(4, ib) > 1) continue;
      const int v = bconi(1, ib);
      if (v < 1 || m.base[v] < 1 || nfront >= fw.mfront) continue;
      int nref = 0, jerr = 0;
      srfspoin_(tri, Cols<const int>(c.fsufa, 4), Vec1<const int>(c.lfasu), v, m.base[v], kFrontBall, nref,
                Vec1<int>(lref), Vec1<int>(lfac), jerr);
      if (jerr != 0) continue;
      for (int i = 0; i < nref; ++i)
        if (lref[i] == iref) {
          fw.front[nfront++] = v;
          // base is moved to a triangle of iref, as both the face collection and the normals of
          // the front start from it.
          m.base[v] = lfac[i];
          fw.gen[v] = 1;
          break;
        }
    }
  }
  // A surface without corners or lines, such as a closed smooth one, has no seeds. The first
  // corner of its first live triangle is used instead, and its faces are gathered by a plain scan.
  // A surface with no live triangle is left untouched.
  if (nfront == 0) {
    kline(" ### warning no point in front => todo use internal points as germ ");
    int first = 0;
    for (int f = 1; f <= c.nface; ++f) {
      if (tri(1, f) <= 0 || c.lfasu[f - 1] != iref) continue;
      if (first == 0) first = f;
      if (fw.nface < fw.mface) fw.faces[fw.nface++] = f;
    }
    if (first == 0) return;
    const int v = tri(1, first);
    fw.front[nfront++] = v;
    m.base[v] = first;
    fw.gen[v] = 1;
  } else {
    am_inifroface_(m, iref, nfront, fw.front, fw.nface, fw.faces);
  }
  // The seeds must be in the filter before the front starts, or new points could be accepted right
  // next to them.
  for (int i = 0; i < nfront; ++i) {
    int ferr = 0;
    inspoifilter_(3, 11, 6, fw.filter.mocta, fw.filter.nocta, c.npoin, fw.front[i], c.coord, fw.filter.locta,
                  fw.filter.bocta, ferr);
    if (ferr != 0) kprint("  ## error: cannot insert point ip = ", fw.front[i], " in filter ");
  }
  kprint(" intial front : npfro ", nfront);
  // Points numbered above np0 are the ones the front makes; insertion and output use this limit.
  const int np0 = c.npoin;
  int ncreated = 0, ferr = 0;
  if (at(m.iopt, Iopt::curved_degree) == 1)
    am_poifrontalsrfp2_(m, fw, iref, nfront, ncreated, created.data(), keys.data(), ferr);
  else
    am_poifrontalsrf_(m, fw, iref, nfront, ncreated, created.data(), keys.data(), ferr);
  if (ncreated > 1) qsortri_(ncreated, keys.data(), created.data());
  // a front stopped by its room (or that lost directions to a full heap) leaves the surface short of
  // its points: the points made are inserted, the surface is not finished
  if (ferr != 0) {
    kprint("  ## ERROR: THE SURFACE FRONT OF SURFACE ", iref, ferr == 1 ? " OUTGREW ITS ROOM " : " OUTGREW ITS HEAP ");
    cnt.full = true;
  }

  const SrfBoundary bnd = m.boundary();
  auto report = [&]() {
    am_rprtgeoappisurf_(c.nbpoi, c.nface, tri, Vec1<const int>(c.lfasu), iref, fw.nface, Vec1<const int>(fw.faces), bnd,
                        Vec1<double>(nullptr));
  };
  report();
  cnt.rejected = 0;
  SrfInsertion ins;
  ins.mface = fw.mface, ins.nface = fw.nface, ins.faces = fw.faces;
  ins.ncode = cnt.errs.ncode, ins.bycode = cnt.errs.count;
  const double hglob = at(m.dopt, Dopt::height_target2);
  if (ncreated > 0)
    inssrfpoin0_(m, insiopt, insropt, np0, ncreated, created.data(), iref, m.base, fw.origin, fw.gen, hglob, ins, w);
  // Insertion changes the face list, so its length is read back before anything walks the list
  // again.
  fw.nface = ins.nface;
  if (ins.full) cnt.full = true;  // the insertion stopped for lack of room
  cnt.inserted += ins.inserted;
  cnt.rejected += ins.rejected;
  {
    // the holes the insertion left closed up before the removals (the face list and the germs are
    // what names the triangles here)
    std::vector<int> map;
    cmpresfacord_(c, fw.nface, fw.faces, nullptr, 0, m.base, map);
  }
  report();

  const double tol = at(m.dopt, Dopt::geoapp);
  // Does nothing without swap storage or a background surface, so a run lacking either still goes
  // through insertion and removal.
  auto swaps = [&]() {
    if (fw.swaps == nullptr || m.place.srf == nullptr) return;
    int nswap = 0;
    if (optsrfgapp_(c, verbosity, insiopt, insropt, *m.place.srf, m.tagvol, *fw.swaps, fw.mface, fw.nface, fw.faces,
                    1, fw.srfskip, GappMode::quality, tol, hglob, m.base, nswap, true) != 0)
      cnt.full = true;  // the swaps stopped for lack of room
  };
  LazyArray<int> removal(std::size_t(std::max(fw.mfront, 1)));  // touched as far as the points removed
  // Each pass collects the remaining old points, tries to remove them and swaps edges. The swaps
  // alter the triangles around points refused earlier, so these are offered again, until a pass
  // removes none.
  for (;;) {
    int nrem = 0;
    // Restarted on every pass, so the count left at the end covers the last removal pass only,
    // while inserted keeps adding up.
    cnt.rejected = 0;
    cnt.ops = 0;
    {
      srfop::Marks marks(m);
      const int stamp = marks.counter().fresh();
      for (int i = 0; i < fw.nface; ++i) {
        const int f = fw.faces[i];
        if (f < 1 || f > c.nface || tri(1, f) <= 0) continue;
        for (int k = 1; k <= 3; ++k) {
          const int v = tri(k, f);
          // Only old surface points qualify: seeds and front points have a nonzero gen, and
          // corners and line points are of another type.
          if (m.type_of(v) != 2 || fw.gen[v] != 0 || c.pmark[v - 1] == stamp) continue;
          c.pmark[v - 1] = stamp;
          // base is refreshed from the current face list, because insertion, removals and swaps
          // may have replaced the triangle it named.
          m.base[v] = f;
          // Points beyond the room of the list are not lost: the stamp is new on each pass, so a
          // later pass can pick them up.
          if (nrem < int(removal.size())) removal[std::size_t(nrem++)] = v;
        }
      }
    }
    kprint(" number of points to removed ", nrem);
    SrfRemoveCounts rc;
    rc.errs = cnt.errs;
    remsrfpoin1_(m, insiopt, insropt, Vec1<const int>(fw.gen), hglob, nrem, removal.data(), rc, fw.nface, fw.faces, w);
    cnt.rejected += rc.failed;
    kprint(" removed ", rc.removed, " rejected ", cnt.rejected);
    swaps();
    if (verbosity > 3)
      histfacquaisurf_(c.nface, Vec1<const double>(c.facqua), tri, Vec1<const int>(c.lfasu), iref, fw.nface,
                       Vec1<const int>(fw.faces));
    if (rc.removed == 0) break;
  }
  if (verbosity > 3) kprint(" histogram with front ");
  swaps();
  report();
  kprint(" rejection ", cnt.rejected, " inserted ", cnt.inserted);
  for (int e = 1; e <= cnt.errs.ncode; ++e)
    if (cnt.errs.count != nullptr && cnt.errs.count[e - 1] > 0) kprint("    error ", e, ": ", cnt.errs.count[e - 1]);
  kprint(" histogram with front ");
  histfacquaisurf_(c.nface, Vec1<const double>(c.facqua), tri, Vec1<const int>(c.lfasu), iref, fw.nface,
                   Vec1<const int>(fw.faces));
  // At this verbosity the mesh, the triangle qualities and the surface with its metric are written
  // to files for inspection.
  if (verbosity >= 2) {
    const Cols<const double> xyz(c.coord, 3);
    gmfwrtmshgeo_(c.mesh, "surf-opt.meshb", 3, c.npoin, c.nelem, c.nface, xyz, Cols<const int>(c.intmat, 4), tri,
                  Vec1<const int>(c.lfasu), c.nbpoi, Cols<const int>(c.bconi, 6));
    gmfwrtfasol_("surf-opt.solb", 3, 1, c.nface, Cols<const double>(c.facqua, 1));
    gmfwrtisurffr_("surf-id.meshb", 3, c.npoin, np0, c.nbpoi, c.nface, Cols<const int>(c.bconi, 6),
                   Cols<const double>(c.bconr, 5), xyz, Vec1<const int>(m.colpoi), tri, Vec1<const int>(c.lfasu),
                   Cols<const double>(c.met, 6), iref);
  }
}
