// The geometry the program keeps on models made in the test with Gmsh, measured from the written
// meshes against the analytic shapes, every point it writes on them counted: walls faceted a few
// times round their smallest circle without a model (tori of two to four times their tube's radius
// cut out of a box, whose inner halves are saddle-shaped, bent pipes, a bore through a box,
// ellipsoids turned off the mesh axes), which the run keeps or says it cannot, and the rims of such
// walls; a lens-shaped hole whose two arcs meet at a right angle, in 2-D and as the rims of a prism
// in 3-D; an ellipsoid faceted coarser than its curvature radius; a sphere under the chord
// tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/ellipsoid_box.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace kept_geometry {

using fixtures::run_vardo;
using P3 = std::array<double, 3>;

bool have_gmsh() { return std::system("command -v gmsh > /dev/null 2>&1") == 0; }

// The last lines of a run's output, for the failure messages.
std::string tail(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

// Gmsh's mesh of `geo` in dimension `dim` (2 or 3), written back as "<name>.mesh" without the
// model's curves and points: vertices, the elements of the dimension and their boundary, in the
// file's dimension `dim` (a planar mesh keeps x and y). The curves of a 2-D mesh are kept as its
// boundary edges with their references. With `surface`, a mesh of dimension 2 is a surface in
// space: its vertices and triangles with their references, in a file of dimension 3. False when
// gmsh fails. With `map`, a 3-D mesh's vertices are moved by it; with `keep`, a 3-D mesh keeps the
// edges of gmsh's curves whose ends `keep` accepts, as lines of the input.
bool gmsh_mesh(const std::string& name, const std::string& geo, int dim, bool surface = false,
               const std::function<P3(const P3&)>& map = nullptr,
               const std::function<bool(const P3&, const P3&)>& keep = nullptr) {
  std::ofstream(name + ".geo") << geo;
  const std::string cmd = "gmsh -" + std::to_string(dim) + " -format mesh " + name + ".geo -o " + name +
                          "_gmsh.mesh > " + name + "_gmsh.log 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  const auto v = readers::read_kwd(name + "_gmsh.mesh", GmfVertices);
  const auto e = readers::read_kwd(name + "_gmsh.mesh", GmfEdges);
  const auto t = readers::read_kwd(name + "_gmsh.mesh", GmfTriangles);
  const auto k = readers::read_kwd(name + "_gmsh.mesh", GmfTetrahedra);
  if (v.count < 4 || t.count < 2 || (dim == 3 && k.count < 1)) return false;
  std::ofstream f(name + ".mesh");
  f.precision(17);
  if (surface) {
    f << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << v.count << "\n";
    for (const auto& r : v.reals) f << r[0] << " " << r[1] << " " << r[2] << " 1\n";
    f << "Triangles\n" << t.count << "\n";
    for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << "\n";
    f << "End\n";
    return true;
  }
  f << "MeshVersionFormatted 2\nDimension " << dim << "\nVertices\n" << v.count << "\n";
  std::vector<P3> x;
  for (const auto& r : v.reals) {
    x.push_back(dim == 3 && map ? map(P3{r[0], r[1], r[2]}) : P3{r[0], r[1], r[2]});
    f << x.back()[0] << " " << x.back()[1];
    if (dim == 3) f << " " << x.back()[2];
    f << " 1\n";
  }
  if (dim == 3 && keep) {
    std::vector<std::vector<int>> kept;
    for (const auto& l : e.ints)
      if (keep(x[std::size_t(l[0] - 1)], x[std::size_t(l[1] - 1)])) kept.push_back({int(l[0]), int(l[1]), int(l[2])});
    f << "Edges\n" << kept.size() << "\n";
    for (const auto& l : kept) f << l[0] << " " << l[1] << " " << l[2] << "\n";
  }
  if (dim == 2) {
    f << "Edges\n" << e.count << "\n";
    for (const auto& l : e.ints) f << l[0] << " " << l[1] << " " << l[2] << "\n";
    f << "Triangles\n" << t.count << "\n";
    for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " 1\n";
  } else {
    f << "Tetrahedra\n" << k.count << "\n";
    for (const auto& l : k.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << " 1\n";
    f << "Triangles\n" << t.count << "\n";
    for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << "\n";
  }
  f << "End\n";
  return true;
}

// The reference of the boundary faces of m whose vertices all lie within 1e-6 of the surface
// `off` measures (0 when none, -1 when two references do).
int ref_on(const valid::Mesh& m, const std::function<double(const P3&)>& off) {
  int ref = 0;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    bool on = true;
    for (const int v : m.faces[f]) on = on && off(m.X(v)) < 1e-6;
    if (!on) continue;
    if (ref != 0 && ref != m.face_ref[f]) return -1;
    ref = m.face_ref[f];
  }
  return ref;
}

// The vertices of the faces of reference `ref`.
std::set<int> points_of(const valid::Mesh& m, int ref) {
  std::set<int> pts;
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    if (m.face_ref[f] == ref) pts.insert(m.faces[f].begin(), m.faces[f].end());
  return pts;
}

// How far the points `pts` of m lie from a surface: the farthest, how many farther than `tol`.
struct Off {
  std::size_t points = 0;
  int far = 0;
  double worst = 0.0;
};
Off measure(const valid::Mesh& m, const std::set<int>& pts, const std::function<double(const P3&)>& off, double tol) {
  Off o;
  o.points = pts.size();
  for (const int v : pts) {
    const double d = off(m.X(v));
    o.worst = std::max(o.worst, d);
    o.far += d > tol;
  }
  return o;
}

// The written line edges with both ends among `pts`.
int edges_among(const valid::Mesh& m, const std::set<int>& pts) {
  int n = 0;
  for (const auto& e : m.edges) n += pts.count(e[0]) != 0 && pts.count(e[1]) != 0;
  return n;
}

// ---- the torus: major radius 0.8 about the z axis, tube radius 0.25

constexpr double kTorusR = 0.8, kTube = 0.25;
double off_torus(const P3& p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - kTorusR, p[2]) - kTube); }

// ---- the lens: the arcs through (0.5 -+ kLensA, 0.5) about (0.5, 0.5 -+ kLensA), meeting at a
// right angle at its two tips, each arc cut into 4 edges

constexpr double kLensA = 0.15;
const double kLensR = kLensA * std::sqrt(2.0);
// The sag of a chord of 22.5 degrees of an arc.
const double kLensSag = kLensR * (1.0 - std::cos(M_PI / 16.0));

// The distance of (x, y) to the lens's boundary.
double off_lens(double x, double y) {
  double best = 1e30;
  for (const double s : {1.0, -1.0}) {
    // the arc about (0.5, 0.5 - s a) on the side s (y - 0.5) >= 0
    const double cx = 0.5, cy = 0.5 - s * kLensA;
    const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
    if (r > 0.0 && s * dy / r >= std::cos(M_PI / 4.0)) best = std::min(best, std::fabs(r - kLensR));
    for (const double tx : {0.5 - kLensA, 0.5 + kLensA}) best = std::min(best, std::hypot(x - tx, y - 0.5));
  }
  return best;
}

