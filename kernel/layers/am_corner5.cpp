/*
 * Finds surface points where three or more edges of tag 5 meet and treats the layer prisms around
 * them. detect gives such a point's record the code 6. correct_cor5_ then builds a small mesh of
 * the triangles around a corner, tests its prisms with genvol_ and, where one fails, shortens
 * neighbouring tops or merges them onto the corner's top, noting the merges in blcob. norcor_ runs
 * that first, then traces one tag-5 line and flags the faces whose prism is invalid.
 */
#include "kernel/layers/am_corner5.hpp"

#include <cstdlib>
#include <vector>

#include "kernel/geometry/am_crossing.hpp"
#include "kernel/layers/am_getline5.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_bl.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace corner5_impl {

// Side j lies opposite vertex j, so sides 3 and 2 meet at vertex 1 and lead to vertices 2 and 3.
constexpr int kC5EndEdge[3][2] = {{3, 2}, {3, 1}, {2, 1}};
constexpr int kC5EndFar[3][2] = {{2, 3}, {1, 3}, {1, 2}};

// Corner detection shared by markcor5_ and correct_cor5_; appends to lcor when given.
int detect(const char* who, const char* tell, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg,
           StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, Vec1<const int> germ, Vec1<const int> edgtg,
           int ldbl, int nbl, Vec1<int> bldat, int mcor5, int* ncor, Vec1<int> lcor) {
  std::vector<int> ball(kCor5Mball + 2), pos(kCor5Mball + 2);
  int found = 0;
  for (int b = 1; b <= nbl; ++b) {
    // Records lie ldbl entries apart and bldat counts from 1: with ldbl 5, record 3 begins at
    // entry 11. rec itself counts from 0, with the point in rec[0] and its code in rec[1].
    int* rec = &bldat[(b - 1) * ldbl + 1];
    const int v = rec[0];
    // Code 6 passes as well, so a corner marked by an earlier pass is found and listed again.
    if (v < 1 || rec[1] < 5) continue;
    const int g = germ[v];
    if (g <= 0) {
      kprint("  ## ERROR: ", who, ": BOUNDARY POINT NOT CONNECTED ");
      kprint("  POINT ", v);
    }
    // A point without a germ triangle skips ballfr_ and takes the failure exit below; the records
    // after it keep their codes.
    int nball = 0, ierr = g > 0 ? 0 : 1;
    if (ierr == 0)
      ballfr_(bface, fsufa, fstamp, counter, v, g, kCor5Mball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
              ierr);
    if (ierr != 0 || nball > kCor5Mball) {
      kprint("  ## ERROR: ", who, ": BALLFR FAILS ");
      return found;
    }
    // A side inside the ball belongs to two of its faces, and the stamp on its far end counts it
    // once. An end reached without an edge number stays unstamped, so the other face can still
    // count it.
    const int sigma = counter.fresh();
    int count = 0;
    for (int i = 0; i < nball; ++i) {
      const int f = ball[std::size_t(i)], k = pos[std::size_t(i)];
      if (k < 1 || k > 3) continue;
      for (int j = 0; j < 2; ++j) {
        const int e = faedg(kC5EndEdge[k - 1][j], f), w = bface(kC5EndFar[k - 1][j], f);
        if (e < 1 || vstamp[w] == sigma) continue;
        vstamp[w] = sigma;
        if (edgtg[e] == 5) ++count;
      }
    }
    // A point in the middle of one line has two tag-5 edges and is passed over; a third makes it a
    // corner.
    if (count < 3) continue;
    kprint(tell, v, " is a corner-5 ", count);
    rec[1] = 6;
    ++found;
    if (ncor != nullptr) {
      if (*ncor >= mcor5) {
        kprint("  ## ERROR: CORRECT_COR5: INCREASE MCOR5 ", mcor5);
        vardoa_internalexit_();
      }
      lcor[++*ncor] = v;
    }
  }
  return found;
}

// Returns 0 when v has no record or its record has no normal. The sign of blprv is dropped, as
// both signs lead to a record.
int first_normal(Vec1<const int> bldat, int ldbl, Vec1<const int> blprv, int v) {
  const int b = std::abs(blprv[v]);
  if (b < 1) return 0;
  const int* rec = &bldat[(b - 1) * ldbl + 1];
  return rec[2] >= 1 && rec[3] >= 1 ? rec[3] : 0;
}

