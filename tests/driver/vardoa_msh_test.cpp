#include "support/vardoa_msh.hpp"
#include "driver/vardoa_sizing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/topo/am_mesh0.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/uti_tool.hpp"
#include "support/vardoa_hash.hpp"

namespace {

constexpr int64_t GiB = int64_t(1) << 30;

MeshSizing machine(int64_t physicalGiB) {
  MeshSizing s;
  s.physicalBytes = physicalGiB * GiB;
  return s;
}

MeshInputCounts volume(int64_t v, int64_t tet, int64_t tri) {
  MeshInputCounts in;
  in.vertices = v;
  in.tetrahedra = tet;
  in.triangles = tri;
  return in;
}

}  // namespace

TEST(MeshSizing, CapacitiesAndEstimates) {
  const MeshCapacities v = vardoa_capacities(2, false);
  EXPECT_EQ(v.npmax, 200000);
  EXPECT_EQ(v.nbpmax, 40000);
  EXPECT_EQ(v.nfamax, 80000);
  EXPECT_EQ(v.nemax, 1100000);
  EXPECT_EQ(v.nwmax, 1800000);
  const MeshCapacities s = vardoa_capacities(3, true);
  EXPECT_EQ(s.npmax, 60000);
  EXPECT_EQ(s.nemax, 1);
  EXPECT_EQ(s.nwmax, 2700000);
  // The work length at the largest unit is worked out in 64 bits.
  EXPECT_EQ(vardoa_capacities(kMaxMemoryUnit, false).nwmax, int64_t(2700000000));

  const double g = 1.0 / double(GiB);
  EXPECT_DOUBLE_EQ(vardoa_memelem(1000000), (100000000.0 + 6000.0) * g);
  EXPECT_DOUBLE_EQ(vardoa_memelem(1100000), (200000000.0 + 6000.0) * g);
  EXPECT_DOUBLE_EQ(vardoa_memelem(0), (100000000.0 + 6000.0) * g);
  EXPECT_DOUBLE_EQ(vardoa_backmem(10, 20, 30), (760.0 + 720.0 + 1920.0) * g);
  const int32_t a = 10, b = 20, c = 30, d = 40;
  EXPECT_DOUBLE_EQ(vardoa_getmem_(&a, &b, &c, &d), (2400.0 + 1280.0 + 1680.0 + 2560.0 + 1200.0) * g);
}

TEST(MeshSizing, InputUnitHoldsOnePointTwoTimesTheCounts) {
  testing::internal::CaptureStderr();
  const MemoryUnitChoice u = vardoa_chooseUnit(machine(64), volume(2000000, 11000000, 200000));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(u.Kinput, 24);
  EXPECT_GE(u.K, 24);  // the budget unit of 64 GiB is larger still
  EXPECT_EQ(u.K, std::max(u.Kinput, u.Kbudget));

  // The budget unit is one below the first unit whose estimate reaches the budget.
  const double B = u.budget;
  EXPECT_DOUBLE_EQ(B, 0.8 * 64);
  EXPECT_LT(u.input + vardoa_memestimate(vardoa_capacities(u.Kbudget, false)), B);
  EXPECT_GE(u.input + vardoa_memestimate(vardoa_capacities(u.Kbudget + 1, false)), B);
}

TEST(MeshSizing, BudgetRules) {
  MeshSizing s = machine(16);
  EXPECT_DOUBLE_EQ(vardoa_chooseUnit(s, {}).budget, 0.8 * 16);  // no -gmem
  s.gmem = 4;
  EXPECT_DOUBLE_EQ(vardoa_chooseUnit(s, {}).budget, 4);
  s.gmem = 100;  // above the machine: the whole machine
  EXPECT_DOUBLE_EQ(vardoa_chooseUnit(s, {}).budget, 16);
  s.gmem = 0;
  EXPECT_DOUBLE_EQ(vardoa_chooseUnit(s, {}).budget, 0.8 * 16);
}

