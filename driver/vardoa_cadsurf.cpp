// Operations on surface meshes that lie on a CAD model, beside the CAD-model mesher.
#include "driver/vardoa_cadsurf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_cadmesh.hpp"
#include "driver/vardoa_cadpk.hpp"
#include "driver/vardoa_options.hpp"
#include "cad/vardoa_cad.hpp"
#include "kernel/geometry/am_line.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "cad/vardoa_cadho.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_nodes.hpp"
#include "kernel/adapt/am_inibak.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/geometry/am_surfmetcurv.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/fatal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"
#include "support/vardoa_ownfiles.hpp"

int vardoa_compressMesh(msh* mesh) {
  if (mesh) am_cmpmshrec_(*mesh);
  return 1;
}

// The return value only tells whether a mesh was given. Whether the generation worked is in ierr,
// which is also 1 when the generator reports success but leaves no points or no triangles.
int vardoa_genSurfMesh(msh* mesh, int& ierr, int) {
  ierr = 0;
  if (!mesh) return 0;
  int status = 0, memflag = 0;
  am_mshgenfr_(*mesh, 2, status, memflag);
  if (status != 0 || mesh->npoin < 1 || mesh->nface < 1) ierr = 1;
  return 1;
}

namespace {

// The owned arrays of a background record, released on every way out.
struct OwnBack {
  BackMsh b;
  PointOctree octree;
  OwnBack() { vardoa_IniBackMsh(&b); }
  ~OwnBack() {
    vardoa_FreeOctree(&octree);
    vardoa_FreeBackMsh(&b);
  }
  // A copy would release the same arrays a second time.
  OwnBack(const OwnBack&) = delete;
  OwnBack& operator=(const OwnBack&) = delete;
};

// Fills the per-element and per-face arrays of m from its current points and metric; the eight
// summary values land in r and are dropped.
void measure(msh& m) {
  double r[8];
  am_quality_(1, Vec1<const int>(m.iopt), m.nelem, m.nface, Cols<const double>(m.coord, 3),
              Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib),
              Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6),
              Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1),
              Vec1<double>(m.hface2), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
}

}  // namespace

// Adapts the surface mesh in place and compresses it. The background must be read and located
// before the sizes are initialised from it, and the setup takes its data from both records.
// Returns 0 without options or mesh, 1 when the adaptation ends with status 0 and 2 otherwise.
int vardoa_adapSurfMesh(const Parser* options, int, msh* mesh) {
  if (!options || !mesh) return 0;
  msh& m = *mesh;
  am_setadapline_(0, m.iopt, m.dopt, -1);
  OwnBack back;
  vardoa_ReadBackMsh(options, &back.b, &m);
  vardoa_locateBak(0, options, &back.octree, &m, &back.b);
  vardoa_iniBakVol(options, &m, nullptr);
  int status = 0;
  am_inibak_(m, status);
  measure(m);
  vardoa_kernelview(m);
  AdaptSetup setup;
  vardoa_adaptsetup(*options, m, back.b, setup);
  am_unitmsh_(m, 1, 1, setup.run, status);  // (the background's status only says whether size sources applied)
  back.b.stampb = setup.counter.value;
  am_cmpmshrec_(m);
  return status == 0 ? 1 : 2;
}

namespace {

// The curved file's name: `name` without its ".meshb" or ".mesh" ending, then ".curved.meshb".
std::string curved_name(const char* name) {
  // "part.meshb" gives "part.curved.meshb". One ending at most is cut, so "part.mesh.meshb" gives
  // "part.mesh.curved.meshb"; a name without either ending is simply extended.
  std::string s = name;
  for (const char* end : {".meshb", ".mesh"}) {
    const std::size_t n = std::char_traits<char>::length(end);
    if (s.size() >= n && s.compare(s.size() - n, n, end) == 0) {
      s.resize(s.size() - n);
      break;
    }
  }
  return s + ".curved.meshb";
}

}  // namespace

