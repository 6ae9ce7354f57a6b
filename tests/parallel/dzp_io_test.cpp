// Piece files of the domain split, global ids and the gather, on cubes made in code.
#include "parallel/dzp_io.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "dzp_pieces.hpp"
#include "meshio/run_files.hpp"
#include "parallel/am_split.hpp"
#include "support/vardoa_ownfiles.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using readers::read_kwd;
using splittest::FileMesh;
using splittest::Key;
using splittest::key;
using splittest::SplitMesh;

TEST(SplitFiles, PiecesFacesAndIds) {
  readers::InDir dir("split_files");
  ASSERT_TRUE(dir.ok());
  // One piece number: one pair, no id, no interface face.
  {
    SplitMesh m(2, false);
    int gid = 0;
    ASSERT_TRUE(m.write(gid, 100));
    EXPECT_EQ(gid, 0);
    FileMesh f("piece", 1);
    valid::expect_valid(dzp_meshname("piece", 1));
    EXPECT_EQ(f.t.count, m.t.ne);
    EXPECT_EQ(f.f.count, m.t.nf);
    for (const auto& l : f.v.ints) EXPECT_EQ(l[0], 0);
    EXPECT_FALSE(read_kwd(dzp_meshname("piece", 2), GmfVertices).present());
  }
  // Two pieces across x = 1: the shared face in both files, opposite orientations, the interface
  // reference and one id per vertex position; an id given before is kept.
  {
    SplitMesh m(2, false);
    for (int e = 1; e <= m.t.ne; ++e) m.piece[std::size_t(e - 1)] = m.centre(e)[0] < 1 ? 3 : 5;
    m.colpoi[0] = 1000;  // vertex (0,0,0), on no interface face
    int gid = 1000;
    ASSERT_TRUE(m.write(gid, 100));
    EXPECT_EQ(m.colpoi[0], 1000);
    EXPECT_EQ(gid, 1000 + 9);  // the 3 x 3 vertices of the plane x = 1
    std::map<std::array<Key, 3>, std::vector<std::array<Key, 3>>> faces;
    std::map<Key, std::set<std::int64_t>> idsAt;
    for (int d : {3, 5}) {
      FileMesh f("piece", d);
      ASSERT_GT(f.t.count, 0);
      valid::expect_valid(dzp_meshname("piece", d));  // closed by its interface faces
      // The i-th metric line is local vertex i.
      ASSERT_EQ(f.s.count, f.v.count);
      for (std::size_t i = 0; i < f.v.reals.size(); ++i) {
        const double x = f.v.reals[i][0], y = f.v.reals[i][1], z = f.v.reals[i][2];
        const std::vector<double> want{1 + x, 0.1 * y, 2 + y, 0.01 * z, 0.2 * x, 3 + z};  // file order
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(f.s.reals[i][std::size_t(k)], want[std::size_t(k)]);
        if (f.v.ints[i][0] == 1000) EXPECT_EQ(key(f.v.reals[i]), key({0, 0, 0}));
        else if (f.v.ints[i][0] != 0) idsAt[key(f.v.reals[i])].insert(f.v.ints[i][0]);
      }
      for (const auto& l : f.t.ints) EXPECT_EQ(l[4], d);
      for (const auto& l : f.f.ints) {
        if (l[3] != 100) continue;
        std::array<Key, 3> o{f.at(l[0]), f.at(l[1]), f.at(l[2])}, s = o;
        std::sort(s.begin(), s.end());
        faces[s].push_back(o);
      }
    }
    EXPECT_EQ(faces.size(), 8u);
    for (const auto& [s, seen] : faces) {
      ASSERT_EQ(seen.size(), 2u);
      // Opposite orientations: the second is an odd permutation of the first.
      const auto& a = seen[0];
      const auto& b = seen[1];
      const bool same = (a == b) || (a[0] == b[1] && a[1] == b[2] && a[2] == b[0]) ||
                        (a[0] == b[2] && a[1] == b[0] && a[2] == b[1]);
      EXPECT_FALSE(same);
    }
    EXPECT_EQ(idsAt.size(), 9u);
    for (const auto& [at, ids] : idsAt) EXPECT_EQ(ids.size(), 1u);
  }
  // The empty pair.
  ASSERT_TRUE(gmfresetdom_("empty", 7));
  EXPECT_EQ(read_kwd(dzp_meshname("empty", 7), GmfVertices).count, 0);
  EXPECT_EQ(read_kwd(dzp_solname("empty", 7), GmfSolAtVertices).count, 0);
}

