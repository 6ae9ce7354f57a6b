// Boundary-layer debug writers.
#include "meshio/am_inout_bl.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

using namespace inout;

namespace {

// The doubled percent sign prints as a single one, so the line reads "   %% Output" with one sign
// and then the file name.
constexpr const char* kOut3 = "   %% Output %s  \n";
constexpr const char* kOut2 = "  %% Output %s  \n";
// The text names GMFWRTBLNOR2 whichever writer met the unknown code, and it ends in a newline and
// a space, so the next message starts one column in.
constexpr const char* kEdgeMsg = "  ## ERROR: GMFWRTBLNOR2: UNKNOWN REFERENCES FOR EDGE %d \n ";

// Creates the file under the trimmed name with the version of npoin vertices and ntri triangles;
// prints `head` (when not null) once it is open.
bool open_bl(GmfFile& f, const std::string& n, int npoin, int ntri, const char* head) {
  // Output already buffered goes out before the file is created, so the log is up to date if the
  // creation stops or prints on its own.
  std::fflush(stdout);
  if (!create(f, n, GetFilVer(npoin, 0, ntri), 3)) return false;
  if (head != nullptr) kprintf(head, n.c_str());
  return true;
}

// An owned, terminated string is needed because callers hand its c_str() to printf-style formats,
// which a string_view does not guarantee to end.
std::string nm(std::string_view name) { return std::string(trimmed(name)); }

// A layer record in `lplay` holds its vertex in entry 1, its class in entry 2, the length of its
// normal list in entry 3 and the normal numbers from entry 4 on. A zero or negative length counts
// as an empty list, so every loop over a list must take its bound from here.
int nrec_normals(Cols<const int> lplay, int r) { return lplay(3, r) > 0 ? lplay(3, r) : 0; }

// Sum of the records' normal counts and the number of active entries (at least 1).
void count_normals(int nplay, Cols<const int> lplay, int& total, int& active) {
  total = active = 0;
  for (int r = 1; r <= nplay; ++r) {
    total += nrec_normals(lplay, r);
    // An entry below 1 holds a place in the list without naming a normal. A record with length 3
    // and entries 7, 0, 9 adds 3 to the total but 2 to the active count. Tips and their edges are
    // written for active entries only, so those keywords must be sized by `active`.
    for (int k = 1; k <= nrec_normals(lplay, r); ++k) active += lplay(3 + k, r) >= 1;
  }
}

// NormalAtVertices: (normal, vertex) for every listed normal of the records (of record `only`
// alone when it is positive).
void normal_at_vertices(GmfFile& f, int nplay, Cols<const int> lplay, int only = 0) {
  // The keyword states its number of lines before the first of them, so the count loop and the
  // write loop must apply the same test on `only`. Entries below 1 are counted and written too,
  // unlike in the tip writers. With `only` set, nplay must reach at least that record, or nothing
  // is written.
  int cnt = 0;
  for (int r = 1; r <= nplay; ++r)
    if (only <= 0 || r == only) cnt += nrec_normals(lplay, r);
  GmfSetKwd(f.h(), GmfNormalAtVertices, cnt);
  for (int r = 1; r <= nplay; ++r)
    if (only <= 0 || r == only)
      for (int k = 1; k <= nrec_normals(lplay, r); ++k) GmfSetLin(f.h(), GmfNormalAtVertices, lplay(3 + k, r), lplay(1, r));
}

// Any non-zero code makes an edge typed, negative ones included. typed_edges() repeats this test
// when it writes, and the two must stay alike for the announced count to hold.
int typed_count(int nedge, Vec1<const int> codes) {
  int c = 0;
  for (int e = 1; e <= nedge; ++e) c += codes[e] != 0;
  return c;
}

// The typed edges through the table, their keyword opened for `extra` more lines.
void typed_edges(GmfFile& f, int nedge, Cols<const int> edges, Vec1<const int> codes, int extra) {
  // A caller that passes `extra` must write exactly that many Edges lines right after this
  // function returns, before it opens another keyword. With 12 typed edges and extra 5 the keyword
  // announces 17 lines, and the caller owes the last 5.
  GmfSetKwd(f.h(), GmfEdges, typed_count(nedge, codes) + extra);
  for (int e = 1; e <= nedge; ++e)
    if (codes[e] != 0) GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), bl_edge_ref(codes[e]));
}

// Each normal is rebuilt from coordinates, not read from a vector array: it runs from the point in
// entry 6 of the normal itself to the point in entry 3 of the last normal of its chain. Entry 4
// links a normal to the next one. The vector keeps its full length and is not normalised.
void chain_normals(GmfFile& f, int npoin, int nlnor, Cols<const double> coord, Cols<const int> lnor, bool report) {
  GmfSetKwd(f.h(), GmfNormals, nlnor);
  for (int n = 1; n <= nlnor; ++n) {
    int h = n;
    // A link outside 1..nlnor ends the chain. If normal 5 links to 8 and 8 links to 0, h stops at
    // 8, so entry 3 is read from normal 8 while entry 6 still comes from normal 5. The step limit
    // nlnor makes a chain that closes on itself end as well.
    for (int s = 0; s < nlnor && lnor(4, h) >= 1 && lnor(4, h) <= nlnor; ++s) h = lnor(4, h);
    const int b = lnor(3, h), e = lnor(6, n);
    double v[3] = {0.0, 0.0, 0.0};
    // Both numbers are checked before `coord` is read. An invalid pair leaves v at zero and the
    // line is still written, so the number of normals stays nlnor and NormalAtVertices keeps
    // pointing at the right entries.
    if (b >= 1 && b <= npoin && e >= 1 && e <= npoin) {
      for (int i = 0; i < 3; ++i) v[i] = coord(i + 1, b) - coord(i + 1, e);
    } else if (report) {
      // The two points are printed zero-based, one less than the numbers held in `lnor`; the "bdy"
      // value of the next message is printed as stored.
      kprintf(" *** internal tofix :  normal invalid %d %d \n", b - 1, e - 1);
    }
    if (report) kprintf(" size %lg bdy %lld \n", std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), (long long)lnor(1, n));
    GmfSetLin(f.h(), GmfNormals, v[0], v[1], v[2]);
  }
}

// Vertices: the mesh vertices with ref(i), then the tips of the active normals (reference 0).
template <class R>
void vertices_tips(GmfFile& f, int npoin, Cols<const double> coord, int nplay, Cols<const int> lplay,
                   Vec1<const double> len, Cols<const double> vec, int active, R ref) {
  // Tips take the numbers npoin+1 onwards in the order of records and, inside a record, of its
  // list. tip_edges() recounts them in that same order, so a change to the loops or to the skip
  // test here has to be made there too. `active` must be the count from count_normals().
  GmfSetKwd(f.h(), GmfVertices, npoin + active);
  for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), ref(i));
  for (int r = 1; r <= nplay; ++r)
    for (int k = 1; k <= nrec_normals(lplay, r); ++k) {
      const int n = lplay(3 + k, r), v = lplay(1, r);
      if (n < 1) continue;
      // The tip lies at the vertex plus the length times the direction: a vertex at (1, 0, 0) with
      // length 0.5 and direction (0, 0, 1) gives (1, 0, 0.5). Lengths and directions are indexed
      // by normal number, not by record.
      GmfSetLin(f.h(), GmfVertices, coord(1, v) + len[n] * vec(1, n), coord(2, v) + len[n] * vec(2, n),
                coord(3, v) + len[n] * vec(3, n), 0);
    }
}

