/*
 * Recovers the lines along which surfaces of different reference meet, as ordered vertex lists.
 * The queries at a vertex rest on one scan of the edges of its ball: it collects the reference
 * pairs there, tells whether the vertex ends a line and finds the line's next vertex. The tracer
 * repeats that last query, handing each step's triangle on as the germ of the next. One driver
 * discovers the lines from the triangles; the other retraces lines given by their end vertices and
 * references. Both pack the vertices into one shared list.
 */
#include "kernel/locate/am_dcadline.hpp"

#include <algorithm>

#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// The two other local vertices of local vertex j (1..3).
constexpr int kOther[3][2] = {{2, 3}, {1, 3}, {1, 2}};

// The edge scan of the queries: calls visit(V, F, N, rF, rN) for every edge (P, V) of the ball of
// `ip` whose far vertex was not yet examined (and is not `iprev`); visit returns true to end the scan
// at once. False when the ball cannot be built (after `fail`).
template <class Visit>
bool edge_scan(const LineQuery& q, int ip, int germ, int iprev, const char* fail, const char* warn,
               Visit&& visit) {
  int fsup[kLineBallCap], ipos[kLineBallCap];
  int n = 0, ierr = 0;
  ballfr_(q.bface, q.fsufa, q.fmark, q.kmark, ip, germ, kLineBallCap, n, Vec1<int>(fsup), Vec1<int>(ipos), ierr);
  if (ierr != 0) {
    kprint(fail);
    return false;
  }
  // A fresh stamp makes the marks of earlier scans void without clearing pmark. A visitor must not
  // start another scan on the same query: its marks would overwrite these and edges could be
  // visited twice.
  const int s = q.kmark.fresh();
  for (int j = 0; j < n; ++j) {
    const int f = fsup[j];
    const int jl = ipos[j];
    for (const int i : kOther[jl - 1]) {
      const int v = q.bface(i, f);
      if (q.pmark[v] == s || v == iprev) continue;
      // The neighbour across an edge is stored under the local vertex opposite to it, and the
      // three local numbers add up to 6: with P at 1 and V at 2, the entry is 6 - 2 - 1 = 3.
      const int g = q.fsufa(6 - i - jl, f);
      if (g < 1) {
        kprint(warn);
        continue;
      }
      if (visit(v, f, g, q.lfasu[f], q.lfasu[g])) return true;
      q.pmark[v] = s;
    }
  }
  return true;
}

[[noreturn]] void recompile_stop(const char* what, int cap) {
  kprint(what, cap);
  kprint("  RE-COMPILATION NEEDED ");
  vardoa_internalexit_();
}

void getline_failure_stop(int ierr, int ip, int face, int r1, int r2) {
  kprint("  ## ERROR: AM_DCAD: GETLINE FAILS ", ierr);
  kprint("  POINT ", ip, " FACE ", face);
  kprint("  SURFS ", r1, r2);
  vardoa_internalexit_();
}

void iscorner_failure(int ierr, int ip, int face) {
  kprint("  ## ERROR: AM_DCAD: ISCORNER FAILS ", ierr);
  kprint("  POINT ", ip, " FACE ", face);
}

}  // namespace

void depline_(const LineQuery& q, int ip, int germ, int mref, int& nref, int* lref, int& ierr) {
  ierr = 0;
  nref = 0;
  const bool ok = edge_scan(q, ip, germ, 0, "  ## ERROR: DEPLINE: BALLFR FAILS ",
                            "  ## WARNING : DEPLINE: OPEN SURFACE DETECTED ", [&](int, int, int, int rf, int rn) {
                              if (rf == rn) return false;
                              // Pairs are stored smaller reference first, so edges seen as (7, 3)
                              // and (3, 7) give one pair; am_lincad_ relies on this order when it
                              // compares pairs.
                              const int lo = std::min(rf, rn), hi = std::max(rf, rn);
                              for (int k = 0; k < nref; ++k)
                                if (lref[2 * k] == lo && lref[2 * k + 1] == hi) return false;
                              if (nref + 1 > mref) recompile_stop("  ## ERROR: DEPLINE : INCREASE MREF ", mref);
                              lref[2 * nref] = lo;
                              lref[2 * nref + 1] = hi;
                              ++nref;
                              return false;
                            });
  if (!ok) {
    ierr = 1;
    nref = 0;
  }
}

