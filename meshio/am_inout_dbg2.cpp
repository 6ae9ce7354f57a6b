// Debug writers of the boundary in boundary-point numbering, of surface patches and cavities, and
// of construction lines and boxes.
#include "meshio/am_inout_dbg2.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

namespace {
namespace dbg2 {

using inout::GmfFile;

// The doubled percent sign prints as one. The mpoin field receives the number of boundary points,
// and the surf field a surface number or, from gmfwrtilinecav_, the length of its reference list.
constexpr const char* kDumpHead = "  %% dumping surf mesh :  %s Mesh ndimn=%d, mpoin=%d surf=%d\n";

// Creates the file (standard output flushed first); false after the "cannot create" lines.
bool open_file(GmfFile& f, std::string_view name, int ver) {
  std::fflush(stdout);
  // The name is cut at its first zero, then copied so that it ends in one. Dimension 3 is fixed,
  // which is why every vertex line below carries three coordinates before its reference.
  return inout::create(f, std::string(inout::trimmed(name)), ver, 3);
}

// The nbp boundary points as vertices, in their order, with ref(k) for point k.
template <class R>
void bp_vertices(GmfFile& f, int nbp, Cols<const int> bconi, Cols<const double> coord, R ref) {
  // Line k of this section is boundary point k, so the file's vertex numbers are not the mesh's.
  // Triangles written after it must have their corners translated through lpoib.
  GmfSetKwd(f.h(), GmfVertices, nbp);
  for (int k = 1; k <= nbp; ++k) {
    const double* x = coord.col(bconi(1, k));
    GmfSetLin(f.h(), GmfVertices, x[0], x[1], x[2], ref(k));
  }
}

void mesh_vertices(GmfFile& f, int npoin, Cols<const double> coord) {
  GmfSetKwd(f.h(), GmfVertices, npoin);
  for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
}

// Every triangle as one line: ref(t) >= 0 writes it with that reference, a negative one a line of
// zeros.
template <class R>
void every_triangle(GmfFile& f, int nface, Cols<const int> tris, R ref) {
  // The section announces nface lines, so a triangle left out still needs a line. ref is called
  // exactly once per triangle, in increasing order, and gmfwrtisurfcav2_ relies on this because
  // its callback also prints.
  GmfSetKwd(f.h(), GmfTriangles, nface);
  for (int t = 1; t <= nface; ++t) {
    const int r = ref(t);
    if (r >= 0) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), r);
    else GmfSetLin(f.h(), GmfTriangles, 0, 0, 0, 0);
  }
}

void one_corner(GmfFile& f, int v) {
  GmfSetKwd(f.h(), GmfCorners, 1);
  GmfSetLin(f.h(), GmfCorners, v);
}

// The normals of the nbp boundary points, point k's at its vertex.
void bp_normals(GmfFile& f, int nbp, Cols<const int> bconi, Cols<const double> bconr) {
  // Two sections work together: the first lists the normals, the second ties normal k to a vertex.
  // The vertex is given by its mesh number, so the file must hold all mesh vertices, as
  // mesh_vertices writes them.
  GmfSetKwd(f.h(), GmfNormals, nbp);
  for (int k = 1; k <= nbp; ++k) GmfSetLin(f.h(), GmfNormals, bconr(3, k), bconr(4, k), bconr(5, k));
  GmfSetKwd(f.h(), GmfNormalAtVertices, nbp);
  for (int k = 1; k <= nbp; ++k) GmfSetLin(f.h(), GmfNormalAtVertices, k, bconi(1, k));
}

// The cavity dumps of a stamp: header, vertices, the triangles kept(t) (a reference, or negative
// for a line of zeros), the corner and the boundary normals.
template <class Keep>
bool cavity_dump(std::string_view name, int ndim, int npoin, int vertex, int nbp, int nface, Cols<const int> bconi,
                 Cols<const double> bconr, Cols<const double> coord, Cols<const int> tris, int last, Keep kept) {
  GmfFile f;
  if (!open_file(f, name, GetFilVer(npoin, 0, nface))) return false;
  kprintf(kDumpHead, f.name().c_str(), ndim, nbp, last);
  mesh_vertices(f, npoin, coord);
  every_triangle(f, nface, tris, kept);
  one_corner(f, vertex);
  bp_normals(f, nbp, bconi, bconr);
  // Closing through finish rather than the destructor lets a failed write reach the caller as
  // false; the argument makes the printed line a warning.
  return f.finish(true);
}

}  // namespace dbg2
}  // namespace

