#include "support/vardoa_renum.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "support/fatal.hpp"
#include "support/tpool.hpp"

namespace {

constexpr int kLevels = 15;
// Fewest points per thread of the code computation: below that starting the threads costs more.
constexpr int kPointsPerThread = 20000;

// Child corners of each octant: corner j of the child is the midpoint of parent corners a and b.
constexpr int8_t kChild[8][8][2] = {
    {{0, 0}, {0, 7}, {0, 4}, {0, 3}, {0, 2}, {0, 5}, {0, 6}, {0, 1}},
    {{0, 1}, {1, 1}, {1, 6}, {0, 6}, {0, 5}, {1, 5}, {1, 2}, {0, 2}},
    {{0, 2}, {1, 2}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {1, 5}, {0, 5}},
    {{0, 5}, {0, 2}, {0, 3}, {0, 4}, {3, 4}, {3, 3}, {2, 3}, {2, 4}},
    {{2, 4}, {4, 5}, {4, 4}, {3, 4}, {0, 4}, {4, 7}, {4, 6}, {0, 5}},
    {{0, 5}, {1, 5}, {2, 5}, {2, 4}, {4, 5}, {5, 5}, {5, 6}, {4, 6}},
    {{4, 6}, {5, 6}, {1, 5}, {0, 5}, {0, 6}, {1, 6}, {6, 6}, {6, 7}},
    {{6, 7}, {0, 6}, {0, 5}, {4, 6}, {4, 7}, {0, 4}, {0, 7}, {7, 7}},
};

// Octant (0..7) of p in the cube: the one that holds corner c_o.
int octant(const double p[3], const double c[24]) {
  double S[8], H[8];
  for (int k : {1, 3, 7}) {
    double s = 0, h = 0;
    for (int i = 0; i < 3; ++i) {
      const double e = c[3 * k + i] - c[i];
      s += e * (p[i] - c[i]);
      h += e * e;
    }
    S[k] = s;
    H[k] = 0.5 * h;
  }
  const bool far7 = !(S[7] < H[7]);
  if (S[3] < H[3]) {
    if (S[1] < H[1]) return far7 ? 7 : 0;
    return far7 ? 6 : 1;
  }
  if (S[1] > H[1]) return far7 ? 5 : 2;
  return far7 ? 4 : 3;
}

// The child of octant O, its corner table read at compile time.
template <int O>
void child_of(const double c[24], double out[24]) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const int a = kChild[O][j][0], b = kChild[O][j][1];
    for (int i = 0; i < 3; ++i) out[3 * j + i] = a == b ? c[3 * a + i] : 0.5 * (c[3 * a + i] + c[3 * b + i]);
  }
}

void child_cube(int o, const double c[24], double out[24]) {
  switch (o) {
    case 0: return child_of<0>(c, out);
    case 1: return child_of<1>(c, out);
    case 2: return child_of<2>(c, out);
    case 3: return child_of<3>(c, out);
    case 4: return child_of<4>(c, out);
    case 5: return child_of<5>(c, out);
    case 6: return child_of<6>(c, out);
    default: return child_of<7>(c, out);
  }
}

uint64_t hilbert_code(const double p[3], const double* cube, int depth, const uint64_t w[16]) {
  uint64_t code = 0;
  // The cube of each level and its child alternate between two buffers.
  double a[24], b[24];
  std::copy(cube, cube + 24, a);
  double* cur = a;
  double* next = b;
  for (int d = std::min(depth, 16); d > 0; --d) {
    const int o = octant(p, cur);
    code += uint64_t(o) * w[d - 1];
    child_cube(o, cur, next);
    std::swap(cur, next);
  }
  return code;
}