void iscorner_(const LineQuery& q, int ip, int germ, int r1, int r2, int& iscor, int& ierr) {
  ierr = 0;
  iscor = 0;
  const char* fail = "  ## ERROR: ISCORNER: BALLFR FAILS ";
  const char* warn = "  ## WARNING : ISCORNER: OPEN SURFACE DETECTED ";
  if (r1 >= 1 && r2 >= 1) {
    // Counts the edges of the pair at ip: two for a vertex inside the line, one for an end, none
    // for a vertex off the line (iscor -1). Three or more set ierr and leave the count in iscor.
    int count = 0;
    if (!edge_scan(q, ip, germ, 0, fail, warn, [&](int, int, int, int rf, int rn) {
          if ((rf == r1 && rn == r2) || (rf == r2 && rn == r1)) ++count;
          return false;
        })) {
      ierr = 1;
      return;
    }
    if (count == 2) {
      iscor = 0;
    } else if (count == 1) {
      iscor = 1;
    } else if (count == 0) {
      iscor = -1;
    } else {
      kprint("  ## ERROR: ISCORNER: UNKNOW CONFIGURATION ");
      kprint("  POINT ", ip, " REFS ", r1, r2);
      ierr = 1;
      iscor = count;
    }
    return;
  }
  // Corner form: at most two distinct references before a third one makes the vertex a corner.
  int refs[2] = {0, 0};
  int nrefs = 0;
  bool first = true, corner = false;
  auto offer = [&](int r) {
    if (std::find(refs, refs + nrefs, r) != refs + nrefs) return false;
    if (nrefs == 2) return corner = true;
    refs[nrefs++] = r;
    return false;
  };
  if (!edge_scan(q, ip, germ, 0, fail, warn, [&](int, int, int, int rf, int rn) {
        if (first) {
          first = false;
          return offer(rn) || offer(rf);
        }
        return offer(rf) || offer(rn);
      })) {
    ierr = 1;
    return;
  }
  iscor = corner ? 1 : 0;
}

// Takes the first edge of the scan that fits, so the ball's order decides when several do. The
// triangle fnext contains the new vertex and can therefore serve as the germ of its ball in the
// next call. A result of inext 0 with ierr 0 means that no edge fits, which is how an open line
// ends.
void nextpoint_(const LineQuery& q, int ip, int iprev, int germ, int r1, int r2, int& inext, int& fnext,
                int& ierr) {
  ierr = 0;
  inext = 0;
  fnext = 0;
  if (!edge_scan(q, ip, germ, iprev, "  ## ERROR: NEXTPOINT: BALLFR FAILS ",
                 "  ## WARNING : NEXTPOINT: OPEN SURFACE DETECTED ", [&](int v, int f, int g, int rf, int rn) {
                   if (r2 >= 1) {
                     if ((rf == r1 && rn == r2) || (rf == r2 && rn == r1)) {
                       inext = v;
                       fnext = f;
                       return true;
                     }
                     return false;
                   }
                   // Without r2 an edge fits when r1 lies on exactly one side, and fnext is the
                   // triangle on the other side.
                   if (rn == r1 && rf != r1) {
                     inext = v;
                     fnext = f;
                     return true;
                   }
                   if (rf == r1 && rn != r1) {
                     inext = v;
                     fnext = g;
                     return true;
                   }
                   return false;
                 })) {
    ierr = 1;
    inext = 0;
    fnext = 0;
  }
}

