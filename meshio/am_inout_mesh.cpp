// The final mesh writer and the writers of the current mesh with its geometric tags.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

using namespace inout;

namespace {

// The feature edges are read from the record only when this holds, so a writer may be given a null
// mesh and still write the rest.
bool initialised(const msh* mesh) { return mesh != nullptr && mesh->self != nullptr; }

// The flush puts the line out before the file is created and filled.
void common_header(const std::string& n, int ndimn, int npoin, int nelem, int nface) {
  kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d\n", n.c_str(), ndimn, npoin, nelem, nface);
  std::fflush(stdout);
}

// The live tetrahedra with ref(k); returns how many were written with a non-zero domain number.
template <class R>
int put_live_tets(GmfFile& f, int nelem, Cols<const int> intmat, Vec1<const int> coltet, R ref) {
  // The section header needs its line count first, hence two passes. Both must apply the same test
  // on the first vertex, or the announced count and the lines written would differ.
  int live = 0;
  for (int k = 1; k <= nelem; ++k) live += intmat(1, k) > 0;
  GmfSetKwd(f.h(), GmfTetrahedra, live);
  int nref = 0;
  for (int k = 1; k <= nelem; ++k) {
    if (intmat(1, k) <= 0) continue;
    GmfSetLin(f.h(), GmfTetrahedra, intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), ref(k));
    // `coltet` may be passed empty; nothing is counted then and the result is 0. The references
    // written come from `ref` alone, not from this array.
    if (coltet.data() != nullptr && coltet[k] != 0) ++nref;
  }
  return nref;
}

// The feature edges of the record's global edge table (mesh record given and initialised).
void put_feature_edges(GmfFile& f, const msh* mesh) {
  // No edge section is written at all in this case. An initialised record without an edge table
  // gets a section of 0 lines instead.
  if (!initialised(mesh)) return;
  int n = 0;
  // The call sets n and hands over an array of n triples, two vertices and a reference. The array
  // belongs to this function from here on, hence the free at the end, which also accepts null.
  int* e = vardoa_efrHash3Table(mesh->efr, n);
  GmfSetKwd(f.h(), GmfEdges, e ? n : 0);
  for (int k = 0; e && k < n; ++k) {
    // Edge k starts at 3k, so k=2 reads entries 6, 7 and 8. The product is formed in size_t so
    // that a long table does not overflow int.
    const std::size_t o = 3 * std::size_t(k);
    GmfSetLin(f.h(), GmfEdges, e[o], e[o + 1], e[o + 2]);
  }
  std::free(e);
}

// Numbers of lines for the two sections of put_corners. They must come from the same rows as those
// written there.
struct CornerCounts {
  int corners = 0, required = 0;
};
// Row 4 of bconi holds the point's type. Type 0 is a corner, -1 a required vertex, and -2 is both,
// so such a point is listed in both sections. Types 0, -1, -2 and 1 give 2 corners and 2 required
// vertices.
bool is_corner(int type) { return type == 0 || type == -2; }
bool is_required(int type) { return type == -1 || type == -2; }

CornerCounts count_corners(int nboun, Cols<const int> bconi) {
  CornerCounts c;
  for (int r = 1; r <= nboun; ++r) {
    c.corners += is_corner(bconi(4, r));
    c.required += is_required(bconi(4, r));
  }
  return c;
}

// `c` must be the result of count_corners for the same nboun and bconi, as it is announced before
// the rows are tested again. With `always` a section is written even with 0 lines; without it an
// empty section is left out.
void put_corners(GmfFile& f, int nboun, Cols<const int> bconi, const CornerCounts& c, bool always) {
  if (always || c.corners > 0) {
    GmfSetKwd(f.h(), GmfCorners, c.corners);
    for (int r = 1; r <= nboun; ++r)
      if (is_corner(bconi(4, r))) GmfSetLin(f.h(), GmfCorners, bconi(1, r));
  }
  if (always || c.required > 0) {
    GmfSetKwd(f.h(), GmfRequiredVertices, c.required);
    for (int r = 1; r <= nboun; ++r)
      if (is_required(bconi(4, r))) GmfSetLin(f.h(), GmfRequiredVertices, bconi(1, r));
  }
}

