// Speed of the display object's files: writes and reads a mesh of P2 tetrahedra (binary), then
// reads a P2 scalar field on them, once as stored and once with node positions that move it to the
// display nodes (one matrix for the whole keyword, applied entity by entity).
// Usage: bench_display_io [number of P2 tetrahedra, default 1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "meshio/gmflib.hpp"
#include "xov/xov_object.hpp"

namespace {

// Seconds on a clock that never runs backwards, counted from an arbitrary start, so that just the
// difference of two calls has a meaning.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes ten values for each of ne tetrahedra and, with positions, the ten nodes they belong to.
// Once the file is open, a failed step skips the later writes through ok, yet the file is still
// closed.
bool write_field(const char* name, int ne, bool positions) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  if (!h) return false;
  const int types[1] = {GmfSca};
  bool ok = GmfSetKwd(h, GmfHOSolAtTetrahedraP2, ne, 1, types, 2, 10);
  std::vector<double> v(static_cast<std::size_t>(10) * ne);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 97) * 0.01;
  // The block is described by the addresses of the first and last tetrahedron's values: for ne = 3
  // these are v[0] and v[20]. It needs ne of at least 1, which main checks.
  ok = ok && GmfSetBlock(h, GmfHOSolAtTetrahedraP2, 1, ne, 0, nullptr, nullptr, GmfDoubleVec, 10, &v[0],
                         &v[10 * static_cast<std::size_t>(ne - 1)]);
  if (positions) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-0.04, 0.04);
    ok = ok && GmfSetKwd(h, GmfHOSolAtTetrahedraP2NodesPositions, 10);
    for (int j = 0; j < 10 && ok; ++j) {
      double l[4], s = 0;
      // The shift of 0.05 outweighs the noise of at most 0.04: an ordering entry of 0 becomes 0.01
      // to 0.09 and one of 2 becomes 1.01 to 1.09. The coordinates therefore stay positive, and
      // dividing by their sum makes them add up to 1.
      for (int c = 0; c < 4; ++c) s += (l[c] = P2TetrahedraOrdering[4 * j + c] / 2. + 0.05 + d(rng));
      for (double& x : l) x /= s;
      ok = GmfSetLinVal(h, GmfHOSolAtTetrahedraP2NodesPositions, nullptr, 0, l, 4, nullptr, 0);
    }
  }
  GmfCloseMesh(h);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int ne = argc > 1 ? bench::int_arg(argv[1], "elements") : 1000000;
  if (ne < 1) return 1;
  const bench::Scratch scratch;
  const std::string mesh = scratch.file("p2.meshb"), sol = scratch.file("p2.solb"), solp = scratch.file("p2pos.solb");
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  if (xov_NewInterface(&o)) return 1;
  const int nv = 2 * ne;
  o->Dim = 3;
  o->Nbr[XovVertex] = nv;
  // Entities count from 1, so each array has room for one more and its slot 0 stays unfilled; the
  // loops below start at 3, 10 or 1 for that reason.
  o->Crd = static_cast<double*>(std::malloc(sizeof(double) * 3 * (static_cast<std::size_t>(nv) + 1)));
  o->Ref[XovVertex] = static_cast<int*>(std::malloc(sizeof(int) * (static_cast<std::size_t>(nv) + 1)));
  o->Nbr[XovP2Tetrahedron] = ne;
  o->Nod[XovP2Tetrahedron] = static_cast<int*>(std::malloc(sizeof(int) * 10 * (static_cast<std::size_t>(ne) + 1)));
  o->Ref[XovP2Tetrahedron] = static_cast<int*>(std::malloc(sizeof(int) * (static_cast<std::size_t>(ne) + 1)));
  std::mt19937 rng(1);
  for (std::size_t i = 3; i < 3 * (static_cast<std::size_t>(nv) + 1); ++i) o->Crd[i] = (rng() % 100000) * 1e-5;
  for (int i = 1; i <= nv; ++i) o->Ref[XovVertex][i] = i % 5;
  // Vertices are drawn at random from 1 to nv, so the elements form no real geometry; they serve
  // just to give the files their bulk.
  for (std::size_t i = 10; i < 10 * (static_cast<std::size_t>(ne) + 1); ++i)
    o->Nod[XovP2Tetrahedron][i] = 1 + static_cast<int>(rng() % static_cast<unsigned>(nv));
  for (int i = 1; i <= ne; ++i) o->Ref[XovP2Tetrahedron][i] = i % 3;

  double t = now();
  if (xov_WriteMesh(o, mesh.c_str(), st)) return std::printf("%s", st), 1;
  const double tw = now() - t;
  t = now();
  if (xov_OpenMesh(o, mesh.c_str(), st)) return std::printf("%s", st), 1;
  const double tr = now() - t;
  // Both fields are written between the timed steps, so their cost enters no figure.
  if (!write_field(sol.c_str(), ne, false) || !write_field(solp.c_str(), ne, true)) return 1;
  t = now();
  if (xov_OpenSolution(o, sol.c_str(), st)) return std::printf("%s", st), 1;
  const double ts = now() - t;
  t = now();
  // Same values as in the read before, plus the node positions, so tc against ts shows what the
  // conversion costs.
  if (xov_OpenSolution(o, solp.c_str(), st)) return std::printf("%s", st), 1;
  const double tc = now() - t;
  std::printf("P2 tetrahedra %d\n", ne);
  std::printf("  mesh write            %8.3f s  %12.0f entities/s\n", tw, ne / tw);
  std::printf("  mesh read             %8.3f s  %12.0f entities/s\n", tr, ne / tr);
  std::printf("  field read            %8.3f s  %12.0f entities/s\n", ts, ne / ts);
  std::printf("  field read + convert  %8.3f s  %12.0f entities/s\n", tc, ne / tc);
  xov_FreeInterface(&o);
  return 0;
}
