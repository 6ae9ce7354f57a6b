// The reader's steps on a mesh that the caller holds in arrays.
#include <algorithm>
#include <cstdio>

#include "driver/vardoa_elements.hpp"
#include "driver/vardoa_read.hpp"
#include "library/zub_library.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"

namespace {

// Feeds a mesh that the caller holds in plain arrays to the reader. The entry function puts the
// pointers and counts into one source record and hands it to vardoa_readsource; the record's
// methods then give out vertices, rows and triangles. Rows come through one cursor per kind: begin
// sets it to zero and row moves it on by one, so begin comes before the first row of a walk. The
// arrays stay the caller's, and nothing here frees or writes them.
struct ArraySource : MeshSource {
  const double* coord = nullptr;
  const int* vertexRefs = nullptr;
  const int* tris = nullptr;
  const int* triRefs = nullptr;
  const int* tets = nullptr;
  const int* tetRefs = nullptr;
  const int* edgeRows = nullptr;
  const int* cornerList = nullptr;
  const int* requiredList = nullptr;
  int64_t next[4] = {0, 0, 0, 0};

  bool readVertices(double* out, int32_t* refs) override {
    if (vertices > 0 && !coord) return false;
    for (int64_t i = 0; i < vertices; ++i) {
      // The stride is 3 even when dim is 2: vertex 1 then reads coord[3] and coord[4], and out[5]
      // is left as the reader had it.
      for (int k = 0; k < dim; ++k) out[3 * i + k] = coord[3 * i + k];
      refs[i] = vertexRefs ? vertexRefs[i] : 0;
    }
    return true;
  }
  bool begin(Kind kind) override {
    next[kind] = 0;
    switch (kind) {
      case Tetrahedra: return tets != nullptr;
      case Edges: return edgeRows != nullptr;
      case RequiredVertices: return requiredList != nullptr;
      case Corners: return cornerList != nullptr;
    }
    return false;
  }
  bool row(Kind kind, int64_t* v) override {
    // The cursor moves on before anything is read and is not compared with the count, so a walk
    // must ask for no more rows than the source declares. The third tetrahedron has i = 2 and
    // reads tets[8] to tets[11].
    const int64_t i = next[kind]++;
    switch (kind) {
      case Tetrahedra:
        for (int k = 0; k < 4; ++k) v[k] = tets[4 * i + k];
        v[4] = tetRefs ? tetRefs[i] : 0;
        return true;
      case Edges:
        for (int k = 0; k < 3; ++k) v[k] = edgeRows[3 * i + k];
        return true;
      case RequiredVertices: v[0] = requiredList[i]; return true;
      case Corners: v[0] = cornerList[i]; return true;
    }
    return false;
  }
  void readTriangles(Parser* opt, msh* mesh, HashTable* table) override {
    if (!tris) {
      mesh->nface = 0;
      return;
    }
    vardoa_readtrirows(opt, mesh, table, triangles, [this](int64_t i, int64_t l[4]) {
      // Rows have four slots of which three are read: triangle 2 takes tris[8] to tris[10]. The
      // reference comes from triRefs, not from the fourth slot.
      for (int k = 0; k < 3; ++k) l[k] = tris[4 * i + k];
      l[3] = triRefs ? triRefs[i] : 0;
    });
  }
};

}  // namespace

void vardoa_MeshFromArray(Parser* opt, msh* mesh, int nsurf, const int* surfs, int dim, int nvertices,
                          int ntriangles, int ntetrahedra, int nedges, int ncorners, int nrequired,
                          const double* coord, const int* vertexRefs, const int* triangles, const int* triangleRefs,
                          const int* tetrahedra, const int* tetrahedronRefs, const int* edges, const int* corners,
                          const int* required) {
  if (!opt || !mesh) return;
  ChronoRecord timer;
  initTime(&timer);
  chrono(0, &timer);
  chrono(1, &timer);
  ArraySource src;
  src.name = "given in arrays";
  src.dim = dim;
  // A negative count becomes 0. The vertex count is kept even without coordinates, so that
  // readVertices can fail on it; the other counts drop to 0 when their array is null, and their
  // rows are then never due.
  src.vertices = std::max(nvertices, 0);
  src.tetrahedra = tetrahedra ? std::max(ntetrahedra, 0) : 0;
  src.triangles = triangles ? std::max(ntriangles, 0) : 0;
  src.edges = edges ? std::max(nedges, 0) : 0;
  src.corners = corners ? std::max(ncorners, 0) : 0;
  src.required = required ? std::max(nrequired, 0) : 0;
  src.coord = coord;
  src.vertexRefs = vertexRefs;
  src.tris = triangles;
  src.triRefs = triangleRefs;
  src.tets = tetrahedra;
  src.tetRefs = tetrahedronRefs;
  src.edgeRows = edges;
  src.cornerList = corners;
  src.requiredList = required;
  vardoa_readsource(opt, mesh, src, nsurf, surfs);
  // The linked volume mesh, for a caller that wants to see what the arrays made.
  msh& m = *mesh;
  if (m.nelem > 0) {
    std::fflush(stdout);
    if (!gmfwrtmshgeo_(mesh, "subdom.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                       Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                       Cols<const int>(m.bconi, 6)))
      gmf_debug_unwritten("subdom.meshb");
  }
  vardoa_readfields(opt, mesh, src.box, &timer, true);
  std::fflush(stdout);
}