// The final layout's corners and required vertices: nothing at all without boundary points.
void put_final_corners(GmfFile& f, int nboun, Cols<const int> bconi) {
  // The count line below is skipped too. With boundary points it is printed even if both counts
  // are 0.
  if (nboun <= 0) return;
  const CornerCounts c = count_corners(nboun, bconi);
  kprintf(" NbrCor %d NbrRed %d \n", c.corners, c.required);
  put_corners(f, nboun, bconi, c, false);
}

// Every live triangle (first vertex positive: the kernel leaves the slot of a triangle it replaced
// with vertex 0) with its reference, by increasing reference and, within one reference, in the
// record's order. Only when the order's work list cannot be had are they written in the record's
// order, with the warning.
void put_triangles_by_surface(GmfFile& f, int nface, Cols<const int> bface, Vec1<const int> lfasu) {
  const auto by_ref = [&](int a, int b) { return lfasu[a] < lfasu[b]; };
  int live = 0;
  for (int t = 1; t <= nface; ++t) live += bface(1, t) > 0;
  std::vector<int> order;
  try {
    // This is the one allocation that the handler covers. The later push_back calls add exactly
    // `live` entries, so they never grow the vector, and std::stable_sort does without its buffer
    // when it cannot get one.
    order.reserve(std::size_t(live));
  } catch (const std::bad_alloc&) {
    kline("  ## WARNING: CANNOT SORT TRIANGLE BY SURF NUMBER ");
    GmfSetKwd(f.h(), GmfTriangles, live);
    for (int t = 1; t <= nface; ++t)
      if (bface(1, t) > 0) GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
    return;
  }
  for (int t = 1; t <= nface; ++t)
    if (bface(1, t) > 0) order.push_back(t);
  // The sort must be stable to keep the record's order within one reference: references 2, 1, 2, 1
  // for triangles 1 to 4 give the order 2, 4, 1, 3. A list already in order skips the sort.
  if (!std::is_sorted(order.begin(), order.end(), by_ref)) std::stable_sort(order.begin(), order.end(), by_ref);
  // Written even when no triangle is live, which gives a section of 0 lines.
  GmfSetKwd(f.h(), GmfTriangles, live);
  for (const int t : order) GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
}

// Layout shared by the final mesh and its siblings: vertices with colpoi, live tetrahedra with
// tetref(k), the sort warning and every live triangle, feature edges, corners and required vertices.
template <class R>
void write_final_layout(GmfFile& f, const msh* mesh, int npoin, int nelem, int nface, Cols<const double> coord,
                        Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int nboun,
                        Cols<const int> bconi, Vec1<const int> colpoi, Vec1<const int> coltet, R tetref) {
  // `colpoi` is indexed from 1 to npoin here, so it must be given even if its values are all 0.
  put_vertices(f, npoin, coord, [&](int i) { return colpoi[i]; });
  if (nelem > 0) {
    const int nref = put_live_tets(f, nelem, intmat, coltet, tetref);
    if (nref != 0) kprintf(" %d tetrahedra with a > 0 refs \n", nref);
  }
  put_triangles_by_surface(f, nface, bface, lfasu);
  put_feature_edges(f, mesh);
  put_final_corners(f, nboun, bconi);
}


// Surface-boundary edges: open edges (reference 0) and edges between two surfaces, written once
// from their smaller triangle with the line number of a line-point end.
void put_surface_edges(GmfFile& f, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                       Vec1<const int> lpoib, Cols<const int> bconi) {
  // The filter accepts all triangles, so no surface is left out of the edge search.
  const std::vector<SurfaceEdge> edges = surface_edges(nface, bface, fsufa, lfasu, [](int) { return true; });
  int undefined = 0;
  if (!edges.empty()) {
    GmfSetKwd(f.h(), GmfEdges, (long long)edges.size());
    for (const SurfaceEdge& e : edges) {
      int ref = 0;
      if (e.g != 0) {
        // `lpoib` gives a vertex's row in bconi, or 0 if it has none. The first end of type 1
        // supplies the line number from row 5: with lpoib[e.a]=7, bconi(4,7)=1 and bconi(5,7)=3
        // the edge gets reference 3. If neither end has type 1, as between two corners, the edge
        // is still written, with reference 0, and counted for the warning.
        const int pa = lpoib[e.a], pb = lpoib[e.b];
        if (pa != 0 && bconi(4, pa) == 1) ref = bconi(5, pa);
        else if (pb != 0 && bconi(4, pb) == 1) ref = bconi(5, pb);
        else ++undefined;
      }
      GmfSetLin(f.h(), GmfEdges, e.a, e.b, ref);
    }
  }
  if (undefined > 0) kprintf("   ## WARNING: GMFWRTMSHGEO2: %d LINE(S) NUMBER UNDEFINED \n", undefined);
}

