// The older layer routines give sound results from the first layer on: the mono-normal insertion
// builds layer 1 over a wall, its points on the sides included, and leaves a valid mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/legacy/am_insmono_box.hpp"

using monobox::checked_volume;
using monobox::MonoBox;

TEST(SoundResults, OlderMonoNormalInsertionBuildsTheFirstLayer) {
  readers::InDir dir("mono_first_layer");
  ASSERT_TRUE(dir.ok());
  for (const int layer : {1, 2}) {
    SCOPED_TRACE(layer);
    MonoBox b(3, 0.25, layer);
    const auto [out, code] = b.run();
    ASSERT_EQ(code, -1) << out;
    EXPECT_NEAR(checked_volume(b.c->coord, b.c->intmat, b.c->esuel, b.c->ne), 27.0, 1e-9) << out;
    int tried = 0, inserted = 0, sides = 0;
    for (int k = 1; k <= b.ll.ncand; ++k) {
      const int ip = b.cand[5 * std::size_t(k - 1)];
      if (b.cand[5 * std::size_t(k - 1) + 2] > 1) continue;  // the ridge: never tried in mono mode
      ++tried;
      if (b.cand[5 * std::size_t(k - 1) + 4] != 2) continue;
      ++inserted;
      const int q = b.blnxt[std::size_t(ip - 1)];
      ASSERT_GT(q, 0) << ip;
      EXPECT_EQ(b.colpoi[std::size_t(q - 1)], layer + 1);
      for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(b.x(q)[a], b.x(ip)[a] + (a == 2 ? 0.25 : 0.0)) << ip;
      const double* x = b.x(ip);
      if (x[0] == b.n || x[1] == 0.0 || x[1] == b.n) {  // a point on a side becomes a boundary point there
        ++sides;
        EXPECT_GT(b.c->lpoib[std::size_t(q - 1)], 0) << ip;
      }
    }
    // every point off the ridge grows its point of the layer, those on the sides too, but for the
    // two corners of the far sides (on two sides at once)
    EXPECT_EQ(inserted, tried - 2) << out;
    EXPECT_GT(sides, 0) << out;
    int coloured = 0;
    for (int e = 1; e <= b.c->ne; ++e)
      if (b.tet(e)[0] > 0 && b.c->coltet[std::size_t(e - 1)] != 0) {
        EXPECT_EQ(b.c->coltet[std::size_t(e - 1)], layer) << e;
        ++coloured;
      }
    EXPECT_GT(coloured, 0) << out;
    // the mesh as a file, checked as every written mesh: valid, the volume of the box
    fixtures::TetMesh t;
    t.np = b.c->np;
    t.coord.assign(b.c->coord.begin(), b.c->coord.begin() + 3 * std::size_t(t.np));
    for (int e = 1; e <= b.c->ne; ++e)
      if (b.tet(e)[0] > 0) {
        t.intmat.insert(t.intmat.end(), b.tet(e), b.tet(e) + 4);
        t.coltet.push_back(b.c->coltet[std::size_t(e - 1)] + 1);
        ++t.ne;
      }
    for (int f = 1; f <= b.c->nf; ++f) {
      const int* v = &b.c->bface[4 * std::size_t(f - 1)];
      if (v[0] <= 0) continue;
      t.bface.insert(t.bface.end(), {v[0], v[1], v[2], b.c->lfasu[std::size_t(f - 1)]});
      t.lfasu.push_back(b.c->lfasu[std::size_t(f - 1)]);
      ++t.nf;
    }
    ASSERT_TRUE(fixtures::write_mesh("mono.meshb", t));
    EXPECT_NEAR(valid::expect_valid("mono.meshb").volume, 27.0, 1e-9);
  }
}
