// The layer loop of a layer run: per layer the library proposes the wall positions, every wall
// vertex is moved there through the cavity operator (a forward vertex inserted ahead of it when
// the direct move fails), the library learns the real positions and commits the layer; and the
// layer history.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "driver/vardoa_back.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srftess.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "library/vardoa_vrent.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"

namespace {

constexpr int kInsDum = 500;
constexpr int kFreeListBound = 1000000;
// The factors of the forward vertex along the proposed move, tried in turn.
constexpr double kForward[] = {1.5, 2.0, 2.5, 3.0, 4.0, 8.0};

// A block of n zeroed entries from calloc: the pages the run does not use are never touched.
template <class T>
class Zeroed {
 public:
  void assign(std::size_t n) {
    p_.reset(static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T))));
    if (!p_) throw std::bad_alloc();
    n_ = n;
  }
  T& operator[](std::size_t i) const { return p_.get()[i]; }
  T* data() const { return p_.get(); }
  std::size_t size() const { return n_; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> p_;
  std::size_t n_ = 0;
};

// The work state of one call of the loop.
struct LayerLoop {
  msh& m;
  VrentOptions& o;
  ZubBlm& blm;
  Zeroed<unsigned char> frozen, placed;  // per boundary vertex
  Zeroed<int> refusal;                   // per boundary vertex: the code its last refused placement gave
  Zeroed<int> blvert;                    // per vertex: 1 on a wall triangle
  std::vector<int> wallsym;              // per surface: 1 wall, -1 symmetry
  std::vector<int> symmask;              // per surface: 0 on a "-bl-sym-ids" surface
  std::vector<int> walls;                // per surface reference r, entry r - 1: 1 on a wall
  Zeroed<int> fbase;                     // per vertex: its boundary germ triangle
  Zeroed<int> freelist;                  // tetrahedron slots emptied by cavities
  int nfree = 0;
  int nvertices = 0;  // vertices of the mesh when the loop started
  // ball and cavity lists sized from the mesh, allocated once
  Zeroed<int> esup, ipos, lfac, fpos, symfac, elsup, fasup;
  int insiopt[kInsIoptLen] = {};
  double insropt[kInsRoptLen] = {};
  std::unique_ptr<CavWork> work;

  BackMsh* bak = nullptr;

  LayerLoop(msh& mesh, VrentOptions& options, ZubBlm& b) : m(mesh), o(options), blm(b) {}

  bool is_imprint(int v) const { return blm.imprint && v <= blm.mnodeb && blm.imprint[v] == 1; }
  int move(int v);
  int insert(int v);
  int ball(int v, int& nesup, int& nfac);
  int remesh(int v, int nesup, int nfac, const int* faces);
  // Fills the emptied slots with live tetrahedra from the end (germs kept), the list emptied.
  void compact(CavMesh& c) {
    int n1 = 0, n2 = 0;
    cmprestetfast_(c, Vec1<int>(m.base), n1, Vec1<int>(), n2, Vec1<int>(), 0, Vec1<int>(), nfree,
                   Vec1<int>(freelist.data() + 1), nullptr);
    m.nelem = c.nelem, m.nface = c.nface;
    nfree = 0;
  }
  void update_metric(int v, int germ, int& ierr);
  int update_surface(int isurf, int v, int n);
};

int LayerLoop::ball(int v, int& nesup, int& nfac) {
  int ierr = 0;
  nesup = nfac = 0;
  CavMesh c = cavmesh_of(m);
  volmark::with_counter(c, [&](StampCounter& sc) {
    ball3mc_(Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Cols<const int>(m.intmat, 4),
             Cols<const int>(m.esuel, 4), Vec1<int>(m.lface), Vec1<int>(m.lelem), sc, v, fbase[v], m.base[v - 1],
             int(esup.size()) - 1, nesup, Vec1<int>(esup.data() + 1), Vec1<int>(ipos.data() + 1), int(lfac.size()) - 1, nfac,
             Vec1<int>(lfac.data() + 1), Vec1<int>(fpos.data() + 1), ierr);
  });
  m.stamp = c.imark;
  return ierr;
}