// The same codes on the cube of vardoa_hilbertCube, an axis-aligned box, without building the
// eight corners of every level. Every corner coordinate of every level is its axis's low or high
// bound, or their midpoint 0.5 (lo + hi), so a level is its bounds and the side of each corner
// on each axis (a corner state); the octant tests along the edges from corner 0 to corners 1, 3
// and 7 reduce to the one axis of each edge, computed with the same operations as the corner
// form (its other two terms are exact zeros), so the codes are bit for bit the same.
class BoxCurve {
 public:
  BoxCurve() {
    // Corner j of vardoa_hilbertCube: bit i set when its coordinate on axis i is the high bound.
    const Corners first = {0b000, 0b100, 0b101, 0b001, 0b011, 0b111, 0b110, 0b010};
    add(first);
    for (std::size_t s = 0; s < states_.size(); ++s)
      for (int o = 0; o < 8; ++o) {
        Corners child{};
        int upper = 0;
        for (int i = 0; i < 3; ++i) {
          // On axis i the child keeps the parent's bound that some corner keeps (both ends of
          // its pair on that side) and the midpoint.
          int kept = -1;
          for (int j = 0; j < 8; ++j) {
            const int a = kChild[o][j][0], b = kChild[o][j][1];
            const int ba = (corners_[s][a] >> i) & 1, bb = (corners_[s][b] >> i) & 1;
            if (ba == bb) kept = ba;
          }
          if (kept == 1) upper |= 1 << i;
          for (int j = 0; j < 8; ++j) {
            const int a = kChild[o][j][0], b = kChild[o][j][1];
            const int ba = (corners_[s][a] >> i) & 1, bb = (corners_[s][b] >> i) & 1;
            // The midpoint is the child's high bound when it keeps the low one, and the reverse.
            const int high = ba == bb ? (kept == 1) : (kept == 0);
            child[std::size_t(j)] = uint8_t(child[std::size_t(j)] | (high << i));
          }
        }
        const int16_t next = add(child);  // may grow states_
        states_[s].upper[o] = uint8_t(upper);
        states_[s].next[o] = next;
      }
  }
  uint64_t code(const double p[3], const double box[6], int depth, const uint64_t w[16]) const {
    // bound[0] the low and bound[1] the high bounds of the current level.
    double bound[2][3] = {{box[0], box[2], box[4]}, {box[1], box[3], box[5]}};
    uint64_t code = 0;
    int s = 0;
    for (int d = std::min(depth, 16); d > 0; --d) {
      const State& st = states_[std::size_t(s)];
      // On each axis, the edge from corner 0 along it: whether p lies below or above its middle.
      int below = 0, above = 0;
      for (int i = 0; i < 3; ++i) {
        const int high0 = (st.c0 >> i) & 1;
        const double c0 = bound[high0][i];
        const double e = bound[1 - high0][i] - c0;
        const double S = e * (p[i] - c0), H = 0.5 * (e * e);
        below |= int(S < H) << i;
        above |= int(S > H) << i;
      }
      const int o = st.octant[below << 3 | above];
      code += uint64_t(o) * w[d - 1];
      const int up = st.upper[o];
      for (int i = 0; i < 3; ++i) bound[1 - ((up >> i) & 1)][i] = 0.5 * (bound[0][i] + bound[1][i]);
      s = st.next[o];
    }
    return code;
  }

