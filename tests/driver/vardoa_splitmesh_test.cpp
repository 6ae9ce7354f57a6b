// The domain split's stand-alone steps: the re-split of a named mesh by a chosen method, the
// automatic domain count and the merged-mesh line. Each test works in a fresh directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/vardoa.hpp"
#include "driver/vardoa_parallel.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/quality/am_qual.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The cube of side 6 (1,296 tetrahedra) with the references 1 (x < 3) and 2 (x > 3) and a unit
// metric, as "in".
constexpr int kSide = 6;
void write_split_input() {
  const fixtures::TetMesh c = fixtures::cube(kSide, true);
  ASSERT_TRUE(fixtures::write_mesh("in.meshb", c));
  readers::write_sol("in.solb", 2, 3, {GmfSymMat}, std::vector<std::vector<double>>(std::size_t(c.np), {1, 0, 1, 0, 0, 1}));
}

struct SplitRun {
  int n = 0;
  std::string out;
};

SplitRun resplit(int method, int n, const std::vector<int>& ids) {
  Parser opt{};
  vardoa_IniParser(&opt);
  vardoa_replaceBlock(opt.in, vardoa_copyText("in"));
  vardoa_replaceBlock(opt.met, vardoa_copyText("in"));
  opt.splitMethod = method;
  opt.gmem = 0.25;
  SplitRun r;
  r.n = n;
  int gid = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_splitmesh(r.n, ids.data(), gid, 30, opt);
  r.out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  vardoa_FreeParser(&opt);
  return r;
}

int tets_in(const std::string& file) { return readers::read_kwd(file, GmfTetrahedra).count; }

// The left layer "in" read as the driver reads a gathered one and re-split from `asked`
// subdomains numbered 5, 8, 11, with the bounds of vardoa_splitgathered; the count that comes
// back, with the standard output in `out`.
int split_left(int asked, int64_t joinBelow, int busyUpTo, std::string& out) {
  Parser opt{};
  vardoa_IniParser(&opt);
  vardoa_replaceBlock(opt.in, vardoa_copyText("in"));
  vardoa_replaceBlock(opt.met, vardoa_copyText("in"));
  opt.splitMethod = 3;
  opt.gmem = 0.25;
  opt.skipDomainCheck = 1;
  opt.useTetRef = 1;
  auto left = std::make_unique<msh>();
  int n = asked, gid = 0;
  const std::vector<int> ids{5, 8, 11};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_sizeAndRead(opt, *left, 0, nullptr);
  vardoa_splitgathered(n, ids.data(), gid, 30, opt, *left, nullptr, joinBelow, busyUpTo);
  out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  vardoa_FreeParser(&opt);
  return n;
}

}  // namespace

