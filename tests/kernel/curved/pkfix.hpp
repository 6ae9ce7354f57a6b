// Planar quadratic meshes made in code for the tests of the curved cavity operator: a square grid
// with its background copy, the initial mid-edge nodes, the global edge table, and the invariant
// checks of a curved mesh.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/pk_mesh.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/topo/am_hashefr.hpp"
#include "metric/am_metexp.hpp"
#include "support/vardoa_hash.hpp"

namespace pkfix {

using MetricFn = std::function<void(double x, double y, double* m6)>;

// Identity tensor as six packed entries in the order xx, xy, xz, yy, yz, zz. The coordinates go
// unused, so the signature still fits MetricFn.
inline void unit_metric(double, double, double* m) {
  const double v[6] = {1, 0, 0, 1, 0, 1};
  std::copy(v, v + 6, m);
}

// Neighbours across edge k (opposite vertex k) of triangles with ld-4 columns.
inline void link(int nface, const std::vector<int>& tri, std::vector<int>& nei) {
  // Maps an edge, smaller vertex first, to the first triangle that showed it and its slot there.
  // The second triangle fills both links. With triangles (1,2,4) and (1,4,3), edge 1-4 is slot 1
  // of the first and slot 2 of the second, so nei[1] = 2 and nei[6] = 1. Edges met once keep the
  // value the caller put in, hence the zero fill before the call.
  std::map<std::pair<int, int>, std::pair<int, int>> seen;
  static const int e[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (int f = 1; f <= nface; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = tri[4 * (f - 1) + e[k][0]], b = tri[4 * (f - 1) + e[k][1]];
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      const auto it = seen.find(key);
      if (it == seen.end()) {
        seen[key] = {f, k};
      } else {
        nei[4 * (f - 1) + k] = it->second.first;
        nei[4 * (it->second.first - 1) + it->second.second] = f;
      }
    }
}

// Owns the storage of one test mesh, while m and back are views into its vectors. The unique_ptr
// member and the declared destructor leave it neither copyable nor movable, which keeps those
// pointers valid. Run one builder per object, because nface counts up from its initial 0.
struct Fix {
  int mpoin = 0, mface = 0, mboun = 0;
  // Counts as the builder left them. Later operations work on the counts in m: add_point, for one,
  // raises m.npoin and leaves npoin alone.
  int npoin = 0, nface = 0, nboun = 0;
  std::vector<double> coord, met, farea, fqual, bconr;
  std::vector<int> bface, bfaho, fsufa, lfasu, fmark, pmark, germ, lpoib, bconi, lshell;
  StampCounter mark{1};
  Hash3Table* edges = nullptr;
  // Background: the straight copy of the initial mesh.
  std::vector<double> bcoord, blog;
  std::vector<int> bfaces, bfsufa, blfasu, bstamp;
  int bnpoin = 0, bnface = 0;
  StampCounter bcounter{1};
  P2CavMesh m;
  P2Back back;
  std::unique_ptr<P2CavWork> w = std::make_unique<P2CavWork>();

  ~Fix() { vardoa_freeHash3Table(edges); }

  // Point ids start at 1 and each point takes three doubles, so x(1) is the start of coord.
  double* x(int p) { return coord.data() + 3 * (p - 1); }
  int tri(int k, int f) const { return bface[4 * (f - 1) + k - 1]; }

  // n x n cells of the square [0, s]^2, two counter-clockwise triangles a cell; room for `extra`
  // more points and triangles.
  void square(int n, double s = 1.0, MetricFn metric = unit_metric, int extra = 4000) {
    // Three extra points a triangle are enough for the mid-edge nodes, since a shared edge needs
    // just one. For n = 2 there are 9 vertices and 8 triangles, giving room for 24 nodes where the
    // grid has 16 edges.
    const int nv = (n + 1) * (n + 1), nt = 2 * n * n;
    mpoin = nv + 3 * nt + extra;
    mboun = mpoin;
    mface = nt + extra;
    coord.assign(3 * mpoin, 0.0);
    met.assign(6 * mpoin, 0.0);
    // Ids run along x first, then up in y: for n = 2 the bottom row is 1, 2, 3 and the next one
    // starts at 4.
    auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const int p = id(i, j);
        coord[3 * (p - 1)] = s * i / n;
        coord[3 * (p - 1) + 1] = s * j / n;
        metric(s * i / n, s * j / n, met.data() + 6 * (p - 1));
      }
    npoin = nv;
    bface.assign(4 * mface, 0);
    fsufa.assign(4 * mface, 0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
        // Both triangles take the diagonal a-c. For n = 1 they are (1,2,4) and (1,4,3).
        const int t1[3] = {a, b, c}, t2[3] = {a, c, d};
        for (const int* t : {t1, t2}) {
          // Three of the four columns are written; the last keeps the 0 from assign.
          std::copy(t, t + 3, bface.begin() + 4 * nface);
          ++nface;
        }
      }
    // The links must be complete before finish(), which copies them into the background and hands
    // them to the node placement.
    link(nface, bface, fsufa);
    finish();
  }

  // A planar annulus between the radii 1 and 2 (nsec sectors, nlay layers), the mid-edge nodes of
  // the edges along the circles on their circle.
  void annulus(int nsec, int nlay, int extra = 4000) {
    const int nv = nsec * (nlay + 1), nt = 2 * nsec * nlay;
    mpoin = nv + 3 * nt + extra;
    mboun = mpoin;
    mface = nt + extra;
    coord.assign(3 * mpoin, 0.0);
    met.assign(6 * mpoin, 0.0);
    const double pi = std::acos(-1.0);
    // The modulo closes the ring: with nsec = 8, id(8, 0) is 1 again, so there is no doubled seam
    // column and nv needs only nsec points a circle. At least three sectors are needed to keep the
    // edges of a circle distinct.
    auto id = [nsec](int i, int j) { return 1 + (i % nsec) + nsec * j; };
    for (int j = 0; j <= nlay; ++j)
      for (int i = 0; i < nsec; ++i) {
        const int p = id(i, j);
        const double r = 1.0 + double(j) / nlay, t = 2 * pi * i / nsec;
        coord[3 * (p - 1)] = r * std::cos(t);
        coord[3 * (p - 1) + 1] = r * std::sin(t);
        unit_metric(0, 0, met.data() + 6 * (p - 1));
      }
    npoin = nv;
    bface.assign(4 * mface, 0);
    fsufa.assign(4 * mface, 0);
    for (int j = 0; j < nlay; ++j)
      for (int i = 0; i < nsec; ++i) {
        // The corner order differs from the square because here i turns counter-clockwise and j
        // goes outward, which mirrors the (i, j) frame. This order keeps the areas positive.
        const int t1[3] = {id(i, j), id(i + 1, j + 1), id(i + 1, j)}, t2[3] = {id(i, j), id(i, j + 1), id(i + 1, j + 1)};
        for (const int* t : {t1, t2}) {
          std::copy(t, t + 3, bface.begin() + 4 * nface);
          ++nface;
        }
      }
    link(nface, bface, fsufa);
    // Has to come before the loop below, which reads the node ids from bfaho. The background has
    // been copied by then and stays straight.
    finish();
    for (int f = 1; f <= nface; ++f)
      for (int k = 0; k < 3; ++k) {
        const int a = tri(k + 1, f), b = tri((k + 1) % 3 + 1, f);
        // Integer division gives the layer of a vertex: with nsec = 8, ids 9 to 16 are layer 1.
        // Radial and diagonal edges join two layers and keep their straight nodes.
        if ((a - 1) / nsec != (b - 1) / nsec) continue;
        const double r = 1.0 + double((a - 1) / nsec) / nlay;
        double* q = x(bfaho[3 * (f - 1) + k]);
        // Pushes the node out along its ray to radius r. An edge shared by two triangles comes up
        // twice, but the second time the factor is 1 up to rounding.
        const double s = r / std::hypot(q[0], q[1]);
        q[0] *= s;
        q[1] *= s;
      }
  }

  // The arrays every mesh gets: nodes, boundary points, stamps, edge table, background.
  void finish() {
    bfaho.assign(3 * mface, 0);
    lfasu.assign(mface, 1);
    farea.assign(mface, 0.0);
    fqual.assign(mface, 0.0);
    fmark.assign(mface, 0);
    pmark.assign(mpoin, 0);
    germ.assign(mpoin, 0);
    lpoib.assign(mpoin, 0);
    bconi.assign(4 * mboun, 0);
    bconr.assign(3 * mboun, 0.0);
    lshell.assign(10000, 0);
    // Each vertex, interior ones included, gets a boundary record with its own number, so lpoib
    // and the first column of bconi are inverse to each other.
    for (int p = 1; p <= npoin; ++p) {
      lpoib[p - 1] = p;
      bconi[4 * (p - 1)] = p;
    }
    nboun = npoin;
    // Background copy (before the nodes).
    bnpoin = npoin;
    bnface = nface;
    bcoord.assign(coord.begin(), coord.begin() + 3 * npoin);
    blog.assign(met.begin(), met.begin() + 6 * npoin);
    // Works on the copy in blog, so met keeps the plain metric that the mesh itself uses.
    getlogmet_(npoin, Cols<double>(blog.data(), 6));
    bfaces.assign(bface.begin(), bface.begin() + 4 * nface);
    bfsufa.assign(fsufa.begin(), fsufa.begin() + 4 * nface);
    blfasu.assign(nface, 1);
    bstamp.assign(nface, 0);
    int ierro = 0;
    c2d_inihonodes_(mpoin, mboun, npoin, nboun, nface, Cols<double>(coord.data(), 3), Cols<double>(met.data(), 6),
                    Cols<const int>(bface.data(), 4), Cols<int>(bfaho.data(), 3), Cols<const int>(fsufa.data(), 4),
                    Cols<int>(bconi.data(), 4), Cols<double>(bconr.data(), 3), Vec1<int>(lpoib.data()),
                    Vec1<int>(fmark.data()), mark, 10000, Vec1<int>(lshell.data()), ierro);
    EXPECT_EQ(ierro, 0);
    edges = vardoa_newHash3Table(4 * nface + 16, 8 * nface + 64);
    for (int f = 1; f <= nface; ++f)
      for (int k = 0; k < 3; ++k) {
        const int a = tri(k + 1, f), b = tri((k + 1) % 3 + 1, f);
        // An interior edge is added once from each side. check_mesh compares nedge with the number
        // of distinct edges, so the count relies on a repeated pair not being counted again. The
        // smaller id goes first, as in the lookups.
        vardoa_addHash3Table(edges, std::min(a, b), std::max(a, b), 0, 0);
      }
    for (int f = 1; f <= nface; ++f)
      for (int k = 1; k <= 3; ++k) germ[tri(k, f) - 1] = f;
    view();
  }

  // Must follow any reallocation of the vectors. It also copies the builder's counts back into m,
  // so a call after add_point would forget the added points.
  void view() {
    m.mpoin = mpoin;
    m.npoin = npoin;
    m.mface = mface;
    m.nface = nface;
    m.coord = Cols<double>(coord.data(), 3);
    m.met = Cols<double>(met.data(), 6);
    m.bface = Cols<int>(bface.data(), 4);
    m.bfaho = Cols<int>(bfaho.data(), 3);
    m.fsufa = Cols<int>(fsufa.data(), 4);
    m.lfasu = Vec1<int>(lfasu.data());
    m.farea = Vec1<double>(farea.data());
    m.fqual = Vec1<double>(fqual.data());
    m.mark = &mark;
    m.fmark = Vec1<int>(fmark.data());
    m.pmark = Vec1<int>(pmark.data());
    m.germ = Vec1<int>(germ.data());
    m.nboun = nboun;
    m.lpoib = Vec1<const int>(lpoib.data());
    m.bconi = Cols<const int>(bconi.data(), 4);
    m.edges = edges;
    back.surf = LocSurface{bnpoin,
                           bnface,
                           Cols<const double>(bcoord.data(), 3),
                           Cols<const int>(bfaces.data(), 4),
                           Vec1<const int>(blfasu.data()),
                           Cols<const int>(bfsufa.data(), 4),
                           Cols<const double>()};
    back.logmet = Cols<const double>(blog.data(), 6);
    back.counter = &bcounter;
    back.stamp = Vec1<int>(bstamp.data());
  }

  // A new point at (x, y); returns its id.
  int add_point(double px, double py) {
    // The id is the raised count itself. The room left by the builder's extra argument is the
    // limit, and it is not tested here. The point gets the unit metric whatever metric the grid
    // was built with.
    const int p = ++m.npoin;
    coord[3 * (p - 1)] = px;
    coord[3 * (p - 1) + 1] = py;
    coord[3 * (p - 1) + 2] = 0.0;
    const double v[6] = {1, 0, 0, 1, 0, 1};
    std::copy(v, v + 6, met.begin() + 6 * (p - 1));
    return p;
  }

  // The live triangle holding (x, y) by its straight shape; 0 when none.
  int find(double px, double py) const {
    for (int f = 1; f <= m.nface; ++f) {
      // A first vertex of 0 or less marks a dead triangle.
      if (m.bface(1, f) <= 0) continue;
      double s[3];
      for (int k = 0; k < 3; ++k) {
        const double* a = m.coord.col(m.bface(k % 3 + 1, f));
        const double* b = m.coord.col(m.bface((k + 1) % 3 + 1, f));
        // Twice the signed area of (a, b, point), positive when the point is left of the edge. In
        // square(1), (0.75, 0.25) gives 0.25, 0.25 and 0.5 in triangle 1. The test below is
        // strict, so (0.5, 0.5), on the diagonal, returns 0.
        s[k] = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
      }
      if (s[0] > 0 && s[1] > 0 && s[2] > 0) return f;
    }
    return 0;
  }

  // Runs the insertion of point ip with the triangles in cav and returns its error code, 0 if none
  // was set. lgerh is packed three integers an entry and linep two; both may be empty. The lists
  // are taken by value, so the caller's own vectors stay as they were.
  int insert(int ip, std::vector<int> cav, int ialwopt = 1, int iqchk = 0, double qref = 1, double qtol = 1,
             std::vector<int> lgerh = {}, std::vector<int> linep = {}) {
    int ierro = 0;
    // One slot for each pair in linep, plus one so that the array is not empty when there are no
    // pairs.
    std::vector<int> lv(linep.size() / 2 + 1, 0);
    proto_p2inser2d_(m, back, *w, ip, int(cav.size()), cav.data(), int(lgerh.size() / 3), lgerh.data(),
                     int(linep.size() / 2), linep.data(), lv.data(), ialwopt, 0, qref, qtol, iqchk, 1, ierro);
    return ierro;
  }

  double p2area_total() const {
    double s = 0.0;
    for (int f = 1; f <= m.nface; ++f)
      if (m.bface(1, f) > 0) s += std::fabs(p2_triarea_(m.coord, m.bface, m.bfaho, f));
    return s;
  }
};

// Every invariant of a curved mesh after a successful operation.
inline void check_mesh(const Fix& fx) {
  // Reads the counts in m, not those of the fixture, so added points and triangles are covered. A
  // failed ASSERT only leaves this function; the calling test goes on unless it checks for fatal
  // failures.
  const P2CavMesh& m = fx.m;
  static const int e[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  // The mid-edge node of vertices 1-2 is in slot 1, 2-3 in slot 2 and 3-1 in slot 3, whereas
  // neighbours are numbered by the opposite vertex. This table goes from the second numbering to
  // the first.
  static const int slot[3] = {2, 3, 1};
  std::set<std::pair<int, int>> straight;
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) <= 0) continue;
    double N[6];
    p2_jacob_coefs2d_(m.coord, m.bface, m.bfaho, f, 1, N);
    const double A = p2_dblarea_(m.coord, m.bface, f);
    // The bound scales with the straight double area, so small and large triangles are judged
    // alike.
    for (double c : N) ASSERT_GE(c, 1e-12 * A) << "triangle " << f;
    for (int k = 0; k < 3; ++k) {
      const int a = m.bface(e[k][0], f), b = m.bface(e[k][1], f);
      straight.insert({std::min(a, b), std::max(a, b)});
      const int g = m.fsufa(k + 1, f);
      if (g <= 0) continue;
      ASSERT_GT(m.bface(1, g), 0) << "dead neighbour of " << f;
      // If g has no link to f this stays 0, and the assertion after the loop then fails.
      int back = 0;
      for (int l = 0; l < 3; ++l)
        if (m.fsufa(l + 1, g) == f) back = l;
      ASSERT_EQ(m.fsufa(back + 1, g), f) << "one-way link " << f << " " << g;
      const int c = m.bface(e[back][0], g), d = m.bface(e[back][1], g);
      ASSERT_TRUE((a == c && b == d) || (a == d && b == c));
      // Both sides must name the same node, or the shared curved edge could have two shapes.
      ASSERT_EQ(m.bfaho(slot[k], f), m.bfaho(slot[back], g));
    }
  }
  // Equal counts together with the lookups below show that the table holds exactly the live edges,
  // with no stale ones left.
  ASSERT_EQ(int(straight.size()), m.edges->nedge);
  for (const auto& pr : straight) ASSERT_NE(vardoa_findHash3Table(m.edges, pr.first, pr.second), nullptr);
}

