/*
 * Runs the CAD line matching between a front and a back cube surface and checks what it returns,
 * prints and writes to disk. A cube fixture supplies the surface, the marks and the boundary-point
 * table, and a helper sizes the output arrays and captures both the text and the stop code. The
 * tests alter the front cube between its construction and the run. The last test calls the cell
 * numbering and the segment projection directly, without a surface.
 */
#include "kernel/locate/am_findbkcad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"

using capture::captured;
using capture::has;
using fixtures::backloc::Surf;

namespace {

// A cube surface with its line-query marks and a boundary-point table (entry 1 the vertex, entry 4
// the type: 0 at the eight corners, 2 elsewhere).
struct CadCube {
  // The order of the members matters: s is built first because the mark arrays take their sizes
  // from it, and q comes last because it points into all of them. A copied CadCube would have a q
  // that still refers to the arrays of its source.
  Surf s;
  std::vector<int> pmark, fmark, bconi;
  StampCounter kmark;
  LineQuery q;
  explicit CadCube(int n)
      : s(fixtures::backloc::cube_surface(n)),
        pmark(std::size_t(s.np), 0),
        fmark(std::size_t(s.nf), 0),
        q{Cols<const int>(s.faces.data(), 4), Cols<const int>(s.fsufa.data(), 4), Vec1<const int>(s.lfasu.data()),
          Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), kmark} {
    // Types are set once, from the coordinates at construction, so a test that later moves vertex
    // 1 still has it typed as a corner. Row v of the table belongs to vertex v.
    for (int v = 1; v <= s.np; ++v) {
      bool corner = true;
      for (int i = 0; i < 3; ++i) {
        const double c = s.coord[std::size_t(v - 1) * 3 + i];
        corner = corner && (c == 0.0 || c == 1.0);
      }
      bconi.insert(bconi.end(), {v, 0, 0, corner ? 0 : 2});
    }
  }
  CadSurface view() const { return CadSurface{s.np, s.nf, Cols<const double>(s.coord.data(), 3), &q}; }
};

struct CadMatch {
  std::string out;
  int code = -1, ierr = -1, nline = -1;
  std::vector<int> match, dlinf, lplinf, dlinb, lplinb;
};

// Sizes follow the limits passed in the call: 80 is 4 entries for each of 20 lines, and 400 is the
// length of the point lists. The -1 fill exposes match entries that were not written.
CadMatch run(const CadCube& front, const CadCube& back, int nbpoi) {
  CadMatch r;
  r.match.assign(std::size_t(2 * front.s.np), -1);
  r.dlinf.assign(80, 0);
  r.dlinb.assign(80, 0);
  r.lplinf.assign(400, 0);
  r.lplinb.assign(400, 0);
  std::vector<int> wf(std::size_t(front.s.np)), wb(std::size_t(back.s.np));
  std::tie(r.out, r.code) = captured([&] {
    am_findbkcad_(front.view(), Cols<const int>(front.bconi.data(), 4), nbpoi, back.view(), 400, 20,
                  r.match.data(), r.nline, r.dlinf.data(), r.lplinf.data(), r.dlinb.data(), r.lplinb.data(),
                  wf.data(), wb.data(), r.ierr);
  });
  return r;
}

}  // namespace