void getline_(const LineQuery& q, int ip, int germ, int r1, int r2, int mpts, int& npts, int* lpts, int& ierr,
              bool full_stops) {
  npts = 0;
  if (germ < 1) {
    ierr = 1;
    kprint("  ## ERROR: GETLINE : WRONG FACE NUMBER ", germ);
    return;
  }
  if (q.bface(1, germ) != ip && q.bface(2, germ) != ip && q.bface(3, germ) != ip) {
    ierr = 1;
    kprint("  ## ERROR: GETLINE: POINT ", ip);
    kprint("  NOT IN FACE ", germ);
    kprint("  FACE = ", q.bface(1, germ), q.bface(2, germ), q.bface(3, germ));
    return;
  }
  ierr = 0;
  if (r1 < 1 || r2 < 0) {
    kprint("  ## ERROR: GETLINE: INVALID SURFACES ");
    kprint("  GIVEN REFERENCES ARE ", r1, r2);
    ierr = 1;
    return;
  }
  int iscor = 0;
  iscorner_(q, ip, germ, r1, r2, iscor, ierr);
  if (r2 >= 1) {
    if (iscor == 0) {
      kprint("  ## WARNING : GETLINE: PARTIAL LINE RECOVERED ");
      kprint("  GIVEN STARTING POINT ", ip, " IS NOT ");
      kprint("  AN END LINE POINT FOR BDRY LINE ", r1, r2);
    } else if (iscor == -1) {
      kprint("  ## ERROR : GETLINE: POINT  ", ip);
      kprint("  NOT ON THE LINE ", r1, r2);
      ierr = 1;
      return;
    }
  }
  // An error of the corner test is dropped here: a start with three or more edges of the pair is
  // still traced, and a ball that cannot be built is reported again by nextpoint_.
  ierr = 0;
  int inext = 0, fnext = 0;
  nextpoint_(q, ip, 0, germ, r1, r2, inext, fnext, ierr);
  if (ierr != 0) return;
  if (inext == 0) {
    kprint("  ## ERROR: NEXTPOINT: BALLFR FAILS ");
    ierr = 1;
    return;
  }
  // A list without room for the next vertex: the message, then the stop or error 2.
  auto full = [&] {
    if (full_stops) recompile_stop("  ## ERROR: GETLINE: INCREASE MLINE ", mpts);
    kprint("  ## ERROR: GETLINE: INCREASE MLINE ", mpts);
    ierr = 2;
  };
  if (mpts < 2) {
    full();
    return;
  }
  lpts[0] = ip;
  lpts[1] = inext;
  npts = 2;
  // Each step leaves out the previous vertex, so the walk cannot turn straight back. A closed line
  // ends with its start repeated, as A, B, C, A, and so needs one entry more than it has vertices.
  // Room is tested only once a next vertex is known, so a line that exactly fills the list
  // succeeds.
  for (;;) {
    const int cur = lpts[npts - 1], prev = lpts[npts - 2];
    nextpoint_(q, cur, prev, fnext, r1, r2, inext, fnext, ierr);
    if (ierr != 0) return;
    if (inext == 0) return;
    if (npts + 1 > mpts) {
      full();
      return;
    }
    lpts[npts++] = inext;
    if (inext == ip) return;
  }
}

void findline_() {}

