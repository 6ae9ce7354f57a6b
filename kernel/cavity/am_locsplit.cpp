#include "kernel/cavity/am_locsplit.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

void neighbour_report(Cols<const int> intmat, Cols<const int> esuel, int t, int n) {
  kline("  ## ERROR: NEWPTOVEMET2: INVALID TET NEIG. DATA BASE (INTERNAL ERROR)");
  kline("  UN-SYMMETRIC DATA BASE ");
  for (const int e : {t, n}) {
    kprint("  TETR =[", intmat(1, e), intmat(2, e), intmat(3, e), intmat(4, e), "], NUM =", e);
    kprint("  NEIG =[", esuel(1, e), esuel(2, e), esuel(3, e), esuel(4, e), "]");
  }
}

}  // namespace

void newptovemet2_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b, int mesup,
                   int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort) {
  nesup = 0;
  iopen = 0;
  ierr = 0;
  if (m.npoin >= m.mpoin) {
    ierr = 1;
    iabort = 1;
    return;
  }
  iabort = 0;
  Vec1<int> shell(w.shell.data()), ledg(w.ledg.data());
  int nsh = 0, st[2], sf[2];
  shell3_(m.intmat, m.esuel, m.emark, *m.kmark, ipoi1, ipoi2, ielem, kSplitShell, nsh, shell, ledg, ierr, 1, iopen,
          st, sf);
  if (ierr != 0) {
    ierr = 1;
    return;
  }
  if (iopen == 1) {
    ierr = 2;
    return;
  }
  if (m.nelem + nsh > m.melem) {
    ierr = 1;
    iabort = 1;
    return;
  }
  if (2 * nsh > kSplitShell) {
    kprint("  ## ERROR: NEWPTOVEMET2: INCREASE MSHELL", kSplitShell);
    kprint("  NEW ELEMENTS NOT ADDED TO LIST NBR. = ", 2 * nsh);
    ierr = 1;
    return;
  }
  if (b.nfroz > 0)
    for (int i = 1; i <= nsh; ++i)
      if (b.efroz[shell[i]] > 0) {
        ierr = 3;
        return;
      }
  // the new vertex, not yet counted
  const int P = m.npoin + 1;
  for (int q = 1; q <= 3; ++q) m.coord(q, P) = wsplit * m.coord(q, ipoi1) + (1.0 - wsplit) * m.coord(q, ipoi2);
  m.pmark[P] = 0;
  if (m.pmark2.data() != nullptr) m.pmark2[P] = 0;
  {
    const int ends[2] = {ipoi1, ipoi2};
    const double wts[2] = {wsplit, 1.0 - wsplit};
    interpmet_(2, ends, Cols<const double>(m.met.data(), 6), wts, m.met.col(P));
  }
  double hlim = -1.0, qold = 1.0;
  if (b.hgtmin > 0.0) {
    hlim = b.hgtmin;
    for (int i = 1; i <= nsh; ++i) hlim = std::min(hlim, m.elhgt[shell[i]]);
  }
  for (int i = 1; i <= nsh; ++i) qold = std::max(qold, m.elqua[shell[i]]);
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  double qnew = 1.0;
  for (int i = 1; i <= nsh; ++i) {
    const int t = shell[i];
    for (int h = 1; h <= 2; ++h) {
      int v[4];
      for (int j = 0; j < 4; ++j) {
        v[j] = m.intmat(j + 1, t);
        if (v[j] == (h == 1 ? ipoi2 : ipoi1)) v[j] = P;
      }
      double vol = 0.0, qua = 0.0, hgt = 0.0;
      int flag = 0;
      qualtet0_(v[0], v[1], v[2], v[3], xyz, met, vol, qua, hgt, flag, b.icrit, hlim);
      if (!(vol > 0.0) || flag != 0) {
        ierr = 4;
        return;
      }
      if (b.maxvol > 0.0 && qua > b.maxvol) {
        ierr = 5;
        return;
      }
      const std::size_t k = 2 * std::size_t(i - 1) + std::size_t(h - 1);
      w.vol[k] = vol, w.qua[k] = qua, w.hgt[k] = hgt;
      qnew = std::max(qnew, qua);
    }
  }
  if (b.ratvol > 0.0 && qnew >= b.ratvol * qold) {
    ierr = 6;
    return;
  }
  // the split: the mesh changes from here on
  const int nelem0 = m.nelem;
  int nrec = 0;
  int* rec = w.faces.data();
  for (int i = 1; i <= nsh; ++i) {
    const int T = shell[i];
    const int N = ++m.nelem;
    int v0[4], n0[4];
    for (int j = 0; j < 4; ++j) v0[j] = m.intmat(j + 1, T), n0[j] = m.esuel(j + 1, T);
    for (int h = 1; h <= 2; ++h) {
      const int E = h == 1 ? N : T, R = h == 1 ? ipoi2 : ipoi1, K = h == 1 ? ipoi1 : ipoi2, partner = h == 1 ? T : N;
      int v[4], nb[4];
      for (int j = 0; j < 4; ++j) {
        if (v0[j] == R) {
          v[j] = P;
          nb[j] = n0[j];
          const int mm = n0[j];
          if (mm > 0) {
            bool found = false;
            for (int k = 1; k <= 4; ++k)
              if (m.esuel(k, mm) == T) m.esuel(k, mm) = E, found = true;
            if (!found) neighbour_report(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), T, mm);
          } else if (mm < 0) {
            const int f = -mm;
            if (m.bface(4, f) == T) {
              m.bface(4, f) = E;
            } else if (m.fsufa(4, f) == T) {
              m.fsufa(4, f) = E;
            } else {
              kline("  ## ERROR: NEWPTOVEMET2: INTERNAL ERROR ");
              vardoa_internalexit_();
            }
          }
        } else if (v0[j] == K) {
          v[j] = K;
          nb[j] = partner;
        } else {
          v[j] = v0[j];
          nb[j] = 0;
        }
      }
      for (int j = 0; j < 4; ++j) m.intmat(j + 1, E) = v[j], m.esuel(j + 1, E) = nb[j];
      for (int j = 1; j <= 4; ++j) {
        if (m.esuel(j, E) != 0) continue;
        int a = v[kTetFace[j - 1][0] - 1], c = v[kTetFace[j - 1][1] - 1], d = v[kTetFace[j - 1][2] - 1];
        // the two vertices other than P, smaller first
        int pair[2], np2 = 0;
        for (const int x : {a, c, d})
          if (x != P) pair[np2++] = x;
        if (pair[0] > pair[1]) std::swap(pair[0], pair[1]);
        bool matched = false;
        for (int r = 0; r < nrec && !matched; ++r) {
          int* q = rec + 4 * r;
          if (q[0] == pair[0] && q[1] == pair[1]) {
            m.esuel(j, E) = q[2];
            m.esuel(q[3], q[2]) = E;
            q[0] = 0;
            matched = true;
          }
        }
        if (matched) continue;
        if (nrec >= kSplitFaces) {
          kprint("  ## ERROR: NEWPTOVEMET2: INCREASE MHASH ", kSplitFaces);
          kline("  RE-COMPILATION REQUIRED ");
          vardoa_internalexit_();
        }
        int* q = rec + 4 * nrec++;
        q[0] = pair[0], q[1] = pair[1], q[2] = E, q[3] = j;
      }
      m.emark[E] = 0;
      const std::size_t k = 2 * std::size_t(i - 1) + std::size_t(h - 1);
      m.elvol[E] = w.vol[k], m.elqua[E] = w.qua[k], m.elhgt[E] = w.hgt[k];
    }
  }
  m.npoin = P;
  m.lpoin[P] = P;
  m.lpoib[P] = 0;
  for (int i = 1; i <= nsh; ++i) {
    if (nesup + 2 > mesup) {
      kprint("  ## ERROR: NEWPTOVEMET2: INCREASE MESUP", mesup);
      kprint("  NEW ELEMENTS NOT ADDED TO LIST NBR. = ", 2 * nsh);
      vardoa_internalexit_();
    }
    for (const int e : {shell[i], nelem0 + i}) {
      ++nesup;
      lesup[nesup] = e;
      for (int k = 1; k <= 4; ++k)
        if (m.intmat(k, e) == P) lnsup[nesup] = k;
    }
  }
  for (int i = 1; i <= nesup; ++i) {
    int e = 0;
    check_tet_links("NEWPTOVEMET2", m.nelem, m.nface, Cols<const int>(m.intmat.data(), 4),
                    Cols<const int>(m.esuel.data(), 4), Cols<const int>(m.bface.data(), 4),
                    Cols<const int>(m.fsufa.data(), 4), lesup[i], e);
    if (e != 0) vardoa_internalexit_();
  }
}

