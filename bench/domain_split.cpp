// The domain-split road against the serial run, on four cases:
//   refinement: a cube of about 100,000 tetrahedra to the isotropic size 0.015 (about 3 million out);
//   coarsening: a cube of about 1,000,000 tetrahedra to sizes from 0.045 (x = 0) to 0.075 (x = 1)
//               (about 50,000 out);
//   linear:     the same cube coarsened to the anisotropic "linear" metric (sizes 0.1 in x and y,
//               0.001 + 2 (0.1 - 0.001) |z - 0.5| in z: a layer of stretched elements across
//               z = 0.5), where the frozen interfaces cross the anisotropy.
//   polar1:     the refinement's cube to the anisotropic "polar1" metric (radial size
//               0.001 + 2 (0.1 - 0.001) |r - 0.5| about the z axis, 0.1 across it: a thin curved
//               layer at r = 0.5), where every element of the layer is poor in the serial output
//               too and the frozen interfaces cross a layer much finer than the input.
// The cubes are unstructured: made with gmsh when it is installed (kept in
// /tmp/vardo_bench_cubes between runs), else the Kuhn cube of about the same size; a case may also
// name its own mesh. Both runs read the input as a binary .meshb, as a simulation loop hands it over
// ("ascii" keeps the mesh as it was given, an ASCII .mesh from gmsh). Each case runs, in a scratch
// directory removed at the end,
//   vardo.a -in cube -met cube -out serial.meshb
//   vardo.a -in cube -met cube -out para.meshb -parallel -npart P -nproc P        (P = 2, 4, 8)
// and prints per run the wall time, its ratio to the serial one, the CPU time (user + system of
// the run and its workers), the quality of the output (share of edges of unit length in
// [1/sqrt 2, sqrt 2] in the metric, worst and mean element quality, edges of the ridges and lines,
// and the share of edges in range in the metric the case asks for, evaluated at the output's vertices)
// and, per pass of the split, the wall time of the split that made its subdomains (reading, work
// estimate, partition, piece writing), of the workers, of the slowest one and their mean, of the
// gather, then the last mend of the poor tetrahedra the workers kept when it runs, and the final
// merge; then per pass the stages of its workers (reading, remeshing, interface zone, piece
// writing), their mean and the slowest worker's. Under a serial row, the
// serial run's stages (reading, background mesh, surface stage, volume insertion, optimisation,
// writing). After the rows of a case, per worker count, the medians over the repeats of
// the wall ratio, of the worst element against the serial worst and of the share of edges in
// range less the serial share (in the written metric, then in the asked one). The serial and the
// split outputs are measured alike, from the files the runs wrote (the measure of "measure="
// below). Each median row ends with the checks it makes:
// the worst element at least 0.95 times the serial one, the share of edges in range at most 0.2
// points below the serial share and, at 4 workers, the wall ratio at most 0.33 for the refinement
// and 0.55 for the "linear" coarsening of a cube above 40,000 tetrahedra, and at every worker count
// at most 1 for "polar1" (the split no slower than the serial run; a split that says it cannot pay
// and runs serially, its line under its row, is checked on its wall less the seconds of that
// decision, which its line gives, and the plain ratio is on its row); a failed check is named on
// its row, and the program ends with status 1 when one failed. Every case runs on the bench's own cube
// and then on a second gmsh cube of 0.6 times its tetrahedra (another size of its elements), the
// coarsening cases also on a small cube of about 20,000 tetrahedra, where the first pass's zone
// covers most of its subdomains (quality checks only: there the workers' starts outweigh the
// remeshing), unless "one" is given or the case names its mesh. Pin it (taskset) to at least 8 free
// cores: the figures change with the machine's load. "short" runs 4 workers only, each case once (a
// few minutes); "repeat=N" runs the serial row and every split row N times, alternating (serial,
// splits, serial, ...), and prints each; "tets=N" takes the gmsh cube of about N tetrahedra for the
// coarsening cases.
//   bench_domain_split [vardo.a] [refine=FILE] [coarsen=FILE] [cases=refine,coarsen,linear,polar1]
//                      [workers=2,4,8] [short] [ascii] [repeat=N] [tets=N] [one]
//   bench_domain_split measure=MESH.meshb   (the quality figures of a mesh and its .solb, no run)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_split_log.hpp"
#include "meshio/gmflib.hpp"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Wall and CPU seconds (user + system of the run and every process it waited for) of one run.
struct Times {
  double wall = 0, cpu = 0;
  bool ok = false;
};