// Raises the surface mesh to degree k and writes the result. Nodes of ordinary edges and triangle
// interiors are made here by add_node, those of line edges by am_setmeshpk_. The caller provides
// hotri with (k+1)(k+2)/2 - 3 entries for each triangle and hoedge with k - 1 for each line edge.
// The new points are appended to the mesh and stay there even when the file cannot be written.
// Returns 1 on success, 0 otherwise.
int vardoa_meshtoho(int k, msh* mesh, int* hotri, int* hoedge, const char* name) {
  if (!mesh || !hotri || !hoedge || !name) return 0;
  if (k < 2 || k > 4) {
    std::printf("  ## ERROR: VARDOA_MESHTOHO: DEGREE %d : THE CURVED MESH TAKES A DEGREE OF 2 TO 4 \n", k);
    return 0;
  }
  msh& m = *mesh;
  // For k = 3 an edge has 2 inner nodes and a triangle 7 slots: 3 x 2 on its edges and 1 inside.
  const int ne = k - 1, nho = (k + 1) * (k + 2) / 2 - 3, ntri = m.nface;
  // the line edges, cut at the corners
  const int mline = std::max(m.nbpmax, 1);
  std::vector<int> ledge(4 * std::size_t(mline), 0), refs(std::size_t(mline), 0), types(std::size_t(mline), 0);
  int nl = 0, ierr = 0;
  glogetdlines_(&m, m.npoin, mline, nl, ledge.data(), refs.data(), types.data(), ierr);
  if (ierr != 0) {
    std::printf("  ## ERROR: VARDOA_MESHTOHO: MORE LINE EDGES THAN THE %d BOUNDARY POINTS \n", mline);
    return 0;
  }
  am_splitlin_(nl, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6), Cols<int>(ledge.data(), 4));
  const Cols<const int> tri(m.bface, 4);
  const Cols<double> coord(m.coord, 3);
  const Cols<int> ho(hotri, nho), bconi(m.bconi, 6);
  const Cols<double> bconr(m.bconr, 5);
  const Vec1<int> lpoib(m.lpoib);
  const Vec1<const int> lfasu(m.lfasu);
  // am_setmeshpk_ reads a slot of 0 as unset, so old contents must not remain.
  for (std::size_t i = 0; i < std::size_t(nho) * std::size_t(std::max(ntri, 0)); ++i) hotri[i] = 0;
  for (std::size_t i = 0; i < std::size_t(ne) * std::size_t(nl); ++i) hoedge[i] = 0;
  // Both directions of an edge give one key: (7, 3) and (3, 7) have 3 in the upper half and 7 in
  // the lower.
  auto key = [](int a, int b) { return (static_cast<long long>(std::min(a, b)) << 32) | unsigned(std::max(a, b)); };
  std::unordered_map<long long, int> first;  // first node of an edge, from its smaller vertex; 0 for a line edge
  first.reserve(std::size_t(nl) + 3 * std::size_t(std::max(ntri, 0)));
  // Line edges go in first: emplace leaves an existing key alone, so the counting loop below
  // cannot turn their 0 into -1, the mark of an ordinary edge without nodes yet.
  for (int e = 1; e <= nl; ++e) first.emplace(key(ledge[4 * std::size_t(e - 1)], ledge[4 * std::size_t(e - 1) + 1]), 0);
  constexpr int kEdge[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  // Example for k = 3: a square of two triangles with its four sides as line edges needs 4 x 2
  // line nodes, 2 x 1 interior nodes and 2 on the diagonal, 12 in all. Dead triangles are counted
  // for their interior too, so the sum can be larger than what is made.
  long long need = (long long)ne * nl + (long long)ntri * (k - 1) * (k - 2) / 2;
  for (int t = 1; t <= ntri; ++t)
    for (int s = 0; s < 3 && tri(1, t) > 0; ++s)
      if (first.emplace(key(tri(kEdge[s][0], t), tri(kEdge[s][1], t)), -1).second) need += ne;
  // Every new node takes a point and a boundary record, so the same need is held against both
  // limits, before anything is created; add_node relies on this and does not test again.
  if (m.npoin + need > m.npmax || m.nbpoi + need > m.nbpmax) {
    std::printf("  ## ERROR: VARDOA_MESHTOHO: NOT ENOUGH POINTS MPOIN %d NEEDED %lld \n", m.npmax, m.npoin + need);
    return 0;
  }
  std::vector<double> refedge(2 * std::size_t(k + 1)), reftri(3 * std::size_t((k + 1) * (k + 2) / 2));
  std::vector<int> lnoed(3 * std::size_t(k + 1));
  am_inithogeom_(k, refedge.data(), reftri.data(), lnoed.data());
  // a surface node at the barycentre w of the vertices v, projected onto the triangle's face
  int nstraight = 0;
  // Returns the number of the new point. x starts at the straight position and uvn receives u, v
  // and the normal. perr starts at 1, so a triangle whose reference is no model face takes the
  // same branch as a failed projection.
  auto add_node = [&](int t, const int* v, const double* w, int nv) {
    double x[3] = {0, 0, 0}, uvn[5] = {0, 0, 0, 0, 0};
    for (int j = 0; j < nv; ++j)
      for (int c = 0; c < 3; ++c) x[c] += w[j] * coord(c + 1, v[j]);
    int32_t perr = 1;
    if (lfasu[t] >= 1 && lfasu[t] <= m.cad.nface) cad_projsurf_(&m, lfasu[t], 0, uvn, x, perr);
    // the face's normal, on the side of the triangle's
    double e1[3], e2[3], n[3];
    for (int c = 1; c <= 3; ++c)
      e1[c - 1] = coord(c, tri(2, t)) - coord(c, tri(1, t)), e2[c - 1] = coord(c, tri(3, t)) - coord(c, tri(1, t));
    // The cross product of two sides follows the triangle's vertex order. Its length does not
    // matter for the sign test, so it is normalised only where it replaces the face's normal.
    n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    if (perr != 0) {
      ++nstraight;
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int c = 0; c < 3; ++c) uvn[2 + c] = len > 0 ? n[c] / len : 0.0;
    } else if (n[0] * uvn[2] + n[1] * uvn[3] + n[2] * uvn[4] < 0) {
      for (int c = 2; c < 5; ++c) uvn[c] = -uvn[c];
    }
    const int p = ++m.npoin, b = ++m.nbpoi;
    for (int c = 1; c <= 3; ++c) coord(c, p) = x[c - 1];
    // The point's own number, type 2 for a surface point in entry 4 and its face in entry 5.
    const int row[6] = {p, 0, 0, 2, lfasu[t], 0};
    for (int c = 1; c <= 6; ++c) bconi(c, b) = row[c - 1];
    for (int c = 1; c <= 5; ++c) bconr(c, b) = uvn[c - 1];
    lpoib[p] = b;
    return p;
  };
  for (int t = 1; t <= ntri; ++t) {
    if (tri(1, t) <= 0) continue;
    for (int s = 0; s < 3; ++s) {
      const int a = tri(kEdge[s][0], t), b = tri(kEdge[s][1], t);
      // The counting loop entered the edges of all live triangles, so this lookup adds nothing. f
      // refers to the map's value, and setting it below lets the next triangle reuse the nodes.
      int& f = first[key(a, b)];
      if (f == 0) continue;  // a line edge: its nodes follow the CAD edge
      if (f < 0) {
        // Nodes are made from the smaller vertex whichever triangle comes first; the slot formula
        // below depends on that.
        const int v[2] = {std::min(a, b), std::max(a, b)};
        for (int i = 1; i <= ne; ++i) {
          const int q = add_node(t, v, &refedge[2 * std::size_t(i + 1)], 2);
          // add_node numbers points consecutively, so the first number is enough to find the
          // others.
          if (i == 1) f = q;
        }
      }
      // With k = 4 and f = 100, a triangle that runs the edge from its smaller vertex gets 100,
      // 101, 102; its neighbour, running the other way, gets 102, 101, 100. Side s = 1 fills slots
      // 4 to 6.
      for (int i = 0; i < ne; ++i) ho(s * ne + i + 1, t) = a < b ? f + i : f + ne - 1 - i;
    }
    const int v[3] = {tri(1, t), tri(2, t), tri(3, t)};
    // Interior slots follow the three edges, and reftri starts with the three vertices, hence i +
    // 3. For k = 3 only i = 6 remains, slot 7 from the tenth reference node; for k = 2 there is
    // none.
    for (int i = 3 * ne; i < nho; ++i) ho(i + 1, t) = add_node(t, v, &reftri[3 * std::size_t(i + 3)], 3);
  }
  if (nstraight > 0) std::printf("  %d high-order nodes could not be projected onto their face: left straight \n", nstraight);
  int np = m.npoin, npb = m.nbpoi, stamp = 0;
  // Comes after the loop above because it also demands room for ordinary edges whose slots are
  // unset; by now those are filled.
  am_setmeshpk_(&m, k, m.npmax, m.nbpmax, np, npb, ntri, nl, coord, lpoib, bconi, bconr, tri, ho,
                Cols<const int>(ledge.data(), 4), Cols<int>(hoedge, ne), Vec1<const int>(refs.data()), stamp, ierr);
  m.npoin = np, m.nbpoi = npb;
  if (ierr != 0) return 0;
  const std::string out = curved_name(name);
  if (!gmfwrtmshho_(out, 3, k, m.npoin, nl, ntri, Cols<const double>(m.coord, 3), Cols<const int>(ledge.data(), 4),
                    Cols<const int>(hoedge, ne), Vec1<const int>(refs.data()), tri, Cols<const int>(hotri, nho),
                    lfasu)) {
    std::printf("  ## ERROR: VARDOA_MESHTOHO: CANNOT WRITE %s \n", out.c_str());
    return 0;
  }
  return 1;
}

