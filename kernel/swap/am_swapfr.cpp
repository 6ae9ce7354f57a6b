/*
 * Replaces a boundary edge of a tetrahedral mesh by the other diagonal of its two boundary
 * triangles, through three entry points that differ in their tests and bookkeeping. Each wraps the
 * caller's arrays in an FrMesh, lets fr_locate fill an FrEdge from the still unchanged triangles,
 * applies its refusal tests, runs fr_edge_swap and ends in fr_commit. The tests have to come
 * first: once the edge swap has succeeded nothing here can undo it, so later trouble stops the run
 * or comes back as a code. Vertices, triangles and tetrahedra are numbered from 1, so plain arrays
 * are read at number - 1.
 */
#include "kernel/swap/am_swapfr.hpp"

#include <algorithm>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Edge k of a tetrahedron (the edge swap's table): its two local vertices.
constexpr int kSwapFrEdge[6][2] = {{1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};

// Degenerate-normal tolerance of a new triangle: the one the metric density gives getnrm2_ (1e-15
// in single precision).
constexpr double kSwapFrNormalTol = 1.0000000036274937e-15;

// full belongs to swapfrq_, fresh to swapfrqnew_ and plain to swapfr_. The form picks the message
// texts, which failures stop the run and which neighbour check fr_commit calls.
enum class FrForm { full, fresh, plain };

const char* fr_tag(FrForm form) { return form == FrForm::plain ? "SWAPFR" : "SWAPFRQ"; }

// The mesh arguments of one call.
struct FrMesh {
  int ndim, nnode, melem, npoin, nface;
  // Bound to the caller's count: the edge swap updates it through this member, and fr_commit reads
  // the new end of the range nold + 1 .. nelem from the same place.
  int& nelem;
  const double* coord;
  // In esuel a positive entry is a neighbouring tetrahedron, a negative one is minus the number of
  // a boundary triangle, and 0 is a face still to be linked. In bface rows 1 to 3 are vertices and
  // row 4 is the owner. A first vertex <= 0 marks a removed column, in intmat as well.
  int *intmat, *esuel, *bface, *fsufa;
  const int* lfasu;
  int* stamp;
  // Null in the plain form, which runs the edge swap with criterion 0 and does not call
  // fr_measure.
  const double* met;
  double *volel, *quael, *hgt;
  int* mark;
  // The views are addressed as (row, number), both from 1. nnode is the leading dimension of all
  // four, the triangle arrays included.
  Cols<int> tm() const { return Cols<int>(intmat, nnode); }
  Cols<int> vs() const { return Cols<int>(esuel, nnode); }
  Cols<int> bf() const { return Cols<int>(bface, nnode); }
  Cols<int> fs() const { return Cols<int>(fsufa, nnode); }
};

// The configuration of the edge in its two triangles.
struct FrEdge {
  // T is the owner of f and e the number, 1 to 6, of the edge in T; e stays 0 until the edge is
  // found.
  int a, b, f, g = 0, T = 0, e = 0;
  int pa = 0, pb = 0, iefa1 = 0;  // positions of a, b and c in f
  int qa = 0, qb = 0, iefa2 = 0;  // positions of a, b and d in g
  int c = 0, d = 0;
  // Planned vertex lists, so that quality and normals can be tested while bface still holds the
  // old triangles.
  int fn[3] = {0, 0, 0}, gn[3] = {0, 0, 0};  // f' and g'
};

void fr_tri_lines(Cols<const int> bf, Cols<const int> fs, int t, const char* tail) {
  kprint(" Fac  = [", bf(1, t), bf(2, t), bf(3, t), "] num ", t, " att. to ", bf(4, t), tail);
  kprint(" Voi  = [", fs(1, t), fs(2, t), fs(3, t), "] ");
}

// Position (1..3) of v in triangle t, and how often it occurs.
int fr_pos(Cols<const int> bf, int t, int v, int& count) {
  // Counting down makes the lowest position win when v occurs twice. count is added to, not reset,
  // so the caller starts it at 0 and accepts only 1. A triangle without v gives position 0.
  int p = 0;
  for (int i = 3; i >= 1; --i)
    if (bf(i, t) == v) {
      p = i;
      ++count;
    }
  return p;
}

// Steps 2 to 6: the owner, the edge in it, the two triangles and their opposite vertices. Returns
// false with ierr 1 (lines printed) when the edge or a triangle is missing; stops on a wrong
// removed owner (plain form) or a wrong iface2.
bool fr_locate(const FrMesh& m, FrForm form, FrEdge& x, int iface2, int& ierr) {
  const Cols<int> tm = m.tm(), vs = m.vs(), bf = m.bf(), fs = m.fs();
  x.T = bf(4, x.f);
  // T is tested before tm is read, because a number below 1 is no valid column. The other forms do
  // not stop here: with T <= 0 they skip the search, leave e at 0 and return with ierr 1.
  if (form == FrForm::plain && (x.T <= 0 || tm(1, x.T) <= 0)) {
    kprint(" ## ERROR: SWAPFR: EDGE ", x.a, x.b, " WRONG TET POINTER FOR FACE ", x.f);
    kprint(" FACE = [", bf(1, x.f), bf(2, x.f), bf(3, x.f), bf(4, x.f), "]");
    if (x.T > 0) kprint(" TET = [", tm(1, x.T), tm(2, x.T), tm(3, x.T), tm(4, x.T), "]");
    stop_gen_();
  }
  // The edge is accepted in either direction. With T = (4, 7, 9, 5), a = 9 and b = 7, row {2, 3}
  // of the table gives u = 7 and v = 9, so e = 2.
  if (x.T > 0)
    for (int k = 1; k <= 6 && x.e == 0; ++k) {
      const int u = tm(kSwapFrEdge[k - 1][0], x.T), v = tm(kSwapFrEdge[k - 1][1], x.T);
      if ((u == x.a && v == x.b) || (u == x.b && v == x.a)) x.e = k;
    }
  if (x.e == 0) {
    if (form == FrForm::plain) {
      kprint(" ## ERROR: SWAPFR: EDGE ", x.a, x.b, " NOT FOUND IN TET ", x.T);
      kprint(" TET = [", tm(1, x.T), tm(2, x.T), tm(3, x.T), tm(4, x.T), "]");
      stop_gen_();
    }
    kprint(" ## ERROR: SWAPFRQ: EDGE ", x.a, x.b, " NOT FOUND IN TET ", x.T);
    if (x.T > 0) kprint(" TET  = [", tm(1, x.T), tm(2, x.T), tm(3, x.T), tm(4, x.T), "]");
    kprint(" FACE = [", bf(1, x.f), bf(2, x.f), bf(3, x.f), "]");
    ierr = 1;
    return false;
  }
  int na = 0, nb = 0, ma = 0, mb = 0;
  x.pa = fr_pos(bf, x.f, x.a, na);
  x.pb = fr_pos(bf, x.f, x.b, nb);
  // Each further step runs only while ok holds: g is looked up once a and b each occur exactly
  // once in f, and searched only if it is a live triangle. In the messages below iefa1, g or iefa2
  // may therefore still be 0.
  bool ok = na == 1 && nb == 1;
  if (ok) {
    // The positions 1, 2 and 3 sum to 6, so the remainder is the place of c: pa = 1 and pb = 3
    // give 2. Row i of fsufa is the neighbour across the edge opposite vertex i, so the row of c
    // leads across (a, b).
    x.iefa1 = 6 - x.pa - x.pb;
    x.g = fs(x.iefa1, x.f);
    ok = x.g > 0 && x.g <= m.nface && bf(1, x.g) > 0;
  }
  if (ok) {
    x.qa = fr_pos(bf, x.g, x.a, ma);
    x.qb = fr_pos(bf, x.g, x.b, mb);
    ok = ma == 1 && mb == 1;
    if (ok) x.iefa2 = 6 - x.qa - x.qb;
  }
  if (!ok) {
    kline(form == FrForm::plain ? "  ## ERROR: SWAPFR: NO BOUDARY FACE " : "  ## ERROR: SWAPFRQ :NO BOUDARY FACE ");
    kprint(" ATTEACHED TO TET OR NEIGH.", x.T);
    kprint(form == FrForm::plain ? " CANNOT SWAP EDGE " : " CANNOT SWAP(FRQ) EDGE ", x.a, x.b);
    kprint(" TET ", tm(1, x.T), tm(2, x.T), tm(3, x.T), tm(4, x.T));
    kprint(" VOI ", vs(1, x.T), vs(2, x.T), vs(3, x.T), vs(4, x.T));
    kprint(" Fac  = [", bf(1, x.f), bf(2, x.f), bf(3, x.f), "] num ", x.f, " att. to ", bf(4, x.f), "iefa1 ",
           x.iefa1);
    kprint(" Voi  = [", fs(1, x.f), fs(2, x.f), fs(3, x.f), "] ");
    if (x.g > 0 && x.g <= m.nface) {
      kprint(" Fac  = [", bf(1, x.g), bf(2, x.g), bf(3, x.g), "] num ", x.g, " att. to ", bf(4, x.g), " iefa2 ",
             x.iefa2);
      kprint(" Voi  = [", fs(1, x.g), fs(2, x.g), fs(3, x.g), "] ");
    }
    ierr = 1;
    return false;
  }
  // g comes from fsufa; iface2 is only a cross-check and a number for messages. The plain form has
  // no such argument and passes 0, which is not compared.
  if (form != FrForm::plain && x.g != iface2) {
    kprint(" ## ERROR: SWAPFRQ: WRONG FACE FOUND IFACE2 ", iface2);
    kprint("  FOUND FACE IS ", x.g);
    kprint("  bface ", x.g, "[", bf(1, x.g), bf(2, x.g), bf(3, x.g), bf(4, x.g), "]");
    if (iface2 > 0 && iface2 <= m.nface)
      kprint("  bface ", iface2, "[", bf(1, iface2), bf(2, iface2), bf(3, iface2), bf(4, iface2), "]");
    stop_gen_();
  }
  x.c = bf(x.iefa1, x.f);
  x.d = bf(x.iefa2, x.g);
  // With f = (7, 9, 4), g = (9, 7, 5), a = 7 and b = 9, c is 4 and d is 5, so f' = (5, 9, 4) and
  // g' = (4, 7, 5). Replacing a vertex in its place keeps the orientation: f' and g' run along the
  // new edge in opposite directions, as f and g did along the old one.
  for (int i = 1; i <= 3; ++i) {
    x.fn[i - 1] = i == x.pa ? x.d : bf(i, x.f);
    x.gn[i - 1] = i == x.qb ? x.c : bf(i, x.g);
  }
  return true;
}

// Whether the face j of tetrahedron K has the three vertices of t (any order).
bool fr_face_is(Cols<const int> tm, int K, int j, const int* t) {
  // The three vertices of a face differ, so three hits mean the same set.
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const int v = tm(kTetFace[j - 1][i], K);
    n += (v == t[0] || v == t[1] || v == t[2]) ? 1 : 0;
  }
  return n == 3;
}

