// Solution queries by solution type and the arrays derived from value arrays.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xov/xov_solution.hpp"

namespace {

// Entity type codes of the seven families at element degree 1..4, in the solution-type order
// edge, triangle, quadrilateral, tetrahedron, pyramid, prism, hexahedron.
constexpr int kListType[4][7] = {
    {3, 4, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 16, 17, 15}, {18, 19, 20, 21, 23, 24, 22}, {25, 26, 27, 28, 30, 31, 29}};

// Record number index, counted from 1 at the head; null when index is below 1 or past the end of
// the list.
XovSolution* find_record(XovSolution* list, int index) {
  if (index < 1) return nullptr;
  int pos = 1;
  XovSolution* s = list;
  while (s && pos < index) s = s->Next, ++pos;
  return s;
}

// Asks for at least one element, so that null means memory ran out and never an empty request.
double* alloc_zeroed(std::size_t n) { return static_cast<double*>(std::calloc(n ? n : 1, sizeof(double))); }

// Expansion along the first row of a 3 by 3 matrix stored row by row.
double det3(const double a[9]) {
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// Gives every node of every element a copy of its vertex's value. Values and result leave slot 0
// free, since vertices and elements count from 1, and the result's slot 0 stays zero. A null
// dimension counts as 3.
double* spread(const int* dimension, const double* vv, int vertexCount, int kind, const int* nodes, int n,
               int elementCount, bool created) {
  if (!vv || (!nodes && n > 0 && elementCount > 0)) return nullptr;
  const int w = xov_solwidth(kind, dimension ? *dimension : 3);
  if (w == 0 || n < 0 || elementCount < 0) return nullptr;
  const std::size_t sn = static_cast<std::size_t>(n), sw = static_cast<std::size_t>(w);
  double* out = alloc_zeroed((static_cast<std::size_t>(elementCount) + 1) * sn * sw);
  if (!out) return nullptr;
  for (std::size_t e = 1; e <= static_cast<std::size_t>(elementCount); ++e)
    for (std::size_t k = 0; k < sn; ++k) {
      // Created elements start at the front of their node table, others after an unused slot 0.
      // For e = 2, n = 3, k = 1 the node is nodes[4] when created and nodes[7] otherwise; the
      // result goes to out[7 * sw] in both cases.
      const int v = nodes[(created ? e - 1 : e) * sn + k];
      // A node that is no vertex number keeps the zeros of the allocation, and the remaining nodes
      // are still filled.
      if (v < 1 || v > vertexCount) {
        std::printf("error\n");
        continue;
      }
      std::memcpy(&out[(e * sn + k) * sw], &vv[static_cast<std::size_t>(v) * sw], sw * sizeof(double));
    }
  return out;
}

// The outputs of a query: each one that exists cleared; 0 when all exist, else 2 with the message
// naming the first missing one (`names` in the order of `ints`, then "time", then `last`).
template <std::size_t N>
int clear_outputs(int* const (&ints)[N], const char* const (&names)[N], double* time, char* status) {
  // Index of the first missing output. The loop does not stop there, so the outputs that do exist
  // are all cleared even when the query is refused.
  int missing = -1;
  for (std::size_t i = 0; i < N; ++i) {
    if (ints[i]) *ints[i] = 0;
    else if (missing < 0) missing = static_cast<int>(i);
  }
  if (time) *time = 0.;
  if (missing >= 0) return xov_nullparam(status, names[missing]);
  if (!time) return xov_nullparam(status, "time");
  return 0;
}

}  // namespace

int xov_SolTyp2ListType(int solutionType) {
  if (solutionType == XovSolVertices) return XovVertex;
  // The codes from 100 on form four rows of seven, one row per element degree: 110 gives r = 10,
  // row 1, column 3, which is kind 14, the tetrahedra of degree 2. Any other code gives 0, which
  // callers must not take for a list.
  if (solutionType < 100 || solutionType > 127) return 0;
  const int r = solutionType - 100;
  return kListType[r / 7][r % 7];
}

int xov_GetSolutionsInfo(XovObject* object, int solutionType, int index, int* entityCount, int* size, int* iteration,
                         double* time, int* degree, int* nodesPerEntity, char* status) {
  int* const outs[] = {entityCount, size, iteration, degree, nodesPerEntity};
  static const char* const names[] = {"entityCount", "size", "iteration", "degree", "nodesPerEntity"};
  // Done before the object is checked, so a caller never reads stale outputs after a failure.
  const int cleared = clear_outputs(outs, names, time, status);
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status || cleared) return 2;
  if (solutionType == 0) return 2;
  switch (solutionType) {
    // Besides 99, these are the triangles and tetrahedra of element degrees 1 to 3: 101, 108, 115
    // map to kinds 4, 12, 19 and 103, 110, 117 to kinds 7, 14, 21.
    case 99: case 101: case 103: case 108: case 110: case 115: case 117: break;
    default:
      xov_writestatus(status, " xov_GetSolutionInfo is undefined for Typ %d !\n", solutionType);
      return 2;
  }
  const XovSolution* s = find_record(object->Sol[xov_SolTyp2ListType(solutionType)], index);
  if (!s) {
    xov_writestatus(status, "Invalid request to get a solution\n");
    return 2;
  }
  *entityCount = s->NbrEnt;
  *iteration = s->Iteration;
  *time = s->Time;
  *degree = s->Degree;
  *nodesPerEntity = s->NbrNod;
  // Values per entity: nodes times the width of one node's value.
  *size = s->NbrNod * xov_solwidth(s->Kind, object->Dim);
  return 0;
}