// The local mesh of one corner and its checks.
struct Local {
  // A ball vertex owns three consecutive points: P on the wall, P+1 lifted along the corner's
  // normal, P+2 lifted along its own. Triangles 1..n join the P points, n+1..2n the P+1 points.
  // top maps a P+2 to the point that stands for it, which is itself until it is merged.
  int n = 0, np = 0;
  std::vector<double> x;      // 3 per local point
  std::vector<int> tri, ref;  // 2n triangles, ld 3
  std::vector<int> top, vert, pairs;
  std::vector<int> prisms;    // 6 per ball triangle
  double* at(int p) { return &x[3 * std::size_t(p - 1)]; }
  Cols<const double> c() const { return Cols<const double>(x.data(), 3); }

  // Checks the prisms of the n ball triangles; returns the first invalid one (0 for none).
  int check(bool talk) {
    int bad = 0;
    for (int k = 1; k <= n; ++k) {
      const int a = tri[3 * std::size_t(k - 1)], b = tri[3 * std::size_t(k - 1) + 1], cc = tri[3 * std::size_t(k - 1) + 2];
      int* el = &prisms[6 * std::size_t(k - 1)];
      // Filled afresh at each call, because genvol_ rewrites el and top may have changed since.
      // The order a, cc, b matters: exchanging two corners turns the sign of the volumes.
      el[0] = a, el[1] = cc, el[2] = b;
      el[3] = top[std::size_t(a + 2 - 1)], el[4] = top[std::size_t(cc + 2 - 1)], el[5] = top[std::size_t(b + 2 - 1)];
      if (talk) kprint(" prism ", el[0], el[1], el[2], el[3], el[4], el[5]);
      int type = 0, inv = 0;
      double vol[3];
      genvol_(c(), el, type, vol, inv);
      kprint(" volel ", vol[0], vol[1], vol[2]);
      kprint(" iroff ", inv);
      if (inv != 0 && bad == 0) {
        bad = k;
        if (!talk) return bad;
      }
    }
    return bad;
  }
};

}  // namespace corner5_impl

// Cuts a prism with base el[0..2] and tops el[3..5] into tetrahedra that must all have a positive
// volume. Equal tops mean a collapsed edge: type 1 is a full prism cut in three, type 2 a pyramid
// cut in two, type 3 a single tetrahedron. el is rewritten to match, with unused places set to 0.
void genvol_(Cols<const double> coord, int* el, int& type, double* vol, int& invalid) {
  const int b1 = el[0], b2 = el[1], b3 = el[2], t1 = el[3], t2 = el[4], t3 = el[5];
  int tets[12] = {0};
  int nt = 0;
  auto tet = [&](int a, int b, int c, int d) {
    tets[4 * nt] = a, tets[4 * nt + 1] = b, tets[4 * nt + 2] = c, tets[4 * nt + 3] = d;
    ++nt;
  };
  auto pyramid = [&](int q1, int q2, int q3, int q4, int a) {
    type = 2;
    el[0] = q1, el[1] = q2, el[2] = q3, el[3] = q4, el[4] = a, el[5] = 0;
    tet(q1, q2, q3, a);
    tet(q1, q3, q4, a);
  };
  if (t1 == t2) {
    if (t2 == t3) {
      type = 3;
      el[4] = el[5] = 0;
      tet(b1, b2, b3, t1);
    } else {
      pyramid(b1, b3, t3, t1, b2);
    }
  } else if (t1 == t3) {
    pyramid(b2, t2, t1, b3, b1);
  } else if (t2 == t3) {
    pyramid(b1, t1, t2, b2, b3);
  } else {
    type = 1;
    tet(b1, b2, b3, t1);
    tet(t2, b3, t1, t3);
    tet(t1, b2, b3, t2);
  }
  invalid = 0;
  for (int k = 0; k < 3; ++k) {
    vol[k] = 0.0;
    // Places beyond nt keep volume 0 and do not make the element invalid.
    if (k >= nt) continue;
    const int* t = &tets[4 * k];
    vol[k] = volsimp_(coord.col(t[0]), coord.col(t[1]), coord.col(t[2]), coord.col(t[3]));
    if (!(vol[k] > 0.0)) invalid = 1;
  }
}