TEST(DomainSplitSteps, ResplitWritesOnePiecePerIdOrPerElementReference) {
  readers::InDir dir("splitmesh_steps");
  ASSERT_TRUE(dir.ok());
  write_split_input();
  const fixtures::TetMesh c = fixtures::cube(kSide, true);
  std::map<int, int> perRef;
  for (int r : c.coltet) ++perRef[r];
  ASSERT_EQ(perRef.size(), 2u);

  // Method 4: the element references are the subdomains.
  const SplitRun byRef = resplit(4, 7, {100, 200});
  EXPECT_EQ(byRef.n, 2);
  EXPECT_NE(byRef.out.find("  Number of domains 7  Partioning method 4 \n"), std::string::npos) << byRef.out;
  EXPECT_EQ(byRef.out.find("DORVEK"), std::string::npos);
  for (const auto& [ref, count] : perRef) {
    EXPECT_EQ(tets_in("split." + std::to_string(ref) + ".meshb"), count) << ref;
    valid::expect_valid("split." + std::to_string(ref) + ".meshb");
  }
  EXPECT_FALSE(readers::read_kwd("split.100.meshb", GmfTetrahedra).present());

  // Methods 1 and 3: a partition into the ids of the list, with the reports.
  for (int method : {1, 3}) {
    SCOPED_TRACE(method);
    const SplitRun r = resplit(method, 2, {5, 8});
    EXPECT_EQ(r.n, 2);
    EXPECT_NE(r.out.find("  DORVEK work="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FACES AT INTERFACE"), std::string::npos);
    const int a = tets_in("split.5.meshb"), b = tets_in("split.8.meshb");
    EXPECT_EQ(a + b, c.ne);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    // The pieces carry the user's domains, not their piece numbers.
    std::set<std::int64_t> refs;
    for (const char* f : {"split.5.meshb", "split.8.meshb"}) {
      for (const auto& l : readers::read_kwd(f, GmfTetrahedra).ints) refs.insert(l[4]);
      valid::expect_valid(f);
    }
    EXPECT_EQ(refs, (std::set<std::int64_t>{1, 2}));
  }

  // Subdomains of fewer than a few hundred tetrahedra are not made: 64 asked, 2 made, one line.
  std::vector<int> ids(64);
  for (int i = 0; i < 64; ++i) ids[std::size_t(i)] = 101 + i;
  const SplitRun many = resplit(3, 64, ids);
  EXPECT_EQ(many.n, 2);
  EXPECT_NE(many.out.find("64 SUBDOMAINS FOR 1296 TETRAHEDRA: 2 SUBDOMAINS OF AT LEAST 500 TETRAHEDRA"),
            std::string::npos)
      << many.out;
  int total = 0;
  for (int i = 0; i < 2; ++i) total += tets_in("split." + std::to_string(101 + i) + ".meshb");
  EXPECT_EQ(total, c.ne);
}

TEST(DomainSplitSteps, AutomaticCountIsTheDriversAndTheMergedLineSkipsTheFirstRecord) {
  for (double budget : {1000.0, 2.0, 0.5}) {
    testing::internal::CaptureStdout();
    const int a = vardoa_npart(4, 200000, 1000000, 40000, budget, 1.5e6);
    const int b = vardoa_ndomn(0, 4, 200000, 1000000, 40000, budget, 1.5e6);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a, b) << budget;
    EXPECT_NE(out.find("  Number of domains "), std::string::npos);
  }

  std::vector<SharedDomain> recs(3);
  const int counts[3][3] = {{1000, 2000, 3000}, {10, 20, 30}, {1, 2, 3}};
  for (int i = 0; i < 3; ++i) {
    recs[std::size_t(i)].mesh = std::make_unique<msh>();
    recs[std::size_t(i)].mesh->npoin = counts[i][0];
    recs[std::size_t(i)].mesh->nface = counts[i][1];
    recs[std::size_t(i)].mesh->nelem = counts[i][2];
  }
  struct Case {
    int n;
    const char* line;
  };
  for (const Case& c : {Case{3, "  merged mesh         11 vertices         22 triangles         33 tetrahedra \n"},
                        Case{1, "  merged mesh          0 vertices          0 triangles          0 tetrahedra \n"},
                        Case{0, "  merged mesh          0 vertices          0 triangles          0 tetrahedra \n"}}) {
    testing::internal::CaptureStderr();
    vardoa_mergeshared(c.n, recs.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.n;
  }
  for (SharedDomain& r : recs) r.mesh.reset();  // counts only: nothing to free
}

TEST(DomainSplitSteps, FirstSplitGivesEveryWorkerTheWholeMeshHeightTarget) {
  // A cube graded from a corner: the piece without that corner would take a larger height target
  // from its own metric than the serial run takes from the whole one.
  readers::InDir dir("splitmesh_htar");
  ASSERT_TRUE(dir.ok());
  const fixtures::TetMesh c = fixtures::cube(kSide);
  ASSERT_TRUE(fixtures::write_mesh("in.meshb", c));
  std::vector<std::vector<double>> lines;
  std::vector<double> met;
  for (int v = 0; v < c.np; ++v) {
    const double* x = &c.coord[3 * std::size_t(v)];
    const double h = 0.5 + 0.25 * (x[0] + x[1] + x[2]);
    lines.push_back({1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)});
    met.insert(met.end(), {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)});
  }
  readers::write_sol("in.solb", 2, 3, {GmfSymMat}, lines);
  // The target of a metric as a run takes it (the boundary flags do not enter it).
  auto target_of = [](std::vector<double> m6) {
    const int np = int(m6.size() / 6);
    std::vector<int> flags(std::size_t(np), 1);
    double hmin = 0, htar = 0, hminb = 0, htarb = 0;
    statmetric2_(np, Vec1<const int>(flags.data()), Cols<const double>(m6.data(), 6), hmin, htar, hminb, htarb);
    return htar;
  };
  const double whole = target_of(met);

  struct Case {
    const char* what;
    int mode;
    double htar;
    int wantMode;
    double want;  // negative: the whole mesh's target
  };
  for (const Case& k : {Case{"no height option", 0, 0.0, 2, -1.0}, Case{"-htar 0.3", 2, 0.3, 2, 0.3},
                        Case{"-htar", 1, 0.0, 2, -1.0}, Case{"-nohtar", -1, 0.0, -1, 0.0}}) {
    SCOPED_TRACE(k.what);
    Parser opt{};
    vardoa_IniParser(&opt);
    vardoa_replaceBlock(opt.in, vardoa_copyText("in"));
    vardoa_replaceBlock(opt.met, vardoa_copyText("in"));
    opt.npart = 2;
    // (the test budget under the sanitizers: the default unit's arrays cost their shadow memory
    // some ten seconds a split)
    if (vardo_test_sanitized()) opt.gmem = 0.25;
    opt.htarMode = k.mode;
    opt.htar = k.htar;
    int ndomn = 0, gid = 0;
    double T = 0;
    std::vector<int> ids(8);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vardoa_splitmesh0(2, 8, ndomn, ids.data(), gid, T, 0.25, opt);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ndomn, 2);
    EXPECT_EQ(opt.htarMode, k.wantMode);
    EXPECT_EQ(opt.htar, k.want < 0 ? whole : k.want);
    if (k.want < 0) {
      // Each piece alone would give at least the whole target, the one without the corner more.
      double largest = 0;
      for (int id = 1; id <= 2; ++id) {
        std::vector<double> piece;
        for (const auto& l : readers::read_kwd("split." + std::to_string(id) + ".solb", GmfSolAtVertices).reals)
          piece.insert(piece.end(), {l[0], l[1], l[3], l[2], l[4], l[5]});
        ASSERT_FALSE(piece.empty());
        const double own = target_of(piece);
        EXPECT_GE(own, whole * (1 - 1e-12)) << id;
        largest = std::max(largest, own);
      }
      EXPECT_GT(largest, 1.5 * whole);
      // The workers' command lines carry it to the last bit.
      SharedDomain r;
      vardoa_inishared(r, 0, 0, 0, nullptr, 1, 2, opt);
      vardoa_cmdline(r, 0.25, 1, opt);
      const auto at = std::find(r.words.begin(), r.words.end(), "-htar");
      ASSERT_NE(at, r.words.end());
      ASSERT_NE(at + 1, r.words.end());
      EXPECT_EQ(std::strtod((at + 1)->c_str(), nullptr), whole);
    }
    vardoa_FreeParser(&opt);
  }
}