bool gmfwrtsurf_(std::string_view name, int, int nbp, int nface, Cols<const int> bconi, Vec1<const int> lpoib,
                 Cols<const double> coord, Cols<const int> tris, Vec1<const int> refs, int, int, int) {
  dbg2::GmfFile f;
  if (!dbg2::open_file(f, name, GetFilVer(nbp, 0, nface))) return false;
  dbg2::bp_vertices(f, nbp, bconi, coord, [&](int k) { return bconi(4, k) != 0 ? bconi(5, k) : 0; });
  GmfSetKwd(f.h(), GmfTriangles, nface);
  // With lpoib giving 3, 1 and 2 for mesh vertices 40, 12 and 7, triangle (40, 12, 7) is written
  // as (3, 1, 2).
  for (int t = 1; t <= nface; ++t)
    GmfSetLin(f.h(), GmfTriangles, lpoib[tris(1, t)], lpoib[tris(2, t)], lpoib[tris(3, t)], refs[t]);
  return f.finish(true);
}

bool gmfwrtisurf_(std::string_view name, int ndim, int nbp, int nface, Cols<const int> bconi, Vec1<const int> lpoib,
                  Cols<const double> coord, Vec1<const int> vref, Cols<const int> tris, Vec1<const int> refs,
                  int surface) {
  dbg2::GmfFile f;
  if (!dbg2::open_file(f, name, GetFilVer(nbp, 0, nface))) return false;
  kprintf(dbg2::kDumpHead, f.name().c_str(), ndim, nbp, surface);
  // vref is indexed by mesh vertex, so boundary point k is first turned into its vertex.
  dbg2::bp_vertices(f, nbp, bconi, coord, [&](int k) { return vref[bconi(1, k)]; });
  int n = 0;
  // The keyword needs its line count before any line is written, hence a first pass. For
  // references 5, 7, 5 and surface 5, n is 2. This test and the one in the writing loop must stay
  // the same.
  for (int t = 1; t <= nface; ++t) n += refs[t] == surface;
  GmfSetKwd(f.h(), GmfTriangles, n);
  for (int t = 1; t <= nface; ++t)
    if (refs[t] == surface)
      GmfSetLin(f.h(), GmfTriangles, lpoib[tris(1, t)], lpoib[tris(2, t)], lpoib[tris(3, t)], refs[t]);
  return f.finish(true);
}

bool gmfwrtisurfcav_(std::string_view name, int ndim, int npoin, int vertex, int nbp, int nface,
                     Cols<const int> bconi, Cols<const double> bconr, int, Cols<const double> coord,
                     Cols<const int> tris, Vec1<const int> refs, int stamp, Vec1<const int> tmarks, int surface) {
  return dbg2::cavity_dump(name, ndim, npoin, vertex, nbp, nface, bconi, bconr, coord, tris, surface, [&](int t) {
    const bool in = tmarks[t] == stamp && (surface == 0 || refs[t] == surface);
    // For surface 3, a stamped triangle of reference 3 is written with 10003, while a stamped one
    // of reference 4 yields -1 and so a line of zeros.
    return in ? refs[t] + 10000 : -1;
  });
}

bool gmfwrtilinecav_(std::string_view name, int ndim, int npoin, int vertex, int nbp, int nface,
                     Cols<const int> bconi, Cols<const double> bconr, int, Cols<const double> coord,
                     Cols<const int> tris, Vec1<const int> refs, int stamp, Vec1<const int> tmarks, int count,
                     Vec1<const int> reflist) {
  return dbg2::cavity_dump(name, ndim, npoin, vertex, nbp, nface, bconi, bconr, coord, tris, count, [&](int t) {
    bool listed = false;
    // The search stops at the first match, so repeated entries do no harm. With count 0 nothing is
    // listed and every triangle becomes a line of zeros.
    for (int k = 1; k <= count && !listed; ++k) listed = reflist[k] == refs[t];
    if (!listed) return -1;
    // Unlike gmfwrtisurfcav_, triangles outside the cavity stay visible: for a listed reference 4,
    // a stamped triangle gets 10004 and an unstamped one 4.
    return tmarks[t] == stamp ? refs[t] + 10000 : refs[t];
  });
}

