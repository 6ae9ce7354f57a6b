// The adaptation benchmark protocol on the unit cube: the "linear" metric (sizes 0.1, 0.1 and
// 0.001 + 2 (0.1 - 0.001) |z - 0.5|), "polar-1" (radial size 0.001 + 2 (0.1 - 0.001) |r - 0.5|,
// tangential 0.1 and axial 0.1 around the z axis) and the uniform size 0.05, each evaluated exactly
// at the vertices of the mesh it adapts. A case is one adaptation, or a cycle of n adaptations where
// the analytic metric is evaluated again on each new mesh. Each run is
//   vardo.a -in in.meshb -met in_met.solb -out out.meshb
// in a scratch directory under /tmp, removed at the end (kept with the log of a failed run, which
// its row names). For each case the table gives the output tetrahedra, the wall time (all
// cycles), the processor time of the runs (user and system, all cycles: the figure to compare on a
// busy machine), tetrahedra per second (output tetrahedra over the wall time of the last cycle), the peak
// resident memory of the runs, the share of edges whose length in the analytic metric (log formula)
// lies in [1/sqrt 2, sqrt 2] and the share longer than sqrt 2, the smallest and the mean mean-ratio
// quality in the analytic metric at the centroid (1 for a regular tetrahedron, 0 for a flat one),
// the shares below 0.1 and 0.3, and the tetrahedra the program's own quality table counts worse
// than 1000.
//   bench_adapt_protocol [-exe vardo.a] [-in mesh]... [-met linear|polar-1|polar-2|uniform]... [-cycles n]
//                        [-cells n] [-worst n] [-classes] [-walls [-turn deg] [-model name]... [-meshes n]]
//                        [-keep] [-- extra vardo.a options]
//   bench_adapt_protocol -measure mesh [-own solb] [-met linear|polar-1|polar-2|uniform]...
// Without -in the bench writes a cube of n^3 Kuhn cells (-cells, default 12: 10368 tetrahedra);
// meshes such as "gmsh -3 -format mesh cube.geo" writes can be named with -in (repeatable). Without
// -met and -cycles it runs the three metrics once and "linear" and "polar-1" over four cycles. With
// -worst n each row is followed by the n worst tetrahedra: quality in the analytic and in the
// program's own output metric and in the log-Euclidean mean of the analytic vertex metrics,
// centroid, vertices and faces on the cube's sides, shortest and longest edge; and by the
// tetrahedra below 0.3 counted by their vertices on the sides. With -classes each row is followed
// by where its mean quality is lost (tetrahedra by their place on the sides and by their distance to
// the plane z = 0.5, the poor ones by their edges, a histogram). -measure runs nothing: it gives the
// figures and classes of a mesh as it stands (a debug mesh of the program, say), -own naming the
// program's metric at its vertices. With several
// -in, closing lines give for each case the mean, spread (standard deviation) and smallest value
// over the inputs of the share in range and of the worst quality, the mean of the mean quality and the
// summed processor time:
// the four-cycle figures move by tenths of a point from one starting mesh to the next, so a change
// is judged on the means over several meshes, against their spread.
// With -walls the bench makes its inputs with curved walls through gmsh: the unit cube less the
// cylinder of radius 0.1 on the z axis (ten meshes, facets of 0.04 to 0.065), adapted once in "polar-2"
// (polar-1 with the tangential size narrowed to 0.025 in the layer: 0.1 d + 0.025 (1 - d), d =
// min(10 |r - 0.5|, 1)), "polar-1" and "linear"; the UGAWG cube-cylinder, the unit cube less the
// cylinder of radius 0.5 on the z axis, whose wall lies inside the polar metrics' thin layer and
// meets the faces x = 0 and y = 0 at a right angle there (seven meshes, facets of 0.044 to 0.056),
// in the same three metrics; and the unit cube less the sphere of radius 0.25 at its centre (ten
// meshes, facets of 0.07 to 0.095), adapted once to the uniform size 0.05, each run with "-hgrad 1"
// (before any options after --); the closing lines give each model's cases over its meshes (the
// worst element of one mesh moves by a few hundredths, and by more where a wall is coarse, with any
// change of the order of the operations or of the metric's last bits: a change is judged on the
// mean and the least over the meshes). -turn deg turns every model about the z axis through the
// origin before gmsh meshes it (the metrics, about and along that axis, stay the same: the walls'
// facets and the faces' planes change), -model name (repeatable: cube_cylinder, ugawg_cube_cyl,
// sphere_box, elliptic_bore, cone_frustum) keeps only the models named, -met (repeatable) only
// those of each model's metrics, -meshes n only each model's first n meshes. Each model with a
// curved wall but the sphere runs the thin-layer metric "wall" too: size 0.001 + 0.198 d normal to
// the wall (d the distance to it, up to 0.1), 0.1 along it. The elliptic bore (semi-axes 0.25 and
// 0.18) and the cone frustum (radius 0.25 at z = -0.25 to 0.12 at z = 1.25) on the axis (0.5, 0.5),
// turned by 23 degrees about the x axis and then 31 about the z axis through the box's centre, go
// through the unit cube, their walls meeting its faces obliquely all round (seven meshes each,
// facets of 0.044 to 0.056, in "polar-1", "linear" and "wall"). -keep leaves the scratch directory (its path printed),
// each one-cycle case's input metric, output mesh and output metric in it under the input's and the
// metric's names (ugawg_cube_cyl_0.05_polar-1_met.solb, ugawg_cube_cyl_0.05_polar-1.meshb, ...).
// Example: taskset -c 2-7 build/bench/bench_adapt_protocol -in cube10k.mesh -in cube100k.mesh
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "tests/fixtures/curved_wall.hpp"
#include "meshio/gmflib.hpp"