// Returns the record's own array, not a copy: the caller must not free it, and it is valid only as
// long as the record keeps it. Values of entity 1 start after one unused entity slot.
double* xov_GetSolutionsArray(XovObject* object, int solutionType, int index, int* entityCount, int* kind,
                              int* iteration, double* time, int* degree, int* nodesPerEntity, char* status) {
  int* const outs[] = {entityCount, kind, iteration, degree, nodesPerEntity};
  static const char* const names[] = {"entityCount", "kind", "iteration", "degree", "nodesPerEntity"};
  const int cleared = clear_outputs(outs, names, time, status);
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return nullptr;
  }
  if (!status || cleared) return nullptr;
  if (solutionType == 0) return nullptr;
  const int lt = xov_SolTyp2ListType(solutionType);
  // Refuses codes that map to no kind, which would otherwise index list 0, and the edges of all
  // four element degrees.
  if (!lt || lt == XovEdge || lt == 11 || lt == 18 || lt == 25) {
    xov_writestatus(status, " xov_GetSolutionArray is undefined for Typ %d !\n", solutionType);
    return nullptr;
  }
  const XovSolution* s = find_record(object->Sol[lt], index);
  if (!s) {
    xov_writestatus(status, "Invalid request to get a solution\n");
    return nullptr;
  }
  *entityCount = s->NbrEnt;
  *kind = s->Kind;
  *iteration = s->Iteration;
  *time = s->Time;
  *degree = s->Degree;
  *nodesPerEntity = s->NbrNod;
  return s->Values;
}

// Same lookup on a list the caller supplies, with no restriction on the entity kind. *values
// receives the record's own array and is written only on success; unlike the other outputs it is
// not cleared beforehand.
int xov_getIthSolInfo(XovSolution* list, int index, int* entityCount, int* kind, int* iteration, double* time,
                      int* degree, int* nodesPerEntity, double** values, char* status) {
  int* const outs[] = {entityCount, kind, iteration, degree, nodesPerEntity};
  static const char* const names[] = {"entityCount", "kind", "iteration", "degree", "nodesPerEntity"};
  if (clear_outputs(outs, names, time, status)) return 2;
  if (!values) return xov_nullparam(status, "values");
  XovSolution* s = find_record(list, index);
  if (!s) {
    xov_writestatus(status, "Invalid request to get a solution\n");
    return 2;
  }
  *entityCount = s->NbrEnt;
  *kind = s->Kind;
  *iteration = s->Iteration;
  *time = s->Time;
  *degree = s->Degree;
  *nodesPerEntity = s->NbrNod;
  *values = s->Values;
  return 0;
}

