/*
 * Checks how boundary points of a mesh are attached to a background surface, and how that
 * background is read in. LocRun triangulates the unit cube at two resolutions, one filling the
 * background record and the other the mesh record, and vardoa_locateBak then writes its
 * attachments into the mesh's boundary words and its metric into usrmet2. The reading tests first
 * free and re-initialise the background, so that vardoa_ReadBackMsh fills it from a file or from
 * the mesh record itself. Because the cube's sides are flat and its metric constant, expected
 * distances and metrics are known without a second implementation.
 */
#include "driver/vardoa_backloc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "driver/vardoa_back.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "cad/vardoa_flatsupport.hpp"
#include "fixtures/backloc.hpp"
#include "fixtures/surf.hpp"
#include "meshio/gmflib.hpp"

using fixtures::backloc::Surf;

namespace {

// Zeroed memory matters here: the fill functions set only some words of each record and leave the
// rest at 0. At least one element is requested, so an empty table does not depend on what calloc
// does for size zero.
template <class T>
T* heap(std::size_t n) {
  return static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
}

// Type of a point of the unit cube's surface: 0 at a corner, 1 on an edge of the cube, 2 inside a side.
int cube_type(const double* x) {
  // The comparisons are exact, so this holds only for grid points that have not been moved. For
  // (0, 0.5, 1) two coordinates are extreme and the type is 1.
  int ext = 0;
  for (int i = 0; i < 3; ++i) ext += (x[i] == 0.0 || x[i] == 1.0);
  return ext == 3 ? 0 : (ext == 2 ? 1 : 2);
}

// A side of the cube holding the point (reference 1..6).
int cube_side(const double* x) {
  // The first extreme axis wins, so a point on several sides gets the lowest reference: (0, 0.5,
  // 1) lies on sides 1 and 6 and returns 1.
  for (int i = 0; i < 3; ++i) {
    if (x[i] == 0.0) return 2 * i + 1;
    if (x[i] == 1.0) return 2 * i + 2;
  }
  return 0;
}

// Outward normal of the cube at a point (averaged over its sides).
void cube_normal(const double* x, double* n) {
  // At least one coordinate must be 0 or 1, otherwise the length is 0 and the division gives NaN.
  // The edge point (0, 0.5, 1) gives (-1, 0, 1) / sqrt(2).
  for (int i = 0; i < 3; ++i) n[i] = x[i] == 0.0 ? -1.0 : (x[i] == 1.0 ? 1.0 : 0.0);
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) n[i] /= l;
}

