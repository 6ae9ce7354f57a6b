/*
 * Spreads point locations through a mesh along its edges, so the exhaustive search over background
 * tetrahedra need not run for each vertex. findgerm_ supplies a located vertex, s_push_ queues its
 * neighbours with its tetrahedron as their start, and am_findbk_ walks from there for each queued
 * vertex and pushes again until the queue is empty, then asks for another seed. pmark and itetb
 * carry the state between the three. s_compress_, am_inbox_ and s_pushfull_ serve a flood that
 * also tracks distances; am_filtersurfdomn_ is a separate test on candidate points.
 */
#include "kernel/locate/am_findbk.hpp"

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cmath>

FindbkWork::FindbkWork(int np)
    : esup(kFindbkBallCap), ipos(kFindbkBallCap), lnei(kFindbkEdgeCap), lflg(kFindbkEdgeCap), ltet(kFindbkEdgeCap),
      queue(std::size_t(std::max(np, 1))) {}

void findgerm_(int first, int last, Cols<const double> coord, Vec1<const int> noseed, Vec1<const int> base,
               Vec1<int> pmark, Vec1<int> itetb, const WalkMesh& back, int& seed, int& ierr) {
  seed = 0;
  ierr = 0;
  bool failed = false;
  for (int v = first; v <= last; ++v) {
    if (pmark[v] == 2 || base[v] <= 0 || noseed[v] != 0) continue;
    double w[4];
    int nneg = 0, neg[4];
    int host = 0;
    for (int t = 1; t <= back.nelem && host == 0; ++t) {
      isinbaktet_(coord.col(v), back.coord, back.intmat.col(t), w, nneg, neg);
      if (nneg == 0) host = t;
    }
    if (host == 0) {
      kprint("  ## ERROR: FIND GERM: Q2 SEARCH FAILS ", v, itetb[v]);
      // Mark 0 keeps the vertex open: s_push_ passes over marks above 0 only, so a later neighbour
      // can still queue it and overwrite the -1.
      pmark[v] = 0;
      itetb[v] = -1;
      failed = true;
      continue;
    }
    itetb[v] = host;
    pmark[v] = 2;
    seed = v;
    return;
  }
  // Reached only when the scan ends without a seed, so failures before a found seed are reported
  // but do not set ierr.
  if (failed) {
    kprint("  ==> findgerm fails ! ");
    ierr = 1;
  }
}

void s_push_(const FindbkMesh& m, int u, Vec1<int> pmark, Vec1<const int> base, Vec1<int> itetb, int& nqueue,
             FindbkWork& work) {
  if (itetb[u] <= 0 || base[u] <= 0) return;
  int nesup = 0, nedg2 = 0, nbedg = 0, nedg = 0, ierr = 0;
  edge3_(m.intmat, m.esuel, m.pstamp, m.tstamp, *m.counter, u, base[u], kFindbkBallCap, nesup,
         Vec1<int>(work.esup.data()), Vec1<int>(work.ipos.data()), nedg2, nbedg, kFindbkEdgeCap, nedg,
         Vec1<int>(work.lnei.data()), Vec1<int>(work.lflg.data()), Vec1<int>(work.ltet.data()), ierr);
  // The clamp keeps the loop below within lnei whatever count edge3_ reports. A failure is only
  // reported, and the vertices that were listed are still queued.
  nedg = std::min(nedg, kFindbkEdgeCap);
  if (ierr != 0) {
    const int t = base[u];
    kprint("  ## WARNING: S_PUSH: EDGE3 FAILS ", nedg);
    kprint("  POINT ", u, " BASE ", t);
    kprint("  TET  = ", m.intmat(1, t), m.intmat(2, t), m.intmat(3, t), m.intmat(4, t));
  }
  const Vec1<int> queue(work.queue.data());
  for (int i = 1; i <= nedg; ++i) {
    const int w = work.lnei[std::size_t(i - 1)];
    if (pmark[w] > 0) continue;
    if (nqueue >= m.np) {
      kprint("  ## ERROR: S_PUSH: INCREASE MSTACK ", m.np);
      vardoa_internalexit_();
    }
    queue[++nqueue] = w;
    pmark[w] = 1;
    itetb[w] = itetb[u];
  }
}

