// What the runs of the curved road share in their tests: the graded layer metric along a circle,
// the curved mesh read back and measured, and the holed squares made by gmsh.
#pragma once

#include <functional>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pkrun_test {

// A graded metric: a thin layer along the circle of radius r about (0.5, 0.5), of normal size
// hn + g d at distance d from the circle (at most ht) and tangential size ht.
struct LayerMetric {
  double r, hn, g, ht;
  // m11, m12, m22 at (x, y)
  void at(double x, double y, double* m) const {
    const double dx = x - 0.5, dy = y - 0.5, rho = std::hypot(dx, dy);
    const double c = rho > 0 ? dx / rho : 1.0, s = rho > 0 ? dy / rho : 0.0;
    const double h = std::min(ht, hn + g * std::abs(rho - r));
    const double ln = 1 / (h * h), lt = 1 / (ht * ht);
    m[0] = ln * c * c + lt * s * s, m[1] = (ln - lt) * c * s, m[2] = ln * s * s + lt * c * c;
  }
};

// What "cunit.meshb" holds, checked by the shared check of written meshes (positive Jacobians,
// neighbours sharing their node, no edge on three triangles, the open edges listed) and measured:
// the P2 area, the worst corner Jacobian ratio Jmin/Jmax and the open edges against the edges written.
struct CurvedFile {
  std::int64_t ntri = 0, nedge = 0, vdim = 0;
  double area = 0.0, worst_ratio = 1.0;
  int open = 0;
  std::vector<double> x;  // 3 per vertex
  std::vector<std::pair<int, int>> open_edges;  // vertex pairs, with their node in open_nodes
  std::vector<int> open_nodes;
};

// The layer metric lm at the vertices pts, written as "<name>.sol".
void write_layer_metric(const std::string& name, const std::vector<std::pair<double, double>>& pts, double r,
                        double hn, double g, double ht);
// The metric m11, m12, m22 at (x, y).
using MetricAt = std::function<void(double, double, double*)>;
double measured_unit_share(const std::string& name, const MetricAt& metric);
double measured_unit_share(const std::string& name, const LayerMetric& lm);
CurvedFile read_curved(const std::string& name);
std::vector<std::pair<double, double>> write_holed_square(const std::string& name, double lc = 0.05, double ring = 0.0);
std::vector<std::pair<double, double>> write_holed_plate_model(const std::string& name, double lc = 0.05, double ring = 0.0,
                                                               int hole = 0, double side = 1.0);

// What the run put on the hole of a holed square (the circle of radius 0.2 about (0.5, 0.5)): its
// open edges within 0.3 of the centre (the square's sides lie at least 0.5 from it, so that a point
// astray from the circle is counted, not dropped), the vertices among their ends that are not the
// input's `in`, and the worst distance from the circle of those vertices and of the edges' mid-edge
// nodes.
struct HoleFit {
  int edges = 0, fresh = 0;
  double worst = 0.0;
};
HoleFit hole_fit(const CurvedFile& c, const std::vector<std::pair<double, double>>& in);
// gmsh's planar mesh "<name>_3d.mesh" written back in dimension 2 as "<name>.mesh" (with `edges`,
// its edges and their references); returns the vertices.
std::vector<std::pair<double, double>> write_planar_copy(const std::string& name, bool edges);

}  // namespace pkrun_test