// The lens's geometry commands for Gmsh's built-in kernel, its arcs as curves 5 and 6 and the tips
// as points 5 and 6.
std::string lens_curves() {
  std::ostringstream g;
  g << "a = " << kLensA << ";\n"
    << "Point(5) = {0.5 - a, 0.5, 0, 1}; Point(6) = {0.5 + a, 0.5, 0, 1};\n"
       "Point(7) = {0.5, 0.5 - a, 0, 1}; Point(8) = {0.5, 0.5 + a, 0, 1};\n"
       "Circle(5) = {6, 7, 5}; Circle(6) = {5, 8, 6};\nTransfinite Curve{5, 6} = 5;\n";
  return g.str();
}


// ---- walls faceted a few times round their smallest circle, without a model

// The facet count round a wall's smallest circle from which the run keeps every such wall (the
// README's figure): no feature edge inside it and every point within 0.5 % of that circle's radius.
// Coarser, it keeps the wall or says in one line that it took the facets' own folds for ridges.
constexpr double kKeptFacets = 16.0;

// A wall of a model made with Gmsh: its mesh's name, the model, the distance to the true wall, the
// radius of its smallest circle (the distances' unit) and the facets round it, the distance of a
// point of a rim line to its circle (null without rims; negative off the rims' planes) and the
// options of the run besides -in and -out.
struct CoarseWall {
  std::string name;
  std::string geo;
  std::function<double(const P3&)> off;
  double radius = 0.0;
  double facets = 0.0;
  std::function<double(const P3&)> rim;
  std::string options;
  // the move of gmsh's vertices onto the wall, and the gmsh curves kept as lines (null: none)
  std::function<P3(const P3&)> map = nullptr;
  std::function<bool(const P3&, const P3&)> lines = nullptr;
};

// The size of the facets that cut a circle of radius r into n.
double facet_size(double r, double n) { return 2.0 * M_PI * r / n; }

std::string mesh_size(double h) {
  std::ostringstream g;
  g << "Mesh.CharacteristicLengthMax = " << h << ";\nMesh.MeshSizeFromCurvature = 0;\n"
    << "MeshSize{ PointsOf{ Volume{:}; } } = " << h << ";\n";
  return g.str();
}

// The box about the z axis less the torus of tube radius r and ring radius `ratio` r, faceted n
// times round the tube, refined to a third of r.
CoarseWall torus_wall(double ratio, double n, double r = 0.3) {
  const double R = ratio * r, b = R + r + 0.15;
  std::ostringstream g;
  g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {" << -b << ", " << -b << ", " << -(r + 0.1) << ", " << 2 * b << ", "
    << 2 * b << ", " << 2 * r + 0.2 << "};\nTorus(2) = {0, 0, 0, " << R << ", " << r << "};\n"
    << "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
    << mesh_size(facet_size(r, n));
  std::ostringstream name;
  name << "torus_" << ratio << "_" << n;
  const auto off = [R, r](const P3& p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - R, p[2]) - r); };
  std::ostringstream o;
  o << "-hmax " << r / 3.0;
  return {name.str(), g.str(), off, r, n, nullptr, o.str()};
}

// The inside of a pipe of radius r bent by a right angle round the z axis at `ratio` r, its ends in
// the planes y = 0 and x = 0, faceted n times round it, refined to a third of r.
CoarseWall pipe_wall(double ratio, double n, const std::string& extra = "", double r = 0.3) {
  const double R = ratio * r;
  std::ostringstream g;
  g << "SetFactory(\"OpenCASCADE\");\nTorus(1) = {0, 0, 0, " << R << ", " << r << ", Pi / 2};\n"
    << mesh_size(facet_size(r, n));
  std::ostringstream name;
  name << "pipe_" << ratio << "_" << n;
  const auto off = [R, r](const P3& p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - R, p[2]) - r); };
  const auto rim = [R, r](const P3& p) {
    if (std::fabs(p[1]) < 1e-9 && p[0] > 0.0) return std::fabs(std::hypot(p[0] - R, p[2]) - r);
    if (std::fabs(p[0]) < 1e-9 && p[1] > 0.0) return std::fabs(std::hypot(p[1] - R, p[2]) - r);
    return -1.0;
  };
  std::ostringstream o;
  o << "-hmax " << r / 3.0 << extra;
  return {name.str(), g.str(), off, r, n, rim, o.str()};
}

// The box [0, 1]^2 x [0, 0.6] less the bore of radius r about the vertical through (0.5, 0.5),
// faceted n times round it, refined to a third of r.
CoarseWall bore_wall(double n, const std::string& extra = "", double r = 0.25) {
  std::ostringstream g;
  g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 0.6};\nCylinder(2) = {0.5, 0.5, -0.1, 0, 0, 0.8, " << r
    << "};\nBooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
    << mesh_size(facet_size(r, n));
  std::ostringstream name;
  name << "bore_" << n;
  const auto off = [r](const P3& p) { return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5) - r); };
  const auto rim = [r](const P3& p) {
    if (std::fmin(std::fabs(p[2]), std::fabs(p[2] - 0.6)) > 1e-9) return -1.0;
    return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5) - r);
  };
  std::ostringstream o;
  o << "-hmax " << r / 3.0 << extra;
  return {name.str(), g.str(), off, r, n, rim, o.str()};
}

// The solid cylinder of radius r and height 0.8 about the vertical through (0.5, 0.5), faceted n
// times round it, refined to a third of r: its wall meets its flat ends at right angles.
CoarseWall cylinder_wall(double n, double r = 0.25) {
  std::ostringstream g;
  g << "SetFactory(\"OpenCASCADE\");\nCylinder(1) = {0.5, 0.5, 0, 0, 0, 0.8, " << r << "};\n"
    << mesh_size(facet_size(r, n));
  std::ostringstream name;
  name << "cylinder_" << n;
  const auto off = [r](const P3& p) { return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5) - r); };
  std::ostringstream o;
  o << "-hmax " << r / 3.0;
  return {name.str(), g.str(), off, r, n, nullptr, o.str()};
}

// ---- wavy walls: the top of the box [0, 1]^2 x [-0.2, 0] moved to z = f(x, y), its vertices below
// by the share of their height, for an egg crate f = A sin(K x) sin(K y) (crests, hollows and
// saddles between) or a wave f = A sin(K x), A = 0.03 and K = 4 pi; turned or not about the axis
// (1, 2, 3) by 0.4 radians. Either's smallest curvature radius, 1 / (A K^2), is that of its crests
// (and of the egg crate's saddles).

constexpr double kWaveA = 0.03, kWaveK = 4.0 * M_PI, kWaveBottom = -0.2;
const double kWaveRadius = 1.0 / (kWaveA * kWaveK * kWaveK);

// x turned about (1, 2, 3) by `angle` radians.
P3 wave_turn(const P3& x, double angle) {
  const double l = std::sqrt(14.0), u[3] = {1.0 / l, 2.0 / l, 3.0 / l}, c = std::cos(angle), s = std::sin(angle);
  const double d = u[0] * x[0] + u[1] * x[1] + u[2] * x[2];
  const double ux[3] = {u[1] * x[2] - u[2] * x[1], u[2] * x[0] - u[0] * x[2], u[0] * x[1] - u[1] * x[0]};
  P3 y;
  for (int k = 0; k < 3; ++k) y[k] = x[k] * c + ux[k] * s + u[k] * d * (1.0 - c);
  return y;
}

