// Connected volumes and solid objects of a tetrahedral grid, the volume IDs they give and their
// carrying over to pyramids, prisms and hexahedra, element counts and estimates, and the tangent
// frame at a normal.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

namespace ug3_groups {

// Breadth-first numbering of the regions of the elements whose number is 0, each from the lowest
// element not yet numbered; the last number given.
int number_regions(int nelem, const int* ieliel, int* stack, int* number) {
  // Any non-zero value in number acts as a wall: it neither seeds a region nor is crossed. An
  // element is queued once at most, so stack needs nelem + 1 entries, with entry 0 unused.
  int count = 0;
  for (int seed = 1; seed <= nelem; ++seed) {
    if (number[seed] != 0) continue;
    number[seed] = ++count;
    int head = 1, tail = 1;
    stack[tail++] = seed;
    while (head < tail) {
      const int e = stack[head++];
      for (int k = 0; k < 4; ++k) {
        const int n = ieliel[4 * std::size_t(e) + k];
        if (n > 0 && number[n] == 0) {
          number[n] = count;
          stack[tail++] = n;
        }
      }
    }
  }
  return count;
}

// Frees its blocks on every road out.
struct Blocks {
  int* a = nullptr;
  int* b = nullptr;
  int* c = nullptr;
  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  ~Blocks() {
    ug_free(a);
    ug_free(b);
    ug_free(c);
  }
};

}  // namespace ug3_groups

using namespace ug3_groups;

void ug3_iviel(int nelem, int* nvol, const int* ieliel, int* stack, int* iviel) {
  // An incoming *nvol of 1 makes iviel a mask: positive entries become 0 and get numbered, the
  // rest become -1 and split regions. In a chain of elements 1-2-3 with iviel 1, 0, 1 this gives
  // 0, -1, 0, then volumes 1, -1, 2 and *nvol = 2.
  const bool masked = *nvol == 1;
  for (int e = 1; e <= nelem; ++e) iviel[e] = masked ? (iviel[e] > 0 ? 0 : -1) : 0;
  *nvol = number_regions(nelem, ieliel, stack, iviel);
}

void ug3_iobjiel(int mmsg, int nelem, int* nobj, const int* ieliel, int* stack, int* iobjiel) {
  if (!iobjiel) return;
  for (int e = 1; e <= nelem; ++e) iobjiel[e] = 0;
  *nobj = number_regions(nelem, ieliel, stack, iobjiel);
  if (mmsg == 2) ug3::message("Solid Objects      : Objects           =%10i", *nobj);
}

int ug3_idiel(int nbface, int nelem, int nnode, int* nvol, int* idiel, int* inibf, const int* iniel) {
  *nvol = 0;
  // IDs that already differ are kept as they are, with *nvol left at 0; only a uniform idiel is
  // replaced by volume numbers.
  for (int e = 2; e <= nelem; ++e)
    if (idiel[e] != idiel[1]) return 0;
  if (nelem <= 0) return 0;
  Blocks w;
  int code = ug3_ieliel2(nelem, nnode, iniel, &w.a);
  if (code) return code;
  code = ug3_ieliel2b(nbface, nelem, nnode, nullptr, inibf, iniel, w.a);
  if (code) return code;
  int err = 0;
  w.b = static_cast<int*>(ug_malloc(&err, (std::size_t(nelem) + 1) * sizeof(int)));
  w.c = static_cast<int*>(ug_malloc(&err, (std::size_t(nelem) + 1) * sizeof(int)));
  if (err) return ug3::fail(100311, "unable to allocate required memory");
  // Zero selects the unmasked mode of ug3_iviel, which sets w.c before reading it; a 1 here would
  // read uninitialised memory.
  int count = 0;
  ug3_iviel(nelem, &count, w.a, w.b, w.c);
  std::copy(w.c + 1, w.c + nelem + 1, idiel + 1);
  *nvol = count;
  return 0;
}