// The point-to-tip segments, ref(record, position in its list, normal).
template <class R>
void tip_edges(GmfFile& f, int npoin, int nplay, Cols<const int> lplay, R ref) {
  // The caller has already opened the Edges keyword with room for one line per active normal. The
  // tip number advances only for entries of at least 1, matching the vertices written by
  // vertices_tips(): with npoin 100, the first active normal ends at vertex 101.
  int tip = npoin;
  for (int r = 1; r <= nplay; ++r)
    for (int k = 1; k <= nrec_normals(lplay, r); ++k) {
      const int n = lplay(3 + k, r);
      if (n >= 1) GmfSetLin(f.h(), GmfEdges, lplay(1, r), ++tip, ref(r, k, n));
    }
}

// The layer point count is the number of records, so a vertex that had two records would count
// twice.
void stat_line(const char* who, int nplay, Cols<const int> lplay) {
  int total = 0, active = 0;
  count_normals(nplay, lplay, total, active);
  kprintf("   %s: points in layer %d, normals %d Active %d\n", who, nplay, total, active);
}

// This only prints to the log; the references that the colours stand for are set by vclass(),
// bl_edge_ref() and the tip edges, so a change to those has to be matched here by hand.
void legend() {
  kline("                yellow : free to change ");
  kline("                red    : closed ridges or complex corner ");
  kline("                green  : open-ridges => multi-normal advised or possible ");
  kline("                blue   : potentially open BL ");
  kline("                purple : attached to a surface (may be symmetry plane) ");
  kline("                grey   : multi-nomal ");
  kline("  ");
}

// Class of the record of vertex i, 0 without one.
int vclass(Vec1<const int> v2r, Cols<const int> lplay, int i) {
  // The map may hold a record number with a minus sign; only its size selects the record. Zero
  // means no record and must be caught before `lplay` is read, as records start at 1.
  const int r = std::abs(v2r[i]);
  return r > 0 ? lplay(2, r) : 0;
}

// Triangles kept by the flag of surface(t) (every one without flags), with ref(t).
template <class S, class R>
void kept_tris(GmfFile& f, int ntri, Cols<const int> tris, const int* sflags, S surf, R ref) {
  // `sflags` is a plain zero-based array while surface numbers start at 1, so surface 3 reads
  // sflags[2]. With flags given, surf(t) must therefore be at least 1. Only the value 1 keeps a
  // triangle; any other value drops it.
  const auto keep = [&](int t) { return sflags == nullptr || sflags[surf(t) - 1] == 1; };
  int c = 0;
  for (int t = 1; t <= ntri; ++t) c += keep(t);
  GmfSetKwd(f.h(), GmfTriangles, c);
  for (int t = 1; t <= ntri; ++t)
    if (keep(t)) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), ref(t));
}

// Body shared by gmfwrtblnor2_ and gmfwrtblnor21_, which differ only in the legend. The mesh is
// coloured through its references: vertices by the class of their record, triangles by their
// surface number and typed edges by bl_edge_ref(). No tips are added, so the vertex count stays
// npoin.
bool coloured(std::string_view name, int npoin, int ntri, Cols<const double> coord, Cols<const int> tris,
              Vec1<const int> lfasu, const int* sflags, int nplay, Cols<const int> lplay, Vec1<const int> v2r,
              int nedge, Cols<const int> edges, Vec1<const int> codes, bool with_legend) {
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, kOut3)) return false;
  stat_line("gmfwrtblnor2", nplay, lplay);
  if (with_legend) legend();
  put_vertices(f, npoin, coord, [&](int i) { return vclass(v2r, lplay, i); });
  kept_tris(f, ntri, tris, sflags, [&](int t) { return lfasu[t]; }, [&](int t) { return lfasu[t]; });
  typed_edges(f, nedge, edges, codes, 0);
  return f.finish(true);
}

// The shared body of gmfwrtblnor2vol_ and gmfwrtblnor3_.
template <class S, class R>
bool tipped_coloured(std::string_view name, int npoin, int ntri, int ntet, Cols<const double> coord,
                     Cols<const int> tris, const int* sflags, S surf, R tref, const Cols<const int>* intmat,
                     int nplay, Cols<const int> lplay, Vec1<const double> len, Cols<const double> vec,
                     Vec1<const int> v2r, int nedge, Cols<const int> edges, Vec1<const int> codes, bool with_legend) {
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, kOut3)) return false;
  stat_line("gmfwrtblnor2", nplay, lplay);
  if (with_legend) legend();
  int total = 0, active = 0;
  // The active count is needed before the first keyword, since it sizes both the extra vertices
  // and the extra edges.
  count_normals(nplay, lplay, total, active);
  vertices_tips(f, npoin, coord, nplay, lplay, len, vec, active, [&](int i) { return vclass(v2r, lplay, i); });
  // Without a tetrahedron table the Tetrahedra keyword is left out altogether, which is how
  // gmfwrtblnor3_ uses this body.
  if (intmat != nullptr) put_all_tets(f, ntet, *intmat);
  kept_tris(f, ntri, tris, sflags, surf, tref);
  // The typed edges and the tip edges share one keyword, so tip_edges() must follow at once to
  // supply the `active` lines announced here.
  typed_edges(f, nedge, edges, codes, active);
  tip_edges(f, npoin, nplay, lplay, [&](int r, int k, int) {
    // k is the position in the list, not a count of active entries. For a record of class 3 with
    // entries 7, 0, 9 the edge of normal 7 gets 6 and that of normal 9 gets 20. If the first entry
    // is below 1, all the edges drawn for the record get 20.
    if (k > 1) return 20;
    const int c = lplay(2, r);
    if (c == 0) return 0;
    if (c == 2 || c == 3 || c == 4 || c == 5) return bl_edge_ref(c);
    // Classes outside 0 and 2 to 5, class 1 among them, are reported here and then written as
    // their own number, so the file still gets all its lines.
    kprintf("  ## ERROR: GMFWRTBLNOR2: UNKNOWN REFERENCES FOR BL-VERTEX %d \n ", c);
    return c;
  });
  return f.finish(true);
}

}  // namespace

// Turns an edge code or a layer point class into the reference written to the file. Unknown codes
// are reported and passed through unchanged, so they can coincide with a mapped value: code 1
// comes out as 1 after a message, and code 5 comes out as 1 without one.
int bl_edge_ref(int code) {
  switch (code) {
    case 0: return 0;
    case 2: return 4;
    case 3: return 6;
    case 4: return 2;
    case 5: return 1;
    default: kprintf(kEdgeMsg, code); return code;
  }
}

// Writes the surface with all triangles at reference 1, the stored directions without any scaling,
// and for each record one edge and one corner taken from its first normal. The unnamed parameters
// are not used.
bool gmfwrtblnorbody_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, Vec1<const int> vref,
                      Cols<const int> tris, int nplay, Cols<const int> lplay, int nlnor, Vec1<const double>,
                      Vec1<const double>, Cols<const double> vec, Cols<const int> lnor, int nedge,
                      Cols<const int> edges, Vec1<const int> codes) {
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, kOut3)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return vref[i]; });
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 1);
  GmfSetKwd(f.h(), GmfNormals, nlnor);
  for (int n = 1; n <= nlnor; ++n) GmfSetLin(f.h(), GmfNormals, vec(1, n), vec(2, n), vec(3, n));
  normal_at_vertices(f, nplay, lplay);
  // One more line per record is announced here, whether or not the record has a normal; the loop
  // below has to write exactly nplay of them.
  typed_edges(f, nedge, edges, codes, nplay);
  // Entry 4 is read only when the list is not empty, since an empty record need not have anything
  // meaningful there. The result can still be below 1, which the users of this lambda test for.
  const auto first = [&](int r) { return lplay(3, r) >= 1 ? lplay(4, r) : 0; };
  for (int r = 1; r <= nplay; ++r) {
    const int n = first(r);
    // The edge joins entries 3 and 6 of the first normal. A record without a usable one gets the
    // degenerate edge 1-1, which keeps the announced count true.
    if (n >= 1) GmfSetLin(f.h(), GmfEdges, lnor(3, n), lnor(6, n), 0);
    else GmfSetLin(f.h(), GmfEdges, 1, 1, 0);
  }
  GmfSetKwd(f.h(), GmfCorners, nplay);
  // Vertex 1 stands in for a record without a usable first normal, again to keep one line per
  // record. It can therefore appear as a corner several times.
  for (int r = 1; r <= nplay; ++r) GmfSetLin(f.h(), GmfCorners, first(r) >= 1 ? lnor(3, first(r)) : 1);
  return f.finish(true);
}