// The background record over the cube's surface: every vertex a boundary point, the cube's edges as
// line edges, metric diag(4, 9, 16).
void fill_back(const Surf& s, BackMsh& b) {
  vardoa_IniBackMsh(&b);
  b.npoib = b.nbpoib = s.np;
  b.nfacb = s.nf;
  b.coorb = heap<double>(std::size_t(s.np) * 3);
  // The copies below are sized by the source vectors while the blocks are sized by np and nf, so
  // the two must agree: 3 reals per vertex, 4 integers per triangle, 1 reference and 3 normal
  // components per triangle.
  std::memcpy(b.coorb, s.coord.data(), sizeof(double) * s.coord.size());
  b.bfasb = heap<int32_t>(std::size_t(s.nf) * 4);
  std::memcpy(b.bfasb, s.faces.data(), sizeof(int) * s.faces.size());
  b.lfasb = heap<int32_t>(std::size_t(s.nf));
  std::memcpy(b.lfasb, s.lfasu.data(), sizeof(int) * s.lfasu.size());
  b.rfacb = heap<double>(std::size_t(s.nf) * 3);
  std::memcpy(b.rfacb, s.rface.data(), sizeof(double) * s.rface.size());
  b.lpobb = heap<int32_t>(std::size_t(s.np));
  b.bboni = heap<int32_t>(std::size_t(s.np) * 6);
  b.bbonr = heap<double>(std::size_t(s.np) * 5);
  b.met = heap<double>(std::size_t(s.np) * 6);
  b.base = heap<int32_t>(std::size_t(s.np));
  b.fmark = heap<int32_t>(std::size_t(s.nf));
  for (int v = 1; v <= s.np; ++v) {
    const double* x = &s.coord[std::size_t(v - 1) * 3];
    b.lpobb[v - 1] = v;
    // Six words per boundary point: the vertex first, the type at offset 3 and the reference at
    // offset 4. The normal takes the last three of the five reals in bbonr.
    int32_t* r = &b.bboni[std::size_t(v - 1) * 6];
    r[0] = v;
    r[3] = cube_type(x);
    r[4] = cube_side(x);
    cube_normal(x, &b.bbonr[std::size_t(v - 1) * 5 + 2]);
    double* m = &b.met[std::size_t(v - 1) * 6];
    // The diagonal sits at offsets 0, 3 and 5 because the six entries run m11, m12, m13, m22, m23,
    // m33.
    m[0] = 4, m[3] = 9, m[5] = 16;
  }
  // Line edges: triangle sides whose two ends lie on one edge of the cube.
  std::map<std::pair<int, int>, int> seen;
  // Four words per edge: both ends, lower number first, then two zeros. The midpoint test relies
  // on this order to know which end is the second.
  std::vector<int32_t> ed;
  for (int f = 0; f < s.nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = s.faces[std::size_t(f) * 4 + std::size_t(k)], c = s.faces[std::size_t(f) * 4 + std::size_t((k + 1) % 3)];
      const double *xa = &s.coord[std::size_t(a - 1) * 3], *xc = &s.coord[std::size_t(c - 1) * 3];
      int shared = 0;
      // Two shared extreme coordinates mean one cube edge. From (0, 0, 0) to (0, 0, 0.25) x and y
      // count, giving 2; the diagonal to (0, 0.25, 0.25) shares only x and is rejected.
      for (int i = 0; i < 3; ++i) shared += (xa[i] == xc[i] && (xa[i] == 0.0 || xa[i] == 1.0));
      // Two triangles meet at each such side and list it in opposite directions, so the key is the
      // sorted pair and the second visit fails to insert. The insertion is reached only when the
      // first test passes.
      if (shared < 2 || !seen.emplace(std::make_pair(std::min(a, c), std::max(a, c)), 1).second) continue;
      ed.insert(ed.end(), {std::min(a, c), std::max(a, c), 0, 0});
    }
  b.nedgb = int(ed.size() / 4);
  b.inpoeb = heap<int32_t>(ed.size());
  std::memcpy(b.inpoeb, ed.data(), sizeof(int32_t) * ed.size());
}

// The mesh record: the cube's surface at another resolution as its boundary points.
void fill_mesh(const Surf& s, msh& m, double lift) {
  m.npoin = m.nbpoi = s.np;
  m.nsurf = 6;
  m.coord = heap<double>(std::size_t(s.np) * 3);
  m.lpoib = heap<int32_t>(std::size_t(s.np));
  m.bconi = heap<int32_t>(std::size_t(s.np) * 6);
  m.bconr = heap<double>(std::size_t(s.np) * 5);
  // Left at zero on purpose: a value that is still 0 after localisation shows that no metric was
  // written for that vertex.
  m.usrmet2 = heap<double>(std::size_t(s.np) * 6);
  m.tagsurf = heap<int32_t>(6);
  for (int v = 1; v <= s.np; ++v) {
    const double* x = &s.coord[std::size_t(v - 1) * 3];
    // Normal, type and side are all taken from the unlifted position, since a lifted coordinate no
    // longer equals 0 or 1 exactly.
    double n[3];
    cube_normal(x, n);
    const int type = cube_type(x);
    // Only points inside a side move, outward along its normal. Corners and edge points stay, so
    // their distances to the background remain 0 whatever the lift.
    for (int i = 0; i < 3; ++i) m.coord[std::size_t(v - 1) * 3 + i] = x[i] + (type == 2 ? lift * n[i] : 0.0);
    m.lpoib[v - 1] = v;
    int32_t* r = &m.bconi[std::size_t(v - 1) * 6];
    r[0] = v;
    r[3] = type;
    r[4] = cube_side(x);
    for (int i = 0; i < 3; ++i) m.bconr[std::size_t(v - 1) * 5 + 2 + i] = n[i];
  }
}

// Everything one localisation needs, with the two source surfaces kept so that tests can compare
// against them after the background has been replaced. The destructor releases whatever background
// the record holds at that moment, so a test that refills it must free the first one itself.
struct LocRun {
  Parser opt;
  PointOctree poct;
  BackMsh bak;
  std::unique_ptr<msh> m = std::make_unique<msh>();
  Surf bs, ms;
  LocRun(int nb, int nm, double lift) : bs(fixtures::backloc::cube_surface(nb)), ms(fixtures::backloc::cube_surface(nm)) {
    vardoa_IniParser(&opt);
    opt.surf = 3;
    opt.verbosity = 1;
    fill_back(bs, bak);
    fill_mesh(ms, *m, lift);
  }
  ~LocRun() {
    vardoa_FreeOctree(&poct);
    vardoa_FreeBackMsh(&bak);
    vardoa_FreeParser(&opt);
  }
  // Both arguments count from 1. Word 1 is the vertex, 2 the attached background vertex, 3 the
  // background edge or triangle depending on the type, 4 the type and 5 the reference; so word(4,
  // ib) reads offset 3.
  int word(int k, int ib) const { return m->bconi[std::size_t(ib - 1) * 6 + std::size_t(k - 1)]; }
};

}  // namespace

