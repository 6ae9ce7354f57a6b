#include "kernel/surface/am_facswp.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/zub_quaface.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// End points of local edge k of a triangle (as positions 1..3).
constexpr int kEdge[3][2] = {{2, 3}, {3, 1}, {1, 2}};

// A metric is anisotropic when its determinant is below this share of the cube of a third of its
// trace (0.5: one size about twice the two others, or more).
constexpr double kAnisotropic = 0.5;

// The edge neighbours and boundary arrays of the cavity operator's record, read-only.
struct Surface {
  explicit Surface(const CavMesh& m)
      : bface(m.bface, m.nnode),
        fsufa(m.fsufa, m.nnode),
        lfasu(m.lfasu),
        lpoib(m.lpoib),
        bconi(m.bconi, m.nbcoi),
        bconr(m.bconr, m.nbcor),
        coord(m.coord, m.ndimn),
        met(m.met, 6),
        facqua(m.facqua),
        bnd{coord, lpoib, bconi, bconr} {}
  Cols<const int> bface, fsufa;
  Vec1<const int> lfasu, lpoib;
  Cols<const int> bconi;
  Cols<const double> bconr, coord, met;
  Vec1<const double> facqua;
  SrfBoundary bnd;

  int type_of(int v) const {
    const int b = lpoib[v];
    return b > 0 ? bconi(4, b) : -1;
  }
};

bool skipped(Vec1<const int> srfskip, int s) { return srfskip.data() != nullptr && srfskip[s] == 1; }

// Whether the edge (a, b) is a ridge of the edge table (only an edge between two corner or line
// points can be one).
bool on_ridge(const CavMesh& m, const Surface& sf, int a, int b) {
  return sf.type_of(a) >= 0 && sf.type_of(a) < 2 && sf.type_of(b) >= 0 && sf.type_of(b) < 2 &&
         isridge_(m.mesh, m.nbcoi, sf.lpoib, sf.bconi, a, b) != 0;
}

// Steps shared by both evaluations for local edge k of f (surface s): the neighbour g and the local
// edge i of g back to f, or 0 when the edge cannot be swapped. With `ridge_later`, a ridge is not
// looked for (but for broken links, which are reported only off a ridge): the caller looks for it
// before it takes the swap.
int neighbour_across(const CavMesh& m, const Surface& sf, Vec1<const int> srfskip, int f, int k, int& i,
                     bool ridge_later) {
  const int g = sf.fsufa(k, f);
  const int s = sf.lfasu[f];
  if (g <= 0 || skipped(srfskip, sf.lfasu[g]) || sf.lfasu[g] != s) return 0;
  const int a = sf.bface(kEdge[k - 1][0], f), b = sf.bface(kEdge[k - 1][1], f);
  if (!ridge_later && on_ridge(m, sf, a, b)) return 0;
  i = 0;
  for (int j = 1; j <= 3 && i == 0; ++j)
    if (sf.fsufa(j, g) == f) i = j;
  if (i == 0) {
    if (ridge_later && on_ridge(m, sf, a, b)) return 0;
    kprint("  ## ERROR: FACESWAP: INVALID TOPOLOGY ");
    kprint("  ", g, sf.bface(1, g), sf.bface(2, g), sf.bface(3, g));
    kprint("  ", g, sf.fsufa(1, g), sf.fsufa(2, g), sf.fsufa(3, g));
    kprint("  ", f, sf.bface(1, f), sf.bface(2, f), sf.bface(3, f));
    kprint("  ", f, sf.fsufa(1, f), sf.fsufa(2, f), sf.fsufa(3, f));
    return 0;
  }
  return g;
}

// The pair of f and its neighbour across local edge k as both evaluations read it: the neighbour g
// (0 when the edge cannot be swapped), its unit normal ng, the vertices p of f and r of g off the
// edge, and the two triangles the swap makes. Sets the edge's status, its old quality and the
// cosine e between nf (the normal of f) and ng. With `ridge_later`, as neighbour_across.
struct PairAcross {
  int g = 0, p = 0, r = 0;
  int t1[3] = {}, t2[3] = {};
  double ng[3] = {};
};

