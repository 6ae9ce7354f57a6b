// Quadratic-surface and Gmsh conversions.
#include "meshio/am_inout_conv.hpp"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

using namespace inout;

namespace {

// Writes meshes, or chosen parts of them, as GMF or Gmsh files for a look or for a later step. The
// writers share a pattern: print the heading, create the file, then give each section its count
// followed by exactly that many lines, which is why many loops run twice with the same condition.
// Vertex numbers in a file are positions in its vertex section, so vertices, connectivity and
// solution lines must agree on one order. Arrays are indexed from 1, and a tetrahedron is live
// when its first vertex is positive.
constexpr const char* kHead = "  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d\n";

void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// Ends of edge k of a triangle (edge k opposite vertex k).
void edge_ends(Cols<const int> bface, int t, int k, int& a, int& b) {
  static constexpr int kEnds[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  a = bface(kEnds[k - 1][0], t);
  b = bface(kEnds[k - 1][1], t);
}

}  // namespace

// t x (v x t) equals v (t.t) - t (t.v), the part of v perpendicular to t times |t|^2; rescaling
// then makes the length of t irrelevant. For v = (1,0,1) and t = (0,0,1) it is (1,0,0), so out is
// (1.414,0,0) and 1 is returned. A v parallel to t leaves no direction and gives zeros.
double c_gettang(const double* v, const double* t, double* out) {
  double vt[3], w[3];
  cross(v, t, vt);
  cross(t, vt, w);
  const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) out[i] = lw > 0.0 ? w[i] * lv / lw : 0.0;
  return lw;
}

bool isPlaneSurface(int i, Vec1<const int> flags, Vec1<const int> map) {
  // Surface 1 has no entry in map, so map[i - 1] is read only from i = 2 on: i = 3 with map[2] = 7
  // tests flags[7].
  return i == 1 ? flags[1] == 1 : flags[map[i - 1]] == 1;
}