// Steps 13 to 15 after a committed edge swap of nold + 1 .. nelem: the triangles, their neighbours,
// the links of the new tetrahedra and the checks. Returns the result code.
int fr_commit(const FrMesh& m, FrForm form, const FrEdge& x, int nold, int iface1, int iface2) {
  const Cols<int> tm = m.tm(), vs = m.vs(), bf = m.bf(), fs = m.fs();
  const int f = x.f, g = x.g;
  // Both links are saved first, because the lines below overwrite fs(qa, g) and fs(pb, f) with the
  // new link between f and g.
  const int fqa = fs(x.qa, g), fpb = fs(x.pb, f);
  bf(x.pa, f) = x.d;
  bf(x.qb, g) = x.c;
  // The diagonal (c, d) lies opposite b in f' and opposite a in g', so those rows now join f and
  // g. f takes over the neighbour of g across (b, d), and g that of f across (a, c). The rows pa
  // of f and qb of g stay, since the edges (b, c) and (a, d) keep their triangle.
  fs(x.pb, f) = g;
  fs(x.iefa1, f) = fqa;
  fs(x.qa, g) = f;
  fs(x.iefa2, g) = fpb;
  // Turns the links back from outside: the triangle across (b, d) still names g but now borders f.
  // The next loop does the same for (a, c) with f and g exchanged. A link <= 0 has no triangle to
  // update.
  for (int i = 1; i <= 3; ++i) {
    const int t = fs(i, f);
    if (t > 0)
      for (int j = 1; j <= 3; ++j)
        if (fs(j, t) == g) fs(j, t) = f;
  }
  for (int i = 1; i <= 3; ++i) {
    const int t = fs(i, g);
    if (t > 0)
      for (int j = 1; j <= 3; ++j)
        if (fs(j, t) == f) fs(j, t) = g;
  }
  for (int K = nold + 1; K <= m.nelem; ++K) {
    m.stamp[K - 1] = 0;
    for (int j = 1; j <= 4; ++j) {
      if (vs(j, K) > 0) continue;
      // The face lies on an old boundary triangle that stays as it is; only its owner has to
      // change to K.
      if (vs(j, K) < 0) {
        bf(4, -vs(j, K)) = K;
        continue;
      }
      // A 0 is a face the edge swap left open, so it must be f' or g'. Both directions are set
      // together, esuel to the triangle and row 4 of bface to K. If neither fits, the run stops;
      // the search through the live triangles before that only feeds the message.
      if (fr_face_is(tm, K, j, x.fn)) {
        vs(j, K) = -f;
        bf(4, f) = K;
      } else if (fr_face_is(tm, K, j, x.gn)) {
        vs(j, K) = -g;
        bf(4, g) = K;
      } else {
        kline(form == FrForm::plain ? "  ## ERROR: SWAPFR: CANNOT ASSIGN" : "  ## ERROR: SWAPFRQ: CANNOT ASSIGN ");
        kline(form == FrForm::plain ? " A BOUNDARY FACE " : "  A BOUNDARY FACE ");
        kprint(" Tet ", K, "Face num. ", j);
        kprint(" Tet  = [", tm(1, K), tm(2, K), tm(3, K), tm(4, K), "], num ", K);
        kprint(" Voi  = [", vs(1, K), vs(2, K), vs(3, K), vs(4, K), "]");
        fr_tri_lines(bf, fs, f, "");
        fr_tri_lines(bf, fs, g, "");
        kline(" TODO : QUADRATIC SEARCH IN THE LIST OF FACE");
        const int fv[3] = {tm(kTetFace[j - 1][0], K), tm(kTetFace[j - 1][1], K), tm(kTetFace[j - 1][2], K)};
        kprint("is1,is2,is3 ", fv[0], fv[1], fv[2]);
        for (int t = 1; t <= m.nface; ++t) {
          if (bf(1, t) <= 0) continue;
          int n = 0;
          for (int i = 1; i <= 3; ++i) n += (bf(i, t) == fv[0] || bf(i, t) == fv[1] || bf(i, t) == fv[2]) ? 1 : 0;
          if (n == 3) {
            kline(" Found !");
            kprint(" Fac  = [", bf(1, t), bf(2, t), bf(3, t), "] num ", t, " att. to ", K);
            break;
          }
        }
        stop_gen_();
      }
    }
  }
  const Cols<const double> xyz(m.coord, m.ndim);
  int flag = 0;
  // Checking starts once the whole new range is linked. The plain form goes on after a failure and
  // returns flag as the last call left it, with the mesh already swapped. The other two stop at
  // the first nonzero flag, so whenever they return from here the result is 0.
  for (int K = nold + 1; K <= m.nelem; ++K) {
    if (form == FrForm::plain) {
      chkvoi_(fr_tag(form), m.npoin, m.nelem, m.nface, xyz, tm, vs, bf, fs, Vec1<const int>(m.lfasu), K, flag);
      continue;
    }
    chkvoi2_(fr_tag(form), m.npoin, m.nelem, m.nface, xyz, tm, vs, bf, fs, Vec1<const int>(m.lfasu), K, flag);
    if (flag != 0) {
      kprint(form == FrForm::full ? "## ERROR: SWAPFRQ: WRONG TOPOLOGY ON OUTPUT: iface1,iface2 "
                                  : "## ERROR OCCURS IN SWAPFRQ : iface1,iface2 ",
             iface1, iface2);
      kprint("ipoi1 ", x.a, " ipoi2 ", x.b);
      stop_gen_();
    }
  }
  return flag;
}

