// Adaptive tessellation of the reference triangle.
#include "kernel/curved/p2_tessel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

// Starts from one triangle and hands out its points by advancing a cursor, splitting one face into
// four whenever the cursor has reached the last point. Between calls the caller evaluates the
// point under the cursor and stores its weight, which steers the next split. Initialisation must
// come first, and the corners of the face to split need positive weights by the time refinement
// runs. The pool only grows, so point numbers stay valid, while a split face's slot is reused for
// its middle child.
void aux_initessel_(int mfacl, int& nfacl, int mpool, int& npool, Cols<double> pool, Cols<int> faces,
                    Vec1<double> weights, int iverb, int& ierr) {
  if (mpool < 3 || mfacl < 1) {
    if (iverb > 0) kprint("## aux_initessel called with insufficient mpool,mfacl", mpool, mfacl);
    ierr = 1;
    return;
  }
  npool = 3;
  // Coordinates beyond the second are zeroed too, because the edge lengths and the interpolation
  // of new points run over all pool.ld() of them.
  for (int i = 1; i <= 3; ++i)
    for (int c = 1; c <= pool.ld(); ++c) pool(c, i) = 0.0;
  pool(1, 2) = 1.0;
  pool(2, 3) = 1.0;
  nfacl = 1;
  faces(1, 1) = 1;
  faces(2, 1) = 2;
  faces(3, 1) = 3;
  for (int i = 1; i <= 3; ++i) weights[i] = -1.0;
}

// Both capacity tests and the weight test precede the first write to the pool, so a refused split
// changes only nfacl_prev and ierr.
void tesselweight_(int mfacl, int& nfacl, int mpool, int& npool, Cols<double> pool, Cols<int> faces,
                   int& nfacl_prev, Vec1<double> weights, int iverb, int& ierr) {
  nfacl_prev = nfacl;
  // With 1 face and 3 points this asks for mfacl 4 and mpool 6; after one split, with 4 faces and
  // 6 points, for 16 and 18.
  if (4 * nfacl > mfacl) {
    if (iverb > 0) {
      kline(" ## insufficient space for tessel (tesselweight)");
      kprintf("  ## nfacl = %d mfacl = %d new = %d\n", nfacl, mfacl, 3 * nfacl);
    }
    ierr = 1;
    return;
  }
  if (npool + 3 * nfacl > mpool) {
    if (iverb > 0) {
      kline(" ## insufficient space for tessel (tesselweight)");
      kprintf("  ## npool = %d mpool = %d new = %d\n", npool, mpool, 3 * nfacl);
    }
    ierr = 2;
    return;
  }
  ierr = 0;
  const int ld = pool.ld();
  auto dist = [&](int a, int b) {
    double s = 0.0;
    for (int c = 1; c <= ld; ++c) s += (pool(c, a) - pool(c, b)) * (pool(c, a) - pool(c, b));
    return std::sqrt(s);
  };
  double best = -1e30;
  int chosen = 0;
  for (int f = 1; f <= nfacl; ++f) {
    const int p1 = faces(1, f), p2 = faces(2, f), p3 = faces(3, f);
    // Twice the area in parameter space, taken absolute so that a face's orientation does not
    // affect its score.
    const double A = std::fabs((pool(1, p1) - pool(1, p3)) * (pool(2, p1) - pool(2, p2)) -
                               (pool(2, p1) - pool(2, p3)) * (pool(1, p1) - pool(1, p2)));
    double smax = 0.0;
    for (const auto& e : kTriEdgeVerts) {
      const int a = faces(e[0] + 1, f), b = faces(e[1] + 1, f);
      const double w = std::max(weights[a], weights[b]);
      // The fourth power lets weight dominate length: doubling the weight multiplies the term by
      // 16, doubling the edge only by 2. An edge with both ends at -1 counts as weight 1.
      smax = std::max(smax, w * w * w * w * dist(a, b));
    }
    const double score = smax * A;
    if (score > best) {
      best = score;
      chosen = f;
    }
  }
  if (chosen == 0) chosen = 1;  // every score not a number: the first face
  if (iverb > 0) kprint(" Max score ", best, " face ", chosen);
  const int v[3] = {faces(1, chosen), faces(2, chosen), faces(3, chosen)};
  // Positive corner weights also keep the divisions by wa + wb below well defined.
  if (std::min({weights[v[0]], weights[v[1]], weights[v[2]]}) <= 0.0) {
    if (iverb > 0) kprint("## tesselweight error neg weight");
    ierr = 1;
    return;
  }
  int m[3];
  for (int k = 0; k < 3; ++k) {
    const int a = v[kTriEdgeVerts[k][0]], b = v[kTriEdgeVerts[k][1]];
    const double wa = weights[a], wb = weights[b];
    // Weights 3 and 1 give shares 0.75 and 0.25, a point a quarter of the way from a to b. The
    // floor of 0.1 keeps it off the corners: 99 and 1 give 0.99 and 0.1, so b still gets about
    // 0.09 after normalising.
    const double sa = std::max(wa / (wa + wb), 0.1), sb = std::max(wb / (wa + wb), 0.1);
    m[k] = ++npool;
    for (int c = 1; c <= ld; ++c) pool(c, m[k]) = (sa * pool(c, a) + sb * pool(c, b)) / (sa + sb);
    weights[m[k]] = -1.0;
    if (iverb > 1) kprint(" ++ point", m[k], " coords ", pool(1, m[k]), pool(2, m[k]));
  }
  // Each added face joins a corner to the new points on its two edges.
  const int added[3][3] = {{v[0], m[1], m[2]}, {v[1], m[2], m[0]}, {v[2], m[0], m[1]}};
  for (const auto& t : added) {
    ++nfacl;
    for (int i = 0; i < 3; ++i) faces(i + 1, nfacl) = t[i];
    if (iverb > 1) kprint(" ++ face ", nfacl);
  }
  // The middle face overwrites the parent last; the corners were copied to v beforehand.
  for (int i = 0; i < 3; ++i) faces(i + 1, chosen) = m[i];
}

