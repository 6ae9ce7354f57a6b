// The heights of the layers from the spacing settings.
#include "kernel/layers/am_blsub.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"

// Runs the spacing settings of each row through getlaysiz_ and compares the heights it writes, and
// the total it prints, with a worked table. The settings go in through the integer and real option
// arrays; a value of -1 stands for a setting not given. Both arrays are made anew for each row, so
// no setting carries over to the next.
TEST(LayerHeights, SpacingLawTable) {
  struct Case {
    const char* what;
    int n, fixed;
    double ds, g, acc, gmax;
    std::vector<double> h;
  };
  // In the accelerated row the growth rate is 1.1, then 1.1 * 1.5 = 1.65, then 2.475 cut to the
  // maximum 2.0, hence 1, 1.1, 1.815, 3.63, 7.26.
  const std::vector<Case> cases = {
      {"geometric", 4, 1, 1e-3, 1.2, -1.0, -1.0, {1e-3, 1.2e-3, 1.44e-3, 1.728e-3}},
      {"accelerated up to the maximum", 5, 1, 1.0, 1.1, 1.5, 2.0, {1, 1.1, 1.815, 3.63, 7.26}},
      {"fixed 0 acts as 1", 3, 0, 1.0, 2.0, -1.0, -1.0, {1, 2, 4}},
      {"more fixed layers than layers", 2, 5, 0.5, 2.0, -1.0, -1.0, {0.5, 0.5}},
      {"acceleration 1.0 becomes 1.05", 4, 1, 1.0, 2.0, 1.0, 3.0, {1, 2, 4.2, 9.261}},
      {"maximum below the growth rate is raised", 3, 1, 1.0, 1.5, -1.0, 1.2, {1, 1.5, 2.25}},
      {"no growth rate given: the default 1.2", 3, 1, 1.0, -1.0, -1.0, -1.0, {1, 1.2, 1.44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> iopt(501, 0);
    // The heights start at -7, a value no row expects, so an entry left unwritten or written past
    // the last layer shows.
    std::vector<double> dopt(501, 0.0), h(101, -7.0);
    at(iopt.data(), Iopt::boundary_layer_count) = c.n;
    at(iopt.data(), Iopt::boundary_layer_fixed) = c.fixed;
    at(dopt.data(), Dopt::bl_initial_spacing) = c.ds;
    at(dopt.data(), Dopt::bl_growth) = c.g;
    at(dopt.data(), Dopt::bl_acceleration) = c.acc;
    at(dopt.data(), Dopt::bl_max_growth) = c.gmax;
    const std::string out = capture::output_of(
        [&] { getlaysiz_(0, Vec1<const int>(iopt.data()), Vec1<const double>(dopt.data()), 0, Vec1<double>(h.data())); });
    double total = 0;
    for (std::size_t k = 0; k < c.h.size(); ++k) {
      EXPECT_NEAR(h[k], c.h[k], 1e-12 * c.h[k]) << "layer " << k + 1;
      total += c.h[k];
    }
    EXPECT_EQ(h[c.h.size()], -7.0);  // nothing written past layer n
    EXPECT_TRUE(capture::has(out, "--- (V) Boundary layer parameters : ")) << out;
    EXPECT_TRUE(capture::has(out, "        Total height         ")) << out;
    const std::size_t at_total = out.find("Total height");
    // The offset 21 skips the 12 characters of the label and the 9 blanks after it, so it must
    // follow the printed format.
    EXPECT_NEAR(std::stod(out.substr(at_total + 21)), total, 1e-9 * total);
  }
}