bool gmfwrtp2_(std::string_view name, int ndimn, int npoin, int nface, Cols<const double> coord,
               Vec1<const int> lpoib, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int,
               Cols<const int> bconi, Cols<const double> bconr) {
  const std::string n(trimmed(name));
  kprintf(kHead, n.c_str(), ndimn, npoin, 0, nface);
  std::vector<int> num(std::size_t(npoin) + 1, 0), order;
  for (int t = 1; t <= nface; ++t)
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, t);
      // 0 means not met yet. order lists the old numbers by first use and num is its inverse, so
      // triangles (7,4,9) and (4,7,2) give 7, 4, 9, 2 the numbers 1, 2, 3, 4.
      if (num[std::size_t(v)] == 0) {
        order.push_back(v);
        num[std::size_t(v)] = int(order.size());
      }
    }
  const int ns = int(order.size());
  kprintf(" Number of Surface points %d \n", ns);
  std::vector<int> node(3 * std::size_t(nface), 0);  // node of edge k of t at 3 (t - 1) + k - 1
  std::vector<double> pos;
  // A reference into node, where 0 means no node yet; placed nodes count from 1.
  const auto at = [&](int t, int k) -> int& { return node[3 * std::size_t(t - 1) + std::size_t(k - 1)]; };
  const auto place = [&](int a, int b) {
    const double* pa = coord.col(a);
    const double* pb = coord.col(b);
    double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]}, m[3];
    for (int i = 0; i < 3; ++i) m[i] = 0.5 * (pa[i] + pb[i]);
    const int ra = lpoib[a], rb = lpoib[b];
    // Both ends need a boundary record of type 2, whose normal gives a tangent to the surface;
    // otherwise the chord midpoint stays.
    if (ra > 0 && rb > 0 && bconi(4, ra) == 2 && bconi(4, rb) == 2) {
      double ta[3], tb[3];
      c_gettang(d, &bconr(3, ra), ta);
      c_gettang(d, &bconr(3, rb), tb);
      // The midpoint of the cubic with end tangents ta and tb is (pa + pb)/2 + (ta - tb)/8. For pa
      // = (0,0,0), pb = (2,0,0) and normals (-1,0,1) and (1,0,1), the tangents are (1.414,0,1.414)
      // and (1.414,0,-1.414), so the node rises from (1,0,0) to (1,0,0.354).
      for (int i = 0; i < 3; ++i) m[i] += (ta[i] - tb[i]) / 8.0;
    }
    pos.insert(pos.end(), m, m + 3);
    return int(pos.size() / 3);
  };
  for (int t = 1; t <= nface; ++t)
    for (int k = 1; k <= 3; ++k) {
      int a = 0, b = 0;
      edge_ends(bface, t, k, a, b);
      const int g = fsufa(k, t);
      if (g < 1) {  // an open or non-manifold edge: a node of its own
        if (at(t, k) == 0) at(t, k) = place(a, b);
        continue;
      }
      // Finds which edge of neighbour g is this one. The ends are compared both ways round,
      // because the neighbour may list them in the opposite order.
      int j = 0;
      for (int q = 1; q <= 3 && j == 0; ++q) {
        int c = 0, e = 0;
        edge_ends(bface, g, q, c, e);
        if ((c == a && e == b) || (c == b && e == a)) j = q;
      }
      if (j == 0) {
        kprintf("  ## ERROR: (INTERNAL) idxVoi %d \n", -1);
        kprintf("  Face %d %d %d edge %d [%d %d] \n", bface(1, t), bface(2, t), bface(3, t), k - 1, a, b);
        kline("   ---voi ");
        for (int q = 1; q <= 3; ++q) {
          const int h = fsufa(q, t);
          if (h >= 1) kprintf("   Face %d %d %d \n", bface(1, h), bface(2, h), bface(3, h));
          else kprintf("   Face %d %d %d \n", 0, 0, 0);
        }
        kline("   ---voi ");
        kprintf("  Face %d %d %d \n", bface(1, g), bface(2, g), bface(3, g));
        kprintf("  ## WARNING: %s NOT WRITTEN \n", n.c_str());
        // This return comes before create, so an inconsistent neighbour table leaves no partial
        // file.
        return false;
      }
      // Whichever triangle comes first places the node and stores it on both sides, so the edge
      // gets one node. If edge 2 of triangle 1 is edge 3 of triangle 5, entries 1 and 14 of node
      // receive the same number; when triangle 5 is visited, both are set and nothing happens.
      if (at(t, k) == 0 && at(g, j) == 0) at(t, k) = at(g, j) = place(a, b);
      else if (at(t, k) == 0) at(t, k) = at(g, j);
      else if (at(g, j) == 0) at(g, j) = at(t, k);
    }
  const int nn = int(pos.size() / 3);
  kprintf(" %d P2-Ver %d-P1 %d-P2 \n", nn, 0, nface);
  GmfFile f;
  std::fflush(stdout);
  if (!create(f, n, GetFilVer(npoin, 0, nface), 3)) return false;
  // The surface vertices go first and the edge nodes after them, so edge node i has the file
  // number ns + i.
  GmfSetKwd(f.h(), GmfVertices, ns + nn);
  for (int v : order) GmfSetLin(f.h(), GmfVertices, coord(1, v), coord(2, v), coord(3, v), 0);
  for (std::size_t i = 0; i < std::size_t(nn); ++i)
    GmfSetLin(f.h(), GmfVertices, pos[3 * i], pos[3 * i + 1], pos[3 * i + 2], 0);
  GmfSetKwd(f.h(), GmfTrianglesP2, nface);
  // After the three vertices the format expects the nodes of sides 1-2, 2-3 and 3-1. Edge k lies
  // opposite vertex k, so these are edges 3, 1 and 2.
  for (int t = 1; t <= nface; ++t)
    GmfSetLin(f.h(), GmfTrianglesP2, num[std::size_t(bface(1, t))], num[std::size_t(bface(2, t))],
              num[std::size_t(bface(3, t))], ns + at(t, 3), ns + at(t, 1), ns + at(t, 2), lfasu[t]);
  return f.finish(true);
}