 private:
  // The octant of the corner form's tests, by (below the edge to 3, below the edge to 1, above
  // the edge to 1, not below the edge to 7).
  static constexpr int8_t kOctant[16] = {3, 4, 2, 5, 3, 4, 2, 5, 1, 6, 1, 6, 0, 7, 0, 7};
  using Corners = std::array<uint8_t, 8>;
  struct State {
    uint8_t c0 = 0;         // corner 0's sides
    uint8_t upper[8] = {};  // per octant: the axes on which the child is the upper half
    int16_t next[8] = {};
    // The octant by the axes on which p lies below (bits 3-5) and above (bits 0-2) the middle of
    // corner 0's edge.
    int8_t octant[64] = {};
  };
  int16_t add(const Corners& c) {
    for (std::size_t s = 0; s < corners_.size(); ++s)
      if (corners_[s] == c) return int16_t(s);
    State st;
    st.c0 = c[0];
    // The axis of the edges from corner 0 to corners 1, 3 and 7.
    const int ends[3] = {1, 3, 7};
    int axis[3];
    for (int k = 0; k < 3; ++k) {
      const int diff = c[std::size_t(ends[k])] ^ c[0];
      axis[k] = diff == 1 ? 0 : diff == 2 ? 1 : 2;
    }
    for (int below = 0; below < 8; ++below)
      for (int above = 0; above < 8; ++above) {
        auto bit = [&](int mask, int k) { return (mask >> axis[k]) & 1; };
        st.octant[below << 3 | above] =
            kOctant[bit(below, 1) << 3 | bit(below, 0) << 2 | bit(above, 0) << 1 | (1 - bit(below, 2))];
      }
    corners_.push_back(c);
    states_.push_back(st);
    return int16_t(corners_.size() - 1);
  }
  std::vector<Corners> corners_;
  std::vector<State> states_;
};

// The codes of vardoa_HilbertReo: those of the cube vardoa_hilbertCube makes of the box.
uint64_t box_code(const double p[3], const double box[6], int depth, const uint64_t w[16]) {
  static const BoxCurve curve;
  return curve.code(p, box, depth, w);
}

// Sorts the points by key (equal keys keep their order), moving each coordinate triple and its
// lpold entry with its key, then fills lpoin. The keys are spent: they serve as visit marks.
void sort_rank(int32_t n, uint64_t* keys, double* coord, int32_t* lpoin, int32_t* lpold) {
  if (n < 1) return;
  // lpold(j) holds the file number of the point that goes to place j: a radix sort of the keys a
  // byte at a time from the lowest, each pass stable from the file order, so equal keys keep it.
  // Bytes that every key shares are passed over.
  {
    struct Item {
      uint64_t key;
      int32_t id;
    };
    std::vector<Item> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    uint64_t any = 0, every = ~uint64_t(0);
    for (int32_t i = 0; i < n; ++i) {
      a[std::size_t(i)] = {keys[i], i + 1};
      any |= keys[i];
      every &= keys[i];
    }
    for (int shift = 0; shift < 64; shift += 8) {
      if ((((any ^ every) >> shift) & 0xff) == 0) continue;
      std::size_t count[257] = {};
      for (const Item& it : a) ++count[((it.key >> shift) & 0xff) + 1];
      for (int c = 0; c < 256; ++c) count[c + 1] += count[c];
      for (const Item& it : a) b[count[(it.key >> shift) & 0xff]++] = it;
      a.swap(b);
    }
    for (int32_t i = 0; i < n; ++i) lpold[i] = a[std::size_t(i)].id;
  }
  for (int32_t j = 1; j <= n; ++j) lpoin[lpold[j - 1] - 1] = j;
  // Move the coordinates along the cycles of the permutation; keys[j] = 1 marks a place filled.
  for (int32_t j = 0; j < n; ++j) keys[j] = 0;
  for (int32_t s = 0; s < n; ++s) {
    if (keys[s]) continue;
    double t[3] = {coord[3 * std::size_t(s)], coord[3 * std::size_t(s) + 1], coord[3 * std::size_t(s) + 2]};
    std::size_t j = std::size_t(s);
    for (;;) {
      keys[j] = 1;
      const std::size_t k = std::size_t(lpold[j] - 1);
      double* dst = coord + 3 * j;
      if (k == std::size_t(s)) {
        std::copy(t, t + 3, dst);
        break;
      }
      std::copy(coord + 3 * k, coord + 3 * k + 3, dst);
      j = k;
    }
  }
}

std::unique_ptr<uint64_t[]> take_keys(int32_t n, const char* name) {
  std::unique_ptr<uint64_t[]> k(new (std::nothrow) uint64_t[std::size_t(std::max<int32_t>(n, 1))]);
  vardoa_checkAlloc(name, k.get());
  return k;
}

