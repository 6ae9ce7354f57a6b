// The face map of a mixed volume grid: every element face and boundary face becomes a record with
// its nodes in a canonical order, the records are sorted, equal neighbours are paired, quadrilateral
// faces covered by two triangles are resolved, and faces of transparent surfaces are folded into the
// element faces they lie on.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

namespace {

struct TFaceRec {
  int v[6];  // three nodes, reference, orientation flag, transparent triangle
};
struct QFaceRec {
  int v[7];  // four nodes, reference, orientation flag, transparent quad
};
static_assert(sizeof(TFaceRec) == 6 * sizeof(int) && sizeof(QFaceRec) == 7 * sizeof(int));

bool tface_less(const TFaceRec& a, const TFaceRec& b) {
  for (int k = 0; k < 4; ++k)
    if (a.v[k] != b.v[k]) return a.v[k] < b.v[k];
  return false;
}
bool qface_less(const QFaceRec& a, const QFaceRec& b) {
  for (int k = 0; k < 5; ++k)
    if (a.v[k] != b.v[k]) return a.v[k] < b.v[k];
  return false;
}
int face_compare(const int* a, const int* b, int n) {
  for (int k = 0; k < n; ++k)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

// Canonical order of a triangle record: rotated to its smallest node, then increasing (flag 1 when
// that took a reflection); a face whose smallest node is not unique is stored reversed, flag 1.
void canon_tface(int* v) {
  const int a = v[0], b = v[1], c = v[2];
  const int m = std::min({a, b, c});
  if ((a == m) + (b == m) + (c == m) > 1) {
    v[0] = c;
    v[2] = a;
    v[4] = 1;
    return;
  }
  int r[3] = {a, b, c};
  while (r[0] != m) std::rotate(r, r + 1, r + 3);
  v[0] = r[0];
  if (r[1] < r[2]) {
    v[1] = r[1];
    v[2] = r[2];
    v[4] = 0;
  } else {
    v[1] = r[2];
    v[2] = r[1];
    v[4] = 1;
  }
}

void canon_qface(int* v) {
  int r[4] = {v[0], v[1], v[2], v[3]};
  const int m = std::min({r[0], r[1], r[2], r[3]});
  if ((r[0] == m) + (r[1] == m) + (r[2] == m) + (r[3] == m) > 1) {
    for (int k = 0; k < 4; ++k) v[k] = r[3 - k];
    v[5] = 1;
    return;
  }
  while (r[0] != m) std::rotate(r, r + 1, r + 4);
  v[5] = r[1] < r[3] ? 0 : 1;
  if (v[5]) std::swap(r[1], r[3]);
  for (int k = 0; k < 4; ++k) v[k] = r[k];
}

// Sign of a transparent face: + when its own nodes, from the smallest, run increasing.
int tface_sign(const int* n) {
  const int m = std::min({n[0], n[1], n[2]});
  const int p = n[0] == m ? 0 : n[1] == m ? 1 : 2;
  return n[(p + 1) % 3] < n[(p + 2) % 3] ? 1 : -1;
}
int qface_sign(const int* n) {
  const int m = std::min({n[0], n[1], n[2], n[3]});
  const int p = n[0] == m ? 0 : n[1] == m ? 1 : n[2] == m ? 2 : 3;
  return n[(p + 1) % 4] < n[(p + 3) % 4] ? 1 : -1;
}

// Local faces of each kind (from 0), triangles then quadrilaterals.
constexpr int tet_tfaces[4][3] = {{0, 1, 3}, {1, 2, 3}, {3, 2, 0}, {0, 2, 1}};
constexpr int pyr_tfaces[4][3] = {{4, 1, 2}, {4, 2, 3}, {3, 2, 0}, {0, 2, 1}};
constexpr int pyr_qfaces[1][4] = {{0, 1, 4, 3}};
constexpr int pri_tfaces[2][3] = {{3, 4, 5}, {0, 2, 1}};
constexpr int pri_qfaces[3][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 5, 2, 0}};
constexpr int hex_qfaces[6][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 7, 3, 0}, {4, 5, 6, 7}, {3, 2, 1, 0}};

