/*
 * Inserts a vertex on a mesh edge or collapses the edge, working on the tetrahedra around it and,
 * on the boundary, on its triangles. A split walks the shell, puts the vertex in the slot npoin +
 * 1, measures both halves and then lets cut_shell rewrite the links. A merge goes through
 * merge_body, which tries to remove ipoi2, then ipoi1. Entry k of esuel or fsufa is the neighbour
 * opposite vertex k, a negative esuel entry is minus a triangle number, and row 4 of bface and
 * fsufa names the owners. Refusals come before the connectivity is changed, because nothing is
 * rolled back.
 */
#include "kernel/cavity/am_locsplit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_dbgrec.hpp"

namespace {

// walk_shell records the edge before its own tests. split_volume and split_boundary call this
// themselves when the point table is full, since the walk is not reached then.
void dbg_split(int ipoi1, int ipoi2) {
  const int id = 2;
  dbgmsg_(&id, &ipoi1, &ipoi2);
}

void neighbour_report(const SplitForm& form, Cols<const int> intmat, Cols<const int> esuel, int t, int n) {
  kprint("  ## ERROR: ", form.name, ": INVALID TET NEIG. DATA BASE (INTERNAL ERROR)");
  kline("  UN-SYMMETRIC DATA BASE ");
  for (const int e : {t, n}) {
    kprint("  TETR =[", intmat(1, e), intmat(2, e), intmat(3, e), intmat(4, e), "], NUM =", e);
    kprint("  NEIG =[", esuel(1, e), esuel(2, e), esuel(3, e), esuel(4, e), "]");
  }
}

// Either number may be 0 when an open side did not lead to a triangle; such an entry is left out
// of the print.
void face_report(const SplitForm& form, Cols<const int> bface, Cols<const int> fsufa, int f, int g) {
  kprint("  ## ERROR: ", form.name, ": INVALID BDRY FACE NEIG. DATA BASE (INTERNAL ERROR)");
  kline("  UN-SYMMETRIC DATA BASE ");
  for (const int e : {f, g}) {
    if (e < 1) continue;
    kprint("  FACE =[", bface(1, e), bface(2, e), bface(3, e), "], NUM =", e);
    kprint("  NEIG =[", fsufa(1, e), fsufa(2, e), fsufa(3, e), "]");
  }
}

// The two faces of a tetrahedron through each of its edges, by the edge's two local vertices.
int fafre(int ka, int kb, int s) {
  // Face k lies opposite local vertex k, so an edge is in the two faces numbered by the vertices
  // it does not have: edge (1, 2) is in faces 3 and 4. The rows must stay in the order of
  // kTetEdge, whose index is used here.
  static constexpr int kFaFre[6][2] = {{3, 4}, {2, 4}, {2, 3}, {4, 1}, {1, 3}, {2, 1}};
  if (ka > kb) std::swap(ka, kb);
  for (int e = 0; e < 6; ++e)
    if (kTetEdge[e][0] == ka && kTetEdge[e][1] == kb) return kFaFre[e][s];
  // 0 means that the two numbers form no edge. cut_shell indexes with the result minus 1, so it
  // relies on both ends being in the tetrahedron.
  return 0;
}

// Finds a vertex in intmat or bface, or a neighbour in esuel or fsufa. As entry k faces vertex k,
// the place of a vertex is also the place of the neighbour across from it, and the other way
// round. 0 means not found. For triangles rows is 3, which keeps the owner in row 4 out of the
// search.
int local_in(Cols<const int> cols, int rows, int e, int v) {
  for (int k = 1; k <= rows; ++k)
    if (cols(k, e) == v) return k;
  return 0;
}

// The links a split rewrites, checked before the first write: each outer face of a shell element
// (opposite an edge end) leads to a tetrahedron that names it or to a triangle owned by it through
// bface(4) or fsufa(4). A contradiction ends the run after the diagnostic.
void check_outer_links(const SplitForm& form, const SplitMesh& m, Vec1<const int> shell, int nsh, int ipoi1,
                       int ipoi2) {
  Cols<const int> tm(m.intmat.data(), 4), vs(m.esuel.data(), 4);
  for (int i = 1; i <= nsh; ++i) {
    const int T = shell[i];
    for (const int R : {ipoi1, ipoi2}) {
      const int j = local_in(tm, 4, T, R);
      const int mm = vs(j, T);
      // cut_shell replaces T in this neighbour by searching for it. A missing entry would go
      // unnoticed there and leave a one-sided link.
      if (mm > 0 && local_in(vs, 4, mm, T) == 0) {
        neighbour_report(form, tm, vs, T, mm);
        vardoa_internalexit_();
      }
      // cut_shell takes fsufa(4) as the owner whenever bface(4) is not T, so a triangle naming T
      // in neither place would get its second owner overwritten.
      if (mm < 0 && m.bface(4, -mm) != T && m.fsufa(4, -mm) != T) {
        kprint("  ## ERROR: ", form.name, ": INTERNAL ERROR ");
        vardoa_internalexit_();
      }
    }
  }
}

// The qualities of the two halves of every shell element, into w at 2(i - 1) + h - 1. Returns 0, 1
// for a half that is inverted or flagged (below the height limit) or 2 for a half above maxvol; the
// worst new quality raises qnew. With `recompute_old` the old element is measured again for every
// half (raising qold, with the round-off warning for a flagged one) instead of being read.
int halves_quality(const SplitMesh& m, Vec1<const int> shell, int nsh, int ipoi1, int ipoi2, int P, int icrit,
                   double hlim, double maxvol, SplitWork& w, double& qnew, bool recompute_old, double& qold) {
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  for (int i = 1; i <= nsh; ++i) {
    const int t = shell[i];
    // Half 1 keeps ipoi1, half 2 keeps ipoi2. For the element (5, 9, 12, 20), the edge (5, 9) and
    // P = 31 they are (5, 31, 12, 20) and (31, 9, 12, 20). P takes the place of the vertex it
    // replaces, so the vertex order, and with it the sign of the volume, keeps its meaning.
    for (int h = 1; h <= 2; ++h) {
      int v[4], v0[4];
      for (int j = 0; j < 4; ++j) {
        v0[j] = v[j] = m.intmat(j + 1, t);
        if (v[j] == (h == 1 ? ipoi2 : ipoi1)) v[j] = P;
      }
      double vol = 0.0, qua = 0.0, hgt = 0.0;
      int flag = 0;
      if (recompute_old) {
        qualtet0_(v0[0], v0[1], v0[2], v0[3], xyz, met, vol, qua, hgt, flag, icrit, hlim);
        if (flag != 0 && !(vol > 0.0)) kline("  ## WARNING: NEWPTOEMET: INITIAL CONFIG COMES WITH ROUND-OFF VOL. ERR ");
        qold = std::max(qold, qua);
        // A flag on the old element gives at most a warning. It is cleared so that it plays no
        // part in judging the half.
        flag = 0;
      }
      qualtet0_(v[0], v[1], v[2], v[3], xyz, met, vol, qua, hgt, flag, icrit, hlim);
      // Written as "not greater than 0" so that a NaN volume is refused too. After an early return
      // w is filled only up to the half before this one.
      if (!(vol > 0.0) || flag != 0) return 1;
      // Larger quality values are worse, so this is an upper bound; a maxvol of 0 or less turns it
      // off.
      if (maxvol > 0.0 && qua > maxvol) return 2;
      // Element 3, half 2 goes to 2 * 2 + 1 = 5. cut_shell reads the values back with the same
      // formula, so the two must change together.
      const std::size_t k = 2 * std::size_t(i - 1) + std::size_t(h - 1);
      w.vol[k] = vol, w.qua[k] = qua, w.hgt[k] = hgt;
      qnew = std::max(qnew, qua);
    }
  }
  return 0;
}

// The volumes of the two halves of every shell element into w (qualities and heights 0): false
// for a half whose six-fold volume is not positive or not reliable.
bool halves_volume(const SplitMesh& m, Vec1<const int> shell, int nsh, int ipoi1, int ipoi2, int P, SplitWork& w) {
  Cols<const double> xyz(m.coord.data(), 3);
  for (int i = 1; i <= nsh; ++i)
    for (int h = 1; h <= 2; ++h) {
      int v[4];
      for (int j = 0; j < 4; ++j) {
        v[j] = m.intmat(j + 1, shell[i]);
        if (v[j] == (h == 1 ? ipoi2 : ipoi1)) v[j] = P;
      }
      double vol = 0.0;
      int flag = 0;
      qvol2_(xyz, v[0], v[1], v[2], v[3], vol, flag);
      if (!(vol > 0.0) || flag != 0) return false;
      const std::size_t k = 2 * std::size_t(i - 1) + std::size_t(h - 1);
      // cut_shell stores these zeros as the quality and height of the new elements where those
      // tables exist, so they are no measured values.
      w.vol[k] = vol, w.qua[k] = 0.0, w.hgt[k] = 0.0;
    }
  return true;
}

// The split itself, once every test has passed: each shell element T becomes half 1 (a new
// tetrahedron, ipoi2 replaced by P) and half 2 (T, ipoi1 replaced); with `bd` the boundary
// triangles through the edge are cut the same way (half 1 a new triangle). Then P is counted and
// the new-element list is written.
void cut_shell(const SplitForm& form, SplitMesh& m, SplitFaces* bd, Vec1<const int> shell, int nsh, int ipoi1,
               int ipoi2, int P, SplitWork& w, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, int& lastfa) {
  // Half 1 of shell element i gets the number nelem0 + i; the list at the end of the function
  // relies on that.
  const int nelem0 = m.nelem;
  int nrec = 0, nedg = 0;
  // Tetrahedron faces waiting for their second element, four entries each: lower vertex, higher
  // vertex, element, local face.
  int* rec = w.faces.data();
  // Triangle edges waiting for their second triangle, three entries each: kept end K, triangle,
  // local edge. K alone identifies the edge because its other vertex is P.
  int erec[3 * kSplitEdges];
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  for (int i = 1; i <= nsh; ++i) {
    const int T = shell[i];
    const int N = ++m.nelem;
    int v0[4], n0[4];
    // Copies are needed because half 2 is written into T, while both halves are derived from the
    // values before the cut.
    for (int j = 0; j < 4; ++j) v0[j] = m.intmat(j + 1, T), n0[j] = m.esuel(j + 1, T);
    // The two faces of T that contain the edge. On an open shell one of them, or both, carries a
    // boundary triangle that has to be cut as well.
    const int fslot[2] = {fafre(local_in(Cols<const int>(v0, 4), 4, 1, ipoi1), local_in(Cols<const int>(v0, 4), 4, 1, ipoi2), 0),
                          fafre(local_in(Cols<const int>(v0, 4), 4, 1, ipoi1), local_in(Cols<const int>(v0, 4), 4, 1, ipoi2), 1)};
    int slot_tri[2] = {0, 0};
    for (int h = 1; h <= 2; ++h) {
      // R is the end that P replaces in this half and K the end that stays. Half 1 is the new
      // element N, half 2 reuses the number T.
      const int E = h == 1 ? N : T, R = h == 1 ? ipoi2 : ipoi1, K = h == 1 ? ipoi1 : ipoi2, partner = h == 1 ? T : N;
      int v[4], nb[4];
      for (int j = 0; j < 4; ++j) {
        if (v0[j] == R) {
          // The face opposite the replaced end is not cut, so its neighbour is inherited and has
          // to name E instead of T. For half 2, E is T and the relinking changes nothing.
          v[j] = P;
          nb[j] = n0[j];
          const int mm = n0[j];
          if (mm > 0) {
            for (int k = 1; k <= 4; ++k)
              if (m.esuel(k, mm) == T) m.esuel(k, mm) = E;
          } else if (mm < 0) {
            const int f = -mm;
            if (m.bface(4, f) == T)
              m.bface(4, f) = E;
            else
              m.fsufa(4, f) = E;
          }
        } else if (v0[j] == K) {
          v[j] = K;
          // The face opposite the kept end is the new cut through P, which the two halves of T
          // share.
          nb[j] = partner;
        } else {
          v[j] = v0[j];
          // This face contains the edge and leads to a half of the next shell element, which may
          // not exist yet. 0 marks it as pending until a boundary triangle or the matching below
          // fills it.
          nb[j] = 0;
        }
      }
      if (bd != nullptr) {
        for (int s = 0; s < 2; ++s) {
          const int F = fslot[s];
          if (n0[F - 1] >= 0) continue;
          const int f = -n0[F - 1];
          // Half 1 gets a new triangle and half 2 reuses f. Half 1 must therefore come first,
          // while f still has its old vertices and links.
          const int G = h == 1 ? ++m.nface : f;
          if (h == 1) slot_tri[s] = G;
          const int fpartner = h == 1 ? f : slot_tri[s];
          // The new column is collected here before it is stored: for half 2, G is f itself, and
          // direct writes would destroy entries still to be read.
          int tv[3], tn[3];
          for (int q = 1; q <= 3; ++q) {
            const int x = m.bface(q, f);
            if (x == R) {
              tv[q - 1] = P;
              const int g = m.fsufa(q, f);
              tn[q - 1] = g;
              // The triangle across the uncut edge stays the neighbour, and its entry naming f
              // becomes G. split_boundary has checked that g names f, so kq is 1 to 3.
              const int kq = local_in(Cols<const int>(m.fsufa.data(), 4), 3, g, f);
              m.fsufa(kq, g) = G;
            } else if (x == K) {
              tv[q - 1] = K;
              tn[q - 1] = fpartner;
            } else {
              tv[q - 1] = x;
              // The edge opposite the third vertex runs from K to P and is shared with a half of
              // the other boundary triangle, so it waits for the erec matching.
              tn[q - 1] = 0;
            }
          }
          bd->lfasu[G] = bd->lfasu[f];
          for (int q = 1; q <= 3; ++q) m.bface(q, G) = tv[q - 1], m.fsufa(q, G) = tn[q - 1];
          m.bface(4, G) = E;
          // A new triangle starts with one owner. The reused one needs no write, since
          // split_boundary accepts a triangle only when this entry is 0.
          if (h == 1) m.fsufa(4, G) = 0;
          nb[F - 1] = -G;
          qualfa_(G, G, Cols<const int>(m.bface.data(), 4), xyz, met, bd->faare, bd->faqua, bd->icrit);
          bd->fmark[G] = 0;
          // Half 2 comes last, so the value left to the caller is a reused triangle, not a new
          // one.
          lastfa = G;
          for (int q = 1; q <= 3; ++q) {
            if (m.fsufa(q, G) != 0) continue;
            bool matched = false;
            for (int r = 0; r < nedg && !matched; ++r) {
              int* e = erec + 3 * r;
              // The two boundary triangles each have one half at each end. The first half at an
              // end leaves a record, the second finds it by K, so an edge needs two records in
              // total.
              if (e[0] != K) continue;
              m.fsufa(q, G) = e[1];
              m.fsufa(e[2], e[1]) = G;
              // 0 is no vertex number, so a closed record cannot match again.
              e[0] = 0;
              matched = true;
            }
            if (matched) continue;
            if (nedg >= kSplitEdges) {
              kprint("  ## ERROR: ", form.name, ": INCREASE MHSFR ", kSplitEdges);
              vardoa_internalexit_();
            }
            int* e = erec + 3 * nedg++;
            e[0] = K, e[1] = G, e[2] = q;
          }
        }
      }
      for (int j = 0; j < 4; ++j) m.intmat(j + 1, E) = v[j], m.esuel(j + 1, E) = nb[j];
      for (int j = 1; j <= 4; ++j) {
        // A face still at 0 holds K, P and one far vertex; its key is the sorted pair without P.
        // For half 1 (5, 31, 12, 20) the face opposite 12 gets (5, 20) and the face opposite 20
        // gets (5, 12). With K in the key, faces at different ends of the edge cannot be matched.
        if (m.esuel(j, E) != 0) continue;
        int pair[2], np2 = 0;
        for (int q = 0; q < 3; ++q) {
          const int x = v[kTetFace[j - 1][q] - 1];
          if (x != P) pair[np2++] = x;
        }
        if (pair[0] > pair[1]) std::swap(pair[0], pair[1]);
        bool matched = false;
        for (int r = 0; r < nrec && !matched; ++r) {
          int* q = rec + 4 * r;
          if (q[0] == pair[0] && q[1] == pair[1]) {
            m.esuel(j, E) = q[2];
            // Both directions are set here, because the waiting element is an earlier half whose
            // own pass is over.
            m.esuel(q[3], q[2]) = E;
            q[0] = 0;
            matched = true;
          }
        }
        if (matched) continue;
        // The mesh is already partly rewritten at this point, so a full list can no longer be a
        // refusal and ends the run.
        if (nrec >= kSplitFaces) {
          kprint("  ## ERROR: ", form.name, ": INCREASE MHASH ", kSplitFaces);
          kline("  RE-COMPILATION REQUIRED ");
          vardoa_internalexit_();
        }
        int* q = rec + 4 * nrec++;
        q[0] = pair[0], q[1] = pair[1], q[2] = E, q[3] = j;
      }
      m.emark[E] = 0;
      const std::size_t k = 2 * std::size_t(i - 1) + std::size_t(h - 1);
      m.elvol[E] = w.vol[k];
      // The quality and height tables are optional; the volume table has to be there.
      if (m.elqua.data() != nullptr) m.elqua[E] = w.qua[k];
      if (m.elhgt.data() != nullptr) m.elhgt[E] = w.hgt[k];
    }
  }
  // Until here the vertex data sat in the slot after the last counted vertex. lpoin[P] = P marks
  // the vertex as live and lpoib 0 as not on the boundary; split_boundary replaces the 0 for an
  // open edge.
  m.npoin = P;
  m.lpoin[P] = P;
  m.lpoib[P] = 0;
  for (int i = 1; i <= nsh; ++i)
    for (const int e : {shell[i], nelem0 + i}) {
      // The list takes the reused element and then its new half, 2 * nsh entries in total, with
      // the local position of P in lnsup.
      ++nesup;
      lesup[nesup] = e;
      for (int k = 1; k <= 4; ++k)
        if (m.intmat(k, e) == P) lnsup[nesup] = k;
    }
  // The checks wait until the whole shell is cut, since pending faces are still 0 during the loop
  // above.
  for (int i = 1; i <= nesup; ++i) {
    int e = 0;
    if (form.check != nullptr) {
      chkvoi_(form.check, m.npoin, m.nelem, m.nface, xyz, Cols<const int>(m.intmat.data(), 4),
              Cols<const int>(m.esuel.data(), 4), Cols<const int>(m.bface.data(), 4),
              Cols<const int>(m.fsufa.data(), 4), m.lfasu, lesup[i], e);
    } else {
      check_tet_links(form.name, m.nelem, m.nface, Cols<const int>(m.intmat.data(), 4),
                      Cols<const int>(m.esuel.data(), 4), Cols<const int>(m.bface.data(), 4),
                      Cols<const int>(m.fsufa.data(), 4), lesup[i], e);
    }
    if (e != 0) vardoa_internalexit_();
  }
}

// Entry tests common to every form: the crash record, room for the vertex, a live germ and the
// shell walk. Returns false with ierr/iabort set when refused.
bool walk_shell(SplitMesh& m, int ipoi1, int ipoi2, int ielem, SplitWork& w, int& nsh, int* st, int* sf, int& iopen,
                int& ierr, int& iabort, int iprt = 1) {
  dbg_split(ipoi1, ipoi2);
  // A deleted tetrahedron has a first vertex of 0 or less, so a stale germ is refused before the
  // walk reads its links.
  if (ielem < 1 || ielem > m.nelem || m.intmat(1, ielem) <= 0) {
    ierr = 1;
    return false;
  }
  // For an open edge the walk also gives the two end elements in st and their boundary faces in
  // sf, which split_boundary turns into triangle numbers.
  shell3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), m.emark, *m.kmark, ipoi1, ipoi2,
          ielem, kSplitShell, nsh, Vec1<int>(w.shell.data()), Vec1<int>(w.ledg.data()), ierr, iprt, iopen, st, sf);
  if (ierr != 0) {
    ierr = 1;
    return false;
  }
  (void)iabort;
  return true;
}

