// Debug mesh writers of the kernel and the step hooks.
#include "meshio/am_inout_dbg.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_openread.hpp"

using namespace inout;

namespace {

// Makes an owned, null-terminated copy, because a string_view cannot be passed to the printf-style
// calls that take c_str(). Trimming happens here, so the name in the header line and the name of
// the created file are the same text.
std::string copy_name(std::string_view name) { return std::string(trimmed(name)); }

// The third coordinate of vertex i, 0 for coordinates held two per vertex.
double zc(Cols<const double> c, int i) { return c.ld() >= 3 ? c(3, i) : 0.0; }

// Used by the writers that have to print more between the header line and the creation of the
// file. It takes a name already returned by dump_head and fixes the dimension at three, so the
// vertices written afterwards need three coordinates. Flushing stdout first puts the text printed
// so far ahead of whatever create prints on failure.
bool open3(GmfFile& f, const std::string& n, int ver = 2) {
  std::fflush(stdout);
  return create(f, n, ver, 3);
}

// The header lines of the dumps: printf formats whose first field is the file name.
constexpr const char* kSurfHead = "  %% Output %s Mesh ndimn=%d, mpoin=%d,  mface=%d  \n";
// The ball dumps pass exactly three integers after the name: dimension, vertex count and list
// length. The counts travel through a variadic call, so a change to a format here has to be
// matched at the open_dump and dump_head calls that use it.
constexpr const char* kBallHead = "   %% Output %s Mesh ndimn=%d, mpoin=%d, nlist=%d\n";
constexpr const char* kLfaHead = "  %% Output %s Mesh ndimn=%d, mpoin=%d, mface=%d, nlist=%d\n";
constexpr const char* kLfa3Head = "   %% Output %s Mesh ndimn=%d, mpoin=%d, mface=%d, nlist=%d\n";
constexpr const char* kPointsHead = "   %% Output %s Mesh ndimn=%d, mpoin=%d\n";
// For the prism previews, which have no counts to report; the name is the only field.
constexpr const char* kShortHead = "   %% Output %s \n";
constexpr const char* kHdrHyb = "  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d  \n";
constexpr const char* kQuadHead = "  %% Output %s Mesh  ndimn=%d, mpoin=%d, mface=%d \n";
constexpr const char* kHdr2 = "  %% Output %s Mesh  ndimn=%d, mpoin=%d, melem=%d, mface=%d \n";

// Prints a dump's header line: `head` with the trimmed name and the counts (no line when head is
// null). Returns the trimmed name.
template <class... C>
std::string dump_head(std::string_view name, const char* head, C... counts) {
  // The copy has to outlive the kprintf call that reads its c_str(), and it is also what the
  // caller gets back to create the file with.
  std::string n = copy_name(name);
  // A null head skips only the printed line; the trimmed name is still returned. The count
  // arguments are then normally absent, as in gmfwrtfindefr_ and gmfwrtedgbl_.
  if (head != nullptr) kprintf(head, n.c_str(), counts...);
  std::fflush(stdout);
  return n;
}

// How a dump's file is created: its version and the coordinates a vertex has.
struct Kind {
  // The defaults serve calls that pass {}: version 2 with three coordinates. A call such as
  // {GetFilVer(m, ntet, ntri)} replaces the version and keeps dim at 3, while {2, ndim} sets both.
  // The order of the two fields therefore matters to those brace lists.
  int ver = 2;
  int dim = 3;
};

// The opening every dump shares: its header line (see dump_head), then the file created under the
// trimmed name. False, with the message printed, when the file cannot be created.
template <class... C>
bool open_dump(GmfFile& f, std::string_view name, Kind kind, const char* head, C... counts) {
  // The header is printed before the file is created, so when creation fails the output still
  // names the dump that was being attempted.
  const std::string n = dump_head(name, head, counts...);
  return create(f, n, kind.ver, kind.dim);
}

// All mesh vertices (reference 0) then the extra points, each 3 doubles.
void vertices(GmfFile& f, int npoin, Cols<const double> coord, std::initializer_list<const double*> extra = {}) {
  // The keyword line declares how many lines follow, so the extra points are counted up front.
  // They take the numbers after the mesh vertices in the order given: with npoin = 10 and extra =
  // {p, q}, p is vertex 11 and q is vertex 12. Callers build edges and corners from these numbers,
  // so reordering the list changes what they refer to.
  GmfSetKwd(f.h(), GmfVertices, npoin + int(extra.size()));
  for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), zc(coord, i), 0);
  for (const double* p : extra) GmfSetLin(f.h(), GmfVertices, p[0], p[1], p[2], 0);
}

// Single-vertex keywords (Corners, RequiredVertices).
void points(GmfFile& f, int code, std::initializer_list<int> v) {
  // The declared count comes from the list itself, so it cannot drift from the number of lines
  // written below.
  GmfSetKwd(f.h(), code, int(v.size()));
  for (int x : v) GmfSetLin(f.h(), code, x);
}

// One edge line: the two end vertices by their 1-based number in the file, then the reference that
// lets a viewer tell groups of edges apart.
struct Edge {
  int a, b, r;
};
// Writes the whole Edges section in one go. A caller that needs edges from an array and a few
// fixed ones has to open the section itself, as gmfwrtmshedgbak_ does.
void edges(GmfFile& f, std::initializer_list<Edge> e) {
  GmfSetKwd(f.h(), GmfEdges, int(e.size()));
  for (const Edge& x : e) GmfSetLin(f.h(), GmfEdges, x.a, x.b, x.r);
}

// With absolute set, a vertex number stored with a minus sign is written as its positive value, so
// -7 becomes 7 and the file holds a usable vertex number. Without it the stored value goes out
// unchanged.
int vnum(int v, bool absolute) { return absolute ? std::abs(v) : v; }

// Listed tetrahedra with ref(rank, element).
template <class R>
void listed_tets(GmfFile& f, Cols<const int> tets, int nlist, Vec1<const int> list, bool absolute, R ref) {
  // A negative list length is declared as 0, which agrees with the loop below running no times.
  GmfSetKwd(f.h(), GmfTetrahedra, nlist > 0 ? nlist : 0);
  for (int k = 1; k <= nlist; ++k) {
    // The list is 1-based and holds element numbers, which are used directly as column indices.
    // Entries must therefore be valid elements; callers whose lists may hold others filter them
    // first, as gmfwrtmshballcolnor_ does.
    const int t = list[k];
    // ref receives both the rank k in the list and the element number t, so a caller can colour by
    // position in the list or by a per-element array through the same helper.
    GmfSetLin(f.h(), GmfTetrahedra, vnum(tets(1, t), absolute), vnum(tets(2, t), absolute),
              vnum(tets(3, t), absolute), vnum(tets(4, t), absolute), ref(k, t));
  }
}

// The triangle counterpart of listed_tets, with the same rules for the list, the sign of vertex
// numbers and the reference function.
template <class R>
void listed_tris(GmfFile& f, Cols<const int> tris, int nlist, Vec1<const int> list, bool absolute, R ref) {
  GmfSetKwd(f.h(), GmfTriangles, nlist > 0 ? nlist : 0);
  for (int k = 1; k <= nlist; ++k) {
    const int t = list[k];
    GmfSetLin(f.h(), GmfTriangles, vnum(tris(1, t), absolute), vnum(tris(2, t), absolute), vnum(tris(3, t), absolute),
              ref(k, t));
  }
}

// Gives the address of a stored vertex in the form that vertices takes for its extra points. The
// ball writers use it for column m + 1, a point kept directly behind the m mesh vertices.
const double* col(Cols<const double> c, int i) { return c.col(i); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Surface and background writers.

bool gmfwrtmshsurfref_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> refs) {
  // The pattern of nearly all writers below: the file object is local, a failed opening returns
  // false at once, and the sections are written in sequence. The result of finish(true) becomes
  // the result of the writer, so a caller learns of failure only from the return value.
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord);
  put_triangles(f, nface, tris, refs);
  return f.finish(true);
}

// Differs from gmfwrtmshsurfref_ in where the reference comes from: it is read from the fourth row
// of tris, so the connectivity array must have four rows here.
bool gmfwrtmshsurf_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                    Cols<const int> tris) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord);
  GmfSetKwd(f.h(), GmfTriangles, nface);
  for (int t = 1; t <= nface; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), tris(4, t));
  return f.finish(true);
}

// The surface with references, plus one corner on vertex ivert so that it can be found in a
// viewer.
bool gmfwrtmshsurfref2_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                        Cols<const int> tris, Vec1<const int> refs, int ivert) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord);
  put_triangles(f, nface, tris, refs);
  points(f, GmfCorners, {ivert});
  return f.finish(true);
}

// Writes only the listed triangles that are still in use, while the full vertex array is kept so
// that triangle entries need no renumbering. The header line still reports nface, the size of the
// whole surface, not the number of triangles written.
bool gmfwrtmshfrosurf_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> refs, int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord);
  // The range test comes first and short-circuits, so tris is not read for an entry outside
  // 1..nface. A first vertex of 0 or less marks a triangle to be left out. With nface = 10 and the
  // list {3, 0, 12}, at most triangle 3 is kept.
  auto live = [&](int t) { return t > 0 && t <= nface && tris(1, t) > 0; };
  int cnt = 0;
  // The count has to be known before the section starts, so the list is walked twice with the same
  // test. Both passes must agree, or the declared count would not match the lines.
  for (int k = 1; k <= nlist; ++k) cnt += live(list[k]);
  GmfSetKwd(f.h(), GmfTriangles, cnt);
  for (int k = 1; k <= nlist; ++k) {
    const int t = list[k];
    if (live(t)) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), refs[t]);
  }
  return f.finish(true);
}

// Besides the surface with vertex and face references, this writes a normal for each vertex that
// an active triangle uses. The used vertices are found by stamping marks, which avoids clearing
// that array on every call.
bool gmfwrtmshblsurfref_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                         Vec1<const int> vref, Cols<const double> vnor, int& stamp, Vec1<int> marks,
                         Cols<const int> tris, Vec1<const int> refs) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return vref[i]; });
  // Raising the caller's stamp makes the marks of earlier calls stale in one step. This relies on
  // marks holding no value equal to the new stamp on entry, and the raised stamp stays with the
  // caller for the next use.
  const int s = ++stamp;
  GmfSetKwd(f.h(), GmfTriangles, nface);
  for (int t = 1; t <= nface; ++t) {
    GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), refs[t]);
    // A triangle whose first entry is 0 is still written, to keep the face numbering and the
    // declared count, but its vertices do not get a normal through it.
    if (tris(1, t) != 0)
      for (int k = 1; k <= 3; ++k) {
        // Signed vertex numbers count as their absolute value, and the range test below keeps the
        // index inside the npoin entries of marks.
        const int v = std::abs(tris(k, t));
        if (v >= 1 && v <= npoin) marks[v] = s;
      }
  }
  // Counting marked vertices, not triangle corners, makes a vertex shared by several triangles
  // count once.
  int cnt = 0;
  for (int i = 1; i <= npoin; ++i) cnt += marks[i] == s;
  GmfSetKwd(f.h(), GmfNormals, cnt);
  for (int i = 1; i <= npoin; ++i)
    if (marks[i] == s) GmfSetLin(f.h(), GmfNormals, vnor(1, i), vnor(2, i), vnor(3, i));
  GmfSetKwd(f.h(), GmfNormalAtVertices, cnt);
  // Each line pairs a normal's rank with its vertex. The loop visits vertices in the same
  // ascending order as the normals loop above, which is what makes the ranks right: if vertices 2,
  // 5 and 9 are marked, the pairs are (1, 2), (2, 5) and (3, 9).
  for (int i = 1, k = 0; i <= npoin; ++i)
    if (marks[i] == s) GmfSetLin(f.h(), GmfNormalAtVertices, ++k, i);
  return f.finish(true);
}

