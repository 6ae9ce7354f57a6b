// The curved edge flip.
#include "kernel/curved/pk_swap.hpp"

#include <algorithm>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Writes triangles (3 vertices, 3 nodes in bfaho order each) to a curved debug mesh.
void dump_pair(const char* name, int ndim, int npoin, Cols<const double> coord, const int* tri, const int* ho,
               const int* refs) {
  gmfwrtmshp2_(name, ndim, npoin, 2, coord, Cols<const int>(tri, 3), Cols<const int>(ho, 3), Vec1<const int>(refs));
}

}  // namespace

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
    Cols<const int> t(tri, 3), h(ho, 3);
    const double qa = p2_triqualaniso_(2, t, h, coord, met, 1, 1, 0, 0, 0, 2);
    const double qb = p2_triqualaniso_(2, t, h, coord, met, 2, 1, 0, 0, 0, 2);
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