// The height of the wave or the egg crate at (x, y) and its two slopes.
void wave_height(bool egg, double x, double y, double& f, double& fx, double& fy) {
  const double sx = std::sin(kWaveK * x), cx = std::cos(kWaveK * x);
  const double sy = egg ? std::sin(kWaveK * y) : 1.0, cy = egg ? std::cos(kWaveK * y) : 0.0;
  f = kWaveA * sx * sy;
  fx = kWaveA * kWaveK * cx * sy;
  fy = kWaveA * kWaveK * sx * cy;
}

// The distance of p to the wall: the foot by Gauss-Newton steps from the point above p.
double off_wave(bool egg, double angle, const P3& p) {
  const P3 x = wave_turn(p, -angle);
  double u = x[0], v = x[1], f = 0, fu = 0, fv = 0;
  for (int it = 0; it < 40; ++it) {
    wave_height(egg, u, v, f, fu, fv);
    const double gu = (u - x[0]) + (f - x[2]) * fu, gv = (v - x[1]) + (f - x[2]) * fv;
    const double a11 = 1.0 + fu * fu, a22 = 1.0 + fv * fv, a12 = fu * fv, det = a11 * a22 - a12 * a12;
    const double du = -(a22 * gu - a12 * gv) / det, dv = -(a11 * gv - a12 * gu) / det;
    u += du;
    v += dv;
    if (std::fabs(du) + std::fabs(dv) < 1e-14) break;
  }
  wave_height(egg, u, v, f, fu, fv);
  return std::hypot(u - x[0], v - x[1], f - x[2]);
}

// The egg crate or the wave faceted n times round its smallest curvature circle (n / (4 K
// radius) facets a period, 3 to 6 for n from 8 to 16), turned by `angle`, refined to a third of
// that radius.
CoarseWall wave_wall(bool egg, double n, double angle) {
  std::ostringstream g;
  g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, " << kWaveBottom << ", 1, 1, " << -kWaveBottom << "};\n"
    << mesh_size(facet_size(kWaveRadius, n));
  std::ostringstream name;
  name << (egg ? "egg_" : "wave_") << n << "_" << angle;
  const auto off = [egg, angle](const P3& p) { return off_wave(egg, angle, p); };
  const auto map = [egg, angle](const P3& p) {
    double f = 0, fx = 0, fy = 0;
    wave_height(egg, p[0], p[1], f, fx, fy);
    return wave_turn({p[0], p[1], p[2] + f * (p[2] - kWaveBottom) / -kWaveBottom}, angle);
  };
  std::ostringstream o;
  o << "-hmax " << kWaveRadius / 3.0;
  CoarseWall w{name.str(), g.str(), off, kWaveRadius, n, nullptr, o.str()};
  w.map = map;
  return w;
}

// What the run said of a wall faceted too coarsely for its fits ("WALL ref IS FACETED TOO COARSELY
// ...: n EDGES TAKEN AS RIDGES AND k KEPT SMOOTH ..."), 0 and 0 when it said nothing of it; and the
// ridges it added in all.
struct Said {
  int coarse = 0;  // edges taken as ridges
  int kept = 0;    // kept smooth on fits that do not hold their points
  int ridges = 0;
  int rdg_tol = 0;  // the ridge angle the line advises (0: none)
  bool any() const { return coarse > 0 || kept > 0; }
};
Said said_of(const std::string& out, int ref) {
  Said s;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int r = 0;
    long long added = 0;
    const std::size_t at = line.find("WALL "), counts = line.find("CREASE: ");
    if (line.find("## WARNING: AM_ADDRIDGE:") != std::string::npos && at != std::string::npos &&
        counts != std::string::npos && std::sscanf(line.c_str() + at, "WALL %d IS FACETED TOO COARSELY", &r) == 1 &&
        r == ref)
    {
      std::sscanf(line.c_str() + counts, "CREASE: %d EDGES TAKEN AS RIDGES AND %d KEPT SMOOTH", &s.coarse, &s.kept);
      const std::size_t tol = line.find("-rdg-tol ");
      if (tol != std::string::npos) std::sscanf(line.c_str() + tol, "-rdg-tol %d", &s.rdg_tol);
    }
    if (std::sscanf(line.c_str(), "  Ridge detection : %lld edges added", &added) == 1) s.ridges = int(added);
  }
  return s;
}

// The written line edges inside the wall of reference `ref`: between two of its faces.
int feature_edges_inside(const valid::Mesh& m, int ref) {
  std::map<std::pair<int, int>, int> faces;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    if (m.face_ref[f] != ref) continue;
    const auto& v = m.faces[f];
    for (std::size_t j = 0; j < v.size(); ++j)
      ++faces[{std::min(v[j], v[(j + 1) % v.size()]), std::max(v[j], v[(j + 1) % v.size()])}];
  }
  int n = 0;
  for (const auto& e : m.edges) {
    const auto it = faces.find({std::min(e[0], e[1]), std::max(e[0], e[1])});
    n += it != faces.end() && it->second == 2;
  }
  return n;
}

// What a run kept of a wall, measured from its written mesh.
struct Kept {
  Off off;       // its points against 0.5 % of the radius
  int feature = 0;
  Off rim;       // its rim points against 0.5 % of the radius
  Off beside;    // its points within half the radius of a rim point, against 1 % of the radius
  Off away;      // its other points, against 1 % of the radius
  Said said;
  bool clean() const { return off.far == 0 && feature == 0; }
};

// Meshes the wall with Gmsh, runs the program on it and measures the written mesh; the wall's
// reference in `ref` (0 when the mesh could not be made or read).
Kept run_wall(const CoarseWall& w, int& ref) {
  Kept k;
  ref = 0;
  if (!gmsh_mesh(w.name, w.geo, 3, false, w.map, w.lines)) {
    ADD_FAILURE() << w.name << ": gmsh fails";
    return k;
  }
  ref = ref_on(valid::read(w.name + ".mesh"), w.off);
  EXPECT_GT(ref, 0) << w.name;
  const std::string out = w.name + ".o.mesh";
  const auto r = run_vardo("-in " + w.name + ".mesh -out " + out + " " + w.options);
  EXPECT_EQ(r.status, 0) << w.name << tail(r.out);
  if (r.status != 0 || ref <= 0) {
    ref = 0;
    return k;
  }
  const valid::Mesh m = valid::read(out);
  k.off = measure(m, points_of(m, ref), w.off, 0.005 * w.radius);
  k.feature = feature_edges_inside(m, ref);
  k.said = said_of(r.out, ref);
  if (w.rim) {
    std::vector<P3> rims;
    for (const auto& e : m.edges)
      for (const int v : {e[0], e[1]}) {
        const double d = w.rim(m.X(v));
        if (d < 0.0 || w.off(m.X(v)) > 0.3 * w.radius) continue;
        ++k.rim.points;
        k.rim.worst = std::max(k.rim.worst, d);
        k.rim.far += d > 0.005 * w.radius;
        rims.push_back(m.X(v));
      }
    std::set<int> beside, away;
    for (const int v : points_of(m, ref)) {
      bool near = false;
      for (const P3& x : rims)
        near = near || std::hypot(m.X(v)[0] - x[0], m.X(v)[1] - x[1], m.X(v)[2] - x[2]) < 0.5 * w.radius;
      (near ? beside : away).insert(v);
    }
    k.beside = measure(m, beside, w.off, 0.01 * w.radius);
    k.away = measure(m, away, w.off, 0.01 * w.radius);
  }
  std::printf("  %s (%s): %zu wall points, %d beyond 0.5 %%, worst %.2f %%, %d feature edges inside; %s\n",
              w.name.c_str(), w.options.c_str(), k.off.points, k.off.far, 100.0 * k.off.worst / w.radius, k.feature,
              k.said.any() ? ("said: " + std::to_string(k.said.coarse) + " ridges, " + std::to_string(k.said.kept) +
                              " kept smooth").c_str()
                           : "nothing said");
  return k;
}