// Re-meshes the ball of v (nesup tetrahedra in esup) with the given boundary triangles; then the
// germs of the new elements and the free list.
int LayerLoop::remesh(int v, int nesup, int nfac, const int* faces) {
  CavMesh c = cavmesh_of(m);
  c.poiflag = blvert.data() + 1;
  // the wall triangles stay as they are, each moving with its vertices: the layers are merged
  // into columns over the wall's triangles, and a triangle the cavity made on the front (a fan of
  // the moved vertex over a grown patch) would stand on wall nodes it does not fit, turning the
  // prisms below it inside out
  c.srfflag = walls.data();
  CavLists cav;
  if (std::size_t(nesup) > elsup.size() || std::size_t(nfac) > fasup.size()) return 1000;
  std::copy(esup.data() + 1, esup.data() + 1 + nesup, elsup.data());
  std::copy(faces, faces + nfac, fasup.data());
  cav.elsup = elsup.data(), cav.mesup = int(elsup.size()), cav.nesup = nesup;
  cav.fasup = fasup.data(), cav.mfsup = int(fasup.size()), cav.nfsup = nfac;
  const int nold = m.nelem, fold = m.nface;
  int ifull = 0, iinfo[7] = {}, ierro = 0;
  double rinfo[3] = {};
  // a new surface vertex holds none of its surface triangles: they are the seeds of its star
  const int nofaces[1] = {0};
  const bool seeds = nfac > 0 && m.lpoib[v - 1] > 0 && v > nvertices;
  insmetgen_(c, insiopt, insropt, v, seeds ? nfac : 0, seeds ? faces : nofaces, cav, *work, ifull, iinfo, rinfo, ierro);
  m.stamp = c.imark;
  if (ierro != 0) return ierro;
  m.nelem = c.nelem, m.nface = c.nface;
  const Cols<const int> el(m.intmat, 4), bf(m.bface, 4);
  for (int f = fold + 1; f <= m.nface; ++f)
    if (bf(1, f) > 0)
      for (int k = 1; k <= 3; ++k) fbase[bf(k, f)] = f;
  for (int e = nold + 1; e <= m.nelem; ++e)
    if (el(1, e) > 0)
      for (int k = 1; k <= 4; ++k) m.base[el(k, e) - 1] = e;
  // the emptied slots are collected; the mesh is compacted when they would not fit
  const int nrem = cav.nesup;
  if (nfree + nrem > m.nemax) {
    compact(c);
  } else {
    for (int k = 0; k < nrem; ++k) freelist[std::size_t(++nfree)] = cav.elsup[k];
    if (nfree > kFreeListBound) {
      std::printf(" ------------------- COMPRESSSION ------------------ ");
      compact(c);
    }
  }
  return 0;
}

void LayerLoop::update_metric(int v, int germ, int& ierr) {
  ierr = 0;
  if (germ < 1 || germ > m.nelbk || !m.intbk || !m.metbk) {
    std::printf("  ** internal : invalid backgroud germ %d provided to vardoa_blupdatemet for point %d \n", germ, v);
    ierr = 1;
    return;
  }
  const WalkMesh wm = background_walk(m);
  StampCounter sc(m.bkcount);
  sc.attach(m.tmrbk, &m.nelbk);
  WalkRandom rng;
  int tet = 0, iface = 0, err = 0;
  double w[4] = {};
  am_search0_(1, m.coord + 3 * std::size_t(v - 1), germ, wm, Vec1<int>(m.tmrbk), sc, rng, tet, w, iface, err);
  m.bkcount = sc.value;
  if (err != 0 || tet < 1 || tet > m.nelbk) {
    ierr = 1;
    return;
  }
  const double s = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
  double wn[4];
  for (int k = 0; k < 4; ++k) wn[k] = s > 0 ? std::fabs(w[k]) / s : 0.25;
  interpmetlog_(4, wm.intmat.col(tet), Cols<const double>(m.metbk, 6), wn, m.usrmet1 + 6 * std::size_t(v - 1));
  if (m.gerbk) m.gerbk[v - 1] = tet;
}