TEST(BackLocalisation, EveryBoundaryPointAttachedWithDistanceZero) {
  // Four cells per side against six: of the five inner points on a cube edge only the one at 1/2
  // meets a background vertex. The others must be found between vertices, still at distance 0.
  LocRun r(4, 6, 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_locateBak(0, &r.opt, &r.poct, r.m.get(), &r.bak), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  Maximal distance corners to corners    0.000000e+00 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Maximal distance lines   to lines      0.000000e+00 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Maximal distance to background surface 0 \n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Surface metrics interpolated from back \n"), std::string::npos);
  for (int ib = 1; ib <= r.m->nbpoi; ++ib) {
    const int type = r.word(4, ib);
    const int v2 = r.word(2, ib), v3 = r.word(3, ib);
    ASSERT_GE(v2, 1) << ib;
    const double* x = &r.m->coord[std::size_t(r.word(1, ib) - 1) * 3];
    if (type == 0) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(r.bak.coorb[std::size_t(v2 - 1) * 3 + i], x[i]);
    } else {
      // Stops the test before v3 - 1 is used as an index. For a line point v3 numbers an edge, and
      // the attached vertex must be one of its two ends.
      ASSERT_GE(v3, 1);
      if (type == 1) {
        const int a = r.bak.inpoeb[std::size_t(v3 - 1) * 4], c = r.bak.inpoeb[std::size_t(v3 - 1) * 4 + 1];
        EXPECT_TRUE(v2 == a || v2 == c);
      }
    }
    // The metric is indexed by vertex, not by boundary point. The background metric is constant,
    // so interpolating it anywhere must give the same values back up to rounding.
    const double* met = &r.m->usrmet2[std::size_t(r.word(1, ib) - 1) * 6];
    EXPECT_NEAR(met[0], 4.0, 1e-12);
    EXPECT_NEAR(met[3], 9.0, 1e-12);
    EXPECT_NEAR(met[5], 16.0, 1e-12);
    const double* n = &r.m->bconr[std::size_t(ib - 1) * 5 + 2];
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
  }
}

TEST(BackLocalisation, LiftedPointsAndMissingSurfaces) {
  LocRun r(4, 4, 0.01);
  // Surface 6 is not in the background: its surface points are left unattached.
  for (int f = 0; f < r.bak.nfacb; ++f)
    if (r.bak.lfasb[f] == 6) r.bak.lfasb[f] = 9;
  // With this switch off the points are still attached, but usrmet2 must keep the zeros it was
  // allocated with.
  r.opt.surfMet = 0;
  testing::internal::CaptureStdout();
  vardoa_locateBak(0, &r.opt, &r.poct, r.m.get(), &r.bak);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  Maximal distance to background surface 0.01 \n"), std::string::npos) << out;
  for (int ib = 1; ib <= r.m->nbpoi; ++ib) {
    if (r.word(4, ib) != 2) continue;
    if (r.word(5, ib) == 6) {
      EXPECT_EQ(r.word(2, ib), 0);
      EXPECT_EQ(r.word(3, ib), 0);
    } else {
      EXPECT_GE(r.word(3, ib), 1);
      // The attached triangle must carry the point's own reference. Near a cube edge a triangle of
      // another side can be close as well, so distance alone would not settle the choice.
      EXPECT_EQ(r.bak.lfasb[r.word(3, ib) - 1], r.word(5, ib));
    }
    EXPECT_EQ(r.m->usrmet2[std::size_t(r.word(1, ib) - 1) * 6], 0.0);  // "-no-surf-met"
  }
  EXPECT_EQ(vardoa_locateBak(0, nullptr, &r.poct, r.m.get(), &r.bak), 0);
}