// Runs the edge swap on T with open shells allowed; true when an edge was swapped.
bool fr_edge_swap(const FrMesh& m, const FrEdge& x, int icrit, double hthr, int& nerng) {
  // Success is read from iswap alone; q and ifull are dropped, while nerng goes back to the
  // caller.
  int iswap = 0, ifull = 0;
  double q = 0.0;
  aisoswap3def_(m.ndim, m.nnode, 0, m.melem, m.nelem, m.npoin, x.T, x.e, 0, 1, icrit, hthr, m.intmat, m.esuel,
                m.mark, m.coord, m.met, m.volel, m.quael, m.hgt, iswap, q, nerng, ifull);
  return iswap != 0;
}

// Area and quality of a triangle in the metric (criterion 1 unless iqual is 1 or 2).
void fr_measure(const FrMesh& m, const int* t, int iqual, double& area, double& q) {
  // With iqual 0 the edge swap uses criterion 0, but the triangles are still measured by criterion
  // 1.
  qualfa0_(t[0], t[1], t[2], Cols<const double>(m.coord, m.ndim), Cols<const double>(m.met, 6), area, q,
           iqual == 2 ? 2 : 1);
}

}  // namespace

void swapfrq_(msh* mesh, int ndim, int nnode, int melem, int, int, int, int ipoi1, int ipoi2, int iface1, int iface2,
              int npoin, int& nelem, int nface, const double* coord, int* intmat, int* esuel, int* bface, int* fsufa,
              const int* lfasu, int* stamp, const double* met, double* volel, double* quael, double* hgt,
              double* facare, double* facqua, int* mark, int iqual, double hthr, int& nerng, int n, int* list,
              int& ierr) {
  const FrMesh m{ndim, nnode, melem, npoin, nface, nelem, coord, intmat, esuel, bface, fsufa, lfasu, stamp, met,
                 volel, quael, hgt, mark};
  ierr = 0;
  nerng = 0;
  // A negative n becomes an empty fill, and entry 5 is written only if the list reaches that far.
  std::fill(list, list + std::max(n, 0), 0);
  if (n >= 5) list[4] = 10;
  FrEdge x{ipoi1, ipoi2, iface1};
  if (!fr_locate(m, FrForm::full, x, iface2, ierr)) return;
  int found = 0, type = 0;
  // Search and removal hand over the smaller vertex first, so (9, 4) is looked up as (4, 9). The
  // search has to precede the edge swap, since a refusal is impossible afterwards.
  glofndhashefr_(mesh, std::min(x.c, x.d), std::max(x.c, x.d), found, type);
  if (found != 0) {
    ierr = 4;
    return;
  }
  double af = 0.0, qf = 0.0, ag = 0.0, qg = 0.0;
  const double q1 = facqua[x.f - 1], q2 = facqua[x.g - 1];
  if (iqual == 1) {
    fr_measure(m, x.fn, iqual, af, qf);
    // A larger value is worse, and exceeding one old value is enough: with q1 = 2 and q2 = 3 a new
    // 2.5 is refused. Each new triangle must therefore be at least as good as the better old one;
    // equality passes.
    if (qf > q1 || qf > q2) {
      ierr = 2;
      return;
    }
    fr_measure(m, x.gn, iqual, ag, qg);
    if (qg > q1 || qg > q2) {
      ierr = 2;
      return;
    }
  }
  // Taken before the edge swap, since the new tetrahedra are recognised only by numbers above this
  // one.
  const int nold = nelem;
  if (!fr_edge_swap(m, x, iqual, hthr, nerng)) {
    ierr = 3;
    return;
  }
  // The table is touched only after the edge swap has succeeded, so a refusal leaves it in step.
  // From here on a failure stops the run, because the tetrahedra have already been replaced.
  int rec[4] = {0, 0, 0, 0}, e2 = 0;
  gloremhashefr_(mesh, std::min(x.a, x.b), std::max(x.a, x.b), rec, e2);
  if (e2 != 0) {
    kprint(" ## ERROR: SWAPFRQ: CANNOT REMOVE EGE", e2);
    kprint(" EDGE ", x.a, x.b);
    stop_gen_();
  }
  const int add[4] = {x.c, x.d, 0, 0};
  glovaddhashefr_(mesh, add, e2);
  if (e2 != 0) {
    kprint(" ## ERROR: SWAPFRQ: CANNOT ADD EDGE", e2);
    kprint(" EDGE ", x.c, x.d);
    stop_gen_();
  }
  // With iqual 1 these values are known from the tests above. Otherwise they can be computed this
  // late because coordinates and metric do not change in the swap.
  if (iqual != 1) {
    fr_measure(m, x.fn, iqual, af, qf);
    fr_measure(m, x.gn, iqual, ag, qg);
  }
  facare[x.f - 1] = af;
  facqua[x.f - 1] = qf;
  facare[x.g - 1] = ag;
  facqua[x.g - 1] = qg;
  ierr = fr_commit(m, FrForm::full, x, nold, iface1, iface2);
}