// Vertex n, made for wall vertex v, becomes a point of symmetry surface `isurf`: its germ face on
// the mesh's background surface and on the geometry, its normal there. 0, or 1 after its line.
int LayerLoop::update_surface(int isurf, int v, int n) {
  const int ibv = m.lpoib[v - 1], nb = m.nbpoi + 1;
  if (ibv < 1 || nb > m.nbpmax || !bak || !m.bfabk || !bak->bfasb) return 1;
  Cols<int> bconi(m.bconi, 6);
  Cols<double> bconr(m.bconr, 5);
  const double* y = m.coord + 3 * std::size_t(n - 1);
  const double nv[3] = {bconr(3, ibv), bconr(4, ibv), bconr(5, ibv)};
  double bary[3] = {}, copro[3] = {}, dist = 0;
  // the mesh's background surface
  const LocSurface back{m.npobk, m.nfabk, Cols<const double>(m.coobk, 3), Cols<const int>(m.bfabk, 4),
                        Vec1<const int>(m.lfabk), Cols<const int>(m.fsubk, 4), Cols<const double>(m.rfabk, 3)};
  int face = 0, err = 0;
  {
    StampCounter sc(m.bkcount);
    sc.attach(m.fmrbk, &m.nfabk);
    sc.attach(m.tmrbk, &m.nelbk);
    int guess = 0, gerr = 0;
    am_guesssurloc2_(back, sc, Vec1<int>(m.fmrbk), y, nv, isurf, bconi(6, ibv), guess, gerr);
    if (gerr != 0 || guess < 1) guess = bconi(6, ibv);
    am_surloc0_(back, sc, Vec1<int>(m.fmrbk), y, nv, isurf, guess, face, bary, copro, dist, 0, err);
    m.bkcount = sc.value;
  }
  if (err != 0 || face < 1) {
    std::printf("  creation of point on bak surface failed %d  isurf %d  point %d \n", err, isurf, n);
    return 1;
  }
  // the geometry
  const LocSurface geo{bak->npoib, bak->nfacb, Cols<const double>(bak->coorb, 3), Cols<const int>(bak->bfasb, 4),
                       Vec1<const int>(bak->lfasb), Cols<const int>(bak->fsufb, 4), Cols<const double>(bak->rfacb, 3)};
  int gface = 0;
  {
    StampCounter sc(bak->stampb);
    sc.attach(bak->fmark, &bak->nfacb);
    int guess = 0, gerr = 0;
    am_guesssurloc2_(geo, sc, Vec1<int>(bak->fmark), y, nv, isurf, bconi(3, ibv), guess, gerr);
    if (gerr != 0 || guess < 1) guess = bconi(3, ibv);
    am_surloc0_(geo, sc, Vec1<int>(bak->fmark), y, nv, isurf, guess, gface, bary, copro, dist, 0, err);
    bak->stampb = sc.value;
  }
  if (err != 0 || gface < 1) {
    std::printf("    projection on geometry failed %d  point %d \n", err, n);
    return 1;
  }
  double nor[3] = {0, 0, 0};
  int index = 0;
  projnormal_(6, 5, bak->npoib, 4, Vec1<const int>(bak->lpobb), Cols<const int>(bak->bboni, 6),
              Cols<const double>(bak->bbonr, 5), Cols<const int>(bak->bfasb, 4).col(gface),
              Cols<const double>(bak->rfacb, 3).col(gface), bary, index, nor, err);
  if (err != 0) return 1;
  // a surface point of isurf; its germ on the geometry kept for the later projections
  bconi(1, nb) = n, bconi(2, nb) = 0, bconi(3, nb) = gface, bconi(4, nb) = 2, bconi(5, nb) = isurf, bconi(6, nb) = face;
  bconr(1, nb) = bconr(2, nb) = 0.0;
  for (int k = 0; k < 3; ++k) bconr(3 + k, nb) = nor[k];
  m.lpoib[n - 1] = nb;
  return 0;
}

int LayerLoop::move(int v) {
  const int g = m.base[v - 1], f = fbase[v];
  if (g < 1 || f < 1) {
    std::printf("  ## warning : zub_vrent : vardoa_blbmovepoint : invalid base/fbase for point %d ! ielem =%d iface=%d \n",
                v, g, f);
    if (g > 0) {
      const int* t = m.intmat + 4 * std::size_t(g - 1);
      std::printf("                                                 %d %d %d %d\n", t[0], t[1], t[2], t[3]);
    }
    return 1;
  }
  const int* tri = m.bface + 4 * std::size_t(f - 1);
  if (tri[0] <= 0) {
    std::printf("  ## warning : zub_vrent : vardoa_blbmovepoint : invalid base/fbase for point %d ! face %d %d %d \n", v,
                tri[0], tri[1], tri[2]);
    return 1;
  }
  double* x = m.coord + 3 * std::size_t(v - 1);
  const double* target = blm.xb + 3 * std::size_t(v);
  const double old[3] = {x[0], x[1], x[2]};
  const double d = std::sqrt((target[0] - old[0]) * (target[0] - old[0]) + (target[1] - old[1]) * (target[1] - old[1]) +
                             (target[2] - old[2]) * (target[2] - old[2]));
  if (d < 1e-18) return -1;  // the column has ended
  auto restore = [&] { x[0] = old[0], x[1] = old[1], x[2] = old[2]; };
  x[0] = target[0], x[1] = target[1], x[2] = target[2];
  int nesup = 0, nfac = 0;
  if (const int err = ball(v, nesup, nfac)) {
    std::printf("  ## warning : zub_vrent : ball3mc fails (error %d): vardoa_blbmovepoint : point %d (%d/%d)! \n", err, v,
                g, f);
    restore();
    return err;
  }
  // the vertex may slide along the symmetry surfaces of its ball
  int nsym = 0;
  for (int k = 1; k <= nfac; ++k) {
    const int ref = m.lfasu[lfac[k] - 1];
    if (ref >= 1 && ref <= m.nsurf && symmask[std::size_t(ref)] == 0) symfac[std::size_t(nsym++)] = lfac[k];
  }
  if (const int err = remesh(v, nesup, nsym, symfac.data())) {
    restore();
    return err;
  }
  int ierr = 0;
  update_metric(v, m.gerbk ? m.gerbk[v - 1] : 0, ierr);
  return 0;
}