namespace {

// The body of gmfwrtblnorbodyfull_ (zero_rule, positive codes as references) and of
// gmfwrtblnorbodyfulliv_ (record iv, edges by the table).
bool full_body(std::string_view name, int npoin, int ntri, Cols<const double> coord, Vec1<const int> vref,
               Cols<const int> tris, Vec1<const int> trefs, int nplay, Cols<const int> lplay, int nlnor,
               Vec1<const double> fa, Vec1<const double> fb, Cols<const double> vec, Cols<const int> lnor, int nedge,
               Cols<const int> edges, Vec1<const int> codes, int iv) {
  // `iv` selects the mode: 0 writes all records, a positive value writes that record alone, and a
  // negative value writes no record but still uses the edge rule of the single-record mode.
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, kOut2)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return vref[i]; });
  put_triangles(f, ntri, tris, trefs);
  GmfSetKwd(f.h(), GmfNormals, nlnor);
  for (int n = 1; n <= nlnor; ++n) {
    // Each direction is scaled by the product of its two factors, so 0.5 and 3 give a vector 1.5
    // times as long. Only in the mode for all records does a zero in entry 6 force a zero vector;
    // the line is written in any case, so the normal numbers stay in step.
    const double s = iv == 0 && lnor(6, n) == 0 ? 0.0 : fa[n] * fb[n];
    GmfSetLin(f.h(), GmfNormals, s * vec(1, n), s * vec(2, n), s * vec(3, n));
  }
  if (iv == 0) {
    normal_at_vertices(f, nplay, lplay);
    int c = 0;
    // In this mode negative codes are dropped and positive ones are written as they are.
    // typed_edges() would keep the negative codes and send all of them through the table, so it
    // cannot replace these loops.
    for (int e = 1; e <= nedge; ++e) c += codes[e] > 0;
    GmfSetKwd(f.h(), GmfEdges, c);
    for (int e = 1; e <= nedge; ++e)
      if (codes[e] > 0) GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), codes[e]);
  } else {
    // Passing iv as both the record count and the filter stops the loops at the wanted record.
    // With iv at -1 neither loop runs and the keyword is written with zero lines.
    normal_at_vertices(f, iv, lplay, iv);
    typed_edges(f, nedge, edges, codes, 0);
  }
  return f.finish(true);
}

}  // namespace

bool gmfwrtblnorbodyfull_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord,
                          Vec1<const int> vref, Cols<const int> tris, Vec1<const int> trefs, int nplay,
                          Cols<const int> lplay, int nlnor, Vec1<const double> fa, Vec1<const double> fb,
                          Cols<const double> vec, Cols<const int> lnor, int nedge, Cols<const int> edges,
                          Vec1<const int> codes) {
  return full_body(name, npoin, ntri, coord, vref, tris, trefs, nplay, lplay, nlnor, fa, fb, vec, lnor, nedge, edges,
                   codes, 0);
}

bool gmfwrtblnorbodyfulliv_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord,
                            Vec1<const int> vref, Cols<const int> tris, Vec1<const int> trefs, int,
                            Cols<const int> lplay, int nlnor, Vec1<const double> fa, Vec1<const double> fb,
                            Cols<const double> vec, Cols<const int> lnor, int nedge, Cols<const int> edges,
                            Vec1<const int> codes, int iv) {
  // A zero or negative iv becomes -1 and not 0, because 0 would switch full_body() to the mode for
  // all records.
  return full_body(name, npoin, ntri, coord, vref, tris, trefs, iv > 0 ? iv : 0, lplay, nlnor, fa, fb, vec, lnor,
                   nedge, edges, codes, iv > 0 ? iv : -1);
}

// The normals come from the chains in `lnor`, with one message per normal, and the vertices
// numbered above npoin0 are marked as corners. The integers without a name are not used.
bool gmfwrtblnorbodyfull2_(std::string_view name, int, int npoin, int npoin0, int ntri, Cols<const double> coord,
                           Vec1<const int> vref, Cols<const int> tris, Vec1<const int> trefs, int nplay,
                           Cols<const int> lplay, int nlnor, int, int, int, Cols<const int> lnor, int nedge,
                           Cols<const int> edges, Vec1<const int> codes) {
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, kOut3)) return false;
  put_vertices(f, npoin, coord, [&](int i) { return vref[i]; });
  put_triangles(f, ntri, tris, trefs);
  chain_normals(f, npoin, nlnor, coord, lnor, true);
  normal_at_vertices(f, nplay, lplay);
  typed_edges(f, nedge, edges, codes, 0);
  // A negative npoin0 counts as 0, which makes every vertex a corner. With npoin0 at 100 and npoin
  // at 103 the corners are 101, 102 and 103; with npoin0 at or above npoin the count is 0 and the
  // loop below does not run.
  const int first = npoin0 > 0 ? npoin0 : 0;
  GmfSetKwd(f.h(), GmfCorners, npoin > first ? npoin - first : 0);
  for (int v = first + 1; v <= npoin; ++v) GmfSetLin(f.h(), GmfCorners, v);
  return f.finish(true);
}

// Adds the coloured tetrahedra to the surface, its chain normals and its typed edges. Vertices get
// reference 0 and triangles reference 1, so the colour of the tetrahedra is what tells regions
// apart. Invalid normals are written as zero vectors without a message.
bool gmfwrtbltet_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, int ntet,
                  Cols<const int> intmat, Vec1<const int> tetcol, Cols<const int> tris, int nplay,
                  Cols<const int> lplay, int nlnor, int, int, int, Cols<const int> lnor, int nedge,
                  Cols<const int> edges, Vec1<const int> codes) {
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, kOut3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 1);
  chain_normals(f, npoin, nlnor, coord, lnor, false);
  normal_at_vertices(f, nplay, lplay);
  typed_edges(f, nedge, edges, codes, 0);
  // A tetrahedron is written only if its first vertex is positive and its colour is not zero. Both
  // the count and the write loop go through this test, so a new condition belongs here.
  const auto live = [&](int k) { return intmat(1, k) > 0 && tetcol[k] != 0; };
  int c = 0;
  for (int k = 1; k <= ntet; ++k) c += live(k);
  kprintf(" ntet %d \n", c);
  GmfSetKwd(f.h(), GmfTetrahedra, c);
  for (int k = 1; k <= ntet; ++k)
    if (live(k)) GmfSetLin(f.h(), GmfTetrahedra, intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), tetcol[k]);
  return f.finish(true);
}

