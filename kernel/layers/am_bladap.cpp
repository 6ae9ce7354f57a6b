/*
 * Adapts the interface faces of a layer, together with the tetrahedra around them, by splitting,
 * collapsing and swapping edges in that order. Each operation gathers a cavity of tetrahedra (the
 * shell of an edge or the ball of a point) in shell_, has test check it for a point, and passes it
 * to insblcavity_ for the actual change. The members hold views on the arrays of the context, so
 * changes made there are seen by the next step. Once c_.itf_lost is set no further operation
 * starts, since the interface faces no longer follow the mesh.
 */
#include "kernel/layers/am_bladap.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_bltstcav.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_extrudelay.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The edges (c, x) of the ball (nball interface faces) to the points x not yet joined to c: the
// shared steps of am_edgcav_ (border check on) and am_edgcavrem_.
void ball_edges(Cols<const int> itffa, Cols<const int> itfvoi, StampCounter& counter, Vec1<int> pstamp,
                Vec1<int> fstamp, int c, int nball, const int* ball, int nline, const int* lline, bool border,
                int medge, int& n, int* pairs) {
  n = 0;
  // One value marks faces in fstamp and points in pstamp, so counter has to serve both arrays.
  const int s = counter.fresh();
  // Faces removed from the interface (first vertex 0) are left unmarked and so count as outside.
  for (int i = 0; i < nball; ++i)
    if (ball[i] >= 1 && itffa(1, ball[i]) > 0) fstamp[ball[i]] = s;
  if (nball <= 0) return;
  auto inside = [&](int g) { return g >= 1 && fstamp[g] == s; };
  for (int i = 0; i < nball; ++i) {
    const int f = ball[i];
    if (f < 1 || itffa(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int a = itffa(kTriEdge[k - 1][0], f), b = itffa(kTriEdge[k - 1][1], f);
      // Points that share an outline edge with c are joined to it already; marking them first
      // keeps them out of the pairs, whatever the order of the faces in the second loop.
      if (!inside(itfvoi(k, f)) && (a == c || b == c)) pstamp[a] = s, pstamp[b] = s;
    }
  }
  for (int i = 0; i < nball; ++i) {
    const int f = ball[i];
    if (f < 1 || itffa(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = itfvoi(k, f);
      if (inside(g)) continue;
      const int a = itffa(kTriEdge[k - 1][0], f), b = itffa(kTriEdge[k - 1][1], f);
      if (border && g < 1) {
        bool listed = false;
        // The ends are compared in the order given by kTriEdge, the same order in which remove
        // fills the list. Listed border edges are replaced by the collapse, so they give no new
        // edge themselves.
        for (int l = 0; l < nline && !listed; ++l) listed = lline[2 * l] == a && lline[2 * l + 1] == b;
        if (listed) continue;
      }
      for (const int x : {a, b}) {
        if (x == c || pstamp[x] == s) continue;
        if (n >= medge) {
          // A count of medge + 1 tells the caller that the pairs did not fit; remove then gives up
          // the collapse.
          n = medge + 1;
          return;
        }
        pairs[2 * n] = c, pairs[2 * n + 1] = x, ++n;
        pstamp[x] = s;
      }
    }
  }
}

}  // namespace

void am_edgcav_(Cols<const int> itffa, Cols<const int> itfvoi, StampCounter& counter, Vec1<int> pstamp,
                Vec1<int> fstamp, int c, int nball, const int* ball, int nline, const int* lline, int medge, int& n,
                int* pairs) {
  ball_edges(itffa, itfvoi, counter, pstamp, fstamp, c, nball, ball, nline, lline, true, medge, n, pairs);
}

void am_edgcavrem_(Cols<const int> itffa, Cols<const int> itfvoi, StampCounter& counter, Vec1<int> pstamp,
                   Vec1<int> fstamp, int c, int nball, const int* ball, int medge, int& n, int* pairs) {
  // Without the border check the line list is not read, so it may be null.
  ball_edges(itffa, itfvoi, counter, pstamp, fstamp, c, nball, ball, 0, nullptr, false, medge, n, pairs);
}

void blcolflg_(int ncol, int clayer, Vec1<int> colflg) {
  // With ncol = 3 and clayer = 2 the flags for colours 1 to 4 are 1, 0, 1, 1.
  for (int k = 1; k <= ncol + 1; ++k) colflg[k] = k == clayer ? 0 : 1;
}

namespace {

constexpr int kAdapInsDum = 500;

long long adap_edge_key(int a, int b) {
  // Sorting the ends gives both directions of an edge one key: (7, 3) and (3, 7) both give 3 *
  // 2^32 + 7. The unsigned cast keeps the low half from spilling into the high half.
  if (a > b) std::swap(a, b);
  return (static_cast<long long>(a) << 32) | static_cast<unsigned>(b);
}

// The work of one pass.
class LayerAdaptation {
 public:
  LayerAdaptation(BlInsCtx& c, const SrfPlaceBack* place, const double* dwallbak)
      : c_(c), m_(*c.mesh), place_(place), dwallbak_(dwallbak), t_(*c.t), bf_(c.itf.bfabo), lv_(c.itf.levoi),
        ref_(c.itf.fabref), coord_(m_.coord, 3),
        met_(m_.usrmet1, 6), intmat_(m_.intmat, 4), esuel_(m_.esuel, 4), coltet_(m_.coltet),
        shell_(kAdapMshell + 2, 0), ledg_(kAdapMshell + 2, 0), bfaces_(kAdapMfsup + 2, 0), fpos_(kAdapMfsup + 2, 0),
        itfball_(kAdapMitf + 2, 0), itfpos_(kAdapMitf + 2, 0), trace_(bl_traces(bl_verbosity(m_.iopt))),
        dumps_(bl_debug_meshes(bl_verbosity(m_.iopt))) {
    // The flags must cover the largest colour in use, and blcolflg_ writes one entry beyond it.
    // Element k of colflg_ is colour k, so the 1-based view starts at data() + 1 and index 0 stays
    // valid.
    int ncol = c.clayer;
    for (int e = 1; e <= m_.nelem; ++e) ncol = std::max(ncol, coltet_[e]);
    colflg_.assign(std::size_t(ncol) + 3, 1);  // colour 0 (none) flagged too
    blcolflg_(ncol, c.clayer, Vec1<int>(colflg_.data() + 1));
    inssetopt_(kAdapInsDum, iopt_, ropt_);
    // the cavities hold tetrahedra of the layer and of the volume beyond it
    inssetmdomn_(kAdapInsDum, iopt_, ropt_, 1);
  }

  int split(int nelon, const int* lelon, const double* dlelon);
  void collapse(int nesho, const int* lesho, const double* dlesho);
  void swap();
  void summary() const {
    kprint(ninsert_, " points inserted. in BL    ", 0, "  rejected ");
    kprint(nswap_, " faces swapped    in BL    ", nswaprej_, "  rejected ");
    kprint(nremove_, " points removed   in BL    ", nremrej_, "  rejected ");
  }
  bool topology_error() const { return topo_error_; }
  void dump_itf(const char* name) const;
  // Swaps are left out of this count, so a pass that made swaps alone reports 0.
  int nmod() const { return ninsert_ + nremove_; }

 private:
  bool live_face(int f) const { return f >= 1 && f <= *c_.itf.nfabo && bf_(1, f) > 0; }
  bool live_tet(int e) const { return e >= 1 && e <= m_.nelem && intmat_(1, e) > 0; }
  // The closed shell of edge (a, b) from tetrahedron e into shell_; false when it cannot be built or
  // touches the boundary.
  bool closed_shell(int a, int b, int e, int& n);
  // The shell of edge (a, b) from e into shell_; an open one gives its two boundary faces.
  bool edge_shell(int a, int b, int e, int& n, int& open, int side[2]);
  // The ball of point ip from tetrahedron e: its tetrahedra into shell_ (n), its boundary faces
  // into bfaces_ (nfa); false when it cannot be built.
  bool ball(int ip, int e, int& n, int& nfa);
  // The ball of ip, or the end of the run with the collapse's lines when it cannot be built.
  void ball_or_stop(const char* what, int ip, int e, int& n, int& nfa);
  // The type of a point: 3 interior, else word 4 of its bconi record.
  int type(int ip) const { return m_.lpoib[ip - 1] == 0 ? 3 : m_.bconi[std::size_t(m_.lpoib[ip - 1] - 1) * 6 + 3]; }
  // Joins the ball of iprem to ipins (iline 1: the collapsed edge is on the border of the
  // interface); true when made.
  bool remove(int ipins, int iprem, int e, int iline, std::unordered_set<long long>& edges);
  // The cavity test of the nsh tetrahedra of shell_ for point ip.
  int test(int ip, int nsh, double& hemin, int nfa = 0, const int* fa = nullptr);
  // The stamp routines work on the cavity context, so it gets the current counts and stamp first.
  // sync_out brings the advanced stamp back; skipping it would let a value already in the arrays
  // be used again.
  void sync_in() {
    c_.cav.npoin = m_.npoin, c_.cav.nbpoi = m_.nbpoi, c_.cav.nelem = m_.nelem, c_.cav.nface = m_.nface;
    c_.cav.imark = m_.stamp;
  }
  void sync_out() { m_.stamp = c_.cav.imark; }
  int insert(int clayer, int ip, int nsh, int f, int g, int nfa = 0, const int* fa = nullptr, int nline = 0,
             const int* line = nullptr);

  BlInsCtx& c_;
  msh& m_;
  const SrfPlaceBack* place_;
  const double* dwallbak_;
  BlTables& t_;
  // Entries 1 to 3 of bf_ are the vertices of a face and entry 4 its tetrahedron; lv_(j, f) is the
  // face across the edge opposite vertex j.
  Cols<int> bf_, lv_;
  Vec1<int> ref_;
  Cols<double> coord_, met_;
  Cols<const int> intmat_, esuel_;
  Vec1<const int> coltet_;
  // The shell and ball arrays are scratch that a new search overwrites. test and insert read
  // shell_ as the last search left it, so no other search may come between.
  std::vector<int> shell_, ledg_, bfaces_, fpos_, itfball_, itfpos_, colflg_;
  bool trace_ = false, dumps_ = false;
  int iopt_[kInsIoptLen] = {};
  double ropt_[kInsRoptLen] = {};
  int ninsert_ = 0, nswap_ = 0, nswaprej_ = 0, nremove_ = 0, nremrej_ = 0;
  bool topo_error_ = false;
};

bool LayerAdaptation::edge_shell(int a, int b, int e, int& n, int& open, int side[2]) {
  int ierr = 0, st[2] = {}, sf[2] = {};
  n = 0, open = 0, side[0] = side[1] = 0;
  sync_in();
  volmark::with_counter(c_.cav, [&](StampCounter& sc) {
    shell3_(intmat_, esuel_, Vec1<int>(m_.lelem), sc, a, b, e, kAdapMshell, n, Vec1<int>(shell_.data()),
            Vec1<int>(ledg_.data()), ierr, 0, open, st, sf);
  });
  sync_out();
  if (ierr != 0 || n < 1 || n > kAdapMshell) return false;
  if (open != 0)
    for (int k = 0; k < 2; ++k) {
      // At the two ends of an open shell the neighbour entry is a negative face number: -12 stands
      // for boundary face 12. An entry of 0 or more is no boundary face, and the shell is refused.
      const int v = st[k] >= 1 && sf[k] >= 1 ? esuel_(sf[k], st[k]) : 0;
      if (v >= 0) return false;
      side[k] = -v;
    }
  return true;
}

bool LayerAdaptation::closed_shell(int a, int b, int e, int& n) {
  int open = 0, side[2];
  return edge_shell(a, b, e, n, open, side) && open == 0;
}

bool LayerAdaptation::ball(int ip, int e, int& n, int& nfa) {
  int ierr = 0;
  n = 0, nfa = 0;
  sync_in();
  volmark::with_counter(c_.cav, [&](StampCounter& sc) {
    ball3mc_(Cols<const int>(m_.bface, 4), Cols<const int>(m_.fsufa, 4), intmat_, esuel_, Vec1<int>(m_.lface),
             Vec1<int>(m_.lelem), sc, ip, 0, e, kAdapMshell, n, Vec1<int>(shell_.data()), Vec1<int>(ledg_.data()),
             kAdapMfsup, nfa, Vec1<int>(bfaces_.data()), Vec1<int>(fpos_.data()), ierr);
  });
  sync_out();
  // Counts above the capacities are refused too, so callers can loop over shell_ and bfaces_ up to
  // n and nfa.
  return ierr == 0 && n >= 1 && n <= kAdapMshell && nfa <= kAdapMfsup;
}

void LayerAdaptation::ball_or_stop(const char* what, int ip, int e, int& n, int& nfa) {
  if (ball(ip, e, n, nfa)) return;
  kprint(what, ip);
  kprint("  IELEM ", e);
  vardoa_internalexit_();
}

int LayerAdaptation::test(int ip, int nsh, double& hemin, int nfa, const int* fa) {
  int ntest = 0, ierr = 0;
  sync_in();
  volmark::with_counter(c_.cav, [&](StampCounter& sc) {
    am_bltstcav_(Cols<const double>(m_.coord, 3), Vec1<const int>(m_.lpoib), intmat_, esuel_, coltet_, sc,
                 Vec1<int>(m_.lface), Vec1<int>(m_.lelem), Vec1<const int>(colflg_.data() + 1), ip, nsh, shell_.data(),
                 nfa, fa, ntest, hemin, ierr);
  });
  sync_out();
  return ierr;
}

int LayerAdaptation::insert(int clayer, int ip, int nsh, int f, int g, int nfa, const int* fa, int nline,
                            const int* line) {
  CavLists& cav = c_.lists;
  // A cavity larger than the lists is refused with code 1000 before anything is copied; callers
  // treat it as any other failed insertion.
  if (nsh > cav.mesup || nfa > cav.mfsup) return 1000;
  std::copy(shell_.begin(), shell_.begin() + nsh, cav.elsup);
  cav.nesup = nsh, cav.nfsup = nfa;
  for (int k = 0; k < nfa; ++k) cav.fasup[k] = fa[k];
  const int faces[2] = {f, g};
  int ierro = 0;
  insblcavity_(c_, iopt_, ropt_, clayer, ip, cav, g > 0 ? 2 : 1, faces, nline, line, 0, ierro);
  return ierro;
}

int LayerAdaptation::split(int nelon, const int* lelon, const double* dlelon) {
  for (int k = 0; k < nelon && !c_.itf_lost; ++k) {
    const int f = lelon[2 * k], j = lelon[2 * k + 1];
    // The list was made before the pass, and earlier splits may have removed the face or its
    // tetrahedron; such entries are skipped.
    if (!live_face(f)) continue;
    const int e = bf_(4, f);
    if (!live_tet(e)) continue;
    const int p = bf_(kTriEdge[j - 1][0], f), q = bf_(kTriEdge[j - 1][1], f), g = lv_(j, f);
    // An edge counts as border also where two interface references meet, not just where there is
    // no neighbour.
    const bool border = g <= 0 || ref_[g] != ref_[f];
    if (trace_) kprint(" adap-bl slipt edge ", p, q, " len ", dlelon[k], "online ", border ? 1 : 0);
    if (m_.npoin >= m_.npmax || m_.npoin >= t_.mpoin || (border && m_.nbpoi >= m_.nbpmax)) continue;
    // The point is prepared in the slot after the last one and npoin is raised later, so a split
    // given up before that leaves the count untouched.
    const int n = m_.npoin + 1;
    if (border) {
      for (int d = 1; d <= 3; ++d) coord_(d, n) = 0.5 * (coord_(d, p) + coord_(d, q));
    } else {
      int j2 = 0;
      for (int i = 1; i <= 3; ++i)
        if (lv_(i, g) == f) j2 = i;
      if (j2 == 0) {
        kprint("  ## ERROR: am_bladap: INVALID TOPO ");
        // This flag stops the whole adaptation: am_bladap_ returns after split without collapse,
        // swap or summary.
        topo_error_ = true;
        return 1;
      }
      const int r = bf_(j, f), s = bf_(j2, g);
      if (trace_) kprint(" len = ", getlenedg3_(coord_.col(p), met_.col(p), coord_.col(q), met_.col(q), 1));
      if (trace_) kprint(" len = ", getlenedg3_(coord_.col(r), met_.col(r), coord_.col(s), met_.col(s), 1));
      // The new point is the mean of the edge ends and the two apexes, so it can lie off the edge:
      // p (0, 0), q (2, 0), r (1, 1), s (1, -3) give (1, -0.5).
      for (int d = 1; d <= 3; ++d)
        coord_(d, n) = 0.25 * (coord_(d, p) + coord_(d, q) + coord_(d, r) + coord_(d, s));
    }
    int nsh = 0, open = 0, side[2] = {};
    if (!edge_shell(p, q, e, nsh, open, side)) continue;
    const int b = m_.nbpoi + 1;
    int faces[2] = {0, 0}, nfaces = 0;
    if (border) {
      if (open == 0) {
        m_.lpoib[n - 1] = 0;
        if (trace_) kprint("  ## error: invalid shell, sould be opened ");  // the split is not made
        continue;
      }
      // the two boundary faces of the open shell
      faces[0] = side[0], faces[1] = side[1] != side[0] ? side[1] : 0;
      nfaces = faces[1] > 0 ? 2 : 1;
      // The boundary index is set before test, which is given lpoib; the later failure branches
      // have to put 0 back.
      m_.lpoib[n - 1] = b;
    } else {
      if (open != 0) continue;  // an inner interface edge on the boundary: no surface to re-mesh
      m_.lpoib[n - 1] = 0;
    }
    double hemin = 0.0;
    int ierr = test(n, nsh, hemin, nfaces, faces);
    if (trace_) kprint(" hemin ", hemin, " ierro ", ierr, "online ", border ? 1 : 0);
    if (ierr != 0) {
      m_.lpoib[n - 1] = 0;
      continue;
    }
    const int iconi = border ? 2 : 0;
    if (trace_) kprint(" creating point ", n, " ibnew ", border ? b : 0, " iconi ", iconi);
    // The counts go up before crenewpvolu_ and insert, and both failure branches take them back by
    // one.
    m_.npoin = n;
    if (border) m_.nbpoi = b;
    crenewpvolu_(m_, place_, t_, n, border ? b : 0, iconi, border ? m_.lfasu[faces[0] - 1] : 0, p, ierr);
    if (trace_) kprint(" ierro  creation point ", ierr);
    if (ierr != 0) {
      m_.npoin = n - 1;
      if (border) m_.nbpoi = b - 1;
      m_.lpoib[n - 1] = 0;
      continue;
    }
    m_.pmark[n - 1] = 0;
    if (m_.lpoin != nullptr) m_.lpoin[n - 1] = n;
    t_.fagerm.v()[n] = t_.inscode.v()[n] = 0;
    // The values of end p serve as a fallback. The normal and the wall distance are handed to the
    // interpolation at the new position when dwallbak_ is given and the background tetrahedron T
    // is in range.
    t_.laypoi.v()[n] = t_.laypoi.v()[p];
    t_.dwall.v()[n] = t_.dwall.v()[p];
    for (int d = 1; d <= 3; ++d) t_.vnor0.c(3)(d, n) = t_.vnor0.c(3)(d, p);
    if (const int T = t_.bakelm.v()[n]; dwallbak_ != nullptr && T >= 1 && T <= m_.nelbk) {
      const Cols<const int> bk(m_.intbk, 4);
      const int tet[4] = {bk(1, T), bk(2, T), bk(3, T), bk(4, T)};
      int flag = 0;
      am_itpbakblno_(0, 0, Cols<const double>(m_.coobk, 3), Vec1<const double>(dwallbak_), tet, coord_.col(n),
                     t_.vnor0.c(3).col(n), t_.dwall.v()[n], flag);
      if (flag != 0) kprint(" ** internal info : check here ==> zero interpolated normal ");
    }
    if (border) t_.fbase.v()[b] = 0;
    if (trace_) kprint(" insblcavity : insertion ", n, nsh, nfaces);
    const int line[2] = {p, q};
    // shell_ still holds the shell found by edge_shell, since the calls in between do not search
    // again.
    const int ierro = insert(coltet_[e], n, nsh, f, g > 0 ? g : 0, nfaces, faces, border ? 1 : 0, line);
    if (trace_) kprint(" insblcavity : insertion ", n, " ierro ", ierro);
    // This is looked at before ierro, because the point must then be kept whatever the code says.
    if (c_.itf_lost) {  // the point is in the mesh, the interface no longer follows it
      ++ninsert_;
      return 0;
    }
    if (ierro != 0) {
      m_.npoin = n - 1;
      if (border) m_.nbpoi = b - 1;
      m_.lpoib[n - 1] = 0;
      continue;
    }
    ++ninsert_;
  }
  return 0;
}

bool LayerAdaptation::remove(int ipins, int iprem, int e, int iline, std::unordered_set<long long>& edges) {
  int nb = 0, nfa = 0;
  // The ball is searched afresh because shell_ holds whatever the last search left: collapse ends
  // its tests with the ball of q.
  ball_or_stop("  ## ERROR: BALL3 FAILS : BLINSERT : POINT ", iprem, e, nb, nfa);
  int nitf = 0, ierr = 0;
  ballfri_nm_(Cols<const int>(bf_), Cols<const int>(lv_), iprem, t_.fagerm.v()[iprem], kAdapMitf, nitf,
              Vec1<int>(itfball_.data()), Vec1<int>(itfpos_.data()), ierr);
  if (ierr != 0 || nitf > kAdapMitf) {
    kprint("  ## ERROR: BALL3 FAILS : BLINSERT : POINT ", iprem);
    kprint("  IELEM ", e);
    vardoa_internalexit_();
  }
  // On the border of the interface: its edges through iprem, which the collapse replaces.
  int nline = 0;
  int lline[2 * kAdapMline];
  if (iline == 1)
    for (int i = 0; i < nitf; ++i) {
      const int f = itfball_[std::size_t(i)];
      for (int k = 1; k <= 3; ++k) {
        const int a = bf_(kTriEdge[k - 1][0], f), b = bf_(kTriEdge[k - 1][1], f);
        if (lv_(k, f) >= 1 || (a != iprem && b != iprem)) continue;
        // The returns of false down to the insertion leave the mesh and the edge set unchanged, so
        // collapse can try the other end.
        if (nline >= kAdapMline) return false;
        lline[2 * nline] = a, lline[2 * nline + 1] = b, ++nline;
      }
    }
  int nnew = 0, nold = 0;
  int newe[2 * (kAdapMedge + 1)], olde[2 * (kAdapMedge + 1)];
  // newe receives the edges the collapse would create from ipins to the outline of the ball, olde
  // those from iprem that disappear.
  am_edgcav_(Cols<const int>(bf_), Cols<const int>(lv_), t_.counter, t_.pstamp.v(), c_.itf.fstamp, ipins, nitf,
             itfball_.data(), nline, lline, kAdapMedge, nnew, newe);
  am_edgcavrem_(Cols<const int>(bf_), Cols<const int>(lv_), t_.counter, t_.pstamp.v(), c_.itf.fstamp, iprem, nitf,
                itfball_.data(), kAdapMedge, nold, olde);
  if (nnew > kAdapMedge || nold > kAdapMedge) return false;
  auto length = [&](int a, int b) { return getlenedg3_(coord_.col(a), met_.col(a), coord_.col(b), met_.col(b), 1); };
  if (trace_) kprint(" ipins ", ipins);
  for (int k = 0; k < nnew; ++k)
    if (trace_) kprint(" new edge ", newe[2 * k], newe[2 * k + 1], " len = ", length(newe[2 * k], newe[2 * k + 1]));
  for (int k = 0; k < nold; ++k)
    if (trace_) kprint(" old edge ", olde[2 * k], olde[2 * k + 1], " len = ", length(olde[2 * k], olde[2 * k + 1]));
  if (trace_) kprint(" iline = ", iline);
  if (trace_) for (int k = 0; k < nline; ++k) kprint(" line-cavity ", lline[2 * k], lline[2 * k + 1]);
  if (trace_) kprint(" **** insblcavity (collapse) ipins ", ipins, " nesup ", nb, " iprem ", iprem);
  if (dumps_) {
    dump_itf("intsurf-initial.meshb");
    if (!gmfwrtmshball3_("cavity-initial.meshb", 3, m_.npoin, ipins, Cols<const double>(m_.coord, 3), intmat_, nb,
                         Vec1<const int>(shell_.data())))
      gmf_debug_unwritten("cavity-initial.meshb");
  }
  // A new edge already in the set would end up shared by more faces than a surface edge can have,
  // so the collapse is refused.
  for (int k = 0; k < nnew; ++k)
    if (edges.count(adap_edge_key(newe[2 * k], newe[2 * k + 1])) != 0) {
      if (trace_) kprint(" collapse : rejection on existing edge ", newe[2 * k], newe[2 * k + 1]);
      return false;
    }
  if (trace_) kprint(" insblcavity : collaspe ipins", ipins, " removing ", iprem);
  CavLists& cav = c_.lists;
  if (nb > cav.mesup || nfa > cav.mfsup) return false;
  std::copy(shell_.begin(), shell_.begin() + nb, cav.elsup);
  std::copy(bfaces_.begin(), bfaces_.begin() + nfa, cav.fasup);
  cav.nesup = nb, cav.nfsup = nfa;
  int ierro = 0;
  insblcavity_(c_, iopt_, ropt_, c_.clayer, ipins, cav, nitf, itfball_.data(), nline, lline, 0, ierro);
  if (trace_) kprint(" insblcavity : collaspe ipins", ipins, " removing ", iprem, "ierro ", ierro);
  if (c_.itf_lost) {  // iprem has left the mesh
    t_.inscode.v()[iprem] = kBlRemovedPoint;
    return true;
  }
  if (ierro != 0) return false;
  t_.inscode.v()[iprem] = kBlRemovedPoint;
  // The set is updated after success alone, so the following collapses test against the current
  // edges.
  for (int k = 0; k < nold; ++k) edges.erase(adap_edge_key(olde[2 * k], olde[2 * k + 1]));
  for (int k = 0; k < nnew; ++k) edges.insert(adap_edge_key(newe[2 * k], newe[2 * k + 1]));
  return true;
}

void LayerAdaptation::collapse(int nesho, const int* lesho, const double* dlesho) {
  // The options are members and keep their value until set again; swap sets the last one to 1
  // where collapse uses 0.
  inssetngwstp_(kAdapInsDum, iopt_, ropt_, 0);
  inssetiblkel_(kAdapInsDum, iopt_, ropt_, 1);
  inssetnorempts_(kAdapInsDum, iopt_, ropt_, 0);
  // The set is built after split so that it holds the edges split has made.
  std::unordered_set<long long> edges;
  for (int f = 1; f <= *c_.itf.nfabo; ++f)
    if (live_face(f))
      for (int k = 0; k < 3; ++k) edges.insert(adap_edge_key(bf_(kTriEdge[k][0], f), bf_(kTriEdge[k][1], f)));
  dump_itf("intsurf-collapse.meshb");
  for (int k = 0; k < nesho && !c_.itf_lost; ++k) {
    const int f = lesho[2 * k], j = lesho[2 * k + 1];
    if (!live_face(f)) continue;
    const int e = bf_(4, f);
    if (!live_tet(e)) continue;
    const int p = bf_(kTriEdge[j - 1][0], f), q = bf_(kTriEdge[j - 1][1], f);
    const int iline = lv_(j, f) < 1 ? 1 : 0;
    const int icon1 = type(p), icon2 = type(q);
    // Option A removes p into q, option B q into p; the boundary faces of the ball are tested on
    // the border of the interface only.
    int nb = 0, nfa = 0, ierr1 = 1, ierr2 = 1;
    double h1 = 0.0, h2 = 0.0;
    ball_or_stop("  ## ERROR: BALL3MC FAILS : BLINSERT : POINT ", p, e, nb, nfa);
    // Removing p means filling the ball of p from q, so q is the tested point; the second search
    // then replaces that ball in shell_ by the ball of q.
    ierr1 = test(q, nb, h1, iline == 1 ? nfa : 0, bfaces_.data());
    ball_or_stop("  ## ERROR: BALL3MC FAILS : BLINSERT : POINT ", q, e, nb, nfa);
    ierr2 = test(p, nb, h2, iline == 1 ? nfa : 0, bfaces_.data());
    if (trace_) kprint(" adap-bl remove edge ", p, q, " len ", dlesho[k]);
    if (trace_) kprint(" ip1 ", p, " icon1 ", icon1, " ip2 ", q, " icon2 ", icon2);
    if (trace_) kprint(" ipins,iprem ", q, p, " ierro ", ierr1, " h ", h1);
    if (trace_) kprint(" ipins,iprem ", p, q, " ierro ", ierr2, " h ", h2);
    // Neither end point free (corners and line points stay); of two types only the larger goes.
    int first = 0, fallback = 0;  // 1: remove p (A), 2: remove q (B)
    if (icon1 <= 1 && icon2 <= 1) continue;
    // Types 3 and 2 allow the point of type 3 to be removed, and if its test failed the edge is
    // left alone. With equal types, 3 and 3, the option with the larger h goes first and the other
    // is the fallback (3 - first turns 1 into 2).
    if (icon1 != icon2) {
      first = icon1 > icon2 ? (ierr1 == 0 ? 1 : 0) : (ierr2 == 0 ? 2 : 0);
    } else if (ierr1 == 0 && ierr2 == 0) {
      first = h1 > h2 ? 1 : 2, fallback = 3 - first;
    } else {
      first = ierr1 == 0 ? 1 : ierr2 == 0 ? 2 : 0;
    }
    // An edge dropped here counts neither as removed nor as rejected.
    if (first == 0) continue;
    bool done = remove(first == 1 ? q : p, first == 1 ? p : q, e, iline, edges);
    if (!done && fallback != 0 && !c_.itf_lost) done = remove(fallback == 1 ? q : p, fallback == 1 ? p : q, e, iline, edges);
    if (done)
      ++nremove_;
    else
      ++nremrej_;
  }
  kprint(nremove_, " removed ", nremrej_, " rejected ");
  dump_itf("intsurf-step.meshb");
}

void LayerAdaptation::dump_itf(const char* name) const {
  if (!dumps_) return;
  std::vector<int> tris, refs;
  for (int f = 1; f <= *c_.itf.nfabo; ++f) {
    if (bf_(1, f) <= 0) continue;
    tris.insert(tris.end(), {bf_(1, f), bf_(2, f), bf_(3, f), 0});
    refs.push_back(ref_[f]);
  }
  if (!gmfwrtmshsurfref_(name, 3, m_.npoin, int(refs.size()), Cols<const double>(m_.coord, 3),
                         Cols<const int>(tris.data(), 4), Vec1<const int>(refs.data())))
    gmf_debug_unwritten(name);
}

void LayerAdaptation::swap() {
  inssetngwstp_(kAdapInsDum, iopt_, ropt_, 0);
  inssetiblkel_(kAdapInsDum, iopt_, ropt_, 1);
  inssetnorempts_(kAdapInsDum, iopt_, ropt_, 1);
  std::unordered_set<long long> edges;
  // The bound is fixed here, so faces appended by swaps are not visited as f, though they can
  // still be met as the neighbour g.
  const int nf0 = *c_.itf.nfabo;
  for (int f = 1; f <= nf0; ++f)
    if (live_face(f))
      for (int k = 0; k < 3; ++k) edges.insert(adap_edge_key(bf_(kTriEdge[k][0], f), bf_(kTriEdge[k][1], f)));
  const Cols<const double> x(m_.coord, 3), met(m_.usrmet1, 6);
  auto quality = [&](int a, int b, int d) {
    double area = 0.0, qua = 0.0;
    qualfa0_(a, b, d, x, met, area, qua, 1);
    return qua;
  };
  for (int f = 1; f <= nf0 && !c_.itf_lost; ++f) {
    for (int j = 1; j <= 3 && live_face(f); ++j) {
      const int g = lv_(j, f);
      // Skipping f >= g means a pair is examined once, from its lower-numbered face.
      if (g <= 0 || !live_face(g) || ref_[g] != ref_[f] || f >= g) continue;
      const int a = bf_(kTriEdge[j - 1][0], f), b = bf_(kTriEdge[j - 1][1], f), cc = bf_(j, f);
      int j2 = 0;
      for (int i = 1; i <= 3; ++i)
        if (lv_(i, g) == f) j2 = i;
      if (j2 == 0) {
        kprint(" ** internal : swap wrong topology .... (should stop .. )");
        continue;
      }
      const int d = bf_(j2, g);
      // An end of the edge whose two other sides in the pair are both open (a corner of the
      // interface's border) is left: the swapped pair would lay the face through it on the boundary.
      auto pos = [&](int h, int v) { return bf_(1, h) == v ? 1 : bf_(2, h) == v ? 2 : 3; };
      // The side opposite b in a face is the one through a, so the first half tests the corner at
      // a and the second the corner at b.
      if ((lv_(pos(f, b), f) < 1 && lv_(pos(g, b), g) < 1) || (lv_(pos(f, a), f) < 1 && lv_(pos(g, a), g) < 1)) continue;
      // A lower value is better here, and the worse of two triangles counts. The swap has to gain
      // more than 2 percent: with qold = 2 the new pair needs less than 1.96, which keeps near
      // ties from being swapped.
      const double qold = std::max(quality(bf_(1, f), bf_(2, f), bf_(3, f)), quality(bf_(1, g), bf_(2, g), bf_(3, g)));
      const double qnew = std::max(quality(cc, a, d), quality(cc, d, b));
      if (!(qnew < 0.98 * qold)) continue;
      const int e = bf_(4, f);
      if (!live_tet(e)) continue;
      int nsh = 0;
      if (!closed_shell(a, b, e, nsh)) continue;
      double hc = 0.0, hd = 0.0;
      // The swap is made by reinserting an apex, cc or d, into the shell of edge (a, b), which
      // joins it to the other apex. If both pass, the one with the larger h wins and a tie goes to
      // d.
      const bool okc = test(cc, nsh, hc) == 0, okd = test(d, nsh, hd) == 0;
      int ip = 0;
      if (okc && okd)
        ip = hc <= hd ? d : cc;
      else if (okc)
        ip = cc;
      else if (okd)
        ip = d;
      if (ip == 0) continue;
      // If cc and d are joined elsewhere, the swap would create their edge twice.
      if (edges.count(adap_edge_key(cc, d)) != 0) {
        if (trace_) kprint(" --- rejection ", cc, d);
        continue;
      }
      if (trace_) kprint(" insblcavity : swap ipins", ip, " swaping ", a, b);
      if (insert(coltet_[e], ip, nsh, f, g) != 0) {
        if (c_.itf_lost) break;
        ++nswaprej_;
        continue;
      }
      edges.insert(adap_edge_key(cc, d));
      edges.erase(adap_edge_key(a, b));
      ++nswap_;
      // Face f has been remeshed, so its remaining edges are not tried and the loop goes on to the
      // next face.
      break;
    }
  }
}

}  // namespace

void am_bladap_(BlInsCtx& c, const SrfPlaceBack* place, const double* dwallbak, int nelon, const int* lelon,
                const double* dlelon, int nesho, const int* lesho, const double* dlesho, int& nmod) {
  msh& m = *c.mesh;
  nmod = 0;
  LayerAdaptation pass(c, place, dwallbak);
  pass.split(nelon, lelon, dlelon);
  // Set here as well so that the return on a topology error still reports the splits made.
  nmod = pass.nmod();
  if (pass.topology_error()) return;
  if (!c.itf_lost) pass.collapse(nesho, lesho, dlesho);
  if (!c.itf_lost) pass.swap();
  // In debug runs this replaces the file of the same name written by collapse, now with the swaps
  // included.
  pass.dump_itf("intsurf-step.meshb");
  if (bl_debug_meshes(bl_verbosity(m.iopt)) && !gmfwrtmet_("intsurf-step.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6)))
    gmf_debug_unwritten("intsurf-step.solb");
  pass.summary();
  nmod = pass.nmod();
}
