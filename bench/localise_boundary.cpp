// Times the localisation of every boundary point of a surface mesh on a background surface: the
// octree set-up over the background triangles, the germ search of every point (nearest background
// triangle through the face octree), and the surface walk of every point from a neighbour of its
// germ triangle. The background is the surface of a cube with n x n squares per side mapped onto the
// unit sphere (about 12 n^2 triangles; n = 290 gives about a million); the points are its own
// vertices, then the same vertices moved off the sphere. Last, the driver's whole localisation pass
// (octrees and attachment of every boundary point, with metric and normal interpolation) of a mesh
// whose boundary points are those vertices.
// Usage: bench_localise_boundary [squares per side, default 290]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/locate/am_bakgerm.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "kernel/topo/am_topo.hpp"

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 290;
  if (n < 1 || n > 2000) return 1;
  // Sphere from the cube's surface: vertices keyed by grid node, the interior ones left out.
  const int n1 = n + 1;
  std::vector<int> id(std::size_t(n1) * n1 * n1, 0);
  std::vector<double> coord;
  std::vector<int> faces, lfasu;
  int np = 0, nf = 0;
  auto vid = [&](int i, int j, int k) {
    int& v = id[std::size_t(i) + std::size_t(n1) * (std::size_t(j) + std::size_t(n1) * std::size_t(k))];
    if (v == 0) {
      const double x = 2.0 * i / n - 1.0, y = 2.0 * j / n - 1.0, z = 2.0 * k / n - 1.0;
      const double l = std::sqrt(x * x + y * y + z * z);
      coord.push_back(x / l);
      coord.push_back(y / l);
      coord.push_back(z / l);
      v = ++np;
    }
    return v;
  };
  auto add = [&](int a, int b, int c, int ref) {
    faces.push_back(a);
    faces.push_back(b);
    faces.push_back(c);
    faces.push_back(0);
    lfasu.push_back(ref);
    ++nf;
  };
  for (int side = 0; side < 6; ++side) {
    const int axis = side / 2, hi = side % 2;
    for (int b = 0; b < n; ++b)
      for (int a = 0; a < n; ++a) {
        auto node = [&](int u, int v) {
          int c[3];
          c[axis] = hi ? n : 0;
          c[(axis + 1) % 3] = u;
          c[(axis + 2) % 3] = v;
          return vid(c[0], c[1], c[2]);
        };
        const int p00 = node(a, b), p10 = node(a + 1, b), p11 = node(a + 1, b + 1), p01 = node(a, b + 1);
        if (hi) {
          add(p00, p10, p11, side + 1);
          add(p00, p11, p01, side + 1);
        } else {
          add(p00, p11, p10, side + 1);
          add(p00, p01, p11, side + 1);
        }
      }
  }
  std::vector<int>().swap(id);
  const Cols<const double> xc(coord.data(), 3);
  std::vector<int> fsufa(std::size_t(nf) * 4, 0), open, multi;
  link_surface_edges(np, nf, Cols<const int>(faces.data(), 4), Cols<int>(fsufa.data(), 4), open, multi);
  std::vector<double> rface(std::size_t(nf) * 3);
  for (int f = 1; f <= nf; ++f) surfwalk_face_normal(xc, &faces[std::size_t(f - 1) * 4], &rface[std::size_t(f - 1) * 3]);
  std::vector<int> fstamp(std::size_t(nf), 0);
  StampCounter counter;
  counter.attach(fstamp.data(), &nf);
  std::printf(" background: %d vertices, %d triangles\n", np, nf);

  // Face octree in the normalised space.
  auto t0 = std::chrono::steady_clock::now();
  std::vector<double> xn = coord;
  double shift[3], scale;
  scacof_(3, np, xn.data(), shift, scale);
  std::vector<double> boxfa(std::size_t(nf) * 6);
  bounbxfa_(3, 4, 6, 0, nf, faces.data(), xn.data(), 1e-4, boxfa.data());
  const int mocta = nf + 100000;
  std::vector<int> locfa(std::size_t(mocta) * kLdFaceOct, 0), flag(std::size_t(nf), 1);
  std::vector<double> boxoc(std::size_t(mocta) * 6, 0.0);
  int nocta = 0, ierro = 0;
  ocfapr_(3, 6, kLdFaceOct, 6, mocta, 0, nocta, nf, locfa.data(), flag.data(), boxfa.data(), boxoc.data(), nullptr,
          nullptr, 1, ierro);
  OctFrame fr;
  for (int i = 0; i < 3; ++i) fr.origin[i] = shift[i];
  fr.scale = 1.0 / scale;
  oct_box_(kLdFaceOct, 6, nocta, locfa.data(), boxoc.data(), fr.ext);
  const double tbuild = bench::seconds_since(t0);
  std::printf(" face octree: %d octants, %.3f s (%.3f us per triangle)\n", nocta, tbuild, 1e6 * tbuild / nf);

  const FaceOctView oct{kLdFaceOct, locfa.data(), boxoc.data()};
  const int mclof = 200000;
  std::vector<int> lcloo(static_cast<std::size_t>(mclof)), lclof(static_cast<std::size_t>(mclof));
  std::vector<int> germ(std::size_t(np) + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0: the background's own vertices; pass 1: the same moved 1% off the sphere.
    std::vector<double> pts = coord;
    if (pass == 1)
      for (int v = 0; v < np; ++v)
        for (int i = 0; i < 3; ++i) pts[std::size_t(v) * 3 + i] *= 1.0 + 0.01 * ((v % 3) - 1);
    t0 = std::chrono::steady_clock::now();
    double dmax = 0.0;
    int nfail = 0;
    for (int v = 1; v <= np; ++v) {
      const double* p = &pts[std::size_t(v - 1) * 3];
      int ifac = 0, ipclo = 0, ierr = 0;
      double copro[3], dist = 0, dist2 = 0, bary[3];
      am_findgermfac_(nf, xc, Cols<const int>(faces.data(), 4), Vec1<const int>(lfasu.data()),
                      Cols<const double>(rface.data(), 3), counter, Vec1<int>(fstamp.data()), oct, fr, mclof,
                      lcloo.data(), lclof.data(), v, 0, p, ifac, ipclo, copro, dist, dist2, bary, ierr);
      germ[std::size_t(v)] = ifac;
      if (ifac == 0) ++nfail;
      if (pass == 0 && ifac != 0 && dist > dmax) dmax = dist;
    }
    const double tgerm = bench::seconds_since(t0);
    std::printf(" %s: germ search %.3f s (%.3f us per point), %d without germ%s", pass ? "moved points" : "own vertices",
                tgerm, 1e6 * tgerm / np, nfail, pass ? "\n" : "");
    if (pass == 0) std::printf(", largest distance %.3e\n", dmax);

    // Surface walks from a neighbour of the point's germ triangle.
    LocSurface s;
    s.npoin = np;
    s.nface = nf;
    s.coord = xc;
    s.faces = Cols<const int>(faces.data(), 4);
    s.fsufa = Cols<const int>(fsufa.data(), 4);
    s.lfasu = Vec1<const int>(lfasu.data());
    s.rface = Cols<const double>(rface.data(), 3);
    t0 = std::chrono::steady_clock::now();
    dmax = 0.0;
    nfail = 0;
    for (int v = 1; v <= np; ++v) {
      const double* p = &pts[std::size_t(v - 1) * 3];
      const int g0 = germ[std::size_t(v)];
      const int g = g0 > 0 && fsufa[std::size_t(g0 - 1) * 4] > 0 ? fsufa[std::size_t(g0 - 1) * 4] : g0;
      int ifclo = 0, ierr = 0;
      double bary[3], copro[3], dist = 0;
      const double* nor = &coord[std::size_t(v - 1) * 3];  // the sphere's normal at the vertex
      am_surloc0_(s, counter, Vec1<int>(fstamp.data()), p, nor, 0, g, ifclo, bary, copro, dist, 0, ierr);
      if (ierr != 0 || ifclo == 0) ++nfail;
      if (pass == 0 && dist > dmax) dmax = dist;
    }
    const double twalk = bench::seconds_since(t0);
    std::printf(" %s: surface walk %.3f s (%.3f us per point), %d failed%s", pass ? "moved points" : "own vertices",
                twalk, 1e6 * twalk / np, nfail, pass ? "\n" : "");
    if (pass == 0) std::printf(", largest distance %.3e\n", dmax);
  }

  // The driver's pass: the sphere as background record, its vertices as the mesh's surface points.
  auto heap = [](std::size_t n, std::size_t size) { return std::calloc(std::max<std::size_t>(n, 1), size); };
  BackMsh bak;
  vardoa_IniBackMsh(&bak);
  bak.npoib = bak.nbpoib = np;
  bak.nfacb = nf;
  bak.coorb = static_cast<double*>(heap(std::size_t(np) * 3, sizeof(double)));
  std::memcpy(bak.coorb, coord.data(), sizeof(double) * coord.size());
  bak.bfasb = static_cast<int32_t*>(heap(std::size_t(nf) * 4, sizeof(int32_t)));
  std::memcpy(bak.bfasb, faces.data(), sizeof(int) * faces.size());
  bak.lfasb = static_cast<int32_t*>(heap(std::size_t(nf), sizeof(int32_t)));
  std::memcpy(bak.lfasb, lfasu.data(), sizeof(int) * lfasu.size());
  bak.rfacb = static_cast<double*>(heap(std::size_t(nf) * 3, sizeof(double)));
  std::memcpy(bak.rfacb, rface.data(), sizeof(double) * rface.size());
  bak.lpobb = static_cast<int32_t*>(heap(std::size_t(np), sizeof(int32_t)));
  bak.bboni = static_cast<int32_t*>(heap(std::size_t(np) * 6, sizeof(int32_t)));
  bak.bbonr = static_cast<double*>(heap(std::size_t(np) * 5, sizeof(double)));
  bak.met = static_cast<double*>(heap(std::size_t(np) * 6, sizeof(double)));
  bak.base = static_cast<int32_t*>(heap(std::size_t(np), sizeof(int32_t)));
  bak.fmark = static_cast<int32_t*>(heap(std::size_t(nf), sizeof(int32_t)));
  auto mesh = std::make_unique<msh>();
  msh& m = *mesh;
  m.npoin = m.nbpoi = np;
  m.nsurf = 6;
  m.coord = static_cast<double*>(heap(std::size_t(np) * 3, sizeof(double)));
  m.lpoib = static_cast<int32_t*>(heap(std::size_t(np), sizeof(int32_t)));
  m.bconi = static_cast<int32_t*>(heap(std::size_t(np) * 6, sizeof(int32_t)));
  m.bconr = static_cast<double*>(heap(std::size_t(np) * 5, sizeof(double)));
  m.usrmet2 = static_cast<double*>(heap(std::size_t(np) * 6, sizeof(double)));
  m.tagsurf = static_cast<int32_t*>(heap(6, sizeof(int32_t)));
  std::vector<int> sideof(std::size_t(np) + 1, 0);
  for (int f = 1; f <= nf; ++f)
    for (int k = 0; k < 3; ++k) sideof[std::size_t(faces[std::size_t(f - 1) * 4 + std::size_t(k)])] = lfasu[std::size_t(f - 1)];
  for (int v = 1; v <= np; ++v) {
    const std::size_t i = std::size_t(v - 1);
    bak.lpobb[i] = v;
    bak.bboni[6 * i] = v, bak.bboni[6 * i + 3] = 2, bak.bboni[6 * i + 4] = sideof[std::size_t(v)];
    for (int k = 0; k < 3; ++k) bak.bbonr[5 * i + 2 + std::size_t(k)] = coord[3 * i + std::size_t(k)];
    bak.met[6 * i] = bak.met[6 * i + 3] = bak.met[6 * i + 5] = 100.0;
    for (int k = 0; k < 3; ++k) m.coord[3 * i + std::size_t(k)] = coord[3 * i + std::size_t(k)] * 1.001;
    m.lpoib[i] = v;
    m.bconi[6 * i] = v, m.bconi[6 * i + 3] = 2, m.bconi[6 * i + 4] = sideof[std::size_t(v)];
  }
  Parser opt;
  vardoa_IniParser(&opt);
  opt.surf = 3;
  opt.verbosity = 1;
  PointOctree poct;
  t0 = std::chrono::steady_clock::now();
  vardoa_locateBak(0, &opt, &poct, &m, &bak);
  const double tpass = bench::seconds_since(t0);
  std::printf(" localisation pass: %.3f s (%.3f us per boundary point)\n", tpass, 1e6 * tpass / np);
  vardoa_FreeOctree(&poct);
  vardoa_FreeBackMsh(&bak);
  vardoa_FreeParser(&opt);
  return 0;
}