bool gmfwrtblnor_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, int, Cols<const int> tris,
                  Vec1<const int> trefs, int nplay, Cols<const int> lplay, Vec1<const double> len,
                  Cols<const double> vec, Vec1<const int> nflags) {
  GmfFile f;
  const std::string n = nm(name);
  // The message is printed before the result is looked at, so the output line appears even when
  // the file could not be created. That is why open_bl() gets no heading here.
  const bool open = open_bl(f, n, npoin, ntri, nullptr);
  kprintf(kOut3, n.c_str());
  if (!open) return false;
  stat_line("gmfwrtblnor", nplay, lplay);
  int total = 0, active = 0;
  count_normals(nplay, lplay, total, active);
  vertices_tips(f, npoin, coord, nplay, lplay, len, vec, active, [](int) { return 0; });
  put_triangles(f, ntri, tris, trefs);
  // The tip edges are the only edges of this file, so the keyword is sized by the active normals
  // alone.
  GmfSetKwd(f.h(), GmfEdges, active);
  tip_edges(f, npoin, nplay, lplay, [&](int r, int, int nn) {
    // A non-zero flag of the normal wins over the class of its record. Without one, class 1 gives
    // reference 2, class 2 gives 1 and the others give 0, a different mapping from bl_edge_ref().
    if (nflags[nn] != 0) return nflags[nn];
    const int c = lplay(2, r);
    return c == 1 ? 2 : c == 2 ? 1 : 0;
  });
  return f.finish(true);
}

// `sflags` may be null, in which case all triangles are written; otherwise it holds one entry per
// surface, counted from 0.
bool gmfwrtblnor2_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, int, Cols<const int> tris,
                   Vec1<const int> lfasu, const int* sflags, int nplay, Cols<const int> lplay, int, int, int, int,
                   Vec1<const int> v2r, int nedge, Cols<const int> edges, Vec1<const int> codes) {
  return coloured(name, npoin, ntri, coord, tris, lfasu, sflags, nplay, lplay, v2r, nedge, edges, codes, true);
}

bool gmfwrtblnor21_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, int,
                    Cols<const int> tris, Vec1<const int> lfasu, const int* sflags, int nplay, Cols<const int> lplay,
                    int, int, int, Vec1<const int> v2r, int nedge, Cols<const int> edges, Vec1<const int> codes) {
  return coloured(name, npoin, ntri, coord, tris, lfasu, sflags, nplay, lplay, v2r, nedge, edges, codes, false);
}

bool gmfwrtblnor2vol_(std::string_view name, int, int npoin, int ntri, int ntet, Cols<const double> coord, int,
                      Cols<const int> tris, Vec1<const int> lfasu, const int* sflags, Cols<const int> intmat,
                      int nplay, Cols<const int> lplay, Vec1<const double> len, Cols<const double> vec, int,
                      Vec1<const int> v2r, int nedge, Cols<const int> edges, Vec1<const int> codes) {
  // The surface number serves twice here, to look up the keep flag and as the reference written.
  const auto ref = [&](int t) { return lfasu[t]; };
  return tipped_coloured(name, npoin, ntri, ntet, coord, tris, sflags, ref, ref, &intmat, nplay, lplay, len, vec, v2r,
                         nedge, edges, codes, true);
}

bool gmfwrtblnor3_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, int,
                   Cols<const int> tris, Vec1<const int> tsurf, Vec1<const int> trefs, const int* sflags, int nplay,
                   Cols<const int> lplay, Vec1<const double> len, Cols<const double> vec, int, Vec1<const int> v2r,
                   int nedge, Cols<const int> edges, Vec1<const int> codes) {
  // The surface number in `tsurf` decides whether a triangle is kept, while the reference written
  // comes from `trefs`. The lambdas capture by reference, which holds because they are called only
  // before this call returns.
  return tipped_coloured(name, npoin, ntri, 0, coord, tris, sflags, [&](int t) { return tsurf[t]; },
                         [&](int t) { return trefs[t]; }, nullptr, nplay, lplay, len, vec, v2r, nedge, edges, codes,
                         false);
}

// A record of `recs` has its vertex in entry 1, a number of pairs in entry 2 and then up to three
// pairs: a normal number, then the start of a chain in `next`. Normals become extra vertices at
// their tips and chains become edges. No edge is drawn to the tips themselves.
bool gmfwrtblpoint_(std::string_view name, int, int npoin, int ntri, Cols<const double> coord, Cols<const int> tris,
                    int, int, int nrec, Cols<const int> recs, Vec1<const int> next, Vec1<const int> vflags,
                    Cols<const double> vec, Vec1<const double> len) {
  GmfFile f;
  if (!open_bl(f, nm(name), npoin, ntri, nullptr)) return false;
  // The pair count is held between 0 and 3, so entry 8 is the last one read. Pair 2, for example,
  // uses entries 5 and 6.
  const auto pairs = [&](int r) { return recs(2, r) < 0 ? 0 : recs(2, r) > 3 ? 3 : recs(2, r); };
  int ntip = 0, nseg = 0;
  for (int r = 1; r <= nrec; ++r)
    for (int p = 1; p <= pairs(r); ++p) {
      // The two halves of a pair are independent: one may be below 1 while the other is used, so
      // the tips and the segments are counted apart.
      ntip += recs(1 + 2 * p, r) >= 1;
      nseg += recs(2 + 2 * p, r) >= 1;
    }
  GmfSetKwd(f.h(), GmfVertices, npoin + ntip);
  for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
  for (int r = 1; r <= nrec; ++r)
    for (int p = 1; p <= pairs(r); ++p) {
      const int n = recs(1 + 2 * p, r), v = recs(1, r);
      if (n >= 1)
        GmfSetLin(f.h(), GmfVertices, coord(1, v) + len[n] * vec(1, n), coord(2, v) + len[n] * vec(2, n),
                  coord(3, v) + len[n] * vec(3, n), 0);
    }
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), 1);
  GmfSetKwd(f.h(), GmfEdges, nseg);
  for (int r = 1; r <= nrec; ++r)
    for (int p = 1; p <= pairs(r); ++p) {
      int m = recs(2 + 2 * p, r);
      if (m < 1) continue;
      // A chain longer than the mesh has vertices loops: it ends where it would come round.
      for (int s = 0; s < npoin && next[m] > 0; ++s) m = next[m];
      // Only the two ends of the chain are joined, by one straight edge from the record's vertex
      // to the last vertex reached; the vertices in between are not drawn.
      GmfSetLin(f.h(), GmfEdges, recs(1, r), m, 0);
    }
  int nreq = 0;
  // Vertices with a positive flag are listed as required; zero and negative flags are both left
  // out.
  for (int i = 1; i <= npoin; ++i) nreq += vflags[i] > 0;
  GmfSetKwd(f.h(), GmfRequiredVertices, nreq);
  for (int i = 1; i <= npoin; ++i)
    if (vflags[i] > 0) GmfSetLin(f.h(), GmfRequiredVertices, i);
  return f.finish(true);
}