void am_lincad_(const LineQuery& q, int npoin, int nface, int mboun, int mline, int& nline, int& ntplin,
                int* dlin, int* lplin, int* work, int& ierr) {
  constexpr int kMref = 1000;
  std::fill(work, work + npoin, 0);
  q.kmark.fresh();
  ierr = 0;
  nline = 0;
  ntplin = 0;
  int lref[2 * kMref];
  for (int f = 1; f <= nface; ++f) {
    if (q.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = q.bface(k, f);
      if (work[p - 1] != 0) continue;
      int nref = 0;
      depline_(q, p, f, kMref, nref, lref, ierr);
      // Only a vertex where two or more pairs meet can start a line; one with a single pair is
      // passed over.
      if (nref >= 2) {
        for (int r = 0; r < nref; ++r) {
          const int r1 = lref[2 * r], r2 = lref[2 * r + 1];
          bool known = false;
          // A line is met again from its other end: traced from 5 to 9 with references (1, 2), it
          // is recognised when vertex 9 offers (1, 2). Without this test it would be stored once
          // in each direction.
          for (int l = 0; l < nline && !known; ++l) {
            const int* d = dlin + 4 * l;
            known = d[2] == r1 && d[3] == r2 && (lplin[d[0] - 1] == p || lplin[d[1] - 1] == p);
          }
          if (known) continue;
          int iscor = 0;
          iscorner_(q, p, f, r1, r2, iscor, ierr);
          if (ierr != 0) iscorner_failure(ierr, p, f);
          if (iscor == 0) continue;
          if (nline + 1 > mline) recompile_stop("  ## ERROR: AM_DCAD: INCREASE MLINE ", mline);
          // Positions in lplin count from 1 and the lines lie end to end: lines of 4 and 3 points
          // get (1, 4) and (5, 7).
          const int first = nline == 0 ? 1 : dlin[4 * (nline - 1) + 1] + 1;
          const int room = mboun - ntplin;
          if (room < 2) recompile_stop("  ## ERROR: AM_DCAD: INCREASE MBOUN ", mboun);
          int npts = 0;
          getline_(q, p, f, r1, r2, room, npts, lplin + (first - 1), ierr);
          if (ierr != 0) getline_failure_stop(ierr, p, f, r1, r2);
          ntplin += npts;
          int* d = dlin + 4 * nline;
          d[0] = first;
          d[1] = ntplin;
          d[2] = r1;
          d[3] = r2;
          ++nline;
        }
      }
      work[p - 1] = 1;
    }
  }
  kprint("           ");
  kprint("  am_lincad: ", nline, " lines");
}

// The first two entries of each dlin column are end vertices on entry and become the line's first
// and last positions in lplin, so the result cannot be passed in again as input.
void am_lincad2_(const LineQuery& q, int npoin, int nface, int mboun, int nline, int& ntplin, int* dlin,
                 int* lplin, int* work, int& ierr) {
  std::fill(work, work + npoin, 0);
  for (int f = 1; f <= nface; ++f) {
    if (q.bface(1, f) <= 0) continue;
    // Later triangles overwrite earlier ones, so a vertex keeps the last live triangle holding it
    // as its germ; 0 remains for a vertex in none.
    for (int k = 1; k <= 3; ++k) work[q.bface(k, f) - 1] = f;
  }
  q.kmark.fresh();
  ierr = 0;
  ntplin = 0;
  for (int l = 0; l < nline; ++l) {
    int* d = dlin + 4 * l;
    const int p = d[0], qv = d[1], r1 = d[2], r2 = d[3];
    const int g = p >= 1 && p <= npoin ? work[p - 1] : 0;
    int iscor = 0;
    iscorner_(q, p, g, r1, r2, iscor, ierr);
    if (ierr != 0) iscorner_failure(ierr, p, g);
    // The previous line's entries already hold positions here, which requires taking the lines in
    // ascending order.
    const int first = l == 0 ? 1 : dlin[4 * (l - 1) + 1] + 1;
    const int room = mboun - ntplin;
    if (room < 2) recompile_stop("  ## ERROR: AM_DCAD: INCREASE MBOUN ", mboun);
    int npts = 0;
    getline_(q, p, g, r1, r2, room, npts, lplin + (first - 1), ierr);
    if (ierr != 0) getline_failure_stop(ierr, p, g, r1, r2);
    ntplin += npts;
    d[0] = first;
    d[1] = ntplin;
    // A closed line passes this test when p equals qv, since its list ends with its start.
    const int last = lplin[ntplin - 1];
    if (last != qv) {
      kprint("  ## ERROR: AM_LINCAD2: WRONG END_POINTS ");
      kprint("  LINES ", p, qv, " surfs ", r1, r2);
      kprint("  FOUND END-POINTS ", lplin[first - 1], last);
      ierr = 1;
      vardoa_internalexit_();
    }
  }
}