TEST(SplitFiles, GatherGivesTheMeshBack) {
  readers::InDir dir("split_gather");
  ASSERT_TRUE(dir.ok());
  SplitMesh m(4, true);  // with the internal surface x = 2 (reference 7)
  std::mt19937 rng(7);
  for (int& p : m.piece) p = 1 + int(rng() % 5);
  // The two domains on either side of the internal surface, with the user's references 11 and 12.
  for (int e = 1; e <= m.t.ne; ++e) m.domain.push_back(m.centre(e)[0] < 2 ? 11 : 12);
  int gid = 0;
  ASSERT_TRUE(m.write(gid, 100));
  const int list[5] = {1, 2, 3, 4, 5};
  std::string out = readers::captured([&] { EXPECT_TRUE(gmfwrtmshgather_("piece", "whole", 5, list, gid, 100)); });
  const std::size_t at = out.find("after merge:  number of interfaces faces");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(std::atoi(out.c_str() + at + 40), 0) << out;
  FileMesh w("whole");
  valid::expect_valid("whole.meshb");
  // The same tetrahedra with their domain references, triangles and metrics, compared by
  // coordinates; no id left.
  std::multiset<std::pair<std::array<Key, 4>, int>> tets;
  for (int e = 1; e <= m.t.ne; ++e) tets.insert({m.tet_key(e), m.domain[std::size_t(e - 1)]});
  EXPECT_EQ(w.tets_with_refs(), tets);
  EXPECT_EQ(w.tris(1 << 30), m.tris_with_refs());
  EXPECT_EQ(w.v.count, m.t.np);
  ASSERT_EQ(w.s.count, w.v.count);
  for (std::size_t i = 0; i < w.v.reals.size(); ++i) {
    EXPECT_EQ(w.v.ints[i][0], 0);
    const double x = w.v.reals[i][0], y = w.v.reals[i][1];
    EXPECT_DOUBLE_EQ(w.s.reals[i][0], 1 + x);
    EXPECT_DOUBLE_EQ(w.s.reals[i][2], 2 + y);
  }

  // A piece gathered alone keeps its interface faces with their references and ids.
  FileMesh p("piece", 2);
  ASSERT_TRUE(gmfwrtmshgather_("piece", "alone", 1, list + 1, gid, 100));
  FileMesh a("alone");
  valid::expect_valid("alone.meshb");
  EXPECT_EQ(a.tets(), p.tets());
  int pitf = 0, aitf = 0;
  for (const auto& l : p.f.ints) pitf += l[3] >= 100;
  for (const auto& l : a.f.ints) aitf += l[3] >= 100;
  EXPECT_GT(aitf, 0);
  EXPECT_EQ(aitf, pitf);
  std::map<Key, std::int64_t> pid, aid;
  for (std::size_t i = 0; i < p.v.reals.size(); ++i) pid[key(p.v.reals[i])] = p.v.ints[i][0];
  for (std::size_t i = 0; i < a.v.reals.size(); ++i) aid[key(a.v.reals[i])] = a.v.ints[i][0];
  EXPECT_EQ(aid, pid);
}