// The rule of the coarse walls: from kKeptFacets round the smallest circle the wall is kept and no
// ridge said of it (a few edges kept smooth on the fits' word may be); coarser, it is kept, or the
// run says so in its line, naming the wall with no more ridges than it added. What was kept, and the wall's reference in `wall_ref` (0
// when the run or its mesh failed).
Kept expect_kept_or_said(const CoarseWall& w, int* wall_ref = nullptr) {
  SCOPED_TRACE(w.name + " " + w.options);
  int ref = 0;
  const Kept k = run_wall(w, ref);
  if (wall_ref != nullptr) *wall_ref = ref;
  if (ref == 0) return k;
  EXPECT_GT(k.off.points, 100u);
  EXPECT_LE(k.said.coarse, k.said.ridges);
  if (w.facets >= kKeptFacets) {
    EXPECT_TRUE(k.clean()) << k.off.far << " points beyond 0.5 %, " << k.feature << " feature edges";
    EXPECT_EQ(k.said.coarse, 0);
  } else {
    EXPECT_TRUE(k.clean() || k.said.any())
        << k.off.far << " points beyond 0.5 %, worst " << 100.0 * k.off.worst / w.radius << " %, " << k.feature
        << " feature edges, and nothing said";
  }
  return k;
}

// ---- regular polygons drawn in a plane

// The vertex k of the regular polygon of n sides inscribed in the circle of radius r about the
// origin, its vertex 0 at the angle `turn`.
std::array<double, 2> polygon_vertex(int n, double r, double turn, int k) {
  const double a = turn + 2.0 * M_PI * k / n;
  return {r * std::cos(a), r * std::sin(a)};
}

// The distance of (x, y) to the sides of that polygon.
double off_polygon(double x, double y, int n, double r, double turn) {
  double best = 1e30;
  for (int k = 0; k < n; ++k) {
    const auto a = polygon_vertex(n, r, turn, k), b = polygon_vertex(n, r, turn, k + 1);
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double t = std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    best = std::min(best, std::hypot(x - a[0] - t * dx, y - a[1] - t * dy));
  }
  return best;
}

// The polygon's geometry for Gmsh: its vertices as points 101.., its sides as curves 101.. (each
// one edge of the mesh: a line of its own, as Gmsh writes it), their loop as curve loop 101.
std::string polygon_curves(int n, double r, double turn) {
  std::ostringstream g;
  g.precision(17);
  for (int k = 0; k < n; ++k) {
    const auto p = polygon_vertex(n, r, turn, k);
    g << "Point(" << 101 + k << ") = {" << p[0] << ", " << p[1] << ", 0, 10};\n";
  }
  for (int k = 0; k < n; ++k) g << "Line(" << 101 + k << ") = {" << 101 + k << ", " << 101 + (k + 1) % n << "};\n";
  g << "Transfinite Curve{101:" << 100 + n << "} = 2;\nCurve Loop(101) = {101:" << 100 + n << "};\n";
  return g.str();
}

// The written line points of m in the plane z = 0 within `reach` of the origin and their largest
// distance to the polygon's sides; how many of the polygon's vertices are among them.
struct Sides {
  std::size_t points = 0;
  double worst = 0.0;
  int vertices = 0;
};
Sides sides_of(const valid::Mesh& m, int n, double r, double turn, double reach) {
  std::set<int> pts;
  for (std::size_t i = 0; i < m.edges.size(); ++i) {
    const auto& e = m.edges[i];
    const int node = i < m.edge_node.size() ? m.edge_node[i] : 0;
    for (const int v : {e[0], e[1], node})
      if (v > 0 && std::fabs(m.X(v)[2]) < 1e-9 && std::hypot(m.X(v)[0], m.X(v)[1]) < reach) pts.insert(v);
  }
  Sides s;
  s.points = pts.size();
  for (const int v : pts) s.worst = std::max(s.worst, off_polygon(m.X(v)[0], m.X(v)[1], n, r, turn));
  for (int k = 0; k < n; ++k) {
    const auto c = polygon_vertex(n, r, turn, k);
    bool found = false;
    for (const int v : pts) found = found || std::hypot(m.X(v)[0] - c[0], m.X(v)[1] - c[1]) < 1e-12;
    s.vertices += found;
  }
  return s;
}

}  // namespace kept_geometry

using namespace kept_geometry;

// Tori cut out of a box without a model, of ring radii two to four times their tube's, faceted 8
// to 16 times round the tube and refined to a third of its radius (one finer): from 16 facets the wall is
// kept (no feature edge inside it, every point within 0.5 % of the tube's radius) and nothing is
// said of it; coarser, it is kept or the run says in one line that it took the facets' own folds for
// ridges. The inner half of a torus is saddle-shaped, and its curvature changes across a few
// facets; at 8 facets the ridge detection took up to 274 edges of the wall for ridges, with points
// beside them up to 12.6 % off, and said nothing.
TEST(KeptGeometry, CoarseToriAreKeptOrSaid) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_coarse_tori");
  ASSERT_TRUE(dir.ok());
  // instrumented, the coarsest rows and one kept
  expect_kept_or_said(torus_wall(2.0, 8));
  if (!vardo_test_sanitized()) expect_kept_or_said(torus_wall(2.0, 12));
  expect_kept_or_said(torus_wall(2.0, 16));
  expect_kept_or_said(torus_wall(4.0, 8));
  if (vardo_test_sanitized()) return;
  expect_kept_or_said(torus_wall(4.0, 16));
  // the facet counts between, of every ratio: at 9 to 14 facets the wall gains 2 to 176 ridge edges
  // and points up to 9.8 % off, or is kept (R/r 3 from 13 facets, R/r 4 from 11)
  for (const auto& [ratio, n] : std::vector<std::pair<double, double>>{
           {2.0, 9}, {2.0, 14}, {3.0, 11}, {3.0, 13}, {4.0, 10}})
    expect_kept_or_said(torus_wall(ratio, n));
  // finer than a third of the tube: the ridges taken on the input's facets are cut into more edges
  CoarseWall fine = torus_wall(3.0, 10);
  fine.options = "-hmax 0.05";
  expect_kept_or_said(fine);
}