TEST(MeshSizing, AskedUnit) {
  // Kept when below the budget unit, capped at 3000.
  MeshSizing big = machine(2048);
  big.imem = 4000;
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_chooseUnit(big, {}).K, 3000);
  big.imem = 3000;
  EXPECT_EQ(vardoa_chooseUnit(big, {}).K, 3000);
  big.imem = 7;
  EXPECT_EQ(vardoa_chooseUnit(big, {}).K, 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Raised to the input unit.
  big.imem = 2;
  EXPECT_EQ(vardoa_chooseUnit(big, volume(2000000, 11000000, 200000)).K, 24);

  // Not below the budget unit: warning, and the larger of the input and budget units.
  MeshSizing small = machine(4);
  const int32_t Kb = vardoa_chooseUnit(small, {}).Kbudget;
  ASSERT_GT(Kb, 1);
  small.imem = 4000;
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_chooseUnit(small, {}).K, Kb);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  ## WARNING: REQUIRED MEMORY IS TOO LARGE FOR YOUR SYSTEM \n");
}

TEST(MeshSizing, TooSmallMachineWarnsAndKeepsOneUnit) {
  testing::internal::CaptureStderr();
  const MemoryUnitChoice u = vardoa_chooseUnit(machine(1), volume(20000000, 110000000, 2000000));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(u.K, 1);
  EXPECT_EQ(u.Kbudget, 1);
  EXPECT_NE(err.find("  ## WARNING: NOT ENOUGH MEMORY TO LOAD/ADAPT THE MESH \n"), std::string::npos);
  EXPECT_NE(err.find("  MINIMAL REQUIRED MEMORY "), std::string::npos);
  EXPECT_NE(err.find(" HOST PHYSICAL MEMORY 1 Gb\n"), std::string::npos);
}

TEST(MeshSizing, SearchEndsForEveryInput) {
  // A planar file that holds tetrahedra: the surface-only record holds one tetrahedron whatever
  // the unit, so the tetrahedra cannot decide the unit.
  MeshInputCounts planar = volume(1000, 500, 1800);
  planar.surfaceOnly = true;
  testing::internal::CaptureStderr();
  const MemoryUnitChoice u = vardoa_chooseUnit(machine(8), planar);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(u.Kinput, 1);

  // Counts far beyond any machine, and a budget without a machine behind it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_chooseUnit(machine(8), volume(int64_t(1) << 50, int64_t(1) << 52, 7)).K, 1);
  testing::internal::GetCapturedStderr();
  MeshSizing huge = machine(int64_t(1) << 20);
  EXPECT_EQ(vardoa_chooseUnit(huge, {}).K, 3000);
}

TEST(MeshSizing, RecordIsSizedAllocatedAndPrinted) {
  MeshSizing s = machine(1);
  s.imem = 2;
  MeshInputCounts in = volume(1000, 5000, 800);
  msh m;
  EXPECT_EQ(m.nopt, 0);
  EXPECT_EQ(m.self, &m);
  testing::internal::CaptureStdout();
  vardoa_IniMesh(&s, in, &m);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.imem, 2);
  EXPECT_EQ(m.npmax, 200000);
  EXPECT_EQ(m.nbpmax, 40000);
  EXPECT_EQ(m.nfamax, 80000);
  EXPECT_EQ(m.nemax, 1100000);
  EXPECT_EQ(m.nwmax, 1800000);
  EXPECT_EQ(m.nopt, 500);
  EXPECT_EQ(m.mcomp, 100000);
  EXPECT_EQ(m.ncomp, 0);
  EXPECT_EQ(m.npoin + m.nelem + m.nface + m.nbpoi, 0);
  EXPECT_EQ(m.fsup1, nullptr);
  EXPECT_EQ(m.esup1, nullptr);
  EXPECT_EQ(m.solval, nullptr);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(m.iopt[i], -999);
    ASSERT_EQ(m.dopt[i], -999.0);
  }
  // The last entity of every array is reachable.
  m.coord[3 * std::size_t(m.npmax) - 1] = 1.0;
  m.intmat[4 * std::size_t(m.nemax) - 1] = 1;
  m.vedge[std::size_t(m.nwmax) - 1] = 1.0;
  m.bconr[5 * std::size_t(m.nbpmax) - 1] = 1.0;

  char expect[1024];
  std::snprintf(expect, sizeof expect,
                "  -- Maximal memory \n"
                "  Maximum number of Points      %20lld \n"
                "  Maximun number of Bnd Points  %20lld\n"
                "  Maximum number of Triangles   %20lld \n"
                "  Maximum number of Tetrahedra  %20lld \n"
                "  Allocated Memory %5.3lf Gb (capacity reserved, not memory in use) \n  Physical Memory  %5.3lf Gb\n",
                200000LL, 40000LL, 80000LL, 1100000LL, vardoa_backmem(1000, 5000, 800) + vardoa_mem(&m), 1.0);
  EXPECT_EQ(out, expect);

  // Cleared again: counts and pointers go, the widths stay.
  vardoa_FreeMesh(&m);
  EXPECT_EQ(m.coord, nullptr);
  EXPECT_EQ(m.iopt, nullptr);
  vardoa_NullifyMesh(&m);
  EXPECT_EQ(m.npmax, 0);
  EXPECT_EQ(m.nopt, 0);
  EXPECT_EQ(m.ldelem, 4);
  EXPECT_EQ(m.ldperr, 6);
}

