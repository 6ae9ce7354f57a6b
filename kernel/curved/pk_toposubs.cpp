/*
 * Replaces a cavity of curved P2 triangles in a planar mesh by a star of triangles around one
 * vertex, ipins, keeping neighbours, metric, quality and the global edge table in step.
 * proto_p2inser2d_ drives it: proto_p2etoil2d_ verifies the cavity and builds the star in work
 * arrays, then the driver appends the star after the last triangle, tests it, and lets
 * aux_makeneighs_ relink the surroundings. These steps share the stamp counter, the point and
 * triangle marks, and one local edge hash. Cavity triangles stay live until the final commit, so a
 * rejected star is dropped by resetting counts and restoring overwritten values. c2d_inihonodes_
 * stands apart and creates the first mid-edge nodes.
 */
#include "kernel/curved/pk_toposubs.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/p2_surloc.hpp"
#include "kernel/curved/p2_validity.hpp"
#include "kernel/curved/pk_optimalgos.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_hashefr.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_metexp.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace pktopo {

// Ends (1-based vertex positions) of edge k (1..3) and the bfaho slot (1..3) of its node.
inline int ed1(int k) { return kTriEdgeVerts[k - 1][0] + 1; }
inline int ed2(int k) { return kTriEdgeVerts[k - 1][1] + 1; }
inline int hoslot(int k) { return kTriEdgeHo[k - 1] + 1; }

void dump_tris(const char* name, const P2CavMesh& m, int n, const int* list);

// Local edge (1..3) of triangle column `t` with ends {a, b}; 0 when none.
int edge_of(const int* t, int a, int b) {
  // The ends match in either order, so callers need not know which way the triangle walks its
  // edge.
  for (int k = 1; k <= 3; ++k) {
    const int p = t[ed1(k) - 1], q = t[ed2(k) - 1];
    if ((p == a && q == b) || (p == b && q == a)) return k;
  }
  return 0;
}

// The cavity-boundary test of edge k of f: no triangle across it, or one outside the stamp `s`.
inline bool on_boundary(const P2CavMesh& m, int f, int k, int s) {
  const int g = m.fsufa(k, f);
  // The range tests must come first, since they keep fmark from being read with an index outside
  // the mesh. Cavity triangles carry the latest stamp s, and marks left by earlier operations are
  // smaller.
  return g < 1 || g > m.nface || m.fmark[g] < s;
}

}  // namespace pktopo
using namespace pktopo;

// Twice the area of the straight triangle through the three corners; mid-edge nodes play no part
// and the sign is dropped. For (0,0), (1,0), (0,1) the edge vectors are (-1,0) and (1,-1), which
// gives |(-1)(-1) - 0*1| = 1 for an area of 0.5. Callers multiply it by a tolerance to get a bound
// that scales with the triangle.
double p2_dblarea_(Cols<const double> coord, Cols<const int> bface, int f) {
  const double* p1 = coord.col(bface(1, f));
  const double* p2 = coord.col(bface(2, f));
  const double* p3 = coord.col(bface(3, f));
  return std::fabs((p1[0] - p2[0]) * (p2[1] - p3[1]) - (p1[1] - p2[1]) * (p2[0] - p3[0]));
}

// ---------------------------------------------------------------------------------------------
// Initial mid-edge nodes.