// Keeps the ids of a surface list that lie in 1..R, in their order; marks them with `mark`.
void check_ids(int32_t* ids, int32_t& count, int32_t R, int8_t* marks, int8_t mark, const char* fmt) {
  if (!ids) {
    count = 0;
    return;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ids[i];
    if (id < 1 || id > R) {
      std::printf(fmt, id, R);
      continue;
    }
    marks[id] = mark;
    ids[kept++] = id;
  }
  count = kept;
}

}  // namespace

void vardoa_hilbertWeights(uint64_t w[16]) {
  for (int k = 0; k < 16; ++k) w[k] = uint64_t(std::pow(8.0, k));
}

void vardoa_hilbertCube(const double box[6], double cube[24]) {
  const double x0 = box[0], x1 = box[1], y0 = box[2], y1 = box[3], z0 = box[4], z1 = box[5];
  const double c[24] = {x0, y0, z0, x0, y0, z1, x1, y0, z1, x1, y0, z0,
                        x1, y1, z0, x1, y1, z1, x0, y1, z1, x0, y1, z0};
  std::copy(c, c + 24, cube);
}

uint64_t Hilbert3d(const double point[3], const double cube[24], uint64_t code, int depth,
                   const uint64_t weights[16]) {
  return code + hilbert_code(point, cube, depth, weights);
}

extern "C" uint64_t f_hilbert3d_(const double* point, const double* cube, const uint64_t* code,
                                 const int32_t* depth, const uint64_t* weights) {
  const int d = std::min(*depth, 16);
  if (d <= 0) return *code;
  const int o = octant(point, cube);
  double child[24];
  child_cube(o, cube, child);
  return Hilbert3d(point, child, *code + uint64_t(o) * weights[d - 1], d - 1, weights);
}

void vardoa_HilbertReo(const double box[6], int32_t n, double* coord, int32_t* lpoin, int32_t* lpold,
                       int threads) {
  if (n < 1) return;
  struct Codes {
    uint64_t w[16];
    double box[6];
    const double* coord;
    uint64_t* codes;
    int32_t* lpold;
  } c;
  vardoa_hilbertWeights(c.w);
  std::copy(box, box + 6, c.box);
  auto codes = take_keys(n, "rank");
  c.coord = coord;
  c.codes = codes.get();
  c.lpold = lpold;
  // Points first..last (from 1).
  const PlainBody body = [](int first, int last, int, void* arg) {
    Codes& k = *static_cast<Codes*>(arg);
    for (int32_t i = first - 1; i < last; ++i) {
      k.lpold[i] = i + 1;
      k.codes[i] = box_code(k.coord + 3 * std::size_t(i), k.box, kLevels, k.w);
    }
  };
  if (n < kPointsPerThread * 2 || !LaunchOnOwnPool(std::min(threads, n / kPointsPerThread), n, body, &c))
    body(1, n, 0, &c);
  sort_rank(n, codes.get(), coord, lpoin, lpold);
}

