// The edge operators of the surface adaptation on the harness meshes (the cube and the box with a
// spherical hole): the operators' mesh record over the harness arrays, the edge lists, the front
// lists and the counters, and the invariants every pass must keep.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "fixtures/backloc.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace srfedgefix {

// An isotropic metric of size h at every vertex (and the room beyond).
inline void uniform_size(cavfix::Cube& c, double h) {
  for (int v = 1; v <= c.mpoin; ++v) {
    double* m = &c.met[std::size_t(v - 1) * 6];
    m[0] = m[3] = m[5] = 1.0 / (h * h);
    m[1] = m[2] = m[4] = 0.0;
  }
}

// Every boundary point of c takes its own vertex as its background vertex: the background being the
// boundary's snapshot, the point's nearest background vertex is itself. Call before prepare().
inline void own_background(cavfix::Cube& c) {
  for (int b = 1; b <= c.nbp; ++b) c.bconi[std::size_t(b - 1) * 6 + 1] = c.bconi[std::size_t(b - 1) * 6];
}

// The operators' record over a prepared harness, with its lists and counters.
struct Ops {
  srfharness::Harness& h;
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0);
  std::vector<double> dopt = std::vector<double>(kAmNopt, 0.0);
  std::vector<int> lpoin, colpoi, bgerm, srfadap, tagvol, lineadap, bycode;
  std::vector<int> lrec, srec, l1, l2;
  std::vector<double> llen, slen;
  int memspace[8] = {};
  SrfEdgeMesh m;
  SrfEdgeLists el;
  SrfFront front;
  SrfOpCounts cnt;
  std::unique_ptr<SrfEdgeWork> w = std::make_unique<SrfEdgeWork>();
  int insiopt[kInsIoptLen] = {};
  double insropt[kInsRoptLen] = {};
  double qworst = 0.0;
  int ierr = 0;

  explicit Ops(srfharness::Harness& hh, int nsurf = 7) : h(hh) {
    cavfix::Cube& c = *h.c;
    at(iopt.data(), Iopt::line_adaptation) = 1;    // line adaptation
    at(dopt.data(), Dopt::geoapp) = 0.8;  // geometric-approximation tolerance
    lpoin.assign(std::size_t(c.mpoin), 0);
    for (int v = 1; v <= c.np; ++v) lpoin[std::size_t(v - 1)] = v;
    colpoi.assign(std::size_t(c.mpoin), 0);
    bgerm.assign(std::size_t(c.mpoin), 0);
    srfadap.assign(std::size_t(nsurf), 1);
    tagvol.assign(2, 1);
    lineadap.assign(16, 1);
    bycode.assign(1100, 0);
    const int medge = 4 * c.mface;
    lrec.assign(2 * std::size_t(medge), 0), srec.assign(2 * std::size_t(medge), 0);
    llen.assign(std::size_t(medge), 0.0), slen.assign(std::size_t(medge), 0.0);
    el.medge = medge;
    el.lrec = lrec.data(), el.srec = srec.data(), el.llen = llen.data(), el.slen = slen.data();
    l1.assign(std::size_t(c.mface), 0), l2.assign(std::size_t(c.mface), 0);
    front.l1 = l1.data(), front.l2 = l2.data();
    cnt.ncode = 1100;
    cnt.bycode = bycode.data();
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);

    m.cav = c.view();
    m.mpoin = c.mpoin;
    m.mboun = c.mbpoi;
    m.iopt = iopt.data();
    m.dopt = dopt.data();
    m.lpoin = Vec1<int>(lpoin.data());
    m.base = Vec1<int>(h.base.data());
    m.colpoi = Vec1<int>(colpoi.data());
    m.nline = 12;
    m.lineadap = Vec1<const int>(lineadap.data());
    m.tagvol = Vec1<const int>(tagvol.data());
    m.memspace = memspace;
    m.comp = srfops::compact_arrays(c, lpoin, colpoi, bgerm);
    m.place.srf = &h.back.b;
  }
  // The lists of the whole boundary, or of the front.
  void list(bool from_front = false) {
    cavfix::Cube& c = *h.c;
    int irep[4];
    double rrep[4];
    int nedge = 0, lerr = 0;
    int nlist = from_front ? front.n1 : 0;
    srfop::Marks marks(m);
    lonedgfr_(m.cav.mesh, kEdgeAll, Cols<const double>(c.coord.data(), 3), Vec1<const int>(c.lpoib.data()),
              Cols<const int>(c.bconi.data(), 6), Cols<const double>(c.met.data(), 6), m.cav.nface,
              Cols<const int>(c.bface.data(), 4), Cols<const int>(c.fsufa.data(), 4), Vec1<const int>(c.lfasu.data()),
              Vec1<const int>(srfadap.data()), Vec1<const int>(c.coltet.data()), Vec1<const int>(tagvol.data()), irep,
              rrep, nlist, Vec1<int>(front.l1), marks.counter(), Vec1<int>(c.lface.data()), kSrfLongEdge, kSrfShortEdge,
              el, nedge, lerr);
    if (from_front) front.n1 = 0;
    ASSERT_EQ(lerr, 0);
  }
  // Takes the counts of the record back into the harness mesh.
  void sync() {
    cavfix::Cube& c = *h.c;
    c.np = m.cav.npoin, c.nbp = m.cav.nbpoi, c.ne = m.cav.nelem, c.nf = m.cav.nface, c.imark = m.cav.imark;
  }
};