int LayerLoop::insert(int v) {
  if (m.npoin >= m.npmax) return 1;
  const double* x = m.coord + 3 * std::size_t(v - 1);
  const double* target = blm.xb + 3 * std::size_t(v);
  int err = 0;
  for (const double factor : kForward) {
    const int n = m.npoin + 1;
    double* y = m.coord + 3 * std::size_t(n - 1);
    for (int k = 0; k < 3; ++k) y[k] = x[k] + factor * (target[k] - x[k]);
    m.lpoib[n - 1] = 0;
    m.pmark[n - 1] = 0;
    update_metric(n, m.gerbk ? m.gerbk[v - 1] : 0, err);
    if (err != 0) {
      err = 1;
      continue;
    }
    blvert[std::size_t(n)] = 0;
    m.npoin = n;
    int nesup = 0, nfac = 0;
    err = ball(v, nesup, nfac);
    if (err != 0) {
      --m.npoin;
      continue;
    }
    int nsym = 0, sym = 0;
    bool several = false;
    for (int k = 1; k <= nfac; ++k) {
      const int ref = m.lfasu[lfac[k] - 1];
      if (ref < 1 || ref > m.nsurf || wallsym[std::size_t(ref)] != -1) continue;
      std::printf(" point %d insertion on a symmetry plane surf %d \n", v, ref);
      symfac[std::size_t(nsym++)] = lfac[k];
      if (sym != 0 && sym != ref) several = true;
      sym = ref;
    }
    // next to one symmetry surface the vertex is a point of it; next to several, of the volume
    const bool on_surface = sym != 0 && !several;
    if (on_surface) {
      err = update_surface(sym, v, n);
      std::printf(" updatesurf ierro %d \n", err);
      if (err != 0) {
        --m.npoin;
        continue;
      }
      ++m.nbpoi;
    }
    err = remesh(n, nesup, on_surface ? nsym : 0, symfac.data());
    if (on_surface) std::printf(" insmetgern ierro %d \n", err);
    if (err != 0) {
      if (on_surface) --m.nbpoi, m.lpoib[n - 1] = 0;
      --m.npoin;
      continue;
    }
    return 0;
  }
  return err;
}

// One pass result over the free wall vertices; `failures` of the pass.
int place_pass(LayerLoop& s, const VrentPlacement& p, int nbpoin, int layer, int pass) {
  int failures = 0;
  ZubBlm& blm = s.blm;
  for (int v = 1; v <= nbpoin; ++v) {
    if (s.frozen[std::size_t(v)] || s.placed[std::size_t(v)]) continue;
    int err = p.move(v);
    if (err == -1) {  // already at its place: its column has ended
      s.placed[std::size_t(v)] = 1;
      s.frozen[std::size_t(v)] = 1;
      ++blm.hist_all[2 * layer + 1];
      if (s.is_imprint(v)) ++blm.hist_imprint[2 * layer + 1];
      continue;
    }
    if (err == 0) {
      s.placed[std::size_t(v)] = 1;
      continue;
    }
    const int type = s.m.lpoib && s.m.bconi && s.m.lpoib[v - 1] > 0 ? s.m.bconi[6 * std::size_t(s.m.lpoib[v - 1] - 1) + 3] : 0;
    const int ierr = p.insert(v);
    if (ierr == 0) {
      err = p.move(v);
      if (err == 0 || err == -1) {
        s.placed[std::size_t(v)] = 1;
        continue;
      }
      ++failures;
      if (pass == 3) {
        if (s.is_imprint(v)) ++blm.hist_imprint[2 * layer];
        s.frozen[std::size_t(v)] = 1;
        s.refusal[std::size_t(v)] = err;
        std::printf("   %10d point bc %d not moved ierro %d \n", v, type, err);
      }
      continue;
    }
    ++failures;
    if (pass == 3) {
      s.frozen[std::size_t(v)] = 1;
      s.refusal[std::size_t(v)] = ierr;
      if (s.is_imprint(v)) ++blm.hist_imprint[2 * layer];
      std::printf("   %10d point bc %d not moved blinding rejected ierro %d \n", v, type, ierr);
      std::printf("   %10d point bc %d not moved ierro %d \n", v, type, ierr);
    }
  }
  return failures;
}

}  // namespace

void vardoa_setImprintBoundaryVertices(ZubBlm* blm) {
  if (!blm || !blm->inibf || !blm->ibcibf) return;
  std::free(blm->imprint);
  const std::size_t room = std::size_t(std::max(blm->mnodeb, blm->nnodeb)) + 1;
  blm->imprint = static_cast<int*>(std::calloc(room, sizeof(int)));
  blm->nimprint = 0;
  if (!blm->imprint) return;
  std::vector<unsigned char> mark(std::size_t(std::max(blm->nnodeb, 0)) + 1, 0);
  auto each = [&](int flag, auto f) {
    for (int j = 1; j <= blm->nbface; ++j) {
      if (blm->ibcibf[j] != flag) continue;
      for (int k = 0; k < 3; ++k) {
        const int v = blm->inibf[3 * std::size_t(j) + k];
        if (v >= 1 && std::size_t(v) < room && std::size_t(v) < mark.size()) f(v);
      }
    }
  };
  each(2, [&](int v) { mark[std::size_t(v)] = 1; });
  each(-1, [&](int v) {
    if (mark[std::size_t(v)] != 1) return;
    mark[std::size_t(v)] = 2;
    blm->imprint[v] = 1;
    ++blm->nimprint;
  });
}