void c2d_inihonodes_(int mpoin, int mboun, int& npoin, int& nboun, int nface, Cols<double> coord, Cols<double> met,
                     Cols<const int> bface, Cols<int> bfaho, Cols<const int> fsufa, Cols<int> bconi,
                     Cols<double> bconr, Vec1<int> lpoib, Vec1<int> fstamp, StampCounter& counter, int mshell,
                     Vec1<int> lshell, int& ierro) {
  // Each edge gets its node from the lowest-numbered triangle that links across it; that triangle
  // then writes the node number into the others around the edge. npoin and nboun grow as nodes are
  // made, and the nodes made before an error stay.
  ierro = 0;
  counter.fresh();
  for (int i = 1; i <= nface; ++i) {
    if (bface(1, i) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int j = fsufa(k, i);
      // A lower-numbered neighbour has already had its turn and created the node of this edge. For
      // triangles 4 and 9 sharing an edge, 4 makes the node and 9 skips it.
      if (j >= 1 && j < i) continue;
      const int a = bface(ed1(k), i), b = bface(ed2(k), i);
      // Both capacities are tested before either counter moves, so a refused node leaves no
      // half-made entry.
      if (npoin + 1 > mpoin || nboun + 1 > mboun) {
        kprint("not enough space for ho node creation");
        ierro = 2;
        return;
      }
      const int p = ++npoin, q = ++nboun;
      // The new boundary entry starts as a copy of the one of end a. Row 1 is then replaced by the
      // node's own number, which is why the integer copy starts at row 2. Both ends must already
      // have an entry in lpoib.
      const int qa = lpoib[a], qb = lpoib[b];
      for (int r = 2; r <= bconi.ld(); ++r) bconi(r, q) = bconi(r, qa);
      for (int r = 1; r <= bconr.ld(); ++r) bconr(r, q) = bconr(r, qa);
      bconi(1, q) = p;
      // Row 4 takes the larger value of the two ends and is at least 1, whatever the ends hold.
      if (bconi.ld() >= 4) bconi(4, q) = std::max({bconi(4, qa), bconi(4, qb), 1});
      lpoib[p] = q;
      for (int r = 1; r <= 3; ++r) coord(r, p) = 0.5 * (coord(r, a) + coord(r, b));
      // The metric is averaged through its logarithm: both end metrics are taken to logs, the six
      // coefficients are averaged, and the exponential brings the mean back. This keeps it a valid
      // metric and treats sizes by ratio: isotropic values 1 and 100 give 10, not 50.5.
      double lm[12];
      for (int r = 0; r < 6; ++r) {
        lm[r] = met(r + 1, a);
        lm[6 + r] = met(r + 1, b);
      }
      getlogmet_(2, Cols<double>(lm, 6));
      for (int r = 0; r < 6; ++r) lm[r] = 0.5 * (lm[r] + lm[6 + r]);
      getexpmet_(1, Cols<double>(lm, 6));
      for (int r = 0; r < 6; ++r) met(r + 1, p) = lm[r];
      bfaho(hoslot(k), i) = p;
      // Without a neighbour across the edge, triangle i is the only one to tell, and its slot was
      // set just above.
      if (j < 1) continue;
      int nesue = 0, nfac = 0, ierr = 0, isurf = 0;
      shell3mc_(bface, fsufa, Cols<const int>(), Cols<const int>(), fstamp, Vec1<int>(), counter, a, b, i, 0, 0,
                nesue, Vec1<int>(), Vec1<int>(), mshell, nfac, lshell, ierr, isurf);
      // On an error the count may exceed what lshell can hold, so it is cut to the capacity before
      // the list is read.
      if (ierr != 0) nfac = std::min(nfac, mshell);
      for (int l = 1; l <= nfac; ++l) {
        const int t = lshell[l];
        if (t < 1 || t > nface) continue;
        const bool e1 = bface(1, t) == a || bface(1, t) == b;
        const bool e2 = bface(2, t) == a || bface(2, t) == b;
        const bool e3 = bface(3, t) == a || bface(3, t) == b;
        // Two distinct ends can match at most two distinct corners, so three matches mean a
        // repeated vertex. Such a triangle is reported and left without the node.
        if (e1 && e2 && e3) {
          kprint("  ## ERROR: WRONG TOPOLOGY: EDGE  ", a, b);
          kprint("  NOT FOUND IN TRIANGLE ", bface(1, t), bface(2, t), bface(3, t));
          continue;
        }
        // The slot follows from the matching corners: corners 1 and 2 give slot 1, corners 1 and 3
        // slot 3, corners 2 and 3 slot 2.
        if (e1 && e2)
          bfaho(1, t) = p;
        else if (e1)
          bfaho(3, t) = p;
        else
          bfaho(2, t) = p;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Line edges and the cavity check.

int aux_edinlines_(int ip1, int ip2, int nline, const int* linep) {
  // The result is the 1-based position in the list, so that 0 can mean "not a line edge". Either
  // direction of the edge matches.
  for (int l = 0; l < nline; ++l) {
    const int a = linep[2 * l], b = linep[2 * l + 1];
    if ((a == ip1 && b == ip2) || (a == ip2 && b == ip1)) return l + 1;
  }
  return 0;
}

// Checks run from cheap to costly, and each relies on the earlier ones: indices, duplicates,
// curved validity, position of ipins, then the line list. On success the cavity carries a fresh
// stamp, which proto_p2etoil2d_ reads back as its base mark. The caller's linep and lineval are
// changed in place: duplicates are squeezed out, nlinf is the new count, and each line edge found
// is turned to its triangle's direction.
void aux_verifcav_(P2CavMesh& m, int ipins, int nfasup, const int* fasup, int nline, int& nlinf, int* linep,
                   int* lineval, int /*mpdel*/, int& npdel, int* /*lpdel*/, P2CavWork& w, double tolj, int iverb,
                   int allowance, int& ierro, int& memflag) {
  npdel = 0;
  ierro = 0;
  memflag = 0;
  nlinf = std::max(nline, 0);
  if (iverb >= 2) kprint(" -------------------------------- aux_verifcav START ", nfasup, nline, ipins);
  const Cols<const int> bf = m.bface;
  for (int k = 1; k <= nfasup; ++k) {
    const int f = fasup[k - 1];
    if (f < 1 || f > m.nface) {
      if (iverb >= 1) kprint("## aux_verifcav caught invalid index in fasup");
      ierro = 23;
      return;
    }
    if (m.bface(1, f) < 1) {
      if (iverb >= 1) kprint("## aux_verifcav caught invalid face in fasup");
      ierro = 24;
      return;
    }
    // The mark holds the position in the list for a moment, so a repeated triangle keeps only its
    // last one. For the list 7, 9, 7 the mark of 7 ends as 3, and the next loop finds 3 instead of
    // 1 at the first entry.
    m.fmark[f] = k;
  }
  for (int k = 1; k <= nfasup; ++k)
    if (m.fmark[fasup[k - 1]] != k) {
      if (iverb >= 1) kprint("## duplicate face in cavity caught by aux_verifcav");
      ierro = 25;
      return;
    }
  // One below the current stamp: the temporary positions are replaced by a value that does not
  // count as membership.
  const int sprev = m.mark->value - 1;
  for (int k = 1; k <= nfasup; ++k) m.fmark[fasup[k - 1]] = sprev;

  bool isvert = false;
  for (int k = 1; k <= nfasup; ++k) {
    const int f = fasup[k - 1];
    double N[6];
    p2_jacob_coefs2d_(m.coord, bf, m.bfaho, f, 1, N);
    // The bound is relative to the triangle's size, so the same tolj serves small and large
    // triangles.
    const double bound = tolj * p2_dblarea_(m.coord, bf, f);
    // The negated comparison also catches a coefficient that is not a number. An invalid triangle
    // here was already in the mesh before the operation, so the run ends instead of returning a
    // code.
    for (double c : N)
      if (!(c > bound)) {
        kprint(" ## aux_verifcav CAUGHT INVALID P2 FACE !!!", f, c);
        vardoa_internalexit_();
      }
    for (int v = 1; v <= 3; ++v) isvert = isvert || m.bface(v, f) == ipins;
  }
  // A point that is a corner of the cavity or an end of a given line edge is tied to the cavity by
  // its topology. For any other point the location has to be found geometrically, below.
  bool inlines = false;
  for (int l = 0; l < nline; ++l) inlines = inlines || linep[2 * l] == ipins || linep[2 * l + 1] == ipins;
  if (!isvert && !inlines) {
    if (nfasup < 1) {
      if (iverb >= 1) kprint(" ## point not in lines and empty face cavity");
      ierro = 9;
      return;
    }
    // The search receives its own list, which it may alter, cut to the capacity of the work array;
    // fasup itself stays constant.
    const int ncopy = std::min(nfasup, P2CavWork::kMcav);
    std::copy(fasup, fasup + ncopy, w.cav);
    int ncav = ncopy, face = fasup[0], lerr = 0;
    double coor[3], dist = 1e30;
    const double pt[2] = {m.coord(1, ipins), m.coord(2, ipins)};
    const P2SurfMesh sm{m.npoin, m.nface, m.coord, bf, m.fsufa, m.bfaho, m.lfasu};
    am_p2surloc2d_(sm, *m.mark, m.fmark, P2CavWork::kMstack, w.stack, P2CavWork::kMcav, ncav, w.cav, pt, face,
                   coor, dist, iverb - 1, allowance, w.inv, lerr);
    if (lerr > 0) {
      if (iverb >= 1) kprint(" ## proto_p2inser2d error at surloc; ierro,ifclo,ifdst", lerr, face, dist);
      ierro = lerr;
      return;
    }
    if (face < 1 || face > m.nface) {
      kprint(" ifclo, ifdst ", face, dist);
      ierro = 7;
      return;
    }
    // The search may end in a triangle outside the cavity, so its result is looked up in fasup. A
    // position of 0 means that the star would be built around a point the cavity does not contain.
    int l = 0;
    for (int k = 1; k <= nfasup && l == 0; ++k)
      if (fasup[k - 1] == face) l = k;
    if (l == 0) {
      if (iverb >= 1) kprint(" ## aux_verifcav error: point not in cavity...");
      ierro = 8;
      return;
    }
    if (iverb >= 1)
      kprint(" aux_verifcav found point to insert (geometrically) in triangle ", face, l,
             "-th triangle of the cavity  with nodes", m.bface(1, face), m.bface(2, face), m.bface(3, face));
  }
  // Duplicate line edges.
  for (int k = 0; k < nlinf; ++k)
    for (int l = k + 1; l < nlinf; ++l) {
      const int a = linep[2 * k], b = linep[2 * k + 1];
      const int c = linep[2 * l], d = linep[2 * l + 1];
      if ((a == c && b == d) || (a == d && b == c)) {
        // The last edge moves into the freed slot and l steps back so that the moved edge is
        // compared too. With 1-2, 3-4, 2-1, 5-6 the third entry becomes 5-6 and the count 3.
        // lineval has to move along, as it is indexed like linep.
        --nlinf;
        linep[2 * l] = linep[2 * nlinf];
        linep[2 * l + 1] = linep[2 * nlinf + 1];
        if (lineval != nullptr) lineval[l] = lineval[nlinf];
        --l;
      }
    }
  if (nlinf < nline && iverb >= 1) kprint(" ## aux_verifcav WARNING duplicate lines were given", nlinf, nline);
  int nfound = 0;
  for (int k = 1; k <= nfasup; ++k) {
    const int f = fasup[k - 1];
    for (int e = 1; e <= 3; ++e) {
      const int a = m.bface(ed1(e), f), b = m.bface(ed2(e), f);
      const int l = aux_edinlines_(a, b, nlinf, linep);
      if (l == 0) continue;
      // The line edge takes the direction in which its cavity triangle walks it.
      linep[2 * (l - 1)] = a;
      linep[2 * (l - 1) + 1] = b;
      ++nfound;
    }
  }
  // Fewer matches than line edges means that some line edge is no side of a cavity triangle.
  if (nfound < nlinf) {
    if (iverb >= 1) {
      kprint(" ## aux_verifcav did not find all linep edges in cavity triangles ");
      kprint(" mline,nline,nlinf", nline, nlinf, nfound);
    }
    ierro = 26;
    return;
  }
  // The whole cavity must be stamped before the next loop, because on_boundary compares the mark
  // of the triangle across each edge.
  const int s = m.mark->fresh();
  for (int k = 1; k <= nfasup; ++k) m.fmark[fasup[k - 1]] = s;
  for (int k = 1; k <= nfasup; ++k) {
    const int f = fasup[k - 1];
    for (int e = 1; e <= 3; ++e) {
      const int a = m.bface(ed1(e), f), b = m.bface(ed2(e), f);
      const bool line = aux_edinlines_(a, b, nlinf, linep) != 0;
      if (on_boundary(m, f, e, s)) {
        // Ends of plain boundary edges get exactly s. Star records are marked above s later, so
        // "greater than the stamp" can mean "already has a record".
        if (!line) m.pmark[a] = m.pmark[b] = s;
      } else if (line) {
        // A line edge has to lie on the rim of the cavity. One with cavity triangles on both sides
        // would vanish inside the star.
        if (iverb >= 1) kprint(" ## aux_verifcav found a line between two elements of the cavity");
        ierro = 22;
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The star.

void aux_inserp2_createhonode_(P2CavMesh& m, const P2Back& back, P2Star& s, int& bgerm, const double* nor,
                               int iref, int& nextid, int ipins, int ipoin, int iverb, int& ierro) {
  // Makes the record of one star edge, from ipoin to ipins: its mid-edge node, the triangle being
  // built and its place in the background mesh. Lack of room is reported through memflag, a failed
  // search through ierro, and the caller must test both.
  if (s.npopt + 1 > P2Star::kMpopt) {
    s.memflag = 3;
    return;
  }
  int node = 0;
  // wipo holds up to two pairs of vertex and node for rim edges that already end at ipins. Reusing
  // their node keeps the edge in common with the triangle outside the cavity; a second node would
  // split it.
  if (s.nwipo >= 1 && s.wipo[0] == ipoin) node = s.wipo[1];
  if (s.nwipo >= 2 && s.wipo[2] == ipoin) node = s.wipo[3];
  if (node == 0) {
    if (nextid > m.mpoin) {
      s.memflag = 4;
      return;
    }
    node = nextid++;
    // A new node starts at the middle of the straight edge. The optimiser may move it later.
    m.coord(1, node) = 0.5 * (m.coord(1, ipoin) + m.coord(1, ipins));
    m.coord(2, node) = 0.5 * (m.coord(2, ipoin) + m.coord(2, ipins));
    m.coord(3, node) = 0.0;
    m.pmark[node] = m.mark->value - 1;
  }
  const int k = ++s.npopt;
  // The mark encodes the record number on top of the stamp: with a stamp of 50, record 3 gives 53,
  // and 53 - 50 leads back to column 3 of ext.
  m.pmark[ipoin] = m.mark->value + k;
  Cols<int> ext = s.ext();
  ext(1, k) = ipoin;
  ext(2, k) = node;
  // Rows 3 and 4 hold the star triangles on both sides of the edge. For a vertex taken from lgerh
  // no triangle exists yet, so this is 0 and is filled when the first one arrives.
  ext(3, k) = s.nfopt;
  ext(4, k) = 0;
  if (iverb >= 1) kprint(" -- ext node creation npopt,ipoin,ipoho,nfopt,mark", k, ipoin, node, s.nfopt, m.mark->value);
  const double x[3] = {m.coord(1, node), m.coord(2, node), 0.0};
  int ifclo = 0, lerr = 0;
  double bary[3] = {0, 0, 0}, copro[3], dist = 0.0;
  am_surloc1_(back.surf, *back.counter, back.stamp, x, nor, iref, bgerm, ifclo, bary, copro, dist, 0, lerr);
  if (lerr != 0 || ifclo < 1) {
    ierro = lerr != 0 ? lerr : 1;
    kprint(" ## surloc error in proto inser", ierro);
    return;
  }
  // The triangle found becomes the start of the next search, since neighbouring star nodes lie
  // close together.
  bgerm = ifclo;
  s.ifclbk[k - 1] = ifclo;
  for (int r = 0; r < 3; ++r) s.bary[4 * (k - 1) + r] = bary[r];
  // The sum of absolute weights tells how far outside the node fell. It is 1 within the triangle,
  // while weights 1.2, -0.1, -0.1 give 1.4.
  s.bary[4 * (k - 1) + 3] = std::fabs(bary[0]) + std::fabs(bary[1]) + std::fabs(bary[2]);
  // The maximum is needed because a reused node has a lower number and must not shrink the count.
  m.npoin = std::max(m.npoin, node);
}

// Builds the star in the work arrays: one triangle for each rim edge that neither touches ipins
// nor is a line edge, and one record for each vertex joined to ipins. The mesh's triangle and
// neighbour tables are read but not changed; new coordinates, marks and the point count are
// written. The local hash must be empty on entry, as new line edges are entered here.
void proto_p2etoil2d_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int nfasup, const int* fasup, int ngerh,
                      const int* lgerh, int nline, int* linep, int* lineval, int ipins, int& nextid, int iverb,
                      int icheck, double tolj, int allowance, int& ierro) {
  P2Star& s = w.star;
  s.marp = s.npopt = s.nfopt = s.memflag = s.nwipo = s.npdel = 0;
  ierro = 0;
  s.nlinf = std::max(nline, 0);
  // Records use the marks just above the stamp, so the counter has to move past them; otherwise a
  // later stamp could equal an old record mark. The exits that follow the first possible record go
  // through here.
  auto finish = [&]() {
    if (s.npopt > 0) m.mark->take(s.npopt);
  };
  if (icheck >= 1) {
    int mflag = 0;
    aux_verifcav_(m, ipins, nfasup, fasup, nline, s.nlinf, linep, lineval, P2Star::kMpdel, s.npdel, s.lpdel, w,
                  tolj, iverb - 1, allowance, ierro, mflag);
    if (mflag != 0) {
      if (iverb >= 1) kprint(" ## mpdel insufficient, recompile");
      s.memflag = 1;
      return;
    }
    if (ierro != 0) return;
    if (iverb >= 2) dump_tris("p2cav1.meshb", m, nfasup, fasup);
  } else {
    // Without the check the cavity still needs its stamp, since the rim test below depends on it.
    const int st = m.mark->fresh();
    for (int l = 0; l < nfasup; ++l)
      if (fasup[l] > 0 && fasup[l] <= m.nface) m.fmark[fasup[l]] = st;
  }
  const int nlin = s.nlinf;
  const int mark = m.mark->value;
  // The first live background triangle serves as the start of the first search, and it also
  // supplies the normal and the reference used for the searches.
  int bgerm = 0;
  for (int f = 1; f <= back.surf.nface && bgerm == 0; ++f)
    if (back.surf.faces(1, f) > 0) bgerm = f;
  if (bgerm == 0) {
    kprint(" ## proto_p2etoil2d NOT A SINGLE VALID FACE IN BACK MESH", back.surf.nface);
    vardoa_internalexit_();
  }
  // Cavity-boundary edges through ipins keep their nodes.
  for (int r = 0; r < 4; ++r) s.wipo[r] = 0;
  int nthrough = 0;
  for (int l = 0; l < nfasup && nthrough < 3; ++l) {
    const int f = fasup[l];
    if (m.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3 && nthrough < 3; ++k) {
      if (!on_boundary(m, f, k, mark)) continue;
      const int a = m.bface(ed1(k), f), b = m.bface(ed2(k), f);
      if (a != ipins && b != ipins) continue;
      if (aux_edinlines_(a, b, nlin, linep) != 0) continue;
      // Only two pairs fit. The count still goes on to 3, so that the test after the loops can see
      // the excess.
      if (nthrough < 2) {
        s.wipo[2 * nthrough] = a == ipins ? b : a;
        s.wipo[2 * nthrough + 1] = m.bfaho(hoslot(k), f);
      }
      ++nthrough;
    }
  }
  s.nwipo = nthrough;
  // A rim passes through ipins with two edges or not at all. Two plain edges, or one plain edge
  // with a line edge as the other, are accepted; a single plain edge without lines, or more than
  // two, is refused.
  if (s.nwipo > 2 || (s.nwipo == 1 && nlin == 0)) {
    if (iverb >= 1) kprint(" nwipo init fail, duplication of ho nodes coming", s.nwipo);
    ierro = 2;
    return;
  }
  if (s.nwipo >= 1 && iverb >= 1) {
    kprint("Point to insert belongs to nedges = ", s.nwipo);
    kprint("Against exterior vertices :", s.wipo[0], s.wipo[1], s.wipo[2], s.wipo[3]);
  }
  double nor[3];
  gnorfa_(back.surf.npoin, back.surf.coord, back.surf.faces.col(bgerm), nor);
  const int iref = back.surf.lfasu[bgerm];
  Cols<int> ext = s.ext();
  auto create = [&](int v) {
    aux_inserp2_createhonode_(m, back, s, bgerm, nor, iref, nextid, ipins, v, iverb - 1, ierro);
    // marp keeps the stamp on which the record marks are based. The driver decodes them after the
    // counter has moved on, when the current value would no longer serve.
    if (s.memflag == 0 && s.marp == 0) {
      s.marp = mark;
      if (iverb >= 1) kprint(" marp originally set to ", s.marp);
    }
    if (ierro != 0 && iverb >= 1) kprint("## aux_inserp2_createhonode error ", ierro);
    return s.memflag == 0 && ierro == 0;
  };
  // Each lgerh triple names a position in fasup, a vertex and a node. Its vertices receive their
  // records first, in the order given, and so come before those found along the rim.
  for (int i = 0; i < ngerh; ++i) {
    const int* g = lgerh + 3 * i;
    if (g[0] < 1 || g[0] > nfasup) {
      if (iverb >= 1) kprint(" invalid lgerh face:", g[0]);
      ierro = 4;
      finish();
      return;
    }
    const int ipoin = g[1];
    if (ipoin < 1 || ipoin > m.npoin || g[2] < 1 || g[2] > m.npoin) {
      if (iverb >= 1) kprint(" invalid lgerh ipoin or ipoho", ipoin, g[2]);
      ierro = 4;
      finish();
      return;
    }
    const int f = fasup[g[0] - 1];
    bool onb = false;
    for (int k = 1; k <= 3; ++k)
      if (on_boundary(m, f, k, mark) && (m.bface(ed1(k), f) == ipoin || m.bface(ed2(k), f) == ipoin)) onb = true;
    if (!onb && iverb >= 1) {
      kprint(" ## invalid lgerh, point on face is in interior edge");
      kprint("     (or it doesnt exist)");
    }
    // A mark above the stamp already belongs to a record, so the same vertex was listed twice.
    if (m.pmark[ipoin] > mark) {
      if (iverb >= 1) kprint(" duplicate vertex in lgerh");
      ierro = 5;
      finish();
      return;
    }
    if (!create(ipoin)) {
      finish();
      return;
    }
  }
  Cols<int> tri = s.tri(), ho = s.ho(), nei = s.nei();
  for (int l = 0; l < nfasup; ++l) {
    const int f = fasup[l];
    if (m.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      if (!on_boundary(m, f, k, mark)) continue;
      const int ip1 = m.bface(ed1(k), f), ip2 = m.bface(ed2(k), f);
      // A rim edge that ends at ipins would give a flat triangle with ipins twice. It becomes a
      // side of the star through its reused node instead.
      if (ip1 == ipins || ip2 == ipins) continue;
      // A line edge gets no triangle. Its place is taken by line edges to ipins, entered in the
      // hash further down.
      if (aux_edinlines_(ip1, ip2, nlin, linep) != 0) continue;
      if (s.nfopt + 1 > P2Star::kMfopt) {
        s.memflag = 2;
        finish();
        return;
      }
      const int t = ++s.nfopt;
      // The first triangle at a vertex creates the record, which stores t in row 3; the second
      // goes to row 4. A record made from lgerh still has 0 in row 3 and fills that first.
      // Comparing ext(1, r) with v rejects a mark that does not belong to this vertex.
      for (int v : {ip1, ip2}) {
        const int r = m.pmark[v] - mark;
        if (r > 0 && r <= s.npopt && ext(1, r) == v) {
          if (ext(3, r) == 0)
            ext(3, r) = t;
          else
            ext(4, r) = t;
        } else if (!create(v)) {
          finish();
          return;
        }
      }
      // Edge k lies opposite corner k, so putting ipins there and keeping both ends in their own
      // corners preserves the direction of the cavity triangle.
      tri(k, t) = ipins;
      tri(ed1(k), t) = ip1;
      tri(ed2(k), t) = ip2;
      nei(1, t) = nei(2, t) = nei(3, t) = 0;
      // The rim edge keeps its mid-edge node, so the curve still matches the triangle outside.
      ho(hoslot(k), t) = m.bfaho(hoslot(k), f);
      s.srcf[t - 1] = f;
      const int r1 = m.pmark[ip1] - mark, r2 = m.pmark[ip2] - mark;
      if (r1 <= 0 || r2 <= 0) {
        kprint(" proto_p2etoil2d error ipoex <= 0", std::min(r1, r2));
        ierro = 4;
        finish();
        return;
      }
      // The edge opposite ip2 joins ip1 to ipins and takes the node of ip1's record; the other
      // edge takes that of ip2. Both triangles beside a star edge read the same record and
      // therefore share its node.
      ho(hoslot(ed2(k)), t) = ext(2, r1);
      ho(hoslot(ed1(k)), t) = ext(2, r2);
    }
  }
  // New line edges: each chain of line edges gives the edges from its ends to ipins.
  {
    // A chain grows at both ends until no unused line edge fits, and an end that has reached ipins
    // stops. Edges 3-5 and 5-8 with ipins 9 form one chain and give 3-9 and 8-9. With ipins 5 they
    // stay two chains and give 3-5 and 5-8 again.
    bool used[P2CavHash::kMlist] = {};
    const int nl = std::min(nlin, P2CavHash::kMlist);
    for (int l0 = 0; l0 < nl; ++l0) {
      if (used[l0]) continue;
      used[l0] = true;
      int st = linep[2 * l0], en = linep[2 * l0 + 1];
      for (bool grew = true; grew;) {
        grew = false;
        for (int l = 0; l < nl; ++l) {
          if (used[l]) continue;
          const int a = linep[2 * l], b = linep[2 * l + 1];
          if (st != ipins && (a == st || b == st)) {
            st = a == st ? b : a;
          } else if (en != ipins && (a == en || b == en)) {
            en = a == en ? b : a;
          } else {
            continue;
          }
          used[l] = true;
          grew = true;
        }
      }
      int pairs[4], np = 0;
      if (st == ipins || en == ipins) {
        pairs[0] = st;
        pairs[1] = en;
        np = 1;
      } else {
        pairs[0] = st;
        pairs[1] = ipins;
        pairs[2] = en;
        pairs[3] = ipins;
        np = 2;
      }
      for (int e = 0; e < np; ++e) {
        const int a = std::min(pairs[2 * e], pairs[2 * e + 1]), b = std::max(pairs[2 * e], pairs[2 * e + 1]);
        int irec = 0, herr = 0;
        // The values 0 and -1 mark a new line edge: 0 tells the neighbour rebuild that nothing
        // lies across it, and -1 tells the driver to enter it in the global table as a line.
        am_addhshefr_(a, b, 0, -1, P2CavHash::kNhash, P2CavHash::kMlist, w.hash.nlist, w.hash.h(), w.hash.r(),
                      irec, herr);
        if (herr != 0) {
          if (iverb >= 1) kprint("## proto_p2etoil2d error adding edge (ip1,ip2,ierro) ", a, b, herr);
          ierro = herr + 10;
          finish();
          return;
        }
      }
    }
  }
  // Links between the new triangles across the new edges.
  if (iverb >= 1) kprint(" -- Build cavity neighbours, npopt = ", s.npopt);
  for (int k = 1; k <= s.npopt; ++k) {
    // The two triangles of a record meet along the edge from ip to ipins, so each is the other's
    // neighbour opposite its third corner. Numbers are local to the star, and 0 remains where a
    // record has one triangle.
    const int ip = ext(1, k), t1 = ext(3, k), t2 = ext(4, k);
    for (int side = 0; side < 2; ++side) {
      const int t = side == 0 ? t1 : t2, other = side == 0 ? t2 : t1;
      if (t < 1) continue;
      int pos = 0;
      for (int v = 1; v <= 3; ++v)
        if (tri(v, t) != ip && tri(v, t) != ipins) pos = v;
      if (pos == 0) {
        kprint(side == 0 ? " lpext problem in proto_etoil " : " lpext problem !!! ");
        kprint(" bface of first face", tri(1, t), tri(2, t), tri(3, t));
        kprint(" ipins = ", ipins);
        kprint(" ip    = ", ip);
        vardoa_internalexit_();
      }
      nei(pos, t) = other;
    }
  }
  finish();
  if (iverb >= 1) {
    kprint(" ---------------- proto_p2etoil2d end");
    kprint(" new faces:", s.nfopt);
  }
}

// ---------------------------------------------------------------------------------------------
// Neighbour rebuild.

void aux_makeneighs_(P2CavMesh& m, int nface0, const int* fsufl, int nfasup, const int* fasup, P2CavHash& hash,
                     int iverb, int& ierro) {
  // Expects the star to be appended at nface0+1..nface while the cavity triangles still hold their
  // old corners and links. Rim edges are hashed first; each side of a new triangle is then linked
  // through the hash or, if not found there, through the star's own table.
  ierro = 0;
  if (iverb >= 1) kprint("---------------- aux_makeneighs start");
  const int s = m.mark->fresh();
  for (int l = 0; l < nfasup; ++l) m.fmark[fasup[l]] = s;
  for (int l = 0; l < nfasup; ++l) {
    const int f = fasup[l];
    for (int k = 1; k <= 3; ++k) {
      const int g = m.fsufa(k, f);
      // Edges between two cavity triangles are left out. The driver later relies on this, taking a
      // cavity edge missing from the hash as interior.
      if (g > 0 && g <= m.nface && m.fmark[g] >= s) continue;
      const int a = m.bface(ed1(k), f), b = m.bface(ed2(k), f);
      int irec = 0, herr = 0;
      // The smaller end comes first, so both directions of an edge share a key. The record keeps
      // the outer triangle and the cavity triangle, in that order, and both are needed to undo the
      // links.
      am_addhshefr_(std::min(a, b), std::max(a, b), g, f, P2CavHash::kNhash, P2CavHash::kMlist, hash.nlist, hash.h(),
                    hash.r(), irec, herr);
      if (herr != 0) {
        if (iverb >= 1) {
          kprint("## aux_makeneighs error adding edge (ip1,ip2,ierro) ", a, b, herr);
          kprint("---------------- aux_makeneighs end");
        }
        ierro = 101;
        return;
      }
    }
  }
  // New triangles get a later stamp than the cavity, so that the last loop can still recognise
  // cavity triangles by equality with s.
  const int s2 = m.mark->fresh();
  for (int f = nface0 + 1; f <= m.nface; ++f) m.fmark[f] = s2;
  const Cols<const int> recs = hash.r();
  for (int f = nface0 + 1; f <= m.nface; ++f) {
    for (int k = 1; k <= 3; ++k) {
      const int a = m.bface(ed1(k), f), b = m.bface(ed2(k), f);
      int irec = 0, herr = 0;
      am_findhshefr_(std::min(a, b), std::max(a, b), P2CavHash::kNhash, hash.h(), recs, irec, herr);
      if (irec > 0) {
        // The outer triangle is 0 for a rim edge on the mesh border and for a new line edge, and
        // the new triangle then has no neighbour there.
        const int g = recs(4, irec);
        m.fsufa(k, f) = g;
        if (g > 0) {
          const int e = edge_of(m.bface.col(g), a, b);
          if (e == 0) {
            if (iverb >= 1) {
              kprint("## aux_makeneighs error, edge not in neighbour (2)");
              kprint("---------------- aux_makeneighs end");
            }
            ierro = 1;
            return;
          }
          // The first change made outside the cavity: the outer triangle now points to the star.
          // restore_outer_links reverses this when a later edge fails.
          m.fsufa(e, g) = f;
        }
        continue;
      }
      // An edge absent from the hash lies between two star triangles, so the local number is
      // shifted by nface0.
      const int j = fsufl[3 * (f - nface0 - 1) + (k - 1)];
      if (j > 0) {
        const int g = nface0 + j;
        m.fsufa(k, f) = g;
        const int e = edge_of(m.bface.col(g), a, b);
        if (e == 0) {
          if (iverb >= 1) {
            kprint("## aux_makeneighs error, edge not in neighbour (3):");
            kprint("---------------- aux_makeneighs end");
          }
          ierro = 3;
          return;
        }
        m.fsufa(e, g) = f;
      } else {
        m.fsufa(k, f) = 0;
      }
    }
  }
  // Cuts links that still lead back to a cavity triangle. Outer triangles already turned to the
  // star no longer name c and are left as they are.
  for (int l = 0; l < nfasup; ++l) {
    const int c = fasup[l];
    for (int k = 1; k <= 3; ++k) {
      const int g = m.fsufa(k, c);
      if (g <= 0 || g > m.nface) continue;
      for (int e = 1; e <= 3; ++e)
        if (m.fsufa(e, g) == c) {
          m.fsufa(e, g) = 0;
          if (iverb >= 1) kprint(" ## -> a hole was left in the cavity");
        }
      if (g <= nface0 && m.fmark[g] == s) m.fsufa(k, c) = 0;  // both sides of a link inside the cavity
    }
  }
  if (iverb >= 1) kprint("---------------- aux_makeneighs end");
}

// ---------------------------------------------------------------------------------------------
// The operator.

namespace pktopo {

// Puts back, in the triangles outside the cavity, the links that the neighbour rebuild pointed to
// the new triangles (the cavity triangle is attribute 2 of the hash record of the edge).
void restore_outer_links(P2CavMesh& m, int nface0, P2CavHash& hash) {
  // Works from the records of the rebuild, so the hash must not be emptied before it. Records of
  // new line edges have no outer triangle and are passed over.
  const Cols<const int> recs = hash.r();
  for (int r = 1; r <= hash.nlist; ++r) {
    const int g = recs(4, r), c = recs(5, r);
    if (g < 1 || g > nface0 || c < 1) continue;
    const int e = edge_of(m.bface.col(g), recs(1, r), recs(2, r));
    // Only a link that already points to a new triangle is put back, so this also works when the
    // rebuild stopped halfway.
    if (e != 0 && m.fsufa(e, g) > nface0) m.fsufa(e, g) = c;
  }
}


// Debug meshes (debug levels 1 and up only, where the copies are allowed): the listed triangles, or
// every live triangle for an empty list, as a two-dimensional P2 mesh.
void dump_tris(const char* name, const P2CavMesh& m, int n, const int* list) {
  std::vector<int> t, h, r;
  auto add = [&](int f) {
    // Dead triangles, whose first corner is 0, and indices outside the mesh are left out of the
    // file.
    if (f < 1 || f > m.nface || m.bface(1, f) <= 0) return;
    for (int k = 1; k <= 3; ++k) {
      t.push_back(m.bface(k, f));
      h.push_back(m.bfaho(k, f));
    }
    r.push_back(m.lfasu[f]);
  };
  if (list == nullptr) {
    for (int f = 1; f <= m.nface; ++f) add(f);
  } else {
    for (int i = 0; i < n; ++i) add(list[i]);
  }
  gmfwrtmshho_(name, 2, 2, m.npoin, 0, int(r.size()), m.coord, Cols<const int>(), Cols<const int>(),
               Vec1<const int>(), Cols<const int>(t.data(), 3), Cols<const int>(h.data(), 3),
               Vec1<const int>(r.data()));
}

void dump_new(const char* name, const P2CavMesh& m, int nface0) {
  std::vector<int> l;
  for (int f = nface0 + 1; f <= m.nface; ++f) l.push_back(f);
  dump_tris(name, m, int(l.size()), l.data());
}

// The costly consistency checks of the curved mesh; a fault ends the run (code 13).
void costly_checks(const P2CavMesh& m) {
  // Each link is tested from both sides: the neighbour must be live, point back, have the same two
  // ends on that edge and share its mid-edge node. The curved validity of the live triangles
  // follows.
  kprint(" ## costly debug on neighbours");
  dump_tris("cunit.meshb", m, 0, nullptr);
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) <= 0) continue;
    for (int i = 1; i <= 3; ++i) {
      const int g = m.fsufa(i, f);
      if (g <= 0 || g > m.nface) continue;
      const int a = m.bface(ed1(i), f), b = m.bface(ed2(i), f);
      if (m.bface(1, g) <= 0) {
        kprint(" ########## NEIGHBOUR IS A DEAD TRIANGLE");
        kprint(" iface, ifnei", f, g);
        kprint(" edge with nodes ", a, b);
        vardoa_internalexit_();
      }
      int ied2 = 0;
      for (int e = 1; e <= 3; ++e)
        if (m.fsufa(e, g) == f) ied2 = e;
      if (ied2 == 0) {
        kprint("###########  NEIGHBOURS WRONG AT ", f, g);
        kprint(" fsufa(iface) ", m.fsufa(1, f), m.fsufa(2, f), m.fsufa(3, f));
        kprint(" fsufa(ifnei) ", m.fsufa(1, g), m.fsufa(2, g), m.fsufa(3, g));
        vardoa_internalexit_();
      }
      const int c = m.bface(ed1(ied2), g), d = m.bface(ed2(ied2), g);
      if (!((a == c && b == d) || (a == d && b == c))) {
        kprint("########### Edges do not match !!!");
        kprint(" iface, ifnei", f, g);
        kprint(" fsufa(i,iface) = ", g);
        kprint(" fsufa(ied2,ifnei) = ", f);
        kprint(" bface iface at i    ", a, b);
        kprint(" bface ifnei at ied2 ", c, d);
        vardoa_internalexit_();
      }
      // Two triangles with the same ends but different nodes would follow different curves and
      // leave a gap or an overlap.
      if (m.bfaho(hoslot(i), f) != m.bfaho(hoslot(ied2), g)) {
        kprint("############ High order nodes do not correspond");
        vardoa_internalexit_();
      }
    }
  }
  kprint(" ## costly debug on quality");
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) <= 0) continue;
    double N[6];
    p2_jacob_coefs2d_(m.coord, m.bface, m.bfaho, f, 1, N);
    for (double c : N)
      if (c <= 1e-12) {
        kprint(" ############# NEGATIVE JACOBIAN ON FACE ", f);
        kprint(" ############# have coeffs ", N[0], N[1], N[2], N[3], N[4], N[5]);
        vardoa_internalexit_();
      }
  }
}

}  // namespace pktopo
using namespace pktopo;

// The order matters: star, append, node relocation, shape tests, metric, edge length, quality, a
// check of the tables, then links, edge table and commit. Failures up to the neighbour rebuild can
// be undone and return a code. Past that point the global table is changed, and the remaining
// faults end the run.
void proto_p2inser2d_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int ipins, int nfasup, const int* fasup,
                      int ngerh, const int* lgerh, int nline, int* linep, int* lineval, int ialwopt, int iverb,
                      double qref, double qtol, int iqchk, int allowance, int& ierro) {
  P2Star& s = w.star;
  const int npoin0 = m.npoin, nface0 = m.nface;
  w.nsaved = 0;
  // Undoes an attempt before the commit. The new triangles are dumped first, because resetting
  // nface makes them unreachable. Dropping the counts discards the appended points and triangles;
  // the metric of reused nodes has to be written back, as those lie below the old count.
  auto fail = [&](int code, const char* msg) {
    ierro = code;
    if (msg != nullptr && iverb >= 1) kprint(msg, code);
    if (iverb >= 1) dump_new("p2caverr.meshb", m, nface0);
    for (int i = 0; i < w.nsaved; ++i)
      for (int r = 0; r < 6; ++r) m.met(r + 1, w.saved[i]) = w.savmet[6 * i + r];
    m.npoin = npoin0;
    m.nface = nface0;
    if (iverb >= 2) costly_checks(m);
  };
  if (iverb >= 1) {
    kprint("--------------------------------------------------");
    kprint("proto_p2inser2d start ipins = ", ipins, " nfsup = ", nfasup, " nline =", nline);
    if (ialwopt != 0) kprint("always optimize");
    if (iqchk != 0) kprint("check quality decrease within tol");
    kprint("--------------------------------------------------");
  }
  if (iverb >= 2) {
    dump_tris("cuni0.meshb", m, 0, nullptr);
    dump_tris("p2cav0.meshb", m, nfasup, fasup);
  }
  // The hash is emptied once here. The star then adds its line edges, and the neighbour rebuild
  // adds the rim edges to the same table.
  am_inihshefr_(P2CavHash::kNhash, w.hash.nlist, w.hash.h());
  ierro = 0;
  int nextid = npoin0 + 1;
  proto_p2etoil2d_(m, back, w, nfasup, fasup, ngerh, lgerh, nline, linep, lineval, ipins, nextid, iverb - 1, 1,
                   1e-12, allowance, ierro);
  // memflag is tested ahead of ierro because lack of room leaves ierro at 0. The code is the flag
  // plus 121, so a full record table, flag 3, returns 124.
  if (s.memflag != 0) {
    kprint(" ## proto_p2inser2d memory insufficient (mpdel)");
    fail(s.memflag + 121, nullptr);
    return;
  }
  if (ierro > 0) {
    if (iverb >= 1) kprint("## proto_p2inser2d error proto_p2etoil2d ", ierro);
    fail(ierro, nullptr);
    return;
  }
  // Room is tested for the whole star before the first column is written. The code 123 is the one
  // that a full star triangle table gives as well, 2 + 121.
  if (nface0 + s.nfopt > m.mface) {
    kprint(" ## proto_p2inser2d memory insufficient (mpdel)");
    fail(123, nullptr);
    return;
  }
  const Cols<int> ext = s.ext();
  // Reused nodes keep their metric after a failure.
  for (int i = 0; i < s.nwipo && i < 2; ++i) {
    const int node = s.wipo[2 * i + 1];
    if (node < 1 || node > m.npoin) continue;
    // The metric step writes the node of each record, reused ones included, so the old six values
    // must be kept for fail.
    w.saved[w.nsaved] = node;
    for (int r = 0; r < 6; ++r) w.savmet[6 * w.nsaved + r] = m.met(r + 1, node);
    ++w.nsaved;
  }
  // Append the new triangles.
  m.nface = nface0 + s.nfopt;
  // Each new triangle inherits the reference of the cavity triangle whose rim edge it took. Its
  // neighbours stay 0 until the rebuild.
  for (int t = 1; t <= s.nfopt; ++t) {
    const int f = nface0 + t;
    for (int r = 1; r <= 3; ++r) {
      m.bface(r, f) = s.bfacl[3 * (t - 1) + r - 1];
      m.bfaho(r, f) = s.bfahl[3 * (t - 1) + r - 1];
    }
    for (int r = 4; r <= m.bface.ld(); ++r) m.bface(r, f) = 0;
    for (int r = 1; r <= m.fsufa.ld(); ++r) m.fsufa(r, f) = 0;
    m.lfasu[f] = m.lfasu[s.srcf[t - 1]];
  }
  if (iverb >= 2) dump_new("p2cav2.meshb", m, nface0);
  const Cols<const int> bf = m.bface, bh = m.bfaho;
  // Relocation runs on request, or as soon as one coefficient of one new triangle falls below its
  // bound. A star that is valid with its straight new edges otherwise keeps them.
  bool relocate = ialwopt != 0;
  for (int f = nface0 + 1; f <= m.nface && !relocate; ++f) {
    double N[6];
    p2_jacob_coefs2d_(m.coord, bf, bh, f, 1, N);
    const double bound = 1e-12 * p2_dblarea_(m.coord, bf, f);
    for (double c : N) relocate = relocate || c < bound;
  }
  if (relocate) {
    int itermax = 100, merr = 0;
    const double qpar[3] = {1.0, 1.0, 1.0};
    proto_movehonodes_(m, back, w, ipins, iverb - 1, 1e-12, itermax, 2, qpar, merr);
    if (merr > 0) {
      fail(merr + 40, "## proto_p2inser2d error optimlenp2cav ");
      return;
    }
  }
  // No new triangle nearer the singular limit than kP2JacobianFloor, unless the cavity already was.
  double cavity_ratio = 1.0;
  for (int i = 0; i < nfasup; ++i)
    if (fasup[i] >= 1 && m.bface(1, fasup[i]) > 0) cavity_ratio = std::min(cavity_ratio, p2_jacobian_ratio_(m.coord, bf, bh, fasup[i]));
  // A cavity that is already worse than the floor lowers it to its own worst ratio, so it can
  // still be replaced by something no worse. With a floor of 0.1 and a worst cavity ratio of 0.04,
  // new triangles pass from 0.04 upwards.
  const double ratio_floor = std::min(kP2JacobianFloor, cavity_ratio);
  for (int f = nface0 + 1; f <= m.nface; ++f) {
    double N[6];
    // The coefficients are computed again because the relocation may have moved the nodes since
    // the first test.
    p2_jacob_coefs2d_(m.coord, bf, bh, f, 1, N);
    const double A = p2_dblarea_(m.coord, bf, f);
    if (iverb >= 1) kprint(" iface = ", f);
    for (double c : N)
      if (c < 1e-12 * A) {
        fail(kP2InvalidExit, " ## proto_p2inser2d error : invalid exit cavity");
        return;
      }
    // The straight triangle too: the road writes the mesh without its mid-edge nodes at the end.
    int first = 0;
    if (p2_straight_invalid_(1, m.coord, Cols<const int>(bf.col(f), bf.ld()), 1, first) != 0) {
      fail(kP2FlatStraightExit, " ## proto_p2inser2d error : flat or turned straight triangle in the exit cavity");
      return;
    }
    if (p2_jacobian_ratio(N) < ratio_floor) {
      fail(kP2NearSingularExit, " ## proto_p2inser2d error : near-singular triangle in the exit cavity");
      return;
    }
    m.farea[f] = std::fabs(p2_triarea_(m.coord, bf, bh, f));
  }
  // Metric of the new nodes from the background surface.
  if (s.npopt > 0) {
    // The nodes are located again, since they may have moved after the star was built. Each search
    // starts from the triangle stored in the record.
    int e = 0;
    double nor[3] = {0, 0, 0};
    const int g0 = s.ifclbk[0];
    if (g0 < 1 || g0 > back.surf.nface) {
      e = 1;
      if (iverb >= 1) kprint(" ## aux_updatehocav error ifclbk invalid (1)");
    } else {
      gnorfa_(back.surf.npoin, back.surf.coord, back.surf.faces.col(g0), nor);
    }
    const int iref = e == 0 ? back.surf.lfasu[g0] : 0;
    for (int k = 1; k <= s.npopt && e == 0; ++k) {
      const int node = ext(2, k), germ = s.ifclbk[k - 1];
      if (node < 1) {
        e = 2;
        if (iverb >= 1) kprint(" ## aux_updatehocav error ipoin invalid");
        break;
      }
      if (germ < 1) {
        e = 3;
        if (iverb >= 1) kprint(" ## aux_updatehocav error ifclbk invalid (2)");
        break;
      }
      const double x[3] = {m.coord(1, node), m.coord(2, node), 0.0};
      int ifclo = 0, lerr = 0;
      double bary[3], copro[3], dist = 0.0;
      am_surloc1_(back.surf, *back.counter, back.stamp, x, nor, iref, germ, ifclo, bary, copro, dist, 0, lerr);
      if (lerr != 0 || ifclo < 1) {
        // Search faults are shifted by 3 to stay apart from the codes 1 to 3 above. With the 80
        // added below, a search without a code of its own returns 84.
        e = (lerr != 0 ? lerr : 1) + 3;
        kprint(" ## surloc error in aux_updatehocav", e);
        break;
      }
      const double sum = std::fabs(bary[0]) + std::fabs(bary[1]) + std::fabs(bary[2]);
      // Dividing by the sum of absolute values bounds the weights for a node outside the
      // background mesh: 1.2, -0.1, -0.1 becomes about 0.857, -0.071, -0.071. Inside a triangle
      // the sum is 1 and nothing changes.
      const double wts[3] = {bary[0] / sum, bary[1] / sum, bary[2] / sum};
      const int ip[3] = {back.surf.faces(1, ifclo), back.surf.faces(2, ifclo), back.surf.faces(3, ifclo)};
      interpmetlog_(3, ip, back.logmet, wts, m.met.col(node));
    }
    if (e != 0) {
      fail(e + 80, "## proto_p2inser2d error aux_updatehocav ");
      return;
    }
  }
  // No new edge through ipins that the collapse would take again.
  if (w.short_new_edge > 0.0)
    for (int f = nface0 + 1; f <= m.nface; ++f)
      for (int i = 1; i <= 3; ++i) {
        const int a = m.bface(ed1(i), f), b = m.bface(ed2(i), f);
        // Rim edges are not tested, as they existed before. The length uses the metric of both
        // ends and the curved node, so this must follow the metric step; a limit of 0 turns the
        // test off.
        if (a != ipins && b != ipins) continue;
        if (p2_edge_length_(m.coord, m.met, a, m.bfaho(hoslot(i), f), b) > w.short_new_edge) continue;
        fail(kP2ShortNewEdgeExit, " ## proto_p2inser2d error : short new edge through the inserted point");
        return;
      }
  // Quality.
  for (int f = nface0 + 1; f <= m.nface; ++f) {
    const double q = p2_triqualaniso_(m.nface, bf, bh, m.coord, m.met, f, 1, 0, 0, 0, 2);
    m.fqual[f] = q;
    // A larger value means a worse triangle. With qref 2 and qtol 1.5, anything above 3 is
    // refused.
    if (iqchk != 0 && q > qtol * qref) {
      if (iverb >= 1) kprint(" ## proto_p2inser2d error : too high quality", q, qtol * qref);
      fail(96, "## proto_p2inser2d error aux_updatehocav ");
      return;
    }
  }
  // The edge table changes are checked before anything changes.
  for (int k = 1; k <= s.npopt; ++k) {
    const int f = nface0 + ext(3, k);
    // A record without a triangle, such as an lgerh vertex that no usable rim edge reached, would
    // give no edge to enter in the table.
    if (ext(3, k) < 1) {
      fail(114, "## proto_p2inser2d error aux_updatehocav ");
      return;
    }
    int e = 0;
    for (int i = 1; i <= 3 && e == 0; ++i)
      if (m.bfaho(hoslot(i), f) == ext(2, k)) e = i;
    // The edge is found through its node. This must succeed here, because the update below repeats
    // the search and uses e as an index without testing it.
    if (e == 0) {
      fail(115, "## proto_p2inser2d error aux_updatehocav ");
      return;
    }
  }
  // Interior edges of the cavity: removed unless the star rebuilds them (ipins to a record's vertex).
  auto kept = [&](int a, int b) {
    // An edge survives when it joins ipins to a vertex with a star record. The record number is
    // the mark minus marp, and ext(1, r) confirms that the mark really belongs to v.
    if (a != ipins && b != ipins) return false;
    const int v = a == ipins ? b : a;
    const int r = m.pmark[v] - s.marp;
    return s.marp > 0 && r >= 1 && r <= s.npopt && ext(1, r) == v;
  };
  {
    // This must run before the rebuild, which cuts the links between cavity triangles that the
    // loop follows.
    const int st = m.mark->fresh();
    for (int l = 0; l < nfasup; ++l) m.fmark[fasup[l]] = st;
    for (int l = 0; l < nfasup; ++l) {
      const int f = fasup[l];
      // A visited triangle loses its stamp, so its neighbour later skips the shared edge and each
      // interior edge is looked up once.
      m.fmark[f] = st - 1;
      for (int i = 1; i <= 3; ++i) {
        const int g = m.fsufa(i, f);
        if (g <= 0 || g > nface0 || m.fmark[g] < st) continue;
        const int a = m.bface(ed1(i), f), b = m.bface(ed2(i), f);
        if (kept(a, b)) continue;
        if (m.edges != nullptr && vardoa_findHash3Table(m.edges, std::min(a, b), std::max(a, b)) == nullptr) {
          kprint(" ## aux_updatehocav error gloremhashefr failed");
          vardoa_internalexit_();
        }
      }
    }
  }
  // Neighbours.
  int nerr = 0;
  aux_makeneighs_(m, nface0, s.fsufl, nfasup, fasup, w.hash, iverb - 1, nerr);
  // The rebuild may already have turned some outer triangles to the star; these links go back
  // before the star is dropped.
  if (nerr > 0) {
    restore_outer_links(m, nface0, w.hash);
    fail(nerr + 100, "## proto_p2inser2d error aux_makeneighs ");
    return;
  }
  // Global edge table: the new edges, then the interior edges of the cavity.
  const Cols<const int> recs = w.hash.r();
  for (int k = 1; k <= s.npopt; ++k) {
    const int f = nface0 + ext(3, k);
    int e = 0;
    for (int i = 1; i <= 3 && e == 0; ++i)
      if (m.bfaho(hoslot(i), f) == ext(2, k)) e = i;
    const int a = m.bface(ed1(e), f), b = m.bface(ed2(e), f);
    const int i1 = std::min(a, b), i2 = std::max(a, b);
    int irec = 0, herr = 0;
    am_findhshefr_(i1, i2, P2CavHash::kNhash, w.hash.h(), recs, irec, herr);
    // The -1 stored by proto_p2etoil2d_ marks a new line edge. Other star edges are entered with
    // type 0 and reference 0.
    int type = irec > 0 && recs(5, irec) == -1 ? 1 : 0, ref = 0;
    if (i1 < 1) {
      kprint(" fatal error trying to add invalid point", i1, i2);
      vardoa_internalexit_();
    }
    // A new line edge carries the type and the line reference of the line edge it replaces, the
    // one of the cavity that shares its end outside the inserted point.
    if (type != 0 && m.edges != nullptr)
      for (int l = 0; l < nline; ++l) {
        const int p = linep[2 * l], q = linep[2 * l + 1];
        const int end = i1 == ipins ? i2 : i1;
        if (p != end && q != end) continue;
        // The old line edge must still be in the table for its type and reference to be read,
        // which is why line edges are removed only after this loop.
        const Hash3Item* was = p > 0 && q > 0 ? vardoa_findHash3Table(m.edges, std::min(p, q), std::max(p, q)) : nullptr;
        if (was == nullptr || was->typ == 0) continue;
        type = was->typ;
        ref = was->ref;
        break;
      }
    int aerr = 0;
    if (m.edges != nullptr) hashefr_add(m.edges, i1, i2, type, ref, aerr);
    if (aerr == 1) {
      kprint(" ## aux_updatehocav error gloaddhashefr failed (mem)", 1);
      vardoa_internalexit_();
    }
  }
  {
    // Interior edges of the cavity: those of its triangles that the neighbour rebuild did not enter
    // in the local hash as cavity-boundary edges (all of them were checked to be in the table).
    for (int l = 0; l < nfasup; ++l) {
      const int f = fasup[l];
      for (int i = 1; i <= 3; ++i) {
        const int a = m.bface(ed1(i), f), b = m.bface(ed2(i), f);
        int irec = 0, herr = 0;
        am_findhshefr_(std::min(a, b), std::max(a, b), P2CavHash::kNhash, w.hash.h(), recs, irec, herr);
        // Edges in the local hash are rim edges or new line edges, and neither may be removed
        // here.
        if (irec > 0) continue;
        if (kept(a, b)) {
          if (iverb >= 2) kprint("edge unmoved must not be removed", a, b);
          continue;
        }
        // An interior edge comes up from both of its triangles; the second time it has left the
        // table and is skipped.
        if (m.edges == nullptr || vardoa_findHash3Table(m.edges, std::min(a, b), std::max(a, b)) == nullptr) continue;
        if (iverb >= 2) kprint(" removing edge ", std::min(a, b), std::max(a, b));
        int rec[4], rerr = 0;
        hashefr_rem(m.edges, std::min(a, b), std::max(a, b), rec, rerr);
      }
    }
    // The line edges of the cavity that no new triangle keeps (split at the inserted point, or
    // joined through it) leave the table: the new line edges took their place.
    for (int l = 0; l < nline && m.edges != nullptr; ++l) {
      const int a = linep[2 * l], b = linep[2 * l + 1];
      if (a < 1 || b < 1) continue;
      bool kept_edge = false;
      // A line edge that is still a side of a new triangle remains in use, for instance when ipins
      // was already one of its ends.
      for (int f = nface0 + 1; f <= m.nface && !kept_edge; ++f)
        kept_edge = edge_of(m.bface.col(f), a, b) != 0;
      // The loop runs over the original nline, so an edge that was given twice or moved while
      // squeezing the list can appear again. The lookup then finds nothing and passes on.
      if (kept_edge || vardoa_findHash3Table(m.edges, std::min(a, b), std::max(a, b)) == nullptr) continue;
      if (iverb >= 2) kprint(" removing line edge ", std::min(a, b), std::max(a, b));
      int rec[4], rerr = 0;
      hashefr_rem(m.edges, std::min(a, b), std::max(a, b), rec, rerr);
    }
    m.mark->fresh();
  }
  // Commit.
  for (int l = 0; l < nfasup; ++l) {
    // A first corner of 0 marks a triangle as dead. This has to wait until here, because the edge
    // removal above still reads the corners of the cavity.
    m.bface(1, fasup[l]) = 0;
    m.fqual[fasup[l]] = -1.0;
  }
  for (int i = 0; i < s.npdel; ++i) {
    const int p = s.lpdel[i];
    if (p < 1 || p > m.npoin) {
      kprint(" ## LPDEL IS WRONG ");
      vardoa_internalexit_();
    }
    m.germ[p] = 0;
  }
  for (int f = nface0 + 1; f <= m.nface; ++f) {
    m.fmark[f] = 0;
    for (int v = 1; v <= 3; ++v) {
      m.pmark[m.bface(v, f)] = 0;
      // The vertices may have pointed to a cavity triangle that is now dead, so each takes a live
      // one. A vertex shared by several new triangles ends with the last of them.
      m.germ[m.bface(v, f)] = f;
      m.pmark[m.bfaho(v, f)] = 0;
    }
  }
  ierro = 0;
  if (iverb >= 1) {
    kprint("--------------------------------------------------");
    kprint("proto_p2inser2d end nfac0 = ", nface0, " nface = ", m.nface, " nnewfa = ", m.nface - nface0);
    kprint("--------------------------------------------------");
  }
  if (iverb >= 2) costly_checks(m);
}