// The vertices of the live triangles.
inline std::vector<int> boundary_vertices(const cavfix::Cube& c) {
  std::vector<int> out;
  std::vector<char> seen(std::size_t(c.np) + 1, 0);
  for (int f = 1; f <= c.nf; ++f)
    if (srfops::tri_alive(c, f))
      for (int k = 1; k <= 3; ++k) {
        const int v = srfops::fv(c, f, k);
        if (!seen[std::size_t(v)]) seen[std::size_t(v)] = 1, out.push_back(v);
      }
  return out;
}

// How many coordinates of x lie on a side of the box [0, n]^3, to 1e-12.
inline int sides_of(const double* x, double n) {
  int s = 0;
  for (int q = 0; q < 3; ++q) s += std::fabs(x[q]) <= 1e-12 || std::fabs(x[q] - n) <= 1e-12;
  return s;
}

// The box's own shape survives: every boundary vertex of the box lies on a side, every line point on
// an edge of the box and every corner at a corner; the 8 corners are vertices of the boundary; the
// typed edges of the box's sides lie along its 12 edges and cover each of them once.
inline void expect_box_kept(const cavfix::Cube& c, double n, bool box_only) {
  int corners = 0;
  for (int v : boundary_vertices(c)) {
    const double* x = srfops::xyz(c, v);
    const int s = sides_of(x, n);
    const bool on_box = s > 0;
    if (box_only) {
      EXPECT_TRUE(on_box) << "vertex " << v << " off the sides";
    }
    if (!on_box) continue;
    const int ib = c.lpoib[std::size_t(v - 1)];
    ASSERT_GE(ib, 1);
    const int type = c.bconi[std::size_t(ib - 1) * 6 + 3];
    if (type == 0) {
      EXPECT_EQ(s, 3) << "corner " << v;
    } else if (type == 1) {
      EXPECT_GE(s, 2) << "line point " << v;
    }
    corners += s == 3;
  }
  EXPECT_EQ(corners, 8);
  std::map<std::array<int, 3>, double> cover;  // per box edge (axis, two fixed sides): covered length
  for (const auto& e : cavfix::edge_table(c)) {
    if (e[2] == 0) continue;
    const double* a = srfops::xyz(c, e[0]);
    const double* b = srfops::xyz(c, e[1]);
    if (sides_of(a, n) < 2 || sides_of(b, n) < 2) continue;  // a typed edge of the hole
    int axis = -1;
    for (int q = 0; q < 3; ++q)
      if (std::fabs(a[q] - b[q]) > 1e-12) axis = q;
    ASSERT_GE(axis, 0);
    const int q1 = (axis + 1) % 3, q2 = (axis + 2) % 3;
    EXPECT_NEAR(a[q1], b[q1], 1e-12);
    EXPECT_NEAR(a[q2], b[q2], 1e-12);
    cover[{axis, int(std::lround(a[q1])), int(std::lround(a[q2]))}] += std::fabs(a[axis] - b[axis]);
  }
  EXPECT_EQ(cover.size(), 12u);
  for (const auto& [k, len] : cover) EXPECT_NEAR(len, n, 1e-12);
}

}  // namespace srfedgefix