void vardoa_printBLHistoryHistogramm(int nbl, ZubBlm* blm) {
  if (!blm || !blm->hist_all || !blm->hist_imprint || nbl < 1 || nbl > blm->nhist) return;
  long long all = 0, imp = 0;
  for (int L = 1; L <= nbl; ++L) {
    all += blm->hist_all[2 * L] + blm->hist_all[2 * L + 1];
    imp += blm->hist_imprint[2 * L] + blm->hist_imprint[2 * L + 1];
  }
  // the columns still alive end with the last layer
  blm->hist_all[2 * nbl + 1] += blm->nblnb - all;
  blm->hist_imprint[2 * nbl + 1] += blm->nimprint - imp;
  std::printf("  -- BL progression statistics. Total number of BL vertices %lld (%lld are imprinting)\n",
              (long long)blm->nblnb, (long long)blm->nimprint);
  std::printf("                        # ver ended (= remesher + BL inserter)\t   # imprint/symmetry ver ended (= "
              "remesher + BL inserter)\n");
  for (int L = 1; L <= nbl; ++L) {
    const long long a1 = blm->hist_all[2 * L], a2 = blm->hist_all[2 * L + 1];
    const long long i1 = blm->hist_imprint[2 * L], i2 = blm->hist_imprint[2 * L + 1];
    const double pa = blm->nblnb >= 1 ? 100.0 * double(a1 + a2) / double(blm->nblnb) : 0.0;
    const double pi = blm->nimprint >= 1 ? 100.0 * double(i1 + i2) / double(blm->nimprint) : 0.0;
    std::printf("     Layer %3d : %9lld =  %9lld + %9lld (%4.2f%%)\t\t%9lld =  %9lld + %9lld (%4.2f%%)\n", L, a1 + a2, a1,
                a2, pa, i1 + i2, i1, i2, pi);
  }
  std::printf("\n");
  std::fflush(stdout);
}

namespace {

// The library's error of a first height below its tolerance (none given is 0).
constexpr int kVrentSpacingBelowTolerance = 2703;

// The library takes at each wall node the smaller of the first height asked and the spacing of the
// surface there: one line when it lowered the height asked, with the heights it took instead.
void say_lowered_spacing(const ZubBlm& blm, const VrentOptions& o, const Zeroed<unsigned char>& frozen, int nbpoin) {
  if (!blm.dsb || !(o.dsdef > 0.0)) return;
  int lowered = 0, walls = 0;
  double least = o.dsdef, most = 0.0;
  for (int v = 1; v <= nbpoin && v <= blm.nnodeb; ++v) {
    if (frozen[std::size_t(v)]) continue;  // not a wall node
    const double ds = blm.dsb[v];
    if (!(ds > 0.0)) continue;
    ++walls;
    if (ds >= o.dsdef * (1.0 - 1e-12)) continue;
    ++lowered;
    least = std::min(least, ds), most = std::max(most, ds);
  }
  if (lowered == 0) return;
  std::printf("\n  ## WARNING: ZUB_VRENT: THE INITIAL SPACING %g (-bl-initial-spacing OR initialspacing OF THE LAYER DATA "
              "FILE) IS ABOVE THE SURFACE SPACING AT %d OF %d WALL NODES: THE FIRST LAYER IS BUILT THERE WITH HEIGHTS "
              "%g TO %g \n",
              o.dsdef, lowered, walls, least, most);
}

// How the wall columns grew, per wall: each wall vertex is the foot of one column, counted on the
// wall of smallest reference among the triangles around it. A column grows one layer each time its
// vertex is placed; it stops when the library proposes nothing more for it (on the rim of a face
// that is neither a wall nor a symmetry surface the library ends it at once; elsewhere its checks
// found no room) or when the cavity operator refused its point.
class ColumnTally {
 public:
  enum Why { kGrowing = 0, kRim, kLibrary, kRefused };

  void start(const msh& m, int nbpoin, const std::vector<int>& wallsym) {
    wall_.assign(std::size_t(nbpoin) + 1, 0);
    rim_.assign(std::size_t(nbpoin) + 1, 0);
    depth_.assign(std::size_t(nbpoin) + 1, 0);
    why_.assign(std::size_t(nbpoin) + 1, kGrowing);
    at_.assign(std::size_t(nbpoin) + 1, 0);
    code_.assign(std::size_t(nbpoin) + 1, 0);
    const Cols<const int> bf(m.bface, 4);
    auto kind = [&](int r) { return r >= 1 && std::size_t(r) < wallsym.size() ? wallsym[std::size_t(r)] : 0; };
    for (int f = 1; f <= m.nface; ++f) {
      const int r = m.lfasu[f - 1];
      if (bf(1, f) <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int v = bf(k, f);
        if (v < 1 || v > nbpoin) continue;
        int& w = kind(r) == 1 ? wall_[std::size_t(v)] : rim_[std::size_t(v)];
        if (kind(r) == 1 || kind(r) == 0) w = w == 0 ? r : std::min(w, r);
      }
    }
  }

