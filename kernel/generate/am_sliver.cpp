/*
 * Judges, trims and grows cavities around a point by joining outer cavity faces to it and
 * measuring the tetrahedra that result, and swaps slivers and boundary diagonals out of the mesh.
 * The functions that walk cavity faces first stamp the listed tetrahedra in c.lelem with a fresh
 * counter value; a neighbour without that value lies outside. am_remsliver_ repeats rounds of
 * scan, generic swap and re-flagging. swapfrsliver_ stands apart: it changes two triangles, their
 * adjacency, the edge table and the references from tetrahedra together, and ends the run if they
 * disagree.
 */
#include "kernel/generate/am_sliver.hpp"

#include <algorithm>
#include <array>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_mshgen.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Tetrahedron t with its vertex k replaced by ip (the orientation of t).
std::array<int, 4> with_apex(Cols<const int> tets, int t, int k, int ip) {
  std::array<int, 4> v{tets(1, t), tets(2, t), tets(3, t), tets(4, t)};
  // Keeping the slot keeps the orientation: the volume has the sign of t's own when ip is on the
  // same side of face k as the vertex it replaces. (7, 8, 9, 10) with k = 2 and ip = 20 becomes
  // (7, 20, 9, 10).
  v[std::size_t(k - 1)] = ip;
  return v;
}

// Slot k is left out because with_apex has just put ip there. A hit elsewhere means that ip lies
// on face k, and the joined tetrahedron would list it twice and have no volume; both callers skip
// such faces.
bool holds(const std::array<int, 4>& v, int k, int ip) {
  for (int i = 0; i < 4; ++i)
    if (i != k - 1 && v[std::size_t(i)] == ip) return true;
  return false;
}

// Quality of a new tetrahedron; false for a quality error or a volume not above 0.
bool new_tet(const CavMesh& c, const std::array<int, 4>& v, double& qua, double& hgt) {
  double vol = 0.0;
  int iflag = 0;
  qualtet0_(v[0], v[1], v[2], v[3], Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6), vol, qua, hgt,
            iflag, 1, -1.0);
  return iflag == 0 && vol > 0.0;
}

}  // namespace

void am_cavqmax0_(CavMesh& c, const int* insiopt, const double* insropt, StampCounter& counter, int nesup,
                  Vec1<const int> elsup, int ip, double& qworst, double& hmin2, int& ierr) {
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  const Vec1<int> st(c.lelem);
  const int s = counter.fresh();
  for (int i = 1; i <= nesup; ++i) st[elsup[i]] = s;
  qworst = 0.0, hmin2 = 1e30, ierr = 0;
  for (int i = 1; i <= nesup; ++i) {
    const int t = elsup[i];
    for (int k = 1; k <= 4; ++k) {
      const int nb = vois(k, t);
      if (nb > 0 && st[nb] == s) continue;
      const std::array<int, 4> v = with_apex(tets, t, k, ip);
      if (holds(v, k, ip)) continue;
      int flag = 0, n33 = 0, n42 = 0;
      // The test runs on a mesh of one element made of v, with a local flag, so the mesh's own
      // flags stay untouched. Only the 4-2 count rejects; 3-3 slivers pass.
      am_flagsliver_(0, insiopt, insropt, 3, 4, c.npoin, 1, c.coord, v.data(), &flag, n33, n42, 1, 1);
      double q = 0.0, h = 0.0;
      if (n42 > 0 || !new_tet(c, v, q, h)) {
        ierr = 1, qworst = 1e30, hmin2 = 0.0;
        return;
      }
      qworst = std::max(qworst, q), hmin2 = std::min(hmin2, h);
    }
  }
}

