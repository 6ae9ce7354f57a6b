// Conversions of a boundary surface grid: the faces of one surface ID copied out with their nodes
// numbered compactly, a linear surface made quadratic with one new node per edge (at the edge's
// middle or on the sphere about the origin), and a quadratic surface cut back into four linear
// faces per face.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// The count n is in elements, not bytes. Callers make a batch of these calls on one err and test
// it once afterwards, so no pointer from the batch may be used before that test.
template <class T>
T* take(int* err, std::size_t n) {
  return static_cast<T*>(ug_malloc(err, n * sizeof(T)));
}

// Resizes *p to n elements. A null *p counts as success, so optional arrays that were not made
// need no test of their own. When the call fails *p is left as it was.
template <class T>
bool shrink(T** p, std::size_t n) {
  if (!*p) return true;
  int err = 0;
  void* q = ug_realloc(&err, *p, n * sizeof(T));
  if (err > 0 || !q) return false;
  *p = static_cast<T*>(q);
  return true;
}

// The new node of the edge from a to b: its middle, or the middle of the great-circle arc about the
// origin (from a's distance); the middle when the arc has no plane (a and b in line with the origin).
ug3::V3 edge_node(ug3::V3 a, ug3::V3 b, bool middle) {
  const ug3::V3 mid = 0.5 * (a + b);
  if (middle) return mid;
  const double la = std::sqrt(ug3::norm2(a));
  // Written as a negated comparison so that a NaN length takes the middle as well as a zero one.
  if (!(la > 0)) return mid;
  const ug3::V3 ah = (1.0 / la) * a;
  // This is the part of b at right angles to a, scaled by the length of a, so it points from a
  // towards b within the plane of the arc.
  const ug3::V3 w = ug3::cross(ug3::cross(a, b), ah);
  const double lw = std::sqrt(ug3::norm2(w));
  if (!(lw > 0)) return mid;
  const ug3::V3 wh = (1.0 / lw) * w;
  // As a lies along ah, r comes out as a's own distance from the origin.
  const double r = std::sqrt(ug3::dot(a, ah) * ug3::dot(a, ah) + ug3::dot(a, wh) * ug3::dot(a, wh));
  // Rounding can push a cosine just past 1, where acos would give NaN, hence the clamp.
  auto arc = [](double c) { return std::acos(std::clamp(c, -1.0, 1.0)); };
  // The first angle is about zero, since a lies along ah, so phi is half the angle to b when both
  // ends are equally far out. For a = (1,0,0) and b = (0,1,0), phi is 45 degrees and the node is
  // about (0.707, 0.707, 0), while the straight middle is (0.5, 0.5, 0).
  const double phi = 0.5 * (arc(ug3::dot(a, ah) / r) + arc(ug3::dot(b, ah) / r));
  return r * (std::cos(phi) * ah + std::sin(phi) * wh);
}

}  // namespace

