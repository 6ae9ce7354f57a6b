/*
 * Inserts listed points into the boundary triangulation, one cavity at a time. Each point is
 * located from an octree start followed by a walk over the surface; the triangles in conflict with
 * it are gathered around its host, reduced, and handed to the cavity operator. Sweeps over the
 * list repeat because a point refused now may fit once others are in. The work runs on a CavMesh
 * sharing the arrays of the mesh but holding its own counts, which go back to the mesh at the end.
 * Triangle marks are stamps from one rising counter, so they need no clearing.
 */
#include "kernel/surface/am_srftess.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_srfcrit.hpp"
#include "kernel/surface/am_testbdry.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

const int kTessEdge[3][2] = {{2, 3}, {3, 1}, {1, 2}};  // edge k of a triangle: opposite vertex k

// The stored unit normal of vertex v (zero without a boundary point).
void stored_normal(Vec1<const int> lpoib, Cols<const double> bconr, int v, double* n) {
  const int ib = lpoib[v];
  for (int c = 0; c < 3; ++c) n[c] = ib > 0 ? bconr(3 + c, ib) : 0.0;
}

}  // namespace

// The arrays are shared by pointer but the counts and the stamp are copies: what an operation adds
// is unknown to the mesh until its caller writes npoin, nbpoi, nelem, nface and the stamp back.
CavMesh cavmesh_of(msh& m) {
  CavMesh c;
  c.mesh = &m;
  c.melem = std::max(m.nemax, 1), c.mface = m.nfamax;
  c.npoin = m.npoin, c.nbpoi = m.nbpoi, c.nelem = m.nelem, c.nface = m.nface;
  c.coord = m.coord, c.intmat = m.intmat, c.esuel = m.esuel, c.bface = m.bface, c.fsufa = m.fsufa;
  c.lfasu = m.lfasu, c.lpoib = m.lpoib, c.bconi = m.bconi, c.bconr = m.bconr, c.met = m.usrmet1;
  c.velem = m.velem, c.helem = m.helem, c.vele1 = m.vele1, c.facare = m.hface1, c.facqua = m.hface2;
  c.pmark = m.pmark, c.lface = m.lface, c.lelem = m.lelem, c.imark = m.stamp, c.coltet = m.coltet;
  return c;
}