// Euclidean length of one vector per node, in a new array the caller frees. The values must be
// vectors of *dimension components, with slot 0 unused as in the records.
double* xov_GetSolutionsNormArray(const int* dimension, const double* values, int entityCount, int nodesPerEntity) {
  if (!dimension || !values || entityCount < 0 || nodesPerEntity < 0) return nullptr;
  const std::size_t n = static_cast<std::size_t>(nodesPerEntity);
  const int d = *dimension;
  double* out = alloc_zeroed((static_cast<std::size_t>(entityCount) + 1) * n);
  if (!out) return nullptr;
  for (std::size_t e = 1; e <= static_cast<std::size_t>(entityCount); ++e)
    for (std::size_t k = 0; k < n; ++k) {
      // Input and result share this numbering: with 3 nodes, node 1 of entity 2 is number 7, and
      // in two dimensions its vector is values[14] and values[15]. Components 3 and 4 give 5.
      const std::size_t node = e * n + k;
      if (d == 2) {
        const double* v = &values[node * 2];
        out[node] = std::sqrt(v[0] * v[0] + v[1] * v[1]);
      } else {
        const double* v = &values[node * static_cast<std::size_t>(d)];
        out[node] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      }
    }
  return out;
}

double* xov_GetSolutionsDetArray(const int* dimension, const double* values, int entityCount, int nodesPerEntity,
                                 int kind) {
  if (!dimension || !values || entityCount < 0 || nodesPerEntity < 0) return nullptr;
  const std::size_t n = static_cast<std::size_t>(nodesPerEntity);
  const int d = *dimension;
  // Doubles stored per matrix: kind 3 is symmetric and keeps only the upper triangle, row by row,
  // while any other kind is read as a full matrix.
  const std::size_t per = kind == 3 ? (d == 2 ? 3 : 6) : (d == 2 ? 4 : 9);
  double* out = alloc_zeroed((static_cast<std::size_t>(entityCount) + 1) * n);
  if (!out) return nullptr;
  for (std::size_t e = 1; e <= static_cast<std::size_t>(entityCount); ++e)
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t node = e * n + k;
      const double* m = &values[node * per];
      if (kind == 3 && d == 2) {
        // The three entries are the first diagonal term, the off-diagonal term and the second
        // diagonal term: (2, 1, 3) gives 2 * 3 - 1 * 1 = 5.
        out[node] = m[0] * m[2] - m[1] * m[1];
      } else if (kind == 3) {
        // Mirrors the six stored entries into a full matrix; the diagonal is m[0], m[3], m[5], so
        // (1, 0, 0, 2, 0, 3) gives 6.
        const double full[9] = {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]};
        out[node] = det3(full);
      } else if (d == 2) {
        out[node] = m[0] * m[3] - m[1] * m[2];
      } else {
        out[node] = det3(m);
      }
    }
  return out;
}

// Copies the blocks of the listed entities into a new array, in list order and with repeats kept.
// blockSize is the number of doubles per entity, all nodes included. The entity numbers are not
// checked here, so each must have a block in values.
double* xov_GetEntitySubArraySolution(const double* values, int blockSize, int count, const int* entities) {
  if (!values || (!entities && count > 0) || blockSize < 0 || count < 0) return nullptr;
  const std::size_t b = static_cast<std::size_t>(blockSize);
  double* out = alloc_zeroed((static_cast<std::size_t>(count) + 1) * b);
  if (!out) return nullptr;
  for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i)
    std::memcpy(&out[i * b], &values[static_cast<std::size_t>(entities[i - 1]) * b], b * sizeof(double));
  return out;
}

double* xov_getSolAtElementsFromSolAtVertices(const int* dimension, const double* vertexValues, int vertexCount,
                                              int kind, const int* elementNodes, int nodesPerEntity,
                                              int elementCount) {
  // The node table here has an unused slot 0, like the object's own arrays.
  return spread(dimension, vertexValues, vertexCount, kind, elementNodes, nodesPerEntity, elementCount, false);
}

double* xov_getSolAtCreatedElementsFromSolAtVertices(const int* dimension, const double* vertexValues,
                                                     int vertexCount, int kind, const int* elementNodes,
                                                     int nodesPerEntity, int elementCount) {
  // The node table here starts directly with the first element, as in a list just built by the
  // caller; the result still counts elements from 1.
  return spread(dimension, vertexValues, vertexCount, kind, elementNodes, nodesPerEntity, elementCount, true);
}