// The torus of ring radius 0.8 and tube radius 0.25 cut out of a box, at 12.1 facets round its tube
// (0.13) and on two meshes 4 and 13 % coarser, refined to 0.08 over two cycles, the first output
// read back: the wall is kept or said in each cycle, and at 16 facets kept in both. The ridge
// detection took the folds of the saddle, which no quadric holds, for ridges: 54 feature edges on
// the wall at 12.1 facets, and 5 new points beside them up to 1.31 % off, left on the input's
// facets; once the rule of the fits held there, the meshes 4 to 13 % coarser still gained 2 to 34
// ridge edges and points 1.0 to 2.2 % off without a word.
TEST(KeptGeometry, TorusInABoxKeepsItsSaddleSmoothOrSaysSo) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_torus");
  ASSERT_TRUE(dir.ok());
  const double tube = 0.25, n12 = 2.0 * M_PI * tube / 0.13;
  // instrumented, the mesh of 12.1 facets and the coarsest
  const std::vector<double> facets =
      vardo_test_sanitized() ? std::vector<double>{n12, n12 / 1.13} : std::vector<double>{n12, n12 / 1.04, n12 / 1.13, 16.0};
  for (const double n : facets) {
    CoarseWall w = torus_wall(0.8 / tube, n, tube);
    w.options = "-hmax 0.08";
    int ref = 0;
    const Kept first = expect_kept_or_said(w, &ref);
    // the second cycle reads the first's output: a wall the first cycle kept stays kept (one it
    // said it could not keep carries its ridges as the input's lines)
    if (ref == 0 || !first.clean()) continue;
    SCOPED_TRACE(w.name + ": second cycle");
    const auto r = run_vardo("-in " + w.name + ".o.mesh -out torus2.mesh " + w.options);
    ASSERT_EQ(r.status, 0) << tail(r.out);
    valid::expect_valid("torus2.mesh");
    const valid::Mesh m = valid::read("torus2.mesh");
    const Off o = measure(m, points_of(m, ref), w.off, 0.005 * tube);
    const int feature = feature_edges_inside(m, ref);
    std::printf("  second cycle: %zu wall points, %d beyond 0.5 %%, worst %.2f %%, %d feature edges inside\n", o.points,
                o.far, 100.0 * o.worst / tube, feature);
    EXPECT_GT(o.points, 500u);
    EXPECT_TRUE((o.far == 0 && feature == 0) || (n < kKeptFacets && said_of(r.out, ref).any()));
  }
}

// Bent pipes (ring radii two and three times the pipe's), a bore through a box and a solid
// cylinder, its wall meeting its flat ends, without a model, faceted 8 to 16 times round their
// circle and refined to a third of its radius (two pipes to a sixth): kept from 16 facets, kept or
// said coarser. At 8 and 10 facets the pipes took 9 to 24 edges of their walls for
// ridges, with points up to 13.5 % off, and the bore 16 at 8 facets, and nothing was said.
TEST(KeptGeometry, CoarsePipesAndBoresAreKeptOrSaid) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_coarse_pipes");
  ASSERT_TRUE(dir.ok());
  const std::vector<double> facets = vardo_test_sanitized() ? std::vector<double>{8, 16} : std::vector<double>{8, 12, 16};
  for (const double n : facets) {
    expect_kept_or_said(pipe_wall(2.0, n));
    expect_kept_or_said(bore_wall(n));
  }
  if (vardo_test_sanitized()) return;
  expect_kept_or_said(pipe_wall(3.0, 10));
  // the facet counts between, and finer than a third of the radius
  for (const double n : {9.0, 11.0}) {
    expect_kept_or_said(pipe_wall(2.0, n));
    expect_kept_or_said(pipe_wall(3.0, n));
    expect_kept_or_said(bore_wall(n + 1.0));
  }
  for (const double n : {8.0, 12.0}) {
    CoarseWall fine = pipe_wall(3.0, n);
    fine.options = "-hmax 0.05";
    expect_kept_or_said(fine);
  }
  // a solid cylinder's wall meeting its flat ends at right angles: at 8 facets round it the wall
  // gains 34 ridge edges and corners (the line says so), from 10 facets none
  for (const double n : {8.0, 10.0, 12.0}) expect_kept_or_said(cylinder_wall(n));
}

// The rims of a bore and of a bent pipe faceted 8 and 9 times round their circle, run without
// surface ridges as the coarse walls' line advises: every point of the rim lines lies on its circle
// within 0.5 % of its radius, the points of the wall within half the radius of a rim lie no
// farther off than 1 % of it or than the wall's other points (the pipe's wall is 1.3 % off at 8
// facets), the wall gains no feature edge and nothing is said. The line turns by 45 and 40 degrees
// at each rim vertex, the corner detection made every one a corner, and the new rim points stayed
// on the chords, 7.61 and 6.03 % off (the chords' middles); once they lay on the circle, the
// wall's points beside the rims, on the support's patches along the rims' chords, were still up to
// 2.5 % off.
TEST(KeptGeometry, CoarseRimsLieOnTheirCircles) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_coarse_rims");
  ASSERT_TRUE(dir.ok());
  for (const double n : {8.0, 9.0})
    for (const CoarseWall& w : {bore_wall(n, " -nosurfridge"), pipe_wall(3.0, n, " -nosurfridge")}) {
      SCOPED_TRACE(w.name);
      int ref = 0;
      const Kept k = run_wall(w, ref);
      if (ref == 0) continue;
      std::printf("  %s rims: %zu points, %d beyond 0.5 %%, worst %.2f %%; the wall beside them %zu points, worst "
                  "%.2f %%, away from them worst %.2f %%\n",
                  w.name.c_str(), k.rim.points, k.rim.far, 100.0 * k.rim.worst / w.radius, k.beside.points,
                  100.0 * k.beside.worst / w.radius, 100.0 * k.away.worst / w.radius);
      EXPECT_GE(k.rim.points, std::size_t(4 * n));
      EXPECT_EQ(k.rim.far, 0);
      EXPECT_GT(k.beside.points, std::size_t(4 * n));
      EXPECT_LE(k.beside.worst, std::max(0.01 * w.radius, k.away.worst));
      EXPECT_EQ(k.feature, 0);
      EXPECT_FALSE(k.said.any());
    }
}

// Wavy walls without a model, an egg crate (crests, hollows and saddles) and a wave (crests and
// troughs), faceted 8 to 14 times round their smallest curvature circle (3 to 5.3 facets a period)
// and refined to a third of its radius, turned and not: each is kept or said in the coarse-wall
// line; where the line says it took ridges, "-nosurfridge" and "-rdg-tol" at the angle it gives,
// which it names, give a wall without a line inside it, its points within 3 % of the radius. Two rows are neither, and are held to
// what they keep, no line inside the wall and nothing said of ridges: the egg crate at 16 facets,
// where no facet folds by the ridge angle, its new points on the cubic patches up to 0.81 % off,
// and the wave at 12, whose few folds past the ridge angle lie next to its rims (where the fits
// take in the box's sides), its rims' points up to 1.05 % off. The line reached walls of one
// curvature sign round a circle only: at 10 to 12 facets the egg crate gained 8 to 12 ridge edges,
// its points up to 3.8 % off, the wave at 8 facets 12 along its crests, 3.5 % off, and the egg
// crate at 12 facets, without a ridge, points 1.3 % off, all without a word.
TEST(KeptGeometry, CoarseWavyWallsAreKeptOrSaid) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_coarse_waves");
  ASSERT_TRUE(dir.ok());
  // instrumented, the unturned walls at 8 and 10 facets and the rows held to what they keep
  const bool light = vardo_test_sanitized();
  for (const bool egg : {true, false})
    for (const double n : {8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0})
      for (const double angle : {0.0, 0.4}) {
        const bool odd = n == 9.0 || n == 11.0 || n == 13.0;
        if ((odd && angle != 0.0) || (light && (angle != 0.0 || (n != 8.0 && n != 10.0))) || (!egg && n == 12.0))
          continue;
        const CoarseWall w = wave_wall(egg, n, angle);
        const Kept k = expect_kept_or_said(w);
        if (k.said.coarse == 0) continue;
        EXPECT_GT(k.said.rdg_tol, 0);
        for (const std::string& option : {std::string(" -nosurfridge"), " -rdg-tol " + std::to_string(k.said.rdg_tol)}) {
          CoarseWall remedy = w;
          remedy.options += option;
          SCOPED_TRACE(remedy.name + " " + remedy.options);
          int ref = 0;
          const Kept r = run_wall(remedy, ref);
          if (ref == 0) continue;
          EXPECT_EQ(r.feature, 0);
          EXPECT_EQ(r.said.coarse, 0);
          EXPECT_LT(r.off.worst, 0.03 * w.radius);
        }
      }
  struct Held {
    bool egg;
    double facets, worst;
  };
  for (const Held& h : {Held{true, kKeptFacets, 0.01}, Held{false, kKeptFacets, 0.005}, Held{false, 12.0, 0.012}})
    for (const double angle : {0.0, 0.4}) {
      if (angle == 0.0 && (h.facets == kKeptFacets || light)) continue;
      const CoarseWall w = wave_wall(h.egg, h.facets, angle);
      SCOPED_TRACE(w.name);
      int ref = 0;
      const Kept k = run_wall(w, ref);
      if (ref == 0) continue;
      EXPECT_EQ(k.feature, 0);
      EXPECT_EQ(k.said.coarse, 0);
      EXPECT_LT(k.off.worst, h.worst * w.radius);
    }
}