template <int NT, int NQ>
void element_face_records(int n, int nodes, int first, const int* conn, const int (*tri)[3], const int (*quad)[4],
                          TFaceRec* t, std::size_t& nt, QFaceRec* q, std::size_t& nq) {
  for (int e = 1; e <= n; ++e) {
    const int* row = conn + std::size_t(nodes) * e;
    for (int f = 0; f < NT; ++f) t[++nt] = TFaceRec{{row[tri[f][0]], row[tri[f][1]], row[tri[f][2]], first + e, 0, 0}};
    for (int f = 0; f < NQ; ++f)
      q[++nq] = QFaceRec{{row[quad[f][0]], row[quad[f][1]], row[quad[f][2]], row[quad[f][3]], first + e, 0, 0}};
  }
}

// Pairs equal neighbours of a sorted list of n records of width W (nodes first, then the reference,
// the flag and the transparent number), compacting in place; the unpaired faces' positions go to
// `single` (may be null). Returns the number of faces.
template <int W>
std::size_t pair_face_records(int* r, std::size_t n, int* single, std::size_t& nsingle) {
  constexpr int nn = W - 3;
  std::size_t out = 0, i = 1;
  nsingle = 0;
  while (i <= n) {
    int* a = r + W * i;
    int face[W];
    if (i < n && face_compare(a, r + W * (i + 1), nn) == 0) {
      const int* b = r + W * (i + 1);
      for (int k = 0; k < nn; ++k) face[k] = a[k];
      const int flag = a[nn + 1];
      face[nn] = flag == 0 ? a[nn] : b[nn];
      face[nn + 1] = flag == 0 ? b[nn] : a[nn];
      face[nn + 2] = a[nn + 2];
      i += 2;
    } else {
      std::memcpy(face, a, sizeof face);
      i += 1;
      if (single) single[++nsingle] = int(out + 1);
    }
    std::memcpy(r + W * (++out), face, sizeof face);
  }
  return out;
}

}  // namespace

int ug3_tface_sort(const void* a, const void* b) {
  return face_compare(static_cast<const int*>(a), static_cast<const int*>(b), 4);
}
int ug3_qface_sort(const void* a, const void* b) {
  return face_compare(static_cast<const int*>(a), static_cast<const int*>(b), 5);
}
int ug3_tria_sort(const void* a, const void* b) {
  return face_compare(static_cast<const int*>(a), static_cast<const int*>(b), 4);
}
int ug3_quad_sort(const void* a, const void* b) {
  return face_compare(static_cast<const int*>(a), static_cast<const int*>(b), 5);
}
void ug3_swap_int(int* a, int* b) { std::swap(*a, *b); }