bool gmfwrtmshgeogmsh_(int, std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                       int, Cols<const int> intmat, int, Cols<const int> bface, int, Vec1<const int> lfasu, int, int, int,
                       int, Vec1<const int> coltet) {
  std::string ending;
  std::string n = gmf_mesh_base(trimmed(name), &ending);
  // A name such as "wing.meshb" becomes "wing.msh"; one without a mesh ending is used as given.
  if (!ending.empty()) n += ".msh";
  kprintf(kHead, n.c_str(), ndimn, npoin, nelem, nface);
  std::fflush(stdout);
  std::FILE* f = open_text(n, "w+");
  if (f == nullptr) return false;
  std::fprintf(f, "$MeshFormat\n");
  std::fprintf(f, " 2.0 0  %ld\n", 8L);
  std::fprintf(f, "$EndMeshFormat\n$Nodes\n%d\n", npoin);
  for (int i = 1; i <= npoin; ++i) std::fprintf(f, "%d %lg %lg %lg\n", i, coord(1, i), coord(2, i), coord(3, i));
  std::fprintf(f, "$EndNodes\n$Elements\n%d\n", nelem + nface);
  // In Gmsh, type 4 is a tetrahedron and type 2 a triangle, and the next 2 announces two tags, 0
  // and the reference. Triangles continue the numbering at nelem + 1, since both kinds share one
  // element section.
  for (int k = 1; k <= nelem; ++k)
    std::fprintf(f, "%d 4 2 0 %d  %d %d %d %d\n", k, coltet[k], intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k));
  for (int t = 1; t <= nface; ++t)
    std::fprintf(f, "%d 2 2 0 %d  %d %d %d \n", nelem + t, lfasu[t], bface(1, t), bface(2, t), bface(3, t));
  std::fprintf(f, "$EndElements\n");
  return finish_text(f, n);
}

// ---------------------------------------------------------------------------------------------
// Kept parts of a boundary-layer mesh.

namespace {

void kept_vertices(GmfFile& f, int npoin, int nkept, Cols<const double> coord, Vec1<const int> renum) {
  // nkept must equal the number of nonzero entries in renum, and these must increase with i,
  // because vertices are written in old order. With renum = 0, 1, 0, 2, vertices 2 and 4 go out as
  // 1 and 2 with references 2 and 4. mergblmesh_ glues the parts by matching such references.
  GmfSetKwd(f.h(), GmfVertices, nkept);
  for (int i = 1; i <= npoin; ++i)
    if (renum[i] != 0) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), i);
}

// One solution field over the vertices `each` visits (each(fn) calls fn(old number) in order).
template <class E, class V>
bool part_sol(const char* file, int ver, int n, int type, E each, V vals) {
  GmfFile f;
  if (!create(f, file, ver, 3)) return false;
  GmfSetKwd(f.h(), GmfSolAtVertices, n, 1, &type);
  each([&](int i) {
    // Six values hold a symmetric 3 x 3 metric; for a scalar field vals fills only the first and
    // GmfSetLin reads only that one.
    double line[6];
    vals(i, line);
    GmfSetLin(f.h(), GmfSolAtVertices, line);
  });
  return f.finish(true);
}

void metric_line(Cols<const double> met, int i, double* line) { kernel_to_file(met.col(i), line); }

}  // namespace