// The bore through a box at 16 facets round its circle adapted to the "linear" metric, whose thin
// layer at z = 0.5 crosses the wall, and its output read back for a second cycle: neither run says
// the wall is faceted too coarsely. The thin triangles of the layer fold both ways by tens of
// degrees and their fits, on bands of points, fail: told as a coarse wall's folds kept smooth,
// they had the second cycle say 542 of them.
TEST(KeptGeometry, ThinLayersReadBackAreNoCoarseWalls) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_layer_read_back");
  ASSERT_TRUE(dir.ok());
  CoarseWall w = bore_wall(kKeptFacets);
  w.options = "-fun 6";
  int ref = 0;
  const Kept k = run_wall(w, ref);
  ASSERT_GT(ref, 0);
  EXPECT_FALSE(k.said.any());
  const auto r = run_vardo("-in " + w.name + ".o.mesh -fun 6 -out cycle2.mesh");
  ASSERT_EQ(r.status, 0) << tail(r.out);
  const Said s = said_of(r.out, ref);
  std::printf("  second cycle: %d ridges, said %d ridges and %d kept smooth\n", s.ridges, s.coarse, s.kept);
  EXPECT_FALSE(s.any());
}

// The torus of ring radius three times its tube's cut out of a box, gmsh's two seams on it (the
// circle round its tube in the plane y = 0, the outer circle round its ring) given as lines inside
// the wall, faceted 8, 9 and 12 times round the tube: the coarse-wall line names the wall, and run
// without surface ridges, as it advises, every point of the seam lines lies on the torus within
// 0.5 % of the tube's radius and the wall gains no line but the seams'. The seam round the tube
// turns by 40 degrees at each vertex at 9 facets and crosses the other seam at a vertex of four line
// edges: the rule of a coarse circle's turns, which followed a line through vertices of two edges
// only, left the seam's new points on the chords beside the crossing, 6.03 % off.
TEST(KeptGeometry, CoarseTorusSeamLinesLieOnTheTorus) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_torus_seams");
  ASSERT_TRUE(dir.ok());
  const std::vector<double> facets = vardo_test_sanitized() ? std::vector<double>{9} : std::vector<double>{8, 9, 12};
  for (const double n : facets) {
    CoarseWall w = torus_wall(3.0, n);
    const double r = w.radius, R = 3.0 * r;
    w.name += "_seams";
    const auto off = w.off;
    w.lines = [off](const P3& a, const P3& b) { return off(a) < 1e-9 && off(b) < 1e-9; };
    // a point of a seam: in the plane y = 0 on the side x > 0, or in the plane z = 0 outside
    const auto on_seam = [R](const P3& p) {
      return (std::fabs(p[1]) < 1e-9 && p[0] > 0.0) || (std::fabs(p[2]) < 1e-9 && std::hypot(p[0], p[1]) > R);
    };
    {
      SCOPED_TRACE(w.name);
      int ref = 0;
      const Kept k = run_wall(w, ref);
      EXPECT_TRUE(k.said.any());
    }
    w.options += " -nosurfridge";
    SCOPED_TRACE(w.name + " " + w.options);
    int ref = 0;
    const Kept k = run_wall(w, ref);
    if (ref == 0) continue;
    const valid::Mesh m = valid::read(w.name + ".o.mesh");
    const std::set<int> wall = points_of(m, ref);
    Off seam;
    int off_seam = 0;
    for (const auto& e : m.edges) {
      if (wall.count(e[0]) == 0 || wall.count(e[1]) == 0) continue;
      for (const int v : {e[0], e[1]}) {
        const double d = off(m.X(v));
        ++seam.points;
        seam.worst = std::max(seam.worst, d);
        seam.far += d > 0.005 * r;
        off_seam += !on_seam(m.X(v));
      }
    }
    std::printf("  %s: %zu seam line ends, %d beyond 0.5 %%, worst %.2f %%, %d off the seams' planes\n", w.name.c_str(),
                seam.points, seam.far, 100.0 * seam.worst / r, off_seam);
    EXPECT_GT(seam.points, std::size_t(4 * n));
    EXPECT_EQ(seam.far, 0);
    EXPECT_EQ(off_seam, 0);
    EXPECT_FALSE(k.said.any());
  }
}

