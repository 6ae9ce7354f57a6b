// Speed of the display object's solution operations: writes a P2 scalar field on P2 tetrahedra
// (binary) through the object's writer, reads it back, and draws the surface field of one face per
// tetrahedron from it.
// Usage: bench_display_solutions [number of P2 tetrahedra, default 1000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "xov/xov_facetables.hpp"
#include "xov/xov_solution.hpp"

namespace {

// Seconds from an arbitrary start; subtract two calls to get a duration.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int ne = argc > 1 ? bench::int_arg(argv[1], "elements") : 1000000;
  if (ne < 1) return 1;
  const bench::Scratch scratch;
  const std::string sol = scratch.file("p2.solb");
  // Ten values per tetrahedron and ten more for the unused entity 0, since entities count from 1:
  // ne = 1 gives 20.
  const std::size_t nvals = 10 * (static_cast<std::size_t>(ne) + 1);
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  if (xov_NewInterface(&o)) return 1;
  o->Dim = 3;
  o->Nbr[XovP2Tetrahedron] = ne;
  XovSolution* s = xov_allocsol();
  if (!s) return 1;
  s->OwnsValues = 1;
  s->Dim = 3;
  s->NbrEnt = ne;
  s->Kind = 1;
  s->Degree = 2;
  s->NbrNod = 10;
  s->Values = static_cast<double*>(std::malloc(sizeof(double) * nvals));
  if (!s->Values) return 1;
  // The values cycle from 0 to 0.96, and the slots of entity 0 are filled too.
  for (std::size_t i = 0; i < nvals; ++i) s->Values[i] = static_cast<double>(i % 97) * 0.01;
  o->Sol[XovP2Tetrahedron] = s;

  double t = now();
  if (xov_WriteSolution(o, sol.c_str(), 2, st)) return std::printf("%s", st), 1;
  const double tw = now() - t;
  XovObject* back = nullptr;
  if (xov_NewInterface(&back)) return 1;
  // The reading object gets the dimension and the tetrahedron count, but no vertices or
  // connectivity, before the field is opened.
  back->Dim = 3;
  back->Nbr[XovP2Tetrahedron] = ne;
  t = now();
  if (xov_OpenSolution(back, sol.c_str(), st)) return std::printf("%s", st), 1;
  const double tr = now() - t;
  std::vector<int> faces(3 * static_cast<std::size_t>(ne));
  // Each face takes three ints: the first stays 0, then come the tetrahedron, from 1, and its
  // local face, 0 to 3. For i = 5, entries 16 and 17 become 6 and 1.
  for (int i = 0; i < ne; ++i) faces[3 * static_cast<std::size_t>(i) + 1] = i + 1, faces[3 * static_cast<std::size_t>(i) + 2] = i % 4;
  t = now();
  double* surf = xov_GetCreatedSurfaceSolutionFromVolumeSolution(2, XovSolP2Tetrahedra, back->Sol[XovP2Tetrahedron]->Values,
                                                                 XovP2Triangle, ne, faces.data(), st, ne);
  const double tf = now() - t;
  // A null result is the sign of failure; otherwise the array belongs to the caller, who frees it.
  if (!surf) return std::printf("%s", st), 1;
  std::free(surf);
  // The factor is a double, so the product cannot overflow an int for a large ne.
  const double v = 10. * ne;
  std::printf("P2 tetrahedra %d, P2 scalar field\n", ne);
  std::printf("  field write           %8.3f s  %12.0f values/s\n", tw, v / tw);
  std::printf("  field read            %8.3f s  %12.0f values/s\n", tr, v / tr);
  // The rate counts six values per face, one for each node of a P2 triangle, where the two rows
  // above count ten per tetrahedron.
  std::printf("  surface field         %8.3f s  %12.0f values/s\n", tf, 6. * ne / tf);
  xov_FreeInterface(&o);
  xov_FreeInterface(&back);
  return 0;
}