TEST(SplitFiles, GatherIntoTheMeshRecord) {
  readers::InDir dir("split_gather_record");
  ASSERT_TRUE(dir.ok());
  SplitMesh m(4, true);
  std::mt19937 rng(11);
  for (int& p : m.piece) p = 1 + int(rng() % 4);
  int gid = 0;
  ASSERT_TRUE(m.write(gid, 100));
  const int list[4] = {1, 2, 3, 4};
  msh r;
  const std::string out = readers::captured([&] { EXPECT_TRUE(dzp_gather("piece", r, 4, list, gid, 100)); });
  EXPECT_NE(out.find("  final mesh size   : vertices "), std::string::npos) << out;
  EXPECT_NE(out.find("  mesh created  : vertices "), std::string::npos) << out;
  ASSERT_EQ(r.npoin, m.t.np);
  ASSERT_EQ(r.nelem, m.t.ne);
  ASSERT_EQ(r.nface, m.t.nf);
  EXPECT_EQ(r.npmax, r.npoin);
  EXPECT_EQ(r.nemax, r.nelem);
  EXPECT_EQ(r.nfamax, r.nface);
  auto at = [&](int v) { return key({r.coord[3 * (v - 1)], r.coord[3 * (v - 1) + 1], r.coord[3 * (v - 1) + 2]}); };
  auto orig = [&](int v) { return key({m.t.xyz()(1, v), m.t.xyz()(2, v), m.t.xyz()(3, v)}); };
  // The tetrahedra and triangles back, compared by coordinates; the metric in kernel order.
  std::multiset<std::array<Key, 4>> want, got;
  for (int e = 1; e <= m.t.ne; ++e) {
    std::array<Key, 4> a, b;
    for (int i = 1; i <= 4; ++i) {
      a[std::size_t(i - 1)] = orig(m.t.tets()(i, e));
      b[std::size_t(i - 1)] = at(r.intmat[4 * (e - 1) + (i - 1)]);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    want.insert(a);
    got.insert(b);
    EXPECT_TRUE(r.coltet[e - 1] >= 1 && r.coltet[e - 1] <= 4);  // the piece numbers the pieces carry
    if (e > 1) {
      EXPECT_LE(r.intmat[4 * (e - 2)], r.intmat[4 * (e - 1)]);  // sorted by first vertex
    }
  }
  EXPECT_EQ(got, want);
  std::multiset<std::pair<std::array<Key, 3>, int>> wtri, gtri;
  for (int f = 1; f <= m.t.nf; ++f) {
    std::array<Key, 3> a, b;
    for (int i = 1; i <= 3; ++i) {
      a[std::size_t(i - 1)] = orig(m.t.tris()(i, f));
      b[std::size_t(i - 1)] = at(r.bface[4 * (f - 1) + (i - 1)]);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    wtri.insert({a, m.t.lfasu[std::size_t(f - 1)]});
    gtri.insert({b, r.lfasu[f - 1]});
  }
  EXPECT_EQ(gtri, wtri);
  for (int v = 1; v <= r.npoin; ++v) {
    EXPECT_EQ(r.colpoi[v - 1], 0);
    const double x = r.coord[3 * (v - 1)], y = r.coord[3 * (v - 1) + 1], z = r.coord[3 * (v - 1) + 2];
    const double want6[6] = {1 + x, 0.1 * y, 0.01 * z, 2 + y, 0.2 * x, 3 + z};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(r.usrmet1[6 * (v - 1) + k], want6[k]) << v;
  }
  // Linked: neighbours symmetric, every face either shared or a boundary triangle.
  for (int e = 1; e <= r.nelem; ++e)
    for (int k = 0; k < 4; ++k) {
      const int n = r.esuel[4 * (e - 1) + k];
      ASSERT_NE(n, 0) << e;
      if (n > 0) {
        const int* o = r.esuel + 4 * (n - 1);
        EXPECT_TRUE(o[0] == e || o[1] == e || o[2] == e || o[3] == e) << e << " " << n;
      } else {
        EXPECT_LE(-n, r.nface);
      }
    }

  // A piece alone keeps its interface faces and ids; an empty list gives an empty record.
  msh one;
  readers::captured([&] { EXPECT_TRUE(dzp_gather("piece", one, 1, list + 2, gid, 100)); });
  FileMesh p("piece", 3);
  EXPECT_EQ(one.nelem, p.t.count);
  int itf = 0;
  for (int f = 0; f < one.nface; ++f) itf += one.lfasu[f] >= 100;
  int pitf = 0;
  for (const auto& l : p.f.ints) pitf += l[3] >= 100;
  EXPECT_EQ(itf, pitf);
  EXPECT_GT(itf, 0);
  std::set<std::int64_t> pid, oid;
  for (const auto& l : p.v.ints)
    if (l[0] != 0) pid.insert(l[0]);
  for (int v = 0; v < one.npoin; ++v)
    if (one.colpoi[v] != 0) oid.insert(one.colpoi[v]);
  EXPECT_EQ(oid, pid);
  // A piece's vertex ids as written, in its order.
  std::vector<int> ids;
  EXPECT_TRUE(dzp_pieceids("piece", 3, ids));
  ASSERT_EQ(ids.size(), p.v.ints.size());
  for (std::size_t v = 0; v < ids.size(); ++v) EXPECT_EQ(ids[v], p.v.ints[v][0]) << v;
  // The raw form: the same tetrahedra, unlinked.
  msh raw;
  readers::captured([&] { EXPECT_TRUE(dzp_gather("piece", raw, 4, list, gid, 100, 1, nullptr, GatherForm::raw)); });
  ASSERT_EQ(raw.nelem, m.t.ne);
  std::multiset<std::array<Key, 4>> rawTets;
  for (int e = 1; e <= raw.nelem; ++e) {
    std::array<Key, 4> a;
    for (int i = 0; i < 4; ++i) {
      const double* x = raw.coord + 3 * (raw.intmat[4 * (e - 1) + i] - 1);
      a[std::size_t(i)] = key({x[0], x[1], x[2]});
    }
    std::sort(a.begin(), a.end());
    rawTets.insert(a);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(raw.esuel[4 * (e - 1) + k], 0);
  }
  EXPECT_EQ(rawTets, want);
  msh none;
  readers::captured([&] { EXPECT_TRUE(dzp_gather("piece", none, 0, list, gid, 100)); });
  EXPECT_EQ(none.npoin, 0);
  EXPECT_EQ(none.npmax, 0);
  EXPECT_EQ(none.nemax, 0);
  // A missing piece is named.
  testing::internal::CaptureStderr();
  const int missing[1] = {9};
  msh bad;
  EXPECT_FALSE(dzp_gather("piece", bad, 1, missing, gid, 100));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("piece.9.meshb"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dzp_pieceids("piece", 9, ids));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("piece.9.meshb"), std::string::npos);
}

// The tetrahedra of a mesh and of a piece file by the keys of their vertices.
std::array<Key, 4> tet_key(const std::vector<std::vector<double>>& xyz, const std::int64_t* v) {
  std::array<Key, 4> k;
  for (int i = 0; i < 4; ++i) k[std::size_t(i)] = key(xyz[std::size_t(v[i] - 1)]);
  std::sort(k.begin(), k.end());
  return k;
}

TEST(SplitFiles, APartTakenIsClosedAndAPartLeftOutIsJoinedAgainByItsCut) {
  readers::InDir dir("split_parts");
  ASSERT_TRUE(dir.ok());
  SplitMesh m(4, true);  // with the internal surface x = 2 (reference 7)
  // Three slabs, and the two domains on either side of the internal surface.
  for (int e = 1; e <= m.t.ne; ++e) {
    const auto c = m.centre(e);
    m.piece[std::size_t(e - 1)] = c[1] < 1.5 ? 1 : c[2] < 2.5 ? 2 : 3;
    m.domain.push_back(c[0] < 2 ? 11 : 12);
  }
  int gid = 0;
  HeldFaces held;
  ASSERT_TRUE(m.write(gid, 100, 1, "piece", nullptr, &held));
  // The zone: the tetrahedra round the middle of the cube, in every piece and across the internal
  // surface; each piece's tetrahedra flagged in its file's order.
  auto inZone = [&](int e) {
    const auto c = m.centre(e);
    return (c[0] - 2) * (c[0] - 2) + (c[1] - 2) * (c[1] - 2) + (c[2] - 1.5) * (c[2] - 1.5) < 1.6;
  };
  std::map<std::array<Key, 4>, int> original;  // each tetrahedron of m by its key
  int zone = 0;
  for (int e = 1; e <= m.t.ne; ++e) {
    original[m.tet_key(e)] = e;
    zone += inZone(e);
  }
  ASSERT_GT(zone, 20);
  const int list[4] = {1, 2, 3, 10};
  PieceParts take, leave;
  for (int d = 1; d <= 3; ++d) {
    FileMesh p("piece", d);
    PiecePart& t = take[d];
    t.take = true;
    for (const auto& l : p.t.ints) t.tets.push_back(inZone(original.at(tet_key(p.v.reals, l.data()))));
    leave[d].tets = t.tets;
  }
  // Taken: the zone's tetrahedra, closed by the pieces' triangles and their faces towards the
  // tetrahedra left out (reference 0), numbered in the order of the pieces, every vertex with its id.
  {
    msh z;
    readers::captured([&] {
      EXPECT_TRUE(dzp_gather("piece", z, 3, list, gid, 100, 1, nullptr, GatherForm::numbered, &held, &take));
    });
    ASSERT_EQ(z.nelem, zone);
    std::vector<int> numbers(z.coltet, z.coltet + z.nelem);
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < z.nelem; ++i) EXPECT_EQ(numbers[std::size_t(i)], i + 1);
    int open = 0, cut = 0;
    for (int e = 0; e < z.nelem; ++e)
      for (int k = 0; k < 4; ++k) {
        const int n = z.esuel[4 * e + k];
        ASSERT_NE(n, 0) << "a face of the part without a neighbour or a triangle";
        if (n > 0) continue;
        const int ref = z.lfasu[-n - 1];
        open += ref == 0;
        cut += ref >= 100;
      }
    // Every face between a tetrahedron of the zone and one left out: 0 within a piece (but on
    // the internal surface, whose triangle the piece holds), a face between pieces (reference 100,
    // on the internal surface too) between two.
    std::map<std::array<Key, 3>, std::vector<int>> sides;
    for (const auto& [k, e] : original)
      for (int i = 0; i < 4; ++i) {
        std::array<Key, 3> f;
        for (int j = 0, c = 0; j < 4; ++j)
          if (j != i) f[std::size_t(c++)] = k[std::size_t(j)];
        sides[f].push_back(e);
      }
    std::set<std::array<Key, 3>> surface;
    for (const auto& [k, ref] : m.tris_with_refs()) surface.insert(k);
    int within = 0, between = 0;
    for (const auto& [f, es] : sides) {
      if (es.size() != 2 || inZone(es[0]) == inZone(es[1])) continue;
      if (m.piece[std::size_t(es[0] - 1)] != m.piece[std::size_t(es[1] - 1)]) ++between;
      else within += surface.count(f) == 0;
    }
    EXPECT_EQ(open, within);
    EXPECT_EQ(cut, between);
    EXPECT_GT(open, 0);
    EXPECT_GT(between, 0);
    for (int v = 0; v < z.npoin; ++v) {
      const double* x = z.coord + 3 * v;
      const int at = [&] {
        for (int u = 1; u <= m.t.np; ++u)
          if (m.t.xyz()(1, u) == x[0] && m.t.xyz()(2, u) == x[1] && m.t.xyz()(3, u) == x[2]) return u;
        return 0;
      }();
      ASSERT_GT(at, 0);
      EXPECT_EQ(z.colpoi[v], m.colpoi[std::size_t(at - 1)]);
    }
  }
  // Left out: the zone written as a piece of its own, the faces of its cut of reference 200 with
  // new ids where the pieces had none, joins the pieces without it by those ids: the mesh again.
  {
    SplitMesh c(4, true);
    c.domain = m.domain;
    c.colpoi = m.colpoi;
    for (int e = 1; e <= c.t.ne; ++e) c.piece[std::size_t(e - 1)] = inZone(e) ? 10 : m.piece[std::size_t(e - 1)];
    int g = gid;
    ASSERT_TRUE(c.write(g, 200, 1, "cut", nullptr, &held));
    for (const char* ext : {".meshb", ".solb"})
      std::filesystem::copy_file(std::string("cut.10") + ext, std::string("piece.10") + ext);
    std::size_t given = 0;
    for (int d = 1; d <= 3; ++d) {
      FileMesh p("piece", d);
      PiecePart& part = leave[d];
      part.cut = 200;
      for (std::size_t v = 0; v < p.v.reals.size(); ++v) {
        if (p.v.ints[v][0] != 0) continue;
        for (int u = 1; u <= c.t.np; ++u)
          if (key({c.t.xyz()(1, u), c.t.xyz()(2, u), c.t.xyz()(3, u)}) == key(p.v.reals[v]) &&
              c.colpoi[std::size_t(u - 1)] != 0)
            part.ids.emplace_back(int(v) + 1, c.colpoi[std::size_t(u - 1)]);
      }
      given += part.ids.size();
    }
    EXPECT_GT(given, 0u);
    std::string out;
    out = readers::captured(
        [&] { EXPECT_TRUE(gmfwrtmshgather_("piece", "whole", 4, list, g, 100, nullptr, nullptr, nullptr, &held, 0, &leave)); });
    const std::size_t at = out.find("after merge:  number of interfaces faces");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(std::atoi(out.c_str() + at + 40), 0) << out;
    valid::expect_valid("whole.meshb");
    FileMesh w("whole");
    std::multiset<std::pair<std::array<Key, 4>, int>> tets;
    for (const auto& [k, e] : original) tets.insert({k, m.domain[std::size_t(e - 1)]});
    EXPECT_EQ(w.tets_with_refs(), tets);
    EXPECT_EQ(w.tris(1 << 30), m.tris_with_refs());
    EXPECT_EQ(w.v.count, m.t.np);
    ASSERT_EQ(w.s.count, w.v.count);
    for (std::size_t i = 0; i < w.v.reals.size(); ++i) EXPECT_DOUBLE_EQ(w.s.reals[i][0], 1 + w.v.reals[i][0]);
  }
}