// Corners of the rows of type 0 (a required corner is not among them), when there is one.
void put_type0_corners(GmfFile& f, int nboun, Cols<const int> bconi, bool always = false) {
  // The test is narrower than is_corner, which also takes type -2. Count and write loops must use
  // the same one.
  int ncor = 0;
  for (int r = 1; r <= nboun; ++r) ncor += bconi(4, r) == 0;
  if (ncor == 0 && !always) return;
  GmfSetKwd(f.h(), GmfCorners, ncor);
  for (int r = 1; r <= nboun; ++r)
    if (bconi(4, r) == 0) GmfSetLin(f.h(), GmfCorners, bconi(1, r));
}

// Triangles whose first vertex is positive.
void put_live_triangles(GmfFile& f, int nface, Cols<const int> bface, Vec1<const int> lfasu) {
  // Same first-vertex test in both loops, so that the announced count matches the lines. The
  // triangles stay in the record's order, unlike in put_triangles_by_surface.
  int n = 0;
  for (int t = 1; t <= nface; ++t) n += bface(1, t) > 0;
  GmfSetKwd(f.h(), GmfTriangles, n);
  for (int t = 1; t <= nface; ++t)
    if (bface(1, t) > 0) GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
}

// Normals of the boundary points (normal(i, n) fills the 3 components of row i) and their links.
template <class N>
void put_normals(GmfFile& f, int nboun, Cols<const int> bconi, N normal) {
  // Normal i belongs to row i of bconi, and the second section ties it to vertex bconi(1, i). Both
  // loops must therefore run over the same rows in the same order. A negative nboun is announced
  // as 0, and the loops do not run.
  GmfSetKwd(f.h(), GmfNormals, std::max(nboun, 0));
  for (int i = 1; i <= nboun; ++i) {
    double n[3];
    normal(i, n);
    GmfSetLin(f.h(), GmfNormals, n[0], n[1], n[2]);
  }
  GmfSetKwd(f.h(), GmfNormalAtVertices, std::max(nboun, 0));
  for (int i = 1; i <= nboun; ++i) GmfSetLin(f.h(), GmfNormalAtVertices, i, bconi(1, i));
}

// Opens a member of the family: header line, size rule, dimension.
bool open_member(GmfFile& f, std::string_view name, int ndimn, int npoin, int nelem, int nface, int dim) {
  // The three counts choose the file version. The header line is printed before the file is
  // created, so it also appears when creation fails; the callers then return false without
  // writing.
  const std::string n(trimmed(name));
  const int ver = GetFilVer(npoin, nelem, nface);
  common_header(n, ndimn, npoin, nelem, nface);
  return create(f, n, ver, dim);
}

// Reference callback for vertices or tetrahedra that carry no reference of their own in a given
// layout.
auto zero_ref = [](int) { return 0; };

}  // namespace

// Returns 1 only when the bytes were written. 0 stands both for a record without a model or bytes
// and for a write that failed. The handle must be that of a file still open for writing.
int gmfwrtcadbytes_(int64_t handle, const msh* mesh) {
  if (mesh == nullptr || mesh->cad.model == nullptr || mesh->cad.nbytes <= 0 || mesh->cad.bytes == nullptr)
    return 0;
  kprintf(" cadbytes %d bytes %p \n", mesh->cad.nbytes, static_cast<const void*>(mesh->cad.bytes));
  return GmfWriteByteFlow(handle, mesh->cad.bytes, mesh->cad.nbytes) ? 1 : 0;
}