// Runs the program with its output in run.log / run.err.
Times run(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("run.log", "w", stdout) || !std::freopen("run.err", "w", stderr)) _exit(127);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  // The rusage of the run holds its own time and that of the workers it collected.
  wait4(pid, &status, 0, &ru);
  Times t;
  t.wall = now() - t0;
  t.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

struct Mesh {
  std::vector<double> xyz, met;  // 3 and 6 (file order m11 m21 m22 m31 m32 m33) per vertex
  std::vector<int> tets;         // 4 per tetrahedron, from 1
  std::int64_t ridges = 0;
};

bool read_mesh(const std::string& mesh, const std::string& sol, Mesh& m) {
  int ver = 0, dim = 0;
  std::int64_t h = GmfOpenMesh(mesh.c_str(), GmfRead, &ver, &dim);
  if (!h) return false;
  const std::int64_t nv = GmfStatKwd(h, GmfVertices), nt = GmfStatKwd(h, GmfTetrahedra);
  m.ridges = GmfStatKwd(h, GmfEdges);
  m.xyz.resize(3 * std::size_t(nv));
  m.tets.resize(4 * std::size_t(nt));
  GmfGotoKwd(h, GmfVertices);
  for (std::int64_t i = 0; i < nv; ++i) {
    std::int64_t ref = 0;
    GmfGetLinVal(h, GmfVertices, &ref, 1, &m.xyz[3 * std::size_t(i)], 3, nullptr, 0);
  }
  GmfGotoKwd(h, GmfTetrahedra);
  for (std::int64_t i = 0; i < nt; ++i) {
    std::int64_t t[5];
    GmfGetLinVal(h, GmfTetrahedra, t, 5, nullptr, 0, nullptr, 0);
    for (int k = 0; k < 4; ++k) m.tets[4 * std::size_t(i) + std::size_t(k)] = int(t[k]);
  }
  GmfCloseMesh(h);
  h = GmfOpenMesh(sol.c_str(), GmfRead, &ver, &dim);
  if (!h) return false;
  int nfld = 0, nval = 0, typ[GmfMaxTyp] = {};
  if (GmfStatKwd(h, GmfSolAtVertices, &nfld, &nval, typ) != nv || nfld != 1 || typ[0] != GmfSymMat) {
    GmfCloseMesh(h);
    return false;
  }
  m.met.resize(6 * std::size_t(nv));
  GmfGotoKwd(h, GmfSolAtVertices);
  for (std::int64_t i = 0; i < nv; ++i) GmfGetLinVal(h, GmfSolAtVertices, nullptr, 0, &m.met[6 * std::size_t(i)], 6, nullptr, 0);
  GmfCloseMesh(h);
  return true;
}

// Squared length of e in the metric s (file order).
double len2(const double* s, const double* e) {
  return s[0] * e[0] * e[0] + s[2] * e[1] * e[1] + s[5] * e[2] * e[2] +
         2 * (s[1] * e[0] * e[1] + s[3] * e[0] * e[2] + s[4] * e[1] * e[2]);
}

struct Quality {
  double inRange = 0, worst = 0, mean = 0;
  std::int64_t tets = 0, ridges = 0;
};