TEST(SplitFiles, HybridFormWritesTheSamePieces) {
  readers::InDir dir("split_hybrid");
  ASSERT_TRUE(dir.ok());
  SplitMesh m(2, true);
  for (int e = 1; e <= m.t.ne; ++e) m.piece[std::size_t(e - 1)] = m.centre(e)[1] < 1 ? 1 : 2;
  SplitMesh h(2, true);
  h.piece = m.piece;
  int g1 = 0, g2 = 0;
  ASSERT_TRUE(m.write(g1, 100));
  const int none[4] = {0, 0, 0, 0};
  ASSERT_TRUE(gmfwrtmshsplithyb_(0, nullptr, "hyb", g2, 100, 3, h.t.np, h.t.ne, h.t.nf,
                                 Cols<const double>(h.t.coord.data(), 3), Vec1<const int>(), Vec1<int>(h.colpoi.data()),
                                 Cols<const double>(h.met.data(), 6), Cols<const int>(h.t.intmat.data(), 4),
                                 Cols<const int>(h.esuel.data(), 4), Vec1<const int>(h.piece.data()),
                                 Cols<const int>(h.t.bface.data(), 4), Cols<const int>(),
                                 Vec1<const int>(h.t.lfasu.data()), 0, none, 0, none, 0, none, 0, none, h.stamp,
                                 Vec1<int>(h.pmark.data()), Vec1<int>(h.lpoin.data()), 0, Cols<const int>(),
                                 Cols<const double>()));
  EXPECT_EQ(g2, g1);
  for (int d : {1, 2}) {
    FileMesh a("piece", d), b("hyb", d);
    EXPECT_EQ(a.v.ints, b.v.ints);
    EXPECT_EQ(a.v.reals, b.v.reals);
    EXPECT_EQ(a.t.ints, b.t.ints);
    EXPECT_EQ(a.f.ints, b.f.ints);
    EXPECT_EQ(a.s.reals, b.s.reals);
  }
}

