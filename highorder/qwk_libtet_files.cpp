// The element library's small writers of GMF meshes and vertex solutions: caller arrays, the
// rectangle mesh, a test function at the vertices of a mesh, and the linear mesh of a degree-2 mesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "meshio/gmflib.hpp"
#include "support/kprint.hpp"
#include "xov/xov_object.hpp"

// Writes meshes and vertex solutions through a file handle that its owner must close explicitly to
// keep the result. A writer constructs the object, tests it, sends keywords and lines through the
// handle, and returns what close() gives. Leaving earlier by any path lets the destructor delete
// the partial file. Each section's keyword, with its count, goes out before its lines, so counts
// must be settled first. Arguments are checked before the file is created, and qwk_WriteP1Sol and
// kick_nodes also gather values or connectivity by then.
QwkGmfOut::QwkGmfOut(const char* routine, const std::string& name, int dim) : routine_(routine), name_(name) {
  h_ = GmfOpenMesh(name.c_str(), GmfWrite, 2, dim);
  if (h_ == 0) kprintf("  ## ERROR: %s: cannot create %s\n", routine, name.c_str());
}

// A nonzero handle here means the writer returned without reaching close(), so the file is
// incomplete and is removed. After close() the handle is 0 and nothing happens.
QwkGmfOut::~QwkGmfOut() {
  if (h_ == 0) return;
  GmfCloseMesh(h_);
  std::remove(name_.c_str());
}

int QwkGmfOut::close() {
  const int ok = GmfCloseMesh(h_);
  // Cleared before the result is tested, so the destructor neither closes the handle a second time
  // nor deletes a file that was written whole.
  h_ = 0;
  if (ok == 1) return 1;
  kprintf("  ## ERROR: %s: cannot write %s\n", routine_, name_.c_str());
  std::remove(name_.c_str());
  return 0;
}

int qwk_WriteMesh(int dim, int nbrVer, const double* verCrd, int nbrElt, const int* eltVer, const int* verRef,
                  const int* eltRef, const char* outNam) {
  if (dim != 2 && dim != 3) {
    kprintf("  ## ERROR: qwk_WriteMesh: invalid dimension %d\n", dim);
    return 0;
  }
  QwkGmfOut out("qwk_WriteMesh", outNam, dim);
  if (!out) return 0;
  const std::int64_t h = out.handle();
  GmfSetKwd(h, GmfVertices, nbrVer);
  for (int i = 1; i <= nbrVer; ++i) {
    // The stride stays 3 in 2-D too, where the third value is skipped. Widening the index first
    // keeps the product out of int range limits.
    const double* p = verCrd + 3 * std::size_t(i);
    if (dim == 2)
      GmfSetLin(h, GmfVertices, p[0], p[1], verRef[i]);
    else
      GmfSetLin(h, GmfVertices, p[0], p[1], p[2], verRef[i]);
  }
  if (dim == 2) {
    GmfSetKwd(h, GmfTriangles, nbrElt);
    for (int e = 1; e <= nbrElt; ++e) {
      const int* v = eltVer + 3 * std::size_t(e);
      GmfSetLin(h, GmfTriangles, v[0], v[1], v[2], eltRef[e]);
    }
  } else {
    GmfSetKwd(h, GmfTetrahedra, nbrElt);
    for (int e = 1; e <= nbrElt; ++e) {
      const int* v = eltVer + 4 * std::size_t(e);
      GmfSetLin(h, GmfTetrahedra, v[0], v[1], v[2], v[3], eltRef[e]);
    }
  }
  return out.close();
}