// Draws two sets of triangle sides over the surface. Each column of pairs1 and pairs2 holds a
// triangle number and a side number from 1 to 3, not two vertices, so the ends are looked up in
// tris.
bool gmfwrtmshsurflen_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> refs, int n1, int n2, Cols<const int> pairs1,
                       Cols<const int> pairs2) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord);
  put_triangles(f, nface, tris, refs);
  // Side e is the one opposite vertex e of the triangle: side 1 joins vertices 2 and 3, side 2
  // joins 3 and 1, side 3 joins 1 and 2.
  static constexpr int kSide[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  // Both sets share one Edges section, so their sizes are added before the first line. Each is
  // clamped on its own, or a negative n1 would reduce the room declared for the second set.
  GmfSetKwd(f.h(), GmfEdges, (n1 > 0 ? n1 : 0) + (n2 > 0 ? n2 : 0));
  auto put = [&](int cnt, Cols<const int> pairs, int r) {
    for (int k = 1; k <= cnt; ++k) {
      const int t = pairs(1, k), e = pairs(2, k);
      if (e < 1 || e > 3) {
        GmfSetLin(f.h(), GmfEdges, 0, 0, r);  // keeps the declared count; an invalid pair shows as (0, 0)
        continue;
      }
      // The side number is 1-based and the table is 0-based. For triangle t = (4, 8, 6) and e = 2
      // the edge written is (6, 4).
      GmfSetLin(f.h(), GmfEdges, tris(kSide[e - 1][0], t), tris(kSide[e - 1][1], t), r);
    }
  };
  // The references 1 and 2 are the only thing that separates the two sets in the file.
  put(n1, pairs1, 1);
  put(n2, pairs2, 2);
  return f.finish(true);
}

// Writes quadratic triangles. The file takes the caller's dimension, so the vertices go through
// put_vertices; the local vertices helper passes a third coordinate in all cases and would not fit
// a file of dimension 2.
bool gmfwrtmshp2_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                  Cols<const int> tris, Cols<const int> mid, Vec1<const int> refs) {
  GmfFile f;
  if (!open_dump(f, name, {2, ndim}, kSurfHead, ndim, npoin, nface)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  // Each line holds the three corner vertices, then the three entries of mid, then the reference,
  // which is the seven-field layout of this keyword.
  GmfSetKwd(f.h(), GmfTrianglesP2, nface);
  for (int t = 1; t <= nface; ++t)
    GmfSetLin(f.h(), GmfTrianglesP2, tris(1, t), tris(2, t), tris(3, t), mid(1, t), mid(2, t), mid(3, t), refs[t]);
  return f.finish(true);
}

namespace {
// Shared body of gmfwrtmshbak_ and gmfwrtmshvbak_. The point p becomes vertex npoin + 1 and is
// marked as required, and the ncor entries of list are shown as corners. tets is read only when
// volume is true.
void bak_common(GmfFile& f, int npoin, int nface, int ntet, Cols<const double> coord, Cols<const int> tris,
                Vec1<const int> refs, Cols<const int> tets, const double* p, int ncor, Vec1<const int> list, bool volume) {
  vertices(f, npoin, coord, {p});
  put_triangles(f, nface, tris, refs);
  if (volume) {
    // ntet is declared as received, so the caller must not pass a negative count; gmfwrtmshvbak_
    // clamps it before the call.
    GmfSetKwd(f.h(), GmfTetrahedra, ntet);
    for (int k = 1; k <= ntet; ++k)
      GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), 0);
  }
  // The test protects list[1], which does not exist for an empty list. The edge ties the extra
  // point to the first listed vertex, and the Edges section is left out altogether when there is
  // none.
  if (ncor > 0) edges(f, {{npoin + 1, list[1], 100}});
  points(f, GmfRequiredVertices, {npoin + 1});
  GmfSetKwd(f.h(), GmfCorners, ncor > 0 ? ncor : 0);
  for (int k = 1; k <= ncor; ++k) GmfSetLin(f.h(), GmfCorners, list[k]);
}
}  // namespace

bool gmfwrtmshbak_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                   Cols<const int> tris, Vec1<const int> refs, const double* p, int ncor, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  // The null tetrahedra view is acceptable only because the last argument is false, which keeps
  // bak_common from touching it.
  bak_common(f, npoin, nface, 0, coord, tris, refs, Cols<const int>(nullptr, 4), p, ncor, list, false);
  return f.finish(true);
}

bool gmfwrtmshvbak_(std::string_view name, int ndim, int npoin, int nface, int ntet, Cols<const double> coord,
                    Cols<const int> tris, Vec1<const int> refs, Cols<const int> tets, const double* p, int ncor,
                    Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  // The same dump with the volume elements added, each with reference 0.
  bak_common(f, npoin, nface, ntet > 0 ? ntet : 0, coord, tris, refs, tets, p, ncor, list, true);
  return f.finish(true);
}

// The edge-mesh form of the background dumps: instead of one point it shows a segment from p1 to
// p2 over the existing edges.
bool gmfwrtmshedgbak_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                      Cols<const int> edg, Vec1<const int> erefs, const double* p1, const double* p2) {
  GmfFile f;
  if (!open_dump(f, name, {}, "  %% Output %s Mesh ndimn=%d, mpoin=%d,  medge=%d  \n", ndim, npoin, nedge))
    return false;
  vertices(f, npoin, coord, {p1, p2});
  // The additional one is the segment p1-p2 written after the loop. It is added after the clamp,
  // so an empty or negative nedge still declares exactly that one edge.
  GmfSetKwd(f.h(), GmfEdges, (nedge > 0 ? nedge : 0) + 1);
  for (int k = 1; k <= nedge; ++k) GmfSetLin(f.h(), GmfEdges, edg(1, k), edg(2, k), erefs[k]);
  // p1 and p2 were passed in this order to vertices, so they are vertices npoin + 1 and npoin + 2.
  GmfSetLin(f.h(), GmfEdges, npoin + 1, npoin + 2, 0);
  points(f, GmfRequiredVertices, {npoin + 1, npoin + 2});
  return f.finish(true);
}

bool gmfwrtmshbakfndnrm_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                         Cols<const int> tris, Vec1<const int> refs, const double* p, const double* nv,
                         const double* q) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  // The tip of the vector nv drawn from p. A file vertex is needed for it because the direction is
  // displayed as an ordinary edge; nv is used at its given length.
  const double pn[3] = {p[0] + nv[0], p[1] + nv[1], p[2] + nv[2]};
  // The order fixes the numbers used below: p is npoin + 1, q is npoin + 2 and the tip is npoin +
  // 3. The required vertex, the corner and the edge all depend on it.
  vertices(f, npoin, coord, {p, q, pn});
  put_triangles(f, nface, tris, refs);
  points(f, GmfRequiredVertices, {npoin + 1});
  points(f, GmfCorners, {npoin + 2});
  edges(f, {{npoin + 1, npoin + 3, 1}});
  return f.finish(true);
}

// The point p is both a required vertex and a corner, while q is only a corner, so the two can be
// told apart in the file although both have reference 0.
bool gmfwrtmshbakfnd_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> refs, const double* p, const double* q) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord, {p, q});
  put_triangles(f, nface, tris, refs);
  points(f, GmfRequiredVertices, {npoin + 1});
  points(f, GmfCorners, {npoin + 1, npoin + 2});
  return f.finish(true);
}

// Shows the listed triangles only, all with the same reference, and echoes each one to the log as
// it is written. The unnamed integer is accepted and ignored.
bool gmfwrtmshbak2_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                    Cols<const int> tris, int, const double* p, int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kSurfHead, ndim, npoin, nface)) return false;
  vertices(f, npoin, coord, {p});
  // The cast matches the %lld field; passing the int itself would not agree with the format.
  kprintf(" nlsit %lld \n", static_cast<long long>(nlist));
  GmfSetKwd(f.h(), GmfTriangles, nlist > 0 ? nlist : 0);
  for (int k = 1; k <= nlist; ++k) {
    const int t = list[k];
    kprintf(" face %d %d %d\n", tris(1, t), tris(2, t), tris(3, t));
    GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 10000);
  }
  points(f, GmfRequiredVertices, {npoin + 1});
  return f.finish(true);
}

// ---------------------------------------------------------------------------------------------
// Volume and edge meshes.

namespace {
// Common tail of the volume writers. The two function arguments supply the reference from the
// element number, so the variants below differ only in what they pass: a lookup in an array, or
// zero.
template <class RT, class RE>
void tris_tets(GmfFile& f, int ntet, int ntri, Cols<const int> tets, Cols<const int> tris, RT triref, RE tetref) {
  // Both sections are opened even when their count is 0 or negative; they are then declared empty
  // and the connectivity array is not read.
  GmfSetKwd(f.h(), GmfTriangles, ntri > 0 ? ntri : 0);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), triref(t));
  GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
  for (int k = 1; k <= ntet; ++k)
    GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), tetref(k));
}
// The reference function for elements that carry no reference of their own.
int zero(int) { return 0; }
}  // namespace

// The plain volume dump. The file version is taken from GetFilVer with the sizes of the mesh,
// unlike the surface dumps, which use the fixed default.
bool gmfwrtmsh_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                Cols<const int> tets, Cols<const int> tris) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, kHdrHyb, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, zero, zero);
  return f.finish(true);
}

// As gmfwrtmsh_, but triangles carry the caller's references; tetrahedra still get 0.
bool gmfwrtmsh2_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Cols<const int> tris, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, kHdr2, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, [&](int t) { return trirefs[t]; }, zero);
  return f.finish(true);
}

bool gmfwrtmsh3_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Vec1<const int> vrefs, Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris,
                 Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, "  %% Output %s Mesh  ndimn=%d, mpoin=%d, melem=%d, mface=%d  \n",
                 ndimn, m, ntet, ntri))
    return false;
  // The vertices helper writes reference 0 for all vertices, so the section is written out here to
  // carry vrefs.
  GmfSetKwd(f.h(), GmfVertices, m);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), zc(coord, i), vrefs[i]);
  tris_tets(f, ntet, ntri, tets, tris, [&](int t) { return trirefs[t]; }, [&](int k) { return tetrefs[k]; });
  return f.finish(true);
}

// Adds one normal for each of the m vertices, so normals must have at least m columns of three
// values.
bool gmfwrtmsh4_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Cols<const int> tris, Vec1<const int> trirefs, Cols<const double> normals) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, "  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d\n",
                 ndimn, m, ntet, ntri))
    return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, [&](int t) { return trirefs[t]; }, zero);
  GmfSetKwd(f.h(), GmfNormals, m);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfNormals, normals(1, i), normals(2, i), normals(3, i));
  GmfSetKwd(f.h(), GmfNormalAtVertices, m);
  // There is one normal per vertex in the same order, so normal i belongs to vertex i and no
  // mapping has to be computed.
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfNormalAtVertices, i, i);
  return f.finish(true);
}

// The mirror case of gmfwrtmsh2_: references on the tetrahedra, 0 on the triangles.
bool gmfwrtmsh5_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, 0)}, kHdrHyb, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, zero, [&](int k) { return tetrefs[k]; });
  return f.finish(true);
}

bool gmfwrtmsh6_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, 0)}, kHdrHyb, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, [&](int t) { return trirefs[t]; }, [&](int k) { return tetrefs[k]; });
  return f.finish(true);
}

// Only a second entry point; the output is that of gmfwrtmsh6_ for the same arguments.
bool gmfwrtmsh63_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                  Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs) {
  return gmfwrtmsh6_(name, ndimn, m, ntet, ntri, coord, tets, tetrefs, tris, trirefs);
}

// The dump of gmfwrtmsh2_ followed by an edge list, each edge with reference 0.
bool gmfwrtmsh32_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                  Cols<const int> tets, Cols<const int> tris, Vec1<const int> trirefs, int nedge,
                  Cols<const int> edg) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, kHdr2, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, [&](int t) { return trirefs[t]; }, zero);
  GmfSetKwd(f.h(), GmfEdges, nedge > 0 ? nedge : 0);
  for (int k = 1; k <= nedge; ++k) GmfSetLin(f.h(), GmfEdges, edg(1, k), edg(2, k), 0);
  return f.finish(true);
}

// Shows which vertices were added to a mesh that had npold of them by marking the later ones as
// corners.
bool gmfwrtmsh_cor_(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
                    Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, kHdr2, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  tris_tets(f, ntet, ntri, tets, tris, [&](int t) { return trirefs[t]; }, [&](int k) { return tetrefs[k]; });
  // A negative old count is treated as no old vertices, which keeps the first corner at vertex 1.
  // With npold = 100 and m = 103 the corners are 101, 102 and 103; with npold equal to m or larger
  // the section is declared empty.
  const int first = npold < 0 ? 0 : npold;
  GmfSetKwd(f.h(), GmfCorners, m > first ? m - first : 0);
  for (int i = first + 1; i <= m; ++i) GmfSetLin(f.h(), GmfCorners, i);
  return f.finish(true);
}