// Edges in range (the mean of the lengths in the two end metrics), and the mean-ratio quality of
// every tetrahedron in the mean of its four vertex metrics (1 for the regular tetrahedron).
Quality quality(const Mesh& m) {
  Quality q;
  q.tets = std::int64_t(m.tets.size() / 4);
  q.ridges = m.ridges;
  std::vector<std::uint64_t> edges;
  edges.reserve(6 * std::size_t(q.tets));
  double sum = 0;
  q.worst = 1e30;
  static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (std::int64_t t = 0; t < q.tets; ++t) {
    const int* v = &m.tets[4 * std::size_t(t)];
    double M[6] = {0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 6; ++j) M[j] += 0.25 * m.met[6 * std::size_t(v[k] - 1) + std::size_t(j)];
    const double* a = &m.xyz[3 * std::size_t(v[0] - 1)];
    double e[3][3];
    for (int k = 1; k <= 3; ++k)
      for (int j = 0; j < 3; ++j) e[k - 1][j] = m.xyz[3 * std::size_t(v[k] - 1) + std::size_t(j)] - a[j];
    const double vol = (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                        e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) / 6.0;
    // det of the symmetric tensor in file order (m11 m21 m22 m31 m32 m33).
    const double det = M[0] * (M[2] * M[5] - M[4] * M[4]) - M[1] * (M[1] * M[5] - M[4] * M[3]) +
                       M[3] * (M[1] * M[4] - M[2] * M[3]);
    double s2 = 0;
    for (const auto& p : pairs) {
      double d[3];
      for (int j = 0; j < 3; ++j)
        d[j] = m.xyz[3 * std::size_t(v[p[1]] - 1) + std::size_t(j)] - m.xyz[3 * std::size_t(v[p[0]] - 1) + std::size_t(j)];
      s2 += len2(M, d);
      const std::uint64_t lo = std::uint64_t(std::min(v[p[0]], v[p[1]])), hi = std::uint64_t(std::max(v[p[0]], v[p[1]]));
      edges.push_back(lo << 32 | hi);
    }
    const double vm = std::fabs(vol) * std::sqrt(std::fabs(det));
    const double qt = s2 > 0 ? 12.0 * std::pow(3.0 * vm, 2.0 / 3.0) / s2 : 0;
    q.worst = std::min(q.worst, qt);
    sum += qt;
  }
  q.mean = q.tets > 0 ? sum / double(q.tets) : 0;
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::int64_t in = 0;
  for (std::uint64_t e : edges) {
    const int a = int(e >> 32), b = int(e & 0xffffffffu);
    double d[3];
    for (int j = 0; j < 3; ++j) d[j] = m.xyz[3 * std::size_t(b - 1) + std::size_t(j)] - m.xyz[3 * std::size_t(a - 1) + std::size_t(j)];
    const double l = 0.5 * (std::sqrt(len2(&m.met[6 * std::size_t(a - 1)], d)) + std::sqrt(len2(&m.met[6 * std::size_t(b - 1)], d)));
    in += l >= 1 / std::sqrt(2.0) && l <= std::sqrt(2.0);
  }
  q.inRange = edges.empty() ? 0 : 100.0 * double(in) / double(edges.size());
  return q;
}

// The vertex coordinates of a mesh file.
std::vector<double> vertices(const std::string& name) {
  std::vector<double> xyz;
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
  if (!h) return xyz;
  const std::int64_t nv = GmfStatKwd(h, GmfVertices);
  xyz.resize(3 * std::size_t(nv));
  GmfGotoKwd(h, GmfVertices);
  for (std::int64_t i = 0; i < nv; ++i) {
    std::int64_t ref = 0;
    GmfGetLinVal(h, GmfVertices, &ref, 1, &xyz[3 * std::size_t(i)], 3, nullptr, 0);
  }
  GmfCloseMesh(h);
  return xyz;
}

// The metric tensor (file order m11 m21 m22 m31 m32 m33) at a point.
using MetricAt = std::function<void(const double* x, double* m)>;

// The isotropic metric of size h(x).
MetricAt isotropic(std::function<double(const double*)> size) {
  return [size](const double* x, double* m) {
    const double s = size(x), q = 1 / (s * s);
    m[0] = q, m[1] = 0, m[2] = q, m[3] = 0, m[4] = 0, m[5] = q;
  };
}