void am_findbk_(const FindbkMesh& m, Vec1<const int> noseed, Vec1<int> base, Vec1<int> pmark, const WalkMesh& back,
                Vec1<int> bstamp, Vec1<int> itetb, FindbkWork& work, int& ierr) {
  ierr = 0;
  for (int t = 1; t <= back.nelem; ++t) bstamp[t] = 0;
  for (int v = 1; v <= m.np; ++v) itetb[v] = base[v] = pmark[v] = 0;
  setbase_(m.np, m.ne, m.intmat, base);
  // The walks' counter restarts with the cleared background stamps.
  StampCounter walk_counter;
  walk_counter.attach(bstamp.data(), &back.nelem);
  WalkRandom rng;
  const Vec1<int> queue(work.queue.data());
  int inside = 0, outside = 0, scan = 1;
  for (;;) {
    int seed = 0, jerr = 0;
    findgerm_(scan, m.np, m.coord, noseed, base, pmark, itetb, back, seed, jerr);
    if (jerr != 0) {
      ierr = 1;
      vardoa_internalexit_();
    }
    if (seed == 0) break;
    ++inside;
    kprint("  after germs ", seed, " itetb ", itetb[seed], " pmark ", pmark[seed]);
    // Resuming at the seed itself is enough: its mark 2 makes findgerm_ skip it, and earlier
    // vertices have already been tried or passed over.
    scan = seed;
    int nqueue = 0;
    s_push_(m, seed, pmark, base, itetb, nqueue, work);
    // nqueue grows while the loop runs, since s_push_ appends to the same queue. pmark admits a
    // vertex once, so np entries suffice.
    for (int head = 1; head <= nqueue; ++head) {
      const int w = queue[head];
      if (w < 1 || w > m.np) {
        kprint("  ## ERROR: AM_FINDBK: WRONG POINT IN STACK ", w);
        vardoa_internalexit_();
      }
      if (itetb[w] <= 0) {
        kprint("  ## ERROR: AM_FINDBK: A SEED IN STACK NOT INITIALIZED ");
        kprint("  POINT ", w);
        kprint("  BACK-MESH TET ", itetb[w]);
        vardoa_internalexit_();
      }
      int ielem = 0, iface = 0, werr = 0;
      double wts[4];
      am_search2_(1, m.coord.col(w), itetb[w], back, bstamp, walk_counter, rng, ielem, wts, iface, werr);
      if (werr == 0) {
        ++inside;
        itetb[w] = ielem;
      } else {
        if (iface == 0) {
          walk_counter.fresh();
          kprint(" q2-search ", 0, 1);
        }
        ++outside;
      }
      // A failed walk also ends in mark 2 with the inherited tetrahedron kept, so the vertex is
      // not walked again and still hands its neighbours a start.
      pmark[w] = 2;
      s_push_(m, w, pmark, base, itetb, nqueue, work);
    }
  }
  kprint("  ", inside, " points inside the domain ");
  kprint("  ", outside, " points outside the domain ");
}

void s_compress_(int, int& last, int& first, Vec1<int> queue) {
  const int count = last - first + 1;
  // Ascending order lets the ranges overlap, since with first at least 1 each source lies at or
  // after its target. With first 4 and last 6, entries 4 to 6 move to 1 to 3 and last becomes 3.
  for (int i = 1; i <= count; ++i) queue[i] = queue[first + i - 1];
  first = 1;
  last = std::max(count, 0);
}

bool am_inbox_(const double* p, const double* box) {
  return p[0] >= box[0] && p[0] <= box[1] && p[1] >= box[2] && p[1] <= box[3] && p[2] >= box[4] && p[2] <= box[5];
}

namespace {

void append(int mstack, int k, const char* which, int& first, int& last, Vec1<int> queue) {
  // With mstack 10, first 4 and last 10, compaction gives first 1 and last 7, and k lands in slot
  // 8. If first is already 1 nothing is freed and the run stops.
  if (last >= mstack) s_compress_(0, last, first, queue);
  if (last + 1 > mstack) {
    kprint("  ## ERROR: S_PUSHFULL: INCREASE MSTACK ", which, mstack, first);
    vardoa_internalexit_();
  }
  queue[++last] = k;
}

}  // namespace

