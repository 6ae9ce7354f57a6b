// The CAD queries of a run without a CAD model: refused (ierr 1), nothing written.
#include "cad/vardoa_cad.hpp"

#include <gtest/gtest.h>

#include "fixtures/capture.hpp"
#include "support/vardoa_msh.hpp"

TEST(CadQueries, EndParametersWithoutAModelWriteNothingAndRefuse) {
  msh mesh;
  mesh.self = &mesh;
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, tdir[2] = {0.2, 0.4};
  for (msh* m : {static_cast<msh*>(nullptr), &mesh})
    for (int iline : {0, 1, 7}) {
      double t1 = -5.0, t2 = -6.0;
      int32_t ierr = -1;
      const std::string out = capture::output_of([&] { cad_uendpoints_(m, iline, a, t1, b, t2, tdir, ierr); });
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(t1, -5.0);
      EXPECT_EQ(t2, -6.0);
      EXPECT_EQ(out, "");
    }
}