// The "linear" metric: sizes 0.1, 0.1 and 0.001 + 2 (0.1 - 0.001) |z - 0.5|.
void linear_metric(const double* x, double* m) {
  const double hx = 0.1, hz = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(x[2] - 0.5);
  m[0] = 1 / (hx * hx), m[1] = 0, m[2] = 1 / (hx * hx), m[3] = 0, m[4] = 0, m[5] = 1 / (hz * hz);
}

// The "polar1" metric: the radial size 0.001 + 2 (0.1 - 0.001) |r - 0.5| (r the distance to the z
// axis), 0.1 tangentially and along z.
void polar1_metric(const double* x, double* m) {
  const double r = std::hypot(x[0], x[1]), hr = 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(r - 0.5);
  const double c = r > 0 ? x[0] / r : 1.0, s = r > 0 ? x[1] / r : 0.0;
  const double lr = 1 / (hr * hr), lt = 1 / (0.1 * 0.1);
  m[0] = lr * c * c + lt * s * s, m[1] = (lr - lt) * c * s, m[2] = lr * s * s + lt * c * c;
  m[3] = 0, m[4] = 0, m[5] = lt;
}

// The share of edges in range of mesh m measured in the metric the case asks for, `at` at its
// vertices, in place of the one the run wrote: a split's later passes interpolate their metric on
// the coarser pieces of the pass before, so that each output carries a metric of its own.
double in_range_asked(Mesh m, const MetricAt& at) {
  for (std::size_t v = 0; v < m.xyz.size() / 3; ++v) at(&m.xyz[3 * v], &m.met[6 * v]);
  return quality(m).inRange;
}

// The metric `at` at the vertices of `mesh`, written to `sol`.
bool write_metric(const std::string& mesh, const std::string& sol, const MetricAt& at) {
  const std::vector<double> xyz = vertices(mesh);
  if (xyz.empty()) return false;
  const std::int64_t h = GmfOpenMesh(sol.c_str(), GmfWrite, 2, 3);
  if (!h) return false;
  const int type = GmfSymMat;
  GmfSetKwd(h, GmfSolAtVertices, std::int64_t(xyz.size() / 3), 1, &type);
  for (std::size_t i = 0; i < xyz.size() / 3; ++i) {
    double m[6];
    at(&xyz[3 * i], m);
    GmfSetLin(h, GmfSolAtVertices, m);
  }
  return GmfCloseMesh(h) != 0;
}

// The unstructured cube of about `tets` tetrahedra, made once with gmsh and kept; the Kuhn cube of
// about that size without gmsh. Its path.
std::string cube_of(std::int64_t tets) {
  const std::string dir = "/tmp/vardo_bench_cubes";
  ::mkdir(dir.c_str(), 0755);
  const double lc = 0.055 * std::cbrt(31619.0 / double(tets));
  char base[256];
  std::snprintf(base, sizeof base, "%s/cube_%lld", dir.c_str(), (long long)tets);
  const std::string mesh = std::string(base) + ".mesh";
  if (bench::tetrahedra(mesh.c_str()) > 0) return mesh;
  const std::string geo = std::string(base) + ".geo";
  {
    std::ofstream g(geo);
    g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0,1,1,1};\nMesh.CharacteristicLengthMin = " << lc
      << ";\nMesh.CharacteristicLengthMax = " << lc << ";\n";
  }
  const std::string cmd = "gmsh -3 -format mesh -o " + mesh + " " + geo + " > /dev/null 2>&1";
  if (std::system(cmd.c_str()) == 0 && bench::tetrahedra(mesh.c_str()) > 0) return mesh;
  const int n = std::max(2, int(std::lround(std::cbrt(double(tets) / 6.0))));
  const std::string kuhn = std::string(base) + "_kuhn.meshb";
  bench::write_kuhn_cube(kuhn.c_str(), n);
  return kuhn;
}