bool gmfwrtmshgeo2final_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                         Cols<const double> coord, Vec1<const int>, Cols<const int> intmat, Cols<const int>,
                         Cols<const int> bface, Cols<const int>, Vec1<const int> lfasu, int nboun,
                         Cols<const int> bconi, Cols<const double>, Vec1<const int> colpoi, Vec1<const int> coltet,
                         Cols<const int> domtab, int ndom) {
  // The unnamed parameters are accepted but play no part in the file.
  const std::string n(trimmed(name));
  const int ver = GetFilVer(npoin, nelem, nface);
  kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d filver=%d \n", n.c_str(), ndimn, npoin,
          nelem, nface, ver);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, ver, ndimn == 2 ? 2 : 3)) return false;
  int outside = 0;
  write_final_layout(f, mesh, npoin, nelem, nface, coord, intmat, bface, lfasu, nboun, bconi, colpoi, coltet,
                     [&](int k) {
                       // The tetrahedron's domain number is an index into domtab, not the
                       // reference itself: with coltet[k]=2, ndom=3 and domtab(1,2)=7 the file
                       // gets 7. Numbers outside 1..ndom, or a missing table, give 0. The callback
                       // runs once per live tetrahedron, in the write loop only, so `outside` is
                       // an exact count.
                       const int d = coltet[k];
                       if (d >= 1 && d <= ndom && domtab.data() != nullptr) return domtab(1, d);
                       ++outside;
                       return 0;
                     });
  if (outside > 0)
    kprintf("  ## WARNING: GMFWRTMSHGEO2FINAL: %d TETRAHEDRA WITHOUT A VALID DOMAIN, REFERENCE 0 WRITTEN \n",
            outside);
  // Goes through f's handle, so it must come before finish(). Its result is not looked at: a mesh
  // without CAD bytes is a normal case and leaves the return value to finish().
  if (mesh != nullptr) gmfwrtcadbytes_(f.h(), mesh);
  return f.finish();
}

bool gmfwrtmshgeo2col_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                       Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                       int nboun, Cols<const int> bconi, Vec1<const int> colpoi, Vec1<const int> coltet) {
  const std::string n(trimmed(name));
  const int ver = GetFilVer(npoin, nelem, nface);
  common_header(n, ndimn, npoin, nelem, nface);
  GmfFile f;
  if (!create(f, n, ver, ndimn == 2 ? 2 : 3)) return false;
  // Same layout as the final mesh, but coltet goes into the file as it is, without a domain table,
  // and no CAD bytes follow.
  write_final_layout(f, mesh, npoin, nelem, nface, coord, intmat, bface, lfasu, nboun, bconi, colpoi, coltet,
                     [&](int k) { return coltet[k]; });
  return f.finish();
}

bool gmfwrtmshgeo_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                   Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                   int nboun, Cols<const int> bconi) {
  const std::string n(trimmed(name));
  const int ver = GetFilVer(npoin, nelem, nface);
  common_header(n, ndimn, npoin, nelem, nface);
  GmfFile f;
  // The caller's ndimn goes straight to create here, whereas the two writers above turn anything
  // but 2 into 3.
  if (!create(f, n, ver, ndimn)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  if (nelem > 0) put_all_tets(f, nelem, intmat);
  if (nface > 0) put_triangles(f, nface, bface, lfasu);
  put_feature_edges(f, mesh);
  // Without boundary points both counts are 0 and bconi is not read. The sections are still
  // written, with 0 lines, because put_corners is called with `always`.
  const CornerCounts c = nboun > 0 ? count_corners(nboun, bconi) : CornerCounts{};
  kprintf(" Corners %d Required %d \n", c.corners, c.required);
  put_corners(f, nboun, bconi, c, true);
  std::fflush(stdout);
  return f.finish();
}

bool gmfwrtmshgeo4_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                    Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int nboun,
                    Cols<const int> bconi, int nedge, Cols<const int> edges, Vec1<const int> eref) {
  const std::string n(trimmed(name));
  const int ver = GetFilVer(npoin, nelem, nface);
  common_header(n, ndimn, npoin, nelem, nface);
  GmfFile f;
  if (!create(f, n, ver, 3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  if (nelem > 0) put_all_tets(f, nelem, intmat);
  if (nface > 0) put_triangles(f, nface, bface, lfasu);
  // The edges come from the caller's own list with its references, not from the mesh record, which
  // this writer does not take. A negative nedge is announced as 0.
  GmfSetKwd(f.h(), GmfEdges, std::max(nedge, 0));
  for (int e = 1; e <= nedge; ++e) GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), eref[e]);
  const CornerCounts c = nboun > 0 ? count_corners(nboun, bconi) : CornerCounts{};
  kprintf(" Corners %d Required %d \n", c.corners, c.required);
  put_corners(f, nboun, bconi, c, true);
  std::fflush(stdout);
  return f.finish();
}

