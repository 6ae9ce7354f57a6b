/*
 * Removes a list of surface points, one after another, by merging each into a vertex of its own
 * surface ball. One Remover serves the whole list: for each point it gathers the tetrahedra and
 * triangles around it, scores the neighbouring vertices without touching the mesh, and hands the
 * ball to the cavity operator with the best one. The deleted elements stay as holes, whose numbers
 * pile up from point to point until the operator lacks room and they are closed. The triangle
 * germs in m.base tie the steps together, since each removal starts from one and renews those of
 * the vertices it touches.
 */
#include "kernel/surface/am_srfrem.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Distinct neighbours considered for one removal.
constexpr int kRemTargets = 128;

struct Remover {
  SrfEdgeMesh& m;
  int* io;
  double* ro;
  Vec1<const int> protect;
  double hbound;
  SrfRemoveCounts& cnt;
  int& nnewf;
  int* newf;
  SrfEdgeWork& w;
  double tol = 0.0;
  // Sizes of the balls last gathered in w.tball and w.fball; the next call of balls() overwrites
  // both.
  int nesup = 0, nfac = 0;
  std::vector<int> delfac, deltet;  // the holes the call's removals left

  Cols<const int> tris() const { return {m.cav.bface, 4}; }

  bool balls(int ip, int f) {
    srfop::Marks marks(m);
    int jerr = 0;
    ball3mc_(tris(), Cols<const int>(m.cav.fsufa, 4), Cols<const int>(m.cav.intmat, 4), Cols<const int>(m.cav.esuel, 4),
             Vec1<int>(m.cav.lface), Vec1<int>(m.cav.lelem), marks.counter(), ip, f, tris()(4, f), kSrfOpList, nesup,
             Vec1<int>(w.tball.get()), Vec1<int>(w.tpos.get()), kSrfOpList, nfac, Vec1<int>(w.fball.get()),
             Vec1<int>(w.fpos.get()), jerr);
    return jerr == 0;
  }

  // Closes the holes of the call's removals without renumbering the points.
  void compact() {
    // The free count must be that of distinct holes: {7, 3, 7} becomes {3, 7} and nfree is 2.
    std::sort(delfac.begin(), delfac.end());
    delfac.erase(std::unique(delfac.begin(), delfac.end()), delfac.end());
    int nfree = int(delfac.size());
    cmpresfacfast_(m.cav.mesh, m.cav.nface, Cols<int>(m.cav.esuel, 4), Cols<int>(m.cav.bface, 4),
                   Cols<int>(m.cav.fsufa, 4), Vec1<int>(m.cav.lfasu), Vec1<int>(nullptr), m.base,
                   Vec1<double>(m.cav.facare), Vec1<double>(m.cav.facqua), nfree, Vec1<const int>(delfac.data()), nnewf,
                   Vec1<int>(newf), m.memspace);
    if (m.comp.base.data() != nullptr && !deltet.empty()) {
      std::sort(deltet.begin(), deltet.end());
      deltet.erase(std::unique(deltet.begin(), deltet.end()), deltet.end());
      int ntet = int(deltet.size()), n1 = 0, n2 = 0;
      cmprestetfast_(m.cav, m.comp.base, n1, Vec1<int>(nullptr), n2, Vec1<int>(nullptr), 0, Vec1<int>(nullptr), ntet,
                     Vec1<int>(deltet.data()), m.memspace);
    }
    // Once the holes are closed these numbers no longer name them, so both lists restart empty.
    delfac.clear();
    deltet.clear();
  }

  // retry allows one compaction and a second attempt; that attempt passes false, so the recursion
  // is at most one level deep.
  void remove(int iprem, bool retry);
};