bool gmfwrtisurfcav2_(std::string_view name, int ndim, int npoin, int vertex, int, int nface, int,
                      Cols<const double> bconr, Vec1<const int> lpoib, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> refs, int& stamp, Vec1<int> tmarks, Vec1<int> vmarks,
                      int count, Vec1<const int> list) {
  dbg2::GmfFile f;
  if (!dbg2::open_file(f, name, GetFilVer(npoin, 0, nface))) return false;
  kprintf("  %% dumping surf mesh :  %s Mesh ndimn=%d, npoin=%d nfsup=%d\n", f.name().c_str(), ndim, npoin, count);
  dbg2::mesh_vertices(f, npoin, coord);
  // Advancing the caller's stamp retires earlier marks without clearing the arrays. It comes after
  // the file is open, so a failed creation leaves the stamp and both mark arrays unchanged.
  const int s = ++stamp;
  kprintf(" cavity = ");
  for (int k = 1; k <= count; ++k) kprintf(" %d ", list[k]);
  kprintf("\n");
  for (int k = 1; k <= count; ++k) {
    const int t = list[k];
    // The list was printed above as given, including such entries; skipping them here keeps the
    // accesses to tmarks and tris in range.
    if (t < 1 || t > nface) continue;
    tmarks[t] = s;
    for (int j = 1; j <= 3; ++j) {
      const int v = tris(j, t);
      if (v >= 1 && v <= npoin) vmarks[v] = s;
    }
  }
  // Selection goes by mark, not by list position: a triangle listed twice is written and printed
  // once, in mesh order. Its reference is kept without the 10000 offset.
  dbg2::every_triangle(f, nface, tris, [&](int t) {
    if (tmarks[t] != s) return -1;
    kprintf(" cavity triangle bface %d %d %d %d \n", tris(1, t), tris(2, t), tris(3, t), refs[t]);
    return refs[t];
  });
  dbg2::one_corner(f, vertex);
  std::vector<int> with;
  for (int v = 1; v <= npoin; ++v)
    if (vmarks[v] == s) with.push_back(v);
  // The vertex is added even if the loop already found it: stamped vertices 3 and 8 with vertex 3
  // give 3, 8, 3. The list is therefore never empty.
  with.push_back(vertex);
  GmfSetKwd(f.h(), GmfNormals, int(with.size()));
  for (const int v : with) {
    // A vertex out of range or without a boundary point gets 0 and then a zero normal. The line
    // cannot be dropped, because the next section pairs normals and vertices by position.
    const int b = v >= 1 && v <= npoin ? lpoib[v] : 0;
    if (b >= 1) GmfSetLin(f.h(), GmfNormals, bconr(3, b), bconr(4, b), bconr(5, b));
    else GmfSetLin(f.h(), GmfNormals, 0.0, 0.0, 0.0);
  }
  GmfSetKwd(f.h(), GmfNormalAtVertices, int(with.size()));
  // File numbering starts at 1, hence k + 1: for the list 3, 8, 3 the lines are (1, 3), (2, 8),
  // (3, 3).
  for (std::size_t k = 0; k < with.size(); ++k) GmfSetLin(f.h(), GmfNormalAtVertices, int(k + 1), with[k]);
  return f.finish(true);
}

bool gmfwrtdlin_(std::string_view name, const double* a, const double* b, const double* c, const double* d) {
  dbg2::GmfFile f;
  if (!dbg2::open_file(f, name, 2)) return false;
  GmfSetKwd(f.h(), GmfVertices, 4);
  // The order fixes the numbers used below: a to d become vertices 1 to 4, so the edges are b-c
  // with reference 0 and a-d with reference 1, and the corner is d.
  for (const double* p : {a, b, c, d}) GmfSetLin(f.h(), GmfVertices, p[0], p[1], p[2], 0);
  GmfSetKwd(f.h(), GmfEdges, 2);
  GmfSetLin(f.h(), GmfEdges, 2, 3, 0);
  GmfSetLin(f.h(), GmfEdges, 1, 4, 1);
  dbg2::one_corner(f, 4);
  return f.finish(true);
}

bool gmfwrtboxtri_(std::string_view name, int, const double* box, const double* a, const double* b,
                   const double* c) {
  dbg2::GmfFile f;
  if (!dbg2::open_file(f, name, 2)) return false;
  GmfSetKwd(f.h(), GmfVertices, 11);
  // Corner k + 1 takes three consecutive doubles, up to box[21] to box[23] for the last, so box
  // must hold 24 values.
  for (int k = 0; k < 8; ++k) GmfSetLin(f.h(), GmfVertices, box[3 * k], box[3 * k + 1], box[3 * k + 2], 0);
  // These follow the eight corners and so become vertices 9, 10 and 11, the numbers the triangle
  // uses.
  for (const double* p : {a, b, c}) GmfSetLin(f.h(), GmfVertices, p[0], p[1], p[2], 1);
  GmfSetKwd(f.h(), GmfTriangles, 1);
  GmfSetLin(f.h(), GmfTriangles, 9, 10, 11, 1);
  // The table expects corners 1 to 4 in order around one side and corner k + 4 joined to corner k
  // by a box edge. Another order in box would give crossed or slanted quadrilaterals.
  static constexpr int kSides[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 3, 7, 6},
                                       {1, 4, 8, 5}, {3, 7, 8, 4}, {1, 2, 6, 5}};
  GmfSetKwd(f.h(), GmfQuadrilaterals, 6);
  for (const auto& q : kSides) GmfSetLin(f.h(), GmfQuadrilaterals, q[0], q[1], q[2], q[3], 2);
  return f.finish(true);
}