void swapfrqnew_(int, int ndim, int nnode, int ldbr, int melem, int, int, int, int ipoi1, int ipoi2, int iface1,
                 int iface2, int npoin, int& nelem, int nface, const double* coord, int* intmat, int* esuel,
                 int* bface, int* fsufa, const int* lfasu, const int* lpoib, const double* bconr, int* stamp,
                 const double* met, double* volel, double* quael, double* hgt, double* facare, double* facqua,
                 int* mark, int iqual, double hthr, int& nerng, int& ierr) {
  const FrMesh m{ndim, nnode, melem, npoin, nface, nelem, coord, intmat, esuel, bface, fsufa, lfasu, stamp, met,
                 volel, quael, hgt, mark};
  ierr = 0;
  nerng = 0;
  FrEdge x{ipoi1, ipoi2, iface1};
  if (!fr_locate(m, FrForm::fresh, x, iface2, ierr)) return;
  double af = 0.0, qf = 0.0, ag = 0.0, qg = 0.0;
  if (iqual == 1) {
    const double q1 = facqua[x.f - 1], q2 = facqua[x.g - 1];
    // Both triangles are measured before either is tested, unlike in swapfrq_, because the printed
    // lines show the two values together.
    fr_measure(m, x.fn, iqual, af, qf);
    fr_measure(m, x.gn, iqual, ag, qg);
    const Cols<const int> bf = m.bf();
    kprint("face1     ", bf(1, x.f), bf(2, x.f), bf(3, x.f));
    kprint("face2     ", bf(1, x.g), bf(2, x.g), bf(3, x.g));
    kprint("new-face1 ", x.fn[0], x.fn[1], x.fn[2]);
    kprint("new-face1 ", x.gn[0], x.gn[1], x.gn[2]);
    kprint("    q-face ", q1, q2);
    kprint("new q-face ", qf, qg);
    if (qf > q1 || qf > q2) {
      ierr = 10;
      return;
    }
    if (qg > q1 || qg > q2) {
      ierr = 11;
      return;
    }
  }
  const Cols<const double> br(bconr, ldbr);
  // At each vertex with a bconr record, the triangle normal must have a dot product of at least
  // 0.1 with entries 3 to 5 of that record; for unit vectors this allows about 84 degrees.
  // Vertices with lpoib <= 0 are not tested.
  for (const int* t : {x.fn, x.gn}) {
    double nor[3];
    int flag = 0;
    getnrm_(ndim, 0, 0, coord, t, nor, kSwapFrNormalTol, flag);
    if (flag != 0) {
      ierr = flag;
      return;
    }
    for (int i = 0; i < 3; ++i) {
      const int p = lpoib[t[i] - 1];
      if (p > 0 && dot3(br.col(p) + 2, nor) < 0.1) {
        ierr = 13;
        return;
      }
    }
  }
  // f and g keep their numbers and lfasu is not rewritten, so the new triangles inherit the old
  // entries. That is right only when both entries agree.
  if (lfasu[x.f - 1] != lfasu[x.g - 1]) {
    ierr = 1;
    return;
  }
  const int nold = nelem;
  if (!fr_edge_swap(m, x, iqual, hthr, nerng)) {
    ierr = 1;
    return;
  }
  if (iqual != 1) {
    fr_measure(m, x.fn, iqual, af, qf);
    fr_measure(m, x.gn, iqual, ag, qg);
  }
  facare[x.f - 1] = af;
  facqua[x.f - 1] = qf;
  facare[x.g - 1] = ag;
  facqua[x.g - 1] = qg;
  ierr = fr_commit(m, FrForm::fresh, x, nold, iface1, iface2);
}