void am_cavqmax_(CavMesh& c, StampCounter& counter, int nfirst, int& nlast, Vec1<const int> elsup, int ip,
                 double& hmin2, double& qworst, int& ierr) {
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  const Vec1<int> st(c.lelem);
  ierr = 0;
  int best = 0;
  double bq = 0.0, bh = 0.0;
  const int last = nlast;
  for (int n = std::max(nfirst, 1); n <= last; ++n) {
    // Each prefix has its own outer faces: a face shared by the second and third tetrahedron is
    // outer for n = 2 and inner for n = 3. The new stamp forgets the former prefix without
    // clearing the array.
    const int s = counter.fresh();
    for (int i = 1; i <= n; ++i) st[elsup[i]] = s;
    bool valid = true;
    // Restarted for each n, so after the loop they describe the last prefix examined, which need
    // not be the one returned in nlast. With nfirst above nlast they are not written at all.
    qworst = 0.0, hmin2 = 1e30;
    for (int i = 1; i <= n && valid; ++i) {
      const int t = elsup[i];
      for (int k = 1; k <= 4 && valid; ++k) {
        const int nb = vois(k, t);
        if (nb > 0 && st[nb] == s) continue;
        const std::array<int, 4> v = with_apex(tets, t, k, ip);
        if (holds(v, k, ip)) continue;
        double q = 0.0, h = 0.0;
        valid = new_tet(c, v, q, h);
        qworst = std::max(qworst, q), hmin2 = std::min(hmin2, h);
      }
    }
    if (!valid) continue;
    if (best == 0 || qworst < bq || (qworst == bq && hmin2 >= bh)) best = n, bq = qworst, bh = hmin2;
  }
  nlast = best;
}

void am_cavdelqmax_(int n, Vec1<const int> list, Vec1<const double> values, double& vmax, int& pos) {
  // pos counts in list, not in values: entries with values 3, 7, 7 give vmax 7 and pos 2, as the
  // strict comparison keeps the first. list[1] is read whatever n is, so it must exist.
  pos = 1;
  vmax = values[list[1]];
  for (int i = 2; i <= n; ++i)
    if (values[list[i]] > vmax) vmax = values[list[i]], pos = i;
}

void am_lrempoi_(CavMesh& c, StampCounter& counter, int nesup, Vec1<const int> elsup, int ip, int mrem, int& nrem,
                 Vec1<int> lrem) {
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  const Vec1<int> st(c.lelem), ps(c.pmark);
  const int s = counter.fresh();
  for (int i = 1; i <= nesup; ++i) st[elsup[i]] = s;
  for (int i = 1; i <= nesup; ++i) {
    const int t = elsup[i];
    for (int k = 1; k <= 4; ++k) {
      const int nb = vois(k, t);
      if (nb > 0 && st[nb] == s) continue;
      // Vertices of outer faces survive the cavity; stamping them first leaves only the interior
      // ones for the walk below.
      for (int j = 0; j < 3; ++j) ps[tets(kTetFace[k - 1][j], t)] = s;
    }
  }
  ps[ip] = s;
  // nrem is not reset, so the caller sets its start value. Walking backwards takes the vertices of
  // the last tetrahedra added first, which matters when mrem cuts the list short.
  for (int i = nesup; i >= 1 && nrem < mrem; --i)
    for (int j = 1; j <= 4 && nrem < mrem; ++j) {
      const int v = tets(j, elsup[i]);
      if (ps[v] == s) continue;
      ps[v] = s;
      lrem[++nrem] = v;
    }
}

void quaselvo1_(CavMesh& c, StampCounter& counter, int ip, int mesup, int& nesup, Vec1<int> elsup, int& ierr) {
  const Cols<const int> tets(c.intmat, 4), vois(c.esuel, 4);
  const Vec1<int> st(c.lelem);
  const int s = counter.fresh();
  for (int i = 1; i <= nesup; ++i) st[elsup[i]] = s;
  ierr = 0;
  // Each sweep looks only at the tetrahedra the previous one added; a face refused once is not
  // tried again from the same side.
  int first = 1;
  for (int sweep = 1; sweep <= 5; ++sweep) {
    const int last = nesup;
    for (int i = first; i <= last; ++i) {
      const int e = elsup[i];
      for (int k = 1; k <= 4; ++k) {
        const int h = vois(k, e);
        if (h <= 0 || st[h] == s) continue;
        double q1 = 0.0, h1 = 0.0;
        bool add = !new_tet(c, with_apex(tets, e, k, ip), q1, h1);
        if (!add) {
          int notbetter = 0;
          bool bad = false;
          for (int j = 1; j <= 4 && !bad; ++j) {
            const int n = vois(j, h);
            if (n <= 0 || n == e || st[n] == s) continue;
            double q2 = 0.0, h2 = 0.0;
            if (!new_tet(c, with_apex(tets, h, j, ip), q2, h2)) bad = true;
            else notbetter += q2 >= q1;
          }
          // A tie counts against h: with q1 = 5, other faces at 3 and 4 let it join, 3 and 5 do
          // not. If every other face was skipped above, nothing counts against h and it joins.
          add = !bad && notbetter == 0;
        }
        if (!add) continue;
        if (nesup >= mesup) {
          ierr = 1;
          return;
        }
        st[h] = s;
        elsup[++nesup] = h;
      }
    }
    if (nesup == last) return;
    first = last + 1;
  }
}

