// Step 1 of the cavity operator: the volume cavity correction, and the private helpers shared by
// the steps (the volume test, the local edge hash, the internal stop).
#include "kernel/cavity/am_genins.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_addshell.hpp"
#include "kernel/cavity/am_genins_local.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace genins {

void voltest(const CavMesh& m, int a, int b, int c, int d, double htar2, double& vol, int& flag, double& h2) {
  const int tet[4] = {a, b, c, d};
  int nneg = 0;
  voltetloc3_(1, 1, Cols<const int>(tet, 4), Cols<const double>(m.coord, m.ndimn), Vec1<double>(&vol), flag, nneg,
              h2, htar2);
}

void stop() { vardoa_internalexit_(); }

namespace {
// The bucket of edge (a, b) in either order: the vertices of one cavity are often close numbers,
// so their sum alone would crowd a few buckets.
unsigned edge_bucket(const CavWork& w, int a, int b) {
  unsigned h = unsigned(a + b) * 2654435761u ^ unsigned(a ^ b) * 2246822519u;
  h ^= h >> 15;
  return h & unsigned(w.nbuck - 1);
}

int find_in(const CavWork& w, unsigned bk, int a, int b) {
  for (int r = w.heads[bk]; r != 0; r = w.erec().next(r)) {
    const EdgeRecs e = w.erec();
    if ((e.a(r) == a && e.b(r) == b) || (e.a(r) == b && e.b(r) == a)) return r;
  }
  return 0;
}
}  // namespace

void hash_init(CavWork& w, int n) {
  // about two buckets per face for the about 1.5 edges per face
  int nb = 1;
  if (w.rules.floor_buckets) {
    // 2^floor(ln n / ln 2), ln 2 in single precision: an exact power of two gives half of itself
    const int e = n > 0 ? int(std::log(double(n)) / double(0.6931471824645996)) : 0;
    nb = e > 30 ? 0 : 1 << e;
    if (nb <= 1) nb = 1;
    if (nb > w.caps.buck) nb = w.caps.buck;
    // the bucket of an edge is taken by a mask: the largest power of two within the count
    while ((nb & (nb - 1)) != 0) nb &= nb - 1;
  } else {
    while (nb < 2 * n && nb < w.caps.buck) nb *= 2;
  }
  w.nbuck = nb;
  w.nrec = 0;
  w.nlink = 0;
  for (int i = 0; i < nb; ++i) w.heads[i] = 0;
}

int hash_find(const CavWork& w, int a, int b) { return find_in(w, edge_bucket(w, a, b), a, b); }

void ball_links_shown(int nelem, Cols<const int> intmat, Cols<const int> esuel, const NewTets& made, int* need) {
  const int n = made.count();
  if (n < 1) return;
  std::fill(need, need + n, 0);  // bits 0..3: that face already shown from the other side
  for (int r = 0; r < n; ++r) {
    const int t = made[r];
    const int* tv = intmat.col(t);
    const int* tn = esuel.col(t);
    const int shown = need[r];
    need[r] = 1;
    bool distinct = true;
    for (int a = 0; a < 4; ++a) {
      if (tn[a] < 1 || tn[a] > nelem) distinct = false;
      for (int b = a + 1; b < 4; ++b)
        if (tv[a] == tv[b] || tn[a] == tn[b]) distinct = false;
    }
    if (!distinct) continue;
    // With distinct vertices and neighbours on both sides, face k of t matching face i of v, its
    // only link back, is the fact both tetrahedra's checks ask of that face.
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) {
      if ((shown >> k & 1) != 0) continue;
      const int v = tn[k];
      const int i = face_linked_back(intmat, esuel, t, k);
      ok = i >= 0;
      const int rv = ok ? made.rank(v) : -1;
      if (rv > r) need[rv] |= 1 << i;
    }
    if (ok) need[r] = 0;
  }
}