int SquareMesh2D(int nx, int ny, const char* outNam, double xmin, double xmax, double ymin, double ymax) {
  if (nx < 2 || ny < 2) {
    kprintf("  ## ERROR: SquareMesh2D: %d by %d vertices, at least 2 by 2 needed\n", nx, ny);
    return 0;
  }
  // Counted in 64 bits because the triangles can overflow int when the vertices do not: 40000 by
  // 40000 gives 1600000000 vertices, which fit, but 3199840002 triangles, which do not.
  const std::int64_t nv = std::int64_t(nx) * ny, nt = 2 * std::int64_t(nx - 1) * (ny - 1);
  if (nv > INT32_MAX || nt > INT32_MAX) {
    kprintf("  ## ERROR: SquareMesh2D: %d by %d vertices exceed the int range\n", nx, ny);
    return 0;
  }
  QwkGmfOut out("SquareMesh2D", outNam, 2);
  if (!out) return 0;
  const std::int64_t h = out.handle();
  // The check for at least 2 vertices each way keeps both divisors nonzero.
  const double dx = (xmax - xmin) / (nx - 1), dy = (ymax - ymin) / (ny - 1);
  GmfSetKwd(h, GmfVertices, nv);
  for (int j = 0; j < ny; ++j)
    for (int l = 0; l < nx; ++l) GmfSetLin(h, GmfVertices, xmin + l * dx, ymin + j * dy, 1);
  GmfSetKwd(h, GmfTriangles, nt);
  for (int j = 0; j + 1 < ny; ++j)
    for (int l = 0; l + 1 < nx; ++l) {
      // Lower left corner of the cell, numbered from 1 row by row as the vertices were written.
      // With nx = 3, j = 1, l = 0 it is 4, and the cell gives triangles 4 5 8 and 4 8 7, sharing
      // diagonal 4-8.
      const int v = j * nx + l + 1;
      GmfSetLin(h, GmfTriangles, v, v + 1, v + nx + 1, 1);
      GmfSetLin(h, GmfTriangles, v, v + nx + 1, v + nx, 1);
    }
  return out.close();
}

int qwk_WriteP1Sol(int ifun, XovObject* obj, const char* outNam) {
  char status[kXovStatusBufLen] = {};
  int dim = 0, nV = 0;
  if (xov_GetDimension(obj, &dim, status) != 0 || xov_GetNumberOfVertices(obj, &nV, status) != 0) {
    kprintf("  ## ERROR: qwk_WriteP1Sol: %s\n", status);
    return 0;
  }
  // every value before the file, so that a failed function leaves none
  std::vector<double> val(static_cast<std::size_t>(nV));
  for (int i = 1; i <= nV; ++i) {
    int nc = 0, ref = 0;
    double crd[3], scratch[3];
    if (xov_VertexData(obj, i, &nc, crd, &ref, status) != 0) {
      kprintf("  ## ERROR: qwk_WriteP1Sol: %s\n", status);
      return 0;
    }
    val[std::size_t(i - 1)] = qwk_anafun(dim, ifun, crd, scratch, nullptr);
    // NaN is taken as the function's failure.
    if (std::isnan(val[std::size_t(i - 1)])) return 0;
  }
  QwkGmfOut out("qwk_WriteP1Sol", outNam, dim);
  if (!out) return 0;
  const int types[1] = {GmfSca};
  GmfSetKwd(out.handle(), GmfSolAtVertices, nV, 1, types);
  for (int i = 0; i < nV; ++i) GmfSetLin(out.handle(), GmfSolAtVertices, &val[std::size_t(i)]);
  return out.close();
}