TEST(DomainSplitSteps, ASmallLeftLayerGoesToOneSubdomainWhenItsPartsWouldShareFaces) {
  // Cases: (two cubes apart instead of one, the bound below which parts are joined, the count
  // that comes back, the count asked). Two cubes apart in two parts share no face; in three parts,
  // one cube is cut and its parts share faces.
  struct Case {
    bool apart;
    int64_t joinBelow;
    int want;
    int asked = 2;
  };
  for (const Case c : {Case{false, 2000, 1}, Case{false, 0, 2}, Case{false, 1000, 2}, Case{true, 5000, 2},
                       Case{true, 5000, 1, 3}, Case{false, 2000, 1, 3}}) {
    SCOPED_TRACE(testing::Message() << "apart " << c.apart << " below " << c.joinBelow << " asked " << c.asked);
    readers::InDir dir("splitmesh_join");
    ASSERT_TRUE(dir.ok());
    // One cube of 1,296 tetrahedra, or two of them far apart (two components).
    fixtures::TetMesh m = fixtures::cube(kSide);
    if (c.apart) {
      const fixtures::TetMesh b = fixtures::cube(kSide);
      const int shift = m.np;
      for (int v = 0; v < b.np; ++v)
        m.add_vertex(b.coord[3 * std::size_t(v)] + 3 * kSide, b.coord[3 * std::size_t(v) + 1], b.coord[3 * std::size_t(v) + 2]);
      for (int e = 0; e < b.ne; ++e) {
        const int* t = &b.intmat[4 * std::size_t(e)];
        m.add_tet(t[0] + shift, t[1] + shift, t[2] + shift, t[3] + shift, b.coltet[std::size_t(e)]);
      }
      for (int f = 0; f < b.nf; ++f) {
        const int* t = &b.bface[4 * std::size_t(f)];
        m.add_tri(t[0] + shift, t[1] + shift, t[2] + shift, t[3]);
      }
    }
    ASSERT_TRUE(fixtures::write_mesh("in.meshb", m));
    readers::write_sol("in.solb", 2, 3, {GmfSymMat}, std::vector<std::vector<double>>(std::size_t(m.np), {1, 0, 1, 0, 0, 1}));
    std::string out;
    const int n = split_left(c.asked, c.joinBelow, 0, out);
    EXPECT_EQ(n, c.want) << out;
    EXPECT_EQ(out.find("WOULD SHARE") != std::string::npos, c.want == 1) << out;
    // Every tetrahedron is in the pieces of the count that came back.
    const int first = tets_in("split.5.meshb");
    EXPECT_EQ(first + (n == 2 ? tets_in("split.8.meshb") : 0), m.ne);
    if (n == 1) {
      EXPECT_EQ(first, m.ne);
    }
    // Two parts that share no face are the two cubes.
    if (c.apart && n == 2) {
      EXPECT_EQ(first, m.ne / 2);
    }
  }
}

