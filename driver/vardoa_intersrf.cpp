/*
 * Transfers per-vertex values by projecting points onto a triangulated surface and blending the
 * values at the corners of the triangle hit. Both entry points work in the same order: build the
 * octree, fill a Target with views of the surface arrays, then call project point by point with
 * shared stamps and work space. vardoa_interSrf projects the boundary points of a mesh onto a
 * background surface, while vardoa_interPoiSrf projects a mesh's vertices onto its own boundary
 * after recomputing the normals. The views own nothing, so the arrays behind them must outlive the
 * loop.
 */
#include "driver/vardoa_intersrf.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_bakgerm.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/am_chrono.hpp"
#include "support/cols.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The surface the points are projected onto, with its octree and the germ of each vertex.
struct Target {
  // b.germ is a view into the germ vector next to it. Replacing or resizing germ after the view is
  // set, or copying a Target, leaves the view on the old storage.
  PrjBack b;
  std::vector<int> germ;
  int npoin = 0, nface = 0;
  Cols<const int> faces;
};

// One triangle containing each vertex (0 for a vertex on none).
std::vector<int> germs(int npoin, int nface, const Cols<const int>& faces) {
  // Entry v - 1 belongs to vertex v. Later triangles overwrite earlier ones: a vertex shared by
  // triangles 2 and 7 ends with 7.
  std::vector<int> g(std::size_t(npoin) + 1, 0);
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k) g[std::size_t(faces(k, f) - 1)] = f;
  return g;
}

void print_phase(const char* label, ChronoRecord& t) {
  std::printf("%s", label);
  printChrono(&t);
  std::printf("\n");
}

// Projects vertex v (coordinates x, normal n, surface reference iref, any when < 1) and writes its
// m values into out from the values at the target's vertices.
void project(Target& t, StampCounter& counter, std::vector<int>& vstamp, std::vector<int>& fstamp, GermWork& work,
             int v, const double* x, const double* n, int iref, int m, const Cols<const double>& values,
             const Cols<double>& out) {
  int ifac = 0, ipclo = 0, ierro = 0;
  double copro[3] = {x[0], x[1], x[2]}, bary[3] = {0, 0, 0}, dist = 0.0;
  am_prjsurf_(t.b, counter, Vec1<int>(vstamp.data()), Vec1<int>(fstamp.data()), v, x, n, iref, 0, ifac, ipclo, copro,
              bary, dist, ierro, work);
  // Failure leaves out untouched for this vertex, so the caller should fill out with sensible
  // values beforehand. The run goes on and the entry point still returns 1.
  if (ierro != 0 || ifac < 1) {
    std::printf("  am_prjsurf: ierro %lld  iver %lld ipclo %lld (dist = %lf) ifac %lld,%lf\n", (long long)ierro,
                (long long)v, (long long)ipclo, dist, (long long)ifac, dist);
    bystep_();
    return;
  }
  const double s = std::fabs(bary[0]) + std::fabs(bary[1]) + std::fabs(bary[2]);
  double w[3];
  // Absolute values keep the weights non-negative, so the result stays within the range of the
  // three corner values. Coordinates (0.6, 0.6, -0.2) have s = 1.4 and give about (0.43, 0.43,
  // 0.14); all zeros give one third each.
  for (int i = 0; i < 3; ++i) w[i] = s > 0.0 ? std::fabs(bary[i]) / s : 1.0 / 3.0;
  for (int k = 1; k <= m; ++k) {
    double val = 0.0;
    for (int i = 0; i < 3; ++i) val += w[i] * values(k, t.faces(i + 1, ifac));
    // Results are stored as each point is done, so out must not overlap values: later points would
    // blend already replaced entries.
    out(k, v) = val;
  }
}

}  // namespace