  // After the passes of layer L: every column still growing either placed its vertex, or ended
  // (placed and frozen: the library moved it nowhere), or had its point refused (frozen, not placed).
  void layer(int L, const Zeroed<unsigned char>& placed, const Zeroed<unsigned char>& frozen,
             const Zeroed<int>& refusal) {
    for (std::size_t v = 1; v < wall_.size(); ++v) {
      if (wall_[v] == 0 || why_[v] != kGrowing) continue;
      if (placed[v] && !frozen[v]) {
        depth_[v] = L;
        continue;
      }
      if (!frozen[v]) continue;
      at_[v] = L;
      if (placed[v]) {
        why_[v] = rim_[v] != 0 ? kRim : kLibrary;
      } else {
        why_[v] = kRefused;
        code_[v] = refusal[v];
      }
    }
  }

  // "; WALL r: n COLUMNS, a LAYER(S) ON EVERY COLUMN, b ON THE MOST GROWN: ..." per wall, each group
  // of columns that stopped at one layer for one reason, then those that grew every layer run.
  std::string words(int run) const {
    struct Group {
      int at, why, code;
      bool operator<(const Group& o) const { return std::tie(at, why, code) < std::tie(o.at, o.why, o.code); }
    };
    std::map<int, std::map<Group, int>> groups;
    std::map<int, std::set<int>> rims;
    std::map<int, std::pair<int, int>> span;  // per wall: least and most layers of its columns
    std::map<int, int> columns, grew;
    for (std::size_t v = 1; v < wall_.size(); ++v) {
      const int w = wall_[v];
      if (w == 0) continue;
      ++columns[w];
      auto it = span.find(w);
      if (it == span.end()) it = span.emplace(w, std::pair{depth_[v], depth_[v]}).first;
      it->second.first = std::min(it->second.first, depth_[v]);
      it->second.second = std::max(it->second.second, depth_[v]);
      if (why_[v] == kGrowing) {
        ++grew[w];
        continue;
      }
      ++groups[w][Group{at_[v], why_[v], why_[v] == kRefused ? code_[v] : 0}];
      if (why_[v] == kRim) rims[w].insert(rim_[v]);
    }
    std::string out;
    char buf[320];
    for (const auto& [w, n] : columns) {
      std::snprintf(buf, sizeof buf, "; WALL %d: %d COLUMNS, %d LAYER(S) ON EVERY COLUMN, %d ON THE MOST GROWN", w, n,
                    span.at(w).first, span.at(w).second);
      out += buf;
      const char* sep = ": ";
      int shown = 0;
      const auto g = groups.find(w);
      for (const auto& [k, count] : g == groups.end() ? std::map<Group, int>{} : g->second) {
        if (++shown > kShownGroups) {
          out += ", ...";
          break;
        }
        if (k.why == kRim) {
          char faces[96] = "";
          std::size_t used = 0;
          for (const int r : rims.at(w))
            if (used + 16 < sizeof faces)
              used += std::size_t(std::snprintf(faces + used, sizeof faces - used, used ? " %d" : "%d", r));
          std::snprintf(buf, sizeof buf, "%s%d HOLD %d LAYER(S), ENDED ON THE RIM OF FACE(S) NOT NAMED AS SYMMETRY (%s)",
                        sep, count, k.at - 1, faces);
        } else if (k.why == kLibrary) {
          std::snprintf(buf, sizeof buf, "%s%d HOLD %d LAYER(S), ENDED BY THE LAYER LIBRARY (NO ROOM)", sep, count,
                        k.at - 1);
        } else {
          std::snprintf(buf, sizeof buf, "%s%d HOLD %d LAYER(S), THEIR NEXT POINT REFUSED (CODE %d)", sep, count,
                        k.at - 1, k.code);
        }
        out += buf;
        sep = ", ";
      }
      if (const auto it = grew.find(w); it != grew.end()) {
        std::snprintf(buf, sizeof buf, "%s%d HOLD THE %d LAYER(S) RUN", sep, it->second, run);
        out += buf;
      }
    }
    return out;
  }