namespace {

// The linear mesh of the object into outNam; 1 when written whole.
int kick_nodes(XovObject* obj, const char* outNam, char* status) {
  int dim = 0, nV = 0, nT = 0, nP2T = 0, nTet = 0, nP2Tet = 0;
  xov_GetDimension(obj, &dim, status);
  xov_GetNumberOfVertices(obj, &nV, status);
  xov_GetNumberOfEntities(obj, XovTriangle, &nT, status);
  xov_GetNumberOfEntities(obj, XovP2Triangle, &nP2T, status);
  xov_GetNumberOfEntities(obj, XovTetrahedron, &nTet, status);
  xov_GetNumberOfEntities(obj, XovP2Tetrahedron, &nP2Tet, status);
  struct Kind {
    int type, count, corners;
  };
  // Only the leading 3 or 4 nodes of an element are used, so the corners must come before the
  // mid-edge nodes in the node list.
  const Kind kinds[4] = {{XovTriangle, nT, 3}, {XovP2Triangle, nP2T, 3}, {XovTetrahedron, nTet, 4}, {XovP2Tetrahedron, nP2Tet, 4}};
  const bool linear = nP2T == 0 && nP2Tet == 0;
  // the corners of every element, renumbered in order of first meeting unless the mesh is linear
  std::vector<int> corners[4], refs[4], renum(std::size_t(nV) + 1, 0), kept;
  for (int k = 0; k < 4; ++k) {
    for (int e = 1; e <= kinds[k].count; ++e) {
      int nn = 0, ref = 0, nodes[16];
      if (xov_GetEntityData(obj, kinds[k].type, e, &nn, nodes, &ref, status) != 0) return 0;
      for (int l = 0; l < kinds[k].corners; ++l) {
        int n = nodes[l];
        if (!linear) {
          if (renum[std::size_t(n)] == 0) {
            kept.push_back(n);
            renum[std::size_t(n)] = static_cast<int>(kept.size());
          }
          n = renum[std::size_t(n)];
        }
        corners[k].push_back(n);
      }
      refs[k].push_back(linear ? ref : 0);
    }
  }
  // Created only once every element has been read, so a failed element read leaves no output. A
  // failed vertex read below returns with the file open, and the destructor removes it.
  QwkGmfOut out("qwk_KickNodes", outNam, dim);
  if (!out) return 0;
  const std::int64_t h = out.handle();
  // Vertices that are no element's corner, such as mid-edge nodes, drop out of a renumbered mesh;
  // a linear mesh keeps them all, even isolated ones.
  const int nOut = linear ? nV : static_cast<int>(kept.size());
  GmfSetKwd(h, GmfVertices, nOut);
  for (int i = 1; i <= nOut; ++i) {
    int nc = 0, ref = 0;
    double c[3];
    // Going through kept in order gives each vertex the position that the renumbered corners refer
    // to.
    if (xov_VertexData(obj, linear ? i : kept[std::size_t(i - 1)], &nc, c, &ref, status) != 0) return 0;
    if (!linear) ref = 0;
    if (dim == 2)
      GmfSetLin(h, GmfVertices, c[0], c[1], ref);
    else
      GmfSetLin(h, GmfVertices, c[0], c[1], c[2], ref);
  }
  // triangles then P2 triangles, tetrahedra then P2 tetrahedra (the second of each pair empty when
  // the mesh is linear)
  for (int p = 0; p < 2; ++p) {
    const int code = p == 0 ? GmfTriangles : GmfTetrahedra, nc = p == 0 ? 3 : 4;
    GmfSetKwd(h, code, std::int64_t(refs[2 * p].size() + refs[2 * p + 1].size()));
    for (int k = 2 * p; k < 2 * p + 2; ++k)
      for (std::size_t e = 0; e < refs[k].size(); ++e) {
        // Corners lie end to end, nc an element, so element e of this kind starts at nc * e.
        const int* v = &corners[k][nc * e];
        if (nc == 3)
          GmfSetLin(h, code, v[0], v[1], v[2], refs[k][e]);
        else
          GmfSetLin(h, code, v[0], v[1], v[2], v[3], refs[k][e]);
      }
  }
  return out.close();
}

}  // namespace

int qwk_KickNodes(const char* inNam, const char* outNam) {
  XovObject* obj = nullptr;
  char status[kXovStatusBufLen] = {};
  if (xov_NewInterface(&obj) != 0) {
    kprintf("  ## ERROR: qwk_KickNodes: unable to open %s\n", inNam);
    return 2;
  }
  if (xov_OpenMesh(obj, inNam, status) != 0) {
    kprintf("  ## ERROR: qwk_KickNodes: unable to open %s\n", inNam);
    // The interface already exists when opening fails, so it must be released here as well.
    xov_FreeInterface(&obj);
    return 2;
  }
  const int ok = kick_nodes(obj, outNam, status);
  const int released = xov_FreeInterface(&obj);
  // The helper's 1 for success is turned round: a written mesh returns the release status, 0 when
  // that went well, and a failed one returns 2.
  return ok ? released : 2;
}