// All arrays count from 1, and the per-face arrays hold the triangles first and the quads after
// them. A null idibf takes every face. An optional array is copied only if both its input and its
// output pointer are given.
int ug3_extract_surf(int id, int nbface, int nnode, int nquad, int* new_nbface, int* new_nnode, int* new_nquad,
                     const int* fa1, const int* fa2, const int* idibf, const int* inibf, const int* iniq,
                     const int* fa3, const int* fa4, int** out_fa1, int** out_fa2, int** out_inibf, int** out_iniq,
                     int** out_fa3, int** out_fa4, const double* dnode1, const double* dnode2, const double* uv,
                     const double* x, double** out_dnode1, double** out_dnode2, double** out_uv, double** out_x) {
  *new_nbface = *new_nnode = *new_nquad = 0;
  int** face_outs[4] = {out_fa1, out_fa2, out_fa3, out_fa4};
  const int* face_ins[4] = {fa1, fa2, fa3, fa4};
  for (int** p : face_outs)
    if (p) *p = nullptr;
  *out_inibf = nullptr;
  if (out_iniq) *out_iniq = nullptr;
  for (double** p : {out_dnode1, out_dnode2, out_uv, out_x})
    if (p) *p = nullptr;
  // Sized for the case that every face and node is kept; the one extra entry is the unused entry
  // 0. The arrays are cut to size at the end.
  const std::size_t nf1 = std::size_t(nbface) + nquad + 1, nn1 = std::size_t(nnode) + 1;
  int err = 0;
  for (int k = 0; k < 4; ++k)
    if (face_ins[k] && face_outs[k]) *face_outs[k] = take<int>(&err, nf1);
  *out_inibf = take<int>(&err, 3 * (std::size_t(nbface) + 1));
  if (nquad != 0 && out_iniq) *out_iniq = take<int>(&err, 4 * (std::size_t(nquad) + 1));
  if (dnode1 && out_dnode1) *out_dnode1 = take<double>(&err, nn1);
  if (dnode2 && out_dnode2) *out_dnode2 = take<double>(&err, nn1);
  if (uv && out_uv) *out_uv = take<double>(&err, 2 * nn1);
  *out_x = take<double>(&err, 3 * nn1);
  int* map = take<int>(&err, nn1);
  // Only the scratch map is freed here. Output arrays obtained so far stay in the out pointers for
  // the caller.
  if (err > 0) {
    ug_free(map);
    return ug3::fail(100330, "unable to allocate required memory");
  }
  // The map goes through two stages: first 0 or 1 for unused or used, then the new number of each
  // used node.
  std::fill(map, map + nn1, 0);
  int* tri = *out_inibf;
  int nb = 0;
  for (int f = 1; f <= nbface; ++f) {
    if (idibf && idibf[f] != id) continue;
    ++nb;
    for (int k = 0; k < 3; ++k) {
      map[inibf[3 * f + k]] = 1;
      // The old node number is stored for now, as the new ones are known only after all kept faces
      // have marked their nodes.
      tri[3 * nb + k] = inibf[3 * f + k];
    }
    for (int a = 0; a < 4; ++a)
      if (face_ins[a] && face_outs[a]) (*face_outs[a])[nb] = face_ins[a][f];
  }
  int nq = 0;
  for (int q = 1; q <= nquad; ++q) {
    if (idibf && idibf[nbface + q] != id) continue;
    ++nq;
    for (int k = 0; k < 4; ++k) {
      map[iniq[4 * q + k]] = 1;
      if (out_iniq && *out_iniq) (*out_iniq)[4 * nq + k] = iniq[4 * q + k];
    }
    // The quads follow the kept triangles, so nb must be final by now. fa3 and fa4 are read for
    // triangles only, and their quad entries become 0.
    for (int a = 0; a < 4; ++a)
      if (face_ins[a] && face_outs[a]) (*face_outs[a])[nb + nq] = a < 2 ? face_ins[a][nbface + q] : 0;
  }
  int nn = 0;
  for (int i = 1; i <= nnode; ++i) {
    if (!map[i]) continue;
    // Numbers are given in ascending old order, so the nodes keep their relative order: used nodes
    // 2, 5 and 7 become 1, 2 and 3.
    map[i] = ++nn;
    for (int c = 0; c < 3; ++c) (*out_x)[3 * nn + c] = x[3 * i + c];
    if (uv && out_uv) (*out_uv)[2 * nn] = uv[2 * i], (*out_uv)[2 * nn + 1] = uv[2 * i + 1];
    if (dnode1 && out_dnode1) (*out_dnode1)[nn] = dnode1[i];
    if (dnode2 && out_dnode2) (*out_dnode2)[nn] = dnode2[i];
  }
  // Starts at 3 to skip the unused face 0, whose entries were never set and would index the map at
  // random.
  for (int k = 3; k < 3 * (nb + 1); ++k) tri[k] = map[tri[k]];
  if (out_iniq && *out_iniq)
    for (int k = 4; k < 4 * (nq + 1); ++k) (*out_iniq)[k] = map[(*out_iniq)[k]];
  ug_free(map);
  *new_nbface = nb;
  *new_nquad = nq;
  *new_nnode = nn;
  const std::size_t f1 = std::size_t(nb) + nq + 1, n1 = std::size_t(nn) + 1;
  bool ok = shrink(out_inibf, 3 * (std::size_t(nb) + 1)) && (!out_iniq || shrink(out_iniq, 4 * (std::size_t(nq) + 1)));
  for (int a = 0; a < 4; ++a) ok = ok && (!face_outs[a] || shrink(face_outs[a], f1));
  ok = ok && (!out_dnode1 || shrink(out_dnode1, n1)) && (!out_dnode2 || shrink(out_dnode2, n1)) &&
       (!out_uv || shrink(out_uv, 2 * n1)) && shrink(out_x, 3 * n1);
  if (!ok) return ug3::fail(100331, "unable to allocate required memory");
  return 0;
}

