// Pieces of the domain split for the parallel tests: a fixture cube as the piece writer reads it,
// and piece files read back, their entities compared by the keys of their vertices' positions.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "parallel/dzp_io.hpp"

namespace splittest {

using readers::read_kwd;

using Key = std::array<long long, 3>;
// Scales by 1e6 and rounds, so that coordinates which went through a file compare as integers:
// 0.25 becomes 250000, and noise of 1e-9 round it does not change the key. Vertices closer
// together than about 1e-6 may share a key, which a fixture has to avoid. x needs at least three
// values.
inline Key key(const std::vector<double>& x) {
  return {std::llround(x[0] * 1e6), std::llround(x[1] * 1e6), std::llround(x[2] * 1e6)};
}

// A fixture cube as the writer reads it: face neighbours, -f across boundary triangle f (on both
// sides of an internal one), a metric that depends on the position.
struct SplitMesh {
  fixtures::TetMesh t;
  // esuel holds four entries for a tetrahedron, the one at j - 1 standing for the face opposite
  // its vertex j; piece holds one entry. Both are indexed from 0 by e - 1, while the ids stored in
  // them count from 1.
  std::vector<int> esuel, colpoi, pmark, lpoin, piece;
  std::vector<int> domain;  // the tetrahedra's domain references; empty: the piece numbers
  std::vector<double> met;
  int stamp = 0;
  explicit SplitMesh(int n, bool internal) : t(fixtures::cube(n, internal)) {
    esuel.assign(4 * std::size_t(t.ne), 0);
    std::map<std::array<int, 3>, int> tri;
    for (int f = 1; f <= t.nf; ++f) {
      std::array<int, 3> k{t.tris()(1, f), t.tris()(2, f), t.tris()(3, f)};
      std::sort(k.begin(), k.end());
      tri[k] = f;
    }
    // Faces seen from one side so far, by their sorted vertices. The sorting lets the second
    // tetrahedron find the face whatever its own vertex order.
    std::map<std::array<int, 3>, int> open;
    for (int e = 1; e <= t.ne; ++e)
      for (int j = 1; j <= 4; ++j) {
        std::array<int, 3> k;
        for (int i = 1, m = 0; i <= 4; ++i)
          if (i != j) k[std::size_t(m++)] = t.tets()(i, e);
        std::sort(k.begin(), k.end());
        // The triangles are looked up before the open faces. In the other order the two sides of
        // an internal triangle would be linked as neighbours instead of both getting -f.
        if (auto it = tri.find(k); it != tri.end()) {
          esuel[4 * std::size_t(e - 1) + std::size_t(j - 1)] = -it->second;
        } else if (auto o = open.find(k); o != open.end()) {
          esuel[4 * std::size_t(e - 1) + std::size_t(j - 1)] = o->second / 4;
          esuel[std::size_t(o->second - 4)] = e;
        } else {
          // Tetrahedron and face packed in one number. For e = 3 and j = 2 it is 13: 13 / 4 gives
          // back 3, and 13 - 4 = 9 is the place of that face in esuel, 4 * 2 + 1.
          open[k] = 4 * e + (j - 1);
        }
      }
    colpoi.assign(std::size_t(t.np), 0);
    pmark.assign(std::size_t(t.np), 0);
    lpoin.assign(std::size_t(t.np), 0);
    piece.assign(std::size_t(t.ne), 1);
    for (int v = 1; v <= t.np; ++v) {
      const double x = t.xyz()(1, v), y = t.xyz()(2, v), z = t.xyz()(3, v);
      // Upper triangle by rows: 11, 12, 13, 22, 23, 33. For coordinates from 0 to 4 the diagonal
      // outweighs the rest of its row, so the metric stays positive definite.
      met.insert(met.end(), {1 + x, 0.1 * y, 0.01 * z, 2 + y, 0.2 * x, 3 + z});
    }
  }
  // Tetrahedron e by the keys of its vertices, sorted; every triangle so, with its reference.
  std::array<Key, 4> tet_key(int e) {
    std::array<Key, 4> k;
    for (int i = 1; i <= 4; ++i) {
      const int v = t.tets()(i, e);
      k[std::size_t(i - 1)] = key({t.xyz()(1, v), t.xyz()(2, v), t.xyz()(3, v)});
    }
    std::sort(k.begin(), k.end());
    return k;
  }
  // A multiset, so that a triangle held twice differs from one held once when two lists are
  // compared.
  std::multiset<std::pair<std::array<Key, 3>, int>> tris_with_refs() {
    std::multiset<std::pair<std::array<Key, 3>, int>> out;
    for (int f = 1; f <= t.nf; ++f) {
      std::array<Key, 3> k;
      for (int i = 1; i <= 3; ++i) {
        const int v = t.tris()(i, f);
        k[std::size_t(i - 1)] = key({t.xyz()(1, v), t.xyz()(2, v), t.xyz()(3, v)});
      }
      std::sort(k.begin(), k.end());
      out.insert({k, t.lfasu[std::size_t(f - 1)]});
    }
    return out;
  }
  std::array<double, 3> centre(int e) {
    std::array<double, 3> c{0, 0, 0};
    for (int i = 1; i <= 4; ++i)
      for (int k = 0; k < 3; ++k) c[std::size_t(k)] += 0.25 * t.xyz()(k + 1, t.tets()(i, e));
    return c;
  }
  // Set piece, and domain if used with one entry per tetrahedron, before the call. gid is passed
  // on by reference, and colpoi, pmark and lpoin go in as writable arrays, so a second call starts
  // from what the first left there.
  bool write(int& gid, int itfref, int threads = 1, const char* base = "piece",
             const PieceFeatures* features = nullptr, HeldFaces* held = nullptr) {
    return gmfwrtmshsplit_(0, nullptr, base, gid, itfref, 3, t.np, t.ne, t.nf, Cols<const double>(t.coord.data(), 3),
                           Vec1<const int>(), Vec1<int>(colpoi.data()), Cols<const double>(met.data(), 6),
                           Cols<const int>(t.intmat.data(), 4), Cols<const int>(esuel.data(), 4),
                           Vec1<const int>(piece.data()), Cols<const int>(t.bface.data(), 4), Cols<const int>(),
                           Vec1<const int>(t.lfasu.data()), stamp, Vec1<int>(pmark.data()), Vec1<int>(lpoin.data()), 0,
                           Cols<const int>(), Cols<const double>(), domain.empty() ? nullptr : domain.data(), threads,
                           features, held);
  }
};


// A mesh file and its solution file read back as keyword records. A negative d takes the plain
// names base.meshb and base.solb, otherwise d is the piece number.
struct FileMesh {
  readers::Kwd v, t, f, s;
  explicit FileMesh(const std::string& base, int d = -1) {
    const std::string m = d < 0 ? base + ".meshb" : dzp_meshname(base, d);
    const std::string sol = d < 0 ? base + ".solb" : dzp_solname(base, d);
    v = read_kwd(m, GmfVertices);
    t = read_kwd(m, GmfTetrahedra);
    f = read_kwd(m, GmfTriangles);
    s = read_kwd(sol, GmfSolAtVertices);
  }
  // local is a vertex number of this file, from 1 to the number of vertices. Keys replace these
  // numbers because two pieces may number the same vertex differently.
  Key at(std::int64_t local) const { return key(v.reals[std::size_t(local - 1)]); }
  std::multiset<std::array<Key, 4>> tets() const {
    std::multiset<std::array<Key, 4>> out;
    for (const auto& l : t.ints) {
      std::array<Key, 4> k{at(l[0]), at(l[1]), at(l[2]), at(l[3])};
      std::sort(k.begin(), k.end());
      out.insert(k);
    }
    return out;
  }
  std::multiset<std::pair<std::array<Key, 4>, int>> tets_with_refs() const {
    std::multiset<std::pair<std::array<Key, 4>, int>> out;
    for (const auto& l : t.ints) {
      std::array<Key, 4> k{at(l[0]), at(l[1]), at(l[2]), at(l[3])};
      std::sort(k.begin(), k.end());
      out.insert({k, int(l[4])});
    }
    return out;
  }
  // Leaves out triangles whose reference is below or more: with 100, reference 99 stays and 100
  // goes.
  std::multiset<std::pair<std::array<Key, 3>, int>> tris(int below) const {
    std::multiset<std::pair<std::array<Key, 3>, int>> out;
    for (const auto& l : f.ints) {
      if (l[3] >= below) continue;
      std::array<Key, 3> k{at(l[0]), at(l[1]), at(l[2])};
      std::sort(k.begin(), k.end());
      out.insert({k, int(l[3])});
    }
    return out;
  }
};

}  // namespace splittest