// Colours tetrahedra by the sign of a value per element: 0 for a value above zero, 1 for zero and
// below. A NaN fails the comparison and so also gets 1, which makes it stand out with the others.
bool gmfwrtmshneg_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                   Cols<const int> tets, Vec1<const double> values) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, kHdrHyb, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
  for (int k = 1; k <= ntet; ++k)
    GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), values[k] > 0.0 ? 0 : 1);
  return f.finish(true);
}

// Writes an edge mesh and one query point. The point is vertex m + 1 and is marked as a corner. No
// header line is printed, and the two unnamed integers are ignored.
bool gmfwrtfindefr_(std::string_view name, int, int m, int nedge, Cols<const double> coord, Cols<const int> edg,
                    const double* point) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, nedge, 0)}, nullptr)) return false;
  vertices(f, m, coord, {point});
  GmfSetKwd(f.h(), GmfEdges, nedge > 0 ? nedge : 0);
  for (int k = 1; k <= nedge; ++k) GmfSetLin(f.h(), GmfEdges, edg(1, k), edg(2, k), 0);
  points(f, GmfCorners, {m + 1});
  return f.finish(true);
}

// Joins two vertex arrays in one file: the m mesh vertices keep their numbers and target i becomes
// vertex m + i. The triangle reference is taken from the fourth row of tris.
bool gmfwrtedgbl_(std::string_view name, int m, Cols<const double> coord, int ntarget, Cols<const double> targets,
                  int ntri, Cols<const int> tris, int nedge, Cols<const int> edg) {
  GmfFile f;
  // The version is chosen from the total number of vertices in the file, targets included, which
  // is also the count declared just below.
  if (!open_dump(f, name, {GetFilVer(m + ntarget, nedge, 0)}, nullptr)) return false;
  GmfSetKwd(f.h(), GmfVertices, m + ntarget);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), zc(coord, i), 0);
  for (int i = 1; i <= ntarget; ++i) GmfSetLin(f.h(), GmfVertices, targets(1, i), targets(2, i), targets(3, i), 0);
  GmfSetKwd(f.h(), GmfTriangles, ntri > 0 ? ntri : 0);
  for (int k = 1; k <= ntri; ++k) GmfSetLin(f.h(), GmfTriangles, tris(1, k), tris(2, k), tris(3, k), tris(4, k));
  GmfSetKwd(f.h(), GmfEdges, nedge > 0 ? nedge : 0);
  for (int k = 1; k <= nedge; ++k) GmfSetLin(f.h(), GmfEdges, edg(1, k), edg(2, k), 0);
  return f.finish(true);
}

// Draws one polyline, stored as a run of vertex numbers in lplin. dlin[0] and dlin[1] are the
// 1-based first and last positions of the run. The log line reads four entries of dlin, so the
// array must hold four even though two are used.
bool gmfwrt1lin_(std::string_view name, int, int npoin, Cols<const double> coord, const int* dlin,
                 const int* lplin) {
  kprintf(" am_inout: dlin %d %d %d %d \n", dlin[0], dlin[1], dlin[2], dlin[3]);
  // A run of n vertices has n - 1 edges, and a run with a single position or reversed bounds has
  // none. For dlin[0] = 3 and dlin[1] = 6 there are 3 edges over 4 vertices.
  const int nedge = dlin[1] > dlin[0] ? dlin[1] - dlin[0] : 0;
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(npoin, 0, 0)}, nullptr)) return false;
  vertices(f, npoin, coord);
  GmfSetKwd(f.h(), GmfEdges, nedge);
  // Positions are 1-based but lplin is a plain C array, so position k is lplin[k - 1] and its
  // successor lplin[k]. For the run 3..6 the first edge joins lplin[2] and lplin[3], the last
  // lplin[4] and lplin[5].
  for (int k = dlin[0]; k < dlin[0] + nedge; ++k) GmfSetLin(f.h(), GmfEdges, lplin[k - 1], lplin[k], 0);
  return f.finish(true);
}

namespace {
// Draws selected octants as hexahedra around the mesh vertices, which are shown as corners. Each
// box gets eight vertices of its own, without merging those it shares with its neighbours, so the
// numbering follows from a box's rank alone.
bool octree(std::string_view name, int ndimn, int m, Cols<const double> coord, int nocta, Cols<const double> boxes,
            Cols<const int> oct, bool with_points) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, 0, 0)}, "  %% Output %s Mesh ndimn=%d, mpoin=%d nocta=%d\n",
                 ndimn, m, nocta))
    return false;
  // Row 11 of an octant decides: a positive value selects it for the first kind of dump, exactly 0
  // for the second. An octant with a negative value appears in neither.
  auto sel = [&](int o) { return with_points ? oct(11, o) > 0 : oct(11, o) == 0; };
  int ns = 0;
  for (int o = 1; o <= nocta; ++o) ns += sel(o);
  GmfSetKwd(f.h(), GmfVertices, m + 8 * ns);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), zc(coord, i), 0);
  for (int o = 1; o <= nocta; ++o) {
    if (!sel(o)) continue;
    // A box is stored as three pairs, the lower and upper bound in x, then in y, then in z.
    const double x0 = boxes(1, o), x1 = boxes(2, o), y0 = boxes(3, o), y1 = boxes(4, o), z0 = boxes(5, o),
                 z1 = boxes(6, o);
    // The four corners of the z0 face are written in order around the square, then those of the z1
    // face in the same order. This is the vertex order a hexahedron line expects, so the element
    // below can list its eight numbers consecutively.
    for (const double z : {z0, z1}) {
      GmfSetLin(f.h(), GmfVertices, x0, y0, z, 0);
      GmfSetLin(f.h(), GmfVertices, x1, y0, z, 0);
      GmfSetLin(f.h(), GmfVertices, x1, y1, z, 0);
      GmfSetLin(f.h(), GmfVertices, x0, y1, z, 0);
    }
  }
  GmfSetKwd(f.h(), GmfHexahedra, ns);
  for (int j = 1; j <= ns; ++j) {
    // j counts selected boxes, not octants, because the vertices of skipped octants were not
    // written. With m = 100 the second selected box has b = 108 and uses vertices 109 to 116.
    const int b = m + 8 * (j - 1);
    GmfSetLin(f.h(), GmfHexahedra, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, 0);
  }
  GmfSetKwd(f.h(), GmfCorners, m);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfCorners, i);
  return f.finish(true);
}
}  // namespace

bool gmfwrtmshoct_(std::string_view name, int ndimn, int m, Cols<const double> coord, int nocta,
                   Cols<const double> boxes, Cols<const int> octants) {
  // The octants whose row 11 is positive.
  return octree(name, ndimn, m, coord, nocta, boxes, octants, true);
}

bool gmfwrtmshocte_(std::string_view name, int ndimn, int m, Cols<const double> coord, int nocta,
                    Cols<const double> boxes, Cols<const int> octants) {
  // The octants whose row 11 is 0, complementing gmfwrtmshoct_.
  return octree(name, ndimn, m, coord, nocta, boxes, octants, false);
}

// ---------------------------------------------------------------------------------------------
// Local-patch writers.

bool gmfwrtmshdebug_(int, std::string_view name, int ndimn, int m, int ntet, Cols<const double> coord,
                     Cols<const int> tets, int va, int vb) {
  // Extracts the tetrahedra around the edge (va, vb) by testing all ntet elements, so it needs
  // neither a list nor neighbour data. The vertex array is written whole to keep the numbers
  // valid.
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, 0)}, "  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d\n",
                 ndimn, m, ntet))
    return false;
  vertices(f, m, coord);
  // An element qualifies when two of its four vertices are va or vb, which means both ends are
  // present since a tetrahedron has distinct vertices. Elements whose first entry is 0 or negative
  // are passed over, and equal ends select nothing because they do not form an edge.
  auto holds = [&](int k) {
    if (tets(1, k) <= 0 || va == vb) return false;
    int c = 0;
    for (int j = 1; j <= 4; ++j) c += tets(j, k) == va || tets(j, k) == vb;
    return c == 2;
  };
  int cnt = 0;
  for (int k = 1; k <= ntet; ++k) cnt += holds(k);
  GmfSetKwd(f.h(), GmfTetrahedra, cnt);
  for (int k = 1; k <= ntet; ++k)
    if (holds(k)) GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), 0);
  return f.finish(true);
}

bool gmfwrtmshballfr_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> lfasu, Cols<const int> bconi, Vec1<const int> lpoib,
                      int nlist, Vec1<const int> list) {
  // Writes a patch of triangles and, on top, those of its sides whose two ends are both feature
  // vertices.
  GmfFile f;
  if (!open_dump(f, name, {}, kLfaHead, ndimn, m, nface, nlist)) return false;
  vertices(f, m, coord);
  listed_tris(f, tris, nlist, list, false, [&](int, int t) { return lfasu[t]; });
  // lpoib gives a vertex's record in bconi, with 0 or less meaning it has none, and row 4 of that
  // record must be 0 or 1. The range and record tests come first so that neither array is read out
  // of bounds for an odd vertex number.
  auto feature = [&](int v) {
    if (v < 1 || v > m) return false;
    const int b = lpoib[v];
    return b > 0 && (bconi(4, b) == 0 || bconi(4, b) == 1);
  };
  static constexpr int kSides[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  int cnt = 0;
  // Sides are counted per triangle. A side shared by two listed triangles is therefore counted and
  // written twice, and the writing loop below has to apply the same test in the same way.
  for (int k = 1; k <= nlist; ++k)
    for (const auto& s : kSides) cnt += feature(tris(s[0], list[k])) && feature(tris(s[1], list[k]));
  // With no such side the file is completed without an Edges section.
  if (cnt == 0) return f.finish(true);
  GmfSetKwd(f.h(), GmfEdges, cnt);
  for (int k = 1; k <= nlist; ++k)
    for (const auto& s : kSides) {
      const int a = tris(s[0], list[k]), b = tris(s[1], list[k]);
      // The reference comes from the record of the second end, b. feature(b) has just confirmed
      // that lpoib[b] is positive, so the lookup is valid.
      if (feature(a) && feature(b)) GmfSetLin(f.h(), GmfEdges, a, b, bconi(5, lpoib[b]));
    }
  return f.finish(true);
}

// Writes the listed triangles with the reference of each looked up by face number. The header
// gives both nface, the size of the surface, and nlist, the number actually written.
bool gmfwrtmshlfa_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord, Cols<const int> tris,
                   Vec1<const int> lfasu, int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kLfaHead, ndimn, m, nface, nlist)) return false;
  vertices(f, m, coord);
  listed_tris(f, tris, nlist, list, false, [&](int, int t) { return lfasu[t]; });
  return f.finish(true);
}

bool gmfwrtmshballfrbl_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                        Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list, int, int) {
  // The trailing two integers play no part; the patch is written exactly as by gmfwrtmshlfa_.
  return gmfwrtmshlfa_(name, ndimn, m, nface, coord, tris, lfasu, nlist, list);
}