int take_tet(CavMesh& m) {
  TetSlots* s = m.slots;
  if (s == nullptr) {
    const int t = ++m.nelem;
    m.lelem[t - 1] = 0;
    return t;
  }
  if (s->nmade >= s->mmade) {
    kprint("  ## ERROR: AM_GENINS: INCREASE THE LIST OF NEW TETRAHEDRA ", s->mmade);
    stop();
  }
  int t = 0;
  while (t == 0 && s->nfree > 0) {
    const int f = s->free[--s->nfree];
    if (f < 1 || f > m.nelem) continue;  // not a slot of the mesh: dropped
    if (m.intmat[std::size_t(f - 1) * std::size_t(m.nnode)] > 0) {
      kprint("  *** internal error replacing an existing tet ", f);
      stop();
    }
    t = f;
  }
  if (t == 0) t = ++m.nelem;
  s->made[s->nmade++] = t;
  m.lelem[t - 1] = -s->nmade;
  return t;
}

void hash_add(CavWork& w, int a, int b, int face, int edge, int flag, int& ierr) {
  ierr = 0;
  const unsigned bk = edge_bucket(w, a, b);
  int r = find_in(w, bk, a, b);
  if (r == 0) {
    if (w.nrec >= w.caps.hrec) {
      ierr = 102;
      return;
    }
    r = ++w.nrec;
    const EdgeRecs e = w.erec();
    e.a(r) = a < b ? a : b;
    e.b(r) = a < b ? b : a;
    e.nplain(r) = 0;
    e.nfaces(r) = 0;
    e.first(r) = 0;
    e.next(r) = w.heads[bk];
    w.heads[bk] = r;
  }
  if (w.nlink >= w.caps.hrec) {
    ierr = 102;
    return;
  }
  const EdgeRecs e = w.erec();
  const FaceRecs fr = w.frec();
  const int l = ++w.nlink;
  fr.pos(l) = face;
  fr.edge(l) = edge;
  fr.next(l) = 0;
  // append at the end so that the face records keep their order of insertion
  if (e.first(r) == 0) {
    e.first(r) = l;
  } else {
    int q = e.first(r);
    while (fr.next(q) != 0) q = fr.next(q);
    fr.next(q) = l;
  }
  if (flag == 0) ++e.nplain(r);
  ++e.nfaces(r);
}

}  // namespace genins

using namespace genins;

namespace {

[[noreturn]] void invalid_base(const CavMesh& m, int t) {
  Cols<const int> tm = m.tets(), vs = m.vois();
  kline("  ## ERROR: ADDFACE: INVALID DATA BASE ");
  kprint("  TET ", t, " = [", tm(1, t), tm(2, t), tm(3, t), tm(4, t), "]");
  kprint("  VOI ", t, " = [", vs(1, t), vs(2, t), vs(3, t), vs(4, t), "]");
  stop();
}

bool has(const int* f3, int p) { return f3[0] == p || f3[1] == p || f3[2] == p; }

}  // namespace