bool gmfwrtmshgeo2_(std::string_view name, int npoin, int nelem, int nface, Cols<const double> coord,
                    Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                    Cols<const int> fsufa, Vec1<const int> lfasu, int nboun, Cols<const int> bconi) {
  const std::string n(trimmed(name));
  const int ver = GetFilVer(npoin, nelem, nface);
  common_header(n, 3, npoin, nelem, nface);
  GmfFile f;
  if (!create(f, n, ver, 3)) return false;
  // A vertex on the boundary gets its type, row 4 of bconi, as reference. A vertex without a row
  // gets 0, the same value as a corner of type 0.
  put_vertices(f, npoin, coord, [&](int i) { return lpoib[i] != 0 ? bconi(4, lpoib[i]) : 0; });
  if (nelem > 0) {
    // The empty array switches the count of non-zero domains off; the tetrahedra all get reference
    // 0.
    put_live_tets(f, nelem, intmat, {}, [](int) { return 0; });
    // Boundary faces of the live tetrahedra (an internal-surface triangle is seen twice).
    const auto all = [](int) { return true; };
    // The first walk has an empty visitor and only supplies the number of faces for the section
    // header. The second walk must use the same filter and arrays to write that same number of
    // lines.
    GmfSetKwd(f.h(), GmfTriangles, each_live_boundary_face(nelem, intmat, esuel, all, [](int) {}));
    int line = 0;
    each_live_boundary_face(nelem, intmat, esuel, all, [&](int t) {
      ++line;
      GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
      // `line` is the face's place in the section, not its index t in bface. The face has already
      // been written with its reference, so the warning changes nothing in the file.
      if (lfasu[t] < 1) kprintf("   ## WARNING: GMFWRTMSHGEO2: INVALID REFERENCE %d FOR FACE %d \n", lfasu[t], line);
    });
  }
  // Edges and corners lie outside the nelem test, so a record without tetrahedra still gets them.
  // The triangles above are found through the tetrahedra and are then absent.
  put_surface_edges(f, nface, bface, fsufa, lfasu, lpoib, bconi);
  put_type0_corners(f, nboun, bconi);
  return f.finish();
}

// ---------------------------------------------------------------------------------------------
// The other members of the family.

bool gmfwrtmshgeoinvfac_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                         Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                         Vec1<const int> lfasu, int nboun, Cols<const int> bconi) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  put_vertices(f, npoin, coord, zero_ref);
  if (nelem > 0) put_all_tets(f, nelem, intmat);
  if (nface > 0) {
    GmfSetKwd(f.h(), GmfTriangles, nface);
    // Vertices 2 and 3 are swapped, which reverses the orientation of the triangle: 4 7 9 is
    // written as 4 9 7. The reference is unchanged.
    for (int t = 1; t <= nface; ++t) GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(3, t), bface(2, t), lfasu[t]);
  }
  put_feature_edges(f, mesh);
  const CornerCounts c = nboun > 0 ? count_corners(nboun, bconi) : CornerCounts{};
  kprintf(" Corners %d Required %d \n", c.corners, c.required);
  put_corners(f, nboun, bconi, c, true);
  std::fflush(stdout);
  return f.finish();
}

bool gmfwrtmshgeoline_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                       Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int n,
                       Vec1<const int> list) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  put_vertices(f, npoin, coord, zero_ref);
  if (nelem > 0) put_all_tets(f, nelem, intmat);
  if (nface > 0) put_triangles(f, nface, bface, lfasu);
  // The list is an open polyline: n points give n-1 edges and n corners. The list 5, 8, 2 gives
  // edges 5-8 and 8-2 and corners 5, 8 and 2. The clamp keeps n=0 from announcing -1 edges.
  GmfSetKwd(f.h(), GmfEdges, std::max(n - 1, 0));
  for (int k = 1; k < n; ++k) GmfSetLin(f.h(), GmfEdges, list[k], list[k + 1], 0);
  GmfSetKwd(f.h(), GmfCorners, std::max(n, 0));
  for (int k = 1; k <= n; ++k) GmfSetLin(f.h(), GmfCorners, list[k]);
  return f.finish();
}