// Shrinks the cavity lfac(1..nfac) of point p until no triangle breaks a rule. Membership is the
// stamp in fstamp, so a triangle leaves by losing it. Triangles only leave, hence the sweeps end;
// the list may come back empty, which the caller must handle.
void am_fredcav2_(msh* mesh, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
                  Cols<const double> bconr, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> protect, int p,
                  double bound, StampCounter& counter, Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac,
                  int debug, int& ierr) {
  ierr = 0;
  nfac = std::min(nfac, mfac);
  const int s = counter.take(1);
  auto member = [&](int g) { return g > 0 && fstamp[g] == s; };
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = s;
  auto end = [&](int f, int k, int e) { return bface(kTessEdge[k - 1][e], f); };
  // a vertex is inside the cavity when none of its cavity triangles has a border edge through it
  auto on_border = [&](int v) {
    // p itself counts as on the border, so a cavity triangle already holding p is not thrown out
    // for its sake.
    if (v == p) return true;
    for (int j = 1; j <= nfac; ++j) {
      const int f = lfac[j];
      if (!member(f)) continue;
      for (int k = 1; k <= 3; ++k)
        if (!member(fsufa(k, f)) && (end(f, k, 0) == v || end(f, k, 1) == v)) return true;
    }
    return false;
  };
  for (bool changed = true; changed;) {
    changed = false;
    // Going backwards tests the triangles gathered last first, so the first entry, the host when
    // called from the insertion below, is the last to be judged in a sweep.
    for (int j = nfac; j >= 1; --j) {
      const int f = lfac[j];
      if (!member(f)) continue;
      bool leaves = false;
      for (int i = 1; i <= 3 && !leaves; ++i) {
        const int v = bface(i, f);
        // A protected vertex with all its cavity edges interior would lose every triangle. Once f
        // leaves, its edges through v become border edges and v stays connected.
        if (protect.data() != nullptr && protect[v] != 0 && !on_border(v)) {
          leaves = true;
          if (debug == 1) kprint(" removed(1) face ", f, v);
        }
      }
      // A ridge between two cavity triangles would vanish with them; taking one of the two out
      // makes it a border edge, which is kept.
      for (int k = 1; k <= 3 && !leaves; ++k)
        if (member(fsufa(k, f)) && isridge_(mesh, bconi.ld(), lpoib, bconi, end(f, k, 0), end(f, k, 1)) != 0)
          leaves = true;
      for (int k = 1; k <= 3 && !leaves; ++k) {
        if (member(fsufa(k, f))) continue;
        const int u = end(f, k, 0), v = end(f, k, 1);
        // A border edge through p would give a flat triangle with p twice, so there is no normal
        // to test.
        if (u == p || v == p) continue;
        const int t[3] = {u, v, p};
        double n[3], n1[3], n2[3], n3[3];
        int flag = 0;
        gnorfaeps_(0, coord, t, n, flag);
        stored_normal(lpoib, bconr, bface(1, f), n1);
        stored_normal(lpoib, bconr, bface(2, f), n2);
        stored_normal(lpoib, bconr, bface(3, f), n3);
        // Smallest cosine between the normal of the future triangle (u, v, p) and the stored
        // normals at the vertices of f. With dots 0.9, 0.8 and 0.3 and a bound of 0.5, c is 0.3
        // and f leaves. A vertex without a boundary point has a zero normal and gives 0, so any
        // positive bound rejects it.
        const double c = std::min({1.0, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
        if (debug == 1) kprint(" dot ", dot3(n, n1), dot3(n, n2), dot3(n, n3));
        if (c < bound) {
          leaves = true;
          if (debug == 1) kprint(" removed(2) face ", f, c);
        }
      }
      if (leaves) {
        // Done at once, not after the sweep: the triangles tested next must see the new border. It
        // may also break a rule for one already passed, hence another sweep.
        fstamp[f] = 0;
        lfac[j] = 0;
        changed = true;
      }
    }
  }
  int k = 0;
  for (int j = 1; j <= nfac; ++j)
    if (member(lfac[j])) lfac[++k] = lfac[j];
  nfac = k;
}

void am_inssrftess_(msh& m, const int* io, const double* ro, int np0, int n, const int* list, const int* locta,
                    const double* bocta, double bound, SrfTessInsertion& ins) {
  CavMesh c = cavmesh_of(m);
  StampCounter counter(m.stamp);
  CavWork work;
  const int verb = m.iopt != nullptr ? at(Vec1<const int>(m.iopt), Iopt::verbosity) : 0;
  // Vertices above this count are created during the call; they are reported apart and not judged
  // as listed points.
  const int npentry = c.npoin;
  const int mdel = ins.mdeleted > 0 ? ins.mdeleted : std::max(m.nfamax, 1);
  if (verb >= 1) kprint(" point to be inserted ", n);
  std::vector<int> lfac(kSrfTessCav + 2), fasup(kSrfTessCav + 1), tets(8);
  const double up[3] = {0.0, 0.0, 1.0};
  auto count = [&](int code) {
    if (code >= 1 && code < int(ins.bycode.size())) ++ins.bycode[std::size_t(code)];
  };
  // Closes the holes of the deleted triangles: false when there were none to close.
  auto compact = [&]() {
    if (ins.deleted.empty()) return false;
    // Several insertions feed this list, so it is sorted and freed of repeats to hand over each
    // hole once. Triangle numbers held elsewhere must not be reused after the closing.
    std::sort(ins.deleted.begin(), ins.deleted.end());
    ins.deleted.erase(std::unique(ins.deleted.begin(), ins.deleted.end()), ins.deleted.end());
    int nfree = int(ins.deleted.size()), nl = 0;
    cmpresfacfast_(&m, c.nface, Cols<int>(c.esuel, 4), Cols<int>(c.bface, 4), Cols<int>(c.fsufa, 4),
                   Vec1<int>(c.lfasu), Vec1<int>(nullptr), Vec1<int>(m.base), Vec1<double>(c.facare),
                   Vec1<double>(c.facqua), nfree, Vec1<const int>(ins.deleted.data()), nl, Vec1<int>(nullptr),
                   nullptr);
    ins.deleted.clear();
    kprintf("       %12d inserted %12d vertices %12d triangles \n", ins.inserted, np0 + ins.inserted, c.nface);
    return true;
  };
  // every vertex stays a vertex: the reduction and the operator keep them all
  std::vector<int> keep(std::size_t(std::max(m.npmax, c.npoin)) + 1, 1);
  const Vec1<const int> protect(keep.data());
  c.poiflag = keep.data();
  // The step goes 7, 3, 1, then stays at 1. With n = 10 the first sweep tries entries 1 and 8, the
  // second 1, 4, 7 and 10, later ones all, so early points are spread over the list.
  for (int step = 7; !ins.stuck; step = std::max(1, step / 2)) {
    int nrej = 0, nins = 0;
    for (int k = 1; k <= n && !ins.stuck; k += step) {
      const int p = list[k - 1];
      if (p <= 0) {
        kprint("  ** internal : wrong id : inserting point ", p);
        continue;
      }
      const int ib = c.lpoib[p - 1];
      if (ib <= 0) {
        kprint(" ## warning: not a boundary point ... ", p, ib);
        continue;
      }
      if (m.base[p - 1] != 0) continue;
      const double* x = c.coord + std::size_t(p - 1) * 3;
      int start = 0, ierr = 0;
      findbaseoct_(0, 4, 11, 6, 0, 0, c.nface, c.coord, m.base, c.bface, x, start, locta, bocta, ierr);
      if (start <= 0) {
        ++nrej;
        count(73);
        continue;
      }
      // The reduction reads this normal whenever p is a vertex of a later cavity, so it must be
      // set before p becomes part of the mesh.
      for (int q = 0; q < 3; ++q) c.bconr[std::size_t(ib - 1) * 5 + 2 + std::size_t(q)] = up[q];
      const LocSurface surf{c.npoin, c.nface, Cols<const double>(c.coord, 3), Cols<const int>(c.bface, 4),
                            Vec1<const int>(c.lfasu), Cols<const int>(c.fsufa, 4), Cols<const double>(nullptr, 3)};
      int host = 0, lerr = 0;
      double bary[3], copro[3], dist = 0.0;
      am_surloc1_(surf, counter, Vec1<int>(c.lface), x, up, c.lfasu[start - 1], start, host, bary, copro, dist, 0,
                  lerr);
      if (lerr != 0 || host <= 0) {
        ++nrej;
        count(lerr);
        continue;
      }
      // The small tolerance lets a point on an edge pass in spite of rounding: a lowest coordinate
      // of -1e-12 is accepted, -0.1 is refused.
      if (std::min({bary[0], bary[1], bary[2]}) < -1e-9) {  // outside the mesh (a hole of the face)
        ++nrej;
        continue;
      }
      bool ok = true;
      testonedbdry_(&m, Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6), Cols<const int>(c.bface, 4),
                    Cols<const int>(c.fsufa, 4), p, host, bary, ok);
      if (!ok) continue;  // pending for a later sweep
      // the Delaunay cavity, breadth first from the host
      const Cols<const int> tri(c.bface, 4), nei(c.fsufa, 4);
      const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
      // lfac is both the queue and the result, used from entry 1. Only accepted triangles are
      // stamped, so one refused across an edge can be tested again from another neighbour. Surface
      // borders and ridges stop the growth.
      const int s = counter.take(1);
      int nfac = 1;
      lfac[1] = host;
      c.lface[host - 1] = s;
      bool overflow = false;
      for (int j = 1; j <= nfac && !overflow; ++j) {
        const int f = lfac[std::size_t(j)];
        for (int e = 1; e <= 3 && !overflow; ++e) {
          const int g = nei(e, f);
          if (g <= 0 || c.lface[g - 1] == s || c.lfasu[g - 1] != c.lfasu[f - 1]) continue;
          if (isridge_(&m, 6, Vec1<const int>(c.lpoib), Cols<const int>(c.bconi, 6), tri(kTessEdge[e - 1][0], f),
                       tri(kTessEdge[e - 1][1], f)) != 0)
            continue;
          const int* t = tri.col(g);
          double nrm[3];
          int flag = 0;
          gnorfaeps_(0, xyz, t, nrm, flag);
          const double* a = xyz.col(t[0]);
          // h is the signed height of the point over the plane of g and q its foot there, so the
          // criterion works within that plane. With normal (0, 0, 1), a at height 0 and x = (1, 2,
          // 0.5), h is 0.5 and q is (1, 2, 0).
          const double h = (x[0] - a[0]) * nrm[0] + (x[1] - a[1]) * nrm[1] + (x[2] - a[2]) * nrm[2];
          const double q[3] = {x[0] - h * nrm[0], x[1] - h * nrm[1], x[2] - h * nrm[2]};
          int conflict = 0;
          dslcrit_(xyz, met, q, met.col(p), nrm, t, conflict);
          if (conflict != -1) continue;
          if (nfac + 1 > kSrfTessCav) {
            overflow = true;
            break;
          }
          lfac[std::size_t(++nfac)] = g;
          c.lface[g - 1] = s;
        }
      }
      int rerr = 0;
      if (!overflow && nfac > 1)
        am_fredcav2_(&m, xyz, Vec1<const int>(c.lpoib), Cols<const int>(c.bconi, 6), Cols<const double>(c.bconr, 5),
                     tri, nei, protect, p, bound, counter, Vec1<int>(c.lface), kSrfTessCav, nfac,
                     Vec1<int>(lfac.data() + 1), 0, rerr);
      // A cavity that outgrew its room or was reduced to nothing falls back to the host alone, so
      // the insertion is still attempted.
      if (overflow || rerr != 0 || nfac < 1) nfac = 1, lfac[1] = host;
      const int nface0 = c.nface;
      std::copy(lfac.begin() + 1, lfac.begin() + 1 + nfac, fasup.begin());
      CavLists cl{0, 0, tets.data(), kSrfTessCav, nfac, fasup.data()};
      int ifull = 0, code = 0, iinfo[7] = {};
      double rinfo[3] = {};
      // The counter and the operator stamp the same mark arrays, so each must start from the
      // larger value, else old marks would pass for current ones. From 120 against 100 the
      // operator starts at 120; if it ends at 135, the counter resumes there.
      c.imark = std::max(c.imark, counter.value);
      insmetgen_(c, io, ro, p, nfac, lfac.data() + 1, cl, work, ifull, iinfo, rinfo, code);
      counter.value = std::max(counter.value, c.imark);
      // Being full is no refusal: the holes are closed and the point is retried, the loop
      // increment undoing the subtraction (8 - 7 + 7). A second failure finds no holes left and
      // stops the call, so the retry cannot go on forever.
      if (ifull == 1) {
        if (!compact()) {
          kline("  ## ERROR: AM_INSSRFTESS: NO MORE AVAILABLE SPACE ");
          ins.stuck = true;
          break;
        }
        k -= step;  // the same point again
        continue;
      }
      if (code != 0) {
        ++nrej;
        count(code);
        continue;
      }
      ++nins, ++ins.inserted, ++ins.ops;
      if (m.lpoin != nullptr) m.lpoin[p - 1] = p;
      m.pmark[p - 1] = 0;
      int ndel = 0;
      // A first vertex number that is not positive marks a dead triangle; those of the list still
      // live are not holes.
      for (int i = 0; i < cl.nfsup; ++i) ndel += c.bface[std::size_t(cl.fasup[i] - 1) * 4] <= 0;
      if (int(ins.deleted.size()) + ndel > mdel) {
        compact();  // the list is full: close the holes it holds first
      }
      for (int i = 0; i < cl.nfsup; ++i)
        if (c.bface[std::size_t(cl.fasup[i] - 1) * 4] <= 0) ins.deleted.push_back(cl.fasup[i]);
      const Cols<const int> t2(c.bface, 4);
      for (int f = nface0 + 1; f <= c.nface; ++f)
        for (int q = 1; q <= 3; ++q) m.base[t2(q, f) - 1] = f;
      if (m.base[p - 1] == 0) {
        kprint(" ierro  ", 0);
        kprint("  point ", p, " inserted with null base !!! ", p, 0);
      }
    }
    if (verb >= 1) kprint(" nrej ", nrej, " nins ", nins);
    // Full sweeps repeat only while the last one both refused and inserted something; each repeat
    // thus follows progress. Points put off by testonedbdry_ are not in nrej and alone do not call
    // for another sweep.
    if (step == 1 && (nrej == 0 || nins == 0)) break;
  }
  compact();
  ins.rejected = ins.filtered = 0;
  // The final state is read from base: 0 for a point never inserted, negative for a filtered one,
  // positive for one in the mesh.
  for (int v = np0 + 1; v <= npentry; ++v) {
    if (m.base[v - 1] == 0) ++ins.rejected;
    else if (m.base[v - 1] < 0) ++ins.filtered;
  }
  if (verb >= 1) {
    kprint(" delaunay     ", 0);
    kprint(" quality      ", 0);
    kprint(" brute cavity ", 0);
    kprint(ins.filtered, " total filtered ");
    kprint(ins.rejected, " total rejected ");
    kprint(c.npoin - npentry, " total steiner point(s) inserted ");
  }
  m.npoin = c.npoin, m.nbpoi = c.nbpoi, m.nface = c.nface, m.nelem = c.nelem;
  // The larger stamp is kept so that later users of the mark arrays start above every mark left
  // here.
  m.stamp = std::max(counter.value, c.imark);
}