// The boundary-point records of a curved fixture in the run's layout (6 integers and 5 doubles a
// point, normals (0, 0, 1)) and its straight background as the surface new points are placed on.
struct Placement {
  // The fixture must outlive this object. The views below point into the members here, so pass a
  // Placement by reference.
  Fix& fx;
  std::vector<int> bconi6, lpobb, bboni, fagermb;
  std::vector<double> bconr5, rfacb, bbonr;
  SrfBackground sb;
  SrfPlaceBack place;
  P2SplitGeo geo;
  explicit Placement(Fix& f) : fx(f) {
    bconi6.assign(6 * std::size_t(fx.mboun), 0);
    bconr5.assign(5 * std::size_t(fx.mboun), 0.0);
    for (int b = 1; b <= fx.m.nboun; ++b) {
      for (int k = 0; k < 4; ++k) bconi6[6 * (b - 1) + k] = fx.bconi[4 * (b - 1) + k];
      const int v = bconi6[6 * (b - 1)];
      // Background vertices share their numbers with the first mesh points. After square(2),
      // bnpoin is 9: point 4 refers to background vertex 4, while point 12 gets 0.
      bconi6[6 * (b - 1) + 1] = v <= fx.bnpoin ? v : 0;
      bconi6[6 * (b - 1) + 4] = 1;
      bconr5[5 * (b - 1) + 4] = 1.0;
    }
    // Switches the mesh to the six-column records. Keep this object alive while fx.m is in use;
    // calling fx.view() would bring the four-column ones back.
    fx.m.bconi = Cols<const int>(bconi6.data(), 6);
    const int nv = fx.bnpoin, nt = fx.bnface;
    lpobb.resize(nv), bboni.assign(6 * std::size_t(nv), 0), bbonr.assign(5 * std::size_t(nv), 0.0);
    fagermb.assign(nv, 0), rfacb.assign(3 * std::size_t(nt), 0.0);
    for (int v = 1; v <= nv; ++v) {
      lpobb[v - 1] = v;
      const int r[6] = {v, v, 0, 2, 1, 0};
      std::copy(r, r + 6, bboni.begin() + 6 * (v - 1));
      bbonr[5 * (v - 1) + 4] = 1.0;
    }
    for (int t = 1; t <= nt; ++t) {
      rfacb[3 * (t - 1) + 2] = 1.0;
      for (int k = 0; k < 3; ++k) fagermb[fx.bfaces[4 * (t - 1) + k] - 1] = t;
    }
    sb.npoib = nv, sb.nfacb = nt;
    sb.coorb = Cols<const double>(fx.bcoord.data(), 3);
    sb.bfasb = Cols<const int>(fx.bfaces.data(), 4);
    sb.fsufb = Cols<const int>(fx.bfsufa.data(), 4);
    sb.lfasb = Vec1<const int>(fx.blfasu.data());
    sb.rfacb = Cols<const double>(rfacb.data(), 3);
    sb.lpobb = Vec1<const int>(lpobb.data());
    sb.bboni = Cols<const int>(bboni.data(), 6);
    sb.bbonr = Cols<const double>(bbonr.data(), 5);
    sb.fagermb = Vec1<const int>(fagermb.data());
    // Same stamps and same counter as fx.back. They have to be shared together, or a mark made
    // under one counter could look current under another.
    sb.fmark = Vec1<int>(fx.bstamp.data());
    sb.counter = &fx.bcounter;
    place.srf = &sb;
    place.logmet = Cols<const double>(fx.blog.data(), 6);
    geo.dopt = dopt.data();
    geo.mboun = fx.mboun;
    geo.lpoib = Vec1<int>(fx.lpoib.data());
    geo.bconi = Cols<int>(bconi6.data(), 6);
    geo.bconr = Cols<double>(bconr5.data(), 5);
    geo.place = &place;
    geo.sizes = false;
  }
  // Declared after geo, yet ready when the constructor body takes its pointer, because member
  // initialisers run before that body.
  std::vector<double> dopt = std::vector<double>(400, 0.0);
  // Goes from the point to its boundary record through lpoib, so p must have one, and reads the
  // fourth column.
  int type(int p) const { return bconi6[6 * (fx.lpoib[p - 1] - 1) + 3]; }
};

}  // namespace pkfix