// The pieces come out alike whether their numbers lie close together or far apart (the writer
// groups the tetrahedra by counting in the first case and by sorting in the second).
TEST(SplitFiles, PieceNumbersFarApartWriteTheSamePieces) {
  readers::InDir dir("split_far_ids");
  ASSERT_TRUE(dir.ok());
  const int near[3] = {1, 2, 3}, far[3] = {7, 400000, 2000000000};
  SplitMesh a(3, true), b(3, true);
  std::mt19937 rng(5);
  for (int e = 1; e <= a.t.ne; ++e) {
    const int p = int(rng() % 3);
    a.piece[std::size_t(e - 1)] = near[p];
    b.piece[std::size_t(e - 1)] = far[p];
  }
  int ga = 0, gb = 0;
  ASSERT_TRUE(a.write(ga, 100));
  for (int d : near) ASSERT_EQ(std::rename(dzp_meshname("piece", d).c_str(), dzp_meshname("near", d).c_str()), 0);
  for (int d : near) ASSERT_EQ(std::rename(dzp_solname("piece", d).c_str(), dzp_solname("near", d).c_str()), 0);
  ASSERT_TRUE(b.write(gb, 100));
  EXPECT_EQ(ga, gb);
  for (int i = 0; i < 3; ++i) {
    const FileMesh x("near", near[i]), y("piece", far[i]);
    ASSERT_FALSE(x.t.ints.empty());
    EXPECT_EQ(x.v.ints, y.v.ints);
    EXPECT_EQ(x.v.reals, y.v.reals);
    EXPECT_EQ(x.f.ints, y.f.ints);
    EXPECT_EQ(x.s.reals, y.s.reals);
    ASSERT_EQ(x.t.ints.size(), y.t.ints.size());
    for (std::size_t l = 0; l < x.t.ints.size(); ++l) {
      EXPECT_TRUE(std::equal(x.t.ints[l].begin(), x.t.ints[l].begin() + 4, y.t.ints[l].begin()));
      EXPECT_EQ(x.t.ints[l][4], near[i]);
      EXPECT_EQ(y.t.ints[l][4], far[i]);
    }
  }
}

// Pieces written on several threads are the files one thread writes, ids included, past the
// groups of pairs staged at once; a piece that cannot be created still ends the writing with its
// name.
TEST(SplitFiles, ThreadsWriteTheSamePieces) {
  readers::InDir dir("split_threads");
  ASSERT_TRUE(dir.ok());
  constexpr int kPieces = 37;
  SplitMesh one(19, true), many(19, true);  // 41,154 tetrahedra: two threads of 20,000
  std::mt19937 rng(11);
  for (int e = 1; e <= one.t.ne; ++e) {
    // Slabs along x, a few tetrahedra moved to other pieces: pieces of unequal sizes and shapes.
    int p = std::min(kPieces, 1 + int(one.centre(e)[0] * kPieces / 19));
    if (rng() % 7 == 0) p = 1 + int(rng() % kPieces);
    one.piece[std::size_t(e - 1)] = many.piece[std::size_t(e - 1)] = 2 * p + 1;
  }
  one.colpoi[5] = many.colpoi[5] = 9000;
  int g1 = 100, g4 = 100;
  ASSERT_TRUE(one.write(g1, 50, 1, "one"));
  ASSERT_TRUE(many.write(g4, 50, 4, "many"));
  EXPECT_EQ(g4, g1);
  EXPECT_EQ(many.colpoi, one.colpoi);
  int pieces = 0;
  for (int d = 3; d <= 2 * kPieces + 1; d += 2) {
    const FileMesh a("one", d), b("many", d);
    if (a.t.ints.empty()) continue;
    ++pieces;
    EXPECT_EQ(a.v.ints, b.v.ints) << d;
    EXPECT_EQ(a.v.reals, b.v.reals) << d;
    EXPECT_EQ(a.t.ints, b.t.ints) << d;
    EXPECT_EQ(a.f.ints, b.f.ints) << d;
    EXPECT_EQ(a.s.reals, b.s.reals) << d;
  }
  EXPECT_GT(pieces, 16);

  ASSERT_EQ(std::remove("many.21.meshb"), 0);
  ASSERT_EQ(::mkdir("many.21.meshb", 0700), 0);
  int g = 100;
  testing::internal::CaptureStdout();
  const bool ok = many.write(g, 50, 4, "many");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("CANNOT CREATE FILE many.21.meshb"), std::string::npos) << out;
}

