#include "kernel/swap/am_swapfr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_loc.hpp"
#include "swap_fixture.hpp"

namespace {

// A cube of 6 n^3 tetrahedra with its boundary triangles and global edge table, measured by the
// metric quality (tetrahedra and triangles), and one diagonal (a, b) of a quadrilateral of the face
// x = 0: f and g are its two triangles, f owned by the worse tetrahedron of the edge's shell (the
// edge swap works from the worst one).
struct FrCube {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> stamp, mark, list = std::vector<int>(6, 9);
  int a = 0, b = 0, f = 0, g = 0, cc = 0, dd = 0;
  int nerng = -1, ierr = -1;

  FrCube() {
    c = cavfix::make_cube(2, 0, 400, 0);
    swapfix::measure_all(*c);
    qualfa_(1, c->nf, bf(), Cols<const double>(c->coord.data(), 3), Cols<const double>(c->met.data(), 6),
            Vec1<double>(c->facare.data()), Vec1<double>(c->facqua.data()), 1);
    stamp.assign(std::size_t(c->melem), 5);
    mark.assign(std::size_t(c->melem), 0);
    a = c->vid(0, 0, 0);
    b = c->vid(0, 1, 1);
    for (int t = 1; t <= c->nf; ++t) {
      int n = 0;
      for (int i = 1; i <= 3; ++i) n += bf()(i, t) == a || bf()(i, t) == b;
      if (n == 2) (f == 0 ? f : g) = t;
    }
    if (c->vele1[std::size_t(bf()(4, g) - 1)] > c->vele1[std::size_t(bf()(4, f) - 1)]) std::swap(f, g);
    cc = third(f);
    dd = third(g);
  }
  Cols<int> bf() const { return Cols<int>(c->bface.data(), 4); }
  Cols<int> fs() const { return Cols<int>(c->fsufa.data(), 4); }
  int third(int t) const {
    for (int i = 1; i <= 3; ++i)
      if (bf()(i, t) != a && bf()(i, t) != b) return bf()(i, t);
    return 0;
  }
  bool in_table(int p, int q, int* type = nullptr, int* ref = nullptr) const {
    int found = 0, ty = 0, rf = 0;
    glofndhashefr_(c->mesh.get(), std::min(p, q), std::max(p, q), found, ty);
    glofndrefefr_(c->mesh.get(), std::min(p, q), std::max(p, q), found, rf);
    if (type != nullptr) *type = ty;
    if (ref != nullptr) *ref = rf;
    return found != 0;
  }
  void frq(int iqual, int iface2 = 0) {
    swapfrq_(c->mesh.get(), 3, 4, c->melem, 0, 0, 0, a, b, f, iface2 == 0 ? g : iface2, c->np, c->ne, c->nf,
             c->coord.data(), c->intmat.data(), c->esuel.data(), c->bface.data(), c->fsufa.data(), c->lfasu.data(),
             stamp.data(), c->met.data(), c->velem.data(), c->vele1.data(), c->helem.data(), c->facare.data(),
             c->facqua.data(), mark.data(), iqual, 0.0, nerng, 6, list.data(), ierr);
  }
  void frqnew(int iqual) {
    swapfrqnew_(0, 3, 4, 5, c->melem, 0, 0, 0, a, b, f, g, c->np, c->ne, c->nf, c->coord.data(), c->intmat.data(),
                c->esuel.data(), c->bface.data(), c->fsufa.data(), c->lfasu.data(), c->lpoib.data(), c->bconr.data(),
                stamp.data(), c->met.data(), c->velem.data(), c->vele1.data(), c->helem.data(), c->facare.data(),
                c->facqua.data(), mark.data(), iqual, 0.0, nerng, ierr);
  }
  void fr() {
    int icrit = 3;
    swapfr_(3, 4, c->melem, 0, 0, 0, a, b, f, c->np, c->ne, c->nf, c->coord.data(), c->intmat.data(), c->esuel.data(),
            c->bface.data(), c->fsufa.data(), c->lfasu.data(), stamp.data(), c->velem.data(), c->vele1.data(),
            c->helem.data(), mark.data(), icrit, 0.0, nerng, ierr);
    EXPECT_EQ(icrit, 0);
  }
  // Sets the stored normal of every boundary point of the face x = 0 to the normal of f.
  void face_normals() {
    double nor[3];
    int flag = 0;
    const int t[3] = {bf()(1, f), bf()(2, f), bf()(3, f)};
    getnrm_(3, 0, 0, c->coord.data(), t, nor, 1e-15, flag);
    ASSERT_EQ(flag, 0);
    for (int p = 1; p <= c->np; ++p)
      if (c->coord[std::size_t(p - 1) * 3] == 0.0 && c->lpoib[std::size_t(p - 1)] > 0)
        std::copy(nor, nor + 3, &c->bconr[std::size_t(c->lpoib[std::size_t(p - 1)] - 1) * 5 + 2]);
  }
  // After a swap: f and g are the two triangles of the new diagonal, name each other across it, and
  // every triangle they name names them back; the volume mesh and owners are consistent.
  void expect_swapped(double v0) const {
    for (int t : {f, g}) {
      int n = 0;
      for (int i = 1; i <= 3; ++i) n += bf()(i, t) == cc || bf()(i, t) == dd;
      EXPECT_EQ(n, 2) << "triangle " << t;
      for (int i = 1; i <= 3; ++i) {
        const int h = fs()(i, t);
        ASSERT_GT(h, 0);
        int back = 0;
        for (int j = 1; j <= 3; ++j) back += fs()(j, h) == t;
        EXPECT_EQ(back, 1) << "triangle " << h << " does not name " << t;
        // the edge opposite vertex i is shared with h
        int shared = 0;
        for (int j = 1; j <= 3; ++j)
          if (j != i)
            for (int k = 1; k <= 3; ++k) shared += bf()(j, t) == bf()(k, h);
        EXPECT_EQ(shared, 2) << "triangles " << t << ", " << h;
      }
    }
    int across = 0;
    for (int i = 1; i <= 3; ++i) across += fs()(i, f) == g;
    EXPECT_EQ(across, 1);
    EXPECT_NEAR(swapfix::volume(*c), v0, 1e-12);
    swapfix::expect_valid(*c);
  }
};

}  // namespace