// The twice-the-shell limits of the work lists and of the caller's list, before any write.
bool room_for_halves(const SplitForm& form, int nsh, int mesup, int& ierr, int& iabort) {
  // The walk may list kSplitShell elements, but a split doubles them, so the largest shell that
  // can be cut is half of that. This refusal leaves iabort as it is, unlike the one for the
  // caller's list below.
  if (2 * nsh > kSplitShell) {
    kprint("  ## ERROR: ", form.name, ": INCREASE MSHELL", kSplitShell);
    kprint("  NEW ELEMENTS NOT ADDED TO LIST NBR. = ", 2 * nsh);
    ierr = 1;
    return false;
  }
  if (2 * nsh > mesup) {
    kprint("  ## ERROR: ", form.name, ": INCREASE MESUP", mesup);
    kprint("  NEW ELEMENTS NOT ADDED TO LIST NBR. = ", 2 * nsh);
    ierr = 1;
    iabort = 1;
    return false;
  }
  return true;
}

// The volume forms: an interior edge, the new vertex at wsplit on it.
// With `xnew` the new vertex is placed there instead, gets no metric, and each half only has to have
// a positive and reliable volume (the quality bounds are not read).
void split_volume(const SplitForm& form, SplitMesh& m, int ipoi1, int ipoi2, int ielem, double wsplit,
                  const SplitBounds& b, int mesup, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w,
                  int& iopen, int& ierr, int& iabort, const double* xnew = nullptr) {
  // The outputs are reset first, so a refusal returns an empty list. ierr is 1 for a bad germ, a
  // failed walk or a full table, 2 for an open edge, 3 for a frozen element, 4 for a bad half, 5
  // for a half above maxvol and 6 when the ratvol bound is missed.
  nesup = 0;
  iopen = 0;
  ierr = 0;
  if (m.npoin >= m.mpoin) {
    dbg_split(ipoi1, ipoi2);
    ierr = 1;
    iabort = 1;
    return;
  }
  iabort = 0;
  Vec1<const int> shell(w.shell.data());
  int nsh = 0, st[2], sf[2];
  if (!walk_shell(m, ipoi1, ipoi2, ielem, w, nsh, st, sf, iopen, ierr, iabort)) return;
  // An open shell means a boundary edge, whose triangles this form does not cut.
  if (iopen == 1) {
    ierr = 2;
    return;
  }
  if (m.nelem + nsh > m.melem) {
    ierr = 1;
    iabort = 1;
    return;
  }
  if (!room_for_halves(form, nsh, mesup, ierr, iabort)) return;
  if (b.nfroz > 0)
    for (int i = 1; i <= nsh; ++i)
      if (b.efroz[shell[i]] > 0) {
        ierr = 3;
        return;
      }
  // the new vertex, not yet counted
  const int P = m.npoin + 1;
  // The slot is scratch space until cut_shell counts it, so a refusal below leaves the vertex
  // count and the links as they were. wsplit is the weight of ipoi1: 0.25 gives a quarter of ipoi1
  // plus three quarters of ipoi2, a point nearer to ipoi2.
  for (int q = 1; q <= 3; ++q)
    m.coord(q, P) = xnew != nullptr ? xnew[q - 1] : wsplit * m.coord(q, ipoi1) + (1.0 - wsplit) * m.coord(q, ipoi2);
  m.pmark[P] = 0;
  if (form.second_mark && m.pmark2.data() != nullptr) m.pmark2[P] = 0;
  if (xnew != nullptr) {
    if (!halves_volume(m, shell, nsh, ipoi1, ipoi2, P, w)) {
      ierr = 4;
      return;
    }
  } else {
    const int ends[2] = {ipoi1, ipoi2};
    const double wts[2] = {wsplit, 1.0 - wsplit};
    interpmet_(2, ends, Cols<const double>(m.met.data(), 6), wts, m.met.col(P));
    double hlim = -1.0, qold = 1.0;
    // The limit is lowered to the flattest shell element, so a shell already under hgtmin can
    // still be split. With hgtmin 0.1 and heights 0.3 and 0.05 the limit is 0.05.
    if (b.hgtmin > 0.0) {
      hlim = b.hgtmin;
      for (int i = 1; i <= nsh; ++i) hlim = std::min(hlim, m.elhgt[shell[i]]);
    }
    // The stored qualities are read, so elqua must be up to date. The old and the new maximum both
    // start at 1, so values below 1 do not count on either side.
    for (int i = 1; i <= nsh; ++i) qold = std::max(qold, m.elqua[shell[i]]);
    double qnew = 1.0;
    const int bad = halves_quality(m, shell, nsh, ipoi1, ipoi2, P, b.icrit, hlim, b.maxvol, w, qnew, false, qold);
    if (bad != 0) {
      ierr = bad == 1 ? 4 : 5;
      return;
    }
    // With ratvol 0.9 and an old worst quality of 4, the new worst has to be below 3.6; equality
    // is refused.
    if (b.ratvol > 0.0 && qnew >= b.ratvol * qold) {
      ierr = 6;
      return;
    }
  }
  // This has to come before cut_shell, because a contradiction met during the cut would leave the
  // mesh half rewritten.
  check_outer_links(form, m, shell, nsh, ipoi1, ipoi2);
  int lastfa = 0;
  cut_shell(form, m, nullptr, shell, nsh, ipoi1, ipoi2, P, w, nesup, lesup, lnsup, lastfa);
}

}  // namespace