// Adapts the line edges to the values h, one for each point of the mesh, using an option record
// filled with defaults. Any metric already in the mesh is overwritten.
int vardoa_adapEdgeMesh(msh* mesh, const double* h) {
  if (!mesh || !h) return 0;
  msh& m = *mesh;
  struct OwnParser {
    Parser p;
    OwnParser() { vardoa_IniParser(&p); }
    ~OwnParser() { vardoa_FreeParser(&p); }
    OwnParser(const OwnParser&) = delete;
    OwnParser& operator=(const OwnParser&) = delete;
  } own;
  Parser& o = own.p;
  o.in = strdup("genmsh1d");
  OwnBack back;
  vardoa_ReadBackMsh(&o, &back.b, &m);
  vardoa_locateBak(0, &o, &back.octree, &m, &back.b);
  for (int i = 0; i < m.npoin; ++i) {
    double* met = m.usrmet1 + 6 * std::size_t(i);
    // Entries 0, 3 and 5 are the diagonal of the symmetric 3 x 3 metric, so it is the same in all
    // directions. h goes in as a metric value; no length is converted here.
    met[0] = met[3] = met[5] = h[i];
    met[1] = met[2] = met[4] = 0.0;
  }
  am_setopt_(3, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, 0);
  vardoa_Parser2Opt(o, m, m.nopt, m.iopt, m.dopt);
  vardoa_iniBakVol(&o, &m, nullptr);
  int status = 0;
  am_inibak_(m, status);
  vardoa_kernelview(m);
  AdaptSetup setup;
  vardoa_adaptsetup(o, m, back.b, setup);
  am_unitmshline_(m, setup.run);
  back.b.stampb = setup.counter.value;
  return 1;
}