// A binary copy of the mesh `from` (vertices, edges, triangles and tetrahedra with their
// references, the keywords a gmsh cube holds) as `to`. False when a file cannot be opened.
bool binary_copy(const std::string& from, const std::string& to) {
  int ver = 0, dim = 0;
  const std::int64_t in = GmfOpenMesh(from.c_str(), GmfRead, &ver, &dim);
  if (!in) return false;
  const std::int64_t out = GmfOpenMesh(to.c_str(), GmfWrite, 2, dim);
  if (!out) {
    GmfCloseMesh(in);
    return false;
  }
  struct Kwd {
    int code, ints, reals;
  };
  bool ok = true;
  for (const Kwd k : {Kwd{GmfVertices, 1, dim}, Kwd{GmfEdges, 3, 0}, Kwd{GmfTriangles, 4, 0}, Kwd{GmfTetrahedra, 5, 0}}) {
    const std::int64_t n = GmfStatKwd(in, k.code);
    if (n <= 0) continue;
    ok = ok && GmfGotoKwd(in, k.code) && GmfSetKwd(out, k.code, n);
    std::int64_t ints[5];
    double reals[3];
    for (std::int64_t i = 0; ok && i < n; ++i)
      ok = GmfGetLinVal(in, k.code, ints, k.ints, reals, k.reals, nullptr, 0) &&
           GmfSetLinVal(out, k.code, ints, k.ints, reals, k.reals, nullptr, 0);
  }
  GmfCloseMesh(in);
  return GmfCloseMesh(out) != 0 && ok;
}

// The line of a split run that cannot pay and runs serially, with the seconds of its decision.
constexpr const char* kSerialLine = "  THE DOMAIN SPLIT CANNOT PAY";

// The seconds a split run's log gives for its decision to run serially (0 when it split).
double serial_decision() {
  std::ifstream in("run.log");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(kSerialLine, 0) == 0) return std::max(bench::number_after(line, "DECIDED IN "), 1e-9);
  return 0;
}

// The per-pass lines of a split run's log, with those of its last mend.
std::vector<std::string> pass_lines() {
  std::vector<std::string> out;
  std::ifstream in("run.log");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  pass ", 0) == 0 || line.rfind("  final gather wall", 0) == 0 || line.rfind("  LAST MEND", 0) == 0 ||
        line.rfind("  last mend wall", 0) == 0 || line.rfind(kSerialLine, 0) == 0)
      out.push_back(line);
  return out;
}

// The stage lines of a serial run's log, summed per stage (wall seconds): reading, background
// mesh with the localisation, surface stage (with the volume coarsening it carries), volume
// insertion, volume optimisation, writing.
void print_serial_stages() {
  std::ifstream in("run.log");
  double read = 0, back = 0, surf = 0, vol = 0, opt = 0, write = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("-- Time for IOs") != std::string::npos) read += bench::number_after(line, "real ");
    else if (line.find("Reading background mesh") != std::string::npos || line.find("Building Octree") != std::string::npos ||
             line.find("Localisation ") != std::string::npos)
      back += bench::number_after(line, "real ");
    else if (line.find("surface remeshing cpu time") != std::string::npos) surf += bench::number_after(line, "real ");
    else if (line.find("volume remeshing cpu time") != std::string::npos) vol += bench::number_after(line, "real ");
    else if (line.find("cpu volume optimization") != std::string::npos) opt += bench::number_after(line, "real ");
    else if (line.find("-- Time for writing") != std::string::npos) write += bench::number_after(line, "real ");
  }
  std::printf("    stages wall: read %.3f s, background and localisation %.3f s, surface stage %.3f s, volume "
              "insertion %.3f s, volume optimisation %.3f s, write %.3f s\n",
              read, back, surf, vol, opt, write);
}

// Per pass of a split run, its workers' stages: the mean over the workers and the slowest one
// (reading with the background mesh, remeshing, interface zone, piece writing; wall seconds).
void print_worker_stages() {
  const std::vector<bench::PassTimes> passes = bench::split_passes();
  for (std::size_t k = 0; k < passes.size(); ++k) {
    bench::WorkerTimes mean, slow;
    bench::mean_and_slowest(passes[k], mean, slow);
    std::printf("    pass %zu %zu workers: mean %.3f s (read %.3f, remesh %.3f, zone %.3f, write %.3f), slowest %.3f s "
                "(read %.3f, remesh %.3f, zone %.3f, write %.3f)\n",
                k + 1, passes[k].workers.size(), mean.wall(), mean.io, mean.remesh, mean.itf, mean.write, slow.wall(),
                slow.io, slow.remesh, slow.itf, slow.write);
  }
}