int ug3_face_map(int nbface, int nquad, int nelem, int nelemc5, int nelemc6, int nelemc8, int split_hex, int* ntface,
                 int* nqface, const int* ibcibf, const int* inibf, const int* iniq, const int* iniel,
                 const int* inielc5, const int* inielc6, const int* inielc8, const void*, const void*,
                 int** tface_map, int** qface_map) {
  if (split_hex) return ug3::fail(399, "split face hexes not allowed for face map data structure");
  nbface = std::max(nbface, 0);
  nquad = std::max(nquad, 0);
  nelem = std::max(nelem, 0);
  nelemc5 = std::max(nelemc5, 0);
  nelemc6 = std::max(nelemc6, 0);
  nelemc8 = std::max(nelemc8, 0);
  auto transparent = [&](int i) { return ibcibf && ug3_transparent_flag(ibcibf[i]); };
  std::size_t nt_transp = 0, nq_transp = 0;
  for (int f = 1; f <= nbface; ++f) nt_transp += transparent(f);
  for (int q = 1; q <= nquad; ++q) nq_transp += transparent(nbface + q);
  const std::size_t mt =
      nbface + nt_transp + 4 * std::size_t(nelem) + 4 * std::size_t(nelemc5) + 2 * std::size_t(nelemc6);
  const std::size_t mq = nquad + nq_transp + std::size_t(nelemc5) + 3 * std::size_t(nelemc6) + 6 * std::size_t(nelemc8);
  if (mt > std::size_t(std::numeric_limits<int>::max()) || mq > std::size_t(std::numeric_limits<int>::max()))
    return ug3::fail(100341, "unable to allocate required memory");
  int err = 0;
  void* tg = ug_realloc(&err, *tface_map, (mt + 1) * sizeof(TFaceRec));
  if (tg) *tface_map = static_cast<int*>(tg);
  void* qg = ug_realloc(&err, *qface_map, (mq + 1) * sizeof(QFaceRec));
  if (qg) *qface_map = static_cast<int*>(qg);
  if (err > 0 || !tg || !qg) return ug3::fail(100341, "unable to allocate required memory");
  TFaceRec* t = reinterpret_cast<TFaceRec*>(*tface_map);
  QFaceRec* q = reinterpret_cast<QFaceRec*>(*qface_map);
  t[0] = TFaceRec{};
  q[0] = QFaceRec{};

  // records: boundary faces (a transparent one twice), then the element faces
  std::size_t nt = 0, nq = 0;
  for (int f = 1; f <= nbface; ++f) {
    const int* n = inibf + 3 * std::size_t(f);
    const bool tr = transparent(f);
    for (int c = 0; c < (tr ? 2 : 1); ++c) t[++nt] = TFaceRec{{n[0], n[1], n[2], -f, 0, tr ? f : 0}};
  }
  for (int g = 1; g <= nquad; ++g) {
    const int* n = iniq + 4 * std::size_t(g);
    const bool tr = transparent(nbface + g);
    for (int c = 0; c < (tr ? 2 : 1); ++c) q[++nq] = QFaceRec{{n[0], n[1], n[2], n[3], -g, 0, tr ? g : 0}};
  }
  element_face_records<4, 0>(nelem, 4, 0, iniel, tet_tfaces, nullptr, t, nt, q, nq);
  element_face_records<4, 1>(nelemc5, 5, nelem, inielc5, pyr_tfaces, pyr_qfaces, t, nt, q, nq);
  element_face_records<2, 3>(nelemc6, 6, nelem + nelemc5, inielc6, pri_tfaces, pri_qfaces, t, nt, q, nq);
  element_face_records<0, 6>(nelemc8, 8, nelem + nelemc5 + nelemc6, inielc8, nullptr, hex_qfaces, t, nt, q, nq);
  for (std::size_t i = 1; i <= nt; ++i) canon_tface(t[i].v);
  for (std::size_t i = 1; i <= nq; ++i) canon_qface(q[i].v);
  std::sort(t + 1, t + nt + 1, tface_less);
  std::sort(q + 1, q + nq + 1, qface_less);

  int* tsingle = static_cast<int*>(ug_malloc(&err, (nt + 1) * sizeof(int)));
  int* qsingle = static_cast<int*>(ug_malloc(&err, (nq + 1) * sizeof(int)));
  auto done = [&](int code) {
    ug_free(tsingle);
    ug_free(qsingle);
    return code;
  };
  if (err > 0) {
    *ntface = int(nt);
    *nqface = int(nq);
    return done(ug3::fail(100342, "unable to allocate required memory"));
  }
  std::size_t nts = 0, nqs = 0;
  nt = pair_face_records<6>(*tface_map, nt, tsingle, nts);
  nq = pair_face_records<7>(*qface_map, nq, qsingle, nqs);
  *ntface = int(nt);
  *nqface = int(nq);

  // quadrilaterals left alone, covered by two single-sided triangles on the other side
  std::vector<char> used_tri;
  if (nqs > 0) used_tri.assign(nts + 1, 0);
  // the single-sided triangles are in sorted order: those of smallest node m from this position
  auto first_of = [&](int m) {
    const int* at = std::lower_bound(tsingle + 1, tsingle + nts + 1, m,
                                     [&](int pos, int key) { return t[pos].v[0] < key; });
    return std::size_t(at - tsingle);
  };
  auto find_tri = [&](int m, int b, int c) -> std::size_t {
    for (std::size_t s = first_of(m); s <= nts && t[tsingle[s]].v[0] == m; ++s) {
      if (used_tri[s]) continue;
      const int* v = t[tsingle[s]].v;
      if ((v[1] == b && v[2] == c) || (v[1] == c && v[2] == b)) return s;
    }
    return 0;
  };
  std::vector<char> quad_gone;
  if (nqs > 0) quad_gone.assign(nq + 1, 0);
  for (std::size_t s = 1; s <= nqs; ++s) {
    const int qi = qsingle[s];
    const int a = q[qi].v[0], b = q[qi].v[1], c = q[qi].v[2], d = q[qi].v[3];
    std::size_t t1 = find_tri(a, b, c), t2 = 0;
    if (t1) {
      used_tri[t1] = 1;
      t2 = find_tri(a, c, d);
    } else if ((t1 = find_tri(a, b, d)) != 0) {
      used_tri[t1] = 1;
      int bcd[3] = {b, c, d};  // the other half, sought under its smallest node
      std::sort(bcd, bcd + 3);
      t2 = find_tri(bcd[0], bcd[1], bcd[2]);
    }
    if (!t1 || !t2) return done(ug3::fail(365, "element connectivity found with non-matching element neighbor faces"));
    used_tri[t2] = 1;
    for (std::size_t u : {t1, t2}) {
      int* v = t[tsingle[u]].v;
      if (v[4] == 1) std::swap(v[1], v[2]);
      v[4] = q[qi].v[4];
      v[5] = q[qi].v[6];
    }
    quad_gone[qi] = 1;
  }
  if (nqs > 0) {
    std::size_t out = 0;
    for (std::size_t i = 1; i <= nq; ++i)
      if (!quad_gone[i]) q[++out] = q[i];
    nq = out;
    *nqface = int(nq);
  }

  // transparent faces: their own pair (both sides negative) is folded into the face after it
  auto fold = [&](auto* r, std::size_t& n, int nn, auto sign_of) {
    std::size_t out = 0;
    for (std::size_t i = 1; i <= n; ++i) {
      auto& rec = r[i];
      if (rec.v[nn] < 0 && rec.v[nn + 1] < 0 && rec.v[nn + 2] > 0) {
        if (i == n || face_compare(rec.v, r[i + 1].v, nn) != 0) return false;
        r[i + 1].v[nn + 2] = sign_of(rec.v[nn + 2]) * rec.v[nn + 2];
        continue;
      }
      r[++out] = rec;
    }
    n = out;
    return true;
  };
  if (nt_transp > 0 &&
      !fold(t, nt, 3, [&](int f) { return tface_sign(inibf + 3 * std::size_t(f)); }))
    return done(ug3::fail(365, "element connectivity found with non-matching element neighbor faces"));
  if (nq_transp > 0 &&
      !fold(q, nq, 4, [&](int g) { return qface_sign(iniq + 4 * std::size_t(g)); }))
    return done(ug3::fail(365, "element connectivity found with non-matching element neighbor faces"));
  *ntface = int(nt);
  *nqface = int(nq);

  // shrink to what the faces need
  tg = ug_realloc(&err, *tface_map, (nt + 1) * sizeof(TFaceRec));
  if (tg) *tface_map = static_cast<int*>(tg);
  qg = ug_realloc(&err, *qface_map, (nq + 1) * sizeof(QFaceRec));
  if (qg) *qface_map = static_cast<int*>(qg);
  if (err > 0) return done(ug3::fail(100343, "unable to allocate required memory"));
  return done(0);
}