// Gives each vertex of the tessellation a metric of three entries in the (u,v) plane, derived from
// the curvature of the face there. A vertex whose evaluation, curvature or metric fails gets the
// fallback metric, so uvmet is filled for all of them.
int vardoa_GetTessPkMet(int k, int full, ego face, int aniso, CadTess* tess, int, double eps, double hmin,
                        double hmax, double rmax) {
  if (!face || !tess) return 0;
  CadTess& t = *tess;
  const double du = t.umax - t.umin, dv = t.vmax - t.vmin;
  // Under this metric the whole parameter box has length 1 in each direction: for du = 4 the entry
  // is 1/16, and a step of 4 measures sqrt(16/16) = 1.
  const double fall[3] = {1.0 / (du * du), 0.0, 1.0 / (dv * dv)};
  double box[6] = {0, 0, 0, 0, 0, 0};
  EG_getBoundingBox(face, box);
  const double e = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  const double H = hmax < 1e30 ? hmax : e;
  // Without given limits the sizes follow the largest side of the bounding box: for a side of 2, H
  // is 2 and h is 0.00002. The minimum keeps h from exceeding H.
  const double h = std::min(H, hmin > 0.0 ? hmin : e / 100000.0);
  for (int i = 0; i < t.nvert; ++i) {
    double* out = t.uvmet + 3 * i;
    // iuv holds integers on a grid of 2^30 steps across the box, so 536870912 is the middle of the
    // range.
    const double uv[2] = {t.umin + t.iuv[2 * i] * du / 1073741824.0, t.vmin + t.iuv[2 * i + 1] * dv / 1073741824.0};
    double ev[18], curv[8], met[6], nor[3];
    if (EG_evaluate(face, uv, ev) != eg::SUCCESS) {
      std::printf(". ** internal : invalid eval (setgeommet) \n");
      std::copy(fall, fall + 3, out);
      continue;
    }
    int32_t ierr = 1;
    // When the curvature fails, ierr keeps its 1 and the vertex takes the fallback below. Without
    // full, the curvature is asked for degree 1 instead of k.
    if (EG_curvaturePk(full != 0 ? k : 1, face, uv, curv) == eg::SUCCESS)
      am_surfmetcurv_(i + 1, eps, h, H, aniso, rmax, ev, curv, met, nor, ierr);
    // a refused metric: the box's metric in the plane, where the computed ones go
    if (ierr != 0) {
      std::copy(fall, fall + 3, out);
      continue;
    }
    // ev + 3 and ev + 6 are the tangents along u and v, with which the space metric is pulled back
    // to the plane.
    am_surfmet2uvmet_(ev + 3, ev + 6, met, out);
  }
  return 1;
}