bool gmfwrtmshnorfa_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                     Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int nboun,
                     Cols<const int> bconi, int nedge, Cols<const int> edges, Vec1<const int> eref, const double* p1,
                     const double* p2, const double* p3) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  // The three extra points follow the mesh's own vertices and so get the numbers npoin+1 to
  // npoin+3. With npoin=100 they are 101, 102 and 103. p1, p2 and p3 must each point to three
  // doubles.
  GmfSetKwd(f.h(), GmfVertices, npoin + 3);
  for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
  for (const double* p : {p1, p2, p3}) GmfSetLin(f.h(), GmfVertices, p[0], p[1], p[2], 0);
  if (nelem > 0) put_all_tets(f, nelem, intmat);
  if (nface > 0) {
    // One more than nface, for the triangle on the three extra points, which is written last with
    // reference 10000. With nface at 0 the whole section is left out and the extra points stand
    // alone.
    GmfSetKwd(f.h(), GmfTriangles, nface + 1);
    for (int t = 1; t <= nface; ++t) GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
    GmfSetLin(f.h(), GmfTriangles, npoin + 1, npoin + 2, npoin + 3, 10000);
  }
  GmfSetKwd(f.h(), GmfEdges, std::max(nedge, 0));
  for (int e = 1; e <= nedge; ++e) GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), eref[e]);
  const CornerCounts c = nboun > 0 ? count_corners(nboun, bconi) : CornerCounts{};
  kprintf(" Corners %d Required %d \n", c.corners, c.required);
  put_corners(f, nboun, bconi, c, true);
  std::fflush(stdout);
  return f.finish();
}

bool gmfwrtmshpoi_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface,
                   Cols<const double> coord, Vec1<const int> mark, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  put_vertices(f, npoin, coord, zero_ref);
  if (nelem > 0) put_live_tets(f, nelem, intmat, {}, zero_ref);
  if (nface > 0) put_live_triangles(f, nface, bface, lfasu);
  put_feature_edges(f, mesh);
  // With `always` set the corner section is present even when no row has type 0.
  put_type0_corners(f, nboun, bconi, true);
  int nreq = 0;
  // Only points numbered above nold are looked at, so marks at or below it have no effect. With
  // nold=10, npoin=13 and marks on 11 and 13 two required vertices are written. A negative nold
  // counts as 0, which keeps the index from falling below 1. The write loop repeats the same range
  // and test.
  for (int i = std::max(nold, 0) + 1; i <= npoin; ++i) nreq += mark[i] != 0;
  GmfSetKwd(f.h(), GmfRequiredVertices, nreq);
  for (int i = std::max(nold, 0) + 1; i <= npoin; ++i)
    if (mark[i] != 0) GmfSetLin(f.h(), GmfRequiredVertices, i);
  return f.finish();
}

bool gmfwrtmshbkg_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                   Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Cols<const double> bconr) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  // Vertex references are the boundary types, as in gmfwrtmshgeo2_.
  put_vertices(f, npoin, coord, [&](int i) { return lpoib[i] != 0 ? bconi(4, lpoib[i]) : 0; });
  if (nelem > 0) put_all_tets(f, nelem, intmat);
  if (nface > 0) put_triangles(f, nface, bface, lfasu);
  put_feature_edges(f, mesh);
  put_normals(f, nboun, bconi, [&](int i, double* n) {
    // The normal of a boundary point lies in rows 3, 4 and 5 of its bconr column.
    for (int k = 0; k < 3; ++k) n[k] = bconr(3 + k, i);
  });
  return f.finish();
}

bool gmfwrtmshgeoproj_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                       Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                       int nboun, Cols<const int> bconi) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  // `coord` must hold npoin+nboun columns: after the mesh's own points comes one further point per
  // boundary row. They are written as plain vertices that no tetrahedron or triangle needs to use.
  put_vertices(f, npoin + std::max(nboun, 0), coord, zero_ref);
  if (nelem > 0) put_live_tets(f, nelem, intmat, {}, zero_ref);
  if (nface > 0) put_live_triangles(f, nface, bface, lfasu);
  put_feature_edges(f, mesh);
  put_normals(f, nboun, bconi, [&](int i, double* n) {
    // The vector runs from boundary point i to its further point, number npoin+i, and is not
    // scaled to unit length. With npoin=100, row 4 gives point 104 minus point bconi(1, 4).
    for (int k = 0; k < 3; ++k) n[k] = coord(k + 1, npoin + i) - coord(k + 1, bconi(1, i));
  });
  return f.finish();
}

