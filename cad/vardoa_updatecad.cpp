/*
 * Ties the boundary points of a mesh to the faces and edges of a CAD model, recording an object
 * number, curve or surface parameters, a squared distance and a failure flag for surface and line
 * points. vardoa_updatecad_ drives the work: it projects surface points face by face from a
 * tessellation guess, lets cad_optimuvlist retry them from their neighbours' parameters, then
 * hands line points to cad_matchEdges. The stages share ids, failed, dist2 and the mesh's bconr.
 * Surface work has to finish before the line stage, which resets the failure flags of all boundary
 * points. Coordinates change only when cad_matchEdges runs in mode 1, and the driver passes 0.
 */
#include "cad/vardoa_updatecad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cad/vardoa_cadtes.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Marks a point with no projection yet and also starts nearest searches. Distances are kept
// squared, so a point that was never projected prints as 1e+15, the root of this value.
constexpr double kUnset = 1e30;
// Compared with squared distances: 1e-20 stands for a true distance of 1e-10.
constexpr double kImproved = 1e-20;   // a surface point this close to its face is left
// Also applied to squared distances, so the true distance has to shrink to about 0.95 of its old
// value (the root of 0.9).
constexpr double kBetter = 0.9;       // a neighbour's guess is taken below this share of the distance
// Each round makes two passes, one from each list to the other, so up to 20 passes run.
constexpr int kPropagationRounds = 10;
constexpr int kLineRounds = 100;      // improvement passes along one line, at most
constexpr int kMinLineList = 1024;
constexpr int kFailuresShown = 15;
constexpr int kDebugVerbosity = 3;

double sq_dist(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// A mesh without an option table counts as verbosity 0, which keeps the debug mesh files off.
int verbosity_of(const msh& m) { return m.iopt ? at(m.iopt, Iopt::verbosity) : 0; }

// The squared distance from x to segment (a, b) and the weights (wa, wb) of its closest point.
double segment_dist(const double* x, const double* a, const double* b, double& wa, double& wb) {
  double ab[3], ax[3];
  for (int i = 0; i < 3; ++i) ab[i] = b[i] - a[i], ax[i] = x[i] - a[i];
  const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  // A segment of zero length gives s = 0, so its first end is the closest point and nothing is
  // divided by zero.
  double s = l2 > 0.0 ? (ab[0] * ax[0] + ab[1] * ax[1] + ab[2] * ax[2]) / l2 : 0.0;
  // Clamping keeps the closest point inside the segment. With a = (0,0,0), b = (4,0,0) and x =
  // (1,2,0), s is 0.25, the weights are 0.75 and 0.25, and the result is 4.
  s = std::clamp(s, 0.0, 1.0);
  wa = 1.0 - s, wb = s;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = a[i] + s * ab[i];
  return sq_dist(x, p);
}

// Projection of x onto a face or an edge from the parameters in `param`: the squared distance to
// the point found, or a negative value when the projection fails.
double project_from(ego obj, const double* x, double* param) {
  double hit[3];
  // The values in param are the starting guess on entry and are overwritten by the solution, so a
  // caller that may reject the result has to pass a copy.
  if (EG_invEvaluateGuess(obj, x, param, hit) != eg::SUCCESS) return -1.0;
  return sq_dist(x, hit);
}

void print_cpu(const char* what, const ChronoRecord& t) {
  char buf[64];
  sprintsec(buf, getTime(&t));
  std::printf("  vardoa_updatecad : %s cpu time %s \n", what, buf);
}

}  // namespace

// ---- The point filter of a face -------------------------------------------------------------------

int32_t vardoa_AllocCadOctree(CadOctree* o) {
  if (!o) return 1;
  // Frees the arrays of an earlier use before the record is reset, so the record must already be
  // initialised: indeterminate pointers would be passed to free.
  vardoa_FreeCadOctree(o);
  *o = CadOctree{};
  o->octi = static_cast<int32_t*>(std::malloc(std::size_t(o->nioct) * std::size_t(o->mocta) * sizeof(int32_t)));
  vardoa_checkAlloc("CAD filter octants", o->octi);
  o->octr = static_cast<double*>(std::malloc(std::size_t(o->nrbox) * std::size_t(o->mocta) * sizeof(double)));
  vardoa_checkAlloc("CAD filter boxes", o->octr);
  return 0;
}