TEST(DomainSplitSteps, ALeftLayerKeepsItsWorkersWhileEachHasAWorkersShareOfTheEstimatedWork) {
  // Cases: (the metric's size, the count asked, the most workers, the count that comes back). The
  // unit metric leaves the cube almost as it is, a tenth of the cells' size refines it a
  // thousandfold; 1,296 tetrahedra make at most two subdomains, and a raise stops there without
  // the warning of a count asked above it.
  struct Case {
    double size;
    int asked, upTo, want;
  };
  for (const Case c :
       {Case{1.0, 1, 2, 1}, Case{0.1, 1, 2, 2}, Case{0.1, 1, 0, 1}, Case{0.1, 2, 2, 2}, Case{0.1, 1, 3, 2}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " asked " << c.asked << " up to " << c.upTo);
    readers::InDir dir("splitmesh_busy");
    ASSERT_TRUE(dir.ok());
    const fixtures::TetMesh m = fixtures::cube(kSide);
    ASSERT_TRUE(fixtures::write_mesh("in.meshb", m));
    const double d = 1.0 / (c.size * c.size);
    readers::write_sol("in.solb", 2, 3, {GmfSymMat}, std::vector<std::vector<double>>(std::size_t(m.np), {d, 0, d, 0, 0, d}));
    std::string out;
    const int n = split_left(c.asked, 0, c.upTo, out);
    EXPECT_EQ(n, c.want) << out;
    EXPECT_EQ(out.find("SUBDOMAINS FOR"), std::string::npos) << out;
    // Every tetrahedron is in the pieces of the count that came back, and each piece has some.
    const int first = tets_in("split.5.meshb");
    const int second = n == 2 ? tets_in("split.8.meshb") : 0;
    EXPECT_EQ(first + second, m.ne);
    EXPECT_GT(first, 0);
    if (n == 2) {
      EXPECT_GT(second, 0);
    }
  }
}