// Measures how far the degree-k triangle lies from the face. pu and pv carry a reference point to
// (u,v), while px, py and pz give the position as polynomials of (u,v) itself. A sample is mapped
// to q once, then the polynomials and the face are compared at the same q. err receives ns
// distances, dmax the largest and emax the largest after scaling by curvature.
void vardoa_SurfPkTriError(ego face, int k, const double* refnodes, const double* nodes, int ns,
                           const double* samples, double* err, double& dmax, double& emax) {
  const int n = (k + 1) * (k + 2) / 2;
  // interpolation nodes of three doubles, the third unused
  std::vector<double> ref(3 * std::size_t(n)), uv(3 * std::size_t(n)), fu(static_cast<std::size_t>(n)), fv(static_cast<std::size_t>(n));
  std::vector<double> X(static_cast<std::size_t>(n)), Y(static_cast<std::size_t>(n)), Z(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    // The nodes come as barycentric triples; the last two weights serve as plane coordinates, as
    // they do for the samples.
    ref[3 * std::size_t(j)] = refnodes[3 * j + 1], ref[3 * std::size_t(j) + 1] = refnodes[3 * j + 2];
    uv[3 * std::size_t(j)] = fu[std::size_t(j)] = nodes[3 * j];
    uv[3 * std::size_t(j) + 1] = fv[std::size_t(j)] = nodes[3 * j + 1];
    double ev[18] = {0};
    EG_evaluate(face, &uv[3 * std::size_t(j)], ev);
    X[std::size_t(j)] = ev[0], Y[std::size_t(j)] = ev[1], Z[std::size_t(j)] = ev[2];
  }
  Polynomial pu = AllocPol(2, k);
  Polynomial pv = AllocPol(2, k);
  Polynomial px = AllocPol(2, k);
  Polynomial py = AllocPol(2, k);
  Polynomial pz = AllocPol(2, k);
  // a refused system (nodes on a curve of degree k) leaves its polynomial at zero
  qwk_makePoly(2, k, n, ref.data(), fu.data(), pu);
  qwk_makePoly(2, k, n, ref.data(), fv.data(), pv);
  qwk_makePoly(2, k, n, uv.data(), X.data(), px);
  qwk_makePoly(2, k, n, uv.data(), Y.data(), py);
  qwk_makePoly(2, k, n, uv.data(), Z.data(), pz);
  dmax = 0.0, emax = 0.0;
  for (int s = 0; s < ns; ++s) {
    const double q[2] = {EvalPolHorner(2, k, pu, samples + 2 * s), EvalPolHorner(2, k, pv, samples + 2 * s)};
    double ev[18] = {0}, curv[8] = {0};
    EG_evaluate(face, q, ev);
    EG_curvature(face, q, curv);
    const double d = std::hypot(EvalPolHorner(2, k, px, q) - ev[0], EvalPolHorner(2, k, py, q) - ev[1],
                                EvalPolHorner(2, k, pz, q) - ev[2]);
    err[s] = d;
    dmax = std::max(dmax, d);
    // Entries 0 and 4 are the two principal curvatures, so this is the distance over the smaller
    // radius: 0.01 at a radius of 0.5 counts as 0.02.
    emax = std::max(emax, d * std::max(std::fabs(curv[0]), std::fabs(curv[4])));
  }
  for (Polynomial p : {pu, pv, px, py, pz}) FreePol(2, k, p);
}