int swapfrsliver_(msh* mesh, CavMesh& c, int ip1, int ip2, int ielem) {
  const Cols<int> tets(c.intmat, 4), vois(c.esuel, 4), tri(c.bface, 4), nei(c.fsufa, 4);
  auto has_edge = [&](int f) {
    int n = 0;
    for (int k = 1; k <= 3; ++k) n += tri(k, f) == ip1 || tri(k, f) == ip2;
    return n == 2;
  };
  // the boundary faces of ielem and of its neighbours that hold the edge
  std::array<int, 5> around{ielem, 0, 0, 0, 0};
  for (int k = 1; k <= 4; ++k) around[std::size_t(k)] = vois(k, ielem) > 0 ? vois(k, ielem) : 0;
  int found[3] = {0, 0, 0}, nfound = 0;
  for (const int t : around) {
    if (t <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      // A negative neighbour is a boundary triangle with its sign changed: -12 stands for triangle
      // 12.
      const int f = -vois(k, t);
      if (f <= 0 || !has_edge(f) || f == found[0] || f == found[1]) continue;
      // Further hits are counted but not stored, so the test for exactly two still sees them and
      // found cannot overflow.
      if (nfound < 3) found[nfound] = f;
      ++nfound;
    }
  }
  if (nfound != 2) {
    kline("  ## ERROR: SWAPFRQ :NO BOUDARY FACE ");
    kline("  ATTEACHED TO TET OR NEIGH.");
    kprint("  CANNOT SWAP(FRQ) EDGE ", ip1, ip2);
    kprint("  TET ", ielem, tets(1, ielem), tets(2, ielem), tets(3, ielem), tets(4, ielem));
    for (int k = 1; k <= 4; ++k)
      if (vois(k, ielem) > 0) kprint("  VOI ", vois(k, ielem));
    for (int i = 0; i < std::min(nfound, 3); ++i) {
      const int f = found[i];
      kprint("  Fac  = [", tri(1, f), tri(2, f), tri(3, f), "] num ", f, " att. to ", tri(4, f));
    }
    return 1;
  }
  const int f1 = found[0], f2 = found[1];
  // the local edge of f1 opposite its third vertex, and the neighbour across it
  int k1 = 0;
  for (int k = 1; k <= 3; ++k)
    if (tri(k, f1) != ip1 && tri(k, f1) != ip2) k1 = k;
  if (nei(k1, f1) != f2) {
    kprint("  ## ERROR: SWAPFRQ: WRONG FACE FOUND IFACE2 ", f2);
    kprint("   FOUND FACE IS ", nei(k1, f1));
    kprint("   bface ", tri(1, f1), tri(2, f1), tri(3, f1));
    vardoa_internalexit_();
  }
  int k2 = 0;
  for (int k = 1; k <= 3; ++k)
    if (tri(k, f2) != ip1 && tri(k, f2) != ip2) k2 = k;
  const int a = tri(k1, f1), b = tri(k2, f2);
  const int u = tri(kTriEdge[k1 - 1][0], f1), v = tri(kTriEdge[k1 - 1][1], f1);  // f1 = (u, v, a) in its order
  int efound = 0, etype = 0;
  glofndhashefr_(mesh, std::min(a, b), std::max(a, b), efound, etype);
  // Up to here the data was only read, so this return leaves the mesh as it was. From the removal
  // below on, each failure ends the run, as the tables would be half changed.
  if (efound != 0) return 4;
  int rec[4] = {0, 0, 0, 0}, ierr = 0;
  gloremhashefr_(mesh, std::min(u, v), std::max(u, v), rec, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: SWAPFRSLIVER: CANNOT REMOVE EGE", ierr);
    kprint("  EDGE ", u, v);
    vardoa_internalexit_();
  }
  const int nrec[4] = {a, b, rec[2], rec[3]};
  glovaddhashefr_(mesh, nrec, ierr);
  if (ierr != 0) {
    kline("  ## ERROR: SWAPFRSLIVER: CANNOT ADD EDGE");
    kprint("  EDGE ", a, b);
    vardoa_internalexit_();
  }
  // the outer neighbours: of f1 across (v, a) and (a, u), of f2 across (u, b) and (b, v)
  auto across = [&](int f, int p, int q) {
    for (int k = 1; k <= 3; ++k) {
      const int e1 = tri(kTriEdge[k - 1][0], f), e2 = tri(kTriEdge[k - 1][1], f);
      if ((e1 == p && e2 == q) || (e1 == q && e2 == p)) return nei(k, f);
    }
    return 0;
  };
  // Read before tri and nei are overwritten, since across searches the old triangles. For example
  // f1 = (1, 2, 3) and f2 = (2, 1, 4) with edge 1-2 give u = 1, v = 2, a = 3, b = 4, and become
  // (3, 1, 4) and (4, 2, 3), both keeping their sense of rotation.
  const int nva = across(f1, v, a), nau = across(f1, a, u), nub = across(f2, u, b), nbv = across(f2, b, v);
  // new f1 = (a, u, b), new f2 = (b, v, a)
  tri(1, f1) = a, tri(2, f1) = u, tri(3, f1) = b;
  tri(1, f2) = b, tri(2, f2) = v, tri(3, f2) = a;
  nei(1, f1) = nub, nei(2, f1) = f2, nei(3, f1) = nau;  // opposite a: (u, b); opposite u: (b, a); opposite b: (a, u)
  nei(1, f2) = nva, nei(2, f2) = f1, nei(3, f2) = nbv;  // opposite b: (v, a); opposite v: (a, b); opposite a: (b, v)
  auto relink = [&](int g, int from, int to) {
    if (g <= 0) return;
    for (int k = 1; k <= 3; ++k)
      if (nei(k, g) == from) nei(k, g) = to;
  };
  // Only these two change sides: (u, b) moves from f2 to f1 and (v, a) from f1 to f2. The
  // triangles across (a, u) and (b, v) keep the neighbour they had.
  relink(nub, f2, f1), relink(nva, f1, f2);
  qualfa_(f1, f1, Cols<const int>(c.bface, 4), Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6),
          Vec1<double>(c.facare), Vec1<double>(c.facqua), 1);
  qualfa_(f2, f2, Cols<const int>(c.bface, 4), Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6),
          Vec1<double>(c.facare), Vec1<double>(c.facqua), 1);
  // the boundary faces of the tetrahedra around take the new triangle of their three vertices
  auto same = [&](int t, int k, int f) {
    int n = 0;
    for (int j = 0; j < 3; ++j) {
      const int p = tets(kTetFace[k - 1][j], t);
      n += p == tri(1, f) || p == tri(2, f) || p == tri(3, f);
    }
    return n == 3;
  };
  // Only the references move here. The tetrahedra must already have the new triangles among their
  // faces; a face that matches neither ends the run.
  for (const int t : around) {
    if (t <= 0 || tets(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int f = -vois(k, t);
      if (f != f1 && f != f2) continue;
      if (same(t, k, f)) continue;
      const int g = f == f1 ? f2 : f1;
      if (same(t, k, g)) {
        vois(k, t) = -g;
        tri(4, g) = t;
        continue;
      }
      kline("  ## ERROR: SWAPFRSLIVER: CANNOT ASSIGN ");
      kline("  A BOUNDARY FACE ");
      kprint("  Tet ", t, "Face num. ", k);
      kprint("  Tet  = [", tets(1, t), tets(2, t), tets(3, t), tets(4, t), "], num ", t);
      kprint("  Voi  = [", vois(1, t), vois(2, t), vois(3, t), vois(4, t), "]");
      kprint("  Fac  = [", tri(1, f1), tri(2, f1), tri(3, f1), "]", tri(1, f2), tri(2, f2), tri(3, f2));
      const int is1 = tets(kTetFace[k - 1][0], t), is2 = tets(kTetFace[k - 1][1], t), is3 = tets(kTetFace[k - 1][2], t);
      kprint(" TODO : QUADRATIC SEARCH IN THE LIST OF FACE", " is1,is2,is3 ", is1, is2, is3);
      for (int h = 1; h <= c.nface; ++h) {
        int n = 0;
        for (int j = 1; j <= 3; ++j) n += tri(j, h) == is1 || tri(j, h) == is2 || tri(j, h) == is3;
        if (n == 3) {
          kprint(" Found !", h);
          break;
        }
      }
      vardoa_internalexit_();
    }
  }
  for (const int t : around) {
    if (t <= 0 || tets(1, t) <= 0) continue;
    int cerr = 0;
    chkvoi2_("SWAPFRQ", c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3), Cols<const int>(c.intmat, 4),
             Cols<const int>(c.esuel, 4), Cols<const int>(c.bface, 4), Cols<const int>(c.fsufa, 4),
             Vec1<const int>(c.lfasu), t, cerr);
    if (cerr != 0) {
      kprint(" ## ERROR: SWAPFRQ: WRONG TOPOLOGY ON OUTPUT: iface1,iface2 ", f1, f2, " ipoi1 ", ip1, " ipoi2 ", ip2);
      vardoa_internalexit_();
    }
  }
  return 0;
}