// A regular polygon drawn on purpose keeps its sides: a plate of 8 or 12 sides of radius 0.5, each
// side one edge and a line of its own, meshed in 2-D and turned in its plane by 0 and 0.3 radians,
// refined to 0.04 and 0.1, and to 0.1 on the curved road (the nodes of its edges counted too); and
// polygons of 8 and 9 sides imprinted on the top face of a box (two coplanar surfaces, the line
// between them turning by more than the corner angle at each vertex) refined to 0.1 with and
// without surface ridges: every point of their lines lies on the polygon's sides (1e-9) and every
// vertex of the polygon stays. The fit of a coarse circle's rim took each for a circle: the new
// points of their sides went onto the circle through the vertices, up to 7.6 % of the radius
// outside the octagon and 3.4 % outside the 12-gon.
TEST(KeptGeometry, PolygonsDrawnInAPlaneKeepTheirSides) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_plane_polygons");
  ASSERT_TRUE(dir.ok());
  constexpr double r = 0.5;
  // the run's mesh `out`, or the curved road's
  auto expect_sides = [&](const std::string& out, int n, double turn, double reach, bool curved = false) {
    const std::string name = readers::result_name(out);
    valid::expect_valid(name);
    const Sides s = sides_of(valid::read(curved ? std::string("cunit.meshb") : name), n, r, turn, reach);
    std::printf("  %s: %zu line points and nodes, worst %.2e off the sides, %d of %d vertices\n", out.c_str(),
                s.points, s.worst, s.vertices, n);
    EXPECT_GE(s.points, std::size_t(2 * n));  // a new point on every side at least
    EXPECT_LT(s.worst, 1e-9);
    EXPECT_EQ(s.vertices, n);
  };
  for (const int n : {8, 12})
    for (const double turn : {0.0, 0.3}) {
      std::ostringstream name;
      name << "plate_" << n << "_" << turn;
      SCOPED_TRACE(name.str());
      ASSERT_TRUE(gmsh_mesh(name.str(),
                            polygon_curves(n, r, turn) +
                                "Plane Surface(1) = {101};\nMesh.CharacteristicLengthMax = 0.25;\n",
                            2));
      for (const char* h : {"0.04", "0.1"}) {
        const std::string out = name.str() + "_" + h + ".o";
        const auto run = run_vardo("-in " + name.str() + " -hmax " + h + " -out " + out);
        ASSERT_EQ(run.status, 0) << tail(run.out);
        expect_sides(out, n, turn, 2.0 * r);
      }
      // the curved road, its nodes of the sides' edges counted too (instrumented, unturned only)
      if (vardo_test_sanitized() && turn != 0.0) continue;
      const std::string out = name.str() + "_curved.o";
      const auto run = run_vardo("-in " + name.str() + " -hmax 0.1 -pk 2 -out " + out);
      ASSERT_EQ(run.status, 0) << tail(run.out);
      expect_sides(out, n, turn, 2.0 * r, true);
    }
  for (const int n : {8, 9}) {
    std::ostringstream name;
    name << "box_" << n;
    SCOPED_TRACE(name.str());
    ASSERT_TRUE(gmsh_mesh(name.str(),
                          "SetFactory(\"OpenCASCADE\");\nBox(1) = {-0.8, -0.8, -0.3, 1.6, 1.6, 0.3};\n" +
                              polygon_curves(n, r, 0.3) +
                              "Plane Surface(101) = {101};\n"
                              "BooleanFragments{ Volume{1}; Delete; }{ Surface{101}; Delete; }\n"
                              "Mesh.CharacteristicLengthMax = 0.3;\n",
                          3));
    for (const char* extra : {"", " -nosurfridge"}) {
      if (vardo_test_sanitized() && *extra != 0) continue;  // instrumented, with ridges only
      const std::string out = name.str() + (*extra != 0 ? "_noridge" : "") + ".o";
      const auto run = run_vardo("-in " + name.str() + ".mesh -hmax 0.1 -out " + out + extra);
      ASSERT_EQ(run.status, 0) << tail(run.out);
      expect_sides(out, n, 0.3, 1.2 * r);
    }
  }
}

// The unit square less the lens, its arcs in 4 edges each and no model, refined to 0.02, with and
// without the curved road (its nodes of the hole's edges counted too): every point of the hole
// lies within the chords' own sag of the lens, and the tips stay vertices of the hole. The fit of
// a coarsely faceted smooth turn rounded the tips: points up to 1.1e-2 outside the lens, beyond
// the tips, where the chords sag by 4.1e-3.
TEST(KeptGeometry, LensHoleKeepsItsCornersIn2D) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_lens2d");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_mesh("lens",
                        lens_curves() +
                            "Point(1) = {0, 0, 0, 0.1}; Point(2) = {1, 0, 0, 0.1}; Point(3) = {1, 1, 0, 0.1};\n"
                            "Point(4) = {0, 1, 0, 0.1};\n"
                            "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
                            "Curve Loop(1) = {1, 2, 3, 4}; Curve Loop(2) = {5, 6}; Plane Surface(1) = {1, 2};\n"
                            "Physical Surface(1) = {1};\nPhysical Curve(1) = {1, 2, 3, 4};\n"
                            "Physical Curve(2) = {5};\nPhysical Curve(3) = {6};\n",
                        2));
  for (const char* extra : {"", " -pk 2"}) {
    SCOPED_TRACE(extra);
    const auto r = run_vardo(std::string("-in lens -hmax 0.02 -out lens.o") + extra);
    ASSERT_EQ(r.status, 0) << tail(r.out);
    const std::string out = readers::result_name("lens.o");
    valid::expect_valid(out);
    // the curved road's mesh holds the nodes of the curved edges
    const valid::Mesh m = valid::read(*extra != 0 ? std::string("cunit.meshb") : out);
    ASSERT_TRUE(m.opened);
    // the hole's vertices and, on the curved road, the nodes of its edges
    std::set<int> hole;
    for (std::size_t i = 0; i < m.edges.size(); ++i) {
      const auto& e = m.edges[i];
      if (std::fabs(m.X(e[0])[0] - 0.5) > 0.3 || std::fabs(m.X(e[0])[1] - 0.5) > 0.3) continue;
      hole.insert({e[0], e[1]});
      if (i < m.edge_node.size() && m.edge_node[i] > 0) hole.insert(m.edge_node[i]);
    }
    Off o;
    o.points = hole.size();
    int tips = 0;
    for (const int v : hole) {
      const P3& x = m.X(v);
      const double d = off_lens(x[0], x[1]);
      o.worst = std::max(o.worst, d);
      o.far += d > 1.01 * kLensSag;
      tips += std::hypot(std::fabs(x[0] - 0.5) - kLensA, x[1] - 0.5) < 1e-9;
    }
    std::printf("  lens hole%s: %zu hole points and nodes, %d beyond the chords' sag %.2e, worst %.2e, %d tips\n",
                extra, o.points, o.far, kLensSag, o.worst, tips);
    EXPECT_GT(o.points, 20u);
    EXPECT_EQ(o.far, 0);
    EXPECT_EQ(tips, 2);
  }
}

// The lens extruded to a prism of height 0.3, refined to 0.03: every point of its side walls, rims
// included, within the chords' sag of the lens, the four corners of the rims kept (the rims'
// points beside the tips lay up to 9.2e-3 outside the lens).
TEST(KeptGeometry, LensPrismKeepsTheCornersOfItsRims) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_lensprism");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_mesh("prism",
                        lens_curves() +
                            "Curve Loop(1) = {5, 6}; Plane Surface(1) = {1};\n"
                            "Mesh.CharacteristicLengthMax = 0.1;\n"
                            "Extrude {0, 0, 0.3} { Surface{1}; Layers{3}; }\n",
                        3));
  {
    const auto r = run_vardo("-in prism -hmax 0.03 -out prism.o");
    ASSERT_EQ(r.status, 0) << tail(r.out);
    const std::string out = readers::result_name("prism.o");
    valid::expect_valid(out);
    const valid::Mesh m = valid::read(out);
    std::set<int> side;
    for (const auto& f : m.faces) {
      P3 n = valid::area2(m.X(f[0]), m.X(f[1]), m.X(f[2]));
      if (std::fabs(n[2]) < 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])) side.insert(f.begin(), f.end());
    }
    Off o;
    o.points = side.size();
    int corners = 0;
    for (const int v : side) {
      const P3& x = m.X(v);
      const double d = off_lens(x[0], x[1]);
      o.worst = std::max(o.worst, d);
      o.far += d > 1.01 * kLensSag;
      const bool rim = std::fabs(x[2]) < 1e-9 || std::fabs(x[2] - 0.3) < 1e-9;
      corners += rim && std::hypot(std::fabs(x[0] - 0.5) - kLensA, x[1] - 0.5) < 1e-9;
    }
    std::printf("  lens prism: %zu side points, %d beyond the chords' sag %.2e, worst %.2e, %d rim corners\n", o.points, o.far, kLensSag, o.worst, corners);
    EXPECT_GT(o.points, 100u);
    EXPECT_EQ(o.far, 0);
    EXPECT_EQ(corners, 4);
  }
}