bool gmfwrtblmshpart1_(std::string_view name, int ndimn, int npoin, int nkept, int nelem, int nface,
                       Cols<const double> coord, Vec1<const int> renum, Vec1<const double> scalar,
                       Cols<const int> intmat, int, Vec1<const int> tetrefs, Cols<const int> tris, int,
                       Vec1<const int> trirefs, Cols<const double> met) {
  const std::string n(trimmed(name));
  kprintf(kHead, n.c_str(), ndimn, npoin, nelem, nface);
  std::fflush(stdout);
  const int ver = GetFilVer(npoin, nelem, nface);
  {
    GmfFile f;
    if (!create(f, n, ver, 3)) return false;
    kept_vertices(f, npoin, nkept, coord, renum);
    // The count must be known before the section opens, so live tetrahedra are counted first and
    // written in a second pass with the same test.
    int live = 0;
    for (int k = 1; k <= nelem; ++k) live += intmat(1, k) > 0;
    GmfSetKwd(f.h(), GmfTetrahedra, live);
    for (int k = 1; k <= nelem; ++k)
      if (intmat(1, k) > 0)
        GmfSetLin(f.h(), GmfTetrahedra, renum[intmat(1, k)], renum[intmat(2, k)], renum[intmat(3, k)],
                  renum[intmat(4, k)], tetrefs[k]);
    GmfSetKwd(f.h(), GmfTriangles, nface);
    // Every triangle is written, so its vertices must all be kept: one that is not would go out as
    // vertex 0.
    for (int t = 1; t <= nface; ++t)
      GmfSetLin(f.h(), GmfTriangles, renum[tris(1, t)], renum[tris(2, t)], renum[tris(3, t)], trirefs[t]);
    if (!f.finish(true)) return false;
  }
  // Visits vertices in the same order as kept_vertices, which makes line j of each solution file
  // belong to vertex j of the mesh.
  const auto kept = [&](auto fn) {
    for (int i = 1; i <= npoin; ++i)
      if (renum[i] != 0) fn(i);
  };
  if (!part_sol("blmesh.part1.met.solb", ver, nkept, GmfSymMat, kept,
                [&](int i, double* l) { metric_line(met, i, l); }))
    return false;
  // mergblmesh_ reads this file back and truncates the scalars to its integer labels. It is not
  // written when the metric file before it failed.
  return part_sol("blmesh.part1.solb", ver, nkept, GmfSca, kept, [&](int i, double* l) { l[0] = scalar[i]; });
}

bool gmfwrtblmshpart12_(std::string_view name, int ndimn, int npoin, int nkept, int nelem, int nelem0, int nface,
                        int nface0, Cols<const double> coord, Vec1<const int> renum, Cols<const int> intmat, int,
                        Vec1<const int> tetrefs, Cols<const int> tris, int, Vec1<const int> trirefs,
                        Vec1<const int> rflags, int offset) {
  const std::string n(trimmed(name));
  kprintf("%% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d\n", n.c_str(), ndimn, npoin, nelem, nface);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, GetFilVer(npoin, nelem, nface), 3)) return false;
  kept_vertices(f, npoin, nkept, coord, renum);
  // Tetrahedra up to nelem0 are left out even when live; for nelem0 = 500 the first candidate is
  // 501.
  const auto tet = [&](int k) { return k > nelem0 && intmat(1, k) > 0; };
  int c = 0;
  for (int k = 1; k <= nelem; ++k) c += tet(k);
  GmfSetKwd(f.h(), GmfTetrahedra, c);
  for (int k = 1; k <= nelem; ++k)
    if (tet(k))
      GmfSetLin(f.h(), GmfTetrahedra, renum[intmat(1, k)], renum[intmat(2, k)], renum[intmat(3, k)],
                renum[intmat(4, k)], tetrefs[k]);
  // Triangles above nface0 need no flag, so the reference is tested against 1 and used as an index
  // into rflags only for the older ones.
  const auto tri = [&](int t) {
    return tris(1, t) > 0 && (t > nface0 || (trirefs[t] >= 1 && rflags[trirefs[t]] == 1));
  };
  c = 0;
  for (int t = 1; t <= nface; ++t) c += tri(t);
  GmfSetKwd(f.h(), GmfTriangles, c);
  for (int t = 1; t <= nface; ++t) {
    if (!tri(t)) continue;
    int e = trirefs[t];
    // With offset = 1000, reference 1007 is written as 7 unless rflags[7] is 1, in which case it
    // stays 1007. The test e - offset >= 1 keeps the index inside rflags, which starts at 1, so a
    // reference equal to offset is unchanged.
    if (e >= offset && e - offset >= 1 && rflags[e - offset] != 1) e -= offset;
    GmfSetLin(f.h(), GmfTriangles, renum[tris(1, t)], renum[tris(2, t)], renum[tris(3, t)], e);
  }
  return f.finish(true);
}