namespace {

// What the face tests of one pass over a cavity read of the options, the mesh and the cavity's
// mark, taken once for the pass (none of it changes while the cavity grows).
struct FaceTest {
  int ipoi1, ibou1, icol, ivolonly, debug, mk;
  bool srf;  // the surface-only step's codes and messages
  double htar2;
  CavMesh& m;
  CavLists& cav;
  Cols<const int> tm, vs;
  Vec1<int> fasup, lface, elsup, lelem;
  Vec1<const int> coltet;
  FaceTest(const int* insiopt, const double* insropt, int ip, int ib, CavMesh& mesh, CavLists& c)
      : ipoi1(ip),
        ibou1(ib),
        icol(at(insiopt, InsIopt::icol)),
        ivolonly(at(insiopt, InsIopt::ivolonly)),
        debug(at(insiopt, InsIopt::debug)),
        mk(mesh.imark),
        srf(false),
        htar2(at(insropt, InsRopt::htar2)),
        m(mesh),
        cav(c),
        tm(mesh.tets()),
        vs(mesh.vois()),
        fasup(c.fasup),
        lface(mesh.lface),
        elsup(c.elsup),
        lelem(mesh.lelem),
        coltet(mesh.coltet) {}
  // The surface-only step: every boundary triangle is tested, traced when dbg is 1.
  FaceTest(int ip, int ic, double h2, CavMesh& mesh, CavLists& c, int dbg = 0)
      : ipoi1(ip),
        ibou1(0),
        icol(ic),
        ivolonly(1),
        debug(dbg),
        mk(mesh.imark),
        srf(true),
        htar2(h2),
        m(mesh),
        cav(c),
        tm(mesh.tets()),
        vs(mesh.vois()),
        fasup(c.fasup),
        lface(mesh.lface),
        elsup(c.elsup),
        lelem(mesh.lelem),
        coltet(mesh.coltet) {}
};

// Examines face k of cavity tetrahedron t, whose vertex and neighbour columns are tv and tn: a
// boundary triangle joins fasup (after the volume test when it applies), a negative face towards
// a tetrahedron outside the cavity joins the list. Returns an error code or 0.
inline int examine(const FaceTest& x, int t, const int* tv, const int* tn, int k, bool growth, Cols<int> neg,
                   int mneg, int& nneg) {
  const int e = tn[k - 1];
  if (e == 0) invalid_base(x.m, t);
  if (e > 0 && x.lelem[e] == x.mk) return 0;  // a face inside the cavity
  const int f3[3] = {tv[kFace[k - 1][0] - 1], tv[kFace[k - 1][1] - 1], tv[kFace[k - 1][2] - 1]};
  if (e < 0) {
    const int f = -e;
    if (x.lface[f] == x.mk) return 0;
    if ((x.ibou1 == 0 || x.ivolonly > 0) && !has(f3, x.ipoi1)) {
      if (negative(x.m, f3[0], f3[1], f3[2], x.ipoi1, x.htar2)) return 52;
    }
    if (x.cav.nfsup + 1 > x.cav.mfsup) return x.srf ? 100 : growth ? 104 : 103;
    x.fasup[++x.cav.nfsup] = f;
    x.lface[f] = x.mk;
    return 0;
  }
  if (has(f3, x.ipoi1)) return 0;
  double v;
  const int flag = volume_flag(x.m, f3[0], f3[1], f3[2], x.ipoi1, x.htar2, v);
  if (x.debug == 1 && x.srf) {
    if (growth) {
      kprint(" testing face ", f3[0], f3[1], f3[2]);
      kprint(" volum ", v, " iroff ", flag);
    } else {
      double v1, h2;
      int fl1;
      voltest(x.m, f3[0], f3[1], f3[2], x.ipoi1, x.htar2, v1, fl1, h2);
      kprint("** addface0 ielem ", t, " testing face", f3[0], f3[1], f3[2]);
      kprint(" volum ", v, h2, " iroff ", flag);
    }
  } else if (x.debug == 1) {
    if (growth)
      kprint(" testing face ", f3[0], f3[1], f3[2]);
    else
      kprint("** addface0 ielem ", t, " testing face", f3[0], f3[1], f3[2]);
    kprint(" volum ", v, " iroff ", flag, " icol ", x.coltet[t], x.coltet[e]);
  }
  if (v > 0.0 && flag == 0) return 0;
  if (!growth && x.icol != 0 && x.coltet[t] != x.coltet[e]) return 1000;
  if (growth && x.icol == 1 && x.coltet[t] != x.coltet[e]) return 1001;
  if (nneg + 1 > mneg) {
    kprint(growth  ? "  ## ERROR: ADDFACE: INCREASE MENEG "
           : x.srf ? "  ## ERROR: ADDFACE0S: INCREASE MENEG "
                   : "  ## ERROR: ADDFACE0: INCREASE MENEG ",
           mneg);
    kline("  RE-COMPILATION NEEDED ");
    return 100;
  }
  ++nneg;
  neg(1, nneg) = t;
  neg(2, nneg) = k;
  return 0;
}

// addface0_ and addface_ on a pass's face tests.
int first_faces(const FaceTest& x, int t, Cols<int> neg, int mneg, int& nneg) {
  const int *tv = x.tm.col(t), *tn = x.vs.col(t);
  int ierro = 0;
  for (int k = 1; k <= 4 && ierro == 0; ++k) ierro = examine(x, t, tv, tn, k, false, neg, mneg, nneg);
  return ierro;
}

int grown_faces(const FaceTest& x, int e, Cols<int> neg, int mneg, int& nneg) {
  const int *tv = x.tm.col(e), *tn = x.vs.col(e);
  for (int kk = 0; kk < 4; ++kk)
    if (tn[kk] == 0) invalid_base(x.m, e);
  x.lelem[e] = x.m.imark;  // faces of e towards the cavity now count as internal
  int ierro = 0;
  for (int kk = 1; kk <= 4 && ierro == 0; ++kk) ierro = examine(x, e, tv, tn, kk, true, neg, mneg, nneg);
  if (ierro != 0) return ierro;
  if (x.cav.nesup + 1 > x.cav.mesup) {
    x.cav.nesup = x.cav.mesup;
    return x.srf ? 100 : 105;
  }
  x.elsup[++x.cav.nesup] = e;
  return 0;
}

// The growth passes from the negative faces 1..nneg of the first pass: each pass adds the
// tetrahedra behind the faces the pass before appended; code 200 when pass ngwstp + 1 still appends.
int grow(const FaceTest& x, Cols<int> neg, int mneg, int& nneg, int ngwstp) {
  const int mk = x.m.imark;
  int first = 1, last = nneg;
  for (int r = 1;; ++r) {
    for (int i = first; i <= last; ++i) {
      const int t = neg(1, i), k = neg(2, i);
      const int e = x.vs(k, t);
      if (e < 0) return 8;
      if (x.lelem[e] == mk || x.tm(1, e) <= 0) continue;
      const int ierro = grown_faces(x, e, neg, mneg, nneg);
      if (ierro != 0) return ierro;
    }
    if (nneg == last) return 0;
    if (r > ngwstp) return 200;
    first = last + 1;
    last = nneg;
  }
}

// getnegfac_'s pass over the initial cavity, its mark already raised.
int first_pass(const int* insiopt, const FaceTest& x, Cols<int> neg, int mneg, int& nneg) {
  nneg = 0;
  const int n0 = x.cav.nesup;
  for (int i = 1; i <= n0; ++i) {
    const int t = x.elsup[i];
    if (x.tm(1, t) <= 0) continue;
    const int ierro = first_faces(x, t, neg, mneg, nneg);
    if (ierro != 0) return ierro;
    if (at(insiopt, InsIopt::debug) == 1) {
      kprint(" nesup ", x.cav.nesup, " nneg ", nneg);
      bystep_();
    }
  }
  return 0;
}

// The fresh mark of getnegfac_ on the initial cavity and its boundary triangles.
void raise_mark(CavMesh& m, CavLists& cav) {
  Vec1<int> elsup(cav.elsup), fasup(cav.fasup), lelem(m.lelem), lface(m.lface);
  const int mk = ++m.imark;
  for (int i = 1; i <= cav.nesup; ++i) lelem[elsup[i]] = mk;
  for (int i = 1; i <= cav.nfsup; ++i) lface[fasup[i]] = mk;
}

}  // namespace