 private:
  static constexpr int kShownGroups = 8;
  std::vector<int> wall_, rim_, depth_, why_, at_, code_;
};

int grow_layers(Parser* opt, msh* mesh, BackMsh* bak, VrentOptions* options, ZubBlm* blm, const VrentCalls& calls,
                const VrentPlacement* placement) {
  if (!vardoa_vrentneeds(reinterpret_cast<const void*>(calls.grow_bl), "vrent3_grow_bl") ||
      !vardoa_vrentneeds(reinterpret_cast<const void*>(calls.xb_new), "vrent3_xb_new") ||
      !vardoa_vrentneeds(reinterpret_cast<const void*>(calls.reset_bl), "vrent3_reset_bl") ||
      !vardoa_vrentneeds(reinterpret_cast<const void*>(calls.set_bl), "vrent3_set_bl") ||
      !vardoa_vrentneeds(reinterpret_cast<const void*>(calls.get_bl_map_data), "vrent3_get_bl_map_data") ||
      !vardoa_vrentneeds(reinterpret_cast<const void*>(calls.get_iblisibf), "vrent3_get_iblisibf"))
    return 1;
  msh& m = *mesh;
  LayerLoop s(m, *options, *blm);
  s.bak = bak;
  s.nvertices = m.npoin;
  const int nbpoin = m.nbpoi;
  // set-up: cavity options, wall vertices, germs, quality, marks, history, imprint vertices
  inssetopt_(kInsDum, s.insiopt, s.insropt);
  inssetiblsrf_(kInsDum, s.insiopt, s.insropt, 1);
  insseticol_(kInsDum, s.insiopt, s.insropt, 1);
  inssetngwstp_(kInsDum, s.insiopt, s.insropt, 1000);
  inssetnorempts_(kInsDum, s.insiopt, s.insropt, 0);
  inssetnoremconspts_(kInsDum, s.insiopt, s.insropt, 1);
  inssetmrestart_(kInsDum, s.insiopt, s.insropt, 1000);
  inssetiblkfa_(kInsDum, s.insiopt, s.insropt, 0);
  inssetgeoapp_(kInsDum, s.insiopt, s.insropt, -1.0);
  inssetangm_(kInsDum, s.insiopt, s.insropt, 180.0);
  s.frozen.assign(std::size_t(std::max(m.nbpmax, nbpoin)) + 1);
  s.refusal.assign(s.frozen.size());
  for (int v = 1; v <= nbpoin; ++v) s.frozen[std::size_t(v)] = 1;
  s.placed.assign(s.frozen.size());
  s.blvert.assign(std::size_t(m.npmax) + 1);
  s.wallsym.assign(std::size_t(std::max(m.nsurf, 0)) + 1, 0);
  s.symmask.assign(s.wallsym.size(), 1);
  for (int k = 0; k < options->bl_refs.count; ++k)
    if (const int r = options->bl_refs.ids[k]; r >= 1 && r <= m.nsurf) s.wallsym[std::size_t(r)] = 1;
  for (int k = 0; k < options->sym_refs.count; ++k)
    if (const int r = options->sym_refs.ids[k]; r >= 1 && r <= m.nsurf) s.wallsym[std::size_t(r)] = -1;
  for (int k = 0; k < opt->blSymIdsCount && opt->blSymIds; ++k)
    if (const int r = opt->blSymIds[k]; r >= 1 && r <= m.nsurf) s.symmask[std::size_t(r)] = 0;
  s.walls.assign(std::size_t(std::max(m.nsurf, 1)), 0);
  for (int r = 1; r <= m.nsurf; ++r) s.walls[std::size_t(r - 1)] = s.wallsym[std::size_t(r)] == 1;
  const Cols<const int> bf(m.bface, 4);
  for (int f = 1; f <= m.nface; ++f) {
    const int r = m.lfasu[f - 1];
    if (bf(1, f) <= 0 || r < 1 || r > m.nsurf || s.wallsym[std::size_t(r)] != 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bf(k, f);
      if (v >= 1 && v <= nbpoin) s.frozen[std::size_t(v)] = 0;
      if (v >= 1 && v <= m.npmax) s.blvert[std::size_t(v)] = 1;
    }
  }
  ColumnTally tally;
  tally.start(m, nbpoin, s.wallsym);
  s.fbase.assign(std::size_t(m.npmax) + 1);
  setbase_(m.npoin, m.nelem, Cols<const int>(m.intmat, 4), Vec1<int>(m.base));
  setbasefr_(m.npoin, m.nface, bf, Vec1<int>(s.fbase.data() + 1));
  if (m.iopt && m.velem) {
    double v0, v1, q0, q1, a0, a1, f0, f1;
    am_quality_(1, Vec1<const int>(m.iopt), m.nelem, m.nface, Cols<const double>(m.coord, 3),
                Cols<const int>(m.intmat, 4), bf, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6), Vec1<double>(m.velem),
                Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1), Vec1<double>(m.hface2), v0, v1,
                q0, q1, a0, a1, f0, f1);
  }
  // the marks of the live tetrahedra (a slot the cavities fill later is cleared when filled)
  if (m.lelem) ifilvc_(std::max(m.nelem, 0), m.lelem, 0);
  const std::size_t ball_room = std::size_t(std::min(std::max(m.nemax, 1), 1 << 20)) + 1;
  s.esup.assign(ball_room), s.ipos.assign(ball_room), s.elsup.assign(ball_room);
  const std::size_t face_room = std::size_t(std::min(std::max(m.nfamax, 1), 1 << 18)) + 1;
  s.lfac.assign(face_room), s.fpos.assign(face_room), s.symfac.assign(face_room), s.fasup.assign(face_room);
  s.freelist.assign(std::size_t(m.nemax) + 2);
  std::free(blm->hist_all);
  std::free(blm->hist_imprint);
  blm->nhist = std::max(options->nbl, 0);
  blm->hist_all = static_cast<int64_t*>(std::calloc(2 * (std::size_t(blm->nhist) + 1), sizeof(int64_t)));
  blm->hist_imprint = static_cast<int64_t*>(std::calloc(2 * (std::size_t(blm->nhist) + 1), sizeof(int64_t)));
  if (!blm->hist_all || !blm->hist_imprint) {
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: CANNOT ALLOCATE THE LAYER HISTORY OF %d LAYERS \n", options->nbl);
    return 1;
  }
  vardoa_setImprintBoundaryVertices(blm);

  // the cavity-operator placement where the caller gives none
  VrentPlacement own;
  if (placement) own = *placement;
  if (!own.move || !own.insert) s.work = std::make_unique<CavWork>();
  if (!own.move) own.move = [&](int v) { return s.move(v); };
  if (!own.insert) own.insert = [&](int v) { return s.insert(v); };
  placement = &own;
  // The one line of layers short of those asked: the layers every column of the walls grew, then
  // the first layer some column missed with the columns it placed of those still growing.
  const int asked = options->nbl;
  auto say_stop = [&](int made, bool early) {
    long long alive = blm->nblnb, placed = 0, front = 0;
    int full = 0, partial = 0;
    for (int k = 1; k <= made; ++k) {
      const long long ended = blm->hist_all[2 * k] + blm->hist_all[2 * k + 1];
      if (ended == 0 && full == k - 1) full = k;
      else if (partial == 0) partial = k, front = alive, placed = alive - ended;
      alive -= ended;
    }
    if (!early && full >= asked) return;
    std::printf("\n  ## WARNING: ZUB_VRENT: %d OF THE %d LAYERS ASKED BUILT ON EVERY WALL COLUMN", full, asked);
    if (partial > 0) std::printf(", LAYER %d PLACED %lld OF %lld COLUMNS", partial, placed, front);
    if (early) std::printf(": THE LAYER LIBRARY PROPOSED NO NODE BEYOND LAYER %d", made);
    std::printf(" (%d WALL COLUMNS)%s \n", blm->nblnb, tally.words(made).c_str());
  };
  for (int L = 1; L <= options->nbl; ++L) {
    std::printf("\n\t\t\t##### LAYER %d #####\n\n", L);
    std::fflush(stdout);
    if (const int r = calls.grow_bl(1)) {
      std::fflush(stdout);
      std::fprintf(stderr, "  ## ERROR: vrent3_grow_bl : ierr = %d\n", r);
      // the first height is missing, or below the library's round-off tolerance: the option is what
      // the user mends, the usage code
      if (r == kVrentSpacingBelowTolerance) {
        if (options->dsdef > 0.0)
          std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: THE INITIAL SPACING %g (-bl-initial-spacing OR initialspacing OF "
                               "THE LAYER DATA FILE) IS BELOW THE LAYER LIBRARY'S TOLERANCE \n", options->dsdef);
        else
          std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: NO INITIAL SPACING OF THE LAYERS: GIVE -bl-initial-spacing (OR "
                               "initialspacing IN THE LAYER DATA FILE) \n");
        vardoa_invalidusage_();
      }
      return 1;
    }
    calls.xb_new(1);
    if (L == 1) say_lowered_spacing(*blm, *options, s.frozen, nbpoin);
    if (L == 1) calls.get_iblisibf(&blm->niblis, &blm->iblisibf);
    calls.get_bl_map_data(&blm->ibl, &blm->nblnb, &blm->iblstat, &blm->iblord, &blm->inbiblnb, &blm->iblnbinb,
                          &blm->iblmap2);
    std::fill(s.placed.data(), s.placed.data() + nbpoin + 1, 0);
    int failures = 0;
    for (int pass = 1; pass <= 3; ++pass) {
      failures = place_pass(s, *placement, nbpoin, L, pass);
      if (failures == 0) break;
    }
    std::printf(" zub mesh vertices : %d  boundary %d triangles : %d  tets : %d \n", m.npoin, m.nbpoi, m.nface, m.nelem);
    std::printf(" ----   %d points have been frozen at layer %d by the local remesher\n", failures, L);
    tally.layer(L, s.placed, s.frozen, s.refusal);
    if (vardoa_setarraysforvrent(0, blm, options, &m)) return 1;
    calls.reset_bl(1);
    const int r = calls.set_bl();
    blm->hist_all[2 * L] = failures;
    if (r == -1) {
      std::printf("\n  ## INFO: ZUB_VRENT: vrent finished to propose new nodes in the BL");
      say_stop(L, L < asked);
      options->nbl = L;
      return 0;
    }
    if (r != 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "  ## ERROR: vrent3_set_bl : ierr = %d\n", r);
      return 1;
    }
  }
  say_stop(options->nbl, false);
  return 0;
}

}  // namespace

int vardoa_growbl(Parser* opt, msh* mesh, BackMsh* bak, VrentOptions* options, ZubBlm* blm, const VrentCalls& calls,
                  const VrentPlacement* placement) {
  if (!opt || !mesh || !blm || !options) return 0;
  try {
    return grow_layers(opt, mesh, bak, options, blm, calls, placement);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: NOT ENOUGH MEMORY FOR THE WORK LISTS OF THE LAYER LOOP \n");
    return 1;
  }
}