void print_quality(const char* name, const Times& t, double serial, const Quality& q, double asked) {
  std::printf("%-10s %10lld %9.2f %7.3f %8.2f %8.2f %8.3f %8.3f %7lld %8.2f\n", name, (long long)q.tets, t.wall,
              serial > 0 ? t.wall / serial : 1.0, t.cpu, q.inRange, q.worst, q.mean, (long long)q.ridges, asked);
}

struct Settings {
  std::vector<int> workers{2, 4, 8};
  bool ascii = false;
  bool second = true;  // each case on a second cube too
  int repeat = 1;
  std::int64_t tets = 1000000;  // of the coarsening cubes
};

// What the medians of a case must meet against the serial run.
constexpr double kWorstShare = 0.95;      // worst element over the serial worst, at least
constexpr double kInRangeDrop = 0.2;      // points of edges in range below the serial share, at most
constexpr int kWallWorkers = 4;           // the worker count the wall ratio is checked at
// The tetrahedra of the second cube of a case, as a share of those of its first.
constexpr double kSecondCube = 0.6;
// The tetrahedra of the small cube of the coarsening cases.
constexpr std::int64_t kSmallCube = 20000;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One row of a case: its wall time against the serial run before it, and its quality.
struct Row {
  double ratio = 0;
  Quality q;
  double asked = 0;    // edges in range in the asked metric
  double decided = 0;  // of a split that ran serially: its decision's share of the serial wall
};