void addface0_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, int t, CavMesh& m, CavLists& cav,
               Cols<int> neg, int mneg, int& nneg, int& ierro) {
  ierro = first_faces(FaceTest(insiopt, insropt, ipoi1, ibou1, m, cav), t, neg, mneg, nneg);
}

void addface_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, int e, CavMesh& m, CavLists& cav,
              Cols<int> neg, int mneg, int& nneg, int& ierro) {
  ierro = grown_faces(FaceTest(insiopt, insropt, ipoi1, ibou1, m, cav), e, neg, mneg, nneg);
}

void getnegfac_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavMesh& m, CavLists& cav,
                Cols<int> neg, int mneg, int& nneg, int& ierro) {
  raise_mark(m, cav);
  ierro = first_pass(insiopt, FaceTest(insiopt, insropt, ipoi1, ibou1, m, cav), neg, mneg, nneg);
}

namespace {

// The first pass over a cavity whose hull faces already passed the volume test for ipoi1: a fresh
// mark on the cavity and its boundary triangles in the order getnegfac_ collects them. A triangle
// with the cavity on both sides was tested from one side only, in an order this pass does not
// know: false, with no triangle kept, and the caller tests the cavity in full.
bool mark_tested(CavMesh& m, CavLists& cav) {
  Cols<const int> tm = m.tets(), vs = m.vois();
  Vec1<int> elsup(cav.elsup), fasup(cav.fasup), lelem(m.lelem), lface(m.lface);
  const int mk = ++m.imark;
  for (int i = 1; i <= cav.nesup; ++i) lelem[elsup[i]] = mk;
  for (int i = 1; i <= cav.nesup; ++i) {
    const int t = elsup[i];
    if (tm(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int e = vs(k, t);
      if (e == 0) invalid_base(m, t);
      if (e > 0) continue;
      if (lface[-e] == mk || cav.nfsup + 1 > cav.mfsup) {
        cav.nfsup = 0;
        return false;
      }
      fasup[++cav.nfsup] = -e;
      lface[-e] = mk;
    }
  }
  return true;
}

}  // namespace

void inccavvol_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavMesh& m, CavLists& cav,
                CavWork& w, int& ierro) {
  const bool tested = cav.hull_tested && cav.nfsup == 0 && at(insiopt, InsIopt::debug) != 1;
  cav.hull_tested = false;
  const int ngwstp = at(insiopt, InsIopt::ngwstp), iblkel = at(insiopt, InsIopt::iblkel),
            mdomn = at(insiopt, InsIopt::mdomn);
  Vec1<int> elsup(cav.elsup);
  Vec1<const int> coltet(m.coltet);
  Cols<int> neg(w.neg.get(), 2);

  if (mdomn == 0 && (ibou1 == 0 || w.rules.domains_always) && cav.nesup >= 2) {
    const int d0 = coltet[elsup[1]];
    for (int i = 2; i <= cav.nesup; ++i)
      if (coltet[elsup[i]] != d0) {
        ierro = 1003;
        return;
      }
  }
  if (cav.nesup > cav.mesup) {
    ierro = 100;
    return;
  }
  if (tested && mark_tested(m, cav)) {
    ierro = 0;
    return;
  }
  int nneg = 0;
  raise_mark(m, cav);
  const FaceTest x(insiopt, insropt, ipoi1, ibou1, m, cav);
  ierro = first_pass(insiopt, x, neg, w.caps.eneg, nneg);
  if (ierro != 0 || nneg == 0) return;
  if (iblkel == 1 || ngwstp <= 0) {
    ierro = 81;
    return;
  }
  ierro = grow(x, neg, w.caps.eneg, nneg, ngwstp);
}