int32_t vardoa_FreeCadOctree(CadOctree* o) {
  if (!o) return 1;
  // Swapping each pointer for null lets the record be released twice or allocated again, since
  // freeing null does nothing.
  std::free(std::exchange(o->octi, nullptr));
  std::free(std::exchange(o->octr, nullptr));
  std::free(std::exchange(o->uv, nullptr));
  // The capacity muv has to drop to zero together with uv; otherwise the next fill would believe
  // it had room and write through a null pointer.
  o->muv = o->npoin = o->nocta = 0;
  return 0;
}

// Tessellates the face and loads its vertices into the filter, returning how many were inserted.
// Zero means that no guess can be made on this face. The filter refers to vertices by their number
// in tess->xyz, so tess must stay alive as long as the filter is queried.
int32_t vardoa_FillCadOctree(int32_t, ego face, CadTess* tess, CadOctree* o) {
  if (!o || !o->octi || !o->octr || !tess || !face) return 0;
  o->npoin = 0;
  double bb[6];
  const int st = EG_getBoundingBox(face, bb);
  if (st != eg::SUCCESS) {
    std::printf(" EG_getBoundingBox = %d\n\n", st);
    return 0;
  }
  const double d[3] = {bb[3] - bb[0], bb[4] - bb[1], bb[5] - bb[2]};
  // One hundredth of the largest extent serves as the minimum thickness, so a flat face aligned
  // with the axes still gets a box with volume.
  const double w = std::max({d[0], d[1], d[2]}) / 100.0;
  double box[6];
  for (int i = 0; i < 3; ++i) {
    // The box reaches 1.5 extents either side of the centre, three times the face's size. A face
    // spanning 0 to 10 in x and flat in z at 0 gets x from -10 to 20 and, with w = 0.1, z from
    // -0.15 to 0.15.
    const double c = 0.5 * (bb[i] + bb[3 + i]), h = 1.5 * std::max(d[i], w);
    box[2 * i] = c - h, box[2 * i + 1] = c + h;
  }
  const double diag = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A tessellation that stopped on an error is used as far as it went.
  vardoa_CadTess(1, face, 0, tess, 2e-4 * diag, 0.01, -1.0, -1.0, -1.0);
  const int nv = tess->nvert;
  if (nv <= 0 || !tess->xyz || !tess->iuv) return 0;
  int ierr = 0;
  emptypoifilter_(o->ndim, o->nioct, o->nrbox, o->mocta, o->nocta, o->octi, o->octr, box, ierr);
  if (ierr != 0) return 0;
  // The parameter array only grows from face to face. Its old contents are not copied because
  // every entry up to nv is rewritten below.
  if (nv > o->muv) {
    std::free(o->uv);
    o->uv = static_cast<double*>(std::malloc(2 * std::size_t(nv) * sizeof(double)));
    vardoa_checkAlloc("CAD filter parameters", o->uv);
    o->muv = nv;
  }
  // The tessellation stores parameters as integers in steps of 2^-30 of the range: with u from 0
  // to 2, a stored 2^29 becomes 1.0.
  const double su = (tess->umax - tess->umin) * std::ldexp(1.0, -30);
  const double sv = (tess->vmax - tess->vmin) * std::ldexp(1.0, -30);
  for (int i = 0; i < nv; ++i) {
    o->uv[2 * i] = tess->umin + tess->iuv[2 * i] * su;
    o->uv[2 * i + 1] = tess->vmin + tess->iuv[2 * i + 1] * sv;
  }
  int n = 0;
  for (int i = 1; i <= nv; ++i) {
    const double* x = tess->xyz + 3 * std::size_t(i - 1);
    int ikeep = 1;
    keeppointgeo_(o->ndim, o->nioct, o->nrbox, 0, 0, 0, tess->xyz, x, o->octi, o->octr, ikeep, ierr);
    // A vertex the filter turns down is neither inserted nor counted, so the result can be smaller
    // than nv. Its row in uv stays, which keeps uv and xyz numbered alike.
    if (ikeep < 0) continue;
    inspoifilter_(o->ndim, o->nioct, o->nrbox, o->mocta, o->nocta, nv, i, tess->xyz, o->octi, o->octr, ierr);
    if (ierr != 0) break;  // a full filter answers with the points it holds
    ++n;
  }
  o->npoin = n;
  return n;
}

// ---- Sorting orders -------------------------------------------------------------------------------