// The input's line references by pair of surfaces, from its edges and the triangles beside them:
// four triangles, surfaces 1 and 2 meeting at edge 1-2, 1 and 3 at edge 1-3, and edge 2-3 inside
// surface 1.
TEST(SplitFiles, LineReferencesByThePairOfSurfaces) {
  const int tris[4][4] = {{1, 2, 3, 0}, {2, 1, 4, 0}, {3, 2, 5, 0}, {1, 3, 6, 0}};
  const int refs[4] = {1, 2, 1, 3};
  double xyz[8][3];
  for (int v = 0; v < 8; ++v) xyz[v][0] = v + 1, xyz[v][1] = 0.5 * v, xyz[v][2] = -v;
  struct Case {
    const char* name;
    std::vector<int> edges;  // rows of two vertices and a reference
    std::map<std::vector<int>, int> want;
  };
  const Case cases[] = {
      {"a line between two surfaces", {1, 2, 10}, {{{1, 2}, 10}}},
      {"the same edge the other way", {2, 1, 10}, {{{1, 2}, 10}}},
      {"two lines", {1, 2, 10, 3, 1, 12}, {{{1, 2}, 10}, {{1, 3}, 12}}},
      {"an edge inside one surface", {2, 3, 11}, {}},
      {"a pair with two references", {1, 2, 10, 1, 3, 12, 3, 1, 13}, {{{1, 2}, 10}}},
      {"a pair with one reference twice", {1, 3, 12, 1, 3, 12}, {{{1, 3}, 12}}},
      {"an edge of no triangle", {7, 8, 5}, {}},
      {"an edge without reference", {1, 2, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dzp_surfacelinerefs(int(c.edges.size() / 3), c.edges.data(), 4, Cols<const int>(&tris[0][0], 4),
                                  Vec1<const int>(refs), Cols<const double>(&xyz[0][0], 3))
                  .bySet,
              c.want);
  }
  // the edges of a pair met along two references, with their ends' positions, for the gather to
  // tell its lines apart
  const int two[] = {1, 2, 10, 1, 3, 12, 3, 1, 13};
  const SurfaceLineRefs r =
      dzp_surfacelinerefs(3, two, 4, Cols<const int>(&tris[0][0], 4), Vec1<const int>(refs), Cols<const double>(&xyz[0][0], 3));
  ASSERT_EQ(r.several.size(), 1u);
  const std::vector<SurfaceLineRefs::Edge> want = {{{1, 0, 0}, {3, 1, -2}, 12}, {{3, 1, -2}, {1, 0, 0}, 13}};
  EXPECT_EQ(r.several.at({1, 3}), want);
}

TEST(SplitFiles, LinesAndRequiredVerticesGoWithTheirPieces) {
  // A line across the face z = 0 through the cube's middle (a seam: inside one surface), which the
  // random pieces share in turns, required vertices inside, on a face and at a corner, and a corner
  // in the middle of a side: each piece lists the lines on its triangles, its required vertices and
  // the corner when it holds it, and both gathers give each back once.
  auto side = [](const Key& a, const Key& b) { return a < b ? std::pair{a, b} : std::pair{b, a}; };
  readers::InDir dir("split_features");
  ASSERT_TRUE(dir.ok());
  SplitMesh m(4, false);
  std::mt19937 rng(5);
  for (int& p : m.piece) p = 1 + int(rng() % 4);
  auto pos = [&](int v) { return key({m.t.xyz()(1, v), m.t.xyz()(2, v), m.t.xyz()(3, v)}); };
  PieceFeatures given;
  std::set<std::pair<Key, Key>> lines;  // by positions, the smaller first
  int surface = 0;
  for (int f = 1; f <= m.t.nf; ++f)
    for (int j = 1; j <= 3; ++j) {
      const int a = m.t.tris()(j, f), b = m.t.tris()(j % 3 + 1, f);
      if (m.t.xyz()(3, a) != 0 || m.t.xyz()(3, b) != 0 || m.t.xyz()(2, a) != 2 || m.t.xyz()(2, b) != 2) continue;
      surface = m.t.lfasu[std::size_t(f - 1)];
      if (lines.insert(side(pos(a), pos(b))).second) given.lines.push_back({a, b, 9});
    }
  ASSERT_EQ(lines.size(), 4u);
  std::set<Key> required;
  for (int v = 1; v <= m.t.np; ++v) {
    const double x = m.t.xyz()(1, v), y = m.t.xyz()(2, v), z = m.t.xyz()(3, v);
    if ((x == 2 && y == 2 && z == 2) || (x == 1 && y == 0 && z == 3) || (x == 4 && y == 4 && z == 4)) {
      given.required.push_back(v);
      required.insert(pos(v));
    }
  }
  ASSERT_EQ(required.size(), 3u);
  given.corners = {{2, 0, 0}};
  int gid = 0;
  ASSERT_TRUE(m.write(gid, 100, 1, "piece", &given));
  std::set<std::pair<Key, Key>> listed;
  std::set<Key> listedReq;
  for (int d = 1; d <= 4; ++d) {
    SCOPED_TRACE(d);
    FileMesh p("piece", d);
    const std::string name = dzp_meshname("piece", d);
    std::set<std::pair<Key, Key>> sides;
    std::set<Key> at;
    for (const auto& t : p.f.ints)  // the sides of its triangles of the mesh's surfaces
      for (int j = 0; j < 3 && t[3] < 100; ++j)
        sides.insert(side(p.at(t[std::size_t(j)]), p.at(t[std::size_t(j + 1) % 3])));
    for (const auto& v : p.v.reals) at.insert(key(v));
    std::set<std::pair<Key, Key>> own;
    for (const auto& e : read_kwd(name, GmfEdges).ints) {
      const auto l = side(p.at(e[0]), p.at(e[1]));
      EXPECT_TRUE(sides.count(l));
      EXPECT_EQ(e[2], 9);
      EXPECT_TRUE(own.insert(l).second);  // once in a piece
      listed.insert(l);
    }
    for (const auto& l : lines) {
      if (sides.count(l)) {
        EXPECT_TRUE(own.count(l));
      }
    }
    std::set<Key> req;
    for (const auto& r : read_kwd(name, GmfRequiredVertices).ints) req.insert(p.at(r[0]));
    std::set<Key> want;
    for (const Key& k : required)
      if (at.count(k)) want.insert(k);
    EXPECT_EQ(req, want);
    listedReq.insert(req.begin(), req.end());
    std::set<Key> cor;
    for (const auto& c : read_kwd(name, GmfCorners).ints) cor.insert(p.at(c[0]));
    EXPECT_EQ(cor, at.count(key({2, 0, 0})) ? std::set<Key>{key({2, 0, 0})} : std::set<Key>{});
  }
  EXPECT_EQ(listed, lines);
  EXPECT_EQ(listedReq, required);

  const int list[4] = {1, 2, 3, 4};
  msh r;
  PieceFeatures back;
  readers::captured([&] { EXPECT_TRUE(dzp_gather("piece", r, 4, list, gid, 100, 1, &back)); });
  auto rpos = [&](int v) {
    const double* x = r.coord + 3 * std::size_t(v - 1);
    return key({x[0], x[1], x[2]});
  };
  std::set<std::pair<Key, Key>> gl;
  for (const auto& l : back.lines) {
    EXPECT_EQ(l[2], 9);
    EXPECT_TRUE(gl.insert(side(rpos(l[0]), rpos(l[1]))).second);
  }
  EXPECT_EQ(gl, lines);
  std::set<Key> gr;
  for (const int v : back.required) EXPECT_TRUE(gr.insert(rpos(v)).second);
  EXPECT_EQ(gr, required);

  readers::captured(
      [&] { EXPECT_TRUE(gmfwrtmshgather_("piece", "whole", 4, list, gid, 100, nullptr, &given.corners)); });
  FileMesh w("whole");
  std::set<std::pair<Key, Key>> wl;
  for (const auto& e : read_kwd("whole.meshb", GmfEdges).ints) {
    const auto l = side(w.at(e[0]), w.at(e[1]));
    if (lines.count(l)) {
      EXPECT_EQ(e[2], 9);
      EXPECT_TRUE(wl.insert(l).second);
    }
  }
  EXPECT_EQ(wl, lines);
  std::set<Key> wr;
  const readers::Kwd wreq = read_kwd("whole.meshb", GmfRequiredVertices);
  for (const auto& v : wreq.ints) wr.insert(w.at(v[0]));
  EXPECT_EQ(wr, required);
  EXPECT_EQ(wreq.count, 3);
  // The line's two ends lie inside the face's other lines: corners, as where a seam meets a side.
  std::set<Key> corners;
  for (const auto& c : read_kwd("whole.meshb", GmfCorners).ints) corners.insert(w.at(c[0]));
  EXPECT_TRUE(corners.count(key({0, 2, 0})) && corners.count(key({4, 2, 0}))) << surface;
  EXPECT_TRUE(corners.count(key({2, 0, 0})));
}

TEST(SplitFiles, GatherRefusesAMissingPiece) {
  readers::InDir dir("split_missing");
  ASSERT_TRUE(dir.ok());
  SplitMesh m(2, false);
  for (int e = 1; e <= m.t.ne; ++e) m.piece[std::size_t(e - 1)] = m.centre(e)[0] < 1 ? 1 : 2;
  int gid = 0;
  ASSERT_TRUE(m.write(gid, 100));
  const int list[3] = {1, 2, 3};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(gmfwrtmshgather_("piece", "out", 3, list, gid, 100));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("piece.3.meshb"), std::string::npos) << err;
  EXPECT_FALSE(read_kwd("out.meshb", GmfVertices).present());
  EXPECT_FALSE(read_kwd("out.solb", GmfSolAtVertices).present());
  // A piece file that cannot be created is named and ends the writing.
  ::mkdir("blocked.2.meshb", 0700);
  int g2 = 0;
  std::string out;
  {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gmfwrtmshsplit_(0, nullptr, "blocked", g2, 100, 3, m.t.np, m.t.ne, m.t.nf,
                                 Cols<const double>(m.t.coord.data(), 3), Vec1<const int>(), Vec1<int>(m.colpoi.data()),
                                 Cols<const double>(m.met.data(), 6), Cols<const int>(m.t.intmat.data(), 4),
                                 Cols<const int>(m.esuel.data(), 4), Vec1<const int>(m.piece.data()),
                                 Cols<const int>(m.t.bface.data(), 4), Cols<const int>(),
                                 Vec1<const int>(m.t.lfasu.data()), m.stamp, Vec1<int>(m.pmark.data()),
                                 Vec1<int>(m.lpoin.data()), 0, Cols<const int>(), Cols<const double>()));
    out = testing::internal::GetCapturedStdout();
  }
  EXPECT_NE(out.find("CANNOT CREATE FILE blocked.2.meshb"), std::string::npos) << out;
}