TEST(SwapFr, FullFormKeepsTheEdgeTableAndTrianglesInStep) {
  FrCube m;
  ASSERT_NE(m.g, 0);
  const double v0 = swapfix::volume(*m.c);
  const int ne0 = m.c->ne;
  m.frq(0);
  ASSERT_EQ(m.ierr, 0);
  EXPECT_EQ(m.nerng, 2);
  EXPECT_GT(m.c->ne, ne0);
  EXPECT_EQ(m.list, (std::vector<int>{0, 0, 0, 0, 10, 0}));
  int type = -1, ref = -1;
  EXPECT_TRUE(m.in_table(m.cc, m.dd, &type, &ref));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(ref, 0);
  EXPECT_FALSE(m.in_table(m.a, m.b));
  m.expect_swapped(v0);
  for (int e = ne0 + 1; e <= m.c->ne; ++e) EXPECT_EQ(m.stamp[std::size_t(e - 1)], 0);
  // the stored triangle measures are those of the new triangles
  double area = 0.0, q = 0.0;
  qualfa0_(m.bf()(1, m.f), m.bf()(2, m.f), m.bf()(3, m.f), Cols<const double>(m.c->coord.data(), 3),
           Cols<const double>(m.c->met.data(), 6), area, q, 1);
  EXPECT_DOUBLE_EQ(m.c->facqua[std::size_t(m.f - 1)], q);
  EXPECT_DOUBLE_EQ(m.c->facare[std::size_t(m.f - 1)], area);
}