int ug3_idielm(int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int* idiel, const int* iniel,
               const int* inielc5, const int* inielc6, const int* inielc8) {
  // idiel must have room for nelem + nother + 1 entries: tetrahedra first, then the 5-, 6- and
  // 8-node elements in that order.
  const int nother = nelemc5 + nelemc6 + nelemc8;
  if (nelem <= 0 || nother <= 0) return 0;
  // the largest node any element names bounds the node IDs
  int big = nnode;
  const int* conn[3] = {inielc5, inielc6, inielc8};
  const int count[3] = {nelemc5, nelemc6, nelemc8}, width[3] = {5, 6, 8};
  for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i) big = std::max(big, iniel[i]);
  for (int t = 0; t < 3; ++t)
    for (std::size_t i = width[t]; i < std::size_t(width[t]) * (std::size_t(count[t]) + 1); ++i)
      big = std::max(big, conn[t][i]);
  Blocks w;
  int err = 0;
  w.a = static_cast<int*>(ug_malloc(&err, (std::size_t(big) + 1) * sizeof(int)));
  if (err) return ug3::fail(100313, "unable to allocate required memory");
  int* id = w.a;
  std::fill(id, id + big + 1, 0);
  // A node shared by tetrahedra of different IDs takes the ID of the last one in element order.
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 4; ++k) id[iniel[4 * std::size_t(e) + k]] = idiel[e];
  // One sweep can carry an ID through many elements if they are stored in a helpful order, but
  // through few if stored in reverse, hence the repeats. The limit also ends the loop when some
  // elements have no path to a tetrahedron.
  const int sweeps = std::max(nother - 1, 1);
  for (int s = 0; s < sweeps; ++s) {
    for (int t = 0; t < 3; ++t)
      for (int e = 1; e <= count[t]; ++e) {
        const int* n = conn[t] + std::size_t(width[t]) * e;
        int m = 0;
        // The largest ID wins and is written over smaller ones: nodes with 0, 2 and 5 all become
        // 5.
        for (int k = 0; k < width[t]; ++k) m = std::max(m, id[n[k]]);
        if (m > 0)
          for (int k = 0; k < width[t]; ++k) id[n[k]] = m;
      }
    bool open = false;
    for (int i = 1; i <= nnode && !open; ++i) open = id[i] == 0;
    if (!open) break;
  }
  int e = nelem;
  for (int t = 0; t < 3; ++t)
    for (int j = 1; j <= count[t]; ++j) idiel[++e] = id[conn[t][std::size_t(width[t]) * j]];
  return 0;
}

int ug3_nelpnmax(int mmsg, int nelem, int nnode, const int* iniel, int* work) {
  std::fill(work, work + nnode + 1, 0);
  for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i)
    if (iniel[i] >= 1 && iniel[i] <= nnode) ++work[iniel[i]];
  const int most = nnode > 0 ? *std::max_element(work + 1, work + nnode + 1) : 0;
  if (mmsg == 2) ug3::message("Elements per Node  : Max Elements/Node =%10i", most);
  return most;
}

int ug3_nelem_est(int mmsg, int nelem, const int* iniel, const double* df, const double* x) {
  double sum = 0;
  for (int e = 1; e <= nelem; ++e) {
    const int* n = iniel + 4 * std::size_t(e);
    const double d = 0.25 * (df[n[0]] + df[n[1]] + df[n[2]] + df[n[3]]);
    // Volume over the cube of the mean df: a volume of 8 counts as 1 element at df = 2 and as 8 at
    // df = 1. Fractions are summed and rounded once at the end.
    sum += ug3_tet_vol(n[0], n[1], n[2], n[3], x) / (d * d * d);
  }
  const int estimate = int(std::lround(sum));
  if (mmsg == 2) ug3::message("Maximum Estimate   : Elements          =%10i", estimate);
  return estimate;
}

int ug3_nstv(double* nx, double* ny, double* nz, double* sx, double* sy, double* sz, double tol, double* tx,
             double* ty, double* tz) {
  const double len = std::sqrt(*nx * *nx + *ny * *ny + *nz * *nz);
  // Written as a negated test so that a NaN length fails too; the zero test matters when tol is 0
  // or less. The outputs are untouched on failure.
  if (!(len >= tol) || len == 0) return ug3::fail(329, "normal vector magnitude is zero");
  const ug3::V3 n{*nx / len, *ny / len, *nz / len};
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // Crossing with the axis of the smallest component keeps the product's length at sqrt(2/3) or
  // more, well away from zero. For n = (0, 0, 1) the axis is x, t = (0, 1, 0) and s = (1, 0, 0).
  const ug3::V3 a = ax <= ay && ax <= az ? ug3::V3{1, 0, 0} : ay <= az ? ug3::V3{0, 1, 0} : ug3::V3{0, 0, 1};
  const ug3::V3 t = ug3::unit(ug3::cross(n, a));
  // Already of unit length, as t and n are perpendicular unit vectors.
  const ug3::V3 s = ug3::cross(t, n);
  *nx = n.x, *ny = n.y, *nz = n.z;
  *sx = s.x, *sy = s.y, *sz = s.z;
  *tx = t.x, *ty = t.y, *tz = t.z;
  return 0;
}
