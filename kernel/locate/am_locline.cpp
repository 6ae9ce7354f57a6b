/*
 * Finds the line edge of a background nearest to a point by measuring edges one at a time and
 * moving on to neighbours. am_linloc_ searches from a vertex: it starts one am_flwlin_ walk per
 * line edge around each stacked vertex, and the vertex where a walk ends is stacked in turn.
 * am_linloc0_ searches from an edge: it stacks edges, and am_flwlin0_ follows a chain from each
 * while lowering a best distance that all chains share. Stamps from the shared counter mark what
 * was visited, so the mark arrays need no clearing.
 */
#include "kernel/locate/am_locline.hpp"

#include "kernel/locate/am_locsurf.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

bool dead(const BackLines& b, int e) { return b.inpoeb(1, e) == b.inpoeb(2, e) || b.inpoeb(1, e) < 1; }

struct EdgeFoot {
  double d = kDistUnset;
  double w[2] = {0, 0};
  double q[3] = {0, 0, 0};
  int iend = 0;
};

// The foot of p on edge e, as isinedge2loc_ gives it (1e15 and end case 0 for a zero-length edge).
EdgeFoot foot(const BackLines& b, int e, const double* p) {
  EdgeFoot f;
  const int ends[2] = {b.inpoeb(1, e), b.inpoeb(2, e)};
  const double* a = b.coorb.col(ends[0]);
  for (int i = 0; i < 3; ++i) f.q[i] = a[i];
  f.w[0] = 1.0;
  f.w[1] = 0.0;
  int ans = 0;
  isinedge2loc_(3, b.npoin, b.coorb.data(), ends, p, f.d, f.w, f.q, ans, f.iend);
  return f;
}

void trace_edge(const BackLines& b, int e, const EdgeFoot& f) {
  kprint(" checking edge ", b.inpoeb(1, e), b.inpoeb(2, e), b.inpoeb(3, e), b.inpoeb(4, e), " dist ", f.d,
         " icase ", f.iend);
}

// True when the reference restriction lets the walk measure edge e.
bool refs_allow(const BackLines& b, int e, int ref1, int ref2) {
  if (ref1 == 0 || ref2 == 0) return true;
  for (int k = 1; k <= 2; ++k) {
    const int ib = b.lpobb[b.inpoeb(k, e)];
    // Vertices that are not of type 1 give no verdict and let the edge pass. At a line point both
    // references must be among its two surfaces: with surfaces 3 and 7, the pair 3, 7 passes and
    // 3, 5 does not.
    if (ib < 1 || b.bboni(4, ib) != 1) continue;
    const int r2 = b.bboni(2, ib), r3 = b.bboni(3, ib);
    if (!((ref1 == r2 || ref1 == r3) && (ref2 == r2 || ref2 == r3))) return false;
  }
  return true;
}

}  // namespace