namespace {

void merge_dump(Cols<const int> intmat, Cols<const int> esuel, int t, int n) {
  for (const int e : {t, n}) {
    kprint("  Tet  = [", intmat(1, e), intmat(2, e), intmat(3, e), intmat(4, e), "], num ", e);
    kprint("  Voi  = [", esuel(1, e), esuel(2, e), esuel(3, e), esuel(4, e), "]");
  }
}

// In tetrahedron `in`, the neighbour entry that equals `from` becomes `to`; false when none does.
bool relink(Cols<int> esuel, int in, int from, int to) {
  for (int k = 1; k <= 4; ++k)
    if (esuel(k, in) == from) {
      esuel(k, in) = to;
      return true;
    }
  return false;
}

// The owner entry of triangle f that names `from` becomes `to`.
bool reown(Cols<int> bface, Cols<int> fsufa, int f, int from, int to) {
  if (bface(4, f) == from) {
    bface(4, f) = to;
    return true;
  }
  if (fsufa(4, f) == from) {
    fsufa(4, f) = to;
    return true;
  }
  return false;
}

int local_of(Cols<const int> intmat, int e, int v) {
  for (int k = 1; k <= 4; ++k)
    if (std::abs(intmat(k, e)) == v) return k;
  return 0;
}

using Edge = std::pair<int, int>;
Edge edge_of(int a, int b) { return a < b ? Edge(a, b) : Edge(b, a); }

// The link condition of the edge (A, B): a vertex or an edge that lies in the links of both ends
// lies in the link of the edge (the shell's far edges and their vertices). Without it the merge
// would fold the mesh onto itself (two elements on the same face). False also when the ball of B
// cannot be listed.
bool link_condition(Cols<const int> tm, Cols<const int> vs, SplitMesh& m, int A, int B, int ielem, int nball,
                    Vec1<const int> lball) {
  std::vector<int> bb(10001), bp(10001);
  int nb = 0, ierr = 0;
  ball3_(tm, vs, m.emark, *m.kmark, B, ielem, 10000, nb, Vec1<int>(bb.data()), Vec1<int>(bp.data()), ierr);
  if (ierr != 0) return false;
  std::vector<int> vb, vab;
  std::vector<Edge> eb, eab;
  auto others = [&](int e, int skip1, int skip2, int* o) {
    int k = 0;
    for (int j = 1; j <= 4; ++j) {
      const int v = std::abs(tm(j, e));
      if (v != skip1 && v != skip2) o[k++] = v;
    }
    return k;
  };
  for (int i = 0; i < nb; ++i) {
    const int e = bb[std::size_t(i)];
    int o[4];
    const int k = others(e, B, B, o);
    bool shell = false;
    for (int j = 0; j < k; ++j) shell = shell || o[j] == A;
    if (shell) {
      int f[4];
      others(e, A, B, f);
      vab.push_back(f[0]), vab.push_back(f[1]), eab.push_back(edge_of(f[0], f[1]));
      continue;
    }
    for (int j = 0; j < 3; ++j) {
      vb.push_back(o[j]);
      eb.push_back(edge_of(o[j], o[(j + 1) % 3]));
    }
  }
  for (auto* v : {&vb, &vab}) std::sort(v->begin(), v->end());
  for (auto* v : {&eb, &eab}) std::sort(v->begin(), v->end());
  auto in = [](const auto& v, const auto& x) { return std::binary_search(v.begin(), v.end(), x); };
  for (int i = 1; i <= nball; ++i) {
    const int e = lball[i];
    int o[4];
    const int k = others(e, A, A, o);
    bool shell = false;
    for (int j = 0; j < k; ++j) shell = shell || o[j] == B;
    if (shell) continue;
    for (int j = 0; j < 3; ++j) {
      if (in(vb, o[j]) && !in(vab, o[j])) return false;
      const Edge g = edge_of(o[j], o[(j + 1) % 3]);
      if (in(eb, g) && !in(eab, g)) return false;
    }
  }
  return true;
}

}  // namespace