// Works in place: quads are turned into triangles first, then the node arrays grow and the new
// nodes are appended after the old ones. *inibf keeps the corners, while *inibf_p2 gets the edge
// nodes, slot k belonging to the edge opposite corner k. With quads present, iniq must not be
// null.
int ug3_conv_p1_bmesh_p2(int* nbface, int* nquad, int* nnode, int placement, int** ibcibf, int** idibf, int** iqibf,
                         int** inibf, int** iniq, double** dnode1, double** dnode2, double** x, int** inibf_p2,
                         int** iniq_p2) {
  int nnodeb = 0;
  ug3_nnodeb(*nbface, *nquad, &nnodeb, *inibf, iniq ? *iniq : nullptr);
  if (nnodeb != *nnode) return ug3::fail(369, "volume mesh not allowed for p2 complement mesh creation");
  *inibf_p2 = nullptr;
  if (iniq_p2) *iniq_p2 = nullptr;
  if (*nquad > 0) {
    int* no_marks = nullptr;
    int* no_bits = nullptr;
    if (int code = ug3_qtria(0, 0, nbface, nquad, ibcibf, idibf, &no_marks, inibf, *iniq, iqibf, &no_bits, *x))
      return code;
  }
  if (iniq) {
    ug_free(*iniq);
    *iniq = nullptr;
  }
  *nquad = 0;
  // Read only after the quads are split, because ug3_qtria receives nbface by pointer.
  const int nb = *nbface;
  int* map = nullptr;
  // The map gives, for face f and slot k, the face across the edge opposite corner k, or 0 where
  // the edge is open.
  if (int code = ug3_ibfibf2(0, 1, 0, 1, nb, *ibcibf, *inibf, nullptr, nullptr, &map, nullptr, *x)) {
    ug_free(map);
    return code;
  }
  int open = 0;
  // Adding the open edges makes every edge count twice, so the halving below is exact. A closed
  // tetrahedron surface has 12 / 2 = 6 edges, a lone triangle (3 + 3) / 2 = 3.
  for (std::size_t i = 3; i < 3 * (std::size_t(nb) + 1); ++i) open += map[i] == 0;
  // one node for each edge: interior edges are held by two faces, open edges by one
  const std::size_t capacity = std::size_t(*nnode) + (3 * std::size_t(nb) + open) / 2;
  const int old = *nnode;
  int err = 0;
  int* p2 = take<int>(&err, 3 * (std::size_t(nb) + 1));
  // Noted before the reallocation, which overwrites the pointers that tell a new array from an old
  // one.
  bool d1_new = !*dnode1, d2_new = !*dnode2;
  void* d1 = ug_realloc(&err, *dnode1, (capacity + 1) * sizeof(double));
  // Each pointer is stored as soon as its call succeeds, since the old block may be gone even if a
  // later call fails.
  if (d1) *dnode1 = static_cast<double*>(d1);
  void* d2 = ug_realloc(&err, *dnode2, (capacity + 1) * sizeof(double));
  if (d2) *dnode2 = static_cast<double*>(d2);
  void* xg = ug_realloc(&err, *x, 3 * (capacity + 1) * sizeof(double));
  if (xg) *x = static_cast<double*>(xg);
  if (err > 0) {
    ug_free(map);
    ug_free(p2);
    return ug3::fail(100348, "unable to allocate required memory");
  }
  *inibf_p2 = p2;
  std::fill(p2, p2 + 3 * (std::size_t(nb) + 1), 0);
  const int* tri = *inibf;
  double* xs = *x;
  int m = old;
  for (int f = 1; f <= nb; ++f)
    for (int k = 0; k < 3; ++k) {
      // A nonzero slot was already filled from the neighbour's side, so the shared edge gets no
      // second node.
      if (p2[3 * f + k] != 0) continue;
      p2[3 * f + k] = ++m;
      const int g = map[3 * f + k];
      if (g > 0)
        for (int j = 0; j < 3; ++j)
          if (map[3 * g + j] == f) {
            p2[3 * g + j] = m;
            break;
          }
      const ug3::V3 p = edge_node(ug3::node(xs, tri[3 * f + (k + 1) % 3]), ug3::node(xs, tri[3 * f + (k + 2) % 3]),
                                  placement == 1);
      xs[3 * m] = p.x, xs[3 * m + 1] = p.y, xs[3 * m + 2] = p.z;
    }
  *nnode = m;
  // a value array made here is zero for the old nodes too
  std::fill(*dnode1 + (d1_new ? 0 : old + 1), *dnode1 + m + 1, 0.0);
  // Values of old nodes survive in an array that existed before: with 4 old and 10 new total
  // nodes, only entries 5 to 10 are cleared.
  std::fill(*dnode2 + (d2_new ? 0 : old + 1), *dnode2 + m + 1, 0.0);
  ug_free(map);
  return 0;
}