void Remover::remove(int iprem, bool retry) {
  CavMesh& c = m.cav;
  const int f = m.base[iprem];
  if (f <= 0) return;
  if (tris()(1, f) <= 0) {
    m.base[iprem] = 0;
    return;
  }
  const int type = m.type_of(iprem);
  if (type != 2 && type != 3) return;
  if (protect.data() != nullptr && protect[iprem] != 0) return;
  if (!balls(iprem, f)) return;
  const int* tball = w.tball.get();
  const int* fball = w.fball.get();
  // One tetrahedron outside the tagged domains is enough to leave the point alone. Like the other
  // early returns above the target search, this one does not raise cnt.failed.
  if (m.tagvol.data() != nullptr && c.coltet != nullptr)
    for (int e = 0; e < nesup; ++e)
      if (m.tagvol[c.coltet[tball[e] - 1]] != 1) return;
  if (c.srfflag != nullptr)
    for (int t = 0; t < nfac; ++t)
      if (c.srfflag[c.lfasu[fball[t] - 1] - 1] != 0) return;

  const SrfBoundary bnd = m.boundary();
  const SrfBackground& back = *m.place.srf;
  double a0 = 1.0;
  if (nfac > 0) am_chkgeoapp0_(nfac, Vec1<const int>(fball), tris(), Vec1<const int>(c.lfasu), bnd, back, a0);

  // the candidate targets: the distinct vertices of the surface ball, at most kRemTargets
  int targets[kRemTargets];
  int ntarget = 0;
  {
    srfop::Marks marks(m);
    // A fresh stamp makes older marks in pmark count as unvisited, so nothing has to be cleared.
    // Triangles (p, a, b) and (p, b, c) give the targets a, b, c, with b taken once.
    const int stamp = marks.counter().fresh();
    for (int t = 0; t < nfac && ntarget < kRemTargets; ++t)
      for (int k = 1; k <= 3 && ntarget < kRemTargets; ++k) {
        const int v = tris()(k, fball[t]);
        if (v == iprem || c.pmark[v - 1] == stamp) continue;
        c.pmark[v - 1] = stamp;
        targets[ntarget++] = v;
      }
  }
  if (ntarget == 0) {
    ++cnt.failed;
    return;
  }
  int ipins = 0;
  double best = 1e30;
  const SrfFan fan = m.fan();
  for (int i = 0; i < ntarget; ++i) {
    const int cand = targets[i];
    double q = 0.0, a1 = 1.0;
    int jerr = 0;
    srfop::Marks marks(m);
    am_chkgeoapp1_(fan, marks.counter(), Vec1<int>(c.pmark), Vec1<int>(c.lface), cand, m.type_of(cand), nfac,
                   Vec1<const int>(fball), 0, Cols<const int>(w.lines, 2), bnd, back, q, a1, jerr);
    if (jerr != 0) continue;
    // With a tolerance of 0.9 and a present value of 0.7, a target giving 0.8 stays in the running
    // because it improves the surface, while one giving 0.6 is refused.
    if (srfremove_refuses(tol, a0, a1)) continue;
    // A smaller q is better, and the strict comparison keeps the earlier candidate on a tie.
    if (q < best) best = q, ipins = cand;
  }
  if (ipins == 0) {
    ++cnt.failed;
    return;
  }
  if (hbound > 0.0 && nesup > 0) {
    // The bound is lowered to what the ball already has: hbound 0.04, a metric value of 0.09 and a
    // smallest helem of 0.01 give h = 0.01.
    double h = std::min(hbound, methtar2_(c.met + std::size_t(ipins - 1) * 6));
    for (int e = 0; e < nesup; ++e) h = std::min(h, c.helem[tball[e] - 1]);
    inssethtar2_(0, io, ro, h);
  }
  inssetdebug_(0, io, ro, 0);
  // Must be read before the operator runs: the triangles it appends are then nface0 + 1 to
  // c.nface.
  const int nface0 = c.nface;
  // The operator works on copies, so tball and fball keep the original ball and the Steiner
  // attempt can start from it again.
  auto fresh_lists = [&]() {
    std::copy(tball, tball + nesup, w.elsup.get());
    std::copy(fball, fball + nfac, w.fasup.get());
    return CavLists{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
  };
  CavLists cl = fresh_lists();
  int ifull = 0, code = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen0_(c, io, ro, ipins, nfac, fball, 0, kSrfOpLines, 0, nullptr, cl, w.cav, ifull, iinfo, rinfo, code);
  if (ifull == 1) {
    // out of room: the holes go, the point is tried once more; a second time the removal is refused
    // for want of room, which is no fault of the point: the surface is left unfinished (the mesh
    // marked, so that its owner can give it a larger room)
    if (retry) {
      compact();
      // Closing holes changes element numbers, so the germ and the balls held here are out of
      // date; the removal starts over from m.base.
      remove(iprem, false);
      return;
    }
    cnt.full = true;
    if (c.mesh != nullptr) c.mesh->incomplete = 1;
    return;
  } else if (code != 0 && c.nelem > 0 && m.vol != nullptr && m.gerbk.data() != nullptr) {
    cl = fresh_lists();
    int serr = 0;
    am_insteiner3_(c, io, ro, m.mpoin, m.base, *m.vol, m.gerbk, ipins, m.hbound, cl, w.cav, w.steiner, serr);
    // The fall-back's code replaces the first one, so its success goes on to the bookkeeping below
    // as a plain removal would.
    code = serr;
  }
  if (code != 0) {
    ++cnt.failed;
    cnt.errs.add(code);
    kprint(" ierro ", code);
    return;
  }
  // Only list entries whose first vertex is no longer positive were deleted; the others are still
  // live and must not be recorded as holes.
  for (int i = 0; i < cl.nfsup; ++i)
    if (c.bface[std::size_t(cl.fasup[i] - 1) * 4] <= 0) delfac.push_back(cl.fasup[i]);
  for (int i = 0; i < cl.nesup; ++i)
    if (c.intmat[std::size_t(cl.elsup[i] - 1) * 4] <= 0) deltet.push_back(cl.elsup[i]);
  if (m.lpoin.data() != nullptr) m.lpoin[ipins] = ipins;
  // Squeezing comes before appending: with mface 1000, nnewf 990 and 20 new triangles, the dead
  // entries have to make way first.
  if (nnewf + (c.nface - nface0) > c.mface) cmparray_(4, c.nface, nnewf, c.bface, newf);
  for (int g = nface0 + 1; g <= c.nface; ++g) {
    if (nnewf < c.mface) newf[nnewf++] = g;
    // Germs are renewed even for a triangle that found no place in newf, as the old ones may point
    // to deleted triangles; the highest-numbered new triangle at a vertex wins.
    if (tris()(1, g) > 0)
      for (int k = 1; k <= 3; ++k) m.base[tris()(k, g)] = g;
  }
  ++cnt.removed;
  ++cnt.removed2;
  srfop::check_reinsertion(m, ipins, iprem, nface0);
}

}  // namespace

void remsrfpoin1_(SrfEdgeMesh& m, int* insiopt, double* insropt, Vec1<const int> protect, double hbound, int n,
                  const int* list, SrfRemoveCounts& cnt, int& nnewf, int* newf, SrfEdgeWork& w) {
  // The options are written before n is tested, so an empty list still changes both arrays.
  inssetopt_(0, insiopt, insropt);
  inssetiblsrf_(0, insiopt, insropt, 1);
  insseticol_(0, insiopt, insropt, 1);
  inssetngwstp_(0, insiopt, insropt, 10);
  inssetiblkfa_(0, insiopt, insropt, 1);
  inssetgeoapp_(0, insiopt, insropt, -1.0);
  inssetnoremconspts_(0, insiopt, insropt, 1);
  if (n <= 0) return;
  // The values follow the order of the members, so a field added to Remover in between has to be
  // added here too.
  Remover r{m, insiopt, insropt, protect, hbound, cnt, nnewf, newf, w, at(m.dopt, Dopt::geoapp), 0, 0, {}, {}};
  // The order of the list matters, as each removal changes the balls and germs the next one sees.
  // A point that ran out of room does not end the loop.
  for (int i = 0; i < n; ++i) r.remove(list[i], true);
}