void am_remsliver_(msh* mesh, CavMesh& c, int* insiopt, double* insropt, Vec1<int> base, LazyArray<int>& sliver,
                   int nflag, Vec1<int> flags, std::vector<int>& created, CavWork& w) {
  for (int i = 1; i <= nflag; ++i) flags[i] = 1;
  // Flags are written at the numbers of tetrahedra still to be created, which can go up to melem,
  // so the room is made before the first swap.
  sliver.grow(std::size_t(std::max(c.melem, 1)));
  std::vector<int> elsup(kSwapCav + 1), fasup(kSwapCav + 1), best(kSwapCav + 1), listed;
  CavLists cav{kSwapCav, 0, elsup.data() + 1, kSwapCav, 0, fasup.data() + 1};
  const Cols<const int> tets(c.intmat, 4);
  int removed = 0;
  for (int round = 1; round <= 11; ++round) {
    listed.clear();
    double qmin = 1e30;
    for (int e = 1; e <= c.nelem; ++e) {
      if (tets(1, e) <= 0) continue;
      qmin = std::min(qmin, c.vele1[e - 1]);
      if (sliver[std::size_t(e - 1)] == 1) listed.push_back(e);
    }
    kprint(int(listed.size()), " sliver elements ", qmin);
    if (listed.empty()) break;
    int nok = 0;
    for (const int e : listed) {
      // The list was taken before the round's swaps, and an earlier one may have deleted e.
      if (tets(1, e) <= 0) continue;
      inssetqemax_(0, insiopt, insropt, -1.0);
      const int nelem0 = c.nelem;
      int ipair[2] = {0, 0}, ierr = 0, ifull = 0;
      am_swapgen_(c, 10, insiopt, insropt, -1.0, e, cav, best.data(), ipair, ierr, ifull, w);
      kprint(" 4-2 swapgen ", ierr, " nesup ", c.nelem - nelem0);
      // If still live, e keeps its flag and is listed again next round, provided some other swap
      // of this round succeeded.
      if (ierr != 0) continue;
      removed += ipair[1];
      ++nok;
      int n33 = 0, n42 = 0;
      am_flagsliver_(0, insiopt, insropt, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, sliver.data(), n33, n42,
                     nelem0 + 1, c.nelem);
      // Germs are moved to the new tetrahedra because the old ones may be gone. created is never
      // pruned here, so it can hold tetrahedra that a later swap deleted.
      for (int t = nelem0 + 1; t <= c.nelem; ++t) {
        for (int i = 1; i <= 4; ++i) base[tets(i, t)] = t;
        created.push_back(t);
      }
    }
    kprint(nok, " re-inserted ", 0, " rejected ", removed, " removed ");
    if (nok == 0) break;
  }
  histelmqua_(c.nelem, Vec1<const double>(c.vele1), tets);
  int n33 = 0, n42 = 0;
  // A separate array takes the census flags, so those in sliver stay as the rounds left them.
  std::vector<int> census(std::size_t(std::max(c.nelem, 1)), 0);
  am_flagsliver_(0, insiopt, insropt, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, census.data(), n33, n42, 1, c.nelem);
  kprint(n33, " 3-3 slivers ");
  kprint(n42, " 4-2 slivers ");
  if (!gmfwrtmshgeo_(mesh, "box-std.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3), tets,
                     Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi, Cols<const int>(c.bconi, 6)))
    gmf_debug_unwritten("box-std.meshb");
}