bool gmfwrtblmshpart2_(std::string_view name, int ndimn, int npoin, int nkept, int nface, int,
                       Cols<const double> coord, Vec1<const int> renum, Vec1<const int> vlist, int,
                       Cols<const int> tris, Vec1<const int> trirefs, Vec1<const int> tflags, Cols<const double> met) {
  const std::string n(trimmed(name));
  kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d,  mface=%d\n", n.c_str(), ndimn, npoin, nface);
  std::fflush(stdout);
  const int ver = GetFilVer(npoin, 0, nface);
  {
    GmfFile f;
    if (!create(f, n, ver, 3)) return false;
    GmfSetKwd(f.h(), GmfVertices, nkept);
    // Written in list order, so renum[vlist[k]] must be k for the triangles below to name the
    // right vertices.
    for (int k = 1; k <= nkept; ++k) {
      const int u = vlist[k];
      GmfSetLin(f.h(), GmfVertices, coord(1, u), coord(2, u), coord(3, u), u);
    }
    int c = 0;
    for (int t = 1; t <= nface; ++t) c += tflags[t] != 0;
    GmfSetKwd(f.h(), GmfTriangles, c);
    for (int t = 1; t <= nface; ++t)
      if (tflags[t] != 0)
        GmfSetLin(f.h(), GmfTriangles, renum[tris(1, t)], renum[tris(2, t)], renum[tris(3, t)], trirefs[t]);
    if (!f.finish(true)) return false;
  }
  // The same list order as the vertex section, so that each metric lands on its own vertex.
  const auto listed = [&](auto fn) {
    for (int k = 1; k <= nkept; ++k) fn(vlist[k]);
  };
  return part_sol("blmesh.part2.solb", ver, nkept, GmfSymMat, listed,
                  [&](int i, double* l) { metric_line(met, i, l); });
}

namespace {

// Tetrahedra that are live and kept (keep(k)), vertices through map(v), reference 0.
template <class Keep, class Map>
void put_kept_tets(GmfFile& f, int nelem, Cols<const int> intmat, Keep keep, Map map) {
  // keep is asked twice per live tetrahedron and must answer alike both times, or the count would
  // not match the lines. It is not asked about dead ones.
  int n = 0;
  for (int k = 1; k <= nelem; ++k) n += intmat(1, k) > 0 && keep(k);
  GmfSetKwd(f.h(), GmfTetrahedra, n);
  for (int k = 1; k <= nelem; ++k)
    if (intmat(1, k) > 0 && keep(k))
      GmfSetLin(f.h(), GmfTetrahedra, map(intmat(1, k)), map(intmat(2, k)), map(intmat(3, k)), map(intmat(4, k)), 0);
}

// Edges of reference 0 through map(v), only when there is one.
template <class Map>
void put_plain_edges(GmfFile& f, const std::vector<SurfaceEdge>& edges, Map map) {
  if (edges.empty()) return;
  GmfSetKwd(f.h(), GmfEdges, (long long)edges.size());
  for (const SurfaceEdge& e : edges) GmfSetLin(f.h(), GmfEdges, map(e.a), map(e.b), 0);
}

// Common body of gmfwrtmshloc_ and gmfwrtmshloc2_, which differ only in keep. All vertices are
// written, so old numbers stay valid and `same` needs no renumbering table.
template <class Keep>
bool write_local(std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface, Cols<const double> coord,
                 Cols<const int> intmat, Cols<const int> esuel, Keep keep, Cols<const int> bface,
                 Cols<const int> fsufa, Vec1<const int> lfasu) {
  const std::string n(trimmed(name));
  kprintf(kHead, n.c_str(), ndimn, npoin, nelem, nface);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, GetFilVer(npoin, nelem, nface), 3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  const auto same = [](int v) { return v; };
  if (nelem >= 1) {
    put_kept_tets(f, nelem, intmat, keep, same);
    // The first walk has an empty action and serves for its count alone; the second writes the
    // same faces.
    GmfSetKwd(f.h(), GmfTriangles, each_live_boundary_face(nelem, intmat, esuel, keep, [](int) {}));
    each_live_boundary_face(nelem, intmat, esuel, keep, [&](int t) {
      GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
    });
  } else if (nface >= 1) {
    put_triangles(f, nface, bface, lfasu);
  }
  if (nface > 0) put_plain_edges(f, surface_edges(nface, bface, fsufa, lfasu, [](int) { return true; }), same);
  GmfSetKwd(f.h(), GmfCorners, npoin - nold);
  // The new vertices are marked as corners to make them stand out: nold = 100 and npoin = 103 give
  // corners 101, 102 and 103.
  for (int i = nold + 1; i <= npoin; ++i) GmfSetLin(f.h(), GmfCorners, i);
  return f.finish(true);
}

}  // namespace