TEST(SwapFr, RefusalsOfTheFullForm) {
  {  // the diagonal already in the edge table
    FrCube m;
    const int rec[4] = {m.cc, m.dd, 0, 0};
    int e = 0;
    glovaddhashefr_(m.c->mesh.get(), rec, e);
    const std::vector<int> before = m.c->intmat;
    m.frq(0);
    EXPECT_EQ(m.ierr, 4);
    EXPECT_EQ(m.c->intmat, before);
  }
  {  // with the quality switch a new triangle between the two old qualities is refused
    FrCube m;
    const double q = m.c->facqua[std::size_t(m.f - 1)];
    m.c->facqua[std::size_t(m.f - 1)] = 0.9 * q;
    m.c->facqua[std::size_t(m.g - 1)] = 1.1 * q;
    const std::vector<int> before = m.c->intmat;
    m.frq(1);
    EXPECT_EQ(m.ierr, 2);
    EXPECT_EQ(m.c->intmat, before);
    EXPECT_TRUE(m.in_table(m.a, m.b));
  }
  {  // one of exactly the old quality passes the triangle test
    FrCube m;
    m.frq(1);
    EXPECT_TRUE(m.ierr == 0 || m.ierr == 3) << m.ierr;
  }
  {  // an iface2 that is not the neighbour across the edge ends the run
    FrCube m;
    const int other = m.fs()(1, m.g) == m.f ? m.fs()(2, m.g) : m.fs()(1, m.g);
    const auto [out, code] = capture::captured([&] { m.frq(0, other); });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: SWAPFRQ: WRONG FACE FOUND IFACE2 ")) << out;
  }
  {  // an edge that is not an edge of the owner
    FrCube m;
    m.b = m.c->vid(2, 2, 2);
    const std::string out = capture::output_of([&] { m.frq(0); });
    EXPECT_EQ(m.ierr, 1);
    EXPECT_TRUE(capture::has(out, " NOT FOUND IN TET ")) << out;
  }
}

TEST(SwapFr, NormalTestAndSurfacesOfTheOtherForms) {
  {  // normals of the face: swapped, and the result is consistent
    FrCube m;
    m.face_normals();
    const double v0 = swapfix::volume(*m.c);
    m.frqnew(0);
    ASSERT_EQ(m.ierr, 0);
    m.expect_swapped(v0);
  }
  {  // a vertex normal at right angles to the new triangles: code 13, whatever the switch
    for (int iqual : {0, 1}) {
      FrCube m;
      m.face_normals();
      const int p = m.c->lpoib[std::size_t(m.dd - 1)];
      double* n = &m.c->bconr[std::size_t(p - 1) * 5 + 2];
      const double t[3] = {n[1], n[2], n[0]};  // a permutation of the unit axis: orthogonal to it
      std::copy(t, t + 3, n);
      const std::vector<int> before = m.c->intmat;
      const std::string out = capture::output_of([&] { m.frqnew(iqual); });
      EXPECT_EQ(m.ierr, 13);
      EXPECT_EQ(m.c->intmat, before);
      EXPECT_EQ(capture::has(out, " new q-face "), iqual == 1);
    }
  }
  {  // a degenerate new triangle (d moved onto the middle of (b, c)): the flag of getnrm_, code 1
    FrCube m;
    m.face_normals();
    for (int q = 0; q < 3; ++q)
      m.c->coord[std::size_t(m.dd - 1) * 3 + std::size_t(q)] =
          0.5 * (m.c->coord[std::size_t(m.b - 1) * 3 + std::size_t(q)] + m.c->coord[std::size_t(m.cc - 1) * 3 + std::size_t(q)]);
    const std::vector<int> before = m.c->intmat;
    m.frqnew(0);
    EXPECT_EQ(m.ierr, 1);
    EXPECT_EQ(m.c->intmat, before);
  }
  {  // two surfaces: refused by swapfrqnew_ and swapfr_
    FrCube m;
    m.face_normals();
    m.c->lfasu[std::size_t(m.g - 1)] = 9;
    m.frqnew(0);
    EXPECT_EQ(m.ierr, 1);
    m.fr();
    EXPECT_EQ(m.ierr, 1);
    EXPECT_EQ(m.c->ne, 48);
  }
  {  // the plain form
    FrCube m;
    const double v0 = swapfix::volume(*m.c);
    m.fr();
    ASSERT_EQ(m.ierr, 0);
    m.expect_swapped(v0);
    EXPECT_TRUE(m.in_table(m.a, m.b));  // the plain form does not keep the table
  }
}