namespace {

struct Mesh {
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::array<int, 4>> tet;  // vertices from 0
};

using Sym = std::array<double, 6>;  // m11 m12 m22 m13 m23 m33

enum class Kind { linear, polar1, polar2, uniform, wall };

const char* kind_name(Kind k) {
  return k == Kind::linear   ? "linear"
         : k == Kind::polar1 ? "polar-1"
         : k == Kind::polar2 ? "polar-2"
         : k == Kind::wall   ? "wall"
                             : "uniform";
}

// The curved wall of a -walls model, for the thin-layer metric "wall" normal to it: in the model's
// own frame a cylinder of radius a, an elliptic cylinder of semi-axes a (along x) and b, or a cone
// whose radius goes from a at z = z0 to b at z = z1, about the axis (cx, cy) along z; the frame
// turned to space about the point c by rot (the model's own turn, then -turn about the z axis
// through the origin: q = turn (c + rot (p - c)), p in the model's frame).
struct Wall {
  using Shape = curved_wall::Shape;
  Shape shape = Shape::none;
  double cx = 0, cy = 0, a = 0, b = 0, z0 = 0, z1 = 1;
  std::array<double, 3> c{};
  double rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double turn = 0;  // radians about the z axis through the origin
};

// The wall of the model whose input is being measured (the bench runs one input at a time).
Wall the_wall;

// The distance of point q (in space) to the wall and the unit normal there (in space).
double wall_distance(const Wall& w, const std::array<double, 3>& q, double n[3]) {
  // back to the model's frame: undo the turn about z, then rot about c
  const double ct = std::cos(w.turn), st = std::sin(w.turn);
  const double u[3] = {ct * q[0] + st * q[1] - w.c[0], -st * q[0] + ct * q[1] - w.c[1], q[2] - w.c[2]};
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = w.c[i] + w.rot[0][i] * u[0] + w.rot[1][i] * u[1] + w.rot[2][i] * u[2];
  double m[3];
  const double d = curved_wall::distance(w.shape, w.cx, w.cy, w.a, w.b, w.z0, w.z1, p, m);
  // the normal back to space
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = w.rot[i][0] * m[0] + w.rot[i][1] * m[1] + w.rot[i][2] * m[2];
  n[0] = ct * v[0] - st * v[1], n[1] = st * v[0] + ct * v[1], n[2] = v[2];
  return d;
}

Sym metric_at(Kind k, const std::array<double, 3>& p) {
  const double hmin = 0.001, hmax = 0.1;
  if (k == Kind::wall) {
    // normal to the wall 0.001 + 0.198 d (d the distance to it) up to 0.1, 0.1 along it
    double n[3];
    const double d = wall_distance(the_wall, p, n);
    return curved_wall::thin_layer(d, n);
  }
  if (k == Kind::uniform) {
    const double a = 1.0 / (0.05 * 0.05);
    return {a, 0, a, 0, 0, a};
  }
  if (k == Kind::linear) {
    const double hz = hmin + 2.0 * (hmax - hmin) * std::fabs(p[2] - 0.5);
    return {1 / (hmax * hmax), 0, 1 / (hmax * hmax), 0, 0, 1 / (hz * hz)};
  }
  const double r = std::hypot(p[0], p[1]);
  const double hr = hmin + 2.0 * (hmax - hmin) * std::fabs(r - 0.5);
  const double c = r > 0 ? p[0] / r : 1.0, s = r > 0 ? p[1] / r : 0.0;
  // polar-2 narrows the tangential size to a quarter inside the layer: 0.1 d + 0.025 (1 - d) with
  // d = min(10 |r - 0.5|, 1)
  const double d = std::min(10.0 * std::fabs(r - 0.5), 1.0);
  const double ht = k == Kind::polar2 ? hmax * d + 0.025 * (1.0 - d) : hmax;
  const double lr = 1 / (hr * hr), lt = 1 / (ht * ht), lz = 1 / (hmax * hmax);
  // radial direction (c, s, 0), tangential (-s, c, 0), axial (0, 0, 1)
  return {lr * c * c + lt * s * s, (lr - lt) * c * s, lr * s * s + lt * c * c, 0, 0, lz};
}

double norm2(const Sym& m, const double e[3]) {
  return m[0] * e[0] * e[0] + m[2] * e[1] * e[1] + m[5] * e[2] * e[2] +
         2 * (m[1] * e[0] * e[1] + m[3] * e[0] * e[2] + m[4] * e[1] * e[2]);
}

double det(const Sym& m) {
  return m[0] * (m[2] * m[5] - m[4] * m[4]) - m[1] * (m[1] * m[5] - m[4] * m[3]) + m[3] * (m[1] * m[4] - m[2] * m[3]);
}

bool read_mesh(const std::string& name, Mesh& m) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
  if (!h || dim != 3) return false;
  const std::int64_t nv = GmfStatKwd(h, GmfVertices), ne = GmfStatKwd(h, GmfTetrahedra);
  m.xyz.assign(std::size_t(nv), {});
  m.tet.assign(std::size_t(ne), {});
  std::int64_t iv[8];
  double rv[4];
  GmfGotoKwd(h, GmfVertices);
  for (auto& p : m.xyz) {
    GmfGetLinVal(h, GmfVertices, iv, 8, rv, 4, nullptr, 0);
    p = {rv[0], rv[1], rv[2]};
  }
  GmfGotoKwd(h, GmfTetrahedra);
  for (auto& t : m.tet) {
    GmfGetLinVal(h, GmfTetrahedra, iv, 8, rv, 4, nullptr, 0);
    for (int c = 0; c < 4; ++c) t[c] = int(iv[c] - 1);
  }
  GmfCloseMesh(h);
  return true;
}