void vardoa_putBoundaryVerticesFirst(const int32_t* tria, int64_t ntria, const double box[6],
                                     int32_t* blSurfIds, int32_t& blSurfIdsCount, int32_t* blSymIds,
                                     int32_t& blSymIdsCount, int32_t npoin, double* coord, int32_t* lpoin,
                                     int32_t* lpold) {
  if (npoin < 1) return;
  uint64_t w[16];
  vardoa_hilbertWeights(w);
  auto keys = take_keys(npoin, "rank");
  std::fill_n(keys.get(), npoin, uint64_t(0));

  if (!tria) ntria = 0;
  int32_t R = 0;
  for (int64_t t = 0; t < ntria; ++t) R = std::max(R, tria[4 * t + 3]);
  std::unique_ptr<int8_t[]> marks(new (std::nothrow) int8_t[std::size_t(R) + 1]());
  vardoa_checkAlloc("marks", marks.get());
  check_ids(blSurfIds, blSurfIdsCount, R, marks.get(), 1,
            " ## WARNING : BL-LAYER SURFACE %d NOT PRESENT IN THE MESH (MAX SURFACE ID %d) \n");
  check_ids(blSymIds, blSymIdsCount, R, marks.get(), -1,
            " ## WARNING : SYMMETRY BL-LAYER SURFACE %d NOT PRESENT IN THE MESH (MAX SURFACE ID %d)\n");

  uint64_t k = 0;
  auto pass = [&](int pick) {
    for (int64_t t = 0; t < ntria; ++t) {
      const int32_t* f = tria + 4 * t;
      if (pick != 0) {
        const int32_t r = f[3];
        if (r < 1 || marks[r] != pick) continue;
      }
      for (int j = 0; j < 3; ++j) {
        const int32_t v = f[j];
        if (v >= 1 && v <= npoin && keys[v - 1] == 0) keys[v - 1] = ++k;
      }
    }
  };
  pass(1);
  pass(-1);
  pass(0);

  for (int32_t i = 0; i < npoin; ++i) {
    lpold[i] = i + 1;
    if (keys[i] == 0) keys[i] = k + box_code(coord + 3 * std::size_t(i), box, kLevels, w);
  }
  sort_rank(npoin, keys.get(), coord, lpoin, lpold);
}

void vardoa_processVertex(int32_t noSort, int32_t verbosity, msh* mesh, int32_t* lpold, int32_t* lpoin,
                          int threads) {
  if (!mesh || !lpold || !lpoin || !mesh->coord || !mesh->colpoi) return;
  const int32_t n = mesh->npoin;
  if (n < 1) return;
  double box[6];
  vardoa_GetBoundingBox(mesh, box);
  if (verbosity > 0)
    std::printf("  Bounding box : %lg %lg %lg %lg %lg %lg \n", box[0], box[1], box[2], box[3], box[4], box[5]);
  std::unique_ptr<int32_t[]> ref(new (std::nothrow) int32_t[std::size_t(n)]);
  vardoa_checkAlloc("RefVer", ref.get());
  std::copy(mesh->colpoi, mesh->colpoi + n, ref.get());
  if (noSort == 0) {
    vardoa_HilbertReo(box, n, mesh->coord, lpoin, lpold, threads);
  } else {
    for (int32_t i = 0; i < n; ++i) lpoin[i] = lpold[i] = i + 1;
  }
  for (int32_t i = 0; i < n; ++i) mesh->colpoi[i] = ref[std::size_t(lpold[i] - 1)];
}

void switchTetIdx(const int32_t src[4], int32_t out[4]) {
  const int32_t in[4] = {src[0], src[1], src[2], src[3]};  // out may be src
  int imin = 0;
  for (int i = 1; i < 4; ++i)
    if (in[i] < in[imin]) imin = i;
  int imax = imin == 0 ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    if (i != imin && in[i] > in[imax]) imax = i;
  int p[4] = {imin, -1, -1, imax};
  for (int i = 0, m = 1; i < 4; ++i)
    if (i != imin && i != imax) p[m++] = i;
  int inversions = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) inversions += p[a] > p[b];
  if (inversions % 2) std::swap(p[1], p[2]);
  for (int i = 0; i < 4; ++i) out[i] = in[p[i]];
}

void switchTriIdx(const int32_t in[3], int32_t out[3]) {
  const int32_t a = in[0], b = in[1], c = in[2];
  if (a <= b && a <= c) {
    out[0] = a, out[1] = b, out[2] = c;
  } else if (b < a && b <= c) {
    out[0] = b, out[1] = c, out[2] = a;
  } else {
    out[0] = c, out[1] = a, out[2] = b;
  }
}