bool gmfwrtmshlfabox_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list,
                      const double* bmin, const double* bmax) {
  GmfFile f;
  if (!open_dump(f, name, {}, kLfaHead, ndimn, m, nface, nlist)) return false;
  // The corners of the box need storage that lasts until vertices has read them, because the extra
  // points are passed as pointers.
  double c[8][3];
  for (int z = 0; z < 2; ++z) {
    const double zz = z ? bmax[2] : bmin[2];
    // Each of the two levels runs around the rectangle from its lower corner, bmin first. Entry z
    // = 1, k = 2 is c[6], the corner bmax, and ends up as vertex m + 7.
    const double xy[4][2] = {{bmin[0], bmin[1]}, {bmax[0], bmin[1]}, {bmax[0], bmax[1]}, {bmin[0], bmax[1]}};
    for (int k = 0; k < 4; ++k) c[4 * z + k][0] = xy[k][0], c[4 * z + k][1] = xy[k][1], c[4 * z + k][2] = zz;
  }
  vertices(f, m, coord, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
  listed_tris(f, tris, nlist, list, false, [&](int, int t) { return lfasu[t]; });
  // Four edges around the lower rectangle, four around the upper one, then the four joining them.
  // The numbers are 1-based corner ranks and are shifted by m when written.
  static constexpr int kBox[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                      {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
  GmfSetKwd(f.h(), GmfEdges, 12);
  for (const auto& e : kBox) GmfSetLin(f.h(), GmfEdges, m + e[0], m + e[1], 1);
  return f.finish(true);
}

// The complete surface with a single edge from va to vb over it; the corner marks va, so the
// direction of the edge can be read from the picture.
bool gmfwrtmshdbgoct_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> lfasu, int va, int vb) {
  GmfFile f;
  if (!open_dump(f, name, {}, "  %% Output %s Mesh ndimn=%d, mpoin=%d, mface=%d\n", ndimn, m, nface)) return false;
  vertices(f, m, coord);
  put_triangles(f, nface, tris, lfasu);
  edges(f, {{va, vb, 0}});
  points(f, GmfCorners, {va});
  return f.finish(true);
}

bool gmfwrtmshballfr2_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> lfasu, Cols<const int>, Vec1<const int>, int nlist,
                       Vec1<const int> list, int w) {
  // The header is printed separately from the opening so that the list can be printed between the
  // two. The listing is thus available even if the file cannot be created.
  const std::string n = dump_head(name, kLfa3Head, ndimn, m, nface, nlist);
  std::printf("List : ");
  for (int k = 1; k <= nlist; ++k) std::printf("%d ", list[k]);
  std::printf("\n");
  GmfFile f;
  if (!open3(f, n)) return false;
  vertices(f, m, coord);
  GmfSetKwd(f.h(), GmfTriangles, nlist > 0 ? nlist : 0);
  for (int k = 1; k <= nlist; ++k) {
    const int t = list[k];
    // Echoes the vertices beside the file output, so the patch can be read from the log without a
    // viewer. The vertex numbers are not made positive, either here or in the file.
    std::printf("%d %d %d\n", tris(1, t), tris(2, t), tris(3, t));
    GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), lfasu[t]);
  }
  points(f, GmfCorners, {w});
  return f.finish(true);
}

bool gmfwrtmshshellfr_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                       Cols<const int> tris) {
  GmfFile f;
  // nface is passed twice because the format also has a field for the list length, and here the
  // whole array of triangles is the list.
  if (!open_dump(f, name, {}, kLfa3Head, ndimn, m, nface, nface)) return false;
  vertices(f, m, coord);
  GmfSetKwd(f.h(), GmfTriangles, nface > 0 ? nface : 0);
  for (int t = 1; t <= nface; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 0);
  return f.finish(true);
}

bool gmfwrtmshball_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                    int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  // Vertex numbers are made positive since this writer accepts tetrahedra with signed entries; the
  // same flag is set by the other ball writers that go through listed_tets.
  listed_tets(f, tets, nlist, list, true, [](int, int) { return 0; });
  return f.finish(true);
}

bool gmfwrtmshballmov_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                       int nlist, Vec1<const int> list, int w, const double* p) {
  // The empty view stands for no colours: gmfwrtmshballmovcol_ tests its data pointer and uses
  // reference 0 for each element.
  return gmfwrtmshballmovcol_(name, ndimn, m, coord, tets, Vec1<const int>(), nlist, list, w, p);
}

bool gmfwrtmshballmovcol_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                          Vec1<const int> coltet, int nlist, Vec1<const int> list, int w, const double* p) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  // The target point p becomes vertex m + 1. The mesh coordinates are not changed, so the ball is
  // shown with vertex w where it is now and the edge below leading to p.
  vertices(f, m, coord, {p});
  // The null test runs on the array, not on the element, so one writer serves both the coloured
  // and the plain dump.
  listed_tets(f, tets, nlist, list, true, [&](int, int t) { return coltet.data() != nullptr ? coltet[t] : 0; });
  points(f, GmfCorners, {m + 1});
  edges(f, {{w, m + 1, 0}});
  return f.finish(true);
}

// The surface counterpart of gmfwrtmshballmov_: listed triangles in place of tetrahedra, with the
// same corner and edge to the new position.
bool gmfwrtmshballmovfr_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tris,
                         int nlist, Vec1<const int> list, int w, const double* p) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord, {p});
  listed_tris(f, tris, nlist, list, true, [](int, int) { return 0; });
  points(f, GmfCorners, {m + 1});
  edges(f, {{w, m + 1, 0}});
  return f.finish(true);
}

// Combines a list of tetrahedra and a separate list of triangles around the edge (va, vb). The
// header reports only the length of the tetrahedra list.
bool gmfwrtmshsteiner3_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                        Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list, int nlistf,
                        Vec1<const int> listf, int va, int vb) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  listed_tets(f, tets, nlist, list, true, [](int, int) { return 0; });
  listed_tris(f, tris, nlistf, listf, true, [&](int, int t) { return lfasu[t]; });
  points(f, GmfCorners, {va, vb});
  edges(f, {{va, vb, 0}});
  return f.finish(true);
}

bool gmfwrtmshballcol_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                       int nlist, Vec1<const int> list, Vec1<const int> coltet) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  // The colour is looked up by element number, not by position in the list, so coltet must cover
  // all elements the list may name.
  listed_tets(f, tets, nlist, list, true, [&](int, int t) { return coltet[t]; });
  return f.finish(true);
}

// Writes a coloured ball and shows the direction from va to vb as a normal attached to va, where
// the other ball dumps would draw an edge.
bool gmfwrtmshballcolnor_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                          int nlist, Vec1<const int> list, Vec1<const int> coltet, int va, int vb) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  int cnt = 0;
  // Entries of 0 or less are dropped here, so the section is sized by the positive ones.
  // listed_tets cannot be used because it writes one line for each entry.
  for (int k = 1; k <= nlist; ++k) cnt += list[k] > 0;
  GmfSetKwd(f.h(), GmfTetrahedra, cnt);
  for (int k = 1; k <= nlist; ++k) {
    const int t = list[k];
    if (t > 0)
      GmfSetLin(f.h(), GmfTetrahedra, std::abs(tets(1, t)), std::abs(tets(2, t)), std::abs(tets(3, t)),
                std::abs(tets(4, t)), coltet[t]);
  }
  GmfSetKwd(f.h(), GmfNormals, 1);
  // The vector is the plain difference of the two positions and is not scaled to unit length. For
  // coordinates held two per vertex its third component is 0.
  GmfSetLin(f.h(), GmfNormals, coord(1, vb) - coord(1, va), coord(2, vb) - coord(2, va), zc(coord, vb) - zc(coord, va));
  GmfSetKwd(f.h(), GmfNormalAtVertices, 1);
  // Attaches normal number 1, the only one in the file, to vertex va.
  GmfSetLin(f.h(), GmfNormalAtVertices, 1, va);
  return f.finish(true);
}

bool gmfwrtmshballcolv_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                        int nlist, Vec1<const int> list, Vec1<const double> values) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  // Uses the same colouring by sign as gmfwrtmshneg_, restricted to the listed elements.
  listed_tets(f, tets, nlist, list, true, [&](int, int t) { return values[t] > 0.0 ? 0 : 1; });
  return f.finish(true);
}

namespace {
// Used when the additional points come as an array instead of separate pointers. Point k becomes
// vertex m + k; a negative nx counts as none.
void extra_points(GmfFile& f, int m, Cols<const double> coord, int nx, Cols<const double> pts) {
  const int nn = nx > 0 ? nx : 0;
  GmfSetKwd(f.h(), GmfVertices, m + nn);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), zc(coord, i), 0);
  for (int k = 1; k <= nn; ++k) GmfSetLin(f.h(), GmfVertices, pts(1, k), pts(2, k), pts(3, k), 0);
}
// Marks the points appended by extra_points. Both helpers must be given the same m and nx, since
// the corners refer to vertices by the numbers assigned there.
void extra_corners(GmfFile& f, int m, int nx) {
  GmfSetKwd(f.h(), GmfCorners, nx > 0 ? nx : 0);
  for (int k = 1; k <= nx; ++k) GmfSetLin(f.h(), GmfCorners, m + k);
}
// The edge dumps of a ball: the vertices and the nx extra points, the listed elements (put(f)),
// the edge (va, vb), then the extra points as corners.
template <class Put>
bool ball_edge_dump(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb, int nlist,
                    int nx, Cols<const double> pts, Put put) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  extra_points(f, m, coord, nx, pts);
  // put writes the element section, which is all that differs between the tetrahedra and the
  // triangle version. It has to write exactly one complete section, as the next call opens a new
  // one.
  put(f);
  edges(f, {{va, vb, 0}});
  extra_corners(f, m, nx);
  return f.finish(true);
}
// Uses the position in the list as the reference, so the order in which the elements are listed
// can be seen in the file.
int rank(int k, int) { return k; }
}  // namespace

bool gmfwrtmshballedg_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                       Cols<const int> tets, int nlist, Vec1<const int> list, int nx, Cols<const double> pts) {
  return ball_edge_dump(name, ndimn, m, coord, va, vb, nlist, nx, pts,
                 [&](GmfFile& f) { listed_tets(f, tets, nlist, list, true, rank); });
}

bool gmfwrtmshballfredg_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                         Cols<const int> tris, int nlist, Vec1<const int> list, int nx, Cols<const double> pts) {
  return ball_edge_dump(name, ndimn, m, coord, va, vb, nlist, nx, pts,
                 [&](GmfFile& f) { listed_tris(f, tris, nlist, list, true, rank); });
}

// Triangles are coloured by their face reference, and both ends of the edge are marked as corners.
bool gmfwrtmshballfrmov_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                         Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  listed_tris(f, tris, nlist, list, true, [&](int, int t) { return lfasu[t]; });
  edges(f, {{va, vb, 0}});
  points(f, GmfCorners, {va, vb});
  return f.finish(true);
}

bool gmfwrtmshballfrmovtyp_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                            Cols<const int> tris, Vec1<const int> lrefs, int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord);
  // Here the references run parallel to the list: entry k colours the k-th listed triangle. In
  // gmfwrtmshballfrmov_ the array is indexed by the triangle number instead.
  listed_tris(f, tris, nlist, list, true, [&](int k, int) { return lrefs[k]; });
  edges(f, {{va, vb, 0}});
  return f.finish(true);
}

bool gmfwrtmshball2_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                     int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  // The extra point is read from the coordinate array itself, so coord needs a column m + 1 with
  // three values, beyond the m vertices that are passed as the mesh.
  vertices(f, m, coord, {col(coord, m + 1)});
  listed_tets(f, tets, nlist, list, true, [](int, int) { return 0; });
  points(f, GmfCorners, {m + 1});
  return f.finish(true);
}

// Like gmfwrtmshball2_, with two additions: elements are numbered by their rank in the list, and
// an edge joins va to the extra point.
bool gmfwrtmshball3_(std::string_view name, int ndimn, int m, int va, Cols<const double> coord, Cols<const int> tets,
                     int nlist, Vec1<const int> list) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord, {col(coord, m + 1)});
  listed_tets(f, tets, nlist, list, true, [](int k, int) { return k; });
  points(f, GmfCorners, {m + 1});
  edges(f, {{va, m + 1, 0}});
  return f.finish(true);
}

bool gmfwrtmshballbl_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                      int nlist, Vec1<const int> list, int va, int vb) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord, {col(coord, m + 1)});
  listed_tets(f, tets, nlist, list, true, [](int, int) { return 0; });
  points(f, GmfCorners, {m + 1});
  // The three edges form the triangle of va, vb and the extra point m + 1. The references 0, 1 and
  // 2 identify each side in the viewer.
  edges(f, {{m + 1, vb, 0}, {va, vb, 1}, {va, m + 1, 2}});
  return f.finish(true);
}