TEST(MeshSizing, SurfaceMeshAndFitMemory) {
  MeshSizing s = machine(2);
  s.verbosity = 0;
  MeshInputCounts in = volume(1000, 0, 2000);
  in.surfaceOnly = true;
  s.fitMemory = 1;
  msh m;
  testing::internal::CaptureStdout();
  vardoa_IniMesh(&s, in, &m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(s.imem, 1);  // the input unit, whatever the budget
  EXPECT_EQ(m.nemax, 1);
  EXPECT_EQ(m.npmax, 20000);

  EXPECT_EQ(vardoa_issurfacemesh(true, true, 2, 100, 0, false), 1);
  EXPECT_EQ(vardoa_issurfacemesh(true, true, 3, 0, 0, false), 1);
  EXPECT_EQ(vardoa_issurfacemesh(true, true, 3, 0, 1, false), 0);
  EXPECT_EQ(vardoa_issurfacemesh(true, true, 3, 10, 0, false), 0);
  EXPECT_EQ(vardoa_issurfacemesh(true, false, 2, 0, 0, true), 0);
  EXPECT_EQ(vardoa_issurfacemesh(false, false, 3, 0, 0, true), 1);
  EXPECT_EQ(vardoa_issurfacemesh(false, false, 3, 0, 0, false), 0);
}

TEST(MeshSizing, UnusedCapacityCostsNoResidentMemory) {
  // The default budget, 0.8 of this machine, for a mesh of a few hundred entities. Under
  // AddressSanitizer each gigabyte reserved costs seconds (the sanitizer writes the shadow of every
  // large block when it maps it and again when it frees it): that build sizes for a machine of
  // 2 GiB, a capacity still some twenty-five times the limit below.
  MeshSizing s = vardo_test_sanitized() ? machine(2) : MeshSizing();
  s.verbosity = 0;
  const int64_t before = getCurrentRSS();
  msh m;
  vardoa_IniMesh(&s, volume(100, 300, 120), &m);
  ASSERT_GT(m.npmax, 0);
  EXPECT_GT(vardoa_mem(&m), 0.0);
  for (int i = 1; i <= 100; ++i) m.coord[3 * (i - 1)] = i;  // the counts in use
  const int64_t after = getCurrentRSS();
  EXPECT_LT(after - before, int64_t(64) << 20) << "capacity " << vardoa_mem(&m) << " GiB";
}

TEST(MeshSizing, AllocationFailureAndCountChecks) {
  testing::internal::CaptureStdout();
  try {
    vardoa_checkAlloc("lpoib", nullptr);
    ADD_FAILURE();
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 5);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("  ## ERROR: VARDO.A: CANNOT ALLOCATE lpoib ADR ", 0), 0u) << out;
  int x = 0;
  EXPECT_EQ(vardoa_checkAlloc("coord", &x), 1);

  msh m;
  m.npmax = 100;
  m.nemax = 500;
  m.nfamax = 40;
  vardoa_checkMeshCounts(m, 100, 500, 40);
  struct Case {
    int64_t v, t, f;
    int code;
    const char* first;
  };
  const Case cases[] = {
      {101, 1, 1, 5, "  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n  USE -mem TO INCREASE MEMORY\n"
                     "         101 Vertex \n           1 Tetrahedra   \n           1 Triangles\n"},
      {1, 501, 1, 5, "  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n"},
      {1, 1, 41, 5, "  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n"},
      {int64_t(1) << 31, 1, 1, 5, "  ## ERROR: VARDO.A: THE MESH IS TOO BIG TO BE ADDRESSED WITH 32 BITS INTEGER  \n"},
      {-1, 1, 1, 14, "  ## ERROR: VARDO.A: INVALID NUMBER OF ENTITIES IN MESH FILE \n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    int code = 0;
    try {
      vardoa_checkMeshCounts(m, c.v, c.t, c.f);
    } catch (const FatalExit& e) {
      code = e.code;
    }
    const std::string o = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << c.v;
    EXPECT_EQ(o.rfind(c.first, 0), 0u) << o;
  }
}

TEST(MeshRecord, BorrowedBackgroundArraysStayWithTheirOwner) {
  msh owner;
  owner.coord = static_cast<double*>(std::calloc(30, sizeof(double)));
  {
    msh borrower;
    borrower.ownbk = 0;
    borrower.coobk = owner.coord;
    borrower.intbk = static_cast<int32_t*>(std::calloc(4, sizeof(int32_t)));
    std::free(borrower.intbk);  // a borrowed array released elsewhere
  }  // the borrower goes without touching them
  owner.coord[29] = 1.0;
  msh own;
  own.ownbk = 1;
  own.coobk = static_cast<double*>(std::calloc(3, sizeof(double)));
  vardoa_FreeMesh(&own);
  EXPECT_EQ(own.coobk, nullptr);
  vardoa_FreeMesh(nullptr);
  vardoa_NullifyMesh(nullptr);
  vardoa_IniMesh(nullptr, {}, nullptr);
}

TEST(MeshRecord, FreeingReleasesTheEdgeAndReferenceTables) {
  msh m;
  m.efr = vardoa_newHash3Table(16, 16);
  m.refTable = uti_NewHybridHashTable(16, 16);
  ASSERT_NE(m.efr, nullptr);
  ASSERT_NE(m.refTable, nullptr);
  const int item[2] = {7, 1};
  ASSERT_NE(uti_AddHybridHashTab(m.refTable, 1, 1, 1, item), nullptr);
  vardoa_FreeMesh(&m);  // the leak checker of the sanitizer build sees what is left
  EXPECT_EQ(m.efr, nullptr);
  EXPECT_EQ(m.refTable, nullptr);
  vardoa_FreeMesh(&m);  // a second release is harmless
}

TEST(MeshRecord, CoincidentPointsMergeWithTheNearestKeptPoint) {
  msh m;
  const std::vector<double> xyz = {
      0, 0, 0,          // 1 kept
      1, 0, 0,          // 2 kept
      0, 0, 0.5e-7,     // 3 within 1e-7 of 1
      1, 0, 0.9e-7,     // 4 within 1e-7 of 2
      0, 0, 3e-7,       // 5 kept: 3e-7 from 1 (3, merged, is not a candidate)
      1, 0, 1.5e-7,     // 6 nearer to 4's place, but 4 is merged: 2 is 1.5e-7 away, so kept
      0, 0, 2.1e-7,     // 7 within 1e-7 of 5 only
      5e6, 5e6, -5e6,   // 8 far away, kept
  };
  m.npoin = int32_t(xyz.size() / 3);
  m.coord = static_cast<double*>(std::malloc(xyz.size() * sizeof(double)));
  std::copy(xyz.begin(), xyz.end(), m.coord);
  double box[6];
  vardoa_GetBoundingBox(&m, box);
  std::vector<int32_t> out(std::size_t(m.npoin), -1);
  testing::internal::CaptureStdout();
  vardoa_filterPoints(box, &m, out.data());
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 1, 2, 5, 6, 5, 8}));
  EXPECT_NE(text.find("  dmax 5e+06 eps 1e-07 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("          3 points filtered          5 kept \n"), std::string::npos) << text;
  vardoa_filterPoints(box, nullptr, out.data());  // nothing without a record
}

TEST(MeshRecord, CoincidentPointsMatchTheDefinitionOnNearDuplicates) {
  // Points on a coarse lattice, each repeated with offsets around the merging distance, so that
  // many pairs straddle the bucket boundaries; compared with the definition evaluated directly.
  msh m;
  std::vector<double> xyz;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  for (int i = 0; i < 300; ++i) {
    const double base[3] = {std::floor(next() * 4) * 1e-6, std::floor(next() * 4) * 1e-6, std::floor(next() * 4) * 1e-6};
    for (int k = 0; k < 3; ++k) xyz.push_back(base[k] + (next() - 0.5) * 1.6e-7);
  }
  m.npoin = int32_t(xyz.size() / 3);
  m.coord = static_cast<double*>(std::malloc(xyz.size() * sizeof(double)));
  std::copy(xyz.begin(), xyz.end(), m.coord);
  double box[6];
  vardoa_GetBoundingBox(&m, box);
  std::vector<int32_t> out(std::size_t(m.npoin));
  testing::internal::CaptureStdout();
  vardoa_filterPoints(box, &m, out.data());
  testing::internal::GetCapturedStdout();
  std::vector<int> kept;
  for (int i = 1; i <= m.npoin; ++i) {
    const double* p = &xyz[3 * std::size_t(i - 1)];
    int best = 0;
    double bd = 0;
    for (int q : kept) {
      const double* x = &xyz[3 * std::size_t(q - 1)];
      const double d = std::sqrt((x[0] - p[0]) * (x[0] - p[0]) + (x[1] - p[1]) * (x[1] - p[1]) + (x[2] - p[2]) * (x[2] - p[2]));
      if (best == 0 || d < bd) best = q, bd = d;
    }
    const int want = (best != 0 && bd <= 1e-7) ? best : i;
    if (want == i) kept.push_back(i);
    ASSERT_EQ(out[std::size_t(i - 1)], want) << i;
  }
  EXPECT_LT(kept.size(), std::size_t(m.npoin));  // the case merges some points
  EXPECT_GT(kept.size(), 64u);                   // and keeps more than one per lattice site
}

TEST(MeshRecord, BoundingBoxAndOrderings) {
  double box[6];
  vardoa_GetBoundingBox(nullptr, box);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{0, 1, 0, 1, 0, 1}));
  const double pts[] = {1, 2, 3, -1, 5, 0, 4, -2, 7};
  vardoa_boundingBox(3, pts, box);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{-1, 4, -2, 5, 0, 7}));
  msh empty;  // a record without points: the zero box of getbb_, not the unit box
  vardoa_GetBoundingBox(&empty, box);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>(6, 0.0)));

  const int32_t p[] = {3, 4}, q[] = {3, 4}, r[] = {3, 5}, s[] = {2, 9};
  EXPECT_EQ(cmp_idx2(p, q), -1);
  EXPECT_EQ(cmp_idx2(q, p), -1);
  EXPECT_EQ(cmp_idx2(p, r), -1);
  EXPECT_EQ(cmp_idx2(r, p), 1);
  EXPECT_EQ(cmp_idx2(s, p), -1);
  EXPECT_EQ(cmp_idx(p, q), 0);
  EXPECT_EQ(cmp_idx(s, p), -1);
  EXPECT_EQ(cmp_idx(p, s), 1);

  int32_t faces[] = {5, 1, 1, 2,  3, 1, 1, -1,  1, 1, 1, 7,  4, 1, 1, -3};
  std::qsort(faces, 4, 4 * sizeof(int32_t), cmp_idx_fasu);
  EXPECT_EQ(faces[0], 3);
  EXPECT_EQ(faces[4], 4);
  EXPECT_EQ(faces[8], 1);
  EXPECT_EQ(faces[12], 5);

  testing::internal::CaptureStdout();
  vardoa_prtTri(2, faces);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  face 3 1 1 \n  face 4 1 1 \n");
}