int cmp_cadnodes(const void* a, const void* b) {
  // Lexicographic order on x, then y, then z, with exact comparison: (1,2,9) sorts before (1,5,0)
  // because y decides. Nodes that differ by rounding alone do not compare equal.
  const double* p = static_cast<const double*>(a);
  const double* q = static_cast<const double*>(b);
  for (int i = 0; i < 3; ++i) {
    if (p[i] < q[i]) return -1;
    if (p[i] > q[i]) return 1;
  }
  return 0;
}

int cmp_cadedges(const void* a, const void* b) {
  // Only the first two integers of a row take part, so rows with the same pair compare equal
  // whatever follows them.
  const int* p = static_cast<const int*>(a);
  const int* q = static_cast<const int*>(b);
  for (int i = 0; i < 2; ++i) {
    if (p[i] < q[i]) return -1;
    if (p[i] > q[i]) return 1;
  }
  return 0;
}

// ---- Edge samples -------------------------------------------------------------------------------

int cad_tesseledge(int, int& npoint, double* points, double* ts, int, int& nseg, int* segs, int* segedge,
                   int* segzero, int nedges, void* const* edges) {
  double rel[kCadEdgeSamples];
  // The relative positions run from 0 to 1 inclusive, so both ends of an edge are sampled.
  for (int k = 0; k < kCadEdgeSamples; ++k) rel[k] = double(k) / double(kCadEdgeSamples - 1);
  for (int e = 1; e <= nedges; ++e) {
    const ego edge = static_cast<ego>(edges[e - 1]);
    int mtype = 0;
    if (!edge || EG_getTopology(edge, nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr) != eg::SUCCESS ||
        mtype == eg::DEGENERATE)
      continue;
    double* x = points + 3 * std::size_t(npoint);
    // A failed edge leaves both counters unchanged, so the next edge reuses its slots and the
    // arrays hold no gaps.
    if (EG_relPosTs(edge, kCadEdgeSamples, rel, ts + npoint, x) != eg::SUCCESS) continue;
    for (int k = 1; k < kCadEdgeSamples; ++k) {
      int* r = segs + 4 * std::size_t(nseg);
      // Point numbers are 1-based while npoint is the count before this edge: the first edge
      // starts with segment (1,2). The segments of one edge stay consecutive, which cad_matchEdges
      // relies on when it scans them from the first.
      r[0] = npoint + k, r[1] = npoint + k + 1, r[2] = 0, r[3] = 0;
      segedge[nseg] = e;
      segzero[nseg] = 0;
      ++nseg;
    }
    npoint += kCadEdgeSamples;
  }
  return 1;
}

// ---- Line points --------------------------------------------------------------------------------

