#include "parallel/dzp_pinch.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "kernel/topo/am_elsup.hpp"
#include "support/vardoa_msh.hpp"

TetBalls::TetBalls(const msh& m) {
  const int np = std::max(m.npoin, 0), ne = std::max(m.nelem, 0);
  esup1.assign(std::size_t(4) * std::size_t(ne) + 1, 0);
  esup2.assign(std::size_t(np) + 2, 0);
  int nesup = 0;
  if (ne > 0) fielsup1_(4, 4, ne, 0, np + 1, int(esup1.size()), m.intmat, esup1.data(), esup2.data(), nesup);
}

namespace {

// Rounds of whole balls: a ball given to one piece may pinch another at a neighbouring vertex.
constexpr int kRounds = 8;

// Whether two of the n groups (roots of `find`) belong to one piece; `seen` is a work list.
template <class Find, class Piece>
bool two_groups(std::size_t n, Find& find, Piece piece, std::vector<int>& seen) {
  seen.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (find(int(i)) != int(i)) continue;
    const int p = piece(i);
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) return true;
    seen.push_back(p);
  }
  return false;
}

// Whether one piece (one `coltet` value) is pinched at v: its tetrahedra round v make more than one
// group joined by faces, or its boundary triangles through v (faces of its tetrahedra towards
// another piece or the outside) more than one fan joined by their edges through v. Two tetrahedra
// of the ball are joined by a face through v when they share it, whether `esuel` links them or not:
// it does not across a surface inside the mesh (between materials), where both sides are one
// piece's as anywhere else (taken for the outside there, every vertex of such a surface in a zone
// reaching across it looked pinched, and the balls taken for it went on along the surface).
// `faces`, `keys`, `root` and `seen` are work lists.
bool pinched_at(const msh& m, const TetBalls& balls, int v, std::vector<std::array<int, 3>>& faces,
                std::vector<std::array<int, 3>>& keys, std::vector<int>& root, std::vector<int>& seen) {
  const int* ids = balls.esup1.data() + balls.esup2[std::size_t(v - 1)];
  const std::size_t n = std::size_t(balls.esup2[std::size_t(v)] - balls.esup2[std::size_t(v - 1)]);
  auto piece = [&](int t) { return m.coltet[t - 1]; };
  bool mixed = false;
  for (std::size_t i = 1; i < n; ++i) mixed = mixed || piece(ids[i]) != piece(ids[0]);
  // A ball of one piece: the piece's boundary at v is the mesh's, whose fans the piece keeps.
  if (!mixed) return false;
  auto find = [&](int i) {
    while (root[std::size_t(i)] != i) i = root[std::size_t(i)] = root[std::size_t(root[std::size_t(i)])];
    return i;
  };
  // The faces through v of the ball's tetrahedra, by their two other vertices (sorted), with the
  // tetrahedron's place in the ball: a face shared by two tetrahedra comes twice, side by side.
  keys.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const int* x = m.intmat + 4 * std::size_t(ids[i] - 1);
    for (int k = 0; k < 4; ++k) {
      if (x[k] == v) continue;
      int w[2] = {0, 0}, c = 0;
      for (int j = 0; j < 4; ++j)
        if (j != k && x[j] != v) w[c++] = x[j];
      keys.push_back({std::min(w[0], w[1]), std::max(w[0], w[1]), int(i)});
    }
  }
  std::sort(keys.begin(), keys.end());
  // Groups of tetrahedra of one piece joined by their shared faces; the faces not shared within
  // the piece are its boundary through v.
  root.resize(n);
  for (std::size_t i = 0; i < n; ++i) root[i] = int(i);
  faces.clear();
  for (std::size_t f = 0; f < keys.size();) {
    std::size_t e = f + 1;
    while (e < keys.size() && keys[e][0] == keys[f][0] && keys[e][1] == keys[f][1]) ++e;
    for (std::size_t a = f; a < e; ++a) {
      const int pa = piece(ids[std::size_t(keys[a][2])]);
      bool inner = false;
      for (std::size_t b = f; b < e; ++b)
        if (b != a && piece(ids[std::size_t(keys[b][2])]) == pa) {
          inner = true;
          root[std::size_t(find(keys[a][2]))] = find(keys[b][2]);
        }
      if (!inner) faces.push_back({pa, keys[a][0], keys[a][1]});
    }
    f = e;
  }
  if (two_groups(n, find, [&](std::size_t i) { return piece(ids[i]); }, seen)) return true;
  // Faces of one piece sharing an edge through v: equal (piece, vertex) keys, side by side once
  // sorted.
  const std::size_t nf = faces.size();
  root.resize(nf);
  for (std::size_t i = 0; i < nf; ++i) root[i] = int(i);
  keys.clear();
  for (std::size_t i = 0; i < nf; ++i)
    for (int j = 1; j <= 2; ++j) keys.push_back({faces[i][0], faces[i][std::size_t(j)], int(i)});
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i][0] == keys[i - 1][0] && keys[i][1] == keys[i - 1][1])
      root[std::size_t(find(keys[i][2]))] = find(keys[i - 1][2]);
  return two_groups(nf, find, [&](std::size_t i) { return faces[i][0]; }, seen);
}

// Gives the whole ball of every pinched vertex to the piece `to`(ball, count), round after round
// over the vertices of the balls given, until none is pinched; the number of balls given.
template <class To>
int unpinch(msh& m, const TetBalls& balls, To to) {
  const int np = std::max(m.npoin, 0);
  std::vector<std::array<int, 3>> faces, keys;
  std::vector<int> root, seen, taken;
  std::vector<char> check(std::size_t(np) + 1, 1);
  int given = 0;
  for (int round = 0; round < kRounds; ++round) {
    taken.clear();
    for (int v = 1; v <= np; ++v)
      if (check[std::size_t(v)] && pinched_at(m, balls, v, faces, keys, root, seen)) taken.push_back(v);
    if (taken.empty()) break;
    std::fill(check.begin(), check.end(), 0);
    for (int v : taken) {
      const int* ids = balls.esup1.data() + balls.esup2[std::size_t(v - 1)];
      const std::size_t n = std::size_t(balls.esup2[std::size_t(v)] - balls.esup2[std::size_t(v - 1)]);
      const int piece = to(ids, n);
      for (std::size_t i = 0; i < n; ++i) {
        m.coltet[ids[i] - 1] = piece;
        for (int k = 0; k < 4; ++k) check[std::size_t(m.intmat[4 * std::size_t(ids[i] - 1) + std::size_t(k)])] = 1;
      }
    }
    given += int(taken.size());
  }
  return given;
}

}  // namespace

int dzp_unpinchzone(msh& m, const TetBalls& balls) {
  return unpinch(m, balls, [](const int*, std::size_t) { return 1; });
}

int dzp_unpinchpieces(msh& m) {
  if (m.nelem < 1) return 0;
  // A single piece has no other to share a vertex with: a ball given to it changes nothing.
  const int* col = m.coltet;
  if (std::all_of(col, col + m.nelem, [&](int p) { return p == col[0]; })) return 0;
  const TetBalls balls(m);
  return unpinch(m, balls, [&](const int* ids, std::size_t n) {
    int best = 0, most = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int p = m.coltet[ids[i] - 1];
      int c = 0;
      for (std::size_t j = 0; j < n; ++j) c += m.coltet[ids[j] - 1] == p;
      if (c > most || (c == most && p < best)) {
        best = p;
        most = c;
      }
    }
    return best;
  });
}
