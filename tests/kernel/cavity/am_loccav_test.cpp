#include "kernel/cavity/am_loccav.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"

namespace loccav_sweep {

std::string file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int& vtx(cavfix::Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
int& nbr(cavfix::Cube& c, int e, int k) { return c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
// Entry k (1..4) of triangle f's bface and fsufa rows.
int& tri(cavfix::Cube& c, int f, int k) { return c.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
int& tri_nbr(cavfix::Cube& c, int f, int k) { return c.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }

// An unstructured ball meshed by gmsh in the current directory: its points, tetrahedra and
// boundary triangles (reference 1), all empty when gmsh fails.
struct SweepBall {
  std::vector<cavfix::FixPoint> pts;
  std::vector<std::array<int, 4>> tets, tris;
  std::unique_ptr<cavfix::Cube> mesh() const { return cavfix::make_mesh(pts, tets, tris, 0); }
};
SweepBall sweep_ball() {
  SweepBall b;
  if (std::FILE* g = std::fopen("ball.geo", "w")) {
    std::fputs("SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\nMesh.CharacteristicLengthMax = 0.45;\n", g);
    std::fclose(g);
  }
  if (std::system("gmsh -3 -format mesh ball.geo -o ball.mesh > gmsh.log 2>&1") != 0) return b;
  const readers::Kwd v = readers::read_kwd("ball.mesh", GmfVertices), t = readers::read_kwd("ball.mesh", GmfTetrahedra),
                     f = readers::read_kwd("ball.mesh", GmfTriangles);
  if (v.count <= 0 || t.count <= 0 || f.count <= 0) return b;
  for (const auto& x : v.reals) b.pts.push_back({x[0], x[1], x[2], -1, 0.0, 0.0, 0.0});
  for (const auto& row : t.ints) b.tets.push_back({int(row[0]), int(row[1]), int(row[2]), int(row[3])});
  for (const auto& row : f.ints) {
    b.tris.push_back({int(row[0]), int(row[1]), int(row[2]), 1});
    for (int k = 0; k < 3; ++k) b.pts[std::size_t(row[std::size_t(k)] - 1)].type = 1;
  }
  return b;
}

// A few entries of the tables changed at random (a fixed seed): links to other tetrahedra,
// triangles, nothing or a neighbour's neighbour, two links or two vertices of a row exchanged, a
// vertex repeated, a tetrahedron deleted with its rows left; a triangle's owner, second
// tetrahedron, vertex or edge links changed, or the triangle deleted.
void scramble(cavfix::Cube& c, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
  for (int n = 0; n < 3; ++n) {
    const int e = pick(1, c.ne), k = pick(1, 4), j = k % 4 + 1;
    switch (pick(0, 8)) {
      case 0: nbr(c, e, k) = pick(-c.nf, c.ne); break;
      case 1: {
        const int v = nbr(c, e, j);
        if (v > 0) nbr(c, e, k) = nbr(c, v, pick(1, 4));
        break;
      }
      case 2: std::swap(nbr(c, e, k), nbr(c, e, j)); break;
      case 3: std::swap(vtx(c, e, k), vtx(c, e, j)); break;
      case 4: vtx(c, e, k) = vtx(c, e, j); break;
      case 5: nbr(c, e, k) = nbr(c, e, j); break;
      case 6: vtx(c, e, 1) = 0; break;
      default: {
        // a triangle: its owner, second tetrahedron, a vertex, an edge link, or deleted
        const int f = pick(1, c.nf);
        int* b = &c.bface[std::size_t(f - 1) * 4];
        int* l = &c.fsufa[std::size_t(f - 1) * 4];
        switch (pick(0, 5)) {
          case 0: b[3] = pick(0, c.ne); break;
          case 1: l[3] = pick(-1, c.ne); break;
          case 2: b[k % 3] = b[(k + 1) % 3]; break;
          case 3: l[k % 3] = pick(-c.nf, c.nf); break;
          case 4: std::swap(l[k % 3], l[(k + 1) % 3]); break;
          default: b[0] = 0; break;
        }
        break;
      }
    }
  }
}

// The whole-mesh sweep against chkvoi_ run on every tetrahedron in turn: the same lines in the same
// order, the same number of faulty tetrahedra and the same "debug.meshb", on a sound mesh (nothing
// printed, no file) and on meshes with broken links, a structured cube and an unstructured ball;
// also with tetrahedra passed over.
TEST(Loccav, SweepMatchesEachCheck) {
  // Each spoil returns a tetrahedron whose own check must fail (0: none, the mesh is sound).
  struct Case {
    const char* what;
    int (*spoil)(cavfix::Cube&);
  };
  const Case cases[] = {
      {"sound", [](cavfix::Cube&) { return 0; }},
      {"neighbour not linking back",
       [](cavfix::Cube& c) {
         const int e = cavfix::inner_tet(c);
         nbr(c, e, 1) = e == 1 ? 2 : 1;
         return e;
       }},
      {"links broken in several places",
       [](cavfix::Cube& c) {
         int bad = 0;
         for (int e = 1; e <= c.ne && bad == 0; ++e)
           if (nbr(c, e, 2) < 0) {
             std::swap(nbr(c, e, 1), nbr(c, e, 2));
             bad = e;
           }
         c.bface[0] = 0;        // triangle 1 deleted under its tetrahedron
         vtx(c, c.ne, 1) = 0;  // the last tetrahedron deleted, its neighbours not told
         return bad == c.ne ? 0 : bad;
       }},
      {"one-way link: the neighbour's link back points elsewhere",
       [](cavfix::Cube& c) {
         const int e = cavfix::inner_tet(c), v = nbr(c, e, 1);
         for (int k = 1; k <= 4; ++k)
           if (nbr(c, v, k) == e) nbr(c, v, k) = nbr(c, e, 2);
         return e;
       }},
      {"link to a deleted tetrahedron whose rows are left",
       [](cavfix::Cube& c) {
         // a neighbour whose first vertex is on the shared face, so that the face no longer matches
         const int e = cavfix::inner_tet(c);
         for (int k = 1; k <= 4; ++k) {
           const int v = nbr(c, e, k);
           if (vtx(c, v, 1) != vtx(c, e, k)) {
             vtx(c, v, 1) = 0;
             return e;
           }
         }
         return 0;
       }},
      {"two faces linked to one neighbour",
       [](cavfix::Cube& c) {
         const int e = cavfix::inner_tet(c);
         nbr(c, e, 4) = nbr(c, e, 2);
         return e;
       }},
      {"a neighbour listing the tetrahedron again before its link back",
       [](cavfix::Cube& c) {
         for (int e = 1; e <= c.ne; ++e)
           for (int k = 1; k <= 4; ++k) {
             const int v = nbr(c, e, k);
             if (v > 0 && nbr(c, v, 1) != e) {
               nbr(c, v, 1) = e;
               return e;
             }
           }
         return 0;
       }},
      {"a triangle owned by another tetrahedron",
       [](cavfix::Cube& c) {
         const int f = 2, e = tri(c, f, 4);
         tri(c, f, 4) = e == 1 ? 2 : 1;
         return e;
       }},
      {"a triangle whose neighbour across an edge does not link back",
       [](cavfix::Cube& c) {
         const int f = 3, g = tri_nbr(c, f, 1);
         for (int k = 1; k <= 3; ++k)
           if (tri_nbr(c, g, k) == f) tri_nbr(c, g, k) = g;
         return tri(c, f, 4);
       }},
      {"a triangle's neighbour across an edge deleted",
       [](cavfix::Cube& c) {
         const int f = 4;
         tri(c, tri_nbr(c, f, 2), 1) = 0;
         return tri(c, f, 4);
       }},
      {"a triangle's second tetrahedron deleted",
       [](cavfix::Cube& c) {
         // one that is not a neighbour of the triangle's tetrahedron, whose own links stay sound
         const int f = 5, e = tri(c, f, 4);
         for (int v = c.ne; v >= 1; --v) {
           bool apart = v != e;
           for (int k = 1; k <= 4; ++k) apart = apart && nbr(c, e, k) != v;
           if (!apart) continue;
           tri_nbr(c, f, 4) = v;
           vtx(c, v, 1) = 0;
           return e;
         }
         return 0;
       }},
      {"a triangle naming its tetrahedron on both sides",
       [](cavfix::Cube& c) {
         const int f = 6;
         tri_nbr(c, f, 4) = tri(c, f, 4);
         return tri(c, f, 4);
       }},
      {"a vertex repeated in a tetrahedron",
       [](cavfix::Cube& c) {
         const int e = cavfix::inner_tet(c);
         vtx(c, e, 2) = vtx(c, e, 4);
         return e;
       }},
      {"two vertices of a tetrahedron exchanged",
       [](cavfix::Cube& c) {
         const int e = cavfix::inner_tet(c);
         std::swap(vtx(c, e, 1), vtx(c, e, 3));
         return e;
       }},
  };
  readers::InDir dir("loccav_sweep");
  ASSERT_TRUE(dir.ok());
  const SweepBall ball = sweep_ball();
  ASSERT_FALSE(ball.tets.empty()) << "gmsh did not mesh the ball";
  const std::size_t nspoil = std::size(cases);
  for (bool unstructured : {false, true})
    for (std::size_t s = 0; s < nspoil + 12; ++s) {
      const bool random = s >= nspoil;
      SCOPED_TRACE(std::string(unstructured ? "ball, " : "cube, ") +
                   (random ? "scrambled, seed " + std::to_string(s) : cases[s].what));
      auto c = unstructured ? ball.mesh() : cavfix::make_cube(3, 0, 0, 0);
      int faulty = 0;
      if (random)
        scramble(*c, unsigned(s));
      else
        faulty = cases[s].spoil(*c);
      const Cols<const double> xyz(c->coord.data(), 3);
      const Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4), bf(c->bface.data(), 4),
          fs(c->fsufa.data(), 4);
      const Vec1<const int> ref(c->lfasu.data());
      int each = 0, swept = -1;
      std::remove("debug.meshb");
      const auto [one, code1] = capture::captured([&] {
        for (int t = 1; t <= c->ne; ++t) {
          int ierr = 0;
          chkvoi_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, t, ierr);
          each += ierr;
        }
      });
      const std::string dump_each = file_bytes("debug.meshb");
      std::remove("debug.meshb");
      const auto [all, code2] = capture::captured(
          [&] { swept = chkvoi_all_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref); });
      const std::string dump_all = file_bytes("debug.meshb");
      // a check that stops on a fault: the first faulty tetrahedron's lines only
      int first = -1;
      const auto [head, code3] = capture::captured(
          [&] { first = chkvoi_all_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, true); });
      EXPECT_EQ(code1, -1);
      EXPECT_EQ(code2, -1);
      EXPECT_EQ(code3, -1);
      EXPECT_EQ(all, one);
      EXPECT_EQ(swept, each);
      EXPECT_EQ(dump_all, dump_each);
      EXPECT_EQ(dump_all.empty(), each == 0);
      EXPECT_EQ(first, each > 0 ? 1 : 0);
      EXPECT_EQ(one.compare(0, head.size(), head), 0) << head;
      // every third tetrahedron passed over, as a caller does with its layer elements
      std::vector<int> skip(std::size_t(c->ne), 0);
      for (int t = 3; t <= c->ne; t += 3) skip[std::size_t(t - 1)] = 1;
      int each_kept = 0, swept_kept = -1;
      const auto [one_kept, code4] = capture::captured([&] {
        for (int t = 1; t <= c->ne; ++t) {
          int ierr = 0;
          if (skip[std::size_t(t - 1)] == 0) chkvoi_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, t, ierr);
          each_kept += ierr;
        }
      });
      const auto [all_kept, code5] = capture::captured([&] {
        swept_kept = chkvoi_all_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, false,
                                 Vec1<const int>(skip.data()));
      });
      EXPECT_EQ(code4, -1);
      EXPECT_EQ(code5, -1);
      EXPECT_EQ(all_kept, one_kept);
      EXPECT_EQ(swept_kept, each_kept);
      if (each > 1) {
        EXPECT_LT(head.size(), one.size());
      }
      if (!random) {
        EXPECT_EQ(each == 0, s == 0) << one;
      }
      if (faulty > 0) {
        int ierr = 0;
        capture::output_of([&] { chkvoi_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, faulty, ierr); });
        EXPECT_EQ(ierr, 1) << faulty;
      }
    }
}