void cad_matchEdges(int mode, msh* mesh, int nedges, void* const* edges, int, int, int32_t* failed, double* dist2,
                    int32_t* ids) {
  if (!mesh || !failed || !dist2 || !ids || !edges || nedges < 0) return;
  msh& m = *mesh;
  const Cols<double> coord(m.coord, 3);
  const Cols<int> bconi(m.bconi, 6);
  const Cols<double> bconr(m.bconr, 5);
  const Vec1<const int> lpoib(m.lpoib);
  const Vec1<int> id(ids), flag(failed);
  const Vec1<double> d2(dist2);
  const int verb = verbosity_of(m);

  // 1. Samples of the edges; the first segment of each edge (0: not sampled).
  std::vector<double> pts(3 * std::size_t(kCadEdgeSamples) * std::size_t(std::max(nedges, 1)));
  std::vector<double> ts(std::size_t(kCadEdgeSamples) * std::size_t(std::max(nedges, 1)));
  const std::size_t mseg = std::size_t(kCadEdgeSamples - 1) * std::size_t(std::max(nedges, 1));
  std::vector<int> segs(4 * mseg), segedge(mseg), segzero(mseg);
  int npoint = 0, nseg = 0;
  cad_tesseledge(0, npoint, pts.data(), ts.data(), 0, nseg, segs.data(), segedge.data(), segzero.data(), nedges,
                 edges);
  std::vector<int> first(std::size_t(nedges) + 1, 0);
  // Walking backwards lets the lowest segment number be written last, so first[e] ends as the
  // start of edge e's block and stays 0 for an edge without samples.
  for (int s = nseg; s >= 1; --s) first[std::size_t(segedge[std::size_t(s - 1)])] = s;
  if (verb >= kDebugVerbosity && nseg > 0 &&
      !gmfwrtedg_("edge-cad.meshb", 3, npoint, nseg, Cols<const double>(pts.data(), 3),
                  Cols<const int>(segs.data(), 4), Vec1<const int>(segedge.data())))
    gmf_debug_unwritten("edge-cad.meshb");

  // 2. Every flag cleared; line points unmatched.
  for (int k = 1; k <= m.nbpoi; ++k) {
    // This clears the flags of surface points too, so it must come after the propagation pass,
    // which reads those flags to choose usable neighbours.
    flag[k] = 0;
    if (bconi(4, k) == 1) id[k] = -1, flag[k] = 1, d2[k] = kUnset;
  }

  // 3. The line edges of the mesh, cut at the corners.
  int nrow = 0, herr = 0;
  glogetnbrdlines_(&m, nrow, herr);
  std::printf("  vardoa_updatecad : nedge %d medge %d \n", nseg, nrow);
  // Without line edges the line points keep the state set above: flag 1, number -1 and an unset
  // distance.
  if (nrow < 1) return;
  const int medge = nrow;
  std::vector<int> rows(4 * std::size_t(medge)), refs(static_cast<std::size_t>(medge)), types(refs.size());
  glogetdlines_(&m, m.npoin, medge, nrow, rows.data(), refs.data(), types.data(), herr);
  if (herr != 0 || nrow < 1) return;
  const Cols<int> led(rows.data(), 4);
  am_splitlin_(nrow, lpoib, Cols<const int>(bconi), led);
  if (verb >= kDebugVerbosity &&
      !gmfwrtedg_("msh-edge.meshb", 3, m.npoin, nrow, Cols<const double>(coord), Cols<const int>(led),
                  Vec1<const int>(refs.data())))
    gmf_debug_unwritten("msh-edge.meshb");
  std::vector<int> marks(std::size_t(nrow), 0);
  const int stamp = 1;
  const int mlinp = std::max(kMinLineList, m.npoin);
  // The two spare entries leave room for the repeated first point of a closed line when the list
  // is already full.
  std::vector<int> list(std::size_t(mlinp) + 2, 0);
  const Vec1<int> linp(list.data());

  // The CAD edge projections of boundary point k from parameter t: squared distance, < 0 on failure.
  auto on_edge = [&](int e, const double* x, double& t) -> double {
    // The mesh reference is used as the CAD edge number, so values outside 1 to nedges are refused
    // before the array is read. On success t is replaced by the parameter found.
    if (e < 1 || e > nedges) return -1.0;
    return project_from(static_cast<ego>(edges[e - 1]), x, &t);
  };
  int total = 0, totfail = 0;
  double dmaxall = 0.0;

  // 4. Lines from their open ends first, the closed ones after.
  int cursor = 1;
  for (int phase = 0; phase < 2; ++phase) {
    cursor = 1;
    for (;;) {
      // Columns 3 and 4 of a row hold its neighbours along the line. The first phase passes over
      // rows linked at both ends, so a line is entered at an end; the second takes whatever is
      // still unmarked.
      while (cursor <= nrow &&
             (marks[std::size_t(cursor - 1)] == stamp || (phase == 0 && led(3, cursor) > 0 && led(4, cursor) > 0)))
        ++cursor;
      if (cursor > nrow) break;
      const int k0 = cursor;
      int n = 0, iclos = 0;
      am_getline_(nrow, Cols<const int>(led), stamp, Vec1<int>(marks.data()), k0, mlinp, n, linp, iclos);
      // The starting row is marked here whatever am_getline_ did, so the cursor moves on and the
      // loop ends even when no point came back.
      marks[std::size_t(k0 - 1)] = stamp;
      n = std::min(n, mlinp);
      if (n < 1) continue;
      // A closed line A B C becomes A B C A. The loops below stop before the last entry, so this
      // lets C be matched and gives it a following neighbour.
      if (iclos) linp[++n] = linp[1];
      const int ref = refs[std::size_t(k0 - 1)];
      // Zero means the reference names no CAD edge or the edge gave no samples; the line's points
      // then count as failed.
      const int s0 = ref >= 1 && ref <= nedges ? first[std::size_t(ref)] : 0;
      auto bp_of = [&](int i) { return lpoib[linp[i]]; };

      // 5. Each line point from the nearest segment of the line's edge.
      int loc = 0, nfail = 0;
      for (int i = 1; i < n; ++i) {
        const int k = bp_of(i);
        if (k < 1 || k > m.nbpoi || bconi(4, k) != 1) continue;
        if (s0 == 0) {
          ++nfail;
          continue;
        }
        const double* x = coord.col(bconi(1, k));
        double best = kUnset, t = 0.0;
        // Scans exactly one edge's block of segments, which is why an edge has to be sampled
        // completely or not at all.
        for (int s = s0; s < s0 + kCadEdgeSamples - 1; ++s) {
          const int* sr = segs.data() + 4 * std::size_t(s - 1);
          double wa = 0.0, wb = 0.0;
          const double dd = segment_dist(x, &pts[3 * std::size_t(sr[0] - 1)], &pts[3 * std::size_t(sr[1] - 1)], wa, wb);
          if (dd < best) {
            best = dd;
            // The guess blends the parameters of the segment's ends by the weights: ends at 2 and
            // 6 with weights 0.75 and 0.25 give t = 3.
            t = (std::fabs(wa) * ts[std::size_t(sr[0] - 1)] + std::fabs(wb) * ts[std::size_t(sr[1] - 1)]) /
                (std::fabs(wa) + std::fabs(wb));
          }
        }
        const double dd = on_edge(ref, x, t);
        if (dd < 0.0) {
          ++nfail;
          continue;
        }
        id[k] = ref, flag[k] = 0, bconr(1, k) = t, d2[k] = dd;
        ++loc;
      }

      // 6. A point farther than a neighbour tries the neighbour's edge from its parameter.
      auto lend = [&](int k, int q) -> bool {
        // The lender must be a matched line point strictly nearer to its edge than k is. A failed
        // k carries the unset distance, so any matched neighbour qualifies and can rescue it.
        if (q < 1 || q > m.nbpoi || bconi(4, q) != 1 || flag[q] != 0 || id[q] < 1 || !(d2[k] > d2[q])) return false;
        double t = bconr(1, q);
        const double dd = on_edge(id[q], coord.col(bconi(1, k)), t);
        if (dd < 0.0 || !(dd < d2[k])) return false;
        // A rescued point moves from the failed count to the localised one, so the two still add
        // up in the line's report.
        if (flag[k] != 0) --nfail, ++loc;
        id[k] = id[q], flag[k] = 0, bconr(1, k) = t, d2[k] = dd;
        return true;
      };
      // Points are updated in place. Within one pass a good parameter can travel forward along the
      // whole line, but backward only one point, hence the repeated passes until nothing improves.
      for (int round = 0; round < kLineRounds; ++round) {
        bool improved = false;
        for (int i = 2; i < n; ++i) {
          const int k = bp_of(i);
          if (k < 1 || k > m.nbpoi || bconi(4, k) != 1) continue;
          if (lend(k, bp_of(i + 1))) improved = true;
          if (lend(k, bp_of(i - 1))) improved = true;
        }
        if (!improved) break;
      }

      // 7. The line's report.
      double dmax = 0.0;
      for (int i = 1; i < n; ++i) {
        const int k = bp_of(i);
        if (k >= 1 && k <= m.nbpoi && bconi(4, k) == 1 && flag[k] == 0) dmax = std::max(dmax, d2[k]);
      }
      std::printf("  vardoa_updatecad : line    %5d  %10d localised  %10d failed   maximal distance     %lg  \n", ref,
                  loc, nfail, std::sqrt(dmax));
      total += loc, totfail += nfail;
      dmaxall = std::max(dmaxall, dmax);
    }
  }

  // 8. Mode 1: the failures reported, the matched points moved onto their edges.
  if (mode == 1) {
    int shown = 0;
    for (int k = 1; k <= m.nbpoi; ++k) {
      if (bconi(4, k) != 1) continue;
      if (flag[k] != 0) {
        // The counter keeps rising after the limit, so the closing notice is printed once, at the
        // sixteenth failure.
        if (shown < kFailuresShown)
          std::printf("  proj-cad : projection failed for vertex %d dist %lg on line %d \n", bconi(1, k),
                      std::sqrt(d2[k]), bconi(5, k));
        else if (shown == kFailuresShown)
          std::printf("  proj-cad : no more vertex printed ");
        ++shown;
        continue;
      }
      double ev[9];
      const double t = bconr(1, k);
      // The edge is evaluated at the stored parameter. Only the first three values, the position,
      // are used; the rest of ev receives derivatives.
      if (id[k] >= 1 && id[k] <= nedges && EG_evaluate(static_cast<ego>(edges[id[k] - 1]), &t, ev) == eg::SUCCESS)
        for (int i = 1; i <= 3; ++i) coord(i, bconi(1, k)) = ev[i - 1];
    }
    std::printf("  vardoa_updatecad : total %10d localized %10d failed     maximal distance     %lg \n", total, totfail,
                std::sqrt(dmaxall));
  }
}