// Writes three files from one base name: the mesh joined with the layer points (.meshb), a scalar
// field on the same vertices (.solb) and the layer surface alone (.surf.meshb). They are written
// in that order and the first failure returns false, which leaves the files finished before it in
// place.
bool gmfwrtblcoo_(std::string_view name, int, int npoin, int ntri, int nstri, Cols<const double> coord, int,
                  Cols<const int> tris, Vec1<const int> trefs, Cols<const int> stris, int nbl, Cols<const int> blrec,
                  Cols<const double> blcoo, int nlink, Cols<const int> links, Vec1<const int> v2bl,
                  Vec1<const double> vals) {
  const std::string base = nm(name);
  const int ver = GetFilVer(npoin, 0, ntri);
  {
    GmfFile f;
    std::string n = base;
    n += ".meshb";
    if (!create(f, n, ver, 3)) return false;
    // Layer points follow the mesh vertices, so layer point i is vertex npoin + i: with npoin 100,
    // point 3 becomes vertex 103. The edges below and the field in the .solb file rely on this
    // order.
    GmfSetKwd(f.h(), GmfVertices, npoin + nbl);
    for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
    for (int i = 1; i <= nbl; ++i) GmfSetLin(f.h(), GmfVertices, blcoo(1, i), blcoo(2, i), blcoo(3, i), 0);
    put_triangles(f, ntri, tris, trefs);
    GmfSetKwd(f.h(), GmfEdges, nbl + 2 * nlink);
    // Reference 1 marks the edges from a mesh vertex to its layer point, one for each layer point.
    for (int i = 1; i <= nbl; ++i) GmfSetLin(f.h(), GmfEdges, blrec(1, i), npoin + i, 1);
    for (int l = 1; l <= nlink; ++l) {
      // Each link gives two edges, hence the factor 2 in the count: one between the layer points
      // of its ends with reference 0, and one between the mesh vertices themselves with reference
      // 2. `v2bl` has to hold a valid layer point for both ends of the link.
      GmfSetLin(f.h(), GmfEdges, npoin + v2bl[links(1, l)], npoin + v2bl[links(2, l)], 0);
      GmfSetLin(f.h(), GmfEdges, links(1, l), links(2, l), 2);
    }
    if (!f.finish(true)) return false;
  }
  {
    GmfFile f;
    std::string n = base;
    n += ".solb";
    if (!create(f, n, ver, 3)) return false;
    int type = GmfSca;
    // A field is matched to a mesh by vertex position, so the number of values must equal the
    // vertex count of the .meshb file, layer points included.
    GmfSetKwd(f.h(), GmfSolAtVertices, npoin + nbl, 1, &type);
    for (int i = 1; i <= npoin + nbl; ++i) {
      // `vals` covers the mesh vertices only; layer points get 0 and the array is not read beyond
      // npoin.
      double v = i <= npoin ? vals[i] : 0.0;
      GmfSetLin(f.h(), GmfSolAtVertices, &v);
    }
    if (!f.finish(true)) return false;
  }
  GmfFile f;
  std::string n = base;
  n += ".surf.meshb";
  if (!create(f, n, ver, 3)) return false;
  GmfSetKwd(f.h(), GmfVertices, nbl);
  for (int i = 1; i <= nbl; ++i) GmfSetLin(f.h(), GmfVertices, blcoo(1, i), blcoo(2, i), blcoo(3, i), 0);
  GmfSetKwd(f.h(), GmfTriangles, nstri);
  // This file holds only layer points, so `v2bl` is used without the npoin offset that the first
  // file needs.
  for (int t = 1; t <= nstri; ++t)
    GmfSetLin(f.h(), GmfTriangles, v2bl[stris(1, t)], v2bl[stris(2, t)], v2bl[stris(3, t)], 0);
  return f.finish(true);
}

// ---------------------------------------------------------------------------------------------
// Layer meshes, walks and interface lists.

namespace {

template <class R, class M>
bool layer_mesh(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                Cols<const int> intmat, Cols<const int> tris, R tref, M marks) {
  const std::string n = nm(name);
  // The name and the sizes are printed before the file is created, so they show up for a failed
  // attempt too. `ndimn` is only printed; the file is written in dimension 3 whatever its value.
  kprintf("   %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d  \n", n.c_str(), ndimn, npoin, ntet, ntri);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, GetFilVer(npoin, ntet, ntri), 3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), tref(t));
  put_all_tets(f, ntet, intmat);
  // The callback writes its own complete keywords, with counts, after the elements. It must not
  // assume that a keyword is still open.
  marks(f);
  return f.finish(true);
}

// Corners: the vertices of non-zero mark.
auto marked_corners(int npoin, Vec1<const int> marks) {
  // Captured by value because the lambda runs after this function has returned, when references to
  // its parameters would dangle.
  return [=](GmfFile& f) {
    int c = 0;
    for (int i = 1; i <= npoin; ++i) c += marks[i] != 0;
    GmfSetKwd(f.h(), GmfCorners, c);
    for (int i = 1; i <= npoin; ++i)
      if (marks[i] != 0) GmfSetLin(f.h(), GmfCorners, i);
  };
}

// Keyword `code` with the vertex of every layer point of class `cls`.
void class_points(GmfFile& f, int code, int nplay, Cols<const int> lplay, int cls) {
  // The class must match exactly. The same test sizes and fills the keyword, and each matching
  // record gives a line, even if two records share a vertex.
  int c = 0;
  for (int r = 1; r <= nplay; ++r) c += lplay(2, r) == cls;
  GmfSetKwd(f.h(), code, c);
  for (int r = 1; r <= nplay; ++r)
    if (lplay(2, r) == cls) GmfSetLin(f.h(), code, lplay(1, r));
}

// The shared part of the walk files: vertices with p last, the corner p and the edge to p.
bool walk_file(std::string_view name, int npoin, Cols<const double> coord, const double* p, int nlist, bool talk,
               const std::function<void(GmfFile&)>& elements, bool edge, int vertex) {
  // The suffix is added here, so callers pass the name without it.
  std::string n = nm(name);
  n += ".meshb";
  if (talk) kprintf(" inpname %s \n", n.c_str());
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, GetFilVer(npoin, 0, nlist > 0 ? nlist : 0), 3)) return false;
  if (talk) kline(" here ");
  // The extra point p becomes vertex npoin + 1, the number that the corner and the edge below
  // refer to. `p` is a zero-based array of three coordinates.
  GmfSetKwd(f.h(), GmfVertices, npoin + 1);
  for (int i = 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
  GmfSetLin(f.h(), GmfVertices, p[0], p[1], p[2], 0);
  if (talk) kline(" here ");
  // The callback opens and fills the element keyword by itself. It runs after the vertices are
  // complete and before Corners is opened, so its lines cannot mix with those of another keyword.
  elements(f);
  if (talk) kline(" --- here ");
  GmfSetKwd(f.h(), GmfCorners, 1);
  GmfSetLin(f.h(), GmfCorners, npoin + 1);
  // With `edge` set, `vertex` must be a valid mesh vertex, as it is written without a test.
  if (edge) {
    GmfSetKwd(f.h(), GmfEdges, 1);
    GmfSetLin(f.h(), GmfEdges, vertex, npoin + 1, 0);
  }
  if (talk) kline(". --- here ");
  return f.finish(true);
}

}  // namespace

bool gmfwrtmshbl_(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                  Cols<const int> intmat, Cols<const int> tris, Vec1<const int> marks) {
  return layer_mesh(name, ndimn, npoin, ntet, ntri, coord, intmat, tris, [](int) { return 0; },
                    marked_corners(npoin, marks));
}

bool gmfwrtmshbl2_(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                   Cols<const int> intmat, Cols<const int> tris, Vec1<const int> trefs, Vec1<const int> marks) {
  return layer_mesh(name, ndimn, npoin, ntet, ntri, coord, intmat, tris, [&](int t) { return trefs[t]; },
                    marked_corners(npoin, marks));
}

bool gmfwrtmshblpbc_(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                     Cols<const int> intmat, Cols<const int> tris, Vec1<const int> trefs, int nplay,
                     Cols<const int> lplay) {
  // The marks come from the layer records and not from a vertex array: class 2 is written as
  // corners and class 1 as required vertices, while other classes leave no mark.
  return layer_mesh(name, ndimn, npoin, ntet, ntri, coord, intmat, tris, [&](int t) { return trefs[t]; },
                    [&](GmfFile& f) {
                      class_points(f, GmfCorners, nplay, lplay, 2);
                      class_points(f, GmfRequiredVertices, nplay, lplay, 1);
                    });
}