// Runs vardoa_SurfPkTriError on the live triangles of all face meshes, prints the two largest
// errors and writes the sampled distances to haussdorf.sol. Returns 0 when the file was written
// and closed, non-zero otherwise.
int vardoa_SurfError(int k, const ego* faces, int nface, const CadFaceSlot* slots, int ndof, double* dmaxout) {
  // The sampling degree is 4k held between 5 and 10: k = 1 gives 5, k = 2 gives 8 and k = 3 gives
  // 10. Degree 8 means 45 samples.
  const int d = std::max(5, std::min(4 * k, 10));
  const int ns = (d + 1) * (d + 2) / 2;
  const int n = (k + 1) * (k + 2) / 2, nho = n - 3;
  std::vector<double> bary(3 * std::size_t(ns)), samples(2 * std::size_t(ns)), refk(3 * std::size_t(n));
  qwk_CreatePkGeometry(2, d, bary.data());
  qwk_CreatePkGeometry(2, k, refk.data());
  for (int s = 0; s < ns; ++s)
    samples[2 * std::size_t(s)] = bary[3 * std::size_t(s) + 1],
                           samples[2 * std::size_t(s) + 1] = bary[3 * std::size_t(s) + 2];
  std::vector<double> values, nodes(3 * std::size_t(n)), err(static_cast<std::size_t>(ns));
  // Starting below zero lets a triangle with no error at all still be recorded; the printout
  // raises the value to 0 when there was no triangle.
  double dist = -1.0, rel = -1.0;
  int itri = 0, tdist = 0, fdist = 0, trel = 0, frel = 0;
  for (int i = 0; i < nface && slots && faces; ++i) {
    const msh* fm = slots[i].mesh;
    if (!fm || fm->nface < 1) continue;
    for (int f = 1; f <= fm->nface; ++f) {
      const int* t = fm->bface + 4 * (f - 1);
      if (t[0] <= 0) continue;
      // Numbers the live triangles across all patches, so the printed number is the position in
      // the solution file, not in the patch's mesh.
      ++itri;
      // the (u,v) of the triangle's nodes: its vertices, then its high-order nodes
      for (int j = 0; j < n; ++j) {
        // For k = 2 a triangle has 3 slots, so node j = 4 of triangle f = 2 is ho[3 x 1 + 1].
        const int p = j < 3 ? t[j] : (slots[i].ho ? slots[i].ho[std::size_t(nho) * std::size_t(f - 1) + std::size_t(j - 3)] : 0);
        const int b = p >= 1 && p <= fm->npoin ? fm->lpoib[p - 1] : 0;
        double* x = &nodes[3 * std::size_t(j)];
        x[0] = b > 0 ? fm->bconr[5 * (b - 1)] : 0.0;
        x[1] = b > 0 ? fm->bconr[5 * (b - 1) + 1] : 0.0;
        x[2] = 0.0;
      }
      double dm = 0.0, em = 0.0;
      vardoa_SurfPkTriError(faces[i], k, refk.data(), nodes.data(), ns, samples.data(), err.data(), dm, em);
      values.insert(values.end(), err.begin(), err.end());
      // The two maxima are kept apart: a flat triangle can be the farthest from its face while a
      // strongly curved one has the largest scaled error.
      if (dm > dist) dist = dm, tdist = itri, fdist = i + 1;
      if (em > rel) rel = em, trel = itri, frel = i + 1;
    }
  }
  std::printf("\n  --------------- Error Stats ---------------\n");
  std::printf("  Degree    %d\n", k);
  std::printf("  Number of degrees of freedom    %d\n", ndof);
  std::printf("  Error normalized by the radius of curvature\n");
  std::printf("  Triangle with the largest error %d (patch %d), error %lg\n", trel, frel, std::max(rel, 0.0));
  std::printf("  Haussdorf distance\n");
  std::printf("  Triangle with the largest distance %d (patch %d), dist %lg\n", tdist, fdist, std::max(dist, 0.0));
  std::printf("  -------------------------------------------\n");
  if (dmaxout) *dmaxout = std::max(dist, 0.0);
  std::printf("  writing error in haussdorf.sol\n");
  std::FILE* out = run_files_open_own("haussdorf.sol", "VARDOA_CADSURF", "w");
  if (!out) {
    std::printf("  ## ERROR: CANNOT WRITE haussdorf.sol \n");
    return 1;
  }
  std::fprintf(out, "MeshVersionFormatted\n3\n\nDimension\n3\n\nHOSolAtTrianglesP%d\n", k);
  std::fprintf(out, "%d\n1 1\n%d %d\n", itri, d, ns);
  for (int t = 0; t < itri; ++t) {
    for (int s = 0; s < ns; ++s) std::fprintf(out, "%lg ", values[std::size_t(t) * std::size_t(ns) + std::size_t(s)]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "End\n");
  return std::fclose(out);
}

// Looks for line edges with an open end and reconnects them one at a time by swapping a
// neighbouring edge for a new one. Returns the number of repairs, 0 also for a null mesh or a
// failed first listing.
int vardoa_closeTes(msh* tes) {
  std::printf(" in closeTes tes = %p \n", static_cast<void*>(tes));
  if (!tes) return 0;
  msh& m = *tes;
  const int n = m.npoin;
  const int mlist = std::max(m.nwmax / 2, 1);
  std::vector<int> rows(4 * std::size_t(mlist)), refs(static_cast<std::size_t>(mlist)), types(static_cast<std::size_t>(mlist));
  int nrow = 0;
  // Each replacement changes the table, so rows, neighbours and refs are stale until this runs
  // again.
  auto collect = [&]() {
    int ierr = 0;
    glogetdlines_(&m, n, mlist, nrow, rows.data(), refs.data(), types.data(), ierr);
    if (ierr != 0) std::printf("  ## internal error :  glogetdlines failed %d \n", ierr);
    return ierr == 0;
  };
  auto row = [&](int i, int c) { return rows[4 * std::size_t(i) + std::size_t(c)]; };
  // the repair's edge goes in for the one it replaces: no memory for its record ends the run with
  // the memory code; a replaced edge the table does not hold ends the repairs
  auto replace = [&](int a, int b, int c, int d, int ref) {
    std::printf("  edge to be added %d %d %d\n", a, b, ref);
    const int rec[4] = {a, b, 1, ref};
    int ierr = 0;
    glovaddhashefr_(&m, rec, ierr);
    if (ierr == 1) vardoa_memoryexit_();
    std::printf("  edge to be removed %d %d %d\n", c, d, ref);
    int old[4] = {0, 0, 0, 0};
    // The record is looked up with its smaller vertex first.
    gloremhashefr_(&m, std::min(c, d), std::max(c, d), old, ierr);
    return ierr == 0;
  };
  if (!collect()) return 0;
  // each repair removes one loose end; a listing that keeps some gives up after as many tries as
  // it had line edges
  int repaired = 0;
  for (int tries = nrow; tries > 0; --tries) {
    // Columns 2 and 3 hold the neighbouring line edges, below 1 at an open end; the first row with
    // one is treated.
    int i = 0;
    while (i < nrow && row(i, 2) > 0 && row(i, 3) > 0) ++i;
    if (i == nrow) break;
    const int a = row(i, 0), b = row(i, 1);
    std::printf("  Unconnected edge [%d %d]", a, b);
    if (row(i, 2) <= 0) std::printf(" on vertex %d \n", a);
    if (row(i, 3) <= 0) std::printf(" on vertex %d \n", b);
    bool done = false;
    // A loose edge at the first or last point is repaired through the edge joining the last two:
    // with n = 10, edge {9, 10} gives way to (1, 9), which takes over its reference.
    if (a == 1 || b == 1 || a == n || b == n) {
      for (int j = 0; j < nrow && !done; ++j) {
        const int c = row(j, 0), d = row(j, 1);
        if (std::min(c, d) != n - 1 || std::max(c, d) != n) continue;
        done = replace(1, n - 1, c, d, refs[std::size_t(j)]);
      }
    } else if (a < n && b < n) {
      if (row(i, 2) <= 0 && i > 0) {
        // With row i - 1 = (5, 8) and row i = (6, 7) loose at 6, edge (6, 5) goes in and (5, 8)
        // goes out.
        done = replace(a, row(i - 1, 0), row(i - 1, 0), row(i - 1, 1), refs[std::size_t(i - 1)]);
      } else if (row(i, 3) <= 0 && i + 1 < nrow) {
        // The mirrored case: (6, 7) loose at 7 and next row (5, 8) give edge (7, 8) in place of
        // (5, 8).
        done = replace(b, row(i + 1, 1), row(i + 1, 0), row(i + 1, 1), refs[std::size_t(i + 1)]);
      }
    }
    // A repair counts only after the new listing succeeded; if no case applied, the removal failed
    // or the listing failed, the loop ends with the count so far.
    if (!done || !collect()) break;
    ++repaired;
  }
  return repaired;
}