// Differs from newptovemet_ in the name it prints and in also clearing pmark2 of the new vertex
// when that table is given.
void newptovemet2_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b, int mesup,
                   int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort) {
  static constexpr SplitForm form{"NEWPTOVEMET2", true};
  split_volume(form, m, ipoi1, ipoi2, ielem, wsplit, b, mesup, nesup, lesup, lnsup, w, iopen, ierr, iabort);
}

void newptovemet_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b, int mesup,
                  int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort) {
  static constexpr SplitForm form{"NEWPTOVEMET", false};
  split_volume(form, m, ipoi1, ipoi2, ielem, wsplit, b, mesup, nesup, lesup, lnsup, w, iopen, ierr, iabort);
}

// A given xnew replaces both the weight and the metric and quality tests by a plain volume test.
// With a null xnew the weighted form would run with weight 0, which puts the vertex on ipoi2.
void newptovepos_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, const double* xnew, int mesup, int& nesup,
                  Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& ierr, int& iabort) {
  static constexpr SplitForm form{"NEWPTOVEMET", false};
  const SplitBounds none;
  split_volume(form, m, ipoi1, ipoi2, ielem, 0.0, none, mesup, nesup, lesup, lnsup, w, iopen, ierr, iabort, xnew);
}

namespace {

// What the split with boundary faces does differently in each of its forms.
struct BoundaryVariant {
  SplitForm form{nullptr, false};
  const int* codes = nullptr;  // by the code of the plain form (9 to 14): the variant's own
  // With caller, the position and metric must already stand at npoin + 1. With weighted, the point
  // is at wsplit on the chord or the cubic; with given, it is at xnew. In the last two the metric
  // is interpolated with wsplit.
  enum class Place { caller, weighted, given } place = Place::caller;
  double wsplit = 0.5;
  const double* xnew = nullptr;
  // corner_test refuses a boundary edge whose ends have the same kind of 0 or less; maxvol_test
  // bounds the worst half; line_direction stores the direction of the edge, not a mean normal,
  // where the two triangles have different references.
  bool corner_test = false, maxvol_test = false, line_direction = false;
  const char* line_warning = "  ## WARNING: NEWPOEMET: POSSIBLE FAIL IN LINE NUMBER ";
  int idegc = 0;
  Vec1<int> ldeg;
  // When given, the walk gets iprt 0 instead of 1, a value of 1 prints the edge, and the value is
  // set back to 0, so a request lasts for one call.
  int* itrace = nullptr;
  // The layer insertion: a failed walk or a deleted germ gives walk_code; with `locate` the new
  // point must lie on one of the two triangles (code 40) or in a shell element (code 50), whose
  // vertices give its metric (and that of met2, carried like met, when given); `layer_messages` the
  // long forms of the room messages.
  int walk_code = 1;
  bool locate = false, layer_messages = false;
  Cols<double> met2{nullptr, 6};
};

// A position with a NaN or infinite coordinate counts as lying nowhere, so with locate it can end
// in code 40 or 50 instead of entering the point location.
bool finite_point(const SplitMesh& m, int P) {
  return std::isfinite(m.coord(1, P)) && std::isfinite(m.coord(2, P)) && std::isfinite(m.coord(3, P));
}

// The log-Euclidean mean, equal weights, of the metrics of the n vertices v at P, in met and in
// met2 when given.
void host_metric(const BoundaryVariant& var, SplitMesh& m, int n, const int* v, int P) {
  // n is 3 for a host triangle and 4 for a host tetrahedron. Where P lies inside the host plays no
  // part.
  const double wts[4] = {1.0 / n, 1.0 / n, 1.0 / n, 1.0 / n};
  interpmet_(n, v, Cols<const double>(m.met.data(), 6), wts, m.met.col(P));
  if (var.met2.data() != nullptr) interpmet_(n, v, Cols<const double>(var.met2.data(), 6), wts, var.met2.col(P));
}

// The new point of a variant: at wsplit on the chord or the given position, on a surface edge of
// the weighted form moved onto the cubic that follows the end tangents (the chord kept when an end
// has no tangent: an edge along its normal); its metric interpolated with the weight.
void place_point(const BoundaryVariant& var, SplitMesh& m, const SplitFaces& bd, int ipoi1, int ipoi2, int P,
                 bool open) {
  const double t = var.wsplit;
  for (int q = 1; q <= 3; ++q)
    m.coord(q, P) = var.place == BoundaryVariant::Place::given ? var.xnew[q - 1]
                                                                : t * m.coord(q, ipoi1) + (1.0 - t) * m.coord(q, ipoi2);
  // The cubic needs a surface normal at both ends. Rows 3 to 5 of bconr are read as one for kind
  // 2, while a line point (kind 1) may hold the direction of its line there.
  const int b1 = m.lpoib[ipoi1], b2 = m.lpoib[ipoi2];
  if (var.place == BoundaryVariant::Place::weighted && open && b1 != 0 && b2 != 0 && bd.bconi(4, b1) == 2 &&
      bd.bconi(4, b2) == 2) {
    double e[3], n1[3], n2[3], T1[3], T2[3];
    for (int k = 0; k < 3; ++k) {
      e[k] = m.coord(k + 1, ipoi2) - m.coord(k + 1, ipoi1);
      n1[k] = bd.bconr(k + 3, b1), n2[k] = bd.bconr(k + 3, b2);
    }
    gettang_(e, n1, T1);
    gettang_(e, n2, T2);
    bool finite = true;
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(T1[k]) && std::isfinite(T2[k]);
    if (finite) {
      // u runs from 0 at ipoi1 to 1 at ipoi2, the reverse of the weight t. At t = 0.5 the four
      // factors are 0.5, 0.125, 0.5 and 0.125, so the point is the midpoint plus (T1 - T2) / 8,
      // and equal tangents give the chord's midpoint back.
      const double u = 1.0 - t;
      const double h1 = (1.0 + 2.0 * u) * (1.0 - u) * (1.0 - u), h2 = u * (1.0 - u) * (1.0 - u),
                   h3 = u * u * (3.0 - 2.0 * u), h4 = u * u * (1.0 - u);
      for (int k = 0; k < 3; ++k)
        m.coord(k + 1, P) = h1 * m.coord(k + 1, ipoi1) + h2 * T1[k] + h3 * m.coord(k + 1, ipoi2) - h4 * T2[k];
    }
  }
  const int ends[2] = {ipoi1, ipoi2};
  const double wts[2] = {t, 1.0 - t};
  // The chord weights are used even when the point was moved onto the cubic. With locate,
  // host_metric writes over this result.
  interpmet_(2, ends, Cols<const double>(m.met.data(), 6), wts, m.met.col(P));
}

// The split with boundary faces and its two variants: the position of the new point, the corner
// and degree tests, the quality bound, the line direction and the codes are the variant's.
void split_boundary(const BoundaryVariant& var, SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem,
                    const SplitBounds& b, int mesup, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w,
                    int& iopen, int& lastfa, int& ierr, int& iabort) {
  const SplitForm& form = var.form;
  const int* code = var.codes;
  // chkvoi_ in cut_shell reads the references through m, so the table of the boundary data is
  // hooked in when the mesh brings none. It stays hooked in after the call.
  if (m.lfasu.data() == nullptr) m.lfasu = Vec1<const int>(bd.lfasu.data());
  iabort = 0;
  nesup = 0;
  ierr = 0;
  iopen = 0;
  if (m.npoin >= m.mpoin) {
    dbg_split(ipoi1, ipoi2);
    kprint("  ## ERROR: NEWPTOE: CANNOT INSERT NEW POINT ", m.npoin);
    ierr = 1;
    iabort = 1;
    return;
  }
  if (var.itrace != nullptr && *var.itrace == 1) kprint(" ipoi1, ipoi2 ", ipoi1, ipoi2, " ielem ", ielem);
  Vec1<const int> shell(w.shell.data());
  int nsh = 0, st[2] = {0, 0}, sf[2] = {0, 0};
  const int trace_walk = var.itrace != nullptr ? 0 : 1;
  if (var.itrace != nullptr) *var.itrace = 0;
  if (!walk_shell(m, ipoi1, ipoi2, ielem, w, nsh, st, sf, iopen, ierr, iabort, trace_walk)) {
    ierr = var.walk_code;
    return;
  }
  // This limit is tested ahead of the other table limits because halves_quality writes two values
  // per shell element into w.
  if (!room_for_halves(form, nsh, mesup, ierr, iabort)) return;
  const int P = m.npoin + 1;
  const int b1 = m.lpoib[ipoi1], b2 = m.lpoib[ipoi2];
  // Two ends of the same kind 0 or less have no line number to hand on to a new point, the case
  // for which line_warning is printed further down.
  if (var.corner_test && iopen == 1 && b1 != 0 && b2 != 0 && bd.bconi(4, b1) == bd.bconi(4, b2) &&
      bd.bconi(4, b1) <= 0) {
    ierr = 2;
    return;
  }
  if (var.place != BoundaryVariant::Place::caller) place_point(var, m, bd, ipoi1, ipoi2, P, iopen == 1);
  if (var.met2.data() != nullptr) {
    const int ends[2] = {ipoi1, ipoi2};
    const double wts[2] = {var.wsplit, 1.0 - var.wsplit};
    interpmet_(2, ends, Cols<const double>(var.met2.data(), 6), wts, var.met2.col(P));
  }
  m.pmark[P] = 0;
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  Cols<const int> tris(m.bface.data(), 4);
  int f1 = 0, f2 = 0;
  if (iopen == 1) {
    // the two boundary triangles at the open sides, each with live neighbours across its kept edges
    f1 = -m.esuel(sf[0], st[0]), f2 = -m.esuel(sf[1], st[1]);
    // The open sides must lead to two different triangles. The later choice between st[0] and
    // st[1] by comparing f with f1 depends on that.
    bool sound = f1 >= 1 && f1 <= m.nface && f2 >= 1 && f2 <= m.nface && f1 != f2;
    for (const int f : {f1, f2}) {
      if (!sound) break;
      const int t = f == f1 ? st[0] : st[1];
      // Tests what cut_shell takes for granted: the triangle is owned by the end element alone,
      // contains both ends, and its neighbours across the two uncut edges name it back.
      sound = m.bface(4, f) == t && m.fsufa(4, f) == 0 && local_in(tris, 3, f, ipoi1) != 0 &&
              local_in(tris, 3, f, ipoi2) != 0;
      for (const int R : {ipoi1, ipoi2}) {
        if (!sound) break;
        const int g = m.fsufa(local_in(tris, 3, f, R), f);
        sound = g >= 1 && g <= m.nface && m.bface(1, g) > 0 &&
                local_in(Cols<const int>(m.fsufa.data(), 4), 3, g, f) != 0;
      }
    }
    if (!sound) {
      face_report(form, tris, Cols<const int>(m.fsufa.data(), 4), std::max(f1, 0), std::max(f2, 0));
      ierr = code[13];
      iabort = 1;
      return;
    }
    double qo = 0.0, qn = 0.0;
    // The worse of the two old triangles is compared with the worst of the four halves, P standing
    // in for each end in turn.
    for (const int f : {f1, f2}) {
      double area = 0.0, q = 0.0;
      qualfa0_(m.bface(1, f), m.bface(2, f), m.bface(3, f), xyz, met, area, q, bd.icrit);
      qo = std::max(qo, q);
      for (const int R : {ipoi1, ipoi2}) {
        int v[3];
        for (int k = 0; k < 3; ++k) v[k] = m.bface(k + 1, f) == R ? P : m.bface(k + 1, f);
        qualfa0_(v[0], v[1], v[2], xyz, met, area, q, bd.icrit);
        qn = std::max(qn, q);
      }
    }
    if (b.ratfac > 0.0 && qn >= b.ratfac * qo) {
      ierr = 3;
      return;
    }
    if (b.maxfac > 0.0 && qn > b.maxfac) {
      ierr = 4;
      return;
    }
    if (var.locate) {
      // the nearer of the two triangles whose plane the new point projects inside (a position that
      // is not finite lies in none)
      int host = 0;
      double best = 1e38, wb[3] = {0.0, 0.0, 0.0};
      for (const int f : {f1, f2}) {
        if (!finite_point(m, P)) break;
        int inside = 0;
        double d = 0.0, wf[3] = {0.0, 0.0, 0.0}, proj[3];
        isinface_(xyz, tris, P, f, inside, d, wf, proj);
        // A triangle without positive area is passed over; its area is the divisor in the test of
        // the barycentric sum below.
        if (inside == 1 && bd.faare[f] > 0.0 && d < best) {
          best = d, host = f;
          for (int k = 0; k < 3; ++k) wb[k] = wf[k];
        }
      }
      if (host == 0) {
        ierr = 40;
        return;
      }
      // wb holds partial areas, so their sum divided by the area of the host should be 1. A larger
      // gap is printed, and the split goes on.
      if (std::fabs((wb[0] + wb[1] + wb[2]) / bd.faare[host] - 1.0) > double(1e-6f)) {
        kprint(" ## ERROR: NEWPTOEMETBL2: WRONG BARYCENTRIC ");
        kprint(" INSERTING POINT ", P, " ON EDGE ", ipoi1, ipoi2);
      }
      const int v[3] = {m.bface(1, host), m.bface(2, host), m.bface(3, host)};
      host_metric(var, m, 3, v, P);
    }
  }
  // an interior edge: the first shell element holding the new point gives its metric
  int host = 0;
  // The host is looked for before the quality test because the halves are measured with the metric
  // of P. A missing host is reported after that test, so a bad half gives code[9] and not 50.
  if (var.locate && iopen != 1 && finite_point(m, P))
    for (int i = 1; i <= nsh && host == 0; ++i) {
      double wt[4];
      int nneg = 0, neg[4];
      isintet2loc_(xyz, m.coord.col(P), Cols<const int>(m.intmat.data(), 4), shell[i], wt, nneg, neg);
      // A point on the edge lies in several shell elements at once; the first in shell order is
      // taken.
      if (nneg == 0 && m.elvol[shell[i]] > 0.0) {
        host = shell[i];
        const int v[4] = {m.intmat(1, host), m.intmat(2, host), m.intmat(3, host), m.intmat(4, host)};
        host_metric(var, m, 4, v, P);
      }
    }
  // the degrees of the third vertices of the two triangles
  int third[2] = {0, 0};
  // The limits are tested here, before the mesh is changed, while the counts themselves are
  // updated after the cut.
  if (iopen == 1 && var.ldeg.data() != nullptr && var.idegc == 1) {
    for (int s = 0; s < 2; ++s) {
      const int f = s == 0 ? f1 : f2;
      for (int k = 1; k <= 3 && third[s] == 0; ++k)
        if (m.bface(k, f) != ipoi1 && m.bface(k, f) != ipoi2) third[s] = m.bface(k, f);
      const int v = third[s];
      if (v <= 0) vardoa_internalexit_();
      // 3 stands for a point without a boundary record, for which there is no limit.
      const int tau = m.lpoib[v] == 0 ? 3 : bd.bconi(4, m.lpoib[v]);
      // The split gives each third vertex one more neighbour. A surface point of degree 8 may grow
      // to 9 but one of degree 9 is refused; for line and corner points the refusal starts at 15.
      if ((tau == 2 && var.ldeg[v] >= 9) || (tau <= 1 && var.ldeg[v] >= 15)) {
        // The code tells the triangle: 5 for the first; for the second 7 at a surface point and 8
        // at a line or corner point.
        ierr = s == 0 ? 5 : tau == 2 ? 7 : 8;
        return;
      }
    }
  }
  double qold = 1.0, qnew = 1.0;
  // The -1.0 turns the maxvol bound off inside, since it has its own code below. Unlike
  // split_volume, this form measures the old elements again and uses hgtmin as given, without
  // lowering it to the heights of the shell.
  if (halves_quality(m, shell, nsh, ipoi1, ipoi2, P, b.icrit, b.hgtmin, -1.0, w, qnew, true, qold) != 0) {
    ierr = code[9];
    return;
  }
  if (var.locate && iopen != 1 && host == 0) {
    ierr = 50;
    return;
  }
  if (b.ratvol > 0.0 && qnew >= b.ratvol * qold) {
    ierr = code[10];
    return;
  }
  if (var.maxvol_test && b.maxvol > 0.0 && qnew > b.maxvol) {
    ierr = 7;
    return;
  }
  if (m.nelem + nsh > m.melem) {
    kprint("  ## ERROR: ", form.name, ": CANNOT CREATE NEW ELEMENT ", m.melem);
    ierr = code[11];
    iabort = 1;
    return;
  }
  if (b1 != 0 && b2 != 0 && bd.npoib >= bd.mpoib) {
    if (var.layer_messages) {
      kprint("  ## ERROR: ", form.name, ": CANNOT INSERT A NEW BOUNDARY");
      kprint("            POINT", bd.mpoib);
    } else {
      kprint("  ## ERROR: ", form.name, ": CANNOT INSERT A NEW BOUNDARY POINT", bd.mpoib);
    }
    ierr = code[12];
    iabort = 1;
    return;
  }
  // The new boundary record is made from the records of both ends, so an open edge with an end
  // that has none cannot be completed.
  if (iopen == 1 && (b1 == 0 || b2 == 0)) {
    if (var.layer_messages) {
      kprint("  ## ERROR: ", form.name, ": SHELL OF EDGE ", ipoi1, ipoi2);
      kprint("            IS OPENNED ");
      kprint(" IPOI1 ", ipoi1, " OR IPOI2 ", ipoi2);
      kprint(" IS NOT A BOUNDARY POINT");
    } else {
      kprint("  ## ERROR: ", form.name, ": SHELL OF EDGE ", ipoi1, ipoi2, " IS OPENNED ");
      kprint("  IPOI1 ", ipoi1, " OR IPOI2 ", ipoi2, " IS NOT A BDRY POINT");
    }
    kprint("  LPOIB ", b1, b2);
    ierr = code[13];
    iabort = 1;
    return;
  }
  if (iopen == 1 && m.nface + 2 > bd.mface) {
    kprint("  ## ERROR: ", form.name, ": CANNOT CREATE NEW FACE ", bd.mface);
    ierr = code[14];
    iabort = 1;
    return;
  }
  check_outer_links(form, m, shell, nsh, ipoi1, ipoi2);
  int r1 = 0, r2 = 0;
  double nrm[3] = {0.0, 0.0, 0.0};
  if (iopen == 1) {
    // References and mean normal are taken before the cut, because cut_shell puts P into f1 and
    // f2.
    r1 = bd.lfasu[f1], r2 = bd.lfasu[f2];
    if (!var.line_direction || r1 == r2) getmeannrm_(3, 4, 0, 0, f1, f2, m.coord.data(), m.bface.data(), nrm);
  }
  cut_shell(form, m, iopen == 1 ? &bd : nullptr, shell, nsh, ipoi1, ipoi2, P, w, nesup, lesup, lnsup, lastfa);
  // A closed shell ends here even between two boundary points: the new vertex is interior and
  // keeps lpoib 0.
  if (iopen != 1) return;
  const int bp = ++bd.npoib;
  m.lpoib[P] = bp;
  const int t1 = bd.bconi(4, b1), t2 = bd.bconi(4, b2);
  // With the same reference on both sides the point lies inside that surface: kind 2, numbered by
  // the reference. With different references the edge is part of a line and the point gets kind 1.
  if (r1 == r2) {
    const int rec[6] = {P, bd.surfdata(1, r1), bd.surfdata(2, r1), 2, r1, bd.surfdata(3, r1)};
    for (int k = 0; k < 6; ++k) bd.bconi(k + 1, bp) = rec[k];
  } else {
    if (t1 == t2 && t1 <= 0) kline(var.line_warning);
    // With two line ends, rows 2, 3 and 6 come from ipoi2 and the line number from ipoi1. With one
    // line end, both come from it. With none, the rows come from ipoi1 and the line number is 0.
    const int src = t2 == 1 ? b2 : b1;
    const int line = t1 == 1 ? bd.bconi(5, b1) : t2 == 1 ? bd.bconi(5, b2) : 0;
    const int rec[6] = {P, bd.bconi(2, src), bd.bconi(3, src), 1, line, bd.bconi(6, src)};
    for (int k = 0; k < 6; ++k) bd.bconi(k + 1, bp) = rec[k];
  }
  // A plain average of the two ends, whatever wsplit is.
  for (int k = 1; k <= 2; ++k) bd.bconr(k, bp) = 0.5 * (bd.bconr(k, b1) + bd.bconr(k, b2));
  if (var.line_direction && r1 != r2) {
    double e[3], len = 0.0;
    for (int k = 0; k < 3; ++k) e[k] = m.coord(k + 1, ipoi2) - m.coord(k + 1, ipoi1), len += e[k] * e[k];
    // The floor avoids a division by zero for coincident ends, whose direction is then the zero
    // vector.
    len = std::max(std::sqrt(len), 1e-12);
    for (int k = 0; k < 3; ++k) nrm[k] = e[k] / len;
  }
  for (int k = 0; k < 3; ++k) bd.bconr(k + 3, bp) = nrm[k];
  // third is filled only when degrees are kept. Each third vertex gains P as a neighbour, and P
  // itself starts with 4: the two ends and the two third vertices.
  if (third[0] != 0) {
    ++var.ldeg[third[0]];
    ++var.ldeg[third[1]];
    var.ldeg[P] = 4;
  }
}

}  // namespace