namespace {

// Writes the cube's surface as "name" (Vertices, Triangles, the cube's edges as Edges, its corners
// as Corners) and, when `metname` is given, the metric diag(4, 9, 16) at every vertex there.
void write_cube(const Surf& s, const char* name, const char* metname) {
  int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, s.np);
  for (int v = 0; v < s.np; ++v) GmfSetLin(h, GmfVertices, s.coord[3 * std::size_t(v)], s.coord[3 * std::size_t(v) + 1], s.coord[3 * std::size_t(v) + 2], 0);
  GmfSetKwd(h, GmfTriangles, s.nf);
  for (int f = 0; f < s.nf; ++f) {
    const int* t = &s.faces[4 * std::size_t(f)];
    GmfSetLin(h, GmfTriangles, t[0], t[1], t[2], s.lfasu[std::size_t(f)]);
  }
  // A temporary background record, built only to reuse its list of line edges. It must outlive the
  // loop that writes them.
  BackMsh tmp;
  fill_back(s, tmp);
  GmfSetKwd(h, GmfEdges, tmp.nedgb);
  for (int e = 0; e < tmp.nedgb; ++e) GmfSetLin(h, GmfEdges, tmp.inpoeb[4 * e], tmp.inpoeb[4 * e + 1], 1 + e % 3);
  // The corners are counted in a pass of their own because the keyword takes the number of lines
  // before the first line is written.
  int ncor = 0;
  for (int v = 0; v < s.np; ++v) ncor += cube_type(&s.coord[3 * std::size_t(v)]) == 0;
  GmfSetKwd(h, GmfCorners, ncor);
  for (int v = 0; v < s.np; ++v)
    if (cube_type(&s.coord[3 * std::size_t(v)]) == 0) GmfSetLin(h, GmfCorners, v + 1);
  vardoa_FreeBackMsh(&tmp);
  GmfCloseMesh(h);
  if (!metname) return;
  h = GmfOpenMesh(metname, GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  const int types[1] = {GmfSymMat};
  GmfSetKwd(h, GmfSolAtVertices, s.np, 1, types);
  // The file stores the lower triangle by rows, so the diagonal is at offsets 0, 2 and 5, whereas
  // the background record has it at 0, 3 and 5. The reading test checks offset 3 for 9 and so
  // covers the reordering.
  const double m[6] = {4, 0, 9, 0, 0, 16};
  for (int v = 0; v < s.np; ++v) GmfSetLin(h, GmfSolAtVertices, m);
  GmfCloseMesh(h);
}

}  // namespace

TEST(BackReading, FileBackgroundFindsItsMetricBesideTheMeshAndLocalisesItsOwnCopy) {
  LocRun r(3, 5, 0.0);
  // Drops the background filled by the constructor, so everything checked below comes from the
  // reader. The surface r.bs stays as the reference for the counts.
  vardoa_FreeBackMsh(&r.bak);
  vardoa_IniBackMsh(&r.bak);
  std::remove("bk.meshb.sol");
  std::remove("bk.meshb.solb");
  write_cube(r.bs, "bk.meshb", "bk.solb");
  r.opt.back = strdup("bk.meshb");
  r.opt.verbosity = 1;
  testing::internal::CaptureStdout();
  vardoa_ReadBackMsh(&r.opt, &r.bak, r.m.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  Reading back mesh bk.meshb\n"), std::string::npos) << out;
  const BackMsh& b = r.bak;
  const int nread = r.bs.np, nf = r.bs.nf;
  EXPECT_EQ(b.nfacb, nf);
  // Only npoib grows by the support's points; the boundary points remain the vertices read. In the
  // closed surface each edge is shared by two triangles, hence the 3 * nf / 2 edges in the sum
  // below.
  EXPECT_EQ(b.nbpoib, nread);
  EXPECT_EQ(b.nedgb, 12 * 3);
  // The support's points were appended: 2 per edge and 1 per triangle.
  EXPECT_EQ(b.npoib, nread + 2 * (3 * nf / 2) + nf);
  int ncorner = 0, nline = 0;
  for (int ib = 1; ib <= b.nbpoib; ++ib) {
    ncorner += b.bboni[6 * (ib - 1) + 3] == 0;
    nline += b.bboni[6 * (ib - 1) + 3] == 1;
    const double* n = &b.bbonr[5 * (ib - 1) + 2];
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
  }
  EXPECT_EQ(ncorner, 8);
  // Three cells per cube edge leave two inner vertices on each of the twelve edges.
  EXPECT_EQ(nline, 12 * 2);
  for (int v = 1; v <= nread; ++v) {
    EXPECT_EQ(b.met[6 * (v - 1)], 4.0);
    EXPECT_EQ(b.met[6 * (v - 1) + 3], 9.0);
    EXPECT_EQ(b.met[6 * (v - 1) + 5], 16.0);
  }
  // A cubic triangle has ten points: its three corners, two on each side and one at the centre.
  // The seven listed here exclude the corners, so each index must lie beyond the vertices read.
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 7; ++k) EXPECT_GT(b.bfap3[7 * f + k], nread);
  // The mesh's boundary on it: every point at distance 0, the metric carried over.
  testing::internal::CaptureStdout();
  vardoa_locateBak(0, &r.opt, &r.poct, r.m.get(), &r.bak);
  const std::string loc = testing::internal::GetCapturedStdout();
  EXPECT_NE(loc.find("  Maximal distance corners to corners    0.000000e+00 \n"), std::string::npos) << loc;
  // The line points of the finer mesh lie on the background's edges to rounding.
  const std::size_t at = loc.find("  Maximal distance lines   to lines      ");
  ASSERT_NE(at, std::string::npos);
  // 41 is the length of the label searched for, so the conversion starts at the printed number.
  EXPECT_LT(std::atof(loc.c_str() + at + 41), 1e-15) << loc;
  EXPECT_NE(loc.find("  Maximal distance to background surface 0 \n"), std::string::npos) << loc;
  for (int ib = 1; ib <= r.m->nbpoi; ++ib) {
    EXPECT_GE(r.word(2, ib), 1);
    EXPECT_NEAR(r.m->usrmet2[std::size_t(r.word(1, ib) - 1) * 6 + 3], 9.0, 1e-12);
  }
}

