// Small walls made in code with one older prism layer grown on them by buildprismmono_, for the
// sub-layer, repair and height-correction tests: a box mesh, the wall triangles on the given
// sides, one normal per wall point (the normalised sum of the inward normals of its wall sides,
// so a point on the edge of two walls takes the bisector) of height h, all neighbours set.
// Capacities leave room for `room` sub-layers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/legacy/am_prismbuild.hpp"
#include "kernel/legacy/am_sublayer.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace slw {

// Entry w - 1 is the inward unit normal of box side w. Sides go in pairs per axis, the odd one at
// coordinate 0 and the even one at the far end, so side 3 (y = 0) points to +y and side 4 back to
// -y. The order must agree with the references hull() gives.
inline constexpr double kInward[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Owns the storage of a mesh and its layer, while m holds pointers into these vectors and the
// address of counter. The vectors must therefore keep their size after construction, and the
// object must stay in place while m or a view from sub() is in use.
struct Walls {
  fixtures::TetMesh c;
  int mpoin = 0, mface = 0, melem = 0, nelem0 = 0, nface0 = 0, npoin0 = 0;
  std::vector<double> coord, bconr, vol, sign, area, fdbl, facmark, norvec, norlen, norfac, fanor;
  std::vector<int> bconi, intmat, esuel, bface, fsufa, esufa, lfasu, edge, ledge, srfflag, lpoib, lpoin, germ, fmark,
      emark, fint, blcol, lprism, blprv, blnxt, bldat, nordat, stamp, prisms, ldiag, shell, pint1, pint2;
  StampCounter counter;
  MonoLayer m;
  std::string out;  // what the layer builder printed

  // walls: the cube sides (1..6 as fixtures::cube numbers them) that carry the layer.
  Walls(int n, std::vector<int> walls, double h, int room = 12) : Walls(fixtures::cube(n), double(n), walls, h, room) {}
  // The same on any tetrahedral mesh of the box [0, size]^3; without triangles its hull faces become
  // the triangles, referenced by their side as the cube's.
  Walls(fixtures::TetMesh mesh, double size, std::vector<int> walls, double h, int room = 12) : c(std::move(mesh)) {
    // This must come before the counts are read, because hull() adds the triangles that nf then
    // counts.
    if (c.nf == 0) hull(size);
    const int np = c.np, ne = c.ne, nf = c.nf;
    // A triangle can carry one prism of three tetrahedra per layer, over the first layer and
    // `room` sub-layers. With nf = 12 and room = 12 that is 3 * 12 * 13 = 468 tetrahedra on top of
    // ne and the spare 16.
    mpoin = np * (room + 2) + 8, mface = nf * (2 * room + 4) + 16, melem = ne + 3 * nf * (room + 1) + 16;
    coord.assign(3 * std::size_t(mpoin), 0.0);
    std::copy(c.coord.begin(), c.coord.end(), coord.begin());
    // esuel is copied while intmat is still all zero, so it starts without neighbours; the
    // tetrahedra go in afterwards.
    intmat.assign(4 * std::size_t(melem), 0), esuel = intmat;
    std::copy(c.intmat.begin(), c.intmat.end(), intmat.begin());
    bface.assign(4 * std::size_t(mface), 0), fsufa = bface, esufa = bface;
    lfasu.assign(std::size_t(mface), 0);
    for (int f = 0; f < nf; ++f) {
      for (int k = 0; k < 3; ++k) bface[std::size_t(4 * f + k)] = c.bface[std::size_t(4 * f + k)];
      // The fixture keeps the side reference in the fourth column. It moves to lfasu, because here
      // the fourth entry of bface takes the tetrahedron behind the triangle.
      lfasu[std::size_t(f)] = c.bface[std::size_t(4 * f + 3)];
    }
    // Keyed by the sorted vertices of a face. A value {-f, 0} stands for boundary triangle f, and
    // {t, k} for local face k of tetrahedron t waiting for its partner.
    std::map<std::array<int, 3>, std::pair<int, int>> faces;
    auto key3 = [](int a, int b, int d) {
      std::array<int, 3> k{a, b, d};
      std::sort(k.begin(), k.end());
      return k;
    };
    // The triangles go in first, so that a tetrahedron face on the boundary meets its triangle and
    // is not stored as a face still open.
    for (int f = 1; f <= nf; ++f) faces[key3(B(1, f), B(2, f), B(3, f))] = {-f, 0};
    for (int t = 1; t <= ne; ++t)
      for (int k = 1; k <= 4; ++k) {
        const auto key = key3(T(kTetFace[k - 1][0], t), T(kTetFace[k - 1][1], t), T(kTetFace[k - 1][2], t));
        auto it = faces.find(key);
        if (it == faces.end()) {
          faces[key] = {t, k};
        } else if (it->second.first < 0) {
          // Across a boundary face the neighbour is the negated triangle number, and the triangle
          // records its tetrahedron in return.
          E(k, t) = it->second.first;
          B(4, -it->second.first) = t;
        } else {
          // The second tetrahedron on a face closes the link both ways: each one names the other
          // at its own local face.
          E(k, t) = it->second.first;
          E(it->second.second, it->second.first) = t;
        }
      }
    // Keyed by the two ends in ascending order, holding the first triangle on the edge and the
    // edge's local number in it.
    std::map<std::pair<int, int>, std::pair<int, int>> edges;
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        int a = B(kTriEdge[k - 1][0], f), b = B(kTriEdge[k - 1][1], f);
        if (a > b) std::swap(a, b);
        auto it = edges.find({a, b});
        if (it == edges.end()) {
          edge.push_back(a), edge.push_back(b);
          edges[{a, b}] = {f, k};
          // Edges are numbered from 1 and edge holds two ends for each, so after the first pair
          // its size 2 gives number 1.
          S(k, f) = int(edge.size() / 2);
        } else {
          const auto [g, j] = it->second;
          // The second triangle links with the first across the shared edge and takes over its
          // edge number, so one edge is never numbered twice.
          F(k, f) = g, F(j, g) = f;
          S(k, f) = S(j, g);
        }
      }
    const int nedge = int(edge.size() / 2);
    ledge.assign(std::size_t(nedge), 0), ldiag = ledge, shell = ledge;
    srfflag.assign(7, 0);
    for (int w : walls) srfflag[std::size_t(w - 1)] = 1;
    lpoib.assign(std::size_t(mpoin), 0), lpoin = lpoib, blcol = lpoib, blprv = lpoib, blnxt = lpoib, germ = lpoib;
    pint1 = lpoib, pint2 = lpoib;
    bconi.assign(6 * std::size_t(mpoin), 0), bconr.assign(5 * std::size_t(mpoin), 0.0);
    // Each mesh point gets a boundary number equal to its own number, interior points included, so
    // lpoib and lpoin are both the identity and nboun can be np.
    for (int p = 1; p <= np; ++p) lpoib[std::size_t(p - 1)] = p, lpoin[std::size_t(p - 1)] = p, bconi[6 * std::size_t(p - 1)] = p;
    // The last triangle that touches a point stays as its germ; a point on no triangle keeps 0.
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) germ[std::size_t(B(k, f) - 1)] = f;
    fmark.assign(std::size_t(mface), 0), fint = fmark;
    area.assign(std::size_t(mface), 0.0), fdbl = area, facmark = area;
    fanor.assign(3 * std::size_t(mface), 0.0);
    emark.assign(std::size_t(melem), 0), lprism = emark, stamp = emark;
    vol.assign(std::size_t(melem), 0.0), sign = vol;
    for (int f = 1; f <= nf; ++f)
      for (int d = 0; d < 3; ++d) fanor[std::size_t(3 * (f - 1) + d)] = kInward[lfasu[std::size_t(f - 1)] - 1][d];
    // the wall points by number, the bisector of the wall sides of their triangles each
    std::map<int, std::array<bool, 6>> wall;
    for (int f = 1; f <= nf; ++f) {
      const int r = lfasu[std::size_t(f - 1)];
      // Sides without the layer add nothing to the normal: with side 5 as the sole wall, a point
      // on the rim of that side still gets (0, 0, 1).
      if (srfflag[std::size_t(r - 1)] != 1) continue;
      for (int k = 1; k <= 3; ++k) wall[B(k, f)][std::size_t(r - 1)] = true;
    }
    std::map<int, std::array<double, 3>> normal;
    for (const auto& [p, sides] : wall) {
      std::array<double, 3> nv{0, 0, 0};
      for (int w = 1; w <= 6; ++w)
        if (sides[std::size_t(w - 1)])
          for (int d = 0; d < 3; ++d) nv[std::size_t(d)] += kInward[w - 1][d];
      // On the edge of walls 1 and 5 the sum is (1, 0, 1) with length sqrt(2), giving about
      // (0.707, 0, 0.707). The length cannot be zero, since no point lies on two opposite sides of
      // the box.
      const double l = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
      for (auto& v : nv) v /= l;
      normal[p] = nv;
    }
    int i = 0;
    // The map runs by ascending point number, and i counts along with it, so row i of bldat,
    // norvec, norlen and nordat belongs to the same wall point and blprv leads from the point to
    // that row.
    for (const auto& [p, nv] : normal) {
      ++i;
      bldat.insert(bldat.end(), {p, 0, 1, i});
      blprv[std::size_t(p - 1)] = i, blcol[std::size_t(p - 1)] = 1;
      norvec.insert(norvec.end(), nv.begin(), nv.end());
      norlen.push_back(h), norfac.push_back(1.0);
      nordat.insert(nordat.end(), {0, 0, 0});
    }
    const int nbp = i;
    prisms.assign(6 * std::size_t(nf), 0);
    // The views are taken only now because edge, bldat and the normal arrays grew by insertion,
    // which can move their storage; a pointer taken earlier could dangle.
    m.mpoin = mpoin, m.mboun = mpoin, m.mface = mface, m.melem = melem, m.mprism = nf;
    m.npoin = np, m.nboun = np, m.nface = nf, m.nelem = ne, m.nedge = nedge;
    m.coord = Cols<double>(coord.data(), 3), m.bconi = Cols<int>(bconi.data(), 6), m.bconr = Cols<double>(bconr.data(), 5);
    m.intmat = Cols<int>(intmat.data(), 4), m.esuel = Cols<int>(esuel.data(), 4), m.bface = Cols<int>(bface.data(), 4);
    m.fsufa = Cols<int>(fsufa.data(), 4), m.esufa = Cols<int>(esufa.data(), 4), m.lfasu = Vec1<int>(lfasu.data());
    m.edge = Cols<const int>(edge.data(), 2), m.ledge = Vec1<const int>(ledge.data());
    m.srfflag = Vec1<const int>(srfflag.data()), m.nsrf = 7;
    m.lpoib = Vec1<int>(lpoib.data()), m.lpoin = Vec1<int>(lpoin.data()), m.germ = Vec1<int>(germ.data());
    m.fmark = Vec1<int>(fmark.data()), m.emark = Vec1<int>(emark.data()), m.fint = Vec1<int>(fint.data());
    m.vol = Vec1<double>(vol.data()), m.sign = Vec1<double>(sign.data()), m.area = Vec1<double>(area.data());
    m.fdbl = Vec1<double>(fdbl.data());
    m.blcol = Vec1<int>(blcol.data()), m.lprism = Vec1<int>(lprism.data()), m.blprv = Vec1<int>(blprv.data());
    m.blnxt = Vec1<int>(blnxt.data());
    m.bldat = Cols<const int>(bldat.data(), 4), m.nbp = nbp, m.nordat = Cols<int>(nordat.data(), 3);
    m.norvec = Cols<const double>(norvec.data(), 3), m.norlen = Vec1<const double>(norlen.data());
    m.norfac = Vec1<const double>(norfac.data()), m.fanor = Cols<double>(fanor.data(), 3);
    m.counter = &counter, m.stamp = Vec1<int>(stamp.data()), m.facmark = Vec1<double>(facmark.data());
    m.prisms = Cols<int>(prisms.data(), 6), m.ldiag = Vec1<int>(ldiag.data()), m.shell = Vec1<int>(shell.data());
  }
  // The faces of no two tetrahedra, turned out, referenced by their side.
  void hull(double size) {
    std::map<std::array<int, 3>, std::pair<int, int>> open;
    for (int t = 1; t <= c.ne; ++t)
      for (int k = 0; k < 4; ++k) {
        std::array<int, 3> key;
        for (int q = 0; q < 3; ++q) key[std::size_t(q)] = c.intmat[std::size_t(4 * (t - 1) + kTetFaceOutward[k][q] - 1)];
        std::array<int, 3> sorted = key;
        std::sort(sorted.begin(), sorted.end());
        // erase returns 0 when the face is met for the first time, and it is stored. The second
        // tetrahedron on it removes it again, so what remains at the end belongs to one
        // tetrahedron only.
        if (open.erase(sorted) == 0) open[sorted] = {t, k};
      }
    for (const auto& [key, tk] : open) {
      int v[3];
      // The sorted key has lost the orientation, so the vertices are read again from the
      // tetrahedron in outward order.
      for (int q = 0; q < 3; ++q) v[q] = c.intmat[std::size_t(4 * (tk.first - 1) + kTetFaceOutward[tk.second][q] - 1)];
      int ref = 0;
      for (int a = 0; a < 3 && ref == 0; ++a) {
        auto x = [&](int q) { return c.coord[std::size_t(3 * (v[q] - 1) + a)]; };
        // A face with its three corners at y = 0 (a = 1) gets 3, and at y = size it gets 4. The
        // comparison is exact, so hull points must lie exactly on 0 or size; the constructor uses
        // the reference less one as an index.
        if (x(0) == 0.0 && x(1) == 0.0 && x(2) == 0.0) ref = 2 * a + 1;
        if (x(0) == size && x(1) == size && x(2) == size) ref = 2 * a + 2;
      }
      c.add_tri(v[0], v[1], v[2], ref);
    }
  }
  // These accessors count both the entry and the row from 1, entry first: T(2, 3) is intmat[4 * 2
  // + 1], the second vertex of tetrahedron 3.
  int& B(int k, int f) { return bface[std::size_t(4 * (f - 1) + k - 1)]; }
  int& F(int k, int f) { return fsufa[std::size_t(4 * (f - 1) + k - 1)]; }
  int& S(int k, int f) { return esufa[std::size_t(4 * (f - 1) + k - 1)]; }
  int& T(int k, int t) { return intmat[std::size_t(4 * (t - 1) + k - 1)]; }
  int& E(int k, int t) { return esuel[std::size_t(4 * (t - 1) + k - 1)]; }
  double X(int d, int p) const { return coord[std::size_t(3 * (p - 1) + d - 1)]; }

  // The triangles f (1..nface) that keep(f) accepts around each point 1..npoin: those of p are
  // list(ptr(p)..ptr(p + 1) - 1), both from 1.
  template <class Keep>
  void around(Keep keep, std::vector<int>& ptr, std::vector<int>& list) {
    // Counts first, then turns the counts into starts, then fills. keep runs twice per triangle
    // and must answer the same both times, or the entries would not fit their ranges.
    const int np = m.npoin, nf = m.nface;
    ptr.assign(std::size_t(np) + 2, 0);
    for (int f = 1; f <= nf; ++f)
      if (keep(f))
        for (int k = 1; k <= 3; ++k) ++ptr[std::size_t(B(k, f) - 1)];
    int at = 1;
    // Counts 2, 0, 3 become starts 1, 3, 3, 6. The entry after the last point gives the end of its
    // range, and a point without triangles has an empty one.
    for (int p = 1; p <= np + 1; ++p) {
      const int n = ptr[std::size_t(p - 1)];
      ptr[std::size_t(p - 1)] = at;
      at += n;
    }
    list.assign(std::size_t(at), 0);
    // Filling advances a copy, so ptr still holds the starts when it is returned.
    std::vector<int> fill(ptr);
    for (int f = 1; f <= nf; ++f)
      if (keep(f))
        for (int k = 1; k <= 3; ++k) list[std::size_t(fill[std::size_t(B(k, f) - 1)]++ - 1)] = f;
  }

  // Grows the layer; false (with the output in `out`) when the builder stopped.
  bool grow() {
    // The counts before growth mark where the layer begins: layer_volume() sums from tetrahedron
    // nelem0 + 1.
    nelem0 = m.nelem, nface0 = m.nface, npoin0 = m.npoin;
    int refoff = 0;
    const auto [o, code] = capture::captured([&] { buildprismmono_(m, refoff); });
    out = o;
    return code == -1;
  }

  // The sub-layer view of the same arrays.
  SubLayerMesh sub() {
    // The arrays are shared with m but the counts are copied, so what a routine adds through the
    // view reaches m only by take().
    SubLayerMesh s;
    s.mpoin = m.mpoin, s.mboun = m.mboun, s.mface = m.mface, s.melem = m.melem;
    s.npoin = m.npoin, s.nboun = m.nboun, s.nface = m.nface, s.nelem = m.nelem;
    s.coord = m.coord, s.bconi = m.bconi, s.bconr = m.bconr;
    s.intmat = m.intmat, s.esuel = m.esuel, s.bface = m.bface, s.fsufa = m.fsufa, s.lfasu = m.lfasu;
    s.srfflag = m.srfflag, s.nref = m.nsrf;
    s.lpoib = m.lpoib, s.lpoin = m.lpoin, s.pint1 = Vec1<int>(pint1.data()), s.pint2 = Vec1<int>(pint2.data());
    s.counter = &counter, s.emark = m.emark, s.fint = m.fint, s.vol = m.vol, s.tdbl = m.sign, s.area = m.area,
    s.fdbl = m.fdbl;
    s.blcol = m.blcol, s.lprism = m.lprism, s.blprv = m.blprv, s.blnxt = m.blnxt;
    s.bldat = m.bldat, s.nbp = m.nbp, s.nordat = m.nordat, s.nnor = m.nbp, s.norvec = m.norvec, s.norlen = m.norlen;
    s.nprism = m.nprism;
    return s;
  }
  // Copies the counts of a sub-layer view back.
  void take(const SubLayerMesh& s) {
    // Without this m would keep the old counts over arrays that have grown, and the next sub()
    // would start from them.
    m.npoin = s.npoin, m.nboun = s.nboun, m.nface = s.nface, m.nelem = s.nelem, m.nprism = s.nprism;
  }
  // Six times the volume of the layer tetrahedra, each measured afresh.
  double layer_volume(int nelem) const {
    double v = 0;
    // The terms are signed, so an inverted tetrahedron lowers the sum.
    for (int t = nelem0 + 1; t <= nelem; ++t) v += det(t);
    return v;
  }
  double det(int t) const {
    // The triple product of the three edges from the first vertex. The corner tetrahedron (0,0,0),
    // (1,0,0), (0,1,0), (0,0,1) gives 1, six times its volume of 1/6; swapping two vertices gives
    // -1.
    const int* q = &intmat[std::size_t(4 * (t - 1))];
    auto x = [&](int i, int d) { return coord[std::size_t(3 * (q[i] - 1) + d)]; };
    double a[3], b[3], e[3];
    for (int d = 0; d < 3; ++d) a[d] = x(1, d) - x(0, d), b[d] = x(2, d) - x(0, d), e[d] = x(3, d) - x(0, d);
    return (a[1] * b[2] - a[2] * b[1]) * e[0] + (a[2] * b[0] - a[0] * b[2]) * e[1] + (a[0] * b[1] - a[1] * b[0]) * e[2];
  }
};

}  // namespace slw