void swapfr_(int ndim, int nnode, int melem, int, int, int, int ipoi1, int ipoi2, int iface1, int npoin, int& nelem,
             int nface, const double* coord, int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu,
             int* stamp, double* volel, double* quael, double* hgt, int* mark, int& icrit, double hthr, int& nerng,
             int& ierr) {
  const FrMesh m{ndim, nnode, melem, npoin, nface, nelem, coord, intmat, esuel, bface, fsufa, lfasu, stamp, nullptr,
                 volel, quael, hgt, mark};
  ierr = 0;
  nerng = 0;
  // icrit is output only: the caller's value is overwritten and the edge swap receives a literal
  // 0.
  icrit = 0;
  FrEdge x{ipoi1, ipoi2, iface1};
  // In this form false can only mean that the two triangles were not found, since a bad owner or a
  // missing edge stops inside fr_locate.
  if (!fr_locate(m, FrForm::plain, x, 0, ierr)) return;
  if (lfasu[x.f - 1] != lfasu[x.g - 1]) {
    ierr = 1;
    return;
  }
  const int nold = nelem;
  if (!fr_edge_swap(m, x, 0, hthr, nerng)) {
    ierr = 1;
    return;
  }
  // A nonzero code from here comes with the swap already in place, unlike the returns of 1 above,
  // which precede any rewriting of the triangles.
  ierr = fr_commit(m, FrForm::plain, x, nold, iface1, 0);
}