namespace srfedgefix {

// The lines of the box [0, n]^3 as a background: the typed edges of the side surfaces of the box
// (two coordinates on a side), linked along each edge of the box and in a cycle at its corners; the
// vertices of the background snapshot are the mesh's at the time. Line points of the mesh get the direction of their
// box edge and a host line edge. Call before the harness takes its background snapshot.
struct BoxLines {
  std::vector<int> ed, ledg, bboni, lpobb, hp2ed, lp2ed, vstamp, emark;
  StampCounter counter;
  BackLines b;

  BoxLines(cavfix::Cube& c, double n) {
    auto side_ref = [&](int q, double x) { return std::fabs(x) <= 1e-12 ? 2 * q + 1 : 2 * q + 2; };
    std::vector<std::array<int, 2>> rows;
    for (const auto& e : cavfix::edge_table(c)) {
      if (e[2] == 0) continue;
      if (sides_of(srfops::xyz(c, e[0]), n) < 2 || sides_of(srfops::xyz(c, e[1]), n) < 2) continue;
      rows.push_back({e[0], e[1]});
    }
    const int ne = int(rows.size());
    std::vector<std::vector<int>> at(std::size_t(c.mpoin) + 1);
    for (int r = 1; r <= ne; ++r)
      for (int s = 0; s < 2; ++s) at[std::size_t(rows[std::size_t(r - 1)][std::size_t(s)])].push_back(r);
    ed.assign(std::size_t(ne) * 4, 0);
    for (int r = 1; r <= ne; ++r)
      for (int s = 0; s < 2; ++s) {
        const int v = rows[std::size_t(r - 1)][std::size_t(s)];
        const auto& list = at[std::size_t(v)];
        int link = 0;
        if (list.size() == 2) {
          link = list[0] == r ? list[1] : list[0];
        } else if (list.size() > 2) {
          const auto it = std::find(list.begin(), list.end(), r);
          link = -*(std::next(it) == list.end() ? list.begin() : std::next(it));
        }
        ed[std::size_t(r - 1) * 4 + std::size_t(s)] = v;
        ed[std::size_t(r - 1) * 4 + 2 + std::size_t(s)] = link;
      }
    ledg.assign(std::size_t(ne), 0);
    bboni.assign(std::size_t(c.mpoin) * 6, 0);
    lpobb.assign(std::size_t(c.mpoin), 0);
    for (int v = 1; v <= c.np; ++v) {
      if (at[std::size_t(v)].empty()) continue;
      const double* x = srfops::xyz(c, v);
      int refs[3], nr = 0;
      for (int q = 0; q < 3; ++q)
        if (std::fabs(x[q]) <= 1e-12 || std::fabs(x[q] - n) <= 1e-12) refs[nr++] = side_ref(q, x[q]);
      lpobb[std::size_t(v - 1)] = v;
      int* r = &bboni[std::size_t(v - 1) * 6];
      r[0] = v, r[1] = refs[0], r[2] = refs[1], r[3] = nr == 2 ? 1 : 0;
      const int ib = c.lpoib[std::size_t(v - 1)];
      int* mr = &c.bconi[std::size_t(ib - 1) * 6];
      mr[2] = at[std::size_t(v)][0];
      if (nr == 2) {
        double* d = &c.bconr[std::size_t(ib - 1) * 5 + 2];
        for (int q = 0; q < 3; ++q) d[q] = (std::fabs(x[q]) > 1e-12 && std::fabs(x[q] - n) > 1e-12) ? 1.0 : 0.0;
      }
    }
    hp2ed.assign(std::size_t(c.mpoin) + 1, 0);
    lp2ed.assign(std::size_t(2 * ne) + 2, 0);
    setlp2edge_(c.np, c.np, ne, Vec1<const int>(lpobb.data()), Cols<int>(bboni.data(), 6),
                Cols<const int>(ed.data(), 4), 2 * ne + 2, Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    vstamp.assign(std::size_t(c.mpoin), 0);
    emark.assign(std::size_t(ne), 0);
    b = fixtures::backloc::back_lines(c.np, ne, bboni, lpobb, ed, ledg, hp2ed, lp2ed);
  }
  // The lines on the vertices of the background snapshot.
  void attach(SrfPlaceBack& p, const fixtures::SrfBack& back) {
    b.coorb = back.b.coorb;
    p.lines = &b;
    p.lcounter = &counter;
    p.lvstamp = Vec1<int>(vstamp.data());
    p.lemark = Vec1<int>(emark.data());
  }
};

}  // namespace srfedgefix
