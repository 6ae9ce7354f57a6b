// High-order nodes of the triangles of a meshed CAD face and the renumbering of a turned triangle.
#include "driver/vardoa_cadpk.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_cadho.hpp"
#include "cad/vardoa_cubicsupport.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_linqm.hpp"
#include "highorder/qwk_nodes.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"
#include "xov/xov_types.hpp"

namespace {

// Each row holds a node's three barycentric exponents. At degree 1 the nodes are the vertices
// themselves, so the table is the identity.
constexpr int kP1Ordering[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The node-order table of the degree-k triangle (k = 1 to 10), null above.
const int* tri_ordering(int k) { return k == 1 ? kP1Ordering : xov_NodeOrdering(2, k); }

}  // namespace

// Row e of lnoed lists the nodes along triangle edge e: its two vertices first, then its k-1 inner
// nodes, numbered from 4 on, edge after edge. For k = 3 the rows are 1 2 4 5, then 2 3 6 7, then 3
// 1 8 9. am_setmeshpk_ relies on the same ends-first order when it reads refedge from its third
// point on.
void am_inithogeom_(int k, double* refedge, double* reftri, int* lnoed) {
  qwk_CreatePkGeometry(1, k, refedge);
  qwk_CreatePkGeometry(2, k, reftri);
  const int v[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  for (int e = 0; e < 3; ++e) {
    int* row = lnoed + std::size_t(e) * (k + 1);
    row[0] = v[e][0];
    row[1] = v[e][1];
    for (int i = 1; i < k; ++i) row[1 + i] = 3 + e * (k - 1) + i;
  }
}

// Each node is carried over by its exponents, not its number, so the routine works for every
// degree the ordering table covers. dst and src must be distinct arrays, since entries are written
// while others are still to be read. At degree 1 or below dst is left untouched.
void am_fliphoface_(int k, int code, int* dst, const int* src) {
  if (k <= 1) return;
  const int* ord = tri_ordering(k);
  if (!ord || code < 1 || code > 3) {
    kprintf("  ## ERROR: AM_FLIPHOFACE: INVALID DEGREE %d OR EDGE CODE %d \n", k, code);
    vardoa_internalexit_();
  }
  // The largest accepted degree is 10, which gives 11 * 12 / 2 = 66 nodes, exactly the size of
  // node_at.
  const int nn = (k + 1) * (k + 2) / 2;
  // node (from 0) of every position of the position order
  int node_at[66];
  for (int j = 0; j < nn; ++j) node_at[posTri(k, ord[3 * j], ord[3 * j + 1], ord[3 * j + 2])] = j;
  // exchanging the vertices of edge `code` exchanges the two exponents other than entry `code`
  const int i1 = code % 3, i2 = (code + 1) % 3;
  // The lists leave out the three vertices, hence the start at 3 and the shift by 3 on both sides.
  // Here edge `code` is the one opposite vertex `code`, unlike the rows of lnoed. For k = 2 and
  // code 1, the node of exponents (1,1,0) goes to the slot of (1,0,1), and the node of (0,1,1)
  // stays.
  for (int j = 3; j < nn; ++j) {
    int b[3] = {ord[3 * j], ord[3 * j + 1], ord[3 * j + 2]};
    std::swap(b[i1], b[i2]);
    dst[node_at[posTri(k, b[0], b[1], b[2])] - 3] = src[j - 3];
  }
}

// Edge nodes are created once per mesh edge and then shared by the triangles on both sides;
// interior nodes follow, one triangle at a time. ierr is 1 for lack of room, 2 when a node cannot
// be placed on the face, 3 when the edge list cannot be built. With 1 or 3 no node has been added;
// with 2 those placed before the failure remain counted in np and npb.
void am_curvetripk_(msh* mesh, msh* cad, int k, int mpoin, int mbpoi, int& np, int& npb, int ntri, Cols<double> coord,
                    Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<const int> tri, Cols<int> ho, int face,
                    int& ierr) {
  ierr = 0;
  if (k < 2) return;
  // the face's edges, each once (smaller vertex first)
  const int medge = 3 * ntri + 8;
  // Three edges per triangle bound the edge count even when no two triangles share one, so medge
  // cannot be too small for ntri triangles.
  std::vector<int> ledge(2 * (std::size_t(medge) + 1)), lelem(std::size_t(medge) + 1), head(std::size_t(np) + 1);
  int nedge = 0, eerr = 0;
  getedge3_elf_(np, ntri, 0, medge, nedge, tri, Cols<const int>(nullptr, 4), Cols<int>(ledge.data(), 2),
                Vec1<int>(lelem.data()), Vec1<int>(head.data()), eerr);
  if (eerr != 0) {
    ierr = 3;
    return;
  }
  // Two triangles sharing an edge at k = 3 have 4 vertices and 5 edges, so need = 4 + 2 * 5 + 2 *
  // 1 = 16. Dropped triangles are counted too, which makes this an upper bound. Each new node
  // takes one boundary record as well, so npb grows by the same amount as np.
  const long long need = np + (long long)(k - 1) * nedge + (long long)ntri * (k - 1) * (k - 2) / 2;
  const long long needb = npb + (need - np);
  if (mpoin < need || mbpoi < needb) {
    kprint("  ## ERROR: AM_CURVETRIPK: NOT ENOUGH POINTS MPOIN ", mpoin);
    kprint("  NEEDED ", need);
    ierr = 1;
    return;
  }
  kline("  Creating HO nodes on the patch");
  const Cols<const int> ed(ledge.data(), 2);
  const int ne = k - 1, nho = (k + 1) * (k + 2) / 2 - 3;
  // The cast to unsigned keeps a negative b from spilling sign bits into the half that holds a.
  // The pair is ordered, so callers pass the smaller vertex first.
  auto key = [](int a, int b) { return (static_cast<long long>(a) << 32) | static_cast<unsigned>(b); };
  std::unordered_map<long long, int> edge_of;
  edge_of.reserve(std::size_t(nedge) * 2);
  std::vector<int> first(std::size_t(nedge) + 1);  // the first node of each edge, in order from its smaller vertex
  // There is no test for a missing record: every vertex of a live triangle must have a boundary
  // record whose first two reals are its (u,v) on this face.
  auto uv_of = [&](int p) { return bconr.col(lpoib[p]); };
  // a new node at face parameters (u, v), its records from those of vertex `from`
  auto add_node = [&](const double* uv, int from, int type) {
    double xyz[3] = {0, 0, 0};
    // Preset to failure, so a call that leaves it unset is not taken for a success. The counters
    // move only after this test, so a refused node leaves no half-made record.
    int32_t e = 1;
    am_getxyzfromcaduv_(cad, face, xyz, uv, e);
    if (e != 0) return false;
    const int p = ++np, b = ++npb, rb = lpoib[from];
    for (int c = 1; c <= 3; ++c) coord(c, p) = xyz[c - 1];
    // The vertex's record is copied first and the node's own entries are written over it, so this
    // order matters. Reals 3 to 5 stay those of the vertex.
    for (int c = 2; c <= 6; ++c) bconi(c, b) = bconi(c, rb);
    for (int c = 1; c <= 5; ++c) bconr(c, b) = bconr(c, rb);
    bconi(1, b) = p;
    if (type > 0) bconi(4, b) = type;
    bconr(1, b) = uv[0], bconr(2, b) = uv[1];
    lpoib[p] = b;
    return true;
  };
  auto failed = [&] {
    kprint("  ## ERROR: AM_CURVETRIPK: HIGH-ORDER NODES NOT PLACED ON FACE ", face);
    ierr = 2;
  };
  // Five reals per node, (u,v) first. The room covers all nodes of a triangle beyond its vertices,
  // because the interior call is read from position 3 * ne on; the edge call is read from the
  // first ne positions only.
  std::vector<double> nodes(5 * std::size_t(nho));
  for (int e = 1; e <= nedge; ++e) {
    const int a = ed(1, e), b = ed(2, e);
    edge_of.emplace(key(a, b), e);
    int perr = 0;
    cad_projedgehonodes_(cad, k, 1, face, uv_of(a), uv_of(b), nodes.data(), perr);
    if (perr != 0) return failed();
    int found = 0, type = 0;
    glofndhashefr_(mesh, a, b, found, type);
    if (found == 0) kline(" ** internal : invalid edge ");
    // Type 1 marks a node on a line, 2 a node inside the surface. An edge absent from the table
    // gives 0, which makes add_node keep the type copied from vertex a.
    const int t = found == 0 ? 0 : type == 1 ? 1 : 2;
    // The nodes of an edge get consecutive numbers, so the first one is enough to find the others.
    first[std::size_t(e)] = np + 1;
    for (int i = 0; i < ne; ++i)
      if (!add_node(&nodes[5 * std::size_t(i)], a, t)) return failed();
  }
  // each triangle's edge slots from the edge's nodes, reversed when it runs from the larger vertex
  constexpr int kEdge[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  for (int f = 1; f <= ntri; ++f) {
    if (tri(1, f) <= 0) continue;
    for (int s = 0; s < 3; ++s) {
      const int a = tri(kEdge[s][0], f), b = tri(kEdge[s][1], f);
      const auto it = edge_of.find(key(std::min(a, b), std::max(a, b)));
      if (it == edge_of.end()) {
        kprint(" ** internal : error in the ho edge to tri database", s + 1, f);
        continue;
      }
      const int n0 = first[std::size_t(it->second)];
      // If edge (4, 9) has nodes 20 and 21 at k = 3, the triangle running 4 to 9 stores 20, 21 and
      // its neighbour running 9 to 4 stores 21, 20.
      for (int i = 0; i < ne; ++i) ho(s * ne + i + 1, f) = a < b ? n0 + i : n0 + ne - 1 - i;
    }
  }
  // interior nodes
  if (k < 3) return;
  for (int f = 1; f <= ntri; ++f) {
    if (tri(1, f) <= 0) continue;
    int perr = 0;
    cad_projsurfhonodes_(cad, k, face, uv_of(tri(1, f)), uv_of(tri(2, f)), uv_of(tri(3, f)), nodes.data(), perr);
    if (perr != 0) return failed();
    for (int i = 3 * ne; i < nho; ++i) {
      if (!add_node(&nodes[5 * std::size_t(i)], tri(1, f), 2)) return failed();
      ho(i + 1, f) = np;
    }
  }
}

// Works in two stages: each line of the mesh is walked as a whole and its edges receive nodes in
// hoedge, then those nodes are copied into the slots of the triangles on them. In hoedge and ho a
// 0 means unset, so both must hold 0 where nothing has been placed. ierr becomes 1 for lack of
// room, either before any work or after the line nodes are already added.
void am_setmeshpk_(msh* cad, int k, int mpoin, int mbpoi, int& np, int& npb, int ntri, int nedgel,
                   Cols<double> coord, Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<const int> tri,
                   Cols<int> ho, Cols<const int> ledge, Cols<int> hoedge, Vec1<const int> ledgcad, int& stamp,
                   int& ierr) {
  ierr = 0;
  if (k < 2 || nedgel < 0) return;
  const int ne = k - 1;
  const long long needl = (long long)ne * nedgel;
  if (mpoin < np + needl || mbpoi < npb + needl) {
    kprint("  ## ERROR: AM_SETMESHPK: NOT ENOUGH POINTS MPOIN ", mpoin);
    kprint("  NEEDED ", np + needl);
    ierr = 1;
    return;
  }
  ++stamp;
  std::vector<double> refedge(2 * std::size_t(k + 1)), reftri(3 * std::size_t((k + 1) * (k + 2) / 2));
  std::vector<int> lnoed(3 * std::size_t(k + 1));
  am_inithogeom_(k, refedge.data(), reftri.data(), lnoed.data());
  // a new line node at x with CAD parameter t, its records from those of vertex `from`
  auto add_node = [&](const double* x, double t, int from, int iline) {
    // Unlike the face version, this one takes the position as given and evaluates nothing. Real 1
    // holds the CAD edge parameter here, not u, and integer 5 the CAD edge number. A vertex
    // without a record passes on zeros.
    const int p = ++np, b = ++npb, rb = lpoib[from];
    for (int c = 1; c <= 3; ++c) coord(c, p) = x[c - 1];
    for (int c = 2; c <= 6; ++c) bconi(c, b) = rb > 0 ? bconi(c, rb) : 0;
    for (int c = 1; c <= 5; ++c) bconr(c, b) = rb > 0 ? bconr(c, rb) : 0.0;
    bconi(1, b) = p, bconi(4, b) = 1, bconi(5, b) = iline;
    bconr(1, b) = t;
    lpoib[p] = b;
    return p;
  };
  auto param = [&](int p) { return lpoib[p] > 0 ? bconr(1, lpoib[p]) : 0.0; };
  std::vector<int> emark(std::size_t(nedgel) + 1, 0), prow(std::size_t(np) + 1, 0), list;
  std::vector<double> tpar, tang;
  // A line of m edges lists m + 1 points, and a closed one repeats its first vertex at the end, so
  // nedgel + 1 entries are enough.
  const int mlinp = nedgel + 1;
  list.assign(std::size_t(mlinp) + 1, 0);
  const Vec1<int> linp(list.data()), em(emark.data()), pr(prow.data());
  const int s2 = stamp;
  // The first pass starts only from edges whose entry 3 or 4 is below 1. What is still unstamped,
  // such as a loop whose edges have both entries set, waits for the second pass.
  for (int pass = 0; pass < 2; ++pass)
    for (int e0 = 1; e0 <= nedgel; ++e0) {
      if (em[e0] == s2) continue;
      if (pass == 0 && ledge(3, e0) >= 1 && ledge(4, e0) >= 1) continue;
      int n = 0, iclos = 0;
      am_getline2_(nedgel, ledge, s2, em, e0, mlinp, n, linp, pr, iclos);
      if (n > mlinp || n < 2) {
        kprint("  ## ERROR: AM_SETMESHPK: INVALID LINE OF ", n, " POINTS FROM LINE EDGE ", e0);
        vardoa_internalexit_();
      }
      const int iline = ledgcad[e0];
      if (n == 2) {
        // a single edge: its nodes on the straight segment from its first vertex
        const int a = ledge(1, e0), b = ledge(2, e0);
        // refedge begins with the two ends of the edge, so inner node i is its point i + 1 counted
        // from 0. At k = 2 the one node is the midpoint, in space and in parameter.
        for (int i = 1; i <= ne; ++i) {
          const double la = refedge[2 * std::size_t(i + 1)], lb = refedge[2 * std::size_t(i + 1) + 1];
          double x[3];
          for (int c = 1; c <= 3; ++c) x[c - 1] = la * coord(c, a) + lb * coord(c, b);
          hoedge(i, e0) = add_node(x, la * param(a) + lb * param(b), a, iline);
        }
        continue;
      }
      // the parameters of the line's vertices, its two ends on the CAD edge
      tpar.assign(std::size_t(n) + 1, 0.0);
      tang.assign(3 * (std::size_t(n) + 1), 0.0);
      for (int i = 1; i <= n; ++i) tpar[std::size_t(i)] = param(linp[i]);
      const int f = linp[1], l = linp[n];
      // On a closed line both ends are the same vertex with one stored parameter, so their
      // difference gives no direction. With more than three points, the second and third are both
      // inner vertices and show which way the parameter runs.
      double tdir[2] = {tpar[1], tpar[std::size_t(n)]};
      if (n > 3) tdir[0] = tpar[2], tdir[1] = tpar[3];
      double xf[3], xl[3];
      for (int c = 1; c <= 3; ++c) xf[c - 1] = coord(c, f), xl[c - 1] = coord(c, l);
      int32_t uerr = 0;
      double t1 = tpar[1], t2 = tpar[std::size_t(n)];
      cad_uendpoints_(cad, iline, xf, t1, xl, t2, tdir, uerr);
      if (uerr == 0) {
        tpar[1] = t1, tpar[std::size_t(n)] = t2;
        if (lpoib[f] > 0) bconr(1, lpoib[f]) = t1, bconi(5, lpoib[f]) = iline;
        // One record cannot hold both end parameters of a closed line. The shared vertex keeps t1,
        // while tpar keeps both values for the interpolation below.
        if (lpoib[l] > 0 && l != f) bconr(1, lpoib[l]) = t2, bconi(5, lpoib[l]) = iline;
      }
      // unit tangents, a vanishing one replaced by a discrete one
      const Cols<const double> cc(coord.data(), 3);
      for (int i = 1; i <= n; ++i) {
        double* T = &tang[3 * std::size_t(i)];
        int32_t terr = 0;
        cad_getedgetangent_(cad, iline, tpar[std::size_t(i)], T, terr);
        // The bound is on the squared length, so a tangent shorter than 1e-6 counts as vanishing.
        if (terr == 0 && dot3(T, T) > 1e-12) continue;
        T[0] = T[1] = T[2] = 0.0;
        double ta[3], tm[3], tb[3];
        int qerr = 0;
        // Lines of two points were handled above, so three points are available at either end. If
        // the fit fails the tangent stays zero, and the cubic below then has its control point on
        // the vertex itself.
        if (i == 1 || i == n) {
          if (i == 1) linqm2_(cc, linp[1], linp[2], linp[3], ta, tm, tb, qerr);
          else linqm2_(cc, linp[n - 2], linp[n - 1], linp[n], ta, tm, tb, qerr);
          if (qerr == 0)
            for (int c = 0; c < 3; ++c) T[c] = i == 1 ? ta[c] : tb[c];
          continue;
        }
        // Both differences point forward along the line and count equally whatever their length:
        // steps (1,0,0) and (0,2,0) give (0.707,0.707,0). A neighbour at zero distance is skipped.
        for (int side = -1; side <= 1; side += 2) {
          double d[3];
          for (int c = 1; c <= 3; ++c) d[c - 1] = (coord(c, linp[i + side]) - coord(c, linp[i])) * side;
          const double len = std::sqrt(dot3(d, d));
          if (len > 0)
            for (int c = 0; c < 3; ++c) T[c] += d[c] / len;
        }
        const double len = std::sqrt(dot3(T, T));
        if (len > 0)
          for (int c = 0; c < 3; ++c) T[c] /= len;
      }
      for (int i = 1; i < n; ++i) {
        const int a = linp[i], b = linp[i + 1];
        // pr has one slot per vertex, so the vertex shared by both ends of a closed line cannot
        // record both its edges; the other end's slot is tried next. lerr starts at 1 so that a
        // slot below 1 counts as a miss.
        int e = pr[b], lerr = 1;
        if (e >= 1) am_edgeinline_(a, b, ledge, e, lerr);
        if (lerr != 0) {
          const int e1 = pr[b];
          e = pr[a];
          if (e >= 1) am_edgeinline_(a, b, ledge, e, lerr);
          if (lerr != 0) {
            kprint(" cannot find an edge sharing ipoi1,ipoi2 ", a, b);
            kprint(" starting edge ", e1, " bline ", e1 >= 1 ? ledge(1, e1) : 0);
            kprint(" starting edge ", pr[a], " bline ", e >= 1 ? ledge(1, e) : 0);
            vardoa_internalexit_();
          }
        }
        const int e1 = ledge(1, e), e2 = ledge(2, e);
        // hoedge runs from the first to the second vertex stored in ledge, whichever way the line
        // was walked, so the tangents and parameters must follow that order too.
        int i1 = i, i2 = i + 1;
        if (e1 == b && e2 == a) std::swap(i1, i2);
        else if (e1 != a || e2 != b) {
          kprint(" invalid link ==> point edge .... ", e1);
          kprint(" edge iedge ", e, e1, e2);
          kprint(" linep ", a, b);
          continue;
        }
        const double* T1 = &tang[3 * std::size_t(i1)];
        const double* T2 = &tang[3 * std::size_t(i2)];
        double x1[3], x2[3], d[3];
        for (int c = 1; c <= 3; ++c) x1[c - 1] = coord(c, e1), x2[c - 1] = coord(c, e2), d[c - 1] = x2[c - 1] - x1[c - 1];
        // Inner control points are the ends moved by the chord's projection on the tangent,
        // divided by 3. For d = (3,0,0) and T1 = (0.6,0.8,0), s1 is 0.6 and the first control
        // point is x1 + (0.36,0.48,0). T1 enters twice, so a tangent pointing against the line
        // gives the same curve.
        const double s1 = dot3(T1, d) / 3.0, s2c = dot3(T2, d) / 3.0;
        // on a closed line the vertex at both ends takes the parameter of the end it stands at
        const double p1 = tpar[std::size_t(i1)], p2 = tpar[std::size_t(i2)];
        for (int j = 1; j <= ne; ++j) {
          const double l1 = refedge[2 * std::size_t(j + 1)], l2 = refedge[2 * std::size_t(j + 1) + 1];
          double x[3];
          for (int c = 0; c < 3; ++c)
            x[c] = l1 * l1 * l1 * x1[c] + l2 * l2 * l2 * x2[c] + 3 * l1 * l1 * l2 * (x1[c] + s1 * T1[c]) +
                   3 * l1 * l2 * l2 * (x2[c] - s2c * T2[c]);
          hoedge(j, e) = add_node(x, l1 * p1 + l2 * p2, e1, iline);
        }
      }
    }
  // room for the nodes the caller still places: those of the other mesh edges with a slot unset
  auto key = [](int a, int b) { return (static_cast<long long>(a) << 32) | static_cast<unsigned>(b); };
  std::unordered_map<long long, int> line_of;
  line_of.reserve(std::size_t(nedgel) * 2);
  for (int e = 1; e <= nedgel; ++e)
    line_of.emplace(key(std::min(ledge(1, e), ledge(2, e)), std::max(ledge(1, e), ledge(2, e))), e);
  constexpr int kEdge[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  const int nho = (k + 1) * (k + 2) / 2 - 3;
  {
    // Used as a set, so an edge shared by two triangles is counted once. One unset slot is enough
    // to reserve all ne nodes of the edge. Interior nodes are not part of this count.
    std::unordered_map<long long, int> open;
    for (int t = 1; t <= ntri; ++t) {
      if (tri(1, t) <= 0) continue;
      for (int s = 0; s < 3; ++s) {
        const int a = tri(kEdge[s][0], t), b = tri(kEdge[s][1], t);
        const long long kk = key(std::min(a, b), std::max(a, b));
        if (line_of.count(kk) != 0) continue;
        for (int i = 1; i <= ne; ++i)
          if (ho(s * ne + i, t) == 0) {
            open.emplace(kk, 0);
            break;
          }
      }
    }
    const long long nedge = (long long)ne * (long long)open.size();
    if ((long long)mpoin < (long long)np + nedge) {
      kprint("  ## ERROR: AM_CURVEEDGEP2: NOT ENOUGH POINTS MPOIN ", mpoin);
      kprint("  NEEDED ", (long long)np + nedge);
      ierr = 1;
      return;
    }
  }
  for (int t = 1; t <= ntri; ++t) {
    if (tri(1, t) <= 0) continue;
    for (int s = 0; s < 3; ++s) {
      const int a = tri(kEdge[s][0], t), b = tri(kEdge[s][1], t);
      const auto it = line_of.find(key(std::min(a, b), std::max(a, b)));
      if (it == line_of.end()) continue;
      const int e = it->second;
      // An edge whose slots were never filled, for instance after an invalid link above, is caught
      // here before a 0 can reach a triangle.
      for (int i = 1; i <= ne; ++i)
        if (hoedge(i, e) == 0) {
          kprint(" an edge with invalid high-order points ...", hoedge(i, e), i);
          kprint(" edge id ", e);
          kprint("  bline ", ledge(1, e));
          vardoa_internalexit_();
        }
      const bool same = ledge(1, e) == a;
      for (int i = 0; i < ne; ++i) ho(s * ne + i + 1, t) = same ? hoedge(i + 1, e) : hoedge(ne - i, e);
    }
  }
  for (int t = 1; t <= ntri; ++t) {
    if (tri(1, t) <= 0) continue;
    // Only a message for each slot still at 0; ierr does not change.
    for (int s = 1; s <= nho; ++s)
      if (ho(s, t) == 0) kprint("  ** internal : ho-face not set ", t, " index ", s);
  }
  ++stamp;
}