// Runs one case (its wall ratio checked at kWallWorkers, or at every worker count with `everyCount`,
// against `wallLimit` when that is above 0) and returns the number of failed checks of its median
// rows (1 when it could not run).
int run_case(const std::string& exe, const char* title, const std::string& input, const MetricAt& metric,
             const Settings& set, double wallLimit, bool everyCount = false) {
  // The input as the runs read it: a binary copy unless "ascii" keeps the file as given.
  const std::string ext = input.substr(input.rfind('.'));
  const bool copy = !set.ascii && ext == ".mesh";
  const std::string in = copy ? "cube.meshb" : "cube" + ext;
  if ((copy ? !binary_copy(input, in) : std::system(("cp " + input + " " + in).c_str()) != 0) ||
      !write_metric(in, "cube.solb", metric)) {
    std::printf("%s: cannot prepare %s\n", title, input.c_str());
    return 1;
  }
  std::printf("\n== %s: %s as %s, %lld tetrahedra\n", title, input.c_str(), in.c_str(),
              (long long)bench::tetrahedra(in.c_str()));
  std::printf("%-10s %10s %9s %7s %8s %8s %8s %8s %7s %8s\n", "run", "tetra", "wall s", "ratio", "cpu s", "in rng %",
              "worst", "mean", "edges", "asked %");
  // The copy above brought the input into the file cache. The rows alternate: the serial run,
  // then each split, repeat times, so that a change of the machine's load falls on all of them.
  std::vector<Row> serialRows;
  std::vector<std::vector<Row>> splitRows(set.workers.size());
  for (int r = 0; r < set.repeat; ++r) {
    const Times t = run(exe, {"-in", in, "-met", "cube.solb", "-out", "serial.meshb"});
    Mesh sm;
    if (!t.ok || !read_mesh("serial.meshb", "serial.solb", sm)) {
      std::printf("serial run failed (%.2f s)\n", t.wall);
      return 1;
    }
    const Row row{1.0, quality(sm), in_range_asked(sm, metric)};
    serialRows.push_back(row);
    // Each row's ratio is to the serial run just before it.
    print_quality("serial", t, t.wall, row.q, row.asked);
    print_serial_stages();
    for (std::size_t w = 0; w < set.workers.size(); ++w) {
      const std::string n = std::to_string(set.workers[w]);
      const Times tp = run(exe, {"-in", in, "-met", "cube.solb", "-out", "para.meshb", "-parallel", "-npart", n,
                                 "-nproc", n});
      Mesh pm;
      char name[32];
      std::snprintf(name, sizeof name, "split %d", set.workers[w]);
      if (!tp.ok || !read_mesh("para.meshb", "para.solb", pm)) {
        std::printf("%-10s failed (%.2f s)\n", name, tp.wall);
        continue;
      }
      const double decided = serial_decision();
      const Row prow{t.wall > 0 ? tp.wall / t.wall : 0.0, quality(pm), in_range_asked(pm, metric),
                     t.wall > 0 ? decided / t.wall : 0.0};
      splitRows[w].push_back(prow);
      print_quality(name, tp, t.wall, prow.q, prow.asked);
      for (const std::string& l : pass_lines()) std::printf("    %s\n", l.c_str());
      print_worker_stages();
      std::remove("para.meshb");
      std::remove("para.solb");
    }
  }
  // The medians: of the wall ratios (each to the serial run before it), of the worst element
  // against the serial worst and of the in-range share less the serial share.
  std::vector<double> sw, sin, sa;
  for (const Row& r : serialRows) {
    sw.push_back(r.q.worst);
    sin.push_back(r.q.inRange);
    sa.push_back(r.asked);
  }
  const double serialWorst = median(sw), serialIn = median(sin), serialAsked = median(sa);
  std::printf("-- %s, medians of %d: serial worst %.3f, in range %.2f %% (%.2f %% in the asked metric)\n", title,
              set.repeat, serialWorst, serialIn, serialAsked);
  std::printf("%-10s %9s %9s %12s %9s %12s %12s   %s\n", "run", "ratio", "worst", "worst/ser.", "in rng %", "- serial",
              "asked - ser.", "checks");
  int failed = 0;
  for (std::size_t w = 0; w < set.workers.size(); ++w) {
    if (splitRows[w].empty()) {
      std::printf("split %-4d every run failed\n", set.workers[w]);
      ++failed;
      continue;
    }
    std::vector<double> ratio, worst, inr, asked, checked;
    int serially = 0;
    for (const Row& r : splitRows[w]) {
      ratio.push_back(r.ratio);
      checked.push_back(r.ratio - r.decided);
      serially += r.decided > 0;
      worst.push_back(r.q.worst);
      inr.push_back(r.q.inRange);
      asked.push_back(r.asked);
    }
    char name[32];
    std::snprintf(name, sizeof name, "split %d", set.workers[w]);
    const double mw = median(worst), mi = median(inr), mr = median(ratio);
    const double share = serialWorst > 0 ? mw / serialWorst : 0.0;
    std::string checks;
    auto check = [&](bool ok, const char* what, double value, const char* cmp, double bound) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "%s%s %.3f %s %.2f", checks.empty() ? "" : ", ", what, value, ok ? cmp : "FAILS",
                    bound);
      checks += buf;
      failed += !ok;
    };
    check(share >= kWorstShare, "worst/ser.", share, ">=", kWorstShare);
    check(mi - serialIn >= -kInRangeDrop, "in range - serial", mi - serialIn, ">=", -kInRangeDrop);
    // A split that ran serially runs the serial road after its decision: its wall less the
    // decision's seconds (which it prints) is checked.
    const double mc = median(checked);
    if (wallLimit > 0 && (everyCount || set.workers[w] == kWallWorkers)) {
      if (serially > 0) check(mc <= wallLimit, "wall ratio less the decision (ran serially)", mc, "<=", wallLimit);
      else check(mr <= wallLimit, "wall ratio", mr, "<=", wallLimit);
    }
    std::printf("%-10s %9.3f %9.3f %12.3f %9.2f %12.2f %12.2f   %s\n", name, mr, mw, share, mi, mi - serialIn,
                median(asked) - serialAsked, checks.c_str());
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe, refine, coarsen, measure, cases = "refine,coarsen,linear,polar1";
  Settings set;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("refine=", 0) == 0) refine = a.substr(7);
    else if (a.rfind("coarsen=", 0) == 0) coarsen = a.substr(8);
    else if (a.rfind("cases=", 0) == 0) cases = a.substr(6);
    else if (a.rfind("measure=", 0) == 0) measure = a.substr(8);
    else if (a == "short") set.workers = {4};
    else if (a == "ascii") set.ascii = true;
    else if (a == "one") set.second = false;
    else if (a.rfind("repeat=", 0) == 0) set.repeat = std::max(1, std::atoi(a.c_str() + 7));
    else if (a.rfind("tets=", 0) == 0) set.tets = std::max<std::int64_t>(1000, std::atoll(a.c_str() + 5));
    else if (a.rfind("workers=", 0) == 0) {
      set.workers.clear();
      std::stringstream s(a.substr(8));
      for (std::string w; std::getline(s, w, ',');) set.workers.push_back(std::atoi(w.c_str()));
    } else exe = a;
  }
  if (!measure.empty()) {
    const std::size_t dot = measure.rfind(".mesh");
    Mesh m;
    if (dot == std::string::npos || !read_mesh(measure, measure.substr(0, dot) + ".solb", m)) {
      std::printf("%s: cannot read the mesh and its .solb\n", measure.c_str());
      return 1;
    }
    const Quality q = quality(m);
    std::printf("%s: %lld tetrahedra, in range %.2f %%, worst %.3f, mean %.3f, ridge edges %lld\n", measure.c_str(),
                (long long)q.tets, q.inRange, q.worst, q.mean, (long long)q.ridges);
    return 0;
  }
  if (exe.empty()) exe = bench::exe_beside();
  if (exe.empty()) return 1;
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  if (access(exe.c_str(), X_OK) != 0) {
    std::printf("%s: no program to run\n", exe.c_str());
    return 1;
  }
  // The cubes of each case: the one given or the bench's own, then the second one the bench makes
  // (none when a case names its mesh).
  const bool polar = cases.find("polar1") != std::string::npos;
  const bool refining = cases.find("refine") != std::string::npos || polar;
  const bool coarsening = cases.find("coarsen") != std::string::npos, linear = cases.find("linear") != std::string::npos;
  std::vector<std::string> refines, coarsens;
  if (refining) {
    refines.push_back(refine.empty() ? cube_of(100000) : refine);
    if (refine.empty() && set.second) refines.push_back(cube_of(std::int64_t(kSecondCube * 100000)));
  }
  if (coarsening || linear) {
    coarsens.push_back(coarsen.empty() ? cube_of(set.tets) : coarsen);
    if (coarsen.empty() && set.second) coarsens.push_back(cube_of(std::int64_t(kSecondCube * double(set.tets))));
    if (coarsen.empty() && set.second && set.tets > kSmallCube) coarsens.push_back(cube_of(kSmallCube));
  }
  for (auto* list : {&refines, &coarsens})
    for (std::string& f : *list) f = bench::full_path(f);
  const bench::Scratch scratch;
  std::printf("%s\n", exe.c_str());
  int failed = 0;
  for (const std::string& f : refines)
    if (cases.find("refine") != std::string::npos)
      failed += run_case(exe, "refinement", f, isotropic([](const double*) { return 0.015; }), set, 0.33);
  for (const std::string& f : refines)
    if (polar) failed += run_case(exe, "polar1", f, polar1_metric, set, 1.0, true);
  for (const std::string& f : coarsens)
    if (coarsening)
      failed += run_case(exe, "coarsening", f, isotropic([](const double* x) { return 0.045 + 0.03 * x[0]; }), set, 0);
  for (std::size_t c = 0; c < coarsens.size(); ++c)
    if (linear)
      failed += run_case(exe, "linear", coarsens[c], linear_metric, set,
                         bench::tetrahedra(coarsens[c].c_str()) > 2 * kSmallCube ? 0.55 : 0.0);
  std::printf("\n-- %d checks failed\n", failed);
  return failed > 0 ? 1 : 0;
}