int markcor5_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, StampCounter& counter,
              Vec1<int> vstamp, Vec1<int> fstamp, Vec1<const int> germ, Vec1<const int> edgtg, int ldbl, int nbl,
              Vec1<int> bldat) {
  const int found = corner5_impl::detect("MARKCOR5", "  markcor5: point ", bface, fsufa, faedg, counter, vstamp,
                                         fstamp, germ, edgtg, ldbl, nbl, bldat, 0, nullptr, Vec1<int>());
  kprint("  number of corner-5 detected  ", found);
  return found;
}

void correct_cor5_(Cols<const double> coord, int npoin, int nface, Cols<const int> bface, Vec1<const int> lfasu,
                   Cols<const int> fsufa, Cols<const int> faedg, StampCounter& counter, Vec1<int> vstamp,
                   Vec1<int> fstamp, Vec1<int> germ, Vec1<const int> edgtg, int ldbl, int ldcob, int nbl,
                   Vec1<int> bldat, Vec1<const int> blprv, Cols<const double> blnor, Vec1<const double> blhgt,
                   Vec1<int> blcob, int mcor5, int& ncor, Vec1<int> lcor, Vec1<int> work) {
  using corner5_impl::first_normal;
  // Rebuilt from the live triangles, since the walks around a point start from germ. A point of
  // several triangles keeps the last one, a point of none stays 0.
  for (int v = 1; v <= npoin; ++v) germ[v] = 0;
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) germ[bface(k, f)] = f;
  ncor = 0;
  const int found = corner5_impl::detect("CORRECT_COR5", "  correct_cor5: point ", bface, fsufa, faedg, counter, vstamp,
                                         fstamp, germ, edgtg, ldbl, nbl, bldat, mcor5, &ncor, lcor);
  kprint("  number of corner-5 detected  ", found);
  std::vector<int> ball(kCor5Mball + 2), pos(kCor5Mball + 2);
  const Vec1<const int> cbl(bldat.data());
  for (int H = 1; H <= ncor; ++H) {
    const int c = lcor[H];
    kprint(" icor ", H);
    int n = 0, ierr = 0;
    ballfr_(bface, fsufa, fstamp, counter, c, germ[c], kCor5Mball, n, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
            ierr);
    if (ierr != 0 || n > kCor5Mball) {
      kprint("  ## ERROR: CORRECT_COR5: BALLFR FAILS (2) ");
      return;
    }
    kprint(" nfsup ", n);
    if (2 * n > kCor5Mfacl) {
      kprint("  ## ERROR: CORRECT_COR5: INCREASE mfacl ", kCor5Mfacl);
      vardoa_internalexit_();
    }
    // When the corner has no normal nc is 0, and the P+1 points stay on the wall.
    const int nc = first_normal(cbl, ldbl, blprv, c);
    corner5_impl::Local L;
    L.n = n;
    L.x.reserve(3 * 9 * std::size_t(n));
    const int sigma = counter.fresh();
    for (int i = 0; i < n; ++i)
      for (int k = 1; k <= 3; ++k) {
        const int v = bface(k, ball[std::size_t(i)]);
        if (vstamp[v] == sigma) continue;
        vstamp[v] = sigma;
        const int P = L.np + 1;
        // work turns a mesh point into its local P. It holds for the current ball; a neighbouring
        // corner numbers the same points again.
        work[v] = P;
        const int nv = first_normal(cbl, ldbl, blprv, v);
        for (int s = 0; s < 3; ++s) {
          const int m = s == 1 ? nc : nv;
          const double h = s == 0 || m < 1 ? 0.0 : blhgt[m];
          for (int d = 1; d <= 3; ++d) L.x.push_back(coord(d, v) + (m >= 1 ? h * blnor(d, m) : 0.0));
        }
        L.np += 3;
        L.vert.push_back(v);
        // The corner is left out because the others merge onto its top. A vertex without a normal
        // has no blcob record to write.
        if (v != c && nv >= 1) L.pairs.push_back(P);
      }
    L.top.resize(std::size_t(L.np));
    for (int p = 1; p <= L.np; ++p) L.top[std::size_t(p - 1)] = p;
    for (int lift = 0; lift < 2; ++lift)
      for (int i = 0; i < n; ++i) {
        const int f = ball[std::size_t(i)];
        for (int k = 1; k <= 3; ++k) L.tri.push_back(work[bface(k, f)] + lift);
        L.ref.push_back(lfasu[f]);
      }
    const int cp = work[c];
    std::vector<int> pairs;
    for (int p = 1; p <= L.np; p += 3) pairs.insert(pairs.end(), {p, p + 2});
    gmfwrtmsh32_("corner.meshb", 3, L.np, 0, 2 * n, L.c(), Cols<const int>(nullptr, 4),
                 Cols<const int>(L.tri.data(), 3), Vec1<const int>(L.ref.data()), L.np / 3,
                 Cols<const int>(pairs.data(), 2));
    L.prisms.assign(6 * std::size_t(n), 0);
    if (L.check(false) == 0) {
      kprint(" corner ", H, " no problemo ");
      continue;
    }
    gmfwrtblpris_("prism.mesh", L.np, n, L.c(), Cols<const int>(L.prisms.data(), 6));
    // Puts top X onto the corner's own top: in top, so that the next check sees one shared point,
    // and in x, so that the written meshes show it. The blcob record of the vertex's first normal
    // gets nc and c in places 2 and 3; with ldcob 3 and nv 4 these are entries 11 and 12.
    auto merge = [&](int P, int X) {
      const int v = L.vert[std::size_t((P - 1) / 3)];
      L.top[std::size_t(X - 1)] = L.top[std::size_t(cp + 2 - 1)];
      const double* t = L.at(L.top[std::size_t(X - 1)]);
      double* x = L.at(X);
      for (int d = 0; d < 3; ++d) x[d] = t[d];
      const int nv = first_normal(cbl, ldbl, blprv, v);
      blcob[(nv - 1) * ldcob + 2] = nc;
      blcob[(nv - 1) * ldcob + 3] = c;
    };
    for (int P : L.pairs) {
      const int X = P + 2;
      bool crossed = false;
      for (int k = n + 1; k <= 2 * n && !crossed; ++k) {
        const int* t = &L.tri[3 * std::size_t(k - 1)];
        int icross = 0;
        double tc = 0.0;
        csd_volcros_(L.at(t[0]), L.at(t[1]), L.at(t[2]), L.at(P), L.at(X), 0, icross, tc);
        if (icross == 0) continue;
        crossed = true;
        // Lifted triangle k stands over wall triangle k - n, which tells whether it belongs to P.
        const int* b = &L.tri[3 * std::size_t(k - n - 1)];
        if (b[0] == P || b[1] == P || b[2] == P) {
          double* x = L.at(X);
          const double* p = L.at(P);
          // The line leaves through a lifted triangle of P itself, so its top stays separate and
          // is pulled back to the crossing: tc 0.25 keeps a quarter of the length.
          for (int d = 0; d < 3; ++d) x[d] = p[d] + tc * (x[d] - p[d]);
        } else {
          kprint("  forbidden corssing for ", P, X, " of face ", t[0], t[1], t[2]);
          merge(P, X);
        }
      }
      if (!crossed) {
        kprint(" no crossing detected for ", P, X, " ==> merge ");
        merge(P, X);
        const int nv = first_normal(cbl, ldbl, blprv, L.vert[std::size_t((P - 1) / 3)]);
        const int* r = &blcob[(nv - 1) * ldcob + 1];
        kprint(" blcob ", r[0], ldcob > 1 ? r[1] : 0, ldcob > 2 ? r[2] : 0);
      }
    }
    // Merged tops now share a number, so their prisms can come out as pyramids or tetrahedra.
    L.check(true);
    gmfwrtblpris_("prism.mesh", L.np, n, L.c(), Cols<const int>(L.prisms.data(), 6));
    gmfwrtmsh32_("corner2.meshb", 3, L.np, 0, 2 * n, L.c(), Cols<const int>(nullptr, 4),
                 Cols<const int>(L.tri.data(), 3), Vec1<const int>(L.ref.data()), L.np / 3,
                 Cols<const int>(pairs.data(), 2));
  }
}

