// The handle of the library edition: life cycle, capacities, and the filling and reading of its
// arrays. Every function works on the arrays of the mesh record itself: what the caller adds is
// what the later steps see, and what they change is what the getters return.
#include <algorithm>
#include <new>

#include "include/vardoa.h"
#include "library/zub_local.hpp"
#include "support/cols.hpp"

namespace {

// Numbers are 1-based, so 0 and count + 1 are both refused, and an empty list refuses every
// number.
bool in_range(int i, int32_t count) { return i >= 1 && i <= count; }

}  // namespace

extern "C" {

int zubi_check(void) { return 0; }

ZubHandle* zubi_new(void) {
  ZubHandle* h = nullptr;
  // h is assigned inside the guarded body but declared outside it, so a fatal end while the
  // options are filled still leaves the pointer for the cleanup below. The caller then gets null.
  const int code = zub_guarded([&] {
    h = new (std::nothrow) ZubHandle;
    if (!h) return 2;
    vardoa_IniParser(&h->options);
    h->options.noSort = 1;
    return 0;
  }, 0, zub_logfatal);
  if (code != 0 && h) {
    vardoa_FreeParser(&h->options);
    delete h;
    h = nullptr;
  }
  return h;
}

// A null handle counts as already freed and gives 0.
int zubi_free(ZubHandle* h) {
  if (!h) return 0;
  zub_guarded([&] {
    vardoa_FreeParser(&h->options);
    delete h;
    return 0;
  }, 0, zub_logfatal);
  return 0;
}

int zubi_setmaxsizes(ZubHandle* h, int nvertices, int ntriangles, int ntetrahedra) {
  if (!h) return 1;
  msh& m = h->mesh;
  // The old contents go before the sizes are checked, so a negative size returns 2 and leaves the
  // handle emptied, not as it was.
  h->built = h->stale = false;
  vardoa_FreeMesh(&m);
  m.npoin = m.nbpoi = m.nface = m.nelem = 0;
  if (nvertices < 0 || ntriangles < 0 || ntetrahedra < 0) return 2;
  MeshCapacities c;
  c.npmax = c.nbpmax = nvertices;
  c.nfamax = ntriangles;
  c.nemax = ntetrahedra;
  // The work length: the edge lists of a run hold nwmax / 2 rows, and a tetrahedral mesh within
  // the capacities has fewer than nv + nt + ntri / 2 edges (Euler).
  c.nwmax = std::max<int64_t>(int64_t(nvertices) + ntriangles + ntetrahedra,
                              2 * int64_t(nvertices) + ntriangles + 2 * int64_t(ntetrahedra));
  // For 10 vertices, 16 triangles and 20 tetrahedra nwmax is 20 + 16 + 40 = 76, giving 38 edge
  // rows, which equals the bound 10 + 20 + 16 / 2. The sums run in 64 bits because doubled int
  // sizes could overflow.
  vardoa_SetCapacities(&m, c);
  // A failed allocation leaves an empty handle and the code of a full capacity, not a memory exit.
  const int code = zub_guarded([&] {
    vardoa_AllocMesh(&m);
    return 0;
  }, 0, zub_logfatal);
  m.npoin = m.nbpoi = m.nface = m.nelem = 0;
  if (code == 0) return 0;
  vardoa_FreeMesh(&m);
  m.npoin = m.nbpoi = m.nface = m.nelem = 0;
  return 2;
}

int zubi_addvertex(ZubHandle* h, double x, double y, double z, int ref) {
  if (!h) return 1;
  msh& m = h->mesh;
  if (m.npoin >= m.npmax || !m.coord) return 2;
  // The count is raised first because zubi_setithvertex accepts only numbers up to npoin; it also
  // marks a built structure stale.
  const int32_t p = ++m.npoin;
  return zubi_setithvertex(h, p, x, y, z, ref);
}

int zubi_setithvertex(ZubHandle* h, int i, double x, double y, double z, int ref) {
  if (!h) return 1;
  msh& m = h->mesh;
  if (!in_range(i, m.npoin)) return 3;
  // Before the first build there is nothing to refresh, so stale is set only on a built handle.
  if (h->built) h->stale = true;
  Cols<double> c(m.coord, 3);
  c(1, i) = x;
  c(2, i) = y;
  c(3, i) = z;
  // Cols counts from 1 but colpoi is a plain array, so vertex 1 has its reference at index 0.
  m.colpoi[i - 1] = ref;
  return 0;
}

int zubi_getithvertex(ZubHandle* h, int i, double* x, double* y, double* z, int* ref) {
  if (!h || !x || !y || !z || !ref) return 1;
  const msh& m = h->mesh;
  if (!in_range(i, m.npoin)) return 3;
  Cols<const double> c(m.coord, 3);
  *x = c(1, i);
  *y = c(2, i);
  *z = c(3, i);
  *ref = m.colpoi[i - 1];
  return 0;
}

int zubi_getvertex(ZubHandle* h, int i, double* x, double* y, double* z, int* ref) {
  return zubi_getithvertex(h, i, x, y, z, ref);
}

int zubi_setithmetric(ZubHandle* h, int i, const double met[6]) {
  if (!h || !met) return 1;
  msh& m = h->mesh;
  if (!in_range(i, m.npoin)) return 3;
  // Vertex 2 fills values 6 to 11 of usrmet1. The stale flag is left alone, since a rebuild keeps
  // the metric.
  std::copy(met, met + 6, Cols<double>(m.usrmet1, 6).col(i));
  return 0;
}

int zubi_getithmetric(ZubHandle* h, int i, double met[6]) {
  if (!h || !met) return 1;
  const msh& m = h->mesh;
  if (!in_range(i, m.npoin)) return 3;
  const double* s = Cols<const double>(m.usrmet1, 6).col(i);
  std::copy(s, s + 6, met);
  return 0;
}

int zubi_addtriangle(ZubHandle* h, int v1, int v2, int v3, int ref) {
  if (!h) return 1;
  msh& m = h->mesh;
  if (m.nface >= m.nfamax || !m.bface) return 2;
  // Corners are checked against the vertices added so far, not the capacity: with 4 vertices
  // present, corner 5 gives 3 even if there is room for 10. Vertices must therefore be added
  // first.
  for (const int v : {v1, v2, v3})
    if (!in_range(v, m.npoin)) return 3;
  if (h->built) h->stale = true;
  // The count grows only after every check has passed, so a refused triangle leaves the mesh
  // unchanged.
  const int32_t f = ++m.nface;
  Cols<int32_t> bf(m.bface, 4);
  bf(1, f) = v1;
  bf(2, f) = v2;
  bf(3, f) = v3;
  m.lfasu[f - 1] = ref;
  return 0;
}

int zubi_addtetrahedron(ZubHandle* h, int v1, int v2, int v3, int v4, int ref) {
  if (!h) return 1;
  msh& m = h->mesh;
  // A full or unallocated array is reported as 2 before the corners are looked at.
  if (m.nelem >= m.nemax || !m.intmat) return 2;
  for (const int v : {v1, v2, v3, v4})
    if (!in_range(v, m.npoin)) return 3;
  if (h->built) h->stale = true;
  const int32_t e = ++m.nelem;
  Cols<int32_t> t(m.intmat, 4);
  t(1, e) = v1;
  t(2, e) = v2;
  t(3, e) = v3;
  t(4, e) = v4;
  m.coltet[e - 1] = ref;
  return 0;
}

int zubi_getnbrvertices(ZubHandle* h, int* n) {
  // The output is zeroed before the handle is tested, so a null handle returns 1 with a count of
  // 0.
  if (!n) return 1;
  *n = 0;
  if (!h) return 1;
  *n = h->mesh.npoin;
  return 0;
}

int zubi_getnbrtriangles(ZubHandle* h, int* n) {
  if (!n) return 1;
  *n = 0;
  if (!h) return 1;
  *n = h->mesh.nface;
  return 0;
}

int zubi_getnbrtetrahedra(ZubHandle* h, int* n) {
  if (!n) return 1;
  *n = 0;
  if (!h) return 1;
  *n = h->mesh.nelem;
  return 0;
}

int zubi_gettriangle(ZubHandle* h, int i, int* v1, int* v2, int* v3, int* ref) {
  if (!h || !v1 || !v2 || !v3 || !ref) return 1;
  const msh& m = h->mesh;
  // The limit is the current count, which an operation on the mesh may have changed since the
  // caller last asked.
  if (!in_range(i, m.nface)) return 3;
  Cols<const int32_t> bf(m.bface, 4);
  *v1 = bf(1, i);
  *v2 = bf(2, i);
  *v3 = bf(3, i);
  *ref = m.lfasu[i - 1];
  return 0;
}

int zubi_gettetrahedron(ZubHandle* h, int i, int* v1, int* v2, int* v3, int* v4, int* ref) {
  // Every output pointer is required, and nothing is written through them unless the call
  // succeeds.
  if (!h || !v1 || !v2 || !v3 || !v4 || !ref) return 1;
  const msh& m = h->mesh;
  if (!in_range(i, m.nelem)) return 3;
  Cols<const int32_t> t(m.intmat, 4);
  *v1 = t(1, i);
  *v2 = t(2, i);
  *v3 = t(3, i);
  *v4 = t(4, i);
  *ref = m.coltet[i - 1];
  return 0;
}

}  // extern "C"