bool gmfwrtmshloc_(std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface,
                   Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                   Cols<const int> fsufa, Vec1<const int> lfasu) {
  // Clamping keeps the corner count between 0 and npoin: a negative nold marks every vertex, one
  // above npoin marks none.
  return write_local(name, ndimn, npoin, std::clamp(nold, 0, npoin), nelem, nface, coord, intmat, esuel,
                     [](int) { return true; }, bface, fsufa, lfasu);
}

bool gmfwrtmshloc2_(std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface,
                    Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> mask,
                    Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu) {
  // Only tetrahedra with mask 0 pass, and the same test drives the boundary faces, so these
  // enclose the selected tetrahedra rather than the whole mesh.
  return write_local(name, ndimn, npoin, std::clamp(nold, 0, npoin), nelem, nface, coord, intmat, esuel,
                     [&](int k) { return mask[k] == 0; }, bface, fsufa, lfasu);
}

bool gmfwrtmshtas_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                   Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi, int) {
  const std::string n(trimmed(name));
  kprintf(kHead, n.c_str(), ndimn, npoin, nelem, nface);
  std::fflush(stdout);
  // New numbers of the vertices of the live tetrahedra, in increasing old order.
  std::vector<int> renum(std::size_t(std::max(npoin, 0)) + 1, 0);
  // Entries are first used as marks, then the loop below turns each mark into a running number. If
  // the live tetrahedra use vertices 1, 3, 4 and 6, these become 1, 2, 3 and 4, while 2 and 5 stay
  // 0, which from here on means not kept.
  for (int k = 1; k <= nelem; ++k)
    if (intmat(1, k) > 0)
      for (int j = 1; j <= 4; ++j) renum[std::size_t(intmat(j, k))] = 1;
  int m = 0;
  for (int i = 1; i <= npoin; ++i)
    if (renum[std::size_t(i)] != 0) renum[std::size_t(i)] = ++m;
  const auto to_new = [&](int v) { return renum[std::size_t(v)]; };
  GmfFile f;
  if (!create(f, n, GetFilVer(npoin, nelem, nface), 3)) return false;
  GmfSetKwd(f.h(), GmfVertices, m);
  for (int i = 1; i <= npoin; ++i)
    if (renum[std::size_t(i)] != 0) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
  // Records which triangles really went out, so that the edges further down are taken from those
  // alone and name only kept vertices.
  std::vector<char> written(std::size_t(std::max(nface, 0)) + 1, 0);
  const auto all = [](int) { return true; };
  if (nelem >= 1) {
    put_kept_tets(f, nelem, intmat, all, to_new);
    GmfSetKwd(f.h(), GmfTriangles, each_live_boundary_face(nelem, intmat, esuel, all, [](int) {}));
    each_live_boundary_face(nelem, intmat, esuel, all, [&](int t) {
      GmfSetLin(f.h(), GmfTriangles, to_new(bface(1, t)), to_new(bface(2, t)), to_new(bface(3, t)), lfasu[t]);
      written[std::size_t(t)] = 1;
    });
  } else if (nface >= 1) {
    put_triangles(f, nface, bface, lfasu);
  }
  if (nface > 0)
    put_plain_edges(f, surface_edges(nface, bface, fsufa, lfasu, [&](int t) { return written[std::size_t(t)] != 0; }),
                    to_new);
  // Corners (type 0) and line points (type 1) among the kept vertices, each only when there is one.
  for (const auto& [kwd, type] : {std::pair{GmfCorners, 0}, std::pair{GmfRequiredVertices, 1}}) {
    int c = 0;
    // Row 4 of bconi is the type and row 1 the vertex. Points whose vertex was not kept have new
    // number 0 and are skipped in the count and in the writing alike.
    for (int r = 1; r <= nboun; ++r) c += bconi(4, r) == type && to_new(bconi(1, r)) != 0;
    if (c == 0) continue;
    GmfSetKwd(f.h(), kwd, c);
    for (int r = 1; r <= nboun; ++r)
      if (bconi(4, r) == type && to_new(bconi(1, r)) != 0) GmfSetLin(f.h(), kwd, to_new(bconi(1, r)));
  }
  return f.finish(true);
}