namespace {

// Step 1 of the surface-only operator up to its growth: the initial volume cavity (from the shells
// of the shared surface edges when it starts empty) and the first pass, nneg negative faces in neg.
int first_pass_s(int ipoin, int icol, double htar2, int debug, CavMesh& m, CavLists& cav, Cols<int> neg, int mneg,
                 int& nneg) {
  nneg = 0;
  if (m.nelem <= 0) return 0;
  if (cav.nfsup > cav.mfsup) return 100;
  Cols<const int> tris = m.tris(), fsu = m.fsu();
  Vec1<int> elsup(cav.elsup), fasup(cav.fasup), lelem(m.lelem), lface(m.lface);
  Vec1<const int> coltet(m.coltet);
  int mk = ++m.imark;
  for (int i = 1; i <= cav.nfsup; ++i) lface[fasup[i]] = mk;
  if (cav.nfsup > 0 && cav.nesup == 0) {
    // the shells of the edges two triangles of the surface cavity share, each tetrahedron once
    StampCounter counter(m.imark);
    for (int i = 1; i <= cav.nfsup; ++i) {
      const int f = fasup[i];
      for (int k = 1; k <= 3; ++k) {
        const int g = fsu(k, f);
        if (g <= f || lface[g] != mk) continue;
        const int u = tris(kTriEdge[k - 1][0], f), v = tris(kTriEdge[k - 1][1], f);
        int jerr = 0;
        addshell_(u, v, tris(4, f), m.nface, m.nelem, tris, fsu, m.tets(), m.vois(), counter, lelem, cav.mesup,
                  cav.nesup, elsup, jerr);
        if (jerr != 0) {
          kprint("  ## ERROR: GETNEGFACS: ADDSHELL: FAILS ON ", u, v);
          m.imark = counter.value;
          return jerr;
        }
      }
    }
    m.imark = counter.value;
    mk = m.imark;
    for (int i = 1; i <= cav.nfsup; ++i) lface[fasup[i]] = mk;
    if (cav.nesup < 1) return 0;
  } else if (cav.nesup > 0) {
    if (cav.nesup > cav.mesup) return 100;
    for (int i = 1; i <= cav.nesup; ++i) lelem[elsup[i]] = mk;
  } else {
    cav.nesup = 0;
    return 0;
  }
  for (int i = 1; i <= cav.nesup; ++i)
    if (coltet[elsup[i]] != 0) {
      kprint(" ***** color tet ", ipoin);
      bystep_();
    }
  const FaceTest x(ipoin, icol, htar2, m, cav, debug);
  const int n0 = cav.nesup;
  for (int i = 1; i <= n0; ++i) {
    const int t = elsup[i];
    if (x.tm(1, t) <= 0) continue;
    const int ierro = first_faces(x, t, neg, mneg, nneg);
    if (ierro != 0) return ierro;
  }
  return 0;
}

}  // namespace