void merptovemet_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball, int& nball,
                  Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua, Vec1<double> wkhgt,
                  int& ndelel, int& ierr) {
  Cols<const int> tm(m.intmat.data(), 4), vs(m.esuel.data(), 4);
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  nball = 0;
  auto final_check = [&]() {
    for (int i = 1; i <= nball; ++i) {
      const int e = lball[i];
      if (e < 1 || tm(1, e) <= 0) continue;
      int f = 0;
      check_tet_links("MERPTOEVMET", m.nelem, m.nface, tm, vs, Cols<const int>(m.bface.data(), 4),
                      Cols<const int>(m.fsufa.data(), 4), e, f);
      if (f != 0) vardoa_internalexit_();
    }
  };
  if (m.lpoin[ipoi1] != ipoi1 || m.lpoin[ipoi2] != ipoi2 || ielem < 1 || tm(1, ielem) == 0 ||
      (m.lpoib[ipoi1] != 0 && m.lpoib[ipoi2] != 0)) {
    ierr = 1;
    final_check();
    return;
  }
  int A = 0, B = 0;
  for (int dir = 0; dir < 2; ++dir) {
    A = dir == 0 ? ipoi2 : ipoi1;
    B = dir == 0 ? ipoi1 : ipoi2;
    if (m.lpoib[A] != 0) {
      ierr = 2;
      continue;
    }
    if (b.nfroz > 0 && b.lfroz[A] != 0) {
      ierr = 3;
      continue;
    }
    ierr = 0;
    ball3_(tm, vs, m.emark, *m.kmark, A, ielem, mball, nball, lball, lnball, ierr);
    if (ierr != 0) {
      ierr = 1;
      final_check();
      return;
    }
    double hlim = -1.0, qold = 0.0, qnew = 0.0;
    if (b.hgtmin > 0.0) {
      hlim = b.hgtmin;
      for (int i = 1; i <= nball; ++i) hlim = std::min(hlim, m.elhgt[lball[i]]);
    }
    for (int i = 1; i <= nball; ++i) qold = std::max(qold, m.elqua[lball[i]]);
    for (int i = 1; i <= nball && ierr == 0; ++i) {
      const int e = lball[i], ka = lnball[i];
      const int na = vs(ka, e);
      const int kb = local_of(tm, e, B);
      if (kb != 0) {
        if (na < 0 && vs(kb, e) < 0) ierr = 7;
        continue;
      }
      if (na > 0) {
        // the vertex of na opposite the shared face
        int opp = 0;
        for (int k = 1; k <= 4; ++k)
          if (vs(k, na) == e) opp = tm(k, na);
        if (opp == B) {
          ierr = 8;
          final_check();
          return;
        }
      }
      int v[4];
      for (int k = 1; k <= 4; ++k) v[k - 1] = tm(k, e) == A ? B : tm(k, e);
      double vol = 0.0, qua = 0.0, hgt = 0.0;
      int flag = 0;
      qualtet0_(v[0], v[1], v[2], v[3], xyz, met, vol, qua, hgt, flag, b.icrit, hlim);
      if (!(vol > 0.0) || flag != 0) {
        ierr = 4;
        break;
      }
      if (b.maxvol > 0.0 && qua > b.maxvol) {
        ierr = 5;
        break;
      }
      wkvol[i] = vol, wkqua[i] = qua, wkhgt[i] = hgt;
      qnew = std::max(qnew, qua);
    }
    if (ierr != 0) continue;
    if (b.ratvol > 0.0 && qnew >= b.ratvol * qold) {
      ierr = 6;
      continue;
    }
    if (!link_condition(tm, vs, m, A, B, ielem, nball, lball)) {
      ierr = 8;
      final_check();
      return;
    }
    break;
  }
  if (ierr != 0) {
    final_check();
    return;
  }
  // the rewrite
  for (int i = 1; i <= nball; ++i) {
    const int e = lball[i];
    if (local_of(tm, e, B) != 0) m.intmat(1, e) = -m.intmat(1, e);
  }
  for (int i = 1; i <= nball; ++i) {
    const int T = lball[i];
    if (m.intmat(1, T) < 0) {
      const int kb = local_of(tm, T, B), ka = lnball[i];
      const int nb = vs(kb, T), na = vs(ka, T);
      if (nb > 0 && na > 0) {
        if (!relink(m.esuel, nb, T, na)) {
          kline("  ## ERROR: MERPTOE: INVALID VOIS. DATA BASE (INTERNAL ERROR ,ID ERR 1)");
          merge_dump(tm, vs, T, nb);
          vardoa_internalexit_();
        }
        if (!relink(m.esuel, na, T, nb)) {
          kline("  ## ERROR: MERPTOE: INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR 2)");
          merge_dump(tm, vs, T, na);
          vardoa_internalexit_();
        }
      } else if (nb < 0 && na > 0) {
        if (!relink(m.esuel, na, T, nb)) {
          kline("  ## ERROR: MERPTOE: INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR 3)");
          merge_dump(tm, vs, T, na);
          vardoa_internalexit_();
        }
        if (!reown(m.bface, m.fsufa, -nb, T, na)) {
          kline("  ## ERROR: METPTOEVMET: INVALID TOPOLOGY FACE TETRAHEDRON (ID 5)");
          vardoa_internalexit_();
        }
      } else if (na < 0 && nb > 0) {
        if (!relink(m.esuel, nb, T, na)) {
          kline("  ## ERROR: MERPTOE: INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR 4)");
          merge_dump(tm, vs, T, nb);
          vardoa_internalexit_();
        }
        if (!reown(m.bface, m.fsufa, -na, T, nb)) {
          kline("  ## ERROR: MERPTOEVMET: INVALID TOPOLOGY FACE TETRAHEDRON (ID 5)");
          vardoa_internalexit_();
        }
      } else if (na < 0 && nb < 0) {
        kline("  ## ERROR: MERPTOE: TRY TO MERGE TOW SURFACE POINTS OF DIFFERENT SURF. IDs");
        kprint("  Tet   = [", std::abs(tm(1, T)), tm(2, T), tm(3, T), tm(4, T), "], num ", T);
        kprint("  Voi   = [", vs(1, T), vs(2, T), vs(3, T), vs(4, T), "]");
        for (const int f : {-na, -nb}) {
          kprint("  FACE  = [ ", m.bface(1, f), m.bface(2, f), m.bface(3, f), m.bface(4, f), ", ref = ", m.lfasu[f]);
          kprint("  Voi   = [ ", m.fsufa(1, f), m.fsufa(2, f), m.fsufa(3, f));
        }
        vardoa_internalexit_();
      }
      m.intmat(1, T) = 0;
      ++ndelel;
    } else {
      const int k = local_of(tm, T, A);
      if (k == 0) {
        kprint("  ## ERROR:  MERPTOE: INVALID TET , MERGE ", A, " WITH ", B);
        kprint("  CANNOT FIND ", A);
        kprint("  Tet  = [", tm(1, T), tm(2, T), tm(3, T), tm(4, T), "], num ", T);
        vardoa_internalexit_();
      }
      m.intmat(k, T) = B;
      m.elvol[T] = wkvol[i], m.elqua[T] = wkqua[i], m.elhgt[T] = wkhgt[i];
    }
  }
  m.lpoin[A] = B;
  final_check();
}