bool gmfwrtmshcad_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                   Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                   int nedge, Cols<const int> edges, Vec1<const int> eref, int nboun, Cols<const int> bconi,
                   Cols<const double> bconr) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  // Here the reference is row 5 of bconi, the number that goes with the point, and not its type in
  // row 4 as in the background mesh. Vertices without a row get 0.
  put_vertices(f, npoin, coord, [&](int i) { return lpoib[i] != 0 ? bconi(5, lpoib[i]) : 0; });
  if (nelem > 0) put_live_tets(f, nelem, intmat, {}, zero_ref);
  if (nface > 0) put_live_triangles(f, nface, bface, lfasu);
  // As in gmfwrtmshgeo4_, the edges and their references come from the caller, as no mesh record
  // is passed.
  GmfSetKwd(f.h(), GmfEdges, std::max(nedge, 0));
  for (int e = 1; e <= nedge; ++e) GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), eref[e]);
  put_normals(f, nboun, bconi, [&](int i, double* n) {
    for (int k = 0; k < 3; ++k) n[k] = bconr(3 + k, i);
  });
  return f.finish();
}

bool gmfwrtmshgeo3_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                    Cols<const double> coord, Cols<const int> intmat, Vec1<const int> coltet, Cols<const int> bface,
                    Vec1<const int> lfasu) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  put_vertices(f, npoin, coord, zero_ref);
  // The domain numbers are written as references, but the count of non-zero ones is switched off
  // by the empty array, so nothing is printed about them.
  if (nelem > 0) put_live_tets(f, nelem, intmat, {}, [&](int k) { return coltet[k]; });
  if (nface > 0) put_triangles(f, nface, bface, lfasu);
  put_feature_edges(f, mesh);
  return f.finish();
}

bool gmfwrtmshgeovrent_(const msh* mesh, std::string_view name, int ndimn, int npoin, int ntet, int npyr, int npri,
                        int nhex, int ntri, int nquad, Cols<const double> coord, Vec1<const int> vref,
                        Cols<const int> tet, Vec1<const int> tetref, Cols<const int> pyr, Vec1<const int> pyrref,
                        Cols<const int> pri, Vec1<const int> priref, Cols<const int> hex, Vec1<const int> hexref,
                        Cols<const int> tri, Vec1<const int> triref, Cols<const int> quad, Vec1<const int> quadref) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, ntet, ntri, 3)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return vref[i]; });
  const std::int64_t h = f.h();
  if (ntet > 0) {
    GmfSetKwd(h, GmfTetrahedra, ntet);
    // The references of the volume elements are written one lower than they are stored, here and
    // for pyramids, prisms and hexahedra, so a stored 3 becomes 2. Those of triangles and
    // quadrilaterals further down go out unchanged.
    for (int k = 1; k <= ntet; ++k) GmfSetLin(h, GmfTetrahedra, tet(1, k), tet(2, k), tet(3, k), tet(4, k), tetref[k] - 1);
  }
  if (npyr > 0) {
    GmfSetKwd(h, GmfPyramids, npyr);
    for (int k = 1; k <= npyr; ++k)
      GmfSetLin(h, GmfPyramids, pyr(1, k), pyr(4, k), pyr(5, k), pyr(2, k), pyr(3, k), pyrref[k] - 1);
  }
  if (npri > 0) {
    GmfSetKwd(h, GmfPrisms, npri);
    for (int k = 1; k <= npri; ++k)
      GmfSetLin(h, GmfPrisms, pri(1, k), pri(2, k), pri(3, k), pri(4, k), pri(5, k), pri(6, k), priref[k] - 1);
  }
  if (nhex > 0) {
    GmfSetKwd(h, GmfHexahedra, nhex);
    for (int k = 1; k <= nhex; ++k)
      GmfSetLin(h, GmfHexahedra, hex(1, k), hex(2, k), hex(3, k), hex(4, k), hex(5, k), hex(6, k), hex(7, k),
                hex(8, k), hexref[k] - 1);
  }
  if (ntri > 0) {
    GmfSetKwd(h, GmfTriangles, ntri);
    for (int k = 1; k <= ntri; ++k) GmfSetLin(h, GmfTriangles, tri(1, k), tri(2, k), tri(3, k), triref[k]);
  }
  if (nquad > 0) {
    GmfSetKwd(h, GmfQuadrilaterals, nquad);
    for (int k = 1; k <= nquad; ++k)
      GmfSetLin(h, GmfQuadrilaterals, quad(1, k), quad(2, k), quad(3, k), quad(4, k), quadref[k]);
  }
  // No corners or required vertices follow in this layout; the feature edges still depend on an
  // initialised record.
  put_feature_edges(f, mesh);
  return f.finish();
}