namespace {
// Set from outside through register_face_rings, which lets this code call the collector without
// depending on the library that provides it. Atomic, so registering while another thread reads the
// pointer is well defined.
std::atomic<FaceRingsFn> face_rings{nullptr};
}  // namespace

void register_face_rings(FaceRingsFn fn) { face_rings.store(fn); }

bool gmfwrtdebugsurf_(int, std::string_view name, int ndimn, int npoin, int nface, Cols<const double> coord,
                      Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nlevel, int start) {
  const std::string n(trimmed(name));
  kprintf(kHead, n.c_str(), ndimn, npoin, 0, nface);
  std::fflush(stdout);
  // Loaded once, so the pointer tested for null is the one called later even if the registration
  // changes meanwhile.
  const FaceRingsFn rings = face_rings.load();
  if (rings == nullptr) {
    kprintf("  ## WARNING: %s NOT WRITTEN: NO TRIANGLE RING COLLECTOR REGISTERED \n", n.c_str());
    return false;
  }
  // start is checked only when there are triangles; an empty surface skips the collector and still
  // yields a file with its vertices.
  if (nface > 0 && (start < 1 || start > nface)) {
    kprintf("  ## WARNING: %s NOT WRITTEN: START TRIANGLE %d OUTSIDE 1..%d \n", n.c_str(), start, nface);
    return false;
  }
  std::vector<int> list(std::size_t(std::max(nface, 0)) + 1, 0);
  std::vector<char> near(std::size_t(std::max(nface, 0)) + 1, 0);
  int count = 0, status = 0;
  if (nface > 0) rings(bface, fsufa, start, nlevel, nface, count, Vec1<int>(list.data()), status);
  const Vec1<const int> found(list.data());
  // Turns the list into one flag per triangle, so the writing loop needs no search.
  for (int j = 1; j <= count; ++j) near[std::size_t(found[j])] = 1;
  kprintf(". number of faces printed %d nlevel = %d ierro = %d \n", count, nlevel, status);
  GmfFile f;
  if (!create(f, n, GetFilVer(npoin, 0, nface), 3)) return false;
  put_vertices(f, npoin, coord, [](int) { return 0; });
  if (nface > 0) {
    GmfSetKwd(f.h(), GmfTriangles, nface);
    // Triangles outside the rings are written too, with first vertex 0, so the count stays nface
    // and triangle t of the file is still triangle t of the mesh.
    for (int t = 1; t <= nface; ++t)
      GmfSetLin(f.h(), GmfTriangles, near[std::size_t(t)] != 0 ? bface(1, t) : 0, bface(2, t), bface(3, t), lfasu[t]);
  }
  return f.finish(true);
}