// In mode 1 the whole mesh is written and the listed elements get reference 1, which shows the
// cavity in its surroundings. In other modes only the listed elements are written. The point p is
// vertex m + 1 and a corner in both.
bool gmfwrtmshcavity_(int mode, std::string_view name, int ndimn, int m, int ntet, Cols<const double> coord,
                      Cols<const int> tets, int& stamp, Vec1<int> marks, int nlist, Vec1<const int> list, int,
                      const double* p) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord, {p});
  if (mode == 1) {
    // The stamp advances only in this mode, since the other branch needs no marks.
    const int s = ++stamp;
    // List entries outside 1..ntet are ignored, which keeps the write inside marks. Membership is
    // then a single comparison per element in the loop below.
    for (int k = 1; k <= nlist; ++k)
      if (list[k] >= 1 && list[k] <= ntet) marks[list[k]] = s;
    GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
    for (int k = 1; k <= ntet; ++k)
      GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), marks[k] == s ? 1 : 0);
  } else {
    listed_tets(f, tets, nlist, list, false, [](int, int) { return 0; });
  }
  points(f, GmfCorners, {m + 1});
  return f.finish(true);
}

// Extends the cavity dump to triangles. All ntet and nface lines are written whatever the mode, so
// element numbers in the file equal those of the arrays.
bool gmfwrtmshcavity1_(int mode, std::string_view name, int ndimn, int m, int nface, int ntet,
                       Cols<const double> coord, Cols<const int> tris, Vec1<const int> lfasu, Cols<const int> tets,
                       Vec1<const int> coltet, int& stamp, Vec1<int> tmarks, Vec1<int> fmarks, int nlist,
                       Vec1<const int> list, int nlistf, Vec1<const int> listf, int, const double* p) {
  GmfFile f;
  if (!open_dump(f, name, {}, kBallHead, ndimn, m, nlist)) return false;
  vertices(f, m, coord, {p});
  // One stamp value serves both mark arrays; each must be free of this value on entry, as they are
  // not cleared.
  const int s = ++stamp;
  for (int k = 1; k <= nlist; ++k)
    if (list[k] >= 1 && list[k] <= ntet) tmarks[list[k]] = s;
  for (int k = 1; k <= nlistf; ++k)
    if (listf[k] >= 1 && listf[k] <= nface) fmarks[listf[k]] = s;
  GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
  for (int k = 1; k <= ntet; ++k) {
    const bool in = tmarks[k] == s;
    // In mode 1, elements outside the cavity are written with all vertices 0. This hides them
    // while their lines still hold the place in the numbering; in other modes their real vertices
    // are kept.
    const bool show = in || mode != 1;
    // The offset keeps the original colour readable next to the membership: colour 3 becomes 1003
    // inside the cavity and stays 3 outside.
    GmfSetLin(f.h(), GmfTetrahedra, show ? tets(1, k) : 0, show ? tets(2, k) : 0, show ? tets(3, k) : 0,
              show ? tets(4, k) : 0, coltet[k] + (in ? 1000 : 0));
  }
  GmfSetKwd(f.h(), GmfTriangles, nface > 0 ? nface : 0);
  for (int t = 1; t <= nface; ++t) {
    const bool in = fmarks[t] == s;
    const bool show = in || mode != 1;
    // Triangles follow the same scheme with an offset of 10000, so a face of reference 12 inside
    // the cavity is written as 10012.
    GmfSetLin(f.h(), GmfTriangles, show ? tris(1, t) : 0, show ? tris(2, t) : 0, show ? tris(3, t) : 0,
              lfasu[t] + (in ? 10000 : 0));
  }
  points(f, GmfCorners, {m + 1});
  return f.finish(true);
}

// Writes a metric field for a mesh dump that has one extra vertex: m tensors from met, then extra
// as the tensor of vertex m + 1. The order must follow the vertex order of that mesh, because a
// solution file holds no vertex numbers.
bool gmfwrtmetmov_(std::string_view name, int ndimn, int m, Cols<const double> met, int, const double* extra) {
  GmfFile f;
  if (!open_dump(f, name, {}, "  %% Output %s Mesh ndimn=%d, netot=%d, mpoin=%d\n", ndimn, 1, m)) return false;
  // One solution field per vertex, a symmetric matrix. In three dimensions that is six values, the
  // size of line. The type is passed by address because the keyword takes an array of field types.
  int type = GmfSymMat;
  GmfSetKwd(f.h(), GmfSolAtVertices, m + 1, 1, &type);
  double line[6];
  for (int i = 1; i <= m; ++i) {
    // Each tensor goes through kernel_to_file before it is written, and so does the extra one
    // after the loop; writing met.col(i) directly would skip that step.
    kernel_to_file(met.col(i), line);
    GmfSetLin(f.h(), GmfSolAtVertices, line);
  }
  kernel_to_file(extra, line);
  GmfSetLin(f.h(), GmfSolAtVertices, line);
  return f.finish(true);
}

// Prints only the address of the array under the given name. The array is not read, so the pointer
// may be null or refer to data of another type.
void printia_(std::string_view name, const void* array) {
  const std::string n = copy_name(name);
  std::printf("array %s  pointer @  is %p \n", n.c_str(), array);
  std::fflush(stdout);
}

void pause_() {
  char c = 0;
  // Waits for one character of input. At end of input scanf returns without one and the function
  // simply continues; the value read is not used further.
  if (std::scanf("%c", &c) != 1) c = 0;
}

// ---------------------------------------------------------------------------------------------
// Step hooks.

void bystep_() {}

void bystepcpt_(int current, int wanted) {
  // Stops the run only at the chosen step, so the hook can be called at each step and costs one
  // comparison at the others.
  if (current != wanted) return;
  kline("  Press enter to continue ");
  // The prompt may still be in the output buffer; without the flush the program would wait for
  // input with nothing on the screen.
  std::fflush(stdout);
  char c = 0;
  if (std::scanf("%c", &c) != 1) c = 0;
}

// ---------------------------------------------------------------------------------------------
// Further volume, selection and recombination meshes.

bool gmfwrthybmsh_(std::string_view name, int ndimn, int m, int ntet, int ntri, int nquad, int npyr, int npri,
                   int nhex, Cols<const double> coord, Cols<const int> tets, Cols<const int> tris,
                   Vec1<const int> trirefs, Cols<const int> quads, Vec1<const int> quadrefs, Cols<const int> pyrs,
                   Cols<const int> pris, Cols<const int> hexs) {
  // Writes a mesh of mixed elements, one section per element type, including those that are empty.
  // Triangles and quadrilaterals take their references from the caller and the volume elements get
  // 0. The header line reports only the vertices, tetrahedra and triangles.
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri)}, kHdrHyb, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  // Keeps each declared count at 0 or more, in step with loops that do not run for a negative
  // count.
  auto nn = [](int c) { return c > 0 ? c : 0; };
  GmfSetKwd(f.h(), GmfTriangles, nn(ntri));
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), trirefs[t]);
  GmfSetKwd(f.h(), GmfQuadrilaterals, nn(nquad));
  for (int q = 1; q <= nquad; ++q)
    GmfSetLin(f.h(), GmfQuadrilaterals, quads(1, q), quads(2, q), quads(3, q), quads(4, q), quadrefs[q]);
  GmfSetKwd(f.h(), GmfTetrahedra, nn(ntet));
  for (int k = 1; k <= ntet; ++k) GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), 0);
  GmfSetKwd(f.h(), GmfPyramids, nn(npyr));
  for (int k = 1; k <= npyr; ++k)
    GmfSetLin(f.h(), GmfPyramids, pyrs(1, k), pyrs(2, k), pyrs(3, k), pyrs(4, k), pyrs(5, k), 0);
  GmfSetKwd(f.h(), GmfPrisms, nn(npri));
  for (int k = 1; k <= npri; ++k)
    GmfSetLin(f.h(), GmfPrisms, pris(1, k), pris(2, k), pris(3, k), pris(4, k), pris(5, k), pris(6, k), 0);
  GmfSetKwd(f.h(), GmfHexahedra, nn(nhex));
  for (int k = 1; k <= nhex; ++k)
    GmfSetLin(f.h(), GmfHexahedra, hexs(1, k), hexs(2, k), hexs(3, k), hexs(4, k), hexs(5, k), hexs(6, k), hexs(7, k),
              hexs(8, k), 0);
  return f.finish(true);
}

namespace {
// Face k of a tetrahedron, opposite its vertex k, as its vertices k+1, k+2, k+3 counted cyclically.
constexpr int kCycFace[4][3] = {{2, 3, 4}, {3, 4, 1}, {4, 1, 2}, {1, 2, 3}};
}  // namespace

// Writes the tetrahedra with a colour other than 0 and the surface that encloses them, built from
// the neighbour table. The triangles are not an input: ntri appears only in the header line.
bool gmfwrtmsh8_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Cols<const int> esuel, Vec1<const int> colour, int, Vec1<const int> lfasu) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, ntet, 0)}, kHdrHyb, ndimn, m, ntet, ntri)) return false;
  vertices(f, m, coord);
  int nt = 0;
  for (int k = 1; k <= ntet; ++k) nt += colour[k] != 0;
  GmfSetKwd(f.h(), GmfTetrahedra, nt);
  for (int k = 1; k <= ntet; ++k)
    if (colour[k] != 0) GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), colour[k]);
  // The reference of face j of tetrahedron k, 0 when the face is not written.
  auto face_ref = [&](int k, int j) {
    // esuel gives what lies across face j. A negative value -e names a boundary face, so -12 takes
    // the reference from lfasu[12]; a positive value is the neighbouring tetrahedron. A neighbour
    // without colour means the face separates the selection from the rest and gets 10000.
    const int e = esuel(j, k);
    if (e < 0) return lfasu[-e];
    if (e > 0 && e <= ntet && colour[e] == 0) return 10000;
    return 0;
  };
  // Kept separate from face_ref because a reference of 0 is ambiguous: a boundary face may have 0
  // in lfasu and must still be written. The conditions have to stay the same as those in face_ref.
  auto shown = [&](int k, int j) {
    const int e = esuel(j, k);
    return e < 0 || (e > 0 && e <= ntet && colour[e] == 0);
  };
  int nf = 0;
  for (int k = 1; k <= ntet; ++k)
    if (colour[k] != 0)
      for (int j = 1; j <= 4; ++j) nf += shown(k, j);
  kprintf("nface %d \n", nf);
  GmfSetKwd(f.h(), GmfTriangles, nf);
  // Only coloured elements are visited, and a face between two of them is not shown, so an
  // interface face is written once, from its coloured side.
  for (int k = 1; k <= ntet; ++k) {
    if (colour[k] == 0) continue;
    for (int j = 1; j <= 4; ++j)
      if (shown(k, j))
        GmfSetLin(f.h(), GmfTriangles, tets(kCycFace[j - 1][0], k), tets(kCycFace[j - 1][1], k),
                  tets(kCycFace[j - 1][2], k), face_ref(k, j));
  }
  return f.finish(true);
}

// Finds the faces of the tetrahedra whose three vertices all have the given colour. The face count
// is printed before the file is opened, which is why the header and the opening are separate steps
// here.
bool gmfwrtmshtopoitf_(std::string_view name, int ndimn, int m, int ntet, int ntri, int colour,
                       Cols<const double> coord, Vec1<const int> vcolour, Cols<const int> tets) {
  const std::string n = dump_head(name, "  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d\n", ndimn, m,
                                  ntet, ntri);
  // A face counts when its three vertices are valid vertex numbers of that colour.
  auto in = [&](int v) { return v >= 1 && v <= m && vcolour[v] == colour; };
  // The face has no need of its own table: its vertices are looked up through the element with
  // kCycFace, as the writing loop does.
  auto face = [&](int k, int j) {
    return in(tets(kCycFace[j - 1][0], k)) && in(tets(kCycFace[j - 1][1], k)) && in(tets(kCycFace[j - 1][2], k));
  };
  int nf = 0;
  // Faces are visited per tetrahedron, so a qualifying face shared by two elements is counted and
  // written once from each.
  for (int k = 1; k <= ntet; ++k)
    for (int j = 1; j <= 4; ++j) nf += face(k, j);
  kprintf(" nface %d \n", nf);
  std::fflush(stdout);
  GmfFile f;
  if (!open3(f, n, GetFilVer(m, ntet, ntri))) return false;
  vertices(f, m, coord);
  GmfSetKwd(f.h(), GmfTriangles, nf);
  for (int k = 1; k <= ntet; ++k)
    for (int j = 1; j <= 4; ++j)
      if (face(k, j))
        GmfSetLin(f.h(), GmfTriangles, tets(kCycFace[j - 1][0], k), tets(kCycFace[j - 1][1], k),
                  tets(kCycFace[j - 1][2], k), 1);
  return f.finish(true);
}