// The caller must have written the coordinates and the metric of the new vertex at npoin + 1
// before the call, as this form places nothing. The corner, degree and maxvol tests are off.
void newptoemet_(SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem, const SplitBounds& b, int mesup,
                 int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w, int& iopen, int& lastfa, int& ierr,
                 int& iabort) {
  static constexpr int codes[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  BoundaryVariant var;
  var.form = {"NEWPTOEMET", false, "AM_LOC: NEWPTOEMET"}, var.codes = codes;
  split_boundary(var, m, bd, ipoi1, ipoi2, ielem, b, mesup, nesup, lesup, lnsup, w, iopen, lastfa, ierr, iabort);
}

// With idegc 1 and ldeg given, the degree limits apply and ldeg is updated after a split of a
// boundary edge; otherwise ldeg is left alone.
void newptodeg_(SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem, double wsplit, const SplitBounds& b,
                int idegc, Vec1<int> ldeg, int mesup, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w,
                int& iopen, int& lastfa, int& ierr, int& iabort) {
  static constexpr int codes[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  BoundaryVariant var;
  var.form = {"NEWPTOE", false, "AM_LOC: NEWPTOEMET"}, var.codes = codes;
  var.place = BoundaryVariant::Place::weighted, var.wsplit = wsplit;
  var.corner_test = var.line_direction = true;
  var.line_warning = "  ## WARNING: POSSIBLE FAIL IN LINE NUMBER ";
  var.idegc = idegc, var.ldeg = ldeg;
  split_boundary(var, m, bd, ipoi1, ipoi2, ielem, b, mesup, nesup, lesup, lnsup, w, iopen, lastfa, ierr, iabort);
}

// The position is xnew, and wsplit only weights the metric. The table turns the plain codes 9 to
// 14 into 5, 6, 8, 9, 10 and 11, so here 5 is a bad half and 7 the maxvol bound.
void newptoemetbl_(SplitMesh& m, SplitFaces& bd, int ipoi1, int ipoi2, int ielem, double wsplit, const double* xnew,
                   const SplitBounds& b, int mesup, int& nesup, Vec1<int> lesup, Vec1<int> lnsup, SplitWork& w,
                   int& iopen, int& lastfa, int& ierr, int& iabort, int& itrace) {
  static constexpr int codes[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 8, 9, 10, 11};
  BoundaryVariant var;
  var.form = {"NEWPTOE", false, "AM_LOC: NEWPTOEMETBL"}, var.codes = codes;
  var.place = BoundaryVariant::Place::given, var.wsplit = wsplit, var.xnew = xnew;
  var.corner_test = var.maxvol_test = var.line_direction = true;
  var.line_warning = "  ## WARNING: POSSIBLE FAIL IN LINE NUMBER ";
  var.itrace = &itrace;
  split_boundary(var, m, bd, ipoi1, ipoi2, ielem, b, mesup, nesup, lesup, lnsup, w, iopen, lastfa, ierr, iabort);
}

// Like newptoemetbl_, but the metric comes from the triangle or tetrahedron that holds xnew, a
// refused germ or walk gives 100, and the trace flag is a local 0, so the edge is not printed.
// ibdry returns 1 for a boundary edge.
void newptoemetbl2_(SplitMesh& m, SplitFaces& bd, Cols<double> met2, int ipoi1, int ipoi2, int ielem, double t,
                    const double* xnew, const SplitBounds& b, int mesup, int& nesup, Vec1<int> lesup,
                    Vec1<int> lnsup, SplitWork& w, int& ibdry, int& lastfa, int& ierr, int& ifatal) {
  static constexpr int codes[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 8, 9, 10, 11};
  BoundaryVariant var;
  var.form = {"NEWPTOE", false, "AM_LOC: NEWPTOEMETBL"}, var.codes = codes;
  var.place = BoundaryVariant::Place::given, var.wsplit = t, var.xnew = xnew;
  var.corner_test = var.maxvol_test = var.line_direction = true;
  var.line_warning = "  ## WARNING: POSSIBLE FAIL IN LINE NUMBER ";
  int quiet = 0;
  var.itrace = &quiet;
  var.walk_code = 100, var.locate = true, var.layer_messages = true, var.met2 = met2;
  ibdry = 0;
  split_boundary(var, m, bd, ipoi1, ipoi2, ielem, b, mesup, nesup, lesup, lnsup, w, ibdry, lastfa, ierr, ifatal);
}

// Either end may be the one that stores the link, so both directions are tested.
int isbledge_(Vec1<const int> link, int a, int b) { return link[a] == b || link[b] == a ? 1 : 0; }

namespace {

// The first vertex of a tetrahedron can print as negative, because the merge marks the dying ones
// by its sign.
void merge_dump(Cols<const int> intmat, Cols<const int> esuel, int t, int n) {
  for (const int e : {t, n}) {
    kprint("  Tet  = [", intmat(1, e), intmat(2, e), intmat(3, e), intmat(4, e), "], num ", e);
    kprint("  Voi  = [", esuel(1, e), esuel(2, e), esuel(3, e), esuel(4, e), "]");
  }
}

// In tetrahedron `in`, the neighbour entry that equals `from` becomes `to`; false when none does.
bool relink(Cols<int> esuel, int in, int from, int to) {
  // The scan stops at the first match. This matters when the table is fsufa: row 4 holds a
  // tetrahedron number that may equal a triangle number, and a match in rows 1 to 3 is found
  // before it.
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
  // The second owner is tried after the first; it is the tetrahedron on the other side of an
  // internal surface.
  if (fsufa(4, f) == from) {
    fsufa(4, f) = to;
    return true;
  }
  return false;
}

// Absolute values are compared because the rewrite negates the first vertex of a dying tetrahedron
// and still has to find A and B in it.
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
  // The caller supplies the ball of A in lball. The ball of B is walked here from the same germ,
  // which holds both ends.
  ball3_(tm, vs, m.emark, *m.kmark, B, ielem, 10000, nb, Vec1<int>(bb.data()), Vec1<int>(bp.data()), ierr);
  if (ierr != 0) return false;
  std::vector<int> vb, vab;
  std::vector<Edge> eb, eab;
  // Passing the same vertex twice skips one vertex and leaves the three of the face opposite it;
  // passing A and B leaves the far edge of a shell element.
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
    // An element of the ball of B that holds A belongs to the shell. Its far edge and the two
    // vertices of it are what both links are allowed to share.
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
  // The binary searches below need sorted lists; the repeated entries that neighbouring elements
  // bring in do not matter to them.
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
      // Suppose vertex 7 is joined to A and to B but is in no shell element. The merge would lay
      // the edges A-7 and B-7 on each other, so it is refused. The test on g does the same for
      // triangles over an edge that both links share.
      if (in(vb, o[j]) && !in(vab, o[j])) return false;
      const Edge g = edge_of(o[j], o[(j + 1) % 3]);
      if (in(eb, g) && !in(eab, g)) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

constexpr int kMergeFaces = 1024;  // triangles of the surface ball of the removed point

// A refusal of the surface checks: 0 none, kDirection (the other direction is tried), else the
// code of a refused merge.
constexpr int kDirection = -1;

// The surface checks of a boundary-edge merge of A into B (f1 the germ triangle): the point kinds
// of the new triangles, their turn, the copies they would make and their quality. Fills the surface
// ball (fb, fpos, nfb).
int surface_checks(const MergeForm& form, SplitMesh& m, const MergeFaces& bd, int A, int B, int f1, int* fb,
                   int* fpos, int& nfb, int ipoi1, int ipoi2) {
  Cols<const int> tris(m.bface.data(), 4), fsu(m.fsufa.data(), 4);
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  // -1 keeps a point without a boundary record apart from the corners, which have 0 in the counts
  // below.
  auto type_of = [&](int v) { return m.lpoib[v] == 0 ? -1 : bd.bconi(4, m.lpoib[v]); };
  auto line_of = [&](int v) { return m.lpoib[v] == 0 ? 0 : bd.bconi(5, m.lpoib[v]); };
  int ierr = 0;
  ballfr_(tris, fsu, bd.fmark, *m.kmark, A, f1, kMergeFaces, nfb, Vec1<int>(fb), Vec1<int>(fpos), ierr);
  if (ierr != 0) return 200;
  // Two triangles here are only reported; the tests below still decide.
  if (nfb == 2 && form.plain) {
    kprint("  ## WARNING: ", form.name, ": MERGING 2 SUPERPOSED TRIANGLES ");
    kprint("  MERGING POINT ", ipoi1, ipoi2);
    for (int i = 1; i <= 2; ++i) {
      const int f = fb[i - 1];
      kprint("  FACE ", f, "=", tris(1, f), tris(2, f), tris(3, f));
    }
  }
  double qold = 0.0, qnew = 0.0;
  int nsurv = 0;
  for (int i = 0; i < nfb; ++i) {
    const int f = fb[i];
    double area = 0.0, q = 0.0;
    qualfa0_(tris(1, f), tris(2, f), tris(3, f), xyz, met, area, q, bd.icrit);
    qold = std::max(qold, q);
  }
  for (int i = 0; i < nfb; ++i) {
    const int f = fb[i];
    // A triangle holding both A and B collapses, so its later shape is not tested. It did count in
    // the old worst quality above.
    if (local_in(tris, 3, f, B) != 0) continue;
    ++nsurv;
    int nv[3];
    for (int k = 0; k < 3; ++k) nv[k] = tris(k + 1, f) == A ? B : tris(k + 1, f);
    int ncorner = 0, nsurf = 0;
    for (int k = 0; k < 3; ++k) {
      const int t = type_of(nv[k]), u = type_of(nv[(k + 1) % 3]);
      // The merged triangle may not join points of two different lines, and further down it may
      // not have two corners or lack a surface point. Which end stays changes the outcome, so the
      // other direction is tried.
      if (t == 1 && u == 1 && line_of(nv[k]) != line_of(nv[(k + 1) % 3])) return kDirection;
      ncorner += t == 0 ? 1 : 0;
      nsurf += t == 2 ? 1 : 0;
    }
    if (ncorner >= 2 || nsurf == 0) return kDirection;
    double n0[3], n1[3];
    int flag0 = 0, flag1 = 0;
    const int old3[3] = {tris(1, f), tris(2, f), tris(3, f)};
    getnrm_(3, 0, 0, m.coord.data(), old3, n0, 9.999999960041972e-13, flag0);
    getnrm_(3, 0, 0, m.coord.data(), nv, n1, 9.999999960041972e-13, flag1);
    // The product of the old and the new normal has to reach the constant, which limits how far a
    // triangle may turn. A flagged new normal is refused at once.
    if (flag1 != 0 || n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] < 0.9848077297210693) return kDirection;
  }
  // a triangle whose neighbour across the edge opposite A would become (or already is) its copy
  for (const int X : {B, A})
    for (int i = 0; i < nfb; ++i) {
      const int f = fb[i];
      const int g = fsu(local_in(tris, 3, f, A), f);
      if (g <= 0) continue;
      const int k = local_in(fsu, 3, g, f);
      // k is the vertex of g that faces f. If it is B, f with B in place of A would have the same
      // three vertices as g (10); if it is A, they already coincide (20). All triangles are tested
      // for B first, so 10 takes precedence.
      if (k != 0 && tris(k, g) == X) return X == B ? 10 : 20;
    }
  if (nsurv == 2 && form.plain) return 1;
  for (int i = 0; i < nfb; ++i) {
    const int f = fb[i];
    if (local_in(tris, 3, f, B) != 0) continue;
    int nv[3];
    for (int k = 0; k < 3; ++k) nv[k] = tris(k + 1, f) == A ? B : tris(k + 1, f);
    double area = 0.0, q = 0.0;
    qualfa0_(nv[0], nv[1], nv[2], xyz, met, area, q, bd.icrit);
    qnew = std::max(qnew, q);
  }
  if (bd.ratfac > 0.0 && qnew >= bd.ratfac * qold) return kDirection;
  if (bd.maxfac > 0.0 && qnew > bd.maxfac) return kDirection;
  // the triangles the merge closes must see their two outer neighbours
  for (int i = 0; i < nfb; ++i) {
    const int f = fb[i];
    const int iA = local_in(tris, 3, f, A), iB = local_in(tris, 3, f, B);
    if (iB == 0) continue;
    // gA and gB are the triangles that the rewrite joins when f closes. It does not look at the
    // result of relink there, so the back links are tested here, before the mesh is changed.
    const int gA = fsu(iA, f), gB = fsu(iB, f);
    if (gA <= 0 || gB <= 0 || local_in(fsu, 3, gA, f) == 0 || local_in(fsu, 3, gB, f) == 0) {
      kprint("  ## ERROR: ", form.label, ": INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR ", gB <= 0 ? "6)" : "7)");
      kprint("  MERGING ", A, " ONTO ", B);
      kprint("  FACE  = [ ", tris(1, f), tris(2, f), tris(3, f), tris(4, f), "] ", f);
      kprint("  FSUFA = [ ", fsu(1, f), fsu(2, f), fsu(3, f), "] ");
      vardoa_internalexit_();
    }
  }
  return 0;
}

// The first vertex of triangle f that is neither A nor B (0 when none is).
int apex_of(const SplitMesh& m, int f, int A, int B) {
  for (int k = 1; k <= 3; ++k)
    if (m.bface(k, f) != A && m.bface(k, f) != B) return m.bface(k, f);
  return 0;
}

// The merge of the ends of (ipoi1, ipoi2), first removing ipoi2, then ipoi1: the checks of both
// forms (the point kinds and surface checks only with `bd`), then the rewrite of the ball of the
// removed point and, on a boundary edge, of its surface ball.
void merge_body(const MergeForm& form, SplitMesh& m, MergeFaces* bd, int ipoi1, int ipoi2, int ielem,
                const MergeBounds& b, int mball, int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol,
                Vec1<double> wkqua, Vec1<double> wkhgt, int& ndelel, int& ierr) {
  // tm and vs are views of the live tables, not copies, so during the rewrite they show the
  // negated vertices and the new links.
  Cols<const int> tm(m.intmat.data(), 4), vs(m.esuel.data(), 4);
  Cols<const double> xyz(m.coord.data(), 3), met(m.met.data(), 6);
  nball = 0;
  auto final_check = [&]() {
    // The boundary forms have chkvoi2_ at the end instead. On a refusal before the ball is listed
    // nball is 0, so nothing is checked.
    if (bd != nullptr) return;
    for (int i = 1; i <= nball; ++i) {
      const int e = lball[i];
      if (e < 1 || tm(1, e) <= 0) continue;
      int f = 0;
      check_tet_links("MERPTOEVMET", m.nelem, m.nface, tm, vs, Cols<const int>(m.bface.data(), 4),
                      Cols<const int>(m.fsufa.data(), 4), e, f);
      if (f != 0) vardoa_internalexit_();
    }
  };
  // lpoin[p] equals p for a live vertex and, after a merge, names the vertex that replaced it. The
  // volume form also refuses two boundary ends here, as neither could be removed.
  if (m.lpoin[ipoi1] != ipoi1 || m.lpoin[ipoi2] != ipoi2 || ielem < 1 || ielem > m.nelem || tm(1, ielem) <= 0 ||
      (bd == nullptr && m.lpoib[ipoi1] != 0 && m.lpoib[ipoi2] != 0)) {
    ierr = 1;
    final_check();
    return;
  }
  // a pair of boundary points: the edge must be a boundary edge, with its two triangles
  int f1 = 0, f2 = 0;
  const bool both = m.lpoib[ipoi1] != 0 && m.lpoib[ipoi2] != 0;
  if (bd != nullptr && both) {
    int nsh = 0, iopen = 0, st[2] = {0, 0}, sf[2] = {0, 0};
    ierr = 0;
    shell3_(tm, vs, m.emark, *m.kmark, ipoi1, ipoi2, ielem, kSplitShell, nsh, Vec1<int>(bd->shell.data()),
            Vec1<int>(bd->ledg.data()), ierr, 1, iopen, st, sf);
    // Two boundary points may merge only along a boundary edge. A closed shell means that the edge
    // crosses the interior, and collapsing it would pinch the body.
    if (ierr != 0 || iopen != 1) {
      ierr = ierr != 0 ? 100 : 2;
      if (!form.layer) ierr = 1;
      return;
    }
    f1 = -vs(sf[0], st[0]), f2 = -vs(sf[1], st[1]);
    if (f1 < 1 || f2 < 1) {
      ierr = 1;
      return;
    }
  }
  std::array<int, kMergeFaces + 1> fb, fpos;  // filled by the surface-ball walk before any read
  int nfb = 0;
  auto type_of = [&](int v) { return bd->bconi(4, m.lpoib[v]); };
  int A = 0, B = 0;
  // In this loop continue tries the other direction and return gives the edge up. A code set
  // before a continue is lost when the second direction sets its own.
  for (int dir = 0; dir < 2; ++dir) {
    A = dir == 0 ? ipoi2 : ipoi1;
    B = dir == 0 ? ipoi1 : ipoi2;
    nfb = 0;
    if (bd == nullptr && m.lpoib[A] != 0) {
      ierr = 2;
      continue;
    }
    if (form.frozen && b.nfroz > 0 && b.lfroz[A] != 0) {
      ierr = 3;
      continue;
    }
    // In the layer form an untagged point or one tagged with itag may be removed; other tagged
    // points stay.
    if (form.layer && bd->ltag[A] != 0 && bd->ltag[A] != bd->itag) {
      ierr = 3;
      continue;
    }
    if (bd != nullptr && m.lpoib[A] != 0) {
      if (m.lpoib[B] == 0) {
        ierr = 2;
        continue;
      }
      const int tA = type_of(A), tB = type_of(B);
      // A may move onto a point of its own kind or a lower one. Surface (2) onto line (1) passes,
      // line onto surface does not, and a corner (below 1) stays. For a mixed edge, the refused
      // direction leaves the other one to try.
      if (tA < 1 || tA < tB) {
        ierr = 2;
        continue;
      }
      // Equal references on both sides mean that the edge runs across one surface and not along a
      // line. A line point moved along it would leave its line: 3 towards a corner, 5 towards its
      // own line. 4 and 8 are for differing line or surface numbers.
      const bool same_ref = bd->lfasu[f1] == bd->lfasu[f2];
      const bool same_num = bd->bconi(5, m.lpoib[A]) == bd->bconi(5, m.lpoib[B]);
      int code = 0;
      if (tA == 1 && tB < 1 && same_ref) code = 3;
      if (tA == 1 && tB == 1 && !same_num) code = 4;
      if (tA == 1 && tB == 1 && same_num && same_ref) code = 5;
      if (tA == 2 && tB == 2 && !same_num) code = 8;
      if (code != 0) {
        ierr = form.layer ? code : 1;
        return;
      }
    }
    if (bd != nullptr && both) {
      const int r = surface_checks(form, m, *bd, A, B, f1, fb.data(), fpos.data(), nfb, ipoi1, ipoi2);
      if (r > 0) {
        ierr = form.layer ? r : 1;
        return;
      }
      if (r == kDirection) {
        ierr = 9;
        continue;
      }
      if (bd->idegc == 1) {
        // the degree B would have, and the apexes of the two triangles at the edge
        if (type_of(B) == 2) {
          // The ends stop counting each other and the two apexes were counted twice, hence the 4.
          // Degrees 6 and 6 give 8 and pass; 4 and 4 give 4 and are refused.
          const int d = bd->ldeg[A] + bd->ldeg[B] - 4;
          if (d > 10 || d < 5) {
            ierr = 9;
            continue;
          }
        }
        bool thin = false;
        for (int s = 0; s < 2; ++s) {
          const int v = apex_of(m, s == 0 ? f1 : f2, A, B);
          if (v <= 0) vardoa_internalexit_();
          // An apex loses one neighbour whichever end goes, so a surface apex of degree 5 or less
          // rules out both directions.
          thin = thin || (m.lpoib[v] != 0 && type_of(v) == 2 && bd->ldeg[v] <= 5);
        }
        if (thin) {
          ierr = 1;
          return;
        }
      }
    }
    ierr = 0;
    ball3_(tm, vs, m.emark, *m.kmark, A, ielem, mball, nball, lball, lnball, ierr);
    if (ierr != 0) {
      ierr = form.layer ? 300 : 1;
      final_check();
      return;
    }
    double hlim = -1.0, qold = 0.0, qnew = 0.0;
    // The boundary forms use hgtmin as given; the volume form lowers it to the flattest element of
    // the ball, as split_volume does for a shell.
    if (bd != nullptr) {
      hlim = b.hgtmin;
    } else if (b.hgtmin > 0.0) {
      hlim = b.hgtmin;
      for (int i = 1; i <= nball; ++i) hlim = std::min(hlim, m.elhgt[lball[i]]);
    }
    for (int i = 1; i <= nball; ++i) {
      const int e = lball[i];
      // The volume form relies on the stored qualities; the boundary forms measure the old
      // elements again.
      if (bd == nullptr) {
        qold = std::max(qold, m.elqua[e]);
        continue;
      }
      double vol = 0.0, qua = 0.0, hgt = 0.0;
      int flag = 0;
      qualtet0_(tm(1, e), tm(2, e), tm(3, e), tm(4, e), xyz, met, vol, qua, hgt, flag, b.icrit, hlim);
      if (flag != 0 && !(vol > 0.0)) {
        if (form.plain)
          kprint("  ## WARNING: ", form.name, ": INITIAL CONFIG COMES WITH ROUND-OFF VOL. ERR : ", b.hgtmin);
        else
          kprint("  ## WARNING: ", form.name, ": INITIAL CONFIG COMES WITH ROUND-OFF VOL. ERR ");
      }
      qold = std::max(qold, qua);
    }
    for (int i = 1; i <= nball && ierr == 0; ++i) {
      const int e = lball[i], ka = lnball[i];
      const int na = vs(ka, e);
      const int kb = local_of(tm, e, B);
      if (kb != 0) {
        // This tetrahedron collapses and its faces opposite A and B become one. If both are
        // boundary triangles, no tetrahedron is left to own them, so the direction is refused.
        if (na < 0 && vs(kb, e) < 0) ierr = 7;
        continue;
      }
      if (na > 0) {
        // the vertex of na opposite the shared face
        int opp = 0;
        for (int k = 1; k <= 4; ++k)
          if (vs(k, na) == e) opp = tm(k, na);
        // With B in place of A, e would have the same four vertices as na. The same copy would
        // arise in the other direction, so there is no second try.
        if (opp == B) {
          ierr = form.layer ? 13 : bd != nullptr ? 1 : 8;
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
      // Kept under the ball index for the rewrite, so the three arrays need room for the whole
      // ball. Entries of collapsing elements are not set.
      wkvol[i] = vol, wkqua[i] = qua, wkhgt[i] = hgt;
      qnew = std::max(qnew, qua);
    }
    if (ierr != 0) continue;
    if (b.ratvol > 0.0 && qnew >= b.ratvol * qold) {
      ierr = 6;
      continue;
    }
    // The condition treats A and B alike, so a failure is final for both directions. It stands
    // after the quality tests and walks a second ball.
    if (!link_condition(tm, vs, m, A, B, ielem, nball, lball)) {
      ierr = form.layer ? 13 : bd != nullptr ? 1 : 8;
      final_check();
      return;
    }
    break;
  }
  if (ierr != 0) {
    // When both directions fail, the boundary forms return 1 whatever the reason, and the volume
    // form returns the code of the second direction.
    if (bd != nullptr) ierr = 1;
    final_check();
    return;
  }
  int apex[2] = {0, 0};
  // The apexes are read before the rewrite, which clears and renames triangle vertices.
  if (bd != nullptr && bd->idegc == 1 && nfb > 0)
    for (int s = 0; s < 2; ++s) apex[s] = apex_of(m, s == 0 ? f1 : f2, A, B);
  // the rewrite
  for (int i = 1; i <= nball; ++i) {
    const int e = lball[i];
    // The dying tetrahedra are marked before the first link changes. A sign is enough, since live
    // vertex numbers are positive and local_of looks through it.
    if (local_of(tm, e, B) != 0) m.intmat(1, e) = -m.intmat(1, e);
  }
  for (int i = 1; i <= nball; ++i) {
    const int T = lball[i];
    if (m.intmat(1, T) < 0) {
      const int kb = local_of(tm, T, B), ka = lnball[i];
      const int nb = vs(kb, T), na = vs(ka, T);
      // The faces opposite A and B fall together, so the elements behind them become neighbours.
      // For T = 50, nb = 40 and na = 61, the entry 50 in 40 becomes 61 and the entry 50 in 61
      // becomes 40.
      if (nb > 0 && na > 0) {
        if (!relink(m.esuel, nb, T, na)) {
          kprint("  ## ERROR: ", form.label, ": INVALID VOIS. DATA BASE (INTERNAL ERROR ,ID ERR 1)");
          merge_dump(tm, vs, T, nb);
          vardoa_internalexit_();
        }
        if (!relink(m.esuel, na, T, nb)) {
          kprint("  ## ERROR: ", form.label, ": INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR 2)");
          merge_dump(tm, vs, T, na);
          vardoa_internalexit_();
        }
      } else if (nb < 0 && na > 0) {
        // The boundary triangle passes to the element on the other side. With T = 50, nb = -8 and
        // na = 61, the entry 50 in 61 becomes -8 and the owner of triangle 8 changes from 50 to
        // 61.
        if (!relink(m.esuel, na, T, nb)) {
          kprint("  ## ERROR: ", form.layer ? "MERPTOEBLMET" : "MERPTOE", ": INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR 3)");
          merge_dump(tm, vs, T, na);
          vardoa_internalexit_();
        }
        if (!reown(m.bface, m.fsufa, -nb, T, na)) {
          kline("  ## ERROR: METPTOEVMET: INVALID TOPOLOGY FACE TETRAHEDRON (ID 5)");
          vardoa_internalexit_();
        }
      } else if (na < 0 && nb > 0) {
        if (!relink(m.esuel, nb, T, na)) {
          kprint("  ## ERROR: ", form.label, ": INVALID VOIS. DATA BASE (INTERNAL ERROR, ID ERR 4)");
          merge_dump(tm, vs, T, nb);
          vardoa_internalexit_();
        }
        if (!reown(m.bface, m.fsufa, -na, T, nb)) {
          kline("  ## ERROR: MERPTOEVMET: INVALID TOPOLOGY FACE TETRAHEDRON (ID 5)");
          vardoa_internalexit_();
        }
      } else if (na < 0 && nb < 0) {
        // The loop that gives code 7 has already refused an element with two boundary faces here,
        // so this branch is a last stop.
        kprint("  ## ERROR: ", form.label, ": TRY TO MERGE TOW SURFACE POINTS OF DIFFERENT SURF. IDs");
        kprint("  Tet   = [", std::abs(tm(1, T)), tm(2, T), tm(3, T), tm(4, T), "], num ", T);
        kprint("  Voi   = [", vs(1, T), vs(2, T), vs(3, T), vs(4, T), "]");
        for (const int f : {-na, -nb}) {
          kprint("  FACE  = [ ", m.bface(1, f), m.bface(2, f), m.bface(3, f), m.bface(4, f), ", ref = ", m.lfasu[f]);
          kprint("  Voi   = [ ", m.fsufa(1, f), m.fsufa(2, f), m.fsufa(3, f));
        }
        vardoa_internalexit_();
      }
      // A first vertex of 0 marks the column as deleted. ndelel is added to and not reset, so its
      // start value is the caller's.
      m.intmat(1, T) = 0;
      ++ndelel;
    } else {
      const int k = local_of(tm, T, A);
      if (k == 0) {
        kprint("  ## ERROR:  ", form.label, ": INVALID TET , MERGE ", A, " WITH ", B);
        kprint("  CANNOT FIND ", A);
        kprint("  Tet  = [", tm(1, T), tm(2, T), tm(3, T), tm(4, T), "], num ", T);
        vardoa_internalexit_();
      }
      // B takes the position of A, so the links of T stay opposite the right vertices. The values
      // measured during the checks are stored with it.
      m.intmat(k, T) = B;
      m.elvol[T] = wkvol[i], m.elqua[T] = wkqua[i], m.elhgt[T] = wkhgt[i];
    }
  }
  // the surface ball: the two triangles at the edge close, the others take B for A
  Cols<int> fsu = m.fsufa;
  for (int i = 0; i < nfb; ++i) {
    const int f = fb[std::size_t(i)];
    const int iA = local_in(Cols<const int>(m.bface.data(), 4), 3, f, A),
              iB = local_in(Cols<const int>(m.bface.data(), 4), 3, f, B);
    if (iB != 0) {
      // gA lies across the edge from B to the apex, gB across the edge from A to the apex. They
      // become neighbours as the triangle closes.
      const int gA = fsu(iA, f), gB = fsu(iB, f);
      relink(fsu, gB, f, gA);  // rows 1 to 3 only: f is a neighbour there, never an owner
      relink(fsu, gA, f, gB);
      m.bface(1, f) = 0;
    } else {
      m.bface(iA, f) = B;
      qualfa_(f, f, Cols<const int>(m.bface.data(), 4), xyz, met, bd->faare, bd->faqua, bd->icrit);
    }
  }
  // From now on the entry test refuses A, and its entry leads to B.
  m.lpoin[A] = B;
  if (bd == nullptr) {
    final_check();
    return;
  }
  for (int i = 1; i <= nball; ++i) {
    const int t = lball[i];
    if (tm(1, t) <= 0) continue;
    int f = 0;
    // This comes after the surface ball is closed, because the check looks at the triangles as
    // well as the tetrahedra.
    chkvoi2_(form.check, m.npoin, m.nelem, m.nface, xyz, tm, vs, Cols<const int>(m.bface.data(), 4),
             Cols<const int>(m.fsufa.data(), 4), m.lfasu, t, f);
    if (f != 0) {
      kprint("  ## ERROR WHILE MERGING ", A, " ONTO ", B);
      kprint("  POINT TAG ", m.lpoib[A], m.lpoib[B]);
      vardoa_internalexit_();
    }
  }
  // The apexes are set only for a surface merge with idegc 1. Degrees 7 for A and 6 for B leave B
  // with 6 + 7 - 4 = 9.
  if (apex[0] != 0) {
    bd->ldeg[B] += bd->ldeg[A] - 4;
    bd->ldeg[A] = 0;
    --bd->ldeg[apex[0]];
    --bd->ldeg[apex[1]];
    if (bd->ldeg[B] <= 3 || bd->ldeg[apex[0]] <= 3 || bd->ldeg[apex[1]] <= 3) kline(" ## ERROR CONTROL DEGRE ");
  }
}

}  // namespace

// Without boundary data, an end on the boundary cannot be removed, but an interior end may still
// be merged onto it.
void merptovemet_(SplitMesh& m, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball, int& nball,
                  Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua, Vec1<double> wkhgt,
                  int& ndelel, int& ierr) {
  static constexpr MergeForm form{"MERPTOEVMET", "MERPTOEVMET", "MERPTOE", true, true, false};
  merge_body(form, m, nullptr, ipoi1, ipoi2, ielem, b, mball, nball, lball, lnball, wkvol, wkqua, wkhgt, ndelel, ierr);
}

// Sets idegc to 0 in the caller's bd, so no degree is tested or updated and ldeg is not read.
void merptoemet_(SplitMesh& m, MergeFaces& bd, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball,
                 int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua,
                 Vec1<double> wkhgt, int& ndelel, int& ierr) {
  static constexpr MergeForm form{"MERPTOEMET", "AM_LOC: MERPTOEMET", "MERPTOE", true, true, false};
  if (m.lfasu.data() == nullptr) m.lfasu = bd.lfasu;
  bd.idegc = 0;
  merge_body(form, m, &bd, ipoi1, ipoi2, ielem, b, mball, nball, lball, lnball, wkvol, wkqua, wkhgt, ndelel, ierr);
}

// Keeps the caller's idegc: with 1, ldeg must hold the current degrees. lfroz is not read in this
// form, and a surface ball with two surviving triangles is not refused.
void merptodeg_(SplitMesh& m, MergeFaces& bd, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball,
                int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua,
                Vec1<double> wkhgt, int& ndelel, int& ierr) {
  static constexpr MergeForm form{"MERPTOEMET", "AM_LOC: MERPTOEMET", "MERPTOE", false, false, false};
  if (m.lfasu.data() == nullptr) m.lfasu = bd.lfasu;
  merge_body(form, m, &bd, ipoi1, ipoi2, ielem, b, mball, nball, lball, lnball, wkvol, wkqua, wkhgt, ndelel, ierr);
}

// The layer form: ltag and itag decide which points may go, lfroz is not read, and idegc is set to
// 0 in the caller's bd. Refusals that end the attempt at once keep their detailed codes.
void merptoemetbl_(SplitMesh& m, MergeFaces& bd, int ipoi1, int ipoi2, int ielem, const MergeBounds& b, int mball,
                   int& nball, Vec1<int> lball, Vec1<int> lnball, Vec1<double> wkvol, Vec1<double> wkqua,
                   Vec1<double> wkhgt, int& ndelel, int& ierr) {
  static constexpr MergeForm form{"MERPTOEMETBL", "AM_LOC: MERPTOEMETBL", "MERPTOEMETBL", false, false, true};
  if (m.lfasu.data() == nullptr) m.lfasu = bd.lfasu;
  bd.idegc = 0;
  merge_body(form, m, &bd, ipoi1, ipoi2, ielem, b, mball, nball, lball, lnball, wkvol, wkqua, wkhgt, ndelel, ierr);
}