void s_pushfull_(int mstack, int p, Vec1<const int> connected, Vec1<const int> seeds, Vec1<const double> dist,
                 Vec1<int> sources, int stamp, Vec1<int> qstamp, int, int, Vec1<const int> offsets,
                 Vec1<const int> nbrs, int& first, int& last, Vec1<int> queue) {
  if (connected[p] <= 0) {
    kprint(" ** internal : s_pushfull : pushing an unconnected point ! ");
    return;
  }
  if (seeds[p] <= 0) {
    kprint("** internal : s_pushfull : pushing a point with invalid seed  ", p, " seed ", seeds[p]);
    return;
  }
  for (int i = offsets[p]; i <= offsets[p + 1] - 1; ++i) {
    const int k = nbrs[i];
    if (seeds[k] > 0 && dist[k] <= 0.0) continue;
    if (seeds[k] > 0 && sources[k] > 0) {
      // With dist[k] 1.0, a source at 0.7 queues k again and one at 0.9 does not, so small gains
      // cause no new search. If k is already waiting, only its source changes.
      if (!(dist[p] < 0.8 * dist[k])) continue;
      if (qstamp[k] != stamp) {
        append(mstack, k, "(2)", first, last, queue);
        qstamp[k] = stamp;
      }
      sources[k] = p;
      continue;
    }
    if (sources[k] > 0) {
      // k has a source but no location yet, so it takes p only if p is nearer than the present
      // source, without a second queue entry.
      if (dist[sources[k]] > dist[p]) sources[k] = p;
      continue;
    }
    if (qstamp[k] == stamp) kprint(" ** internal :  invalid stack state ! ", k);
    append(mstack, k, "(1)", first, last, queue);
    qstamp[k] = stamp;
    sources[k] = p;
  }
}

void am_filtersurfdomn_(int, int, int, Cols<const int> intmat, Cols<const double> coord, Vec1<int> status,
                        Cols<const int> esuel, Cols<const double> met, Vec1<const int> coltet, int iel, int ip, int,
                        Cols<const int> bface, double threshold, int& ireject) {
  ireject = 0;
  for (int k = 1; k <= 4; ++k) {
    const int nb = esuel(k, iel);
    int tri[3];
    if (nb > 0) {
      if (coltet[nb] == coltet[iel]) continue;
      for (int i = 0; i < 3; ++i) tri[i] = intmat(kTetFace[k - 1][i], iel);
    } else if (nb < 0) {
      for (int i = 0; i < 3; ++i) tri[i] = bface(i + 1, -nb);
    } else {
      continue;
    }
    double nor[3], zero = 0.0;
    nortri3_(coord, tri[0], tri[1], tri[2], zero, nor);
    const double l = std::sqrt(nor[0] * nor[0] + nor[1] * nor[1] + nor[2] * nor[2]);
    if (l > 0.0)
      for (double& v : nor) v /= l;
    double dist = 0.0, bary[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    int ans = 0, icase = 0;
    isinface2loc_(0, 0, coord.data(), tri, nor, coord.col(ip), dist, bary, q, ans, icase);
    // The foot may fall outside a boundary triangle. Weights 0.7, 0.6, -0.3 become 0.7, 0.6, 0
    // and, after division by their sum 1.3, about 0.54, 0.46, 0; q itself is not moved.
    if (nb < 0)
      for (double& w : bary) w = std::clamp(w, 0.0, 1.0);
    const double sum = bary[0] + bary[1] + bary[2];
    if (!(std::fabs(sum) > 0.0)) continue;  // a degenerate face gives no foot to measure from
    for (double& w : bary) w /= sum;
    double mq[6];
    interpmet_(3, tri, met, bary, mq);
    if (threshold > getlenedg3_(q, mq, coord.col(ip), met.col(ip), 1)) {
      ireject = 1;
      status[ip] = -1;
      return;
    }
  }
}