namespace {
// The frontal-generation dumps: vertices, selected triangles, tetrahedra, the new points as
// corners, then the edges edges(f).
template <class E>
bool write_edg(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
               Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs, int isel,
               E put_edges) {
  GmfFile f;
  // A dimension of 2 gives a planar file and any other value a three-dimensional one. The vertices
  // go through put_vertices for that reason.
  if (!open_dump(f, name, {GetFilVer(m, ntet, ntri), ndimn == 2 ? 2 : 3}, kHdr2, ndimn, m, ntet, ntri)) return false;
  put_vertices(f, m, coord, [](int) { return 0; });
  // A selection below 1 keeps all triangles; from 1 upward only those with exactly that reference
  // are kept. The tetrahedra are not filtered.
  auto sel = [&](int t) { return isel < 1 || trirefs[t] == isel; };
  int nt = 0;
  for (int t = 1; t <= ntri; ++t) nt += sel(t);
  GmfSetKwd(f.h(), GmfTriangles, nt);
  for (int t = 1; t <= ntri; ++t)
    if (sel(t)) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), trirefs[t]);
  GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
  for (int k = 1; k <= ntet; ++k)
    GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), tetrefs[k]);
  const int first = npold < 0 ? 0 : npold;
  GmfSetKwd(f.h(), GmfCorners, m > first ? m - first : 0);
  for (int i = first + 1; i <= m; ++i) GmfSetLin(f.h(), GmfCorners, i);
  // The callback opens its own Edges section. It receives the clamped number of old vertices, so
  // that its range agrees with the corners just written.
  put_edges(f, first);
  return f.finish(true);
}

// "<name>.<number>.meshb"; empty, after the lines of a file that cannot be created, when it would
// not fit a working copy.
std::string numbered(std::string_view name, int number) {
  // For the name front and number 12 this gives front.12.meshb. The name is trimmed first, so no
  // blanks end up in front of the number.
  std::string n = copy_name(name) + "." + std::to_string(number) + ".meshb";
  // The length is checked on the complete name, since the number and the extension add to it.
  // Callers take an empty result as failure and return false without printing again.
  if (fits(n, 0)) return n;
  report_create_failure(n, ENAMETOOLONG);
  return std::string();
}
}  // namespace

bool gmfwrtmsh_edg_(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
                    Vec1<const int> origin, Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris,
                    Vec1<const int> trirefs, int isel) {
  return write_edg(name, ndimn, m, npold, ntet, ntri, coord, tets, tetrefs, tris, trirefs, isel,
            [&](GmfFile& f, int first) {
              // One edge for each new vertex, to the vertex recorded for it in origin. Entries of
              // origin for the first npold vertices are not read.
              GmfSetKwd(f.h(), GmfEdges, m > first ? m - first : 0);
              for (int i = first + 1; i <= m; ++i) GmfSetLin(f.h(), GmfEdges, i, origin[i], 0);
            });
}

bool gmfwrtmsh_edg_ite_(std::string_view name, int iteration, int ndimn, int m, int npold, int ntet, int ntri,
                        Cols<const double> coord, Vec1<const int> origin, Cols<const int> tets, Vec1<const int> tetrefs,
                        Cols<const int> tris, Vec1<const int> trirefs, int isel) {
  // Puts the iteration in the file name, so successive iterations go to separate files instead of
  // replacing one another.
  const std::string n = numbered(name, iteration);
  if (n.empty()) return false;
  return gmfwrtmsh_edg_(n, ndimn, m, npold, ntet, ntri, coord, origin, tets, tetrefs, tris, trirefs, isel);
}

// Shows up to four links per vertex, for old and new vertices alike, which is why the callback
// ignores the number of old ones. A link of 0 means the slot is empty.
bool gmfwrtmsh_edg_l_(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
                      Cols<const int> links, Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris,
                      Vec1<const int> trirefs, int isel) {
  return write_edg(name, ndimn, m, npold, ntet, ntri, coord, tets, tetrefs, tris, trirefs, isel,
            [&](GmfFile& f, int) {
              int ne = 0;
              for (int i = 1; i <= m; ++i)
                for (int k = 1; k <= 4; ++k) ne += links(k, i) != 0;
              GmfSetKwd(f.h(), GmfEdges, ne);
              // The reference is the slot number counted from 0, so links of slot 1 to 4 appear
              // with references 0 to 3. A link stored at both of its ends is written from each.
              for (int i = 1; i <= m; ++i)
                for (int k = 1; k <= 4; ++k)
                  if (links(k, i) != 0) GmfSetLin(f.h(), GmfEdges, i, links(k, i), k - 1);
            });
}

// Turns quadrilaterals with a repeated vertex into triangles and writes the two kinds in separate
// sections. The change is made in the caller's recs, and before the file is opened, so it remains
// even when the file cannot be created.
bool gmfwrtquad_(std::string_view name, int ndimn, int m, int nrec, Cols<const double> coord, Cols<int> recs,
                 Vec1<const int> refs) {
  const std::string n = dump_head(name, kQuadHead, ndimn, m, nrec);
  static constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int r = 1; r <= nrec; ++r) {
    // Looks for the first pair of equal vertices and removes the second of them by moving the
    // later ones forward. (5, 7, 5, 9) matches at positions 1 and 3 and becomes (5, 7, 9, 0). A
    // match at positions 3 and 4 needs no move, just the 0 in the last place. Only one vertex is
    // removed per record.
    for (const auto& pr : kPairs) {
      if (recs(pr[0], r) != recs(pr[1], r)) continue;
      for (int j = pr[1]; j < 4; ++j) recs(j, r) = recs(j + 1, r);
      recs(4, r) = 0;
      break;
    }
  }
  GmfFile f;
  if (!open3(f, n, GetFilVer(m, 0, nrec))) return false;
  vertices(f, m, coord);
  int nq = 0;
  // From here on a 0 in the fourth place is what defines a triangle, both for records just
  // collapsed and for those that arrived that way.
  for (int r = 1; r <= nrec; ++r) nq += recs(4, r) != 0;
  GmfSetKwd(f.h(), GmfQuadrilaterals, nq);
  for (int r = 1; r <= nrec; ++r)
    if (recs(4, r) != 0) GmfSetLin(f.h(), GmfQuadrilaterals, recs(1, r), recs(2, r), recs(3, r), recs(4, r), refs[r]);
  // Each record is one kind or the other, so the triangles are the remainder.
  GmfSetKwd(f.h(), GmfTriangles, (nrec > 0 ? nrec : 0) - nq);
  for (int r = 1; r <= nrec; ++r)
    if (recs(4, r) == 0) GmfSetLin(f.h(), GmfTriangles, recs(1, r), recs(2, r), recs(3, r), refs[r]);
  return f.finish(true);
}

// Writes quadrilaterals and triangles of one iteration together with a set of lines. A column of
// lines starts with its number of vertices, followed by the vertices from row 2 on.
bool gmfwrttriquad_(std::string_view name, int ndimn, int iteration, int m, int ntri, int nquad,
                    Cols<const double> coord, int nline, Cols<const int> lines, Cols<const int> tris,
                    Cols<const int> quads) {
  const std::string full = numbered(name, iteration);
  if (full.empty()) return false;
  const std::string n = dump_head(full, kQuadHead, ndimn, m, ntri);
  GmfFile f;
  if (!create(f, n, GetFilVer(m, 0, ntri), ndimn == 2 ? 2 : 3)) return false;
  put_vertices(f, m, coord, [](int) { return 0; });
  GmfSetKwd(f.h(), GmfQuadrilaterals, nquad > 0 ? nquad : 0);
  for (int q = 1; q <= nquad; ++q) GmfSetLin(f.h(), GmfQuadrilaterals, quads(1, q), quads(2, q), quads(3, q), quads(4, q), 1);
  GmfSetKwd(f.h(), GmfTriangles, ntri > 0 ? ntri : 0);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 1);
  int ne = 0, nc = 0;
  for (int l = 1; l <= nline; ++l) {
    // A line of nv vertices gives nv - 1 edges and one corner at its start. The column (3, 8, 9,
    // 4) gives the edges (8, 9) and (9, 4) and the corner 8. A line with a single vertex gives a
    // corner but no edge, and an empty one gives neither.
    const int nv = lines(1, l);
    if (nv >= 2) ne += nv - 1;
    if (nv >= 1) ++nc;
  }
  GmfSetKwd(f.h(), GmfEdges, ne);
  // Row 1 holds the count, so vertex k is in row k + 1 and the edge joins rows k + 1 and k + 2.
  // The line number is the reference, which keeps the lines distinguishable.
  for (int l = 1; l <= nline; ++l)
    for (int k = 1; k < lines(1, l); ++k) GmfSetLin(f.h(), GmfEdges, lines(k + 1, l), lines(k + 2, l), l);
  GmfSetKwd(f.h(), GmfCorners, nc);
  for (int l = 1; l <= nline; ++l)
    if (lines(1, l) >= 1) GmfSetLin(f.h(), GmfCorners, lines(2, l));
  return f.finish(true);
}

// ---------------------------------------------------------------------------------------------
// Prism previews and segment dumps.

namespace {
// For dumps that do not use the mesh vertices: pts is a flat array of n points, three doubles
// each, and point i becomes vertex i + 1.
void own_vertices(GmfFile& f, int n, const double* pts) {
  GmfSetKwd(f.h(), GmfVertices, n);
  for (int i = 0; i < n; ++i) GmfSetLin(f.h(), GmfVertices, pts[3 * i], pts[3 * i + 1], pts[3 * i + 2], 0);
}
}  // namespace

// Previews the layer of prisms over a patch: the listed triangles, one raised point above each of
// their vertices at distance h along the normal vector, and an edge from each vertex to its raised
// point.
bool gmfwrtptprism_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord, Cols<const int> tris,
                    Vec1<const int> lfasu, Cols<const int> nrmnum, Cols<const double> normals, double h, int& stamp,
                    Vec1<int> marks, int nlist, Vec1<const int> list) {
  constexpr int kMaxVer = 200;
  const std::string n = dump_head(name, kLfa3Head, ndimn, m, nface, nlist);
  const int s = ++stamp;
  int ver[kMaxVer], nor[kMaxVer];
  int nv = 0;
  for (int k = 1; k <= nlist; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int v = tris(j, list[k]);
      if (marks[v] == s) continue;
      // The tables are fixed arrays, so a patch with more than 200 distinct vertices is refused.
      // This is detected before the file is opened, so no partial file results; the raised stamp
      // and the marks already set remain.
      if (nv == kMaxVer) {
        kline("  ## ERROR: GMFWRTPTPRISM : INCREASE verlist TAB ");
        kline("  CURRENT VALUES 200, RE-COMPILATION NEEDED ");
        kprintf("  ## WARNING: %s NOT WRITTEN \n", n.c_str());
        return false;
      }
      ver[nv] = v;
      nor[nv++] = nrmnum(j, k);
      marks[v] = s;
    }
  kprintf("  gmfwrtptprism : nbr. ver.  %d \n", nv);
  GmfFile f;
  if (!open3(f, n)) return false;
  // The raised points are appended in the order of collection: ver[k], with k counted from 0, has
  // its raised point at vertex m + k + 1.
  GmfSetKwd(f.h(), GmfVertices, m + nv);
  for (int i = 1; i <= m; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), zc(coord, i), 0);
  for (int k = 0; k < nv; ++k) {
    kprintf("  gmfwrtptprism : point %d normal %d \n", ver[k], nor[k]);
    const int v = ver[k], q = nor[k];
    // The offset is h times the stored normal as it is, so the distance equals h only for unit
    // normals.
    GmfSetLin(f.h(), GmfVertices, coord(1, v) + h * normals(1, q), coord(2, v) + h * normals(2, q),
              zc(coord, v) + h * normals(3, q), 0);
  }
  listed_tris(f, tris, nlist, list, false, [&](int, int t) { return lfasu[t]; });
  GmfSetKwd(f.h(), GmfEdges, nv);
  for (int k = 0; k < nv; ++k) GmfSetLin(f.h(), GmfEdges, ver[k], m + k + 1, 0);
  return f.finish(true);
}