void write_metric(const char* name, const Mesh& m, Kind k) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  const int type = GmfSymMat;
  GmfSetKwd(h, GmfSolAtVertices, std::int64_t(m.xyz.size()), 1, &type);
  for (const auto& p : m.xyz) {
    const Sym s = metric_at(k, p);
    GmfSetLin(h, GmfSolAtVertices, s.data());
  }
  GmfCloseMesh(h);
}

struct Figures {
  double in_range = 0, longer = 0, qmin = 0, qmean = 0, below01 = 0, below03 = 0;
};

constexpr int kTetEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

std::array<double, 3> centroid(const Mesh& m, const std::array<int, 4>& t) {
  std::array<double, 3> g{};
  for (int c = 0; c < 4; ++c)
    for (int d = 0; d < 3; ++d) g[d] += 0.25 * m.xyz[t[c]][d];
  return g;
}

// The mean ratio of tetrahedron t in the constant metric s (negative when t is inverted).
double mean_ratio(const Mesh& m, const std::array<int, 4>& t, const Sym& s) {
  double e[6][3];
  for (int i = 0; i < 6; ++i)
    for (int d = 0; d < 3; ++d) e[i][d] = m.xyz[t[kTetEdge[i][1]]][d] - m.xyz[t[kTetEdge[i][0]]][d];
  double sl = 0;
  for (const auto& x : e) sl += norm2(s, x);
  const double vol = (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                      e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) /
                     6.0 * std::sqrt(det(s));
  return (vol > 0 ? 1.0 : -1.0) * 12.0 * std::cbrt(9.0 * vol * vol) / sl;
}

// The length of the edge ab between the metrics ma and mb at its ends (log formula).
double edge_length(const Mesh& m, int a, int b, const Sym& ma, const Sym& mb) {
  double e[3];
  for (int d = 0; d < 3; ++d) e[d] = m.xyz[b][d] - m.xyz[a][d];
  const double la = std::sqrt(norm2(ma, e)), lb = std::sqrt(norm2(mb, e));
  return std::fabs(la - lb) < 1e-6 * la ? la : (la - lb) / std::log(la / lb);
}

Figures measure(const Mesh& m, Kind k) {
  Figures f;
  std::vector<Sym> mv(m.xyz.size());
  for (std::size_t i = 0; i < m.xyz.size(); ++i) mv[i] = metric_at(k, m.xyz[i]);
  std::vector<std::uint64_t> edges;
  edges.reserve(6 * m.tet.size());
  f.qmin = 1e30;
  double qsum = 0;
  std::size_t n01 = 0, n03 = 0;
  for (const auto& t : m.tet) {
    for (const auto& e : kTetEdge) {
      const auto a = std::uint64_t(std::min(t[e[0]], t[e[1]])), b = std::uint64_t(std::max(t[e[0]], t[e[1]]));
      edges.push_back(a << 32 | b);
    }
    const double q = mean_ratio(m, t, metric_at(k, centroid(m, t)));
    f.qmin = std::min(f.qmin, q);
    qsum += q;
    n01 += q < 0.1;
    n03 += q < 0.3;
  }
  const double ne = double(std::max<std::size_t>(m.tet.size(), 1));
  f.qmean = qsum / ne;
  f.below01 = 100.0 * double(n01) / ne;
  f.below03 = 100.0 * double(n03) / ne;
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::size_t in = 0, longer = 0;
  for (const std::uint64_t ab : edges) {
    const int a = int(ab >> 32), b = int(ab & 0xffffffffu);
    const double l = edge_length(m, a, b, mv[a], mv[b]);
    in += l >= std::sqrt(0.5) && l <= std::sqrt(2.0);
    longer += l > std::sqrt(2.0);
  }
  const double nedge = double(std::max<std::size_t>(edges.size(), 1));
  f.in_range = 100.0 * double(in) / nedge;
  f.longer = 100.0 * double(longer) / nedge;
  return f;
}

// The metric the program wrote at the vertices of its output (a solution file of symmetric
// matrices with one line per vertex); empty when there is none.
std::vector<Sym> read_metric(const std::string& name, std::size_t nv) {
  std::vector<Sym> met;
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
  if (!h) return met;
  int ntyp = 0, size = 0, typ[GmfMaxTyp];
  if (GmfStatKwd(h, GmfSolAtVertices, &ntyp, &size, typ) == std::int64_t(nv) && ntyp == 1 && typ[0] == GmfSymMat) {
    met.resize(nv);
    GmfGotoKwd(h, GmfSolAtVertices);
    for (Sym& s : met) GmfGetLin(h, GmfSolAtVertices, s.data());
  }
  GmfCloseMesh(h);
  return met;
}

// The sides of the unit cube a point lies on: bit 2d for coordinate d at 0, bit 2d + 1 at 1.
int sides_of(const std::array<double, 3>& x) {
  int s = 0;
  for (int d = 0; d < 3; ++d) {
    if (std::fabs(x[d]) <= 1e-9) s |= 1 << (2 * d);
    if (std::fabs(x[d] - 1.0) <= 1e-9) s |= 2 << (2 * d);
  }
  return s;
}