void am_flwlin_(const BackLines& b, StampCounter& counter, Vec1<int> emark, const double* coop, int igerm, int ref1,
                int ref2, int& iedge, int& ipwalk, double* w, double* copro, double& dist, int idebug, int& ierr) {
  const int st = counter.take(1);
  dist = kDistUnset;
  iedge = 0;
  ipwalk = 0;
  ierr = 0;
  if (igerm < 1 || igerm > b.nedge) return;
  int queue[kLinlocQueue];
  int qhead = 0, qlen = 0;
  auto push = [&](int e) {
    // Ring buffer: the new entry goes behind the last one, wrapping at the end; qhead 250 and qlen
    // 10 give slot 4.
    if (qlen < kLinlocQueue) queue[(qhead + qlen++) % kLinlocQueue] = e;
  };
  const long long bound = 4LL * b.nedge + 64;
  int cur = igerm;
  for (long long visits = 0; visits < bound; ++visits) {
    bool next_from_queue = true;
    if (!dead(b, cur)) {
      // A refused edge ends the whole walk, queued continuations included; what was found so far
      // stands.
      if (!refs_allow(b, cur, ref1, ref2)) return;
      const EdgeFoot f = foot(b, cur, coop);
      if (idebug == 1) trace_edge(b, cur, f);
      if (f.d < dist) {
        dist = f.d;
        iedge = cur;
        w[0] = f.w[0];
        w[1] = f.w[1];
        for (int i = 0; i < 3; ++i) copro[i] = f.q[i];
        ipwalk = f.w[0] > f.w[1] ? b.inpoeb(1, cur) : b.inpoeb(2, cur);
      }
      // A second arrival at an edge does not expand it again, which ends the walk on a closed
      // line: it then drains the queue and returns.
      if (emark[cur] != st) {
        emark[cur] = st;
        if (f.iend == 1 || f.iend == 2) {
          // This replaces the heavier end stored above, even if the edge did not improve the
          // distance, so ipwalk follows the walk rather than the best edge. am_linloc_ goes on
          // from it.
          ipwalk = b.inpoeb(f.iend, cur);
          const int nx = b.inpoeb(2 + f.iend, cur);
          // End case 1 reads entry 3 and end case 2 entry 4. A free end (0) or a junction
          // (negative) fails this test, and the queue takes over.
          if (nx > 0 && nx <= b.nedge) {
            cur = nx;
            next_from_queue = false;
          }
        } else {
          for (int k = 3; k <= 4; ++k) {
            const int nx = b.inpoeb(k, cur);
            if (nx > 0 && nx <= b.nedge && emark[nx] != st) push(nx);
          }
        }
      }
    }
    if (next_from_queue) {
      if (qlen == 0) return;
      cur = queue[qhead];
      qhead = (qhead + 1) % kLinlocQueue;
      --qlen;
    }
  }
  kprint("  ## WARNING: AM_FLWLIN: WALK CUT AFTER ", bound, " EDGES ");
}

void am_linloc_(const BackLines& b, StampCounter& counter, Vec1<int> vstamp, Vec1<int> emark, const double* coop,
                int igerm, int ref1, int ref2, int& iedge, double* w, double* copro, double& dist, int idebug,
                int& ierr) {
  iedge = 0;
  ierr = 0;
  dist = kDistUnset;
  if (igerm < 1 || igerm > b.npoin) {
    kprint("  ## ERROR: AM_LINLOC: WRONG INITIAL POINT ", igerm);
    ierr = 1;
    return;
  }
  const int vs = counter.take(1);
  int stack[kLinlocStack];
  int nstack = 0;
  vstamp[igerm] = vs;
  stack[nstack++] = igerm;
  while (nstack > 0) {
    const int v = stack[--nstack];
    const int ib = b.lpobb[v];
    // A vertex inside the surface has no boundary number and so no line edges; a germ of that kind
    // ends with iedge 0 and ierr 1.
    const int n = ib > 0 ? b.bboni(6, ib) : 0;
    if (idebug == 1) kprint(" nstack ", nstack, "exploring lines from ", v);
    for (int j = 0; j < n; ++j) {
      const int e = b.lp2ed[b.hp2ed[v] + j];
      if (e < 1 || e > b.nedge || dead(b, e)) continue;
      if (idebug == 1)
        kprint(" germ-edge ", e, "=", b.inpoeb(1, e), b.inpoeb(2, e), b.inpoeb(3, e), b.inpoeb(4, e));
      int fe = 0, ipw = 0, ie = 0;
      double fw[2], fq[3], fd = kDistUnset;
      am_flwlin_(b, counter, emark, coop, e, ref1, ref2, fe, ipw, fw, fq, fd, idebug, ie);
      if (idebug == 1) kprint(" existing flwlin ip0cl ", ipw, "ieclo ", iedge);
      // Vertices are stamped as they are stacked, so none is explored twice. With the stack full
      // the vertex is dropped unstamped, and a later walk may still stack it.
      if (ipw != 0 && vstamp[ipw] != vs && nstack < kLinlocStack) {
        vstamp[ipw] = vs;
        stack[nstack++] = ipw;
        if (idebug == 1) kprint(" nstack ", nstack, " adding ", ipw);
      }
      if (fe != 0 && fd < dist) {
        iedge = fe;
        dist = fd;
        w[0] = fw[0];
        w[1] = fw[1];
        for (int i = 0; i < 3; ++i) copro[i] = fq[i];
      }
    }
  }
  if (idebug == 1) {
    kprint(" no more path  ", " ieclo ", iedge, " iedst ", dist);
    kline(" germ-efr.mesh created for debug ");
    if (!gmfwrtfindefr_("germ-efr.mesh", 0, b.npoin, b.nedge, b.coorb, b.inpoeb, coop))
      gmf_debug_unwritten("germ-efr.mesh");
  }
  if (iedge == 0) ierr = 1;
}