bool gmfwrtmshgeo2collight_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                            Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                            Vec1<const int> coltet) {
  GmfFile f;
  // Keeps dimension 2 for a 2D mesh, while the other users of open_member pass 3 whatever ndimn
  // is.
  if (!open_member(f, name, ndimn, npoin, nelem, nface, ndimn == 2 ? 2 : 3)) return false;
  put_vertices(f, npoin, coord, zero_ref);
  if (nelem > 0) {
    // coltet serves twice: as the reference written and as the array in which non-zero domains are
    // counted for the message.
    const int nref = put_live_tets(f, nelem, intmat, coltet, [&](int k) { return coltet[k]; });
    if (nref != 0) kprintf(" %d tetrahedra with a > 0 refs \n", nref);
  }
  put_triangles_by_surface(f, nface, bface, lfasu);
  return f.finish();
}

bool gmfwrtmshgeo2coldbg_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                          Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface, Cols<const int> fsufa,
                          Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Vec1<const int> colpoi,
                          Vec1<const int> coltet) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return colpoi[i]; });
  if (nelem > 0) {
    // The tetrahedra are written slot by slot with no test on the first vertex, so line k of the
    // section is slot k of intmat. That is why the count is nelem itself.
    GmfSetKwd(f.h(), GmfTetrahedra, nelem);
    for (int k = 1; k <= nelem; ++k)
      GmfSetLin(f.h(), GmfTetrahedra, intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), coltet[k]);
  }
  put_triangles(f, nface, bface, lfasu);
  // Edges and corners follow the rules of gmfwrtmshgeo2_, including its warning text, while
  // vertices and tetrahedra carry colours.
  put_surface_edges(f, nface, bface, fsufa, lfasu, lpoib, bconi);
  put_type0_corners(f, nboun, bconi);
  return f.finish();
}

bool gmfwrtmshgeo3col_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                       Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Vec1<const int> lfasu,
                       Vec1<const int> colpoi, Vec1<const int> colour) {
  GmfFile f;
  if (!open_member(f, name, ndimn, npoin, nelem, nface, 3)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return colpoi[i]; });
  if (nelem <= 0) return f.finish();
  // A tetrahedron takes part only if it is live and its colour is not 0. The test is shared by the
  // counting and the writing loops, so the announced numbers hold.
  auto kept = [&](int k) { return intmat(1, k) > 0 && colour[k] != 0; };
  int n = 0;
  for (int k = 1; k <= nelem; ++k) n += kept(k);
  GmfSetKwd(f.h(), GmfTetrahedra, n);
  for (int k = 1; k <= nelem; ++k)
    if (kept(k)) GmfSetLin(f.h(), GmfTetrahedra, intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), colour[k]);
  // Without a triangle table the file ends after the tetrahedra; the faces against uncoloured
  // neighbours are left out too.
  if (bface.data() == nullptr) return f.finish();
  // Faces of the kept tetrahedra on the boundary or against an uncoloured neighbour.
  auto shown = [&](int k, int j) {
    // A negative entry is a boundary triangle, so -12 stands for triangle 12, and a positive one
    // is the neighbouring tetrahedron. An entry of 0 is neither, and its face is not written. The
    // sign is tested before colour[e] is read, which keeps the index positive.
    const int e = esuel(j, k);
    return e < 0 || (e > 0 && colour[e] == 0);
  };
  // Up to four faces per tetrahedron can be counted, hence the wider type.
  long long nf = 0;
  for (int k = 1; k <= nelem; ++k)
    if (kept(k))
      for (int j = 1; j <= 4; ++j) nf += shown(k, j);
  GmfSetKwd(f.h(), GmfTriangles, nf);
  for (int k = 1; k <= nelem; ++k) {
    if (!kept(k)) continue;
    for (int j = 1; j <= 4; ++j) {
      if (!shown(k, j)) continue;
      const int e = esuel(j, k);
      if (e < 0) {
        // A boundary face takes its vertices and its reference from the record. Two kept
        // tetrahedra that both point to the same triangle write it twice, and the count above
        // includes both.
        GmfSetLin(f.h(), GmfTriangles, bface(1, -e), bface(2, -e), bface(3, -e), lfasu[-e]);
      } else {
        // Steps round the four vertices from the j-th, so offsets 1 to 3 give the three vertices
        // of the face opposite to it. For j=2 the rows are 3, 4 and 1, written in the order 3, 1,
        // 4. Such a face has no triangle in the record, hence reference 0.
        auto v = [&](int o) { return intmat((j - 1 + o) % 4 + 1, k); };
        GmfSetLin(f.h(), GmfTriangles, v(1), v(3), v(2), 0);
      }
    }
  }
  return f.finish();
}