void norcor_(Cols<double> coord, int mpoin, int npoin, int nface, int nclear, Cols<const int> bface,
             Vec1<const int> lfasu, Cols<const int> fsufa, Cols<const int> faedg, StampCounter& counter,
             Vec1<int> vstamp, Vec1<int> fstamp, Vec1<int> germ, Cols<const int> edgvx, Vec1<const int> edgtg,
             int ldbl, int ldcob, int nbl, Vec1<int> bldat, Vec1<const int> blprv, Cols<const double> blnor,
             Vec1<const double> blhgt, Vec1<int> blcob, Vec1<const int> lcode, Vec1<int> flags) {
  std::vector<int> lcor(kCor5Mcor + 1);
  int ncor = 0;
  correct_cor5_(Cols<const double>(coord.col(1), 3), npoin, nface, bface, lfasu, fsufa, faedg, counter, vstamp,
                fstamp, germ, edgtg, ldbl, ldcob, nbl, bldat, blprv, blnor, blhgt, blcob, kCor5Mcor, ncor,
                Vec1<int>(lcor.data()), flags);
  // correct_cor5_ used flags for its local point numbers; a value left in would hide an edge from
  // the search below. nclear has to reach the highest edge number.
  for (int i = 1; i <= nclear; ++i) flags[i] = 0;
  int tri = 0, edge = 0;
  for (int f = 1; f <= nface && tri == 0; ++f)
    for (int k = 1; k <= 3 && tri == 0; ++k) {
      const int e = faedg(k, f);
      if (e > 0 && edgtg[e] == 5 && flags[e] == 0) tri = f, edge = e;
    }
  if (tri == 0) {
    kprint(" no more lines ");
  } else {
    kprint(" iface ", tri, " iedge ", edge);
    std::vector<int> linpt(kCor5Mline + 1), linedg(kCor5Mline + 1);
    int nline = 0;
    getline5_(bface, fsufa, faedg, edgvx, edgtg, Vec1<const int>(flags.data()), counter, vstamp, fstamp, tri, edge, 1,
              kCor5Mline, nline, Vec1<int>(linpt.data()), Vec1<int>(linedg.data()));
  }
  // Three scratch points go behind npoin. npoin is not raised, so the next face writes over them.
  if (npoin + 3 > mpoin) {
    kprint("  ## ERROR: NORCOR: NO ENOUGH SPACE TO WORK ");
    kprint("  INCREASE MPOIN ", mpoin);
    vardoa_internalexit_();
  }
  // From here on flags is indexed by face, and 1 marks an invalid prism.
  for (int f = 1; f <= nface; ++f) flags[f] = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0 || lcode[lfasu[f]] != 1) continue;
    int m[3];
    bool skip = false;
    for (int k = 0; k < 3; ++k) {
      const int z = bface(k + 1, f), W = std::abs(blprv[z]);
      if (W < 1 || W > nbl) {
        kprint("  ## ERROR: BESTPRISM: WRONG LINK TO BL-POINT ");
        kprint("  FACE ", f, "=", bface(1, f), bface(2, f), bface(3, f));
        vardoa_internalexit_();
      }
      const int* rec = &bldat[(W - 1) * ldbl + 1];
      if (rec[2] < 1 || rec[3] < 1) skip = true;
      m[k] = rec[3];
    }
    // A vertex without a normal leaves the face untested and its flag at 0.
    if (skip) continue;
    for (int k = 0; k < 3; ++k)
      for (int d = 1; d <= 3; ++d) coord(d, npoin + 1 + k) = coord(d, bface(k + 1, f)) + blhgt[m[k]] * blnor(d, m[k]);
    // Base and tops are both listed in the order 1, 3, 2, so that a top stands over its own base
    // point. The three tops have different numbers, so genvol_ takes the full prism.
    int el[6] = {bface(1, f), bface(3, f), bface(2, f), npoin + 1, npoin + 3, npoin + 2};
    int type = 0, inv = 0;
    double vol[3];
    genvol_(Cols<const double>(coord.col(1), 3), el, type, vol, inv);
    if (inv != 0) flags[f] = 1;
  }
}