bool gmfwrtpath_(std::string_view name, int, int npoin, int, Cols<const double> coord, const double* p,
                 Cols<const int> intmat, int vertex, int nlist, Vec1<const int> list) {
  const auto tets = [&](GmfFile& f) {
    int c = 0;
    // Entries of the list that are not positive are gaps, left out of both the count and the
    // output.
    for (int i = 1; i <= nlist; ++i) c += list[i] > 0;
    kline(" here ");
    GmfSetKwd(f.h(), GmfTetrahedra, c);
    for (int i = 1; i <= nlist; ++i) {
      const int t = list[i];
      if (t <= 0) continue;
      kprintf(" %d \n", t);
      // The reference is the zero-based position in the list, gaps included, so the order of the
      // walk can be read off the file. A list of 12, 0, 7 writes two tetrahedra with references 0
      // and 2.
      GmfSetLin(f.h(), GmfTetrahedra, intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t), i - 1);
    }
  };
  // A vertex number of 0 or less leaves the edge out, so the writer can be used for a walk that
  // has no starting vertex.
  return walk_file(name, npoin, coord, p, nlist, true, tets, vertex > 0, vertex);
}

bool gmfwrtpath2_(std::string_view name, int, int npoin, int, Cols<const double> coord, const double* p,
                  Cols<const int> tris, int vertex, int nlist, Vec1<const int> list) {
  const auto faces = [&](GmfFile& f) {
    // Unlike the tetrahedron walk, this one has no test for gaps: each of the nlist entries must
    // be a valid triangle number, and `vertex` must be valid too, since the edge is always
    // written.
    GmfSetKwd(f.h(), GmfTriangles, nlist > 0 ? nlist : 0);
    for (int i = 1; i <= nlist; ++i) {
      const int t = list[i];
      GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), i - 1);
    }
  };
  return walk_file(name, npoin, coord, p, nlist, false, faces, true, vertex);
}

// Writes a header line "3 n" and then one integer for each of the n entries. A null name selects
// "zub.inter" in the working directory.
bool gmfwrtinter_(const char* name, int n, Vec1<const int> map1, Vec1<const int> map2, int, Vec1<const int> values) {
  const std::string file = name != nullptr ? std::string(name) : std::string("zub.inter");
  std::FILE* f = open_text(file, "w+");
  if (f == nullptr) return false;
  std::fprintf(f, "3 %d\n", n);
  for (int i = 1; i <= n; ++i) {
    const int j = map2[i];
    const int k = j >= 1 ? map1[j] : 0;
    if (k >= 1) std::fprintf(f, "%d\n", values[k]);
    else std::fprintf(f, "0\n");
  }
  return finish_text(f, file);
}

// ---------------------------------------------------------------------------------------------
// Prism layers.

namespace {

// 4 for a tetrahedron, 5 a pyramid, 6 a prism, 0 for no element.
int kind(Cols<const int> el, int e) {
  // Entries 5 and 6 of an element tell its shape, and a tetrahedron leaves both at 0. Entry 6 set
  // while entry 5 is zero fits no shape and gives 0, which the loops over kinds 4 to 6 pass over.
  if (el(5, e) == 0) return el(6, e) == 0 ? 4 : 0;
  return el(6, e) == 0 ? 5 : 6;
}

// 28 bytes per vertex and 36 per element: 20 + 16, a tetrahedron's and a triangle's share.
int layer_version(int npoin, int nelem) { return GetFilVer(npoin, nelem, nelem); }

// Tetrahedra, Pyramids, Prisms of the list, ref(kind, element).
template <class R>
void layer_elements(GmfFile& f, int nelem, Cols<const int> el, R ref) {
  // One pass over the list per kind gathers the elements of a shape under one keyword, whatever
  // their order in the list. A kind that does not occur still gets its keyword, with zero lines.
  const int codes[3] = {GmfTetrahedra, GmfPyramids, GmfPrisms};
  for (int k = 4; k <= 6; ++k) {
    int c = 0;
    for (int e = 1; e <= nelem; ++e) c += kind(el, e) == k;
    GmfSetKwd(f.h(), codes[k - 4], c);
    for (int e = 1; e <= nelem; ++e) {
      if (kind(el, e) != k) continue;
      if (k == 4) GmfSetLin(f.h(), GmfTetrahedra, el(1, e), el(2, e), el(3, e), el(4, e), ref(k, e));
      else if (k == 5) GmfSetLin(f.h(), GmfPyramids, el(1, e), el(2, e), el(3, e), el(4, e), el(5, e), ref(k, e));
      else GmfSetLin(f.h(), GmfPrisms, el(1, e), el(2, e), el(3, e), el(4, e), el(5, e), el(6, e), ref(k, e));
    }
  }
}

bool pris_file(const std::string& n, int npoin, int nelem, Cols<const double> coord, Cols<const int> el) {
  GmfFile f;
  std::fflush(stdout);
  if (!create(f, n, layer_version(npoin, nelem), 3)) return false;
  // The message comes after the creation, so a file that could not be created is not announced.
  kprintf(kOut3, n.c_str());
  put_vertices(f, npoin, coord, [](int) { return 0; });
  // The reference tells the shapes apart: 0 for tetrahedra, 1 for pyramids and 2 for prisms.
  layer_elements(f, nelem, el, [](int k, int) { return k - 4; });
  return f.finish(true);
}

// Faces of a tetrahedron and of a prism, zero-based positions in the element; the tetrahedron's in
// the layer file's own order and orientation (not the kernel's kTetFace), which its readers expect.
constexpr int kFaTet[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};
// Row k of the quadrilaterals leaves out corner k and the corner above it, as row k of the
// tetrahedron faces leaves out vertex k. The rows are chosen by the neighbour entry, so their
// order must follow that of `neigh`.
constexpr int kFaPriQuad[3][4] = {{1, 4, 5, 2}, {0, 2, 5, 3}, {0, 3, 4, 1}};

}  // namespace

bool gmfwrtblpris_(std::string_view name, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems) {
  return pris_file(nm(name), npoin, nelem, coord, elems);
}

bool gmfwrtblprisite_(std::string_view name, int iteration, int npoin, int nelem, Cols<const double> coord,
                      Cols<const int> elems) {
  // The iteration goes between the name and the suffix: "layer" with iteration 3 gives
  // "layer.3.meshb".
  std::string n = nm(name);
  n += '.';
  n += std::to_string(iteration);
  n += ".meshb";
  return pris_file(n, npoin, nelem, coord, elems);
}

