// The curved edge flip.
#include "kernel/curved/pk_swap.hpp"

#include <algorithm>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/pk_edges.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace pkswap {

// Writes triangles (3 vertices, 3 nodes in bfaho order each) to a curved debug mesh.
void dump_pair(const char* name, int ndim, int npoin, Cols<const double> coord, const int* tri, const int* ho,
               const int* refs) {
  gmfwrtmshp2_(name, ndim, npoin, 2, coord, Cols<const int>(tri, 3), Cols<const int>(ho, 3), Vec1<const int>(refs));
}

// Keeps the live entries in 1..nface of list(1..n) in order; each tracked position p (the number of
// entries up to it) becomes the number of entries kept among its first p.
void compact_list(const P2CavMesh& m, int& n, Vec1<int> list, int* pos, int npos) {
  int kept = 0;
  int next = 0;  // positions are visited in increasing order of their values
  std::vector<std::pair<int, int>> order;
  order.reserve(npos);
  for (int j = 0; j < npos; ++j) order.push_back({pos[j], j});
  std::sort(order.begin(), order.end());
  for (int i = 1; i <= n; ++i) {
    while (next < npos && order[next].first < i) pos[order[next++].second] = kept;
    const int f = list[i];
    if (f >= 1 && f <= m.nface && m.bface(1, f) > 0) list[++kept] = f;
  }
  while (next < npos) pos[order[next++].second] = kept;
  n = kept;
}

}  // namespace pkswap
using namespace pkswap;