// ---- Surface points -----------------------------------------------------------------------------

int cad_optimuvlist(int n, const int* list, int* newlist, msh* mesh, int nfaces, void* const* faces, double* dist2,
                    int* failed, int& stamp, int* marks, CadUvWork& w) {
  // A new stamp for each call makes all earlier marks stale without clearing the array. The caller
  // has to keep stamp and marks together between calls.
  ++stamp;
  if (n <= 0 || !mesh) {
    std::printf("  vardoa_updatecad : %10d points improved  %10d stacked  maximal distance  %lg \n", 0, 0, 0.0);
    return 0;
  }
  msh& m = *mesh;
  const Cols<const double> coord(m.coord, 3);
  const Cols<const int> bconi(m.bconi, 6), bface(m.bface, 4), fsufa(m.fsufa, 4);
  const Cols<double> bconr(m.bconr, 5);
  const Vec1<const int> lpoib(m.lpoib);
  int improved = 0, stacked = 0;
  double dmax = 0.0;
  for (int i = 0; i < n; ++i) {
    const int p = list[i];
    // Entries that are not surface points are passed over, which matters because the driver's
    // lists are the only filter before this test.
    if (p < 1 || p > m.nbpoi || bconi(4, p) != 2) continue;
    double dp = dist2[p - 1];
    const int v = bconi(1, p), s = bconi(5, p);
    const int germ = v >= 1 && v <= m.npoin ? w.fbase[v] : 0;
    // Work is spent only on points still off their face, with a mesh face to start the neighbour
    // search from and a CAD face to project on.
    if (dp > kImproved && germ > 0 && s >= 1 && s <= nfaces && faces[s - 1]) {
      const ego face = static_cast<ego>(faces[s - 1]);
      int nfsup = 0, nedg2 = 0, nedg = 0, ierr = 0;
      edgefr2_(bface, fsufa, w.pstamp, w.fstamp, *w.counter, v, germ, kCadNeighbours, nfsup, Vec1<int>(w.fsup),
               Vec1<int>(w.fpos), nedg2, kCadNeighbours, nedg, Vec1<int>(w.lnei), Vec1<int>(w.lfac), ierr);
      // A failed neighbour search counts as no neighbours, so the point keeps its current
      // projection.
      if (ierr != 0) nedg = 0;
      bool better = false;
      for (int j = 1; j <= nedg; ++j) {
        const int q = lpoib[w.lnei[j - 1]];
        // Parameters mean something only on the face they belong to, so the neighbour must lie on
        // the same surface. It must also be matched and no farther from it than p is at this
        // moment.
        if (q < 1 || q > m.nbpoi || bconi(4, q) != 2 || bconi(5, q) != s || failed[q - 1] != 0 ||
            dist2[q - 1] > dp)
          continue;
        // A copy, because the projection overwrites it: neither q's parameters nor p's change
        // unless the result is accepted.
        double uv[2] = {bconr(1, q), bconr(2, q)};
        const double d = project_from(face, coord.col(v), uv);
        // The bar tightens with each success: from 1.0, a result of 0.85 is accepted, after which
        // 0.8 is refused because it is not below 0.765. This stops endless tiny gains from
        // restacking neighbours.
        if (d >= 0.0 && d < kBetter * dp) {
          dp = d;
          dist2[p - 1] = d;
          bconr(1, p) = uv[0], bconr(2, p) = uv[1];
          failed[p - 1] = 0;
          better = true;
        }
      }
      if (better) {
        ++improved;
        // Neighbours now farther away than p may profit from its new parameters, so they are
        // queued for the next pass.
        for (int j = 1; j <= nedg; ++j) {
          const int q = lpoib[w.lnei[j - 1]];
          if (q < 1 || q > m.nbpoi || bconi(4, q) != 2 || !(dist2[q - 1] > dp) || marks[q - 1] == stamp) continue;
          // The mark keeps a point from being queued twice in one call, so newlist never needs
          // more than nbpoi entries.
          marks[q - 1] = stamp;
          newlist[stacked++] = q;
        }
      }
    }
    if (failed[p - 1] == 0 && dist2[p - 1] < kUnset) dmax = std::max(dmax, dist2[p - 1]);
  }
  std::printf("  vardoa_updatecad : %10d points improved  %10d stacked  maximal distance  %lg \n", improved, stacked,
              std::sqrt(dmax));
  return stacked;
}