// Shows a prism cut into three tetrahedra. pts holds its six vertices and tets twelve numbers,
// four per element, referring to those vertices from 1 to 6. Each tetrahedron gets its rank from 0
// to 2 as reference.
bool gmfwrtprism1_(std::string_view name, const double* pts, const int* tets) {
  GmfFile f;
  if (!open_dump(f, name, {}, kShortHead)) return false;
  own_vertices(f, 6, pts);
  GmfSetKwd(f.h(), GmfTetrahedra, 3);
  for (int k = 0; k < 3; ++k)
    GmfSetLin(f.h(), GmfTetrahedra, tets[4 * k], tets[4 * k + 1], tets[4 * k + 2], tets[4 * k + 3], k);
  return f.finish(true);
}

// Compares a prism with a tetrahedron. The six prism vertices are mesh vertices named by verts and
// become vertices 1 to 6 of the file; the four points of pts4 become 7 to 10 and form the element.
// The prism appears only as edges.
bool gmfwrtprism11_(std::string_view name, Cols<const double> coord, const double* pts4, const int* verts) {
  GmfFile f;
  if (!open_dump(f, name, {}, kShortHead)) return false;
  GmfSetKwd(f.h(), GmfVertices, 10);
  for (int i = 0; i < 6; ++i)
    GmfSetLin(f.h(), GmfVertices, coord(1, verts[i]), coord(2, verts[i]), zc(coord, verts[i]), 0);
  for (int i = 0; i < 4; ++i) GmfSetLin(f.h(), GmfVertices, pts4[3 * i], pts4[3 * i + 1], pts4[3 * i + 2], 0);
  GmfSetKwd(f.h(), GmfTetrahedra, 1);
  GmfSetLin(f.h(), GmfTetrahedra, 7, 8, 9, 10, 0);
  // The edges of the prism in file numbers: the triangle 1-2-3, the three edges joining i to i +
  // 3, then the triangle 4-5-6.
  static constexpr int kSides[9][2] = {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 5}, {5, 6}, {6, 4}};
  GmfSetKwd(f.h(), GmfEdges, 9);
  for (const auto& e : kSides) GmfSetLin(f.h(), GmfEdges, e[0], e[1], 0);
  return f.finish(true);
}

bool gmfwrtprism2_(std::string_view name, const double* pts) {
  bool ok = false;
  {
    GmfFile f;
    if (!open_dump(f, name, {}, kShortHead)) return false;
    own_vertices(f, 6, pts);
    GmfSetKwd(f.h(), GmfTetrahedra, 3);
    // The three tetrahedra share the edge from vertex 1 to vertex 6 and together fill the prism.
    // The references 0 to 2 tell them apart.
    GmfSetLin(f.h(), GmfTetrahedra, 1, 6, 3, 2, 0);
    GmfSetLin(f.h(), GmfTetrahedra, 1, 6, 2, 5, 1);
    GmfSetLin(f.h(), GmfTetrahedra, 1, 6, 5, 4, 2);
    ok = f.finish(true);
  }
  GmfFile q;
  // This second file has a fixed name without a directory, so it goes to the working directory and
  // each call writes to the same name.
  if (!open3(q, "quad.meshb")) return false;
  own_vertices(q, 6, pts);
  GmfSetKwd(q.h(), GmfTriangles, 2);
  // The two triangular ends of the prism, with opposite vertex order, so the two faces are
  // oriented consistently.
  GmfSetLin(q.h(), GmfTriangles, 1, 2, 3, 1);
  GmfSetLin(q.h(), GmfTriangles, 6, 5, 4, 2);
  // finish is called on the left of the && so that the second file is completed even when the
  // first one failed. The result is true only if both succeeded.
  return q.finish(true) && ok;
}

bool gmfwrtfaprism_(std::string_view name, int ndimn, int m, Cols<const double> coord, const int* recnum,
                    const int* nrmnum, Cols<const int> records, double h, Cols<const double> normals) {
  GmfFile f;
  if (!open_dump(f, name, {}, kPointsHead, ndimn, m)) return false;
  int v[3];
  double up[3][3];
  for (int i = 0; i < 3; ++i) {
    // recnum names records, not vertices; the first row of a record holds the vertex number. The
    // normals are given separately, by number, in nrmnum.
    v[i] = records(1, recnum[i]);
    // Raises the vertex by h times its normal. The third coordinate goes through zc because
    // coordinates may be held two per vertex.
    for (int c = 0; c < 3; ++c) up[i][c] = (c < 2 ? coord(c + 1, v[i]) : zc(coord, v[i])) + h * normals(c + 1, nrmnum[i]);
  }
  vertices(f, m, coord, {up[0], up[1], up[2]});
  GmfSetKwd(f.h(), GmfTriangles, 1);
  GmfSetLin(f.h(), GmfTriangles, v[0], v[1], v[2], 0);
  // The three upright edges have reference 0 and the raised triangle, drawn as edges, has
  // reference 1. The base is the single triangle written above.
  edges(f, {{v[0], m + 1, 0}, {v[1], m + 2, 0}, {v[2], m + 3, 0}, {m + 1, m + 2, 1}, {m + 2, m + 3, 1},
            {m + 3, m + 1, 1}});
  return f.finish(true);
}

bool gmfwrtfaprismite_(std::string_view name, int iteration, int ndimn, int m, Cols<const double> coord,
                       const int* recnum, const int* nrmnum, Cols<const int> records, double h,
                       Cols<const double> normals) {
  // An empty name means the failure has already been reported, so there is nothing more to print
  // here.
  const std::string n = numbered(name, iteration);
  if (n.empty()) return false;
  return gmfwrtfaprism_(n, ndimn, m, coord, recnum, nrmnum, records, h, normals);
}

namespace {
// Appends the six points that describe three segments, in pairs: P and P + tD are m + 1 and m + 2,
// Q and Q + E are m + 3 and m + 4, A and B are m + 5 and m + 6. Both callers draw their edges from
// this numbering.
void line_points(GmfFile& f, int m, Cols<const double> coord, const double* P, const double* D, double t,
                 const double* Q, const double* E, const double* A, const double* B) {
  const double pt[3] = {P[0] + t * D[0], P[1] + t * D[1], P[2] + t * D[2]};
  const double qe[3] = {Q[0] + E[0], Q[1] + E[1], Q[2] + E[2]};
  vertices(f, m, coord, {P, pt, Q, qe, A, B});
}
}  // namespace

bool gmfwrtmshlineline_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                        Cols<const int> tris, Vec1<const int> lfasu, int, int, int nlist, Vec1<const int> list,
                        const double* P, const double* D, double t, const double* Q, const double* E, const double* A,
                        const double* B) {
  GmfFile f;
  if (!open_dump(f, name, {}, kLfa3Head, ndimn, m, nface, nlist)) return false;
  line_points(f, m, coord, P, D, t, Q, E, A, B);
  listed_tris(f, tris, nlist, list, false, [&](int, int tr) { return lfasu[tr]; });
  edges(f, {{m + 1, m + 2, 0}, {m + 3, m + 4, 1}, {m + 5, m + 6, 2}});
  return f.finish(true);
}

// As gmfwrtmshlineline_, but over listed tetrahedra. Their vertex numbers are written as stored,
// without removing a sign.
bool gmfwrtmshlineline2_(std::string_view name, int ndimn, int m, int mface, Cols<const double> coord,
                         Cols<const int> tets, int nlist, Vec1<const int> list, const double* P, const double* D,
                         double t, const double* Q, const double* E, const double* A, const double* B) {
  GmfFile f;
  if (!open_dump(f, name, {}, kLfa3Head, ndimn, m, mface, nlist)) return false;
  line_points(f, m, coord, P, D, t, Q, E, A, B);
  listed_tets(f, tets, nlist, list, false, [](int, int) { return 0; });
  edges(f, {{m + 1, m + 2, 0}, {m + 3, m + 4, 1}, {m + 5, m + 6, 2}});
  return f.finish(true);
}

// A self-contained picture of a line against one tetrahedron, made of 16 vertices: P and Q are 1
// and 2, the tetrahedron is 3 to 6, the points at the parameters s6 are 7 to 12 and those at s4
// are 13 to 16. The vertex references 1 to 4 repeat this grouping. m is used only in the header
// line.
bool gmfwrtmshintertet_(std::string_view name, int ndimn, int m, Cols<const double> coord, const int* verts,
                        const double* P, const double* Q, const double* D, const double* s6, const double* s4) {
  GmfFile f;
  if (!open_dump(f, name, {}, kPointsHead, ndimn, m)) return false;
  GmfSetKwd(f.h(), GmfVertices, 16);
  GmfSetLin(f.h(), GmfVertices, P[0], P[1], P[2], 1);
  GmfSetLin(f.h(), GmfVertices, Q[0], Q[1], Q[2], 1);
  for (int i = 0; i < 4; ++i)
    GmfSetLin(f.h(), GmfVertices, coord(1, verts[i]), coord(2, verts[i]), zc(coord, verts[i]), 2);
  // A parameter of 0 gives P itself, and 1 gives P + D. The points lie on the line through P and
  // are written even when the parameter falls outside that range.
  for (int i = 0; i < 6; ++i)
    GmfSetLin(f.h(), GmfVertices, P[0] + s6[i] * D[0], P[1] + s6[i] * D[1], P[2] + s6[i] * D[2], 3);
  for (int i = 0; i < 4; ++i)
    GmfSetLin(f.h(), GmfVertices, P[0] + s4[i] * D[0], P[1] + s4[i] * D[1], P[2] + s4[i] * D[2], 4);
  GmfSetKwd(f.h(), GmfTetrahedra, 1);
  GmfSetLin(f.h(), GmfTetrahedra, 3, 4, 5, 6, 0);
  edges(f, {{1, 2, 1}});
  // The ten points on the line, numbers 7 to 16, are marked so that they stay visible against the
  // edge.
  GmfSetKwd(f.h(), GmfRequiredVertices, 10);
  for (int i = 7; i <= 16; ++i) GmfSetLin(f.h(), GmfRequiredVertices, i);
  points(f, GmfCorners, {1, 2});
  return f.finish(true);
}

bool gmfwrtmshlineface_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                        int k1, int k2, const double* P, int, int, int w, const double* R, const double* Q) {
  GmfFile f;
  if (!open_dump(f, name, {}, kPointsHead, ndimn, m)) return false;
  // The points are stored as P, Q, R although the parameter list has R before Q. The edges below
  // run from P to Q and from Q to the mesh vertex w, and the corner is R.
  vertices(f, m, coord, {P, Q, R});
  GmfSetKwd(f.h(), GmfTetrahedra, 2);
  for (const int k : {k1, k2}) GmfSetLin(f.h(), GmfTetrahedra, tets(1, k), tets(2, k), tets(3, k), tets(4, k), 0);
  edges(f, {{m + 1, m + 2, 0}, {m + 2, w, 1}});
  points(f, GmfCorners, {m + 3});
  return f.finish(true);
}

// Shows a segment from mesh vertex w to P, a triangle, and the point at parameter t on the
// segment. The file has its own six vertices: w, P, the three of the triangle, then the point.
bool gmfwrtlineplane_(std::string_view name, int, Cols<const double> coord, int w, const double* P, const int* verts,
                      double t) {
  GmfFile f;
  if (!open_dump(f, name, {}, "   %% Output %s Mesh \n")) return false;
  const double* x = coord.col(w);
  // t = 0 gives the position of w and t = 1 gives P. The three values are read straight from the
  // column, so coord must hold three coordinates per vertex here.
  const double tp[3] = {x[0] + t * (P[0] - x[0]), x[1] + t * (P[1] - x[1]), x[2] + t * (P[2] - x[2])};
  GmfSetKwd(f.h(), GmfVertices, 6);
  GmfSetLin(f.h(), GmfVertices, x[0], x[1], x[2], 0);
  GmfSetLin(f.h(), GmfVertices, P[0], P[1], P[2], 0);
  for (int i = 0; i < 3; ++i)
    GmfSetLin(f.h(), GmfVertices, coord(1, verts[i]), coord(2, verts[i]), zc(coord, verts[i]), 0);
  GmfSetLin(f.h(), GmfVertices, tp[0], tp[1], tp[2], 0);
  GmfSetKwd(f.h(), GmfTriangles, 1);
  GmfSetLin(f.h(), GmfTriangles, 3, 4, 5, 0);
  points(f, GmfCorners, {6});
  edges(f, {{1, 2, 0}});
  return f.finish(true);
}