// The vertices of tetrahedron t on a side of the cube (nb) and its faces lying in one (nf).
void count_on_sides(const Mesh& m, const std::array<int, 4>& t, int& nb, int& nf) {
  for (int c = 0; c < 4; ++c) {
    nb += sides_of(m.xyz[t[c]]) != 0;
    int common = ~0;
    for (int o = 0; o < 4; ++o)
      if (o != c) common &= sides_of(m.xyz[t[o]]);
    nf += common != 0;
  }
}

// The 2 x 2 block (m11, m12, m22) of an analytic metric through f of its eigenvalues (the metrics
// here turn about the z axis only: m13 = m23 = 0).
std::array<double, 3> block_function(double a, double b, double c, double (*f)(double)) {
  const double mid = 0.5 * (a + c), rad = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  const double e1 = mid + rad, e2 = mid - rad;
  if (!(rad > 1e-14 * std::fabs(mid))) return {f(mid), 0.0, f(mid)};
  double x = b, y = e1 - a;
  if (std::fabs(a - e1) < std::fabs(c - e1)) x = e1 - c, y = b;  // the better conditioned row
  const double n = std::hypot(x, y);
  x /= n, y /= n;
  const double f1 = f(e1), f2 = f(e2);
  return {f1 * x * x + f2 * y * y, (f1 - f2) * x * y, f1 * y * y + f2 * x * x};
}

// The log-Euclidean mean of the analytic metric at the four vertices of t.
Sym log_mean_metric(const Mesh& m, Kind k, const std::array<int, 4>& t) {
  if (k == Kind::wall) return metric_at(k, centroid(m, t));  // turns off the z axis: the centroid's
  double l11 = 0, l12 = 0, l22 = 0, l33 = 0;
  for (const int v : t) {
    const Sym s = metric_at(k, m.xyz[v]);
    const auto b = block_function(s[0], s[1], s[2], [](double x) { return std::log(x); });
    l11 += 0.25 * b[0], l12 += 0.25 * b[1], l22 += 0.25 * b[2], l33 += 0.25 * std::log(s[5]);
  }
  const auto e = block_function(l11, l12, l22, [](double x) { return std::exp(x); });
  return {e[0], e[1], e[2], 0, 0, std::exp(l33)};
}

// The n worst tetrahedra in the analytic metric, worst first: their quality, the quality in the
// program's own metric (the mean of its vertex metrics; "-" without one), the quality in the
// log-Euclidean mean of the analytic metric at the vertices (where the metric turns fast, as in the
// thin layer of "polar-1", the plain mean of the vertex metrics the program judges by is stiff in the
// soft directions too and overrates a tetrahedron; the log-Euclidean mean follows the turn and stays
// near the value at the centroid), the centroid, how many vertices lie on the cube's sides and how
// many faces lie in one side, and the shortest and longest edge in the analytic metric. Then the
// tetrahedra below 0.3 by their vertices on the sides.
void list_worst(const Mesh& m, Kind k, const std::vector<Sym>& own, int n) {
  std::vector<std::pair<double, std::size_t>> q(m.tet.size());
  for (std::size_t i = 0; i < m.tet.size(); ++i) q[i] = {mean_ratio(m, m.tet[i], metric_at(k, centroid(m, m.tet[i]))), i};
  const std::size_t shown = std::min(q.size(), std::size_t(std::max(n, 0)));
  std::partial_sort(q.begin(), q.begin() + std::ptrdiff_t(shown), q.end());
  long long by_sides[5] = {};
  for (const auto& [qa, i] : q)
    if (qa < 0.3) {
      int nb = 0;
      for (const int v : m.tet[i]) nb += sides_of(m.xyz[v]) != 0;
      ++by_sides[nb];
    }
  for (std::size_t j = 0; j < shown; ++j) {
    const auto& t = m.tet[q[j].second];
    const auto g = centroid(m, t);
    int nb = 0, nf = 0;
    count_on_sides(m, t, nb, nf);
    char qown[16] = "      -";
    if (!own.empty()) {
      Sym s{};
      for (const int v : t)
        for (int i = 0; i < 6; ++i) s[i] += 0.25 * own[v][i];
      std::snprintf(qown, sizeof qown, "%7.3f", mean_ratio(m, t, s));
    }
    double lmin = 1e30, lmax = 0;
    for (const auto& e : kTetEdge) {
      const int a = t[e[0]], b = t[e[1]];
      const double l = edge_length(m, a, b, metric_at(k, m.xyz[a]), metric_at(k, m.xyz[b]));
      lmin = std::min(lmin, l);
      lmax = std::max(lmax, l);
    }
    int nw = 0;  // vertices on the model's curved wall (within 5e-4)
    if (the_wall.shape != Wall::Shape::none)
      for (const int v : t) {
        double n[3];
        nw += wall_distance(the_wall, m.xyz[v], n) < 5e-4;
      }
    std::printf("    worst %7.3f own %s log-mean %7.3f at (%.3f %.3f %.3f)  on the sides: vertices %d, faces %d  on the "
                "wall %d  edges %.2f to %.2f\n",
                q[j].first, qown, mean_ratio(m, t, log_mean_metric(m, k, t)), g[0], g[1], g[2], nb, nf, nw, lmin, lmax);
  }
  std::printf("    below 0.3 by vertices on the sides (0 to 4): %lld %lld %lld %lld %lld\n", by_sides[0], by_sides[1],
              by_sides[2], by_sides[3], by_sides[4]);
}