// A piece whose metric is missing fails the gather once its mesh is written: the line names the
// piece's file and no new mesh is left under the output's name. A file written in place is
// removed; while outputs are staged, the older result under the name is kept whole.
TEST(SplitFiles, AGatherThatFailsLateKeepsTheOlderResult) {
  for (const bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "in place");
    readers::InDir dir("split_late");
    ASSERT_TRUE(dir.ok());
    SplitMesh m(2, false);
    for (int e = 1; e <= m.t.ne; ++e) m.piece[std::size_t(e - 1)] = m.centre(e)[0] < 1 ? 1 : 2;
    int gid = 0;
    ASSERT_TRUE(m.write(gid, 100));
    const int list[2] = {1, 2};
    // an older result: the pieces merged once
    readers::captured([&] { ASSERT_TRUE(gmfwrtmshgather_("piece", "out", 2, list, gid, 100)); });
    const std::string older = readers::slurp("out.meshb"), olderSol = readers::slurp("out.solb");
    ASSERT_FALSE(older.empty());
    ASSERT_EQ(std::remove("piece.2.solb"), 0);
    std::string err;
    {
      std::optional<StagedOutputs> scope;
      if (staged) scope.emplace();
      testing::internal::CaptureStderr();
      readers::captured([&] { EXPECT_FALSE(gmfwrtmshgather_("piece", "out", 2, list, gid, 100)); });
      err = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(err.find("piece.2.solb"), std::string::npos) << err;
    if (staged) {
      EXPECT_TRUE(readers::slurp("out.meshb") == older);
      EXPECT_TRUE(readers::slurp("out.solb") == olderSol);
    } else {
      EXPECT_FALSE(std::filesystem::exists("out.meshb"));
      EXPECT_FALSE(std::filesystem::exists("out.solb"));
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
}

}  // namespace

// The files the split's writers name themselves (the gather's id table "gid.txt", the splitter's log
// "subdom.log"), with a link or a pipe planted under the name: the link stays, the file it leads to
// keeps its bytes, the pipe is not waited on, a line names the name; with nothing there, and again
// over the file written, each is written.
TEST(SplitFiles, TheFilesTheSplitNamesItselfAreNeverWrittenThroughALink) {
  readers::InDir dir("split_own_files");
  ASSERT_TRUE(dir.ok());
  const double xyz[9] = {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1};
  const int entries[12] = {0, 0, 0, 0, 7, 1, 0, 0, 9, 0, 0, 0};
  struct Row {
    const char* name;
    std::function<bool()> write;  // true: written
    const char* written;          // a line of the file written
  };
  const Row rows[] = {
      {"gid.txt",
       [&] {
         dump_gid(3, xyz, entries);
         return true;
       },
       "id=1 gid=7 x=0.25 y=0.5 z=0.75 mark=1"},
      {"subdom.log",
       [] {
         const int rec[2] = {47, 0};
         if (opensubdio_(rec, "subdom.log") != 0) return false;
         closesubdio_(47);
         return true;
       },
       ""},
  };
  const std::string kept = "the user's, not the run's\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string n = row.name, aim = "aim." + n;
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(pipe ? "a pipe" : "a link");
      run_files_clear_inputs();
      std::filesystem::remove(n);
      // a reader holds the pipe open, so that a write into it does not wait and shows
      int reader = -1;
      if (pipe) {
        ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0);
        reader = ::open(n.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
      } else {
        std::ofstream(aim) << kept;
        ASSERT_EQ(::symlink(aim.c_str(), n.c_str()), 0);
      }
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const bool ok = row.write();
      const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      if (n == "subdom.log") {
        EXPECT_FALSE(ok);
      }
      EXPECT_NE(out.find(n + (pipe ? " IS A PIPE, NOT A REGULAR FILE: NOT WRITTEN" : " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH")),
                std::string::npos)
          << out;
      if (pipe) {
        EXPECT_TRUE(std::filesystem::is_fifo(n));
        char c = 0;
        EXPECT_LE(::read(reader, &c, 1), 0) << "written into the pipe";
        ::close(reader);
      } else {
        EXPECT_TRUE(std::filesystem::is_symlink(n));
        EXPECT_EQ(readers::slurp(aim), kept);
        std::filesystem::remove(aim);
      }
      std::filesystem::remove(n);
    }
    run_files_clear_inputs();
    for (int k = 0; k < 2; ++k) {
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const bool ok = row.write();
      const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      EXPECT_TRUE(ok) << out;
      ASSERT_TRUE(std::filesystem::is_regular_file(n)) << out;
      EXPECT_NE(readers::slurp(n).find(row.written), std::string::npos) << readers::slurp(n);
    }
  }
}