// The ellipsoid of the coarse-wall tests faceted at 1.5 times its smallest curvature radius
// (0.1125 against 0.075, four facets round that circle) and at 8 facets round it (0.059), with its
// axes along the mesh's and turned off them two ways, refined to a quarter of its facets: every
// wall point within 0.5 % of its smallest semi-axis and no feature edge. The quadrics its facets
// fit hold it exactly; a new point went onto them only where the normal turned by more than 24
// degrees between its host triangle's vertices, and elsewhere stayed on the cubic patches, 0.505 %
// off at worst (1.16 % at 1.7 radii).
TEST(KeptGeometry, EllipsoidFacetedCoarserThanItsCurvatureStaysOnIt) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_ellipsoid");
  ASSERT_TRUE(dir.ok());
  const ellipsoid_box::Turn turns[] = {{}, {{0.57735026918962573, 0.57735026918962573, 0.57735026918962573}, 0.6},
                                       {{0.43643578047198478, -0.87287156094396956, 0.21821789023599239}, 1.1}};
  for (const double wall : {1.5 * 0.075, facet_size(0.075, 8)})
    for (const auto& turn : turns) {
      if (vardo_test_sanitized() && wall < 0.1 && turn.angle != 0.0) continue;  // instrumented, one of these
      SCOPED_TRACE("wall " + std::to_string(wall) + ", turned by " + std::to_string(turn.angle));
      ASSERT_TRUE(ellipsoid_box::write("ell", wall, 0.027, turn));
      const auto off = [&turn](const P3& p) { return ellipsoid_box::off_ellipsoid(p, turn); };
      const int ref = ref_on(valid::read("ell.mesh"), off);
      ASSERT_GT(ref, 0);
      const auto r = run_vardo("-in ell.mesh -met ell.sol -out ell1.mesh");
      ASSERT_EQ(r.status, 0) << tail(r.out);
      valid::expect_valid("ell1.mesh");
      const valid::Mesh m = valid::read("ell1.mesh");
      const Off o = measure(m, points_of(m, ref), off, 0.005 * ellipsoid_box::kAxes[2]);
      const int feature = feature_edges_inside(m, ref);
      std::printf("  ellipsoid faceted at %.4f, turned by %.1f: %zu wall points, %d beyond 0.5 %%, worst %.3f %%, %d "
                  "feature edges\n",
                  wall, turn.angle, o.points, o.far, 100.0 * o.worst / ellipsoid_box::kAxes[2], feature);
      EXPECT_GT(o.points, 500u);
      EXPECT_EQ(o.far, 0);
      EXPECT_EQ(feature, 0);
    }
}

// A sphere of radius 0.25 meshed by Gmsh on two size fields (0.027 to 0.08, 0.05 to 0.12), its
// surface alone and as the wall of a hole in the unit box, adapted to the chord tolerance t
// ("-geoapp-allsurf-ids -geotol t", eps = t^2) for t from 0.1 to 0.02: no edge of the sphere sags
// beyond eps R below it, measured at its middle, so that its ends' own depth under the sphere
// counts. The new points lie on the cubic patches of the input, up to 4e-5 inside the sphere: their
// depth took a third of eps R at t = 0.02, and the stored normals' lean misjudged the chord's sag
// by a few per cent; up to 80 of 30,000 edges sagged beyond eps R, by up to 1.22 eps R. In the box
// the late mend of the volume mesh swapped sphere edges within the long bound but beyond the sag
// and moved sphere points onto those patches: 6 and 11 edges beyond eps R at t = 0.03 and 0.02, up
// to 1.18 eps R, where the surface stage had left none. On the coarse field the surface stage's
// volume, down to a few interior points, lies on the sphere in flat tetrahedra reaching to the box:
// the lifted point of a closing split crosses their faces, and the Steiner point that unlocks such
// a split reused their far interior vertex, whose ball re-made them: 4, 2 and 12 edges beyond eps R
// at t = 0.05, 0.03 and 0.02, up to 1.66 eps R.
TEST(KeptGeometry, SphereEdgesSagWithinTheChordTolerance) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_sphere");
  ASSERT_TRUE(dir.ok());
  const double R = 0.25;
  const auto off = [&](const P3& p) { return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5, p[2] - 0.5) - R); };
  // the finer runs take a second or two each (up to seven in the box), many times that under the
  // sanitizers
  const bool light = vardo_test_sanitized();
  const std::vector<double> tols = light ? std::vector<double>{0.1, 0.05} : std::vector<double>{0.1, 0.05, 0.03, 0.02};
  struct Case {
    const char* name;
    double hmin, hmax;
    bool box;
    std::vector<double> tols;
  };
  const std::vector<Case> cases{
      {"fine", 0.027, 0.08, false, tols},
      {"coarse", 0.05, 0.12, false, tols},
      {"fine_box", 0.027, 0.08, true, tols},
      {"coarse_box", 0.05, 0.12, true, tols},
  };
  for (const Case& c : cases) {
    std::ostringstream geo;
    geo << "SetFactory(\"OpenCASCADE\");\n";
    if (c.box)
      geo << "Box(1) = {0, 0, 0, 1, 1, 1};\nSphere(2) = {0.5, 0.5, 0.5, 0.25};\n"
          << "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n";
    else
      geo << "Sphere(1) = {0.5, 0.5, 0.5, 0.25};\n";
    geo << "Mesh.CharacteristicLengthMin = " << c.hmin << ";\nMesh.CharacteristicLengthMax = " << c.hmax << ";\n";
    ASSERT_TRUE(gmsh_mesh(c.name, geo.str(), c.box ? 3 : 2, !c.box));
    const int ref = ref_on(valid::read(std::string(c.name) + ".mesh"), off);
    ASSERT_GT(ref, 0);
    for (const double t : c.tols) {
      SCOPED_TRACE(std::string(c.name) + " -geotol " + std::to_string(t));
      const std::string out = std::string(c.name) + "_o";
      const auto r = run_vardo("-in " + std::string(c.name) + ".mesh -geoapp-allsurf-ids -geotol " + std::to_string(t) +
                               " -out " + out);
      ASSERT_EQ(r.status, 0) << tail(r.out);
      const std::string name = readers::result_name(out);
      valid::expect_valid(name);
      const valid::Mesh m = valid::read(name);
      const double eps = t * t;
      int edges = 0, beyond = 0;
      double worst = 0.0;
      std::set<std::pair<int, int>> seen;
      for (std::size_t k = 0; k < m.faces.size(); ++k) {
        if (m.face_ref[k] != ref) continue;
        const auto& fv = m.faces[k];
        for (std::size_t j = 0; j < fv.size(); ++j) {
          const int a = std::min(fv[j], fv[(j + 1) % fv.size()]), b = std::max(fv[j], fv[(j + 1) % fv.size()]);
          if (!seen.insert({a, b}).second) continue;
          ++edges;
          const P3 &pa = m.X(a), &pb = m.X(b);
          const P3 mid = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
          const double sag = R - std::hypot(mid[0] - 0.5, mid[1] - 0.5, mid[2] - 0.5);
          worst = std::max(worst, sag / (eps * R));
          beyond += sag > eps * R;
        }
      }
      std::printf("  %s sphere, -geotol %.2f: %d sphere edges, %d beyond eps R, worst %.3f eps R\n", c.name, t, edges,
                  beyond, worst);
      EXPECT_GT(edges, 300);
      EXPECT_EQ(beyond, 0);
    }
  }
}