void aux_getnexttessel_(int mfacl, int& nfacl, int mpool, int& npool, Cols<double> pool, Cols<int> faces,
                        int& nfacl_prev, Vec1<double> weights, int& cursor, int iverb, int& ierr) {
  if (cursor > npool) {
    if (iverb > 0) kprint(" excess ");
    ierr = 3;
    return;
  }
  if (cursor < npool) {
    ierr = 0;
    ++cursor;
    return;
  }
  // From 3 points with the cursor at 3, the split makes 6 and the cursor moves to 4; points 5 and
  // 6 then follow without refining.
  tesselweight_(mfacl, nfacl, mpool, npool, pool, faces, nfacl_prev, weights, iverb, ierr);
  if (ierr == 1 || ierr == 2) return;
  ++cursor;
}

void aux_wrttessel_(int nfacl, int npool, Cols<const double> pool, Cols<const int> faces,
                    Vec1<const double> weights, const double* target) {
  // One extra slot holds the target; zero filling supplies every z and the target's weight.
  std::vector<double> xyz(3 * std::size_t(npool + 1), 0.0), sol(std::size_t(npool + 1), 0.0);
  for (int i = 1; i <= npool; ++i) {
    xyz[3 * std::size_t(i - 1)] = pool(1, i);
    xyz[3 * std::size_t(i - 1) + 1] = pool(2, i);
    sol[std::size_t(i - 1)] = weights[i];
  }
  xyz[3 * std::size_t(npool)] = target[0];
  xyz[3 * std::size_t(npool) + 1] = target[1];
  const std::string base = "tess" + std::to_string(npool);
  if (!gmfwrtmsh_(base + ".meshb", 2, npool + 1, 0, nfacl, Cols<const double>(xyz.data(), 3),
                  Cols<const int>(nullptr, 4), faces))
    gmf_debug_unwritten(base + ".meshb");
  if (!gmfwrtsol_(base + ".solb", 2, 1, npool + 1, Cols<const double>(sol.data(), 1)))
    gmf_debug_unwritten(base + ".solb");
}