void getnegfacs_(int ipoin, int icol, double htar2, CavMesh& m, CavLists& cav, Cols<int> neg, int mneg, int& nneg,
                 int& ierro) {
  ierro = first_pass_s(ipoin, icol, htar2, 0, m, cav, neg, mneg, nneg);
}

void addface0s_(int idebug, int ipoin, int icol, double htar2, int t, CavMesh& m, CavLists& cav, Cols<int> neg,
                int mneg, int& nneg, int& ierro) {
  ierro = first_faces(FaceTest(ipoin, icol, htar2, m, cav, idebug), t, neg, mneg, nneg);
}

void addfaces_(int idebug, int ipoin, int icol, double htar2, int e, CavMesh& m, CavLists& cav, Cols<int> neg,
               int mneg, int& nneg, int& ierro) {
  ierro = grown_faces(FaceTest(ipoin, icol, htar2, m, cav, idebug), e, neg, mneg, nneg);
}

void inccavvols_(int ipoin, int icol, double htar2, CavMesh& m, CavLists& cav, CavWork& w, int& ierro) {
  cav.hull_tested = false;
  Cols<int> neg(w.neg.get(), 2);
  int nneg = 0;
  ierro = first_pass_s(ipoin, icol, htar2, 0, m, cav, neg, w.caps.eneg, nneg);
  if (ierro != 0 || nneg == 0) return;
  ierro = grow(FaceTest(ipoin, icol, htar2, m, cav), neg, w.caps.eneg, nneg, 5);
}