TEST(MeshSizing, InputCountsFromTheMeshFile) {
  std::vector<std::string> asked;
  MeshFileCounts file;
  file.dim = 3;
  file.vertices = 40;
  file.tetrahedra = 0;
  file.triangles = 76;
  std::string present = "body.mesh";
  const MeshFileProbe probe = [&](const std::string& path, MeshFileCounts& c) {
    asked.push_back(path);
    if (path != present) return false;
    c = file;
    return true;
  };

  MeshInputCounts in = vardoa_sizingInput("body", nullptr, 0, probe);
  EXPECT_EQ(asked, (std::vector<std::string>{"body.meshb", "body.mesh"}));
  EXPECT_TRUE(in.surfaceOnly);  // no tetrahedra and no generator
  EXPECT_EQ(in.vertices, 40);
  EXPECT_EQ(in.triangles, 76);
  EXPECT_FALSE(vardoa_sizingInput("body", nullptr, 1, probe).surfaceOnly);

  present = "body.meshb";
  file.tetrahedra = 9;
  in = vardoa_sizingInput("body", nullptr, 0, probe);
  EXPECT_FALSE(in.surfaceOnly);
  EXPECT_EQ(in.tetrahedra, 9);
  int64_t v = -1, t = -1, f = -1;
  EXPECT_DOUBLE_EQ(vardoa_SizeMeshBack("body", v, t, f, probe), vardoa_backmem(40, 9, 76));
  EXPECT_EQ(v + t + f, 125);

  // No file: the line on standard error, zero counts, a volume mesh.
  testing::internal::CaptureStderr();
  in = vardoa_sizingInput("lost", "model.egads", 0, probe);
  EXPECT_EQ(vardoa_SizeMeshBack("lost", v, t, f, probe), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  ## ERROR: MESH DATA FILE lost.mesh[b] NOT FOUND ! \n"
            "  ## ERROR: MESH DATA FILE lost.mesh[b] NOT FOUND ! \n");
  EXPECT_FALSE(in.surfaceOnly);
  EXPECT_EQ(in.vertices + in.tetrahedra + in.triangles, 0);
  EXPECT_EQ(v + t + f, 0);
  EXPECT_EQ(vardoa_SizeMeshBack(nullptr, v, t, f, probe), 0.0);

  // No input name: surface-only exactly with a CAD file.
  EXPECT_TRUE(vardoa_sizingInput(nullptr, "model.egads", 0, probe).surfaceOnly);
  EXPECT_FALSE(vardoa_sizingInput(nullptr, nullptr, 0, probe).surfaceOnly);
}

TEST(MeshSizing, RecordSizedByItsOwnerIsOnlyAllocated) {
  msh m;
  m.npmax = 10;
  m.nbpmax = 5;
  m.nfamax = 8;
  m.nemax = 30;
  m.nwmax = 60;
  m.nesup1 = 7;
  testing::internal::CaptureStdout();
  vardoa_IniMesh(nullptr, {}, &m);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.npmax, 10);
  EXPECT_EQ(m.nemax, 30);
  ASSERT_NE(m.esup1, nullptr);
  m.esup1[6] = 1;
  m.ledg3[59] = 1;
  EXPECT_EQ(m.iopt[kAmNopt - 1], -999);
}

TEST(MeshRecord, SharedRunRecordStartsAtZero) {
  msh m;
  const int32_t* r = mpp_info_(&m);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r[k], 0) << k;
  vardoa_NullifyMesh(&m);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r[k], 0) << k;
}