int vardoa_interSrf(PointOctree* oct, msh* mesh, const BackMsh* bak, int m, double* out, const double* values) {
  if (!oct || !mesh || !bak || !out || !values || m < 1) return 0;
  const msh& me = *mesh;
  const BackMsh& bk = *bak;
  ChronoRecord toct, tprj;
  initTime(&toct);
  initTime(&tprj);

  chrono(1, &toct);
  // The octree must be built before its arrays are put in the view below, since the view takes the
  // pointers as they stand at that moment.
  vardoa_Octree(bk.npoib, bk.lpobb, bk.coorb, oct);
  chrono(2, &toct);
  print_phase("  -- Octree of the background surface :", toct);

  chrono(1, &tprj);
  Target t;
  t.npoin = bk.npoib;
  t.nface = bk.nfacb;
  t.faces = Cols<const int>(bk.bfasb, 4);
  // The germs must be complete before b.germ takes their address further down.
  t.germ = germs(bk.npoib, bk.nfacb, t.faces);
  t.b.surf.npoin = bk.npoib;
  t.b.surf.nface = bk.nfacb;
  t.b.surf.coord = Cols<const double>(bk.coorb, 3);
  t.b.surf.faces = t.faces;
  t.b.surf.lfasu = Vec1<const int>(bk.lfasb);
  t.b.surf.fsufa = Cols<const int>(bk.fsufb, 4);
  t.b.surf.rface = Cols<const double>(bk.rfacb, 3);
  t.b.bbonr = Cols<const double>(bk.bbonr, 5);
  t.b.lpobb = Vec1<const int>(bk.lpobb);
  t.b.bboni = Cols<const int>(bk.bboni, 6);
  t.b.germ = Vec1<const int>(t.germ.data());
  t.b.oct = PointOctView{oct->octi, oct->octr};
  t.b.fr = vardoa_OctreeFrame(oct);

  StampCounter counter;
  // The stamps, the counter and the work space serve all projections of this loop. The stamps are
  // sized by the target surface, not by the mesh being projected.
  std::vector<int> vstamp(std::size_t(bk.npoib) + 1, 0), fstamp(std::size_t(bk.nfacb) + 1, 0);
  GermWork work;
  const Cols<const double> x(me.coord, 3);
  const Cols<const int> bconi(me.bconi, 6);
  const Cols<const double> bconr(me.bconr, 5);
  const Cols<const double> vals(values, m);
  const Cols<double> res(out, m);
  for (int k = 1; k <= me.nbpoi; ++k) {
    const int v = bconi(1, k);
    if (v < 1 || v > me.npoin) continue;
    // Only points whose entry 4 is 2 are tied to a surface reference. With entries 4 and 5 equal
    // to 2 and 7 the projection gets reference 7; otherwise 0 accepts any surface.
    const int iref = bconi(4, k) == 2 ? bconi(5, k) : 0;
    // The normal starts at the third entry of the bconr column, hence the offset of 2.
    project(t, counter, vstamp, fstamp, work, v, x.col(v), bconr.col(k) + 2, iref, m, vals, res);
  }
  chrono(2, &tprj);
  print_phase("  -- Projection on the background surface :", tprj);
  return 1;
}

int vardoa_interPoiSrf(PointOctree* oct, const void* /*unused*/, int m, double* out, msh* mesh, double count) {
  if (!oct || !mesh || !out || !mesh->solval || m < 1) return 0;
  msh& me = *mesh;
  ChronoRecord toct, tprj;
  initTime(&toct);
  initTime(&tprj);

  // The vertex normals of the mesh's boundary first.
  std::vector<double> norfa(3 * std::size_t(std::max(me.nface, 1)));
  // This step writes to the mesh: bconr is passed as output. It comes first because the projection
  // reads both the vertex normals and the triangle normals in norfa.
  std::vector<int> pmark(std::size_t(me.npoin) + 1, 0);
  int ipmark = 0;
  am_cheapnor2_(me.npoin, me.nface, me.nbpoi, Cols<const double>(me.coord, 3), Cols<const int>(me.bface, 4),
                Vec1<const int>(me.lfasu), Cols<double>(norfa.data(), 3), Cols<const int>(me.bconi, 6),
                Cols<double>(me.bconr, 5), ipmark, Vec1<int>(pmark.data()), Vec1<const int>(me.lpoib));

  chrono(1, &toct);
  vardoa_Octree(me.npoin, me.lpoib, me.coord, oct);
  chrono(2, &toct);
  print_phase("  -- Octree of the surface :", toct);

  chrono(1, &tprj);
  Target t;
  t.npoin = me.npoin;
  t.nface = me.nface;
  t.faces = Cols<const int>(me.bface, 4);
  t.germ = germs(me.npoin, me.nface, t.faces);
  t.b.surf.npoin = me.npoin;
  t.b.surf.nface = me.nface;
  t.b.surf.coord = Cols<const double>(me.coord, 3);
  t.b.surf.faces = t.faces;
  t.b.surf.lfasu = Vec1<const int>(me.lfasu);
  t.b.surf.fsufa = Cols<const int>(me.fsufa, 4);
  t.b.surf.rface = Cols<const double>(norfa.data(), 3);
  t.b.bbonr = Cols<const double>(me.bconr, 5);
  t.b.lpobb = Vec1<const int>(me.lpoib);
  t.b.bboni = Cols<const int>(me.bconi, 6);
  t.b.germ = Vec1<const int>(t.germ.data());
  t.b.oct = PointOctView{oct->octi, oct->octr};
  t.b.fr = vardoa_OctreeFrame(oct);

  StampCounter counter;
  std::vector<int> vstamp(std::size_t(me.npoin) + 1, 0), fstamp(std::size_t(me.nface) + 1, 0);
  GermWork work;
  const Cols<const double> x(me.coord, 3);
  const Cols<const double> bconr(me.bconr, 5);
  const Vec1<const int> lpoib(me.lpoib);
  // m is also the stride through solval, so it must equal the number of values the solution stores
  // per vertex.
  const Cols<const double> vals(me.solval, m);
  const Cols<double> res(out, m);
  // The real count is cut towards zero and capped at the vertex number: 12.9 gives 12, and a count
  // below 1 projects nothing.
  const int n = std::min(int(count), me.npoin);
  for (int v = 1; v <= n; ++v) {
    const int b = lpoib[v];
    const double zero[3] = {0, 0, 0};
    // A vertex off the boundary has no normal and is projected with a zero vector. Reference 0
    // below leaves the choice of surface open for each vertex.
    const double* nrm = b > 0 ? bconr.col(b) + 2 : zero;
    project(t, counter, vstamp, fstamp, work, v, x.col(v), nrm, 0, m, vals, res);
  }
  chrono(2, &tprj);
  print_phase("  -- Projection on the surface :", tprj);
  return 1;
}
