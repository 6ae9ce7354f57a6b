// The fixed boundary-layer metrics from the plane z = 0 and from the walls 7, 8, 9.
#include "kernel/layers/vardoa_blsource.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The mesh record owns its arrays (it frees them): copies on the C heap.
template <class T>
T* heap(const std::vector<T>& v) {
  T* p = static_cast<T*>(std::calloc(v.size() + 1, sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// The cube [0,2]^3 (split by the plane x = 1, reference 7, when `split`) scaled by s, with the
// weak isotropic metric 1e-6.
void fill(msh& m, double s, bool split) {
  fixtures::TetMesh t = fixtures::cube(2, split);
  for (double& x : t.coord) x *= s;
  m.npoin = t.np, m.nelem = t.ne, m.nface = t.nf, m.nbpoi = 0;
  m.coord = heap(t.coord);
  m.intmat = heap(t.intmat);
  m.bface = heap(t.bface);
  m.lfasu = heap(t.lfasu);
  std::vector<double> met(6 * std::size_t(t.np), 0.0);
  for (int v = 0; v < t.np; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = 1e-6;
  m.usrmet1 = heap(met);
}

const double* at(const msh& m, int v) { return m.usrmet1 + 6 * std::size_t(v - 1); }
double z_of(const msh& m, int v) { return m.coord[3 * std::size_t(v - 1) + 2]; }
double x_of(const msh& m, int v) { return m.coord[3 * std::size_t(v - 1)]; }

}  // namespace

TEST(FixedLayerSources, PlaneZeroImposesTheLayerLaw) {
  msh m;
  fill(m, 0.002, false);  // z in {0, 0.002, 0.004}
  int ierr = -1;
  const std::string out = capture::output_of([&] { vardoa_source_(&m, ierr); });
  EXPECT_NE(out.find(" cutoff 0.00619174 \n"), std::string::npos) << out;
  EXPECT_EQ(ierr, 0);
  for (int v = 1; v <= m.npoin; ++v) {
    const double z = z_of(m, v);
    const double hn = z < 1e-12 ? 0.001 : z < 0.003 ? 0.001 : 0.00144;  // k(0.002) = 0, k(0.004) = 2
    EXPECT_NEAR(at(m, v)[5], 1.0 / (hn * hn), 1e-6 / (hn * hn)) << v;
    EXPECT_NEAR(at(m, v)[0], 1.0, 1e-9) << v;  // the tangential size at the wall, 1
  }
  // no record: nothing done
  ierr = 0;
  vardoa_source_(nullptr, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(FixedLayerSources, WallsSevenToNineOrThePlaneWhicheverIsCloser) {
  readers::InDir dir("fixed_layer_sources");  // the sources write "dist.meshb" and "dist.solb"
  msh m;
  fill(m, 0.002, true);  // the wall x = 0.002 of reference 7
  std::remove("dist.solb");
  int ierr = -1;
  const std::string out = capture::output_of([&] { vardoa_source0_(&m, ierr); });
  EXPECT_NE(out.find(" cutoff 0.00619174 \n"), std::string::npos) << out;
  EXPECT_NE(out.find(" exiting findditw"), std::string::npos);
  std::FILE* f = std::fopen("dist.solb", "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  for (int v = 1; v <= m.npoin; ++v) {
    const double d = std::min(std::fabs(z_of(m, v)), std::fabs(x_of(m, v) - 0.002));
    const double hn = d < 0.003 ? 0.001 : 0.00144;
    EXPECT_NEAR(at(m, v)[5], 1.0 / (hn * hn), 1e-6 / (hn * hn)) << v;
  }
}