PairAcross pair_across(const CavMesh& m, const Surface& sf, Vec1<const int> srfskip, int f, int k, const double* nf,
                       FaceSwapEval& ev, bool ridge_later = false) {
  PairAcross q;
  ev.status[k - 1] = 0;
  int i = 0;
  q.g = neighbour_across(m, sf, srfskip, f, k, i, ridge_later);
  if (q.g == 0) return q;
  const int a = sf.bface(kEdge[k - 1][0], f), b = sf.bface(kEdge[k - 1][1], f);
  ev.status[k - 1] = 1;
  ev.qold[k - 1] = std::max(sf.facqua[f], sf.facqua[q.g]);
  int flag = 0;
  gnorfaeps_(3, sf.coord, sf.bface.col(q.g), q.ng, flag);
  ev.e[k - 1] = dot3(nf, q.ng);
  q.p = sf.bface(k, f);
  q.r = sf.bface(i, q.g);
  q.t1[0] = b, q.t1[1] = q.p, q.t1[2] = q.r;
  q.t2[0] = a, q.t2[1] = q.r, q.t2[2] = q.p;
  return q;
}

double lowest_cosine(double start, const double* n, const double* n1, const double* n2, const double* n3) {
  return std::min({start, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
}

// One forward pass of adjacent exchanges over list[0..n-1].
template <class Less>
void one_pass(int n, int* list, Less before) {
  for (int i = 0; i + 1 < n; ++i)
    if (before(list[i + 1], list[i])) std::swap(list[i], list[i + 1]);
}

bool worse_first(const FaceSwapEval& ev, int a, int b) {
  // a goes before b: larger Qold, or about the same Qold and strictly smaller Qnew
  const double qa = ev.qold[a - 1], qb = ev.qold[b - 1];
  return qa > qb || (std::fabs(qa - qb) <= 0.001 && ev.qnew[a - 1] < ev.qnew[b - 1]);
}

template <class Accept, class Less>
void select(const FaceSwapEval& ev, int& nswap, int* list, Accept accept, Less before) {
  nswap = 0;
  for (int k = 1; k <= 3; ++k) {
    if (ev.status[k - 1] != 1 || !accept(k)) continue;
    list[nswap++] = k;
    one_pass(nswap, list, before);
  }
}

// The adjugate w of the mean metric of the vertices of triangle f, when that metric is anisotropic
// (its determinant below half the cube of a third of its trace: sizes apart by a factor of about
// 2 or more): normals then compare in the metric's unit space, where they map by the inverse square
// root of the metric and their dot products by its inverse. false for a metric near a multiple of
// the identity (the comparison in space is the same) or not positive definite.
bool anisotropic_unit_space(const Surface& sf, int f, double* w) {
  double mm[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 3; ++i)
    for (int c = 0; c < 6; ++c) mm[c] += sf.met(c + 1, sf.bface(i, f)) / 3.0;
  metadj_(mm, w);
  const double det = mm[0] * w[0] + mm[1] * w[1] + mm[2] * w[2];
  const double tr = (mm[0] + mm[3] + mm[5]) / 3.0;
  return mm[0] > 0.0 && w[5] > 0.0 && det > 0.0 && det < kAnisotropic * tr * tr * tr;
}

}  // namespace

void tryfacswp_(const CavMesh& m, Vec1<const int> srfskip, const SrfBackground& bk, int f, FaceSwapEval& ev,
                const double* accept) {
  if (f < 1 || f > m.nface) return;
  const Surface sf(m);
  if (sf.bface(1, f) <= 0) return;
  const int s = sf.lfasu[f];
  // the memo's answers for the corners and line points of f, asked for ahead
  for (int k = 1; k <= 3; ++k) {
    const int t = sf.type_of(sf.bface(k, f));
    if (t >= -2 && t <= 1) prefetchpointnormal_(bk, sf.lpoib[sf.bface(k, f)]);
  }
  double nf[3], n1[3], n2[3], n3[3];
  int flag = 0, jerr = 0;
  gnorfaeps_(3, sf.coord, sf.bface.col(f), nf, flag);
  // On a wall where the metric is anisotropic, a triangle of unit size in the metric that is thin
  // across a fine direction leans in space by the sag of its long edges over its small height: its
  // agreement with the surface is read in the metric's unit space, and a new triangle must not turn
  // against the stored normals in space.
  double w6[6];
  const bool scaled = anisotropic_unit_space(sf, f, w6);
  auto agree = [&](const double* n, const double* v) {
    // parallel normals agree in any space: their cosine stays the one in space
    return !scaled || std::fabs(dot3(n, v)) >= 1.0 - 1e-9 ? dot3(n, v) : unitspace_cosine(n, w6, v);
  };
  auto lowest = [&](double start, const double* n, const double* a, const double* b, const double* c) {
    return scaled ? std::min({start, agree(n, a), agree(n, b), agree(n, c)}) : lowest_cosine(start, n, a, b, c);
  };
  // The agreement of f, searched at the first edge that reads it (with `accept`, an edge the
  // qualities alone refuse reads none, and the evaluation of f often needs no normal at all).
  double cf = 1.0;
  bool have_cf = false;
  auto old_agreement = [&](int k, const PairAcross& q) {
    if (!have_cf) {
      getfacenormal_(s, sf.bface.col(f), nf, sf.bnd, bk, n1, n2, n3, jerr);
      cf = lowest(1.0, nf, n1, n2, n3);
      have_cf = true;
    }
    getfacenormalp3_(s, sf.bface.col(q.g), q.ng, sf.bnd, bk, n1, n2, n3, jerr);
    ev.aold[k - 1] = lowest(cf, q.ng, n1, n2, n3);
  };
  for (int k = 1; k <= 3; ++k) {
    const PairAcross q = pair_across(m, sf, srfskip, f, k, nf, ev, accept != nullptr);
    if (q.g == 0) continue;
    if (scaled) ev.e[k - 1] = agree(nf, q.ng);
    if (accept == nullptr) old_agreement(k, q);

    const int *t1 = q.t1, *t2 = q.t2;
    double area = 0.0, q1 = 0.0, q2 = 0.0, u[3], w[3];
    int ierr = 0;
    zub_quafacmap_(1, t1, sf.coord, sf.lpoib, sf.bconi, sf.bconr, sf.met, area, q1, u, ierr);
    if (ierr != 0) {
      ev.status[k - 1] = -3;
      continue;
    }
    ev.qnew[k - 1] = q1;
    const double qo = ev.qold[k - 1];
    // the worse new quality is at least q1: srtfacswp_ takes no swap whose new quality reaches 1.2
    // times the old one; the edge table is read for a ridge only for a swap left open
    if (accept != nullptr && (!(q1 < 1.2 * qo) || on_ridge(m, sf, t2[0], t1[0]))) {
      ev.status[k - 1] = 0;
      continue;
    }
    if (accept == nullptr) {
      getfacenormalp3_(s, t1, u, sf.bnd, bk, n1, n2, n3, ierr);
      if (ierr != 0) {
        ev.status[k - 1] = -4;
        continue;
      }
      ev.anew[k - 1] = lowest(1.0, u, n1, n2, n3);
    }
    zub_quafacmap_(1, t2, sf.coord, sf.lpoib, sf.bconi, sf.bconr, sf.met, area, q2, w, ierr);
    if (ierr != 0) {
      ev.status[k - 1] = -5;
      continue;
    }
    ev.qnew[k - 1] = std::max(q1, q2);
    ev.f[k - 1] = agree(u, w);
    if (ev.e[k - 1] > ev.f[k - 1] && ev.f[k - 1] < 0.8) {
      ev.status[k - 1] = -6;
      continue;
    }
    if (scaled && (against_stored_normals(m, t1, u) || against_stored_normals(m, t2, w))) {
      ev.status[k - 1] = -8;
      continue;
    }
    if (accept != nullptr) {
      // What srtfacswp_ with the tolerance `accept` can still take, the normals searched only as
      // far as they can change that: a new quality reaching 1.2 times the old one is never taken,
      // nor one reaching the old one unless the old pair deviates (Aold <= tol); then the new
      // agreement is at most that of the first new triangle.
      const double qn = ev.qnew[k - 1], tol = *accept;
      if (!(1.2 * qo > qn) && !(qo > qn)) {
        ev.status[k - 1] = 0;
        continue;
      }
      old_agreement(k, q);
      const double ao = ev.aold[k - 1];
      if (ao > tol && !(qo > qn)) {
        ev.status[k - 1] = 0;
        continue;
      }
      getfacenormalp3_(s, t1, u, sf.bnd, bk, n1, n2, n3, ierr);
      if (ierr != 0) {
        ev.status[k - 1] = -4;
        continue;
      }
      const double an = lowest(1.0, u, n1, n2, n3);
      ev.anew[k - 1] = an;
      const bool geometric = ao <= tol && std::trunc(10.0 * an) > std::trunc(10.0 * ao) && 1.2 * qo > qn;
      if (!geometric && !(qo > qn && (an >= ao || an >= tol))) {
        ev.status[k - 1] = 0;
        continue;
      }
    }
    getfacenormalp3_(s, t2, w, sf.bnd, bk, n1, n2, n3, ierr);
    if (ierr != 0) {
      ev.status[k - 1] = -7;
      continue;
    }
    ev.anew[k - 1] = lowest(ev.anew[k - 1], w, n1, n2, n3);
    ev.g[2 * k - 2] = q.p;
    ev.g[2 * k - 1] = q.r;
  }
}

void tryfacswp0_(const CavMesh& m, Vec1<const int> srfskip, int iall, int f, FaceSwapEval& ev) {
  if (f < 1 || f > m.nface) return;
  const Surface sf(m);
  if (sf.bface(1, f) <= 0) return;
  // The cosine of the normal stored at v with the unit normal n of a triangle through v.
  auto cosine = [&](int v, const double* n) {
    const int b = sf.lpoib[v];
    if (b <= 0 || (iall == 0 && sf.bconi(4, b) != 2)) return 1.0;
    const double* nv = sf.bconr.col(b) + 2;
    return dot3(nv, nv) > 0.1 ? dot3(nv, n) : 1.0;
  };
  auto agreement = [&](double start, const int* t, const double* n) {
    return std::min({start, cosine(t[0], n), cosine(t[1], n), cosine(t[2], n)});
  };
  double nf[3];
  int flag = 0;
  gnorfaeps_(3, sf.coord, sf.bface.col(f), nf, flag);
  const double cf = agreement(1.0, sf.bface.col(f), nf);
  for (int k = 0; k < 3; ++k) {
    ev.aold[k] = cf;
    ev.anew[k] = 1.0;
  }
  if (cf <= 0.0) {
    kprint("  ** warning : probably inverted face ", f, " geoapp initial ", cf);
    kprint("  face ", sf.bface(1, f), sf.bface(2, f), sf.bface(3, f));
  }
  for (int k = 1; k <= 3; ++k) {
    const PairAcross q = pair_across(m, sf, srfskip, f, k, nf, ev);
    if (q.g == 0) continue;
    ev.aold[k - 1] = agreement(cf, sf.bface.col(q.g), q.ng);

    const int *t1 = q.t1, *t2 = q.t2;
    double area = 0.0, q1 = 0.0, q2 = 0.0, u[3], w[3];
    int ierr = 0;
    zub_quafacmap_(0, t1, sf.coord, sf.lpoib, sf.bconi, sf.bconr, sf.met, area, q1, u, ierr);
    if (ierr != 0) {
      ev.status[k - 1] = -3;
      continue;
    }
    ev.qnew[k - 1] = q1;
    ev.anew[k - 1] = agreement(ev.anew[k - 1], t1, u);
    zub_quafacmap_(0, t2, sf.coord, sf.lpoib, sf.bconi, sf.bconr, sf.met, area, q2, w, ierr);
    if (ierr != 0) {
      ev.status[k - 1] = -5;
      continue;
    }
    ev.qnew[k - 1] = std::max(q1, q2);
    ev.anew[k - 1] = agreement(ev.anew[k - 1], t2, w);
    ev.g[2 * k - 2] = q.p;
    ev.g[2 * k - 1] = q.r;
  }
}

void srtfacswp_(double tol, const FaceSwapEval& ev, int& nswap, int* list) {
  select(
      ev, nswap, list,
      [&](int k) {
        const double qo = ev.qold[k - 1], qn = ev.qnew[k - 1], ao = ev.aold[k - 1], an = ev.anew[k - 1];
        const bool geometric = ao <= tol && std::trunc(10.0 * an) > std::trunc(10.0 * ao) && 1.2 * qo > qn;
        return geometric || (qo > qn && (an >= ao || an >= tol));
      },
      [&](int a, int b) { return worse_first(ev, a, b); });
}

void srtfacswp0_(const FaceSwapEval& ev, int& nswap, int* list, double factor) {
  select(
      ev, nswap, list,
      [&](int k) {
        const double an = ev.anew[k - 1];
        return ev.qnew[k - 1] < factor * ev.qold[k - 1] && (an >= ev.aold[k - 1] || an > 0.9);
      },
      [&](int a, int b) { return worse_first(ev, a, b); });
}

namespace {
// The two geometric choices: each accepted edge lowers the bound to its own Aold.
void select_geometric(const FaceSwapEval& ev, int& nswap, int* list, double bound, double gain) {
  select(
      ev, nswap, list,
      [&](int k) {
        const double ao = ev.aold[k - 1];
        if (!(ao < bound && ev.anew[k - 1] > gain * ao)) return false;
        bound = ao;
        return true;
      },
      [&](int a, int b) { return ev.aold[a - 1] < ev.aold[b - 1]; });
}
}  // namespace

void srtfacswpgapp_(const FaceSwapEval& ev, int& nswap, int* list) { select_geometric(ev, nswap, list, 1.0, 1.01); }

void srtfacswpqgapp_(const FaceSwapEval& ev, int& nswap, int* list) { select_geometric(ev, nswap, list, 1.1, 1.0); }

FaceSwapWork::FaceSwapWork()
    : cav(4), elsup(new int[kSwapShell]), ledg(new int[kSwapShell]), fasup(new int[kSwapFaces]) {}

int rejectbl_(Vec1<const int> tagvol, int n, Vec1<const int> list, Vec1<const int> coltet) {
  for (int i = 1; i <= n; ++i) {
    const int c = coltet[list[i]];
    if (c < 1 || tagvol[c] != 1) return -1;
  }
  return 0;
}

void dofaceswp_(CavMesh& m, int* insiopt, double* insropt, Vec1<const int> srfskip, Vec1<const int> tagvol,
                FaceSwapWork& w, int f, int ipkeep, int k, double qfmax, double h0, int* memspace, int& nelem0,
                int& nface0, int& ierr, int* ifull) {
  ierr = 100;
  if (ifull != nullptr) *ifull = 0;
  Cols<const int> bface(m.bface, m.nnode);
  if (f < 1 || f > m.nface || k < 1 || k > 3 || bface(1, f) <= 0) return;
  const int a = bface(kEdge[k - 1][0], f), b = bface(kEdge[k - 1][1], f);
  Vec1<int> elsup(w.elsup.get()), fasup(w.fasup.get());
  int nesup = 0, nfac = 0, jerr = 0, isurf = 0;
  // A mesh without tetrahedra has no volume shell: the shell is then the triangles around the edge,
  // listed from f itself with no room for tetrahedra, and the cavity operator swaps the two
  // triangles alone.
  const bool surface_only = m.nelem < 1;
  volmark::with_counter(m, [&](StampCounter& sc) {
    shell3mc_(bface, Cols<const int>(m.fsufa, m.nnode), Cols<const int>(m.intmat, m.nnode),
              Cols<const int>(m.esuel, m.nnode), Vec1<int>(m.lface), Vec1<int>(m.lelem), sc, a, b,
              surface_only ? f : 0, surface_only ? 0 : bface(4, f), surface_only ? 0 : kSwapShell, nesup, elsup,
              Vec1<int>(w.ledg.get()), kSwapFaces, nfac, fasup, jerr, isurf);
  });
  if (jerr != 0) {
    kprint("  ## ERROR: DOFACESWP: SHELL3MC FAILS ");
    kprint("  POINT ", ipkeep, "FACE ", f);
    ierr = 102;
    return;
  }
  if (isurf == 0) {
    kprint("  ## ERROR: DOFACESWP: EDGE ", a, b);
    kprint("  IS A VOLUME EDGE ");
    ierr = 103;
    return;
  }
  if (nfac != 2) {
    ierr = 104;
    return;
  }
  for (int i = 1; i <= 2; ++i) {
    const int s = m.lfasu[fasup[i] - 1];
    if (srfskip.data() != nullptr && srfskip[s] != 0) {
      ierr = 105;
      return;
    }
  }
  if (rejectbl_(tagvol, nesup, elsup, Vec1<const int>(m.coltet)) != 0) {
    ierr = 106;
    return;
  }
  if (h0 > 0.0) {
    double h = h0;
    for (int i = 1; i <= nesup; ++i) h = std::min(h, m.helem[elsup[i] - 1]);
    inssethtar2_(0, insiopt, insropt, h);
  }
  if (qfmax > 0.0) inssetqfmax_(0, insiopt, insropt, qfmax);
  nelem0 = m.nelem;
  nface0 = m.nface;
  CavLists cav;
  cav.mesup = kSwapShell;
  cav.nesup = nesup;
  cav.elsup = w.elsup.get();
  cav.mfsup = kSwapFaces;
  cav.nfsup = 2;
  cav.fasup = w.fasup.get();
  int full = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen_(m, insiopt, insropt, ipkeep, 0, nullptr, cav, w.cav, full, iinfo, rinfo, ierr);
  if (ifull != nullptr) *ifull = full;
  if (ierr == 0 && memspace != nullptr) addmemspace_(0, 0, 0, nesup, m.nface - nface0, memspace);
}