void vardoa_updatecad_(msh* mesh, const int32_t& nbpoi, int32_t* ids, int32_t* failed, double* dist2, int32_t& ierr) {
  ierr = 1;
  // The mesh must hold its own address in self and own all the arrays used below; otherwise the
  // call ends with ierr 1 and no output array touched.
  if (!mesh || mesh->self != mesh || !mesh->coord || !mesh->bconi || !mesh->bconr || !mesh->lpoib || !mesh->bface ||
      !mesh->fsufa)
    return;
  msh& m = *mesh;
  const CadLink& c = m.cad;
  if (!c.context || !c.model || !c.faces || c.nface <= 0) return;
  // The caller's count has to equal the mesh's, because the output arrays are indexed from 1 to
  // m.nbpoi.
  if (nbpoi != m.nbpoi || !ids || !failed || !dist2) return;
  // From here on ierr stays 0. Points that cannot be projected are reported through failed and
  // dist2 instead.
  ierr = 0;

  // 1. The model.
  int major = 0, minor = 0;
  const char* kernel = "";
  EG_revision(&major, &minor, &kernel);
  std::printf("  vardoa_updatecad : using the CAD layer %2d.%02d over OpenCASCADE %s \n", major, minor, kernel);
  // Zeroed first because the call's status is not checked: if it fails before writing, zeros are
  // printed.
  double bb[6] = {0, 0, 0, 0, 0, 0};
  EG_getBoundingBox(static_cast<ego>(c.model), bb);
  std::printf("  vardoa_updatecad : model bounding box : x:[%lg %lg] y:[%lg %lg] z:[%lg %lg]  \n", bb[0], bb[3], bb[1],
              bb[4], bb[2], bb[5]);
  std::printf("  vardoa_updatecad : number of patches  : %d \n", c.nface);
  std::printf("  vardoa_updatecad : number of edges    : %d \n", c.nedge);
  ChronoRecord timer;
  initTime(&timer);
  chrono(1, &timer);

  const Cols<const double> coord(m.coord, 3);
  const Cols<const int> bconi(m.bconi, 6);
  const Cols<double> bconr(m.bconr, 5);
  const Vec1<int> id(ids), flag(failed);
  const Vec1<double> d2(dist2);

  // 2. The surface points by reference.
  std::vector<std::pair<int, int>> pairs;
  for (int k = 1; k <= m.nbpoi; ++k) {
    flag[k] = 1, d2[k] = kUnset;
    if (bconi(4, k) == 2) pairs.emplace_back(bconi(5, k), k);
  }
  // Sorting by reference, then by point number, makes each surface one consecutive run: (7,1),
  // (3,2), (7,4) becomes (3,2), (7,1), (7,4).
  std::sort(pairs.begin(), pairs.end());
  int ngroups = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (i == 0 || pairs[i].first != pairs[i - 1].first) ++ngroups;
  std::printf("  vardoa_updatecad : number of references   %10d  (with surface points)\n", ngroups);

  // 3. Face by face: the nearest tessellation vertex as guess, then the projection.
  CadOctree oct;
  // One filter serves all faces; each fill empties it and reuses its storage.
  vardoa_AllocCadOctree(&oct);
  OctPointQueryWork qwork;
  for (std::size_t g = 0; g < pairs.size();) {
    const int s = pairs[g].first;
    std::size_t end = g;
    while (end < pairs.size() && pairs[end].first == s) ++end;
    const std::size_t begin = g;
    g = end;
    if (s < 1 || s > c.nface) {
      std::printf("  ## WARNING: VARDOA_UPDATECAD: SURFACE %10d IS SKIPPED NOT PRESENT IN CAD FILE (USE ZUB-MAPREF) \n",
                  s);
      continue;
    }
    const ego face = static_cast<ego>(c.faces[s - 1]);
    if (!face) continue;
    CadTess tess;
    // When the fill yields nothing, the points of this surface keep flag 1 and the unset distance.
    if (vardoa_FillCadOctree(0, face, &tess, &oct) > 0) {
      int loc = 0, nfail = 0;
      double dmax = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        const int k = pairs[i].second;
        id[k] = s;
        const int v = bconi(1, k);
        const double* x = coord.col(v);
        double uv[2];
        int gerr = 0;
        uvguess_(oct.ndim, oct.nioct, oct.nrbox, 0, 0, 0, tess.xyz, oct.uv, x, uv, oct.octi, oct.octr, gerr, &qwork);
        if (gerr != 0) {
          std::printf("  proj-cad: point %d  u-v guess failed \n", v);
          ++nfail;
          continue;
        }
        // The guess is stored before projecting, so a point whose projection fails still keeps the
        // parameters of a nearby tessellation vertex.
        bconr(1, k) = uv[0], bconr(2, k) = uv[1];
        const double d = project_from(face, x, uv);
        if (d < 0.0) {
          ++nfail;
          continue;
        }
        flag[k] = 0, d2[k] = d;
        bconr(1, k) = uv[0], bconr(2, k) = uv[1];
        dmax = std::max(dmax, d);
        ++loc;
      }
      std::printf("  vardoa_updatecad : surface %5d  %10d localised  %10d failed   maximal distance     %lg  \n", s,
                  loc, nfail, std::sqrt(dmax));
    }
    // Released only after the last query on this face, since uvguess_ reads the tessellation's
    // coordinates.
    vardoa_FreeCadTess(&tess);
  }
  vardoa_FreeCadOctree(&oct);

  // 4. Surface germs and marks.
  std::vector<int> fbase(std::size_t(std::max(m.npoin, 1)), 0);
  // Gives the neighbour search a starting mesh face for each vertex; cad_optimuvlist skips
  // vertices whose entry is 0.
  setbasefr_(m.npoin, m.nface, Cols<const int>(m.bface, 4), Vec1<int>(fbase.data()));
  std::vector<int> marks(std::size_t(std::max(m.nbpoi, 1)), 0);

  // 5. Propagation between neighbours.
  std::vector<int> list1(std::size_t(std::max(m.nbpoi, 1))), list2(list1.size());
  int n1 = 0;
  for (int k = 1; k <= m.nbpoi; ++k)
    if (bconi(4, k) == 2 && d2[k] > kImproved) list1[std::size_t(n1++)] = k;
  {
    std::vector<int> pstamp(std::size_t(std::max(m.npoin, 1)), 0), fstamp(std::size_t(std::max(m.nface, 1)), 0);
    std::vector<int> fsup(kCadNeighbours + 1), fpos(kCadNeighbours + 1), lnei(kCadNeighbours + 1),
        lfac(kCadNeighbours + 1);
    StampCounter counter;
    counter.attach(pstamp.data(), &m.npoin);
    counter.attach(fstamp.data(), &m.nface);
    CadUvWork w;
    w.fbase = Vec1<const int>(fbase.data());
    w.pstamp = Vec1<int>(pstamp.data()), w.fstamp = Vec1<int>(fstamp.data());
    w.counter = &counter;
    w.fsup = fsup.data(), w.fpos = fpos.data(), w.lnei = lnei.data(), w.lfac = lfac.data();
    int stamp = 0;
    // The two lists swap roles within a round, so no pass reads the list it is writing.
    // Propagation ends early once a pass queues nothing.
    for (int round = 0; round < kPropagationRounds && n1 > 0; ++round) {
      const int n2 = cad_optimuvlist(n1, list1.data(), list2.data(), &m, c.nface, c.faces, dist2, failed, stamp,
                                     marks.data(), w);
      if (n2 == 0) break;
      n1 = cad_optimuvlist(n2, list2.data(), list1.data(), &m, c.nface, c.faces, dist2, failed, stamp, marks.data(), w);
    }
  }

  // 6. Line points.
  cad_matchEdges(0, &m, c.nedge, c.edges, 0, 0, failed, dist2, ids);

  // 7. The report.
  chrono(2, &timer);
  print_cpu("projection", timer);
  if (verbosity_of(m) >= kDebugVerbosity &&
      !gmfwrtmshgeo_(&m, "proj-cad.meshb", 3, m.npoin, m.nelem, m.nface, coord, Cols<const int>(m.intmat, 4),
                     Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi, bconi))
    gmf_debug_unwritten("proj-cad.meshb");
}