bool gmfwrtblpriscol_(std::string_view name, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems,
                      Vec1<const int> colour) {
  GmfFile f;
  std::fflush(stdout);
  if (!create(f, nm(name), layer_version(npoin, nelem), 3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  layer_elements(f, nelem, elems, [&](int, int e) { return colour[e]; });
  return f.finish(true);
}

// Adds the outer faces to the coloured elements. An entry of `neigh` at or below zero marks a face
// without a neighbouring element. For a prism, entries 1 to 3 belong to the quadrilaterals, 4 to
// the triangle of its first three vertices and 5 to that of its last three. Pyramids are written
// as elements, but no faces are listed for them.
bool gmfwrtblpriscol2_(std::string_view name, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems,
                       Cols<const int> neigh, Vec1<const int> colour, Vec1<const int> trefs) {
  // A negative entry is the number of a surface triangle with its sign turned: -17 takes the
  // reference of triangle 17. Zero is an outer face with no triangle behind it and gets reference
  // 0.
  const auto fref = [&](int entry) { return entry < 0 ? trefs[-entry] : 0; };
  int ntri = 0, nquad = 0;
  // These counts size the two face keywords further down, so their tests have to stay the same as
  // those in the writing loops.
  for (int e = 1; e <= nelem; ++e) {
    if (kind(elems, e) == 4)
      for (int k = 1; k <= 4; ++k) ntri += neigh(k, e) <= 0;
    if (kind(elems, e) == 6) {
      for (int k = 1; k <= 3; ++k) nquad += neigh(k, e) <= 0;
      ntri += (neigh(4, e) <= 0) + (neigh(5, e) <= 0);
    }
  }
  GmfFile f;
  std::fflush(stdout);
  if (!create(f, nm(name), layer_version(npoin, nelem), 3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  layer_elements(f, nelem, elems, [&](int, int e) { return colour[e]; });
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int e = 1; e <= nelem; ++e) {
    // col() gives the entries of the element as a plain zero-based array, which is what the
    // positions in the face tables count from.
    const int* v = elems.col(e);
    if (kind(elems, e) == 4) {
      for (int k = 1; k <= 4; ++k)
        if (neigh(k, e) <= 0)
          GmfSetLin(f.h(), GmfTriangles, v[kFaTet[k - 1][0]], v[kFaTet[k - 1][1]], v[kFaTet[k - 1][2]], fref(neigh(k, e)));
    } else if (kind(elems, e) == 6) {
      // The face of vertices 1 to 3 takes the reference of its surface triangle, while the
      // opposite face and the side faces get the fixed references 1000 and 1001. Real surface
      // references with those values could not be told apart from them.
      if (neigh(4, e) <= 0) GmfSetLin(f.h(), GmfTriangles, v[0], v[1], v[2], fref(neigh(4, e)));
      if (neigh(5, e) <= 0) GmfSetLin(f.h(), GmfTriangles, v[3], v[4], v[5], 1000);
    }
  }
  GmfSetKwd(f.h(), GmfQuadrilaterals, nquad);
  for (int e = 1; e <= nelem; ++e) {
    if (kind(elems, e) != 6) continue;
    const int* v = elems.col(e);
    for (int k = 1; k <= 3; ++k)
      if (neigh(k, e) <= 0) {
        const int* q = kFaPriQuad[k - 1];
        GmfSetLin(f.h(), GmfQuadrilaterals, v[q[0]], v[q[1]], v[q[2]], v[q[3]], 1001);
      }
  }
  return f.finish(true);
}

// Joins the layer elements, the volume tetrahedra and the surface in one file. All tetrahedra get
// reference 0, from the layer or not, pyramids get 1 and prisms 2.
bool gmfwrtblmesh_(std::string_view name, int npoin, int nbl, int ntet, int nface, Cols<const double> coord,
                   Cols<const int> elems, Cols<const int> intmat, Cols<const int> tris, Vec1<const int> trefs,
                   Vec1<const int> status) {
  GmfFile f;
  const std::string n = nm(name);
  std::fflush(stdout);
  if (!create(f, n, layer_version(npoin, nbl), 3)) return false;
  kprintf(kOut3, n.c_str());
  put_vertices(f, npoin, coord, [](int) { return 0; });
  // A triangle stays when its status is 0 or 1 and its first vertex is positive; entries with a
  // vertex of 0 or less there are treated as removed.
  const auto keep = [&](int t) { return (status[t] == 0 || status[t] == 1) && tris(1, t) > 0; };
  int c = 0;
  for (int t = 1; t <= nface; ++t) c += keep(t);
  GmfSetKwd(f.h(), GmfTriangles, c);
  for (int t = 1; t <= nface; ++t)
    if (keep(t)) GmfSetLin(f.h(), GmfTriangles, tris(1, t), tris(2, t), tris(3, t), trefs[t]);
  int nt = 0, live = 0;
  for (int e = 1; e <= nbl; ++e) nt += kind(elems, e) == 4;
  for (int k = 1; k <= ntet; ++k) live += intmat(1, k) > 0;
  // Tetrahedra of the layer and of the volume share one keyword, so both counts must be known
  // before either list is written.
  GmfSetKwd(f.h(), GmfTetrahedra, nt + live);
  for (int e = 1; e <= nbl; ++e)
    if (kind(elems, e) == 4) GmfSetLin(f.h(), GmfTetrahedra, elems(1, e), elems(2, e), elems(3, e), elems(4, e), 0);
  for (int k = 1; k <= ntet; ++k)
    if (intmat(1, k) > 0) GmfSetLin(f.h(), GmfTetrahedra, intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), 0);
  for (int k = 5; k <= 6; ++k) {
    int cnt = 0;
    for (int e = 1; e <= nbl; ++e) cnt += kind(elems, e) == k;
    GmfSetKwd(f.h(), k == 5 ? GmfPyramids : GmfPrisms, cnt);
    for (int e = 1; e <= nbl; ++e) {
      if (kind(elems, e) != k) continue;
      if (k == 5) GmfSetLin(f.h(), GmfPyramids, elems(1, e), elems(2, e), elems(3, e), elems(4, e), elems(5, e), 1);
      else
        GmfSetLin(f.h(), GmfPrisms, elems(1, e), elems(2, e), elems(3, e), elems(4, e), elems(5, e), elems(6, e), 2);
    }
  }
  return f.finish(true);
}

// Writes the surface as it stands with the layer on it: the outer triangles of the prisms and the
// faces of the surfaces that carry no layer flag. Only the vertices in use are written, under new
// compact numbers. Each element must be a prism, since entries 4 to 6 are read without a look at
// its kind.
bool gmfwrtblprisfa_(std::string_view name, int npoin, int nelem, int nface, Cols<const double> coord,
                     Cols<const int> elems, Cols<const int> tris, Vec1<const int> lfasu, int base,
                     Vec1<const int> sflags, int) {
  // `to_new` leads from an old vertex number to the new one, with 0 for unused, and `to_old` lists
  // the old numbers in the new order. The extra entry lets the old numbers, which start at 1,
  // index directly.
  std::vector<int> to_new(std::size_t(npoin) + 1, 0), to_old;
  to_old.reserve(std::size_t(npoin));
  const auto use = [&](int v) {
    // A vertex gets its new number at its first use. Faces that name 40, 12 and 40 again give 1, 2
    // and 1. The push comes first, so the size of the list is the new number and 0 stays free to
    // mean unused.
    if (to_new[std::size_t(v)] == 0) {
      to_old.push_back(v);
      to_new[std::size_t(v)] = int(to_old.size());
    }
    return to_new[std::size_t(v)];
  };
  // The test is the reverse of the one in kept_tris(): flag 1 drops a face here. The flags are
  // also indexed from 1 in this function.
  const auto kept = [&](int j) { return sflags[lfasu[j]] != 1; };
  int nkept = 0;
  for (int j = 1; j <= nface; ++j)
    if (kept(j)) {
      ++nkept;
      for (int k = 1; k <= 3; ++k) use(tris(k, j));
    }
  // All vertices must be numbered before the Vertices keyword is opened, because its count is the
  // final length of `to_old`.
  for (int e = 1; e <= nelem; ++e)
    for (int k = 4; k <= 6; ++k) use(elems(k, e));
  GmfFile f;
  std::fflush(stdout);
  if (!create(f, nm(name), layer_version(npoin, nelem), 3)) return false;
  GmfSetKwd(f.h(), GmfVertices, int(to_old.size()));
  // The old number is kept as the vertex reference, so a point of this file can be traced back to
  // the mesh.
  for (int v : to_old) GmfSetLin(f.h(), GmfVertices, coord(1, v), coord(2, v), coord(3, v), v);
  kprintf(" NbrFac %d \n", nkept);
  GmfSetKwd(f.h(), GmfTriangles, nelem + nkept);
  // Prism triangles come first and all share the reference base + 1; the kept faces follow with
  // their surface numbers.
  for (int e = 1; e <= nelem; ++e)
    GmfSetLin(f.h(), GmfTriangles, to_new[std::size_t(elems(4, e))], to_new[std::size_t(elems(5, e))],
              to_new[std::size_t(elems(6, e))], base + 1);
  for (int j = 1; j <= nface; ++j)
    if (kept(j))
      GmfSetLin(f.h(), GmfTriangles, to_new[std::size_t(tris(1, j))], to_new[std::size_t(tris(2, j))],
                to_new[std::size_t(tris(3, j))], lfasu[j]);
  return f.finish(true);
}

// ---------------------------------------------------------------------------------------------
// Layer recovery dumps.

namespace {

bool open_recov(GmfFile& f, std::string_view name, int ndimn, int npoin, int ntet, Cols<const double> coord,
                const std::function<int(int)>& ref) {
  const std::string n = nm(name);
  kprintf("   %% Output %s Mesh ndimn=%d, mpoin=%d\n", n.c_str(), ndimn, npoin);
  std::fflush(stdout);
  if (!create(f, n, GetFilVer(npoin + 1, ntet, 0), 3)) return false;
  // One point beyond npoin is written, so `coord` must hold npoin + 1 columns. ref() is not called
  // for that point, which gets 0, because the mark arrays need not reach that far.
  GmfSetKwd(f.h(), GmfVertices, npoin + 1);
  for (int i = 1; i <= npoin + 1; ++i)
    GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), i <= npoin ? ref(i) : 0);
  return true;
}

// Writes nine edges: the triangle `a`, the triangle `u` and the three edges that join them. The
// modulo closes each triangle, as in 0-1, 1-2, 2-0. The caller opens the Edges keyword with nine
// lines for each prism.
void prism_edges(GmfFile& f, const int* a, const int* u) {
  for (int k = 0; k < 3; ++k) GmfSetLin(f.h(), GmfEdges, a[k], a[(k + 1) % 3], 0);
  for (int k = 0; k < 3; ++k) GmfSetLin(f.h(), GmfEdges, u[k], u[(k + 1) % 3], 0);
  for (int k = 0; k < 3; ++k) GmfSetLin(f.h(), GmfEdges, a[k], u[k], 0);
}

// The prisms over the listed faces of marked vertices, the top `nlay` map steps up.
void face_prisms(GmfFile& f, Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                 Vec1<const int> faces, int nlay) {
  // A face is drawn only when all three of its vertices have the mark 1. The map is followed for
  // drawn faces only, so it need not be valid at unmarked vertices.
  const auto drawn = [&](int j) {
    return marks[bface(1, j)] == 1 && marks[bface(2, j)] == 1 && marks[bface(3, j)] == 1;
  };
  int k = 0;
  for (int i = 1; i <= nface; ++i) {
    // Face numbers are printed zero-based, and for all listed faces, including those that are not
    // drawn.
    kprintf(" face %d \n", faces[i] - 1);
    k += drawn(faces[i]);
  }
  kprintf(" Nbredg %d \n", 9 * k);
  GmfSetKwd(f.h(), GmfEdges, 9 * k);
  for (int i = 1; i <= nface; ++i) {
    const int j = faces[i];
    if (!drawn(j)) continue;
    int a[3], u[3];
    for (int c = 0; c < 3; ++c) {
      a[c] = u[c] = bface(c + 1, j);
      // The map is applied nlay times, and at least once: with nlay 3 the top of vertex v is
      // map[map[map[v]]]. The prism joins the base straight to that top, and the levels between
      // are not drawn. Each vertex met on the way needs a valid map entry.
      for (int s = 0; s < (nlay > 1 ? nlay : 1); ++s) u[c] = map[u[c]];
    }
    prism_edges(f, a, u);
  }
}

// Body of the dumps that get their tetrahedra as vertex numbers instead of indices into a mesh.
// `tets` is a flat zero-based array of four numbers for each tetrahedron, and vertices carry their
// marks as references.
bool recov_given(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tets, int ntet,
                 Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface, Vec1<const int> faces) {
  GmfFile f;
  if (!open_recov(f, name, ndimn, npoin, ntet, coord, [&](int i) { return marks[i]; })) return false;
  GmfSetKwd(f.h(), GmfTetrahedra, ntet);
  for (int t = 0; t < ntet; ++t)
    GmfSetLin(f.h(), GmfTetrahedra, tets[4 * t], tets[4 * t + 1], tets[4 * t + 2], tets[4 * t + 3], 0);
  // A single tetrahedron is also printed to the log, with its vertex numbers as given.
  if (ntet == 1) kprintf(" tet %d %d %d %d\n", tets[0], tets[1], tets[2], tets[3]);
  face_prisms(f, bface, map, marks, nface, faces, 1);
  return f.finish(true);
}

// References give the zero-based position in the list. Vertex numbers go out with the sign they
// are stored with, so the listed tetrahedra must hold positive ones, whereas gmfwrtblrecov_ drops
// the sign.
void listed_as_stored(GmfFile& f, Cols<const int> intmat, int ntet, Vec1<const int> list) {
  GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
  for (int k = 1; k <= ntet; ++k) {
    const int t = list[k];
    GmfSetLin(f.h(), GmfTetrahedra, intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t), k - 1);
  }
}

}  // namespace