TEST(FindBackgroundCad, IdenticalCornersMatchAndLinesAreCarriedOver) {
  readers::InDir dir("findbkcad_same");
  ASSERT_TRUE(dir.ok());
  CadCube front(3), back(3);
  const CadMatch r = run(front, back, front.s.np);
  ASSERT_EQ(r.code, -1) << r.out;
  EXPECT_EQ(r.ierr, 0);
  const std::size_t at = r.out.find(" end-points interpolated, max. dist. ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // 37 is the length of the searched text, so the number right after it is read.
  EXPECT_EQ(std::stod(r.out.substr(at + 37)), 0.0);
  // If no line break precedes the text, rfind gives npos and adding 1 wraps to 0, the start of the
  // output.
  EXPECT_EQ(std::stoi(r.out.substr(r.out.rfind('\n', at) + 1)), 8);  // the eight corners
  EXPECT_EQ(r.nline, 12);
  for (int v = 1; v <= front.s.np; ++v)
    EXPECT_EQ(r.match[std::size_t(2 * (v - 1))], front.bconi[std::size_t(4 * (v - 1) + 3)] == 0 ? v : 0);
  // Both surfaces are one mesh: every background line is its front line.
  for (int l = 0; l < r.nline; ++l) {
    // The first two of a line's four entries are its first and last positions in the point list,
    // 1-based and inclusive: 1 and 4 would mean list indices 0 to 3.
    const int* d = &r.dlinf[std::size_t(4 * l)];
    const int* e = &r.dlinb[std::size_t(4 * l)];
    ASSERT_EQ(d[1] - d[0], e[1] - e[0]);
    for (int k = 0; k <= d[1] - d[0]; ++k)
      EXPECT_EQ(r.lplinf[std::size_t(d[0] - 1 + k)], r.lplinb[std::size_t(e[0] - 1 + k)]);
  }
  for (const char* name : {"dline.mesh", "bline.mesh"}) {
    EXPECT_EQ(readers::read_kwd(name, GmfVertices).count, front.s.np) << name;
    // A line of n points has n - 1 edges, which is last minus first; only the first line is
    // counted here, though the vertices are those of the whole surface.
    EXPECT_EQ(readers::read_kwd(name, GmfEdges).count, r.dlinf[1] - r.dlinf[0]) << name;
  }
  // Every interior front point lies on a background segment of its line.
  EXPECT_TRUE(has(r.out, " in seg ")) << r.out;
}

TEST(FindBackgroundCad, CornersThatDoNotCoincideStopOrReport) {
  readers::InDir dir("findbkcad_moved");
  ASSERT_TRUE(dir.ok());
  CadCube back(3);
  // A front corner moved by 1e-5: squared distance 1e-10, above 1e-12.
  {
    CadCube front(3);
    front.s.coord[0] += 1e-5;
    ASSERT_EQ(front.bconi[3], 0);  // vertex 1 is a corner
    const CadMatch r = run(front, back, front.s.np);
    EXPECT_EQ(r.code, 13);
    EXPECT_TRUE(has(r.out, "  ## ERROR: FINDBKCAD: CANNOT FIND CORNERS POINTS ")) << r.out;
    EXPECT_TRUE(has(r.out, " end-points in front ")) << r.out;
    EXPECT_TRUE(has(r.out, " end-points in back  ")) << r.out;
  }
  // Moved by 1e-7 it still coincides.
  {
    CadCube front(3);
    // The squared distance is 1e-14, below 1e-12.
    front.s.coord[0] += 1e-7;
    const CadMatch r = run(front, back, front.s.np);
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(r.match[0], 1);
  }
  // One more front corner than the background has: reported, error flag 1, no stop.
  {
    CadCube front(3);
    // Finds the first vertex that is not a corner; retyping it gives nine front corners against
    // eight.
    int extra = 0;
    while (front.bconi[std::size_t(4 * extra + 3)] == 0) ++extra;
    front.bconi[std::size_t(4 * extra + 3)] = 0;
    const CadMatch r = run(front, back, front.s.np);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_TRUE(has(r.out, "  NOT THE SAME NUMBER OF CORNERS ! ")) << r.out;
  }
}

TEST(FindBackgroundCad, BucketCellsAndSegmentProjection) {
  const double lo[3] = {0, 0, 0}, hi[3] = {2, 4, 8};
  struct Cell {
    double p[3];
    int cell;
  };
  // The cell is i + 16 j + 256 k, each index being 16 times the relative position in the box. For
  // (1, 1, 1) these are 16/2 = 8, 16/4 = 4 and 16/8 = 2, giving 584.
  const Cell cells[] = {
      {{2, 4, 8}, 15 + 16 * 15 + 256 * 15},  // the box maximum: index 16 taken as 15
      {{0, 0, 0}, 1},                        // x index 0 taken as 1
      {{1, 1, 1}, 8 + 16 * 4 + 256 * 2},
  };
  for (const Cell& c : cells) EXPECT_EQ(findbkcad_cell(c.p, lo, hi), c.cell);
  const double flat_hi[3] = {2, 0, 8};  // a flat axis gives index 0
  const double q[3] = {1, 0, 8};
  EXPECT_EQ(findbkcad_cell(q, lo, flat_hi), 8 + 256 * 15);

  // lambda is the position of the foot along a to b, in units of the segment length. In the third
  // case (p - a).(b - a) = -4 and the squared length is 4, so lambda is -1 and the foot is a - (2,
  // 0, 0).
  struct Proj {
    double p[3], a[3], b[3];
    double lambda, foot[3];
    bool null;
  };
  const Proj cases[] = {
      {{0.3, 1, 0}, {0, 0, 0}, {1, 0, 0}, 0.3, {0.3, 0, 0}, false},
      {{2, 0, 5}, {0, 0, 0}, {1, 0, 0}, 2.0, {2, 0, 0}, false},      // not clamped
      {{-1, 0, 0}, {1, 1, 1}, {3, 1, 1}, -1.0, {-1, 1, 1}, false},
      {{5, 5, 5}, {1, 1, 1}, {1, 1, 1 + 1e-8}, 0.0, {1, 1, 1}, true},  // |d|^2 = 1e-16
  };
  for (const Proj& c : cases) {
    double pn[3] = {-9, -9, -9}, lambda = -9;
    const std::string out = captured([&] { inseg_(c.p, c.a, c.b, pn, lambda); }).first;
    EXPECT_NEAR(lambda, c.lambda, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pn[i], c.foot[i], 1e-12);
    EXPECT_EQ(has(out, "  ## ERROR: INSEG: NULL SEGMENTS "), c.null) << out;
    EXPECT_TRUE(std::isfinite(lambda));
  }
}