// Where a tetrahedron and its four tetrahedron neighbours each have four different vertices, the
// check is silent exactly when every face links back to the same three vertices (face_linked_back);
// on meshes scrambled at random, so that a quick pass over a faulty tetrahedron shows.
TEST(Loccav, SilentExactlyWhenLinked) {
  readers::InDir dir("loccav_linked");
  ASSERT_TRUE(dir.ok());
  const SweepBall ball = sweep_ball();
  ASSERT_FALSE(ball.tets.empty()) << "gmsh did not mesh the ball";
  auto distinct = [](const cavfix::Cube& c, int e) {
    const int* v = &c.intmat[std::size_t(e - 1) * 4];
    return v[0] != v[1] && v[0] != v[2] && v[0] != v[3] && v[1] != v[2] && v[1] != v[3] && v[2] != v[3];
  };
  int compared = 0, unlinked = 0;
  for (bool unstructured : {false, true})
    for (unsigned seed = 100; seed < 140; ++seed) {
      auto c = unstructured ? ball.mesh() : cavfix::make_cube(3, 0, 0, 0);
      scramble(*c, seed);
      const Cols<const double> xyz(c->coord.data(), 3);
      const Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4), bf(c->bface.data(), 4),
          fs(c->fsufa.data(), 4);
      const Vec1<const int> ref(c->lfasu.data());
      for (int t = 1; t <= c->ne; ++t) {
        if (vtx(*c, t, 1) < 1 || !distinct(*c, t)) continue;
        bool inner = true, linked = true;
        for (int k = 1; k <= 4 && inner; ++k) {
          const int v = nbr(*c, t, k);
          inner = v >= 1 && v <= c->ne && distinct(*c, v);
          linked = linked && inner && face_linked_back(tm, vs, t, k - 1) >= 0;
        }
        if (!inner) continue;
        int ierr = 0;
        const std::string out = capture::output_of(
            [&] { chkvoi_("LINKED", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, t, ierr); });
        EXPECT_EQ(ierr == 0, linked) << (unstructured ? "ball" : "cube") << " seed " << seed << " tet " << t;
        EXPECT_EQ(out.empty(), linked) << out;
        ++compared, unlinked += !linked;
      }
    }
  // the scrambles reach faulty tetrahedra of this kind
  EXPECT_GT(unlinked, 0);
  EXPECT_GT(compared, unlinked);
}

}  // namespace loccav_sweep