bool gmfwrtblrecov_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, Cols<const int> intmat,
                    const int* bottom, const int* top, int ntet, Vec1<const int> list) {
  GmfFile f;
  if (!open_recov(f, name, ndimn, npoin, ntet, coord, [](int) { return 0; })) return false;
  GmfSetKwd(f.h(), GmfTetrahedra, ntet > 0 ? ntet : 0);
  for (int k = 1; k <= ntet; ++k) {
    const int t = list[k];
    // A stored vertex number may carry a minus sign; abs() gives back the plain number that the
    // file needs.
    GmfSetLin(f.h(), GmfTetrahedra, std::abs(intmat(1, t)), std::abs(intmat(2, t)), std::abs(intmat(3, t)),
              std::abs(intmat(4, t)), 0);
  }
  // Exactly one prism is drawn, between the three vertices of `bottom` and the three of `top`,
  // hence nine edges.
  GmfSetKwd(f.h(), GmfEdges, 9);
  prism_edges(f, bottom, top);
  return f.finish(true);
}

bool gmfwrtblrecov2_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tet,
                     Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                     Vec1<const int> faces) {
  return recov_given(name, ndimn, npoin, coord, tet, 1, bface, map, marks, nface, faces);
}

bool gmfwrtblrecov22_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tets,
                      Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                      Vec1<const int> faces) {
  // `tets` must hold eight integers here, two tetrahedra one after the other.
  return recov_given(name, ndimn, npoin, coord, tets, 2, bface, map, marks, nface, faces);
}

bool gmfwrtblrecov23_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tets,
                      Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                      Vec1<const int> faces) {
  // Three tetrahedra are read, so `tets` must hold twelve integers.
  return recov_given(name, ndimn, npoin, coord, tets, 3, bface, map, marks, nface, faces);
}

bool gmfwrtblrecov2n_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, Cols<const int> intmat,
                      int ntet, Vec1<const int> list, Cols<const int> bface, int nlay, Vec1<const int> map,
                      Vec1<const int> marks, int nface, Vec1<const int> faces) {
  GmfFile f;
  if (!open_recov(f, name, ndimn, npoin, ntet, coord, [&](int i) { return marks[i]; })) return false;
  listed_as_stored(f, intmat, ntet, list);
  // The height of the prisms is passed on, so they can span several layers, where recov_given()
  // always draws one step.
  face_prisms(f, bface, map, marks, nface, faces, nlay);
  return f.finish(true);
}

// Writes the listed tetrahedra with the marks as vertex references and draws no prism edges.
bool gmfwrtblshell_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, Cols<const int> intmat,
                    int ntet, Vec1<const int> list, Vec1<const int> marks) {
  GmfFile f;
  if (!open_recov(f, name, ndimn, npoin, ntet, coord, [&](int i) { return marks[i]; })) return false;
  listed_as_stored(f, intmat, ntet, list);
  return f.finish(true);
}