TEST(BackReading, WithoutMetricFileTheOptionsGiveTheMetric) {
  LocRun r(2, 2, 0.0);
  vardoa_FreeBackMsh(&r.bak);
  vardoa_IniBackMsh(&r.bak);
  std::remove("bk2.sol");
  std::remove("bk2.solb");
  write_cube(r.bs, "bk2.meshb", nullptr);
  r.opt.back = strdup("bk2.meshb");
  r.opt.hmax = 0.5;
  r.opt.verbosity = 2;  // also writes back.meshb and back.solb
  // Removed beforehand so that the file opened below can only come from this run.
  std::remove("back.meshb");
  testing::internal::CaptureStdout();
  vardoa_ReadBackMsh(&r.opt, &r.bak, r.m.get());
  testing::internal::GetCapturedStdout();
  for (int v = 1; v <= r.bs.np; ++v) EXPECT_NEAR(r.bak.met[6 * (v - 1)], 4.0, 1e-12);  // 1 / 0.5^2
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh("back.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  // The written background has the vertices of the input alone, without the support's appended
  // points.
  EXPECT_EQ(GmfStatKwd(h, GmfVertices), r.bs.np);
  EXPECT_EQ(GmfStatKwd(h, GmfTriangles), r.bs.nf);
  EXPECT_EQ(GmfStatKwd(h, GmfEdges), r.bak.nedgb);
  EXPECT_EQ(GmfStatKwd(h, GmfCorners), 8);
  GmfCloseMesh(h);
}

TEST(BackReading, ReuseModeCopiesTheInputBoundary) {
  LocRun r(2, 3, 0.0);
  vardoa_FreeBackMsh(&r.bak);
  vardoa_IniBackMsh(&r.bak);
  // The mesh record as its own background: its boundary triangles are those of the cube.
  msh& m = *r.m;
  // fill_mesh sets no triangles, and this mode takes the background from the mesh's boundary, so
  // they are added here. The mesh is then localised on a copy of itself, which must give distance
  // 0.
  m.nface = r.ms.nf;
  m.bface = static_cast<int32_t*>(std::calloc(std::size_t(m.nface) * 4, sizeof(int32_t)));
  m.lfasu = static_cast<int32_t*>(std::calloc(std::size_t(m.nface), sizeof(int32_t)));
  std::memcpy(m.bface, r.ms.faces.data(), sizeof(int) * r.ms.faces.size());
  std::memcpy(m.lfasu, r.ms.lfasu.data(), sizeof(int) * r.ms.lfasu.size());
  r.opt.verbosity = 1;
  testing::internal::CaptureStdout();
  vardoa_ReadBackMsh(&r.opt, &r.bak, &m);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  The input mesh is used for point reprojection.\n"), std::string::npos);
  EXPECT_EQ(r.bak.nfacb, m.nface);
  EXPECT_EQ(r.bak.nbpoib, m.nbpoi);
  testing::internal::CaptureStdout();
  vardoa_locateBak(0, &r.opt, &r.poct, &m, &r.bak);
  const std::string loc = testing::internal::GetCapturedStdout();
  EXPECT_NE(loc.find("  Maximal distance to background surface 0 \n"), std::string::npos) << loc;
}

TEST(BackLocalisation, LinePointAtTheMiddleOfAnEdgeTakesItsSecondVertex) {
  // Background segments are 0.5 long and mesh segments 0.25, so points at 0.25 and 0.75 are
  // equally far from both ends of their segment. Those at 0.5 coincide with a background vertex
  // and are skipped. These values are exact in binary, so the tie is exact.
  LocRun r(2, 4, 0.0);
  r.opt.verbosity = 0;
  vardoa_locateBak(0, &r.opt, &r.poct, r.m.get(), &r.bak);
  int checked = 0;
  for (int ib = 1; ib <= r.m->nbpoi; ++ib) {
    if (r.word(4, ib) != 1) continue;
    const double* x = &r.m->coord[std::size_t(r.word(1, ib) - 1) * 3];
    bool middle = false;
    for (int i = 0; i < 3; ++i) middle = middle || x[i] == 0.25 || x[i] == 0.75;
    if (!middle) continue;
    const int e = r.word(3, ib);
    ASSERT_GE(e, 1);
    EXPECT_EQ(r.word(2, ib), r.bak.inpoeb[std::size_t(e - 1) * 4 + 1]);
    ++checked;
  }
  EXPECT_EQ(checked, 24);  // two per edge of the cube
}

TEST(BackReading, CubicProjectionCurvesTheSupportAndLinearProjectionKeepsItFlat) {
  // A sphere background read with the default switch, then with "-linear-projection".
  fixtures::SurfDB sph;
  fixtures::sphere_surface(sph, 2);
  {
    int64_t h = GmfOpenMesh("sphere_bk.meshb", GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    GmfSetKwd(h, GmfVertices, sph.np);
    for (int v = 1; v <= sph.np; ++v) GmfSetLin(h, GmfVertices, sph.xyz()(1, v), sph.xyz()(2, v), sph.xyz()(3, v), 0);
    GmfSetKwd(h, GmfTriangles, sph.nf);
    for (int f = 1; f <= sph.nf; ++f) GmfSetLin(h, GmfTriangles, sph.tris()(1, f), sph.tris()(2, f), sph.tris()(3, f), 1);
    GmfCloseMesh(h);
  }
  // Both arrays are indexed by the loop's switch: entry 0 for the linear projection, entry 1 for
  // the cubic one.
  double off[2] = {0.0, 0.0};  // largest distance of a patch centre to the sphere
  int count[2] = {0, 0};
  for (const int cubic : {1, 0}) {
    LocRun r(2, 2, 0.0);
    vardoa_FreeBackMsh(&r.bak);
    vardoa_IniBackMsh(&r.bak);
    r.opt.back = strdup("sphere_bk.meshb");
    if (cubic == 0) r.opt.cubicProjection = 0;
    testing::internal::CaptureStdout();
    vardoa_ReadBackMsh(&r.opt, &r.bak, r.m.get());
    const std::string out = testing::internal::GetCapturedStdout();
    const BackMsh& b = r.bak;
    ASSERT_EQ(b.nfacb, sph.nf) << out;
    EXPECT_EQ(b.nedgb, 0);
    EXPECT_EQ(out.find("FAULTY P3"), std::string::npos) << out;
    count[cubic] = b.npoib;
    EXPECT_EQ(b.npoib, sph.np + 2 * (3 * sph.nf / 2) + sph.nf);
    const Cols<const double> x(b.coorb, 3);
    for (int f = 1; f <= b.nfacb; ++f) {
      double s[3], n[3];
      // Equal weights on the three corners give the centre of the patch. The sphere has radius 1,
      // so the length of s minus 1 is its distance to the sphere.
      am_p3eval_(1, 1, 1, x, &b.bfasb[std::size_t(f - 1) * 4], &b.bfap3[std::size_t(f - 1) * 7], s, n);
      off[cubic] = std::fmax(off[cubic], std::fabs(std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) - 1.0));
    }
  }
  // The switch changes where the support's points lie, not how many there are.
  EXPECT_EQ(count[0], count[1]);
  EXPECT_GT(off[0], 0.01);               // the centroids of the flat triangles
  EXPECT_LT(off[1], 0.25 * off[0]) << off[1];  // the cubic patches follow the sphere
}