// Node numbers stay unchanged, since the edge nodes simply become corners of the small faces. Face
// f gives the faces 4f-3 to 4f, so face 2 becomes 5 to 8, and each child inherits its parent's
// values.
int ug3_conv_p2_bmesh_p1(int nbface, int nquad, int* new_nbface, int* new_nquad, const int* ibcibf, const int* idibf,
                         const int* iqibf, const int* inibf, const int* iniq, const int* inibf_p2, const int* iniq_p2,
                         int** out_ibcibf, int** out_idibf, int** out_iqibf, int** out_inibf, int** out_iniq) {
  const int nb = 4 * nbface, nq = 4 * nquad;
  *new_nbface = nb;
  *new_nquad = nq;
  const std::size_t nf1 = std::size_t(nb) + nq + 1;
  int err = 0;
  if (out_ibcibf) *out_ibcibf = ibcibf ? take<int>(&err, nf1) : nullptr;
  *out_idibf = take<int>(&err, nf1);
  if (out_iqibf) *out_iqibf = iqibf ? take<int>(&err, nf1) : nullptr;
  *out_inibf = take<int>(&err, 3 * (std::size_t(nb) + 1));
  if (out_iniq) *out_iniq = take<int>(&err, 4 * (std::size_t(nq) + 1));
  if (err > 0) return ug3::fail(100347, "unable to allocate required memory");
  int* bc = out_ibcibf ? *out_ibcibf : nullptr;
  int* id = *out_idibf;
  int* iq = out_iqibf ? *out_iqibf : nullptr;
  // Clearing first gives ID 0 to all faces when idibf is null. The same step for iq matters for
  // the quads, which never set it below.
  std::fill(id, id + nf1, 0);
  if (iq) std::fill(iq, iq + nf1, 0);
  for (int f = 1; f <= nbface; ++f) {
    const int a = inibf[3 * f], b = inibf[3 * f + 1], c = inibf[3 * f + 2];
    const int ma = inibf_p2[3 * f], mb = inibf_p2[3 * f + 1], mc = inibf_p2[3 * f + 2];
    // Three corner triangles and the middle one. ma lies opposite a, on edge b-c, and so on round,
    // so all four turn the same way as the parent.
    const int t[4][3] = {{a, mc, mb}, {b, ma, mc}, {c, mb, ma}, {ma, mb, mc}};
    for (int s = 0; s < 4; ++s) {
      const int n = 4 * f - 3 + s;
      for (int k = 0; k < 3; ++k) (*out_inibf)[3 * n + k] = t[s][k];
      if (bc) bc[n] = ibcibf[f];
      if (idibf) id[n] = idibf[f];
      if (iq) iq[n] = iqibf[f];
    }
  }
  for (int q = 1; q <= nquad; ++q) {
    const int* r = iniq + 4 * q;
    const int* p = iniq_p2 + 5 * q;  // mid b-c, c-d, d-a, a-b, centre
    // Each child runs from its corner to the middle of the next edge, the centre and the middle of
    // the previous edge, which keeps the parent's direction of turning.
    const int t[4][4] = {{r[0], p[3], p[4], p[2]}, {r[1], p[0], p[4], p[3]}, {r[2], p[1], p[4], p[0]},
                         {r[3], p[2], p[4], p[1]}};
    for (int s = 0; s < 4; ++s) {
      const int n = 4 * q - 3 + s;
      for (int k = 0; k < 4; ++k) (*out_iniq)[4 * n + k] = t[s][k];
      // Quad values sit behind all the triangles, at offset nbface in the input and nb = 4 *
      // nbface in the output.
      if (bc) bc[nb + n] = ibcibf[nbface + q];
      if (idibf) id[nb + n] = idibf[nbface + q];
    }
  }
  return 0;
}