void am_flwlin0_(const BackLines& b, int istamp, Vec1<int> emark, const double* coop, int igerm, int iref,
                 int& iedge, int& ipwalk, double* w, double* copro, double& dist, int idebug, int& ierr) {
  iedge = 0;
  ipwalk = 0;
  ierr = 0;
  int nvisit = 0;
  int e = igerm;
  for (long long guard = 0; guard <= b.nedge && e >= 1 && e <= b.nedge && !dead(b, e); ++guard) {
    emark[e] = istamp;
    if (iref > 0 && b.ledgb[e] != iref) {
      ierr = 1;
      break;
    }
    const EdgeFoot f = foot(b, e, coop);
    ++nvisit;
    if (idebug == 1) trace_edge(b, e, f);
    // dist comes in as the best of earlier chains, so a chain that improves nothing leaves iedge
    // 0, and am_linloc0_ does not grow from it.
    if (f.d < dist) {
      dist = f.d;
      iedge = e;
      w[0] = f.w[0];
      w[1] = f.w[1];
      for (int i = 0; i < 3; ++i) copro[i] = f.q[i];
      ipwalk = f.w[0] > f.w[1] ? b.inpoeb(1, e) : b.inpoeb(2, e);
    }
    if (f.iend == 0) break;
    const int nx = b.inpoeb(2 + f.iend, e);
    if (nx < 1 || nx > b.nedge || emark[nx] == istamp) break;
    e = nx;
  }
  kprint(" nvisit ", nvisit, dist);
}

void am_linloc0_(const BackLines& b, StampCounter& counter, Vec1<int> emark, const double* coop, int igerm, int iref,
                 int& iedge, double* w, double* copro, double& dist, int idebug, int& ierr) {
  iedge = 0;
  ierr = 0;
  dist = kDistUnset;
  if (igerm < 1 || igerm > b.nedge) {
    kprint("  ## ERROR: AM_LINLOC: WRONG INITIAL EDGE ", igerm, b.nedge);
    ierr = 1;
    return;
  }
  if (idebug == 1) kprint(" am_linloc0 point ", coop[0], coop[1], coop[2], " guess ", igerm, " ref ", iref);
  // One stamp serves the whole search: an edge is marked when stacked or walked, and chains do not
  // step onto marked edges, so it is measured at most once.
  const int st = counter.take(1);
  int stack[kLinlocStack];
  int nstack = 0;
  emark[igerm] = st;
  stack[nstack++] = igerm;
  while (nstack > 0) {
    const int e = stack[--nstack];
    if (dead(b, e)) continue;
    int ce = 0, ipw = 0, cerr = 0;
    double cw[2], cq[3];
    am_flwlin0_(b, st, emark, coop, e, iref, ce, ipw, cw, cq, dist, idebug, cerr);
    ierr = cerr;
    if (idebug == 1) kprint(" am_linloc0 : flwlin : point ", " ieclo ", ce, " distance ", dist);
    if (ce == 0) continue;
    iedge = ce;
    w[0] = cw[0];
    w[1] = cw[1];
    for (int i = 0; i < 3; ++i) copro[i] = cq[i];
    // A chain stops at junctions; gathering the edges round both ends of its best edge is what
    // carries the search onto the other lines there.
    for (int k = 1; k <= 2; ++k) {
      int list[kLinlocStack];
      int n = 0, lerr = 0;
      edgehe_(b.inpoeb, ce, b.inpoeb(k, ce), kLinlocStack, n, Vec1<int>(list), lerr);
      ierr = lerr;
      for (int j = 0; j < n; ++j) {
        const int g = list[j];
        if (g < 1 || g > b.nedge || emark[g] == st) continue;
        emark[g] = st;
        if ((iref <= 0 || b.ledgb[g] == iref) && nstack < kLinlocStack) stack[nstack++] = g;
      }
    }
  }
  if (idebug == 1) kprint(" am_linloc0 point ", " ieclo ", iedge, " distance ", dist);
  if (iedge == 0) ierr = 1;
}