// Where the mean quality is lost: the tetrahedra in classes by their place (a face on a side of the
// cube, a vertex on one, or none: interior) and by the distance of their centroid to the plane z =
// 0.5 (where the "linear" sizes fall to 0.001), each with its count, mean quality in the analytic
// metric and in the program's own (the mean of its vertex metrics; "-" without one), the share
// below 0.5 and 0.7 and the part of the mesh's shortfall from 1 it carries; then the tetrahedra
// below 0.7 by their edges in the analytic metric (one longer than sqrt 2, one shorter than
// 1/sqrt 2, or all in range: a poor shape of unit edges), and the quality histogram by tenths.
void list_classes(const Mesh& m, Kind k, const std::vector<Sym>& own) {
  struct Class {
    const char* name;
    long long n = 0, b05 = 0, b07 = 0;
    double q = 0, qown = 0, loss = 0;
  };
  Class cl[6] = {{"face on a side"}, {"vertex on a side"}, {"interior"},
                 {"|z-0.5| < 0.01"}, {"|z-0.5| < 0.05"}, {"|z-0.5| >= 0.05"}};
  long long hist[10] = {}, poor_long = 0, poor_short = 0, poor_unit = 0, poor_both = 0;
  double total_loss = 0;
  for (const auto& t : m.tet) {
    const auto g = centroid(m, t);
    const double q = mean_ratio(m, t, metric_at(k, g));
    double qo = 0;
    if (!own.empty()) {
      Sym s{};
      for (const int v : t)
        for (int i = 0; i < 6; ++i) s[i] += 0.25 * own[v][i];
      qo = mean_ratio(m, t, s);
    }
    int nb = 0, nf = 0;
    count_on_sides(m, t, nb, nf);
    const double dz = std::fabs(g[2] - 0.5);
    for (const int c : {nf > 0 ? 0 : nb > 0 ? 1 : 2, dz < 0.01 ? 3 : dz < 0.05 ? 4 : 5}) {
      cl[c].n++;
      cl[c].q += q;
      cl[c].qown += qo;
      cl[c].b05 += q < 0.5;
      cl[c].b07 += q < 0.7;
      cl[c].loss += 1 - q;
    }
    total_loss += 1 - q;
    ++hist[std::clamp(int(q * 10), 0, 9)];
    if (q < 0.7) {
      bool lg = false, sh = false;
      for (const auto& e : kTetEdge) {
        const int a = t[e[0]], b = t[e[1]];
        const double l = edge_length(m, a, b, metric_at(k, m.xyz[a]), metric_at(k, m.xyz[b]));
        lg |= l > std::sqrt(2.0);
        sh |= l < std::sqrt(0.5);
      }
      (lg && sh ? poor_both : lg ? poor_long : sh ? poor_short : poor_unit)++;
    }
  }
  for (const Class& c : cl) {
    const double n = double(std::max<long long>(c.n, 1));
    char qo[16] = "     -";
    if (!own.empty()) std::snprintf(qo, sizeof qo, "%6.3f", c.qown / n);
    std::printf("    %-17s %8lld tets  mean %6.3f own %s  <0.5 %5.2f%%  <0.7 %5.2f%%  shortfall %5.1f%%\n", c.name, c.n,
                c.q / n, qo, 100.0 * double(c.b05) / n, 100.0 * double(c.b07) / n,
                100.0 * c.loss / std::max(total_loss, 1e-300));
  }
  std::printf("    below 0.7 by edges: a long one %lld, a short one %lld, both %lld, all in range %lld\n", poor_long,
              poor_short, poor_both, poor_unit);
  std::printf("    by tenths:");
  for (const long long h : hist) std::printf(" %.2f", 100.0 * double(h) / double(std::max<std::size_t>(m.tet.size(), 1)));
  std::printf(" %%\n");
}

// Tetrahedra of quality worse than 1000 in the last volume quality table of the log (the table
// under a "   -- Element quality" title, whose rows read "      1000  < Q < 10^4        count
// percent %"): the sum of the counts of the rows from 1000 up.
long long worse_than_1000(const char* log) {
  std::ifstream in(log);
  std::string line;
  long long last = -1, cur = 0;
  bool volume = false, table = false;
  while (std::getline(in, line)) {
    const auto end = line.find_last_not_of(' ');
    if (line.compare(0, end + 1, "   -- Element quality") == 0) {
      volume = true;
      continue;
    }
    if (line.find("-- histogram") != std::string::npos) {
      table = volume;
      volume = false;
      cur = 0;
      if (table) last = 0;
      continue;
    }
    if (!table) continue;
    if (line.find(" Q ") == std::string::npos || line.size() < 24) {
      table = false;
      continue;
    }
    const char* a = line.c_str();
    while (*a == ' ') ++a;
    double lo = std::strtod(a, nullptr);
    if (std::strncmp(a, "10^", 3) == 0) lo = std::pow(10.0, std::strtod(a + 3, nullptr));
    if (lo >= 1000) cur += std::strtoll(line.c_str() + 24, nullptr, 10);
    last = cur;
  }
  return last;
}

struct Run {
  double wall = 0, last_wall = 0, cpu = 0;
  long peak_kb = 0;
  bool ok = true;
  long long worse1000 = -1;
};