// ---------------------------------------------------------------------------------------------
// High-order surfaces and Reeb graphs.

bool gmfwrtmshho_(std::string_view name, int ndimn, int degree, int m, int nedge, int ntri, Cols<const double> coord,
                  Cols<const int> edg, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                  Cols<const int> tnodes, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, 0, ntri), ndimn}, "  %% Output %s Mesh ndimn=%d, mpoin=%d, mface=%d  \n",
                 ndimn, m, ntri))
    return false;
  put_vertices(f, m, coord, [](int) { return 0; });
  // The tables are indexed by the degree, 1 to 4, with an unused entry at 0, so one loop can write
  // any of these degrees.
  static constexpr int kTriKwd[5] = {0, GmfTriangles, GmfTrianglesP2, GmfTrianglesP3, GmfTrianglesP4};
  static constexpr int kEdgKwd[5] = {0, GmfEdges, GmfEdgesP2, GmfEdgesP3, GmfEdgesP4};
  // The nodes of a triangle beyond its three corners. A triangle of degree d has (d + 1)(d + 2) /
  // 2 nodes, so degree 3 has 10 - 3 = 7 more and degree 4 has 15 - 3 = 12.
  static constexpr int kTriNodes[5] = {0, 0, 3, 7, 12};
  // With another degree there is no keyword to use; the file is completed with its vertices alone
  // and the result still depends only on finish.
  if (degree < 1 || degree > 4) return f.finish(true);
  // An edge of degree d has d - 1 nodes between its ends, so degree 1 reads nothing from enodes or
  // tnodes.
  const int tn = kTriNodes[degree], en = degree - 1;
  // The longest line is a triangle of degree 4: 3 corners, 12 further nodes and the reference,
  // which is exactly 16 values.
  std::int64_t line[16];
  GmfSetKwd(f.h(), kTriKwd[degree], ntri > 0 ? ntri : 0);
  for (int t = 1; t <= ntri; ++t) {
    int k = 0;
    for (int j = 1; j <= 3; ++j) line[k++] = tris(j, t);
    for (int j = 1; j <= tn; ++j) line[k++] = tnodes(j, t);
    line[k++] = trirefs[t];
    // The number of fields changes with the degree, so the line is passed as an array with its
    // length k, not as separate arguments.
    GmfSetLinVal(f.h(), kTriKwd[degree], line, k, nullptr, 0, nullptr, 0);
  }
  GmfSetKwd(f.h(), kEdgKwd[degree], nedge > 0 ? nedge : 0);
  for (int e = 1; e <= nedge; ++e) {
    int k = 0;
    for (int j = 1; j <= 2; ++j) line[k++] = edg(j, e);
    for (int j = 1; j <= en; ++j) line[k++] = enodes(j, e);
    line[k++] = erefs[e];
    GmfSetLinVal(f.h(), kEdgKwd[degree], line, k, nullptr, 0, nullptr, 0);
  }
  return f.finish(true);
}

bool gmfwrtmshp3control_(std::string_view name, int ndimn, int m, int ntri, Cols<const double> coord,
                         Cols<const int>, Cols<const int> tnodes, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, 0, ntri)}, "  %% Output %s Mesh ndimn=%d, mpoin=%d, mface=%d  \n",
                 ndimn, m, ntri))
    return false;
  vertices(f, m, coord);
  // Each cubic triangle is shown as three linear ones that meet at its inner node, tnodes row 7.
  // The other six nodes are taken in pairs, giving (7, 1, 2), (7, 3, 4) and (7, 5, 6) by row, each
  // with the reference of the parent.
  GmfSetKwd(f.h(), GmfTriangles, 3 * (ntri > 0 ? ntri : 0));
  for (int t = 1; t <= ntri; ++t)
    for (int s = 0; s < 3; ++s)
      GmfSetLin(f.h(), GmfTriangles, tnodes(7, t), tnodes(2 * s + 1, t), tnodes(2 * s + 2, t), trirefs[t]);
  return f.finish(true);
}

namespace {
// Closes the file on every return.
struct TextFile {
  // May be null when the opening failed; the destructor tests for it, since fclose must not be
  // given a null pointer.
  std::FILE* f;
  ~TextFile() {
    if (f) std::fclose(f);
  }
};
}  // namespace

void read_reebgraph_(std::string_view name, int nvmax, int& nv, int nemax, int& ne, Cols<int> vrec, Cols<int> erec) {
  // Both counts are cleared first, so each early return below leaves the caller with an empty
  // result instead of old values.
  nv = 0;
  ne = 0;
  const std::string n = copy_name(name);
  if (!fits(n, 0)) return;
  TextFile t{vardoa_openread(n.c_str(), "r+")};
  // A file that cannot be opened leaves both counts at 0, the same as an empty graph.
  if (t.f == nullptr) return;
  kprintf("  %% %s OPENED \n", n.c_str());
  // On truncated or malformed data both counts go back to 0, even if the vertices were already
  // complete. The arrays may have been partly filled by then; the counts tell the caller that
  // nothing in them is to be used.
  auto incomplete = [&](const char* what) {
    kline(what);
    nv = ne = 0;
  };
  int count = 0;
  if (std::fscanf(t.f, "%d", &count) != 1) return incomplete("  ## ERROR: READ_REEBGRAPH: INCOMPLETE VERTEX DATA ");
  // Checked before the first vertex is stored, as vrec has room for nvmax columns only.
  if (count > nvmax) {
    kline("  ## WARNING: READ_REEBGRAPH: TOO MANY VERTICES ==> INCREASE LOCAL MEMORY ");
    return;
  }
  const int nvr = count > 0 ? count : 0;
  for (int k = 1; k <= nvr; ++k) {
    int v = 0;
    char word[64];
    // The width of 63 leaves room for the terminating null in word; a longer word cannot overrun
    // the buffer.
    if (std::fscanf(t.f, "%d", &v) != 1 || std::fscanf(t.f, "%63s", word) != 1)
      return incomplete("  ## ERROR: READ_REEBGRAPH: INCOMPLETE VERTEX DATA ");
    vrec(1, k) = v;
    const std::string_view w(word);
    // Translates the kind of the vertex to a number: Max is 2, s is 1, Min is 0 and r is -1. The
    // comparison is exact, including case. Any other word leaves the second row as the caller had
    // it.
    if (w == "Max") vrec(2, k) = 2;
    else if (w == "s") vrec(2, k) = 1;
    else if (w == "Min") vrec(2, k) = 0;
    else if (w == "r") vrec(2, k) = -1;
  }
  // Set only after all vertices were read. Until then nv stays 0, so it does not announce columns
  // that are still unset.
  nv = nvr;
  if (std::fscanf(t.f, "%d", &count) != 1) return incomplete("  ## ERROR: READ_REEBGRAPH: INCOMPLETE EDGE DATA ");
  // With too many edges the vertices are kept: nv has its value and ne remains 0. This differs
  // from incomplete edge data, which clears both.
  if (count > nemax) {
    kline("  ## WARNING: READ_REEBGRAPH: TOO MANY EDGES ==> INCREASE LOCAL MEMORY ");
    return;
  }
  if (count <= 0) return;
  for (int k = 1; k <= count; ++k) {
    int a = 0, b = 0;
    if (std::fscanf(t.f, "%d %d", &a, &b) != 2) return incomplete("  ## ERROR: READ_REEBGRAPH: INCOMPLETE EDGE DATA ");
    erec(1, k) = a;
    erec(2, k) = b;
  }
  // Like nv, the edge count is published only after the last edge was read.
  ne = count;
}

// Draws a graph over the surface it belongs to. The graph vertices are mesh vertices, given in the
// first row of vrec and shown as corners; the edges get their own number as reference.
bool gmfwrtmshreeb_(std::string_view name, int ndimn, int m, int ntri, Cols<const double> coord, Cols<const int> tris,
                    int, int nv, int ne, Cols<const int> vrec, Cols<const int> erec) {
  GmfFile f;
  if (!open_dump(f, name, {GetFilVer(m, 0, ntri), ndimn == 2 ? 2 : 3}, kSurfHead, ndimn, m, ntri)) return false;
  put_vertices(f, m, coord, [](int) { return 0; });
  GmfSetKwd(f.h(), GmfTriangles, ntri > 0 ? ntri : 0);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 0);
  GmfSetKwd(f.h(), GmfCorners, nv > 0 ? nv : 0);
  for (int k = 1; k <= nv; ++k) GmfSetLin(f.h(), GmfCorners, vrec(1, k));
  // An edge end outside the vertex list shows as vertex 0.
  auto end = [&](int pos) { return pos >= 1 && pos <= nv ? vrec(1, pos) : 0; };
  GmfSetKwd(f.h(), GmfEdges, ne > 0 ? ne : 0);
  for (int i = 1; i <= ne; ++i) GmfSetLin(f.h(), GmfEdges, end(erec(1, i)), end(erec(2, i)), i);
  return f.finish(true);
}

// Writes one surface of the mesh, chosen by its reference, and a matching metric file. All npoin
// vertices are kept, used or not, so triangles, corners and normals need no renumbering and the
// metric file can be written for the full vertex array.
bool gmfwrtisurffr_(std::string_view name, int ndim, int npoin, int first, int nbp, int nface, Cols<const int> bconi,
                    Cols<const double> bconr, Cols<const double> coord, Vec1<const int> vref, Cols<const int> tris,
                    Vec1<const int> refs, Cols<const double> met, int surface) {
  const std::string base = gmf_mesh_base(copy_name(name));
  // Both names are built from the same base and surface number, which is what pairs the mesh with
  // its solution file. For surface 4 the endings are .4.meshb and .4.solb.
  const std::string mesh = base + "." + std::to_string(surface) + ".meshb";
  const std::string sol = base + "." + std::to_string(surface) + ".solb";
  GmfFile f;
  if (!open_dump(f, mesh, {GetFilVer(npoin, 0, nface), 3}, "  %% dumping surf mesh :  %s Mesh ndimn=%d, mpoin=%d surf=%d\n",
                 ndim, nbp, surface))
    return false;
  // vref is optional: without data, vertices get reference 0.
  put_vertices(f, npoin, coord, [&](int i) { return vref.data() != nullptr ? vref[i] : 0; });
  int nt = 0;
  for (int t = 1; t <= nface; ++t) nt += refs[t] == surface;
  GmfSetKwd(f.h(), GmfTriangles, nt);
  for (int t = 1; t <= nface; ++t)
    if (refs[t] == surface) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), refs[t]);
  // Marks the vertices after the first ones as corners; the section is declared empty when first
  // reaches npoin.
  GmfSetKwd(f.h(), GmfCorners, npoin > first ? npoin - first : 0);
  for (int i = first + 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfCorners, i);
  GmfSetKwd(f.h(), GmfNormals, nbp > 0 ? nbp : 0);
  // Rows 3 to 5 of bconr hold the normal of boundary record k. Normals are written per record, not
  // per vertex, so a vertex with several records may get several.
  for (int k = 1; k <= nbp; ++k) GmfSetLin(f.h(), GmfNormals, bconr(3, k), bconr(4, k), bconr(5, k));
  GmfSetKwd(f.h(), GmfNormalAtVertices, nbp > 0 ? nbp : 0);
  // Ties normal k to the mesh vertex in the first row of bconi. Both loops run over the same
  // records in the same order, so k is the rank of the normal in the file.
  for (int k = 1; k <= nbp; ++k) GmfSetLin(f.h(), GmfNormalAtVertices, k, bconi(1, k));
  // The metric is written only after the mesh file was completed; if that fails, no solution file
  // is started and the caller gets false.
  if (!f.finish(true)) return false;
  return gmfwrtmet_(sol, ndim, npoin, met);
}