void p2_try2dswp_(msh*, int npoin, int nface, Cols<const double> coord, Cols<const double> met,
                  Cols<const int> bface, Cols<const int> bfaho, Cols<const int> fsufa, Vec1<const int> lfasu,
                  Vec1<const double> fqual, int iface, int* tsted, double* q0max, double* q1max, double* geoapp,
                  double* newq, double* w1, double* w2, Cols<int> pairs, int iverb, int idoopt, int& ierro) {
  if (idoopt > 0) {
    kprint(" ## doopt option not supported yet in p2_try2dswp", idoopt);
    vardoa_internalexit_();
  }
  if (iface < 1 || iface > nface) {
    ierro = 1;
    if (iverb >= 1) kprint(" ## p2_try2dswp error iface out of bounds ", iface);
    return;
  }
  if (bface(1, iface) <= 0) {
    ierro = 2;
    if (iverb >= 1) kprint(" ## p2_try2dswp error iface invalid ", iface);
    return;
  }
  for (int i = 0; i < 3; ++i) geoapp[i] = newq[i] = w1[i] = w2[i] = 1.0;
  for (int i = 1; i <= 3; ++i) {
    const int ifnei = fsufa(i, iface);
    if (ifnei < 1 || lfasu[ifnei] != lfasu[iface]) {
      tsted[i - 1] = 0;
      continue;
    }
    int j = 0;
    for (int l = 1; l <= 3 && j == 0; ++l)
      if (fsufa(l, ifnei) == iface) j = l;
    if (j == 0) {
      tsted[i - 1] = 0;
      kline("## FSUFA WRONG CAUGHT BY p2_try2dswp");
      vardoa_internalexit_();
    }
    tsted[i - 1] = 1;
    q0max[i - 1] = std::max(fqual[iface], fqual[ifnei]);
    const int c = bface(i, iface);
    const int a = bface(kTriEdgeVerts[i - 1][0] + 1, iface), b = bface(kTriEdgeVerts[i - 1][1] + 1, iface);
    const int d = bface(j, ifnei);
    // The node of edge (p, q) in triangle f.
    auto node = [&](int f, int p, int q) {
      for (int k = 1; k <= 3; ++k) {
        const int u = bface(kTriEdgeVerts[k - 1][0] + 1, f), v = bface(kTriEdgeVerts[k - 1][1] + 1, f);
        if ((u == p && v == q) || (u == q && v == p)) return bfaho(kTriEdgeHo[k - 1] + 1, f);
      }
      return 0;
    };
    const int e = bfaho(kTriEdgeHo[i - 1] + 1, iface);
    if (iverb >= 3) {
      const int tri[6] = {bface(1, iface), bface(2, iface), bface(3, iface),
                          bface(1, ifnei), bface(2, ifnei), bface(3, ifnei)};
      const int ho[6] = {bfaho(1, iface), bfaho(2, iface), bfaho(3, iface),
                         bfaho(1, ifnei), bfaho(2, ifnei), bfaho(3, ifnei)};
      const int refs[2] = {lfasu[iface], lfasu[ifnei]};
      dump_pair("p2swap0.meshb", 2, npoin, coord, tri, ho, refs);
    }
    // (c, d, b) and (c, a, d); slots (1,2), (2,3), (3,1).
    const int tri[6] = {c, d, b, c, a, d};
    const int ho[6] = {e, node(ifnei, d, b), node(iface, b, c), node(iface, c, a), node(ifnei, a, d), e};
    if (iverb >= 3) {
      const int refs[2] = {lfasu[iface], lfasu[iface]};
      dump_pair("p2swap1.meshb", 3, npoin, coord, tri, ho, refs);
    }
    // The flip gives the new diagonal a node of its own at the midpoint of (c, d) (the node e stays
    // with the removed edge): the pair is measured with that node, in a copy of its nine points,
    // so that the quality the flip is judged by is the one it makes. Measured with e where it
    // stands, the new pair was worse once made, and the flip back looked as good: an edge could
    // be flipped to and fro in every sweep.
    double xl[3 * 9], ml[6 * 9];
    int tl[6], hl[6];
    const int lm = std::min(met.ld(), 6);
    {
      const int pts[9] = {c, d, b, a, 0, ho[1], ho[2], ho[3], ho[4]};
      for (int q = 0; q < 9; ++q) {
        const int src = q == 4 ? e : pts[q];
        for (int r = 0; r < 3; ++r) xl[3 * q + r] = src >= 1 ? coord(r + 1, src) : 0.0;
        for (int r = 0; r < lm; ++r) ml[lm * q + r] = src >= 1 ? met(r + 1, src) : 0.0;
      }
      for (int r = 0; r < 3; ++r) xl[3 * 4 + r] = 0.5 * (xl[r] + xl[3 + r]);
      const int ltri[6] = {1, 2, 3, 1, 4, 2}, lho[6] = {5, 6, 7, 8, 9, 5};
      for (int q = 0; q < 6; ++q) tl[q] = ltri[q], hl[q] = ho[q] >= 1 ? lho[q] : 0;
    }
    Cols<const int> t(tl, 3), h(hl, 3);
    const Cols<const double> xc(xl, 3), mc(ml, lm);
    const double qa = p2_triqualaniso_(2, t, h, xc, mc, 1, 1, 0, 0, 0, 2);
    const double qb = p2_triqualaniso_(2, t, h, xc, mc, 2, 1, 0, 0, 0, 2);
    // The quality marks an invalid curved triangle with its own large value.
    auto invalid = [](double q) { return !(q > 0.0) || q >= kP2QualInvalid; };
    if (invalid(qa) || invalid(qb)) {
      q1max[i - 1] = 1e30;
      tsted[i - 1] = 0;
    } else {
      q1max[i - 1] = std::max(qa, qb);
    }
    pairs(1, i) = c;
    pairs(2, i) = d;
  }
  if (iverb >= 1) {
    kprint(" tsted  ", tsted[0], tsted[1], tsted[2]);
    kprint(" geoapp ", geoapp[0], geoapp[1], geoapp[2]);
    kprint(" new    ", newq[0], newq[1], newq[2]);
    kprint(" q0max  ", q0max[0], q0max[1], q0max[2]);
    kprint(" q1max  ", q1max[0], q1max[1], q1max[2]);
  }
}

void p2_do2dswp_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int iface, int ic, int i, int iverb, int& ierro) {
  if (iface < 1 || iface > m.nface || m.bface(1, iface) <= 0 || i < 1 || i > 3) {
    ierro = 1;
    return;
  }
  const int ifnei = m.fsufa(i, iface);
  if (ifnei < 1 || ifnei > m.nface) {
    ierro = 1;
    return;
  }
  ierro = 0;
  const int fasup[2] = {iface, ifnei};
  int v = 0;
  for (int k = 1; k <= 3; ++k)
    if (m.bface(k, iface) != ic) v = m.bface(k, iface);
  const int lgerh[3] = {1, v, m.bfaho(kTriEdgeHo[i - 1] + 1, iface)};
  int linep[2] = {0, 0}, lineval[1] = {0};
  proto_p2inser2d_(m, back, w, ic, 2, fasup, 1, lgerh, 0, linep, lineval, 0, iverb, 1.0, 1.0, 0, 0, ierro);
}

void swpsrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const double* dopt, const int* iopt, int idebug,
                   Vec1<const int> srfflag, Vec1<const int> tagvol, Vec1<const int> coltet, int mode, P2Revisit& rv,
                   P2PassCounts& cnt, int& flag) {
  flag = 1;
  const double tol = at(dopt, Dopt::geoapp);
  const bool with_elements = m.bface.ld() >= 4 && m.fsufa.ld() >= 4 && coltet.data() != nullptr;
  int start = 1;
  int end = (mode >= 1 || rv.n1 > 0) ? rv.n1 : m.nface;
  bool from_list = rv.n1 > 0 || mode >= 1;
  for (int sweep = 1; sweep <= kP2FlipSweeps; ++sweep) {
    int flips = 0;
    for (int i = start; i <= end; ++i) {
      const int f = from_list ? rv.l1[i] : i;
      if (f <= 0) continue;
      if (f > m.nface) {
        kprint(" ########## INTERNAL ERROR: SWPSRFEDGE ! INVALID SURFACE ID ", f, " NFACE ", m.nface);
        kprint(" PLEASE DEBUG ! ", rv.n1);
        if (f <= m.mface) {
          kprint(" face ", f, " bface ", m.bface(1, f), m.bface(2, f), m.bface(3, f));
        } else {
          kprint(" face ", f);
        }
        vardoa_internalexit_();
      }
      if (m.bface(1, f) <= 0) continue;
      if (srfflag.data() != nullptr && m.lfasu[f] >= 1 && srfflag[m.lfasu[f]] == 1) continue;
      if (with_elements &&
          (!p2_domain_adapted(coltet, tagvol, m.bface(4, f)) || !p2_domain_adapted(coltet, tagvol, m.fsufa(4, f))))
        continue;
      FaceSwapEval ev;
      double w1[3], w2[3];
      int ierro = 0;
      p2_try2dswp_(nullptr, m.npoin, m.nface, m.coord, m.met, m.bface, m.bfaho, m.fsufa, m.lfasu, m.fqual, f,
                   ev.status, ev.qold, ev.qnew, ev.aold, ev.anew, w1, w2, Cols<int>(ev.g, 2), idebug - 1, 0, ierro);
      if (ierro != 0) continue;
      int nswap = 0, list[3];
      srtfacswp_(tol, ev, nswap, list);
      for (int s = 0; s < nswap; ++s) {
        const int k = list[s];
        const int nface0 = m.nface;
        int jerr = 0;
        p2_do2dswp_(m, back, w, f, m.bface(k, f), k, idebug - 1, jerr);
        if (jerr != 0) {
          if (cnt.bycode != nullptr && jerr >= 1 && jerr <= cnt.ncode) ++cnt.bycode[jerr - 1];
          ++cnt.failed;
          continue;
        }
        const int nnew = m.nface - nface0;
        for (int which = 0; which < 2; ++which) {
          int& n = which == 0 ? rv.n1 : rv.n2;
          Vec1<int> l = which == 0 ? rv.l1 : rv.l2;
          if (n + nnew > rv.mlist) {
            kprint(" compression ! array ", m.nface);
            if (which == 0 && from_list) {
              int pos[3] = {i, end, start - 1};
              compact_list(m, n, l, pos, 3);
              i = pos[0], end = pos[1], start = pos[2] + 1;
            } else {
              compact_list(m, n, l, nullptr, 0);
            }
          }
          for (int g = nface0 + 1; g <= m.nface; ++g) {
            if (n >= rv.mlist) {
              kline(" ## SWPSRFEDGEP2: REVISIT LIST FULL ");
              break;
            }
            l[++n] = g;
          }
        }
        ++cnt.done;
        ++flips;
        break;
      }
    }
    if (flips == 0) break;
    // The faces the sweep made, from where they were appended: after a sweep over the list, beyond
    // its old end; after a sweep over all faces, the whole list (it was empty).
    start = from_list ? end + 1 : 1;
    from_list = rv.n1 > 0;
    end = from_list ? rv.n1 : m.nface;
  }
  if (at(iopt, Iopt::verbosity) > 5) {
    kprint("  swaps  done  ", cnt.done);
    if (cnt.bycode != nullptr)
      for (int c = 1; c <= cnt.ncode; ++c)
        if (cnt.bycode[c - 1] > 0) kprint("    error ", c, ": ", cnt.bycode[c - 1]);
  }
}