bool run_once(const std::string& exe, const std::vector<std::string>& extra, const char* in, const char* met,
              const char* out, Run& r) {
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("run.log", "w", stdout)) _exit(127);
    std::vector<const char*> a{exe.c_str(), "-in", in, "-met", met, "-out", out};
    for (const auto& s : extra) a.push_back(s.c_str());
    a.push_back(nullptr);
    execv(exe.c_str(), const_cast<char* const*>(a.data()));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.wall += s;
  r.last_wall = s;
  r.cpu += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  r.peak_kb = std::max(r.peak_kb, long(u.ru_maxrss));
  r.worse1000 = worse_than_1000("run.log");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe;
  std::vector<std::string> inputs, extra;
  std::vector<Kind> kinds;
  int cycles = 0, cells = 12, worst = 0, meshes = 0;
  bool classes = false, walls = false, keep = false;
  double turn = 0.0;  // degrees about the z axis through the origin (-walls)
  std::vector<std::string> only_models;
  std::string measure_only, own_metric;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) extra.push_back(argv[i]);
    } else if (i + 1 < argc && a == "-exe") {
      exe = argv[++i];
    } else if (i + 1 < argc && a == "-in") {
      const std::string abs = bench::full_path(argv[++i]);
      if (access(abs.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[i]);
        return 1;
      }
      inputs.push_back(abs);
    } else if (i + 1 < argc && a == "-met") {
      const std::string k = argv[++i];
      if (k == "linear")
        kinds.push_back(Kind::linear);
      else if (k == "polar-1")
        kinds.push_back(Kind::polar1);
      else if (k == "polar-2")
        kinds.push_back(Kind::polar2);
      else if (k == "uniform" || k == "0.05")
        kinds.push_back(Kind::uniform);
      else if (k == "wall")
        kinds.push_back(Kind::wall);
      else {
        std::fprintf(stderr, "unknown metric %s (linear, polar-1, polar-2, uniform, wall)\n", k.c_str());
        return 1;
      }
    } else if (i + 1 < argc && a == "-cycles") {
      cycles = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && a == "-cells") {
      cells = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && a == "-worst") {
      worst = std::max(0, std::atoi(argv[++i]));
    } else if (a == "-classes") {
      classes = true;
    } else if (a == "-walls") {
      walls = true;
    } else if (a == "-keep") {
      keep = true;
    } else if (i + 1 < argc && a == "-turn") {
      turn = std::atof(argv[++i]);
    } else if (i + 1 < argc && a == "-meshes") {
      meshes = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && a == "-model") {
      only_models.push_back(argv[++i]);
    } else if (i + 1 < argc && a == "-measure") {
      measure_only = argv[++i];
    } else if (i + 1 < argc && a == "-own") {
      own_metric = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: bench_adapt_protocol [-exe vardo.a] [-in mesh]... [-met linear|polar-1|polar-2|uniform]... "
                   "[-cycles n] [-cells n] [-worst n] [-classes] [-walls [-turn deg] [-model name]... [-meshes n]] [-keep] [-- vardo.a options]\n"
                   "       bench_adapt_protocol -measure mesh [-own solb] [-met linear|polar-1|polar-2|uniform]\n");
      return 1;
    }
  }
  if (!measure_only.empty()) {
    Mesh m;
    if (!read_mesh(measure_only, m)) {
      std::fprintf(stderr, "cannot read %s\n", measure_only.c_str());
      return 1;
    }
    // a debug mesh may keep deleted tetrahedra (a vertex 0)
    std::erase_if(m.tet, [&](const std::array<int, 4>& t) {
      return std::any_of(t.begin(), t.end(), [&](int v) { return v < 0 || std::size_t(v) >= m.xyz.size(); });
    });
    const std::vector<Sym> own = own_metric.empty() ? std::vector<Sym>{} : read_metric(own_metric, m.xyz.size());
    if (!own_metric.empty() && own.empty()) {
      std::fprintf(stderr, "cannot read a metric of %zu vertices from %s\n", m.xyz.size(), own_metric.c_str());
      return 1;
    }
    for (const Kind k : kinds.empty() ? std::vector<Kind>{Kind::linear} : kinds) {
      const Figures f = measure(m, k);
      std::printf("%s %s: %zu tets, range %.2f %%, long %.2f %%, worst %.3f, mean %.3f\n", measure_only.c_str(),
                  kind_name(k), m.tet.size(), f.in_range, f.longer, f.qmin, f.qmean);
      list_classes(m, k, own);
    }
    return 0;
  }
  if (exe.empty()) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    exe = std::string(self);
    exe = exe.substr(0, exe.rfind('/')) + "/../vardo.a";
  }
  struct Case {
    Kind kind;
    int cycles;
  };
  std::vector<Case> cases;
  if (kinds.empty() && cycles == 0) {
    cases = {{Kind::linear, 1}, {Kind::polar1, 1}, {Kind::uniform, 1}, {Kind::linear, 4}, {Kind::polar1, 4}};
  } else {
    if (kinds.empty()) kinds = {Kind::linear, Kind::polar1, Kind::uniform};
    for (const Kind k : kinds) cases.push_back({k, cycles > 0 ? cycles : 1});
  }
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  bench::Scratch scratch;
  if (keep) {
    scratch.keep();
    std::printf("scratch directory (kept) %s\n", scratch.path().c_str());
  }
  // The cases of each input: those asked of every input, or each curved-wall model's own.
  std::vector<std::vector<Case>> input_cases;
  std::vector<std::string> input_models;  // with -walls, the model of each input
  std::vector<Wall> input_walls;          // and its wall
  if (walls) {
    struct Model {
      const char* name;
      std::string hole;
      std::vector<const char*> sizes;
      std::vector<Case> cases;
      Wall wall;
    };
    // the bore and the cone turned by 23 degrees about the x axis, then 31 about the z axis, through
    // the box's centre: their walls meet the flat faces obliquely all round
    auto turned = [](Wall w) {
      const double ax = 23.0 * M_PI / 180.0, az = 31.0 * M_PI / 180.0;
      const double cx = std::cos(ax), sx = std::sin(ax), cz = std::cos(az), sz = std::sin(az);
      const double r[3][3] = {{cz, -sz * cx, sz * sx}, {sz, cz * cx, -cz * sx}, {0, sx, cx}};  // Rz Rx
      std::memcpy(w.rot, r, sizeof r);
      w.c = {0.5, 0.5, 0.5};
      return w;
    };
    const char* turn_hole = "Rotate {{1, 0, 0}, {0.5, 0.5, 0.5}, 23 * Pi / 180} { Volume{2}; }\n"
                            "Rotate {{0, 0, 1}, {0.5, 0.5, 0.5}, 31 * Pi / 180} { Volume{2}; }";
    const std::vector<const char*> seven = {"0.044", "0.046", "0.048", "0.05", "0.052", "0.054", "0.056"};
    const std::vector<Case> three = {{Kind::polar1, 1}, {Kind::linear, 1}, {Kind::wall, 1}};
    const Model models[] = {
        {"cube_cylinder",
         "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.1};",
         {"0.04", "0.042", "0.045", "0.048", "0.05", "0.052", "0.055", "0.058", "0.06", "0.065"},
         {{Kind::polar2, 1}, {Kind::polar1, 1}, {Kind::linear, 1}, {Kind::wall, 1}},
         {Wall::Shape::cylinder, 0, 0, 0.1}},
        {"ugawg_cube_cyl",
         "Cylinder(2) = {0, 0, 0, 0, 0, 1, 0.5};",
         seven,
         {{Kind::polar2, 1}, {Kind::polar1, 1}, {Kind::linear, 1}, {Kind::wall, 1}},
         {Wall::Shape::cylinder, 0, 0, 0.5}},
        {"elliptic_bore",
         std::string("Disk(10) = {0.5, 0.5, -0.5, 0.25, 0.18};\nExtrude {0, 0, 2} { Surface{10}; }\n") + turn_hole,
         seven, three, turned({Wall::Shape::ellipse, 0.5, 0.5, 0.25, 0.18})},
        {"cone_frustum",
         std::string("Cone(2) = {0.5, 0.5, -0.25, 0, 0, 1.5, 0.25, 0.12};\n") + turn_hole,
         seven, three, turned({Wall::Shape::cone, 0.5, 0.5, 0.25, 0.12, -0.25, 1.25})},
        {"sphere_box",
         "Sphere(2) = {0.5, 0.5, 0.5, 0.25};",
         {"0.07", "0.072", "0.075", "0.078", "0.08", "0.082", "0.085", "0.088", "0.09", "0.095"},
         {{Kind::uniform, 1}}, {}}};
    for (const Model& md : models) {
      if (!only_models.empty() && std::find(only_models.begin(), only_models.end(), md.name) == only_models.end())
        continue;
      std::vector<Case> md_cases;
      for (const Case& c : md.cases)
        if (kinds.empty() || std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end()) md_cases.push_back(c);
      if (md_cases.empty()) continue;
      Wall wall = md.wall;
      wall.turn = turn * M_PI / 180.0;
      const std::size_t nmesh = meshes > 0 ? std::min(md.sizes.size(), std::size_t(meshes)) : md.sizes.size();
      for (std::size_t is = 0; is < nmesh; ++is) {
        const char* size = md.sizes[is];
        const std::string base = std::string(md.name) + "_" + size;
        const std::string geo = base + ".geo", mesh = base + ".mesh";
        std::ofstream out(geo);
        out << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n" << md.hole
            << "\nBooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n";
        // the model turned about the z axis: the metrics, about and along that axis, stay the same
        if (turn != 0.0) out << "Rotate {{0, 0, 1}, {0, 0, 0}, " << turn * M_PI / 180.0 << "} { Volume{:}; }\n";
        out << "Mesh.CharacteristicLengthMax = " << size << ";\n";
        out.close();
        const std::string cmd = "gmsh -3 -format mesh -o " + mesh + " " + geo + " > gmsh.log 2>&1";
        if (std::system(cmd.c_str()) != 0) {
          std::fprintf(stderr, "gmsh could not mesh %s\n", geo.c_str());
          return 1;
        }
        inputs.push_back(scratch.file(mesh));
        input_cases.push_back(md_cases);
        input_models.push_back(md.name);
        input_walls.push_back(wall);
      }
    }
    extra.insert(extra.begin(), {"-hgrad", "1"});
  }
  if (inputs.empty()) {
    bench::write_kuhn_cube("cube.meshb", cells);
    inputs.push_back(scratch.file("cube.meshb"));
  }
  input_cases.resize(inputs.size(), cases);
  input_models.resize(inputs.size());
  input_walls.resize(inputs.size());
  std::printf("%-20s %-8s %3s %10s %10s %9s %9s %8s %7s %7s %7s %7s %7s %7s %6s\n", "mesh", "metric", "cyc", "tets",
              "tets/s", "wall s", "cpu s", "peak MB", "range%", "long%", "qmin", "qmean", "<0.1%", "<0.3%", ">1000");
  // Per case (and model), the figures of every input it ran on, for the closing spread lines.
  struct Row {
    double in_range, qmin, qmean, cpu;
  };
  struct Group {
    std::string model;
    Case c;
    std::vector<Row> rows;
  };
  std::vector<Group> groups;
  auto group_of = [&groups](const std::string& model, const Case& c) -> std::vector<Row>& {
    for (Group& g : groups)
      if (g.model == model && g.c.kind == c.kind && g.c.cycles == c.cycles) return g.rows;
    groups.push_back({model, c, {}});
    return groups.back().rows;
  };
  for (std::size_t ii = 0; ii < inputs.size(); ++ii) {
    const std::string& input = inputs[ii];
    const std::vector<Case>& own_cases = input_cases[ii];
    the_wall = input_walls[ii];
    Mesh m;
    if (!read_mesh(input, m)) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
    std::string label = input.substr(input.rfind('/') + 1);
    label = label.substr(0, label.rfind('.'));
    for (std::size_t ic = 0; ic < own_cases.size(); ++ic) {
      const Case& c = own_cases[ic];
      Mesh cur = m;
      std::string in = input;
      Run r;
      std::string last_out;
      for (int it = 0; it < c.cycles && r.ok; ++it) {
        write_metric("in_met.solb", cur, c.kind);
        const std::string out = "out" + std::to_string(it % 2) + ".meshb";
        last_out = out;
        r.ok = run_once(exe, extra, in.c_str(), "in_met.solb", out.c_str(), r) && read_mesh(out, cur);
        in = scratch.file(out);
      }
      if (!r.ok) {
        // the failed run's log under a name of its own, kept with the scratch directory
        const std::string log = scratch.file(label + "_" + kind_name(c.kind) + "_" + std::to_string(c.cycles) + ".log");
        std::rename("run.log", log.c_str());
        scratch.keep();
        std::printf("%-20s %-8s %3d  run failed, see %s\n", label.c_str(), kind_name(c.kind), c.cycles, log.c_str());
        continue;
      }
      if (keep && c.cycles == 1) {
        // the case's input metric and output under names of their own
        const std::string name = label + "_" + kind_name(c.kind);
        std::rename("in_met.solb", (name + "_met.solb").c_str());
        std::rename(last_out.c_str(), (name + ".meshb").c_str());
        last_out = name + ".meshb";
        std::rename("out0.solb", (name + ".solb").c_str());
      }
      const Figures f = measure(cur, c.kind);
      const double ne = double(cur.tet.size());
      std::printf("%-20s %-8s %3d %10.0f %10.0f %9.2f %9.2f %8.0f %7.2f %7.2f %7.3f %7.3f %7.3f %7.3f %6lld\n",
                  label.c_str(), kind_name(c.kind), c.cycles, ne, ne / r.last_wall, r.wall, r.cpu,
                  double(r.peak_kb) / 1024.0, f.in_range, f.longer, f.qmin, f.qmean, f.below01, f.below03, r.worse1000);
      group_of(input_models[ii], c).push_back({f.in_range, f.qmin, f.qmean, r.cpu});
      if (worst > 0 || classes) {
        const std::vector<Sym> own = read_metric(last_out.substr(0, last_out.rfind('.')) + ".solb", cur.xyz.size());
        if (worst > 0) list_worst(cur, c.kind, own, worst);
        if (classes) list_classes(cur, c.kind, own);
      }
      std::fflush(stdout);
    }
  }
  // Over several inputs the spread shows how far a figure moves from one starting mesh to the next:
  // the noise a change must clear.
  if (inputs.size() > 1) {
    auto spread = [](const std::vector<Row>& v, double Row::*x, double& mean, double& sd, double& lo) {
      mean = 0.0;
      lo = v.empty() ? 0.0 : v[0].*x;
      for (const Row& r : v) mean += r.*x, lo = std::min(lo, r.*x);
      mean /= double(std::max<std::size_t>(v.size(), 1));
      sd = 0.0;
      for (const Row& r : v) sd += (r.*x - mean) * (r.*x - mean);
      sd = std::sqrt(sd / double(std::max<std::size_t>(v.size(), 1)));
    };
    std::printf("%-14s %-8s %3s %6s | %11s %6s %7s | %9s %6s %7s | %10s | %9s\n", "model", "metric", "cyc", "inputs",
                "range% mean", "sd", "min", "qmin mean", "sd", "min", "qmean mean", "cpu s sum");
    for (const Group& g : groups) {
      const std::vector<Row>& v = g.rows;
      double rm, rs, rl, qm, qs, ql, am, as, al, cpu = 0.0;
      spread(v, &Row::in_range, rm, rs, rl);
      spread(v, &Row::qmin, qm, qs, ql);
      spread(v, &Row::qmean, am, as, al);
      for (const Row& r : v) cpu += r.cpu;
      std::printf("%-14s %-8s %3d %6zu | %11.2f %6.2f %7.2f | %9.3f %6.3f %7.3f | %10.3f | %9.2f\n",
                  g.model.empty() ? "-" : g.model.c_str(), kind_name(g.c.kind), g.c.cycles, v.size(), rm, rs, rl, qm,
                  qs, ql, am, cpu);
    }
  }
  return 0;
}
