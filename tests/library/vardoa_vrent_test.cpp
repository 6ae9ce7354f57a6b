// The layer run against the layer library: the data file, the merge with the command line, the
// exchange record, the layer loop (the library's growth entries filled by the test) and the run's
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "fixtures/hybrid.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/vrent3/vrent3.hpp"
#include "library/vardoa_vrent.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "support/vardoa_msh.hpp"

namespace vrenttest {

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The record read from `text` (as the file "t.vrent"), with what the reading printed on the error
// stream.
struct Read {
  VrentOptions o;
  std::string err;
  int result = 0;
  Read(const Read&) = delete;
  explicit Read(const std::string& text) {
    write_file("t.vrent", text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result = vardoa_ParseVrentDataFile("t.vrent", &o);
    testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  ~Read() { vardoa_freeVrentOptions(&o); }
};

std::vector<int> ids(const VrentRefs& r) { return std::vector<int>(r.ids, r.ids + r.count); }

TEST(VrentDataFile, KeywordsValuesAndProblems) {
  {
    Read a("NumberOfLayers 20\n");
    EXPECT_EQ(a.o.nbl, 20);
    Read b("numberoflayers 20.\n");
    EXPECT_EQ(b.o.nbl, 20);
  }
  {
    Read r("numberofconstantlayers 0\nmaximaldifferencebllevels -3\nelasticityfrequency 0\n");
    EXPECT_EQ(r.o.iblri, 1);
    EXPECT_EQ(r.o.nbldiff, 0);
    EXPECT_EQ(r.o.elast_freq, 10);
  }
  {
    Read r("blreference 2 4 7\n");
    EXPECT_EQ(ids(r.o.bl_refs), (std::vector<int>{4, 7}));
    Read z("blreference 0\n");
    EXPECT_EQ(z.o.bl_refs.count, 0);
    EXPECT_NE(z.err.find("\n -- INVALID NUMBER OF BL REFERENCES IN DATA FILE 0"), std::string::npos) << z.err;
  }
  {
    Read r("blsymmetryreference 1 3\nblimprintreference 2 5 6\n");
    EXPECT_EQ(ids(r.o.sym_refs), (std::vector<int>{3, 5, 6}));
    EXPECT_EQ(r.o.imprint_refs.count, 0);
  }
  {
    Read r("# growthrate 1.5\ngrowthrate 1.2\n");
    EXPECT_DOUBLE_EQ(r.o.cdfrbl, 1.2);
  }
  {
    Read r("numberoflayers 2x\n");
    EXPECT_EQ(r.o.nbl, 100);
    EXPECT_NE(r.err.find("\n -- Invalid integer 2x (unrecognized character=x)"), std::string::npos) << r.err;
  }
  {
    // a last keyword ended by the end of the file is read, after a value as right after a comment
    // line
    Read a("numberoflayers 7 globalbltermination");
    EXPECT_EQ(a.o.nbl, 7);
    EXPECT_EQ(a.o.mblend, 1);
    Read b("# a comment\nglobalbltermination");
    EXPECT_EQ(b.o.mblend, 1);
  }
  {
    // a word that is no keyword refuses the file, naming the word and the file
    Read r("someword 3 growthrate 1.4\n");
    EXPECT_EQ(r.result, 2);
    EXPECT_NE(r.err.find("UNKNOWN KEYWORD someword"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("t.vrent"), std::string::npos) << r.err;
  }
  {
    // a list cut short keeps what was read
    Read r("blreference 3 4 x\n");
    EXPECT_EQ(ids(r.o.bl_refs), (std::vector<int>{4}));
  }
  {
    Read r("growthrate " + std::string(600, '1') + "\n");
    EXPECT_EQ(r.result, 2);
    EXPECT_NE(r.err.find("t.vrent"), std::string::npos) << r.err;
  }
}

// Options merged from the command-line text and the data file text (empty: no file).
struct Merged {
  ParserRecord p;
  VrentOptions o;
  std::string out;
  Merged(const char* cmd, const std::string& data) : p(cmd) {
    std::remove("DEFAULT.vrent");
    std::remove("m.vrent");
    if (!data.empty()) write_file("m.vrent", data);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vardoa_ParseVrentDataFile(data.empty() ? "" : "m.vrent", &o);
    vardoa_setzubblmoptions(&p.p, &o);
    out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  ~Merged() { vardoa_freeVrentOptions(&o); }
};

TEST(VrentOptions, CommandLineAndDataFile) {
  {
    ParserRecord p("-bl-surf-ids 1");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Parser copy{};
    vardoa_CloneParser(&copy, &p.p);
    EXPECT_EQ(vardoa_runvrentwith(copy, vardoa_vrentcalls()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  {
    Merged m("", "");
    EXPECT_NE(m.out.find(" -- NO PARAMETER FILE FOUND FOR VRENT MODULE. USE DEFAULT VALUES"), std::string::npos);
    EXPECT_EQ(m.o.nbl, 100);
    EXPECT_DOUBLE_EQ(m.o.cdfrbl, 1.3);
    EXPECT_DOUBLE_EQ(m.o.cdfrblm, 1.3);
    EXPECT_EQ(m.o.mblelc, 0);
  }
  {
    Merged m("-bl-grow-factor 1.2", "");
    EXPECT_DOUBLE_EQ(m.o.cdfrbl, 1.2);
    EXPECT_DOUBLE_EQ(m.o.cdfrblm, 1.2);
  }
  {
    Merged a("", "hybrid2boundarylayer\n");
    EXPECT_EQ(a.o.mblelc, 0);
    Merged b("-bl-hybrid", "hybrid2boundarylayer\n");
    EXPECT_EQ(b.o.mblelc, 1);
  }
  {
    Merged m("-bl-acc-factor 1.0", "growthrateacceleration 1.5\n");
    EXPECT_DOUBLE_EQ(m.o.dcdfrbl, 1.5);
    EXPECT_DOUBLE_EQ(m.p.p.blAccFactor, 1.5);
  }
  {
    Merged m("", "blreference 1 3\nblsymmetryreference 2 3 4\n");
    ASSERT_EQ(m.p.p.blSurfIdsCount, 1);
    EXPECT_EQ(m.p.p.blSurfIds[0], 3);
    testing::internal::CaptureStdout();
    ASSERT_EQ(vardoa_setBLSurf(5, &m.p.p, &m.o), 0);
    ASSERT_EQ(vardoa_setvrentparameters(&m.o), 0);
    testing::internal::GetCapturedStdout();
    // reference 3 is wall and symmetry: symmetry wins; 4 is symmetry, 1 ordinary
    EXPECT_EQ(m.o.surf_bcflag[2], 2);
    EXPECT_EQ(m.o.surf_bcflag[3], 2);
    EXPECT_EQ(m.o.surf_bcflag[0], 1);
    int n = 0;
    int* v = nullptr;
    ASSERT_EQ(vrent3_get_int_param_vector("BL_IDs", &n, &v), 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(v[0], 3);
    vrent3_cleanup();
  }
  {
    // a reference outside the surfaces is skipped with a warning
    ParserRecord p("-bl-surf-ids 9");
    VrentOptions o;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vardoa_setBLSurf(2, &p.p, &o), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("REFERENCE 9"), std::string::npos);
    EXPECT_EQ(o.surf_bcflag[0], 1);
    EXPECT_EQ(o.surf_bcflag[1], 1);
    vardoa_freeVrentOptions(&o);
  }
}

// A mesh record of one tetrahedron (0,0,0) (1,0,0) (0,1,0) (0,0,1) with its four triangles (refs
// 1..4), every vertex a boundary point, and room for more.
struct OneTet {
  msh m;
  OneTet() {
    auto ints = [](int n) { return static_cast<int32_t*>(std::calloc(std::size_t(n), sizeof(int32_t))); };
    m.self = &m;
    m.npmax = m.nbpmax = m.nfamax = m.nemax = 16;
    m.coord = static_cast<double*>(std::calloc(17 * 3, sizeof(double)));
    m.bface = ints(17 * 4), m.fsufa = ints(17 * 4), m.lfasu = ints(17);
    m.intmat = ints(17 * 4), m.esuel = ints(17 * 4), m.coltet = ints(17), m.base = ints(17);
    m.pmark = ints(17), m.lpoib = ints(17);
    fixtures::TetMesh t = fixtures::one_tet();
    m.npoin = t.np, m.nelem = t.ne, m.nface = t.nf, m.nbpoi = t.np, m.nsurf = 4;
    for (int i = 0; i < 3 * t.np; ++i) m.coord[i] = t.coord[std::size_t(i)];
    for (int i = 0; i < 4 * t.ne; ++i) m.intmat[i] = t.intmat[std::size_t(i)];
    for (int f = 0; f < t.nf; ++f) {
      for (int k = 0; k < 3; ++k) m.bface[4 * f + k] = t.bface[std::size_t(4 * f + k)];
      m.bface[4 * f + 3] = 1;
      m.lfasu[f] = f + 1;
    }
    m.coltet[0] = 1;
  }
};

TEST(VrentExchange, CopiesBothWays) {
  OneTet r;
  msh& m = r.m;
  Cols<int> bf(m.bface, 4);
  bf(1, 1) = 4, bf(2, 1) = 9, bf(3, 1) = 7;
  VrentOptions o;
  o.nsurf = 4;
  o.surf_bcflag = static_cast<int*>(std::malloc(5 * sizeof(int)));
  for (int k = 0; k < 5; ++k) o.surf_bcflag[k] = -1;
  ZubBlm b;
  b.options = &o;
  ASSERT_EQ(vardoa_iniZubBlm(&b, &m), 0);
  ASSERT_EQ(vardoa_setarraysforvrent(0, &b, &o, &m), 0);
  EXPECT_EQ((std::vector<int>{b.inibf[3], b.inibf[4], b.inibf[5]}), (std::vector<int>{4, 7, 9}));
  EXPECT_EQ(b.nbface, 4);
  EXPECT_EQ(b.ibcibf[2], -1);
  // mode 0 hands a deleted triangle with flag 0; mode 1 drops it
  bf(1, 2) = -bf(1, 2);
  ASSERT_EQ(vardoa_setarraysforvrent(0, &b, &o, &m), 0);
  EXPECT_EQ(b.nbface, 4);
  EXPECT_EQ(b.ibcibf[2], 0);
  EXPECT_EQ(b.ibcibf[3], -1);
  ASSERT_EQ(vardoa_setarraysforvrent(1, &b, &o, &m), 0);
  EXPECT_EQ(b.nbface, 3);
  EXPECT_EQ((std::vector<int>{b.idibf[1], b.idibf[2], b.idibf[3]}), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ((std::vector<int>{b.ibcibf[1], b.ibcibf[2], b.ibcibf[3]}), (std::vector<int>{-1, -1, -1}));
  bf(1, 2) = -bf(1, 2);
  // a triangle between two tetrahedra generates nothing
  Cols<int>(m.fsufa, 4)(4, 3) = 1;
  ASSERT_EQ(vardoa_setarraysforvrent(1, &b, &o, &m), 0);
  EXPECT_EQ(b.ibcibf[3], 0);
  EXPECT_EQ(b.ibcibf[4], -1);
  // back: (4, 7, 9) is (4, 9, 7) again; more nodes than the capacity grow it to that count
  int err = 0;
  double* x = static_cast<double*>(ug_malloc(&err, sizeof(double) * 3 * 21));
  for (int i = 0; i < 63; ++i) x[i] = i;
  ug_free(b.x);
  b.x = x;
  b.nnode = 20;
  ASSERT_EQ(vardoa_updateVardoaMeshfromZubBlm(&b, &m), 0);
  EXPECT_EQ(m.npmax, 20);
  EXPECT_EQ(m.npoin, 20);
  EXPECT_DOUBLE_EQ(m.coord[3 * 19 + 2], 62.0);
  EXPECT_EQ((std::vector<int>{bf(1, 1), bf(2, 1), bf(3, 1)}), (std::vector<int>{4, 9, 7}));
  for (double* p : {b.xb, b.x}) ug_free(p);
  for (int* p : {b.inibf, b.idibf, b.ibcibf, b.iniel, b.idiel}) ug_free(p);
  vardoa_freeVrentOptions(&o);
}

// ---- the layer loop with the library's growth entries filled by the test --------------------

struct FakeLibrary {
  int layers_until_end = 0;  // set_bl returns -1 at this layer (0: never)
  int grow_error = 0;
  int layer = 0;
  int nblnb = 0;
  ZubBlm* blm = nullptr;
};
FakeLibrary fake;

VrentCalls fake_calls() {
  VrentCalls c = vardoa_vrentcalls();
  c.grow_bl = [](int) { return fake.grow_error; };
  // the proposals: where the library's nodes are (every column ends at once)
  c.xb_new = [](int) {
    if (VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1); m && m->x && m->xb)
      for (int i = 3; i < 3 * (m->nnodeb + 1); ++i) m->xb[i] = m->x[i];
  };
  c.reset_bl = [](int) {};
  c.set_bl = [] { return ++fake.layer == fake.layers_until_end ? -1 : 0; };
  c.get_iblisibf = [](int* n, int** a) { *n = 0, *a = nullptr; };
  c.get_bl_map_data = [](int* ibl, int* nblnb, int** s, int** o, int** i, int** j, int** k) {
    *ibl = fake.layer, *nblnb = fake.nblnb;
    *s = *o = *i = *j = *k = nullptr;
  };
  c.merge_bl = [] { return 0; };
  return c;
}

// The loop over the one-tetrahedron mesh, surface 1 (vertices 1, 2, 3 or the fixture's first
// triangle) a wall, with the given placement.
struct Loop {
  OneTet r;
  VrentOptions o;
  ZubBlm b;
  ParserRecord p{"-bl-surf-ids 1"};
  std::string out, err;
  int result = 0;
  Loop(int nbl, const VrentPlacement* place, int end_at = 0, int nblnb = 3) {
    fake = FakeLibrary{};
    fake.layers_until_end = end_at;
    fake.nblnb = nblnb;
    o.nbl = nbl;
    o.bl_refs.count = 1;
    o.bl_refs.ids = static_cast<int*>(std::malloc(sizeof(int)));
    o.bl_refs.ids[0] = 1;
    vardoa_setBLSurf(4, &p.p, &o);
    b.options = &o;
    vardoa_iniZubBlm(&b, &r.m);
    vardoa_setarraysforvrent(0, &b, &o, &r.m);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result = vardoa_growbl(&p.p, &r.m, nullptr, &o, &b, fake_calls(), place);
    vardoa_printBLHistoryHistogramm(o.nbl, &b);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  ~Loop() {
    for (double* x : {b.xb, b.x}) ug_free(x);
    for (int* x : {b.inibf, b.idibf, b.ibcibf, b.iniel, b.idiel}) ug_free(x);
    vardoa_freeZubBlm(&b);
    vardoa_freeVrentOptions(&o);
  }
  int64_t ended_by_inserter(int L) const { return b.hist_all[2 * L + 1]; }
  int64_t failed(int L) const { return b.hist_all[2 * L]; }
};

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(VrentLayerLoop, PlacementPasses) {
  // the wall vertices: those of triangle 1 of the fixture
  std::vector<int> calls(8, 0);
  struct Case {
    const char* what;
    std::function<int(int v, int call)> move;  // call: the how-many-th move of v in the layer
    std::function<int(int v)> insert;
    int frozen_lines, blinding_lines;
    int64_t failures;
  };
  const Case cases[] = {
      {"at its place", [](int, int) { return -1; }, [](int) { return 0; }, 0, 0, 0},
      {"rescued by an insertion", [](int, int c) { return c == 1 ? 5 : 0; }, [](int) { return 0; }, 0, 0, 0},
      {"placed in pass 3", [](int, int c) { return c <= 4 ? 5 : 0; }, [](int) { return 0; }, 0, 0, 0},
      {"second move fails", [](int, int) { return 5; }, [](int) { return 0; }, 3, 0, 3},
      {"insertion fails", [](int, int) { return 5; }, [](int) { return 7; }, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(calls.begin(), calls.end(), 0);
    int layer_moves = 0;
    VrentPlacement place;
    place.move = [&](int v) {
      ++layer_moves;
      return c.move(v, ++calls[std::size_t(v)]);
    };
    place.insert = c.insert;
    Loop l(1, &place);
    EXPECT_EQ(l.result, 0) << l.err;
    EXPECT_EQ(count_of(l.out, "not moved ierro"), c.frozen_lines) << l.out;
    EXPECT_EQ(count_of(l.out, "not moved blinding rejected ierro"), c.blinding_lines);
    EXPECT_EQ(l.failed(1), c.failures);
    EXPECT_NE(l.out.find(" ----   " + std::to_string(c.failures) + " points have been frozen at layer 1"),
              std::string::npos);
    // only the wall's three vertices are moved
    int moved = 0;
    for (int v = 1; v <= 4; ++v) moved += calls[std::size_t(v)] > 0 ? 1 : 0;
    EXPECT_EQ(moved, 3);
    EXPECT_GT(layer_moves, 0);
  }
}

TEST(VrentLayerLoop, FrozenVerticesStayAndHistory) {
  {
    // placed in pass 3 in the first layer: moved again in the second; frozen in the first: never
    std::vector<int> moves(8, 0);
    int first = 0;
    VrentPlacement place;
    place.move = [&](int v) {
      ++moves[std::size_t(v)];
      if (first == 0) first = v;
      if (v == first) return -1;  // its column ends at once
      return moves[std::size_t(v)] <= 4 ? 5 : 0;  // placed in pass 3 of layer 1
    };
    place.insert = [&](int) { return 0; };
    // two layers; the count of layer is raised by the grow entry through the fake library
    fake = FakeLibrary{};
    Loop l(2, &place);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(moves[std::size_t(first)], 1);
    int again = 0;  // the others: five moves in layer 1, then again in layer 2
    for (int v = 1; v <= 4; ++v) again += moves[std::size_t(v)] >= 6 ? 1 : 0;
    EXPECT_EQ(again, 2);
    EXPECT_EQ(l.ended_by_inserter(1), 1);
  }
  {
    // the library ends at layer 3 of 10: 3 rows, the third counting every live column
    VrentPlacement place;
    place.move = [](int) { return 0; };
    place.insert = [](int) { return 0; };
    Loop l(10, &place, 3, 3);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.o.nbl, 3);
    EXPECT_NE(l.out.find("     Layer   3 :         3 =          0 +         3 (100.00%)"), std::string::npos) << l.out;
    EXPECT_EQ(l.out.find("Layer   4"), std::string::npos);
    // no imprint vertex: 0.00
    EXPECT_NE(l.out.find("(0.00%)\n"), std::string::npos);
  }
  {
    // a growth error ends the loop with its line and a non-zero result
    VrentPlacement place;
    place.move = [](int) { return 0; };
    place.insert = [](int) { return 0; };
    fake = FakeLibrary{};
    VrentCalls c = fake_calls();
    c.grow_bl = [](int) { return 2719; };
    OneTet r;
    VrentOptions o;
    ZubBlm b;
    ParserRecord p("-bl-surf-ids 1");
    vardoa_setBLSurf(4, &p.p, &o);
    b.options = &o;
    vardoa_iniZubBlm(&b, &r.m);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vardoa_growbl(&p.p, &r.m, nullptr, &o, &b, c, &place), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("  ## ERROR: vrent3_grow_bl : ierr = 2719\n"), std::string::npos);
    for (double* x : {b.xb}) ug_free(x);
    ug_free(b.inibf);
    vardoa_freeZubBlm(&b);
    vardoa_freeVrentOptions(&o);
  }
}

TEST(VrentLayerLoop, ImprintVerticesAreCountedOnce) {
  // surface 1 a wall, 2 and 3 symmetry surfaces: the vertices shared by the wall and either
  OneTet r;
  VrentOptions o;
  o.nsurf = 4;
  o.surf_bcflag = static_cast<int*>(std::malloc(5 * sizeof(int)));
  const int flags[5] = {-1, 2, 2, 1, 1};
  std::copy(flags, flags + 5, o.surf_bcflag);
  ZubBlm b;
  b.options = &o;
  ASSERT_EQ(vardoa_iniZubBlm(&b, &r.m), 0);
  ASSERT_EQ(vardoa_setarraysforvrent(0, &b, &o, &r.m), 0);
  vardoa_setImprintBoundaryVertices(&b);
  const Cols<const int> bf(r.m.bface, 4);
  std::set<int> wall, sym, expected;
  for (int k = 1; k <= 3; ++k) wall.insert(bf(k, 1));
  for (int f = 2; f <= 3; ++f)
    for (int k = 1; k <= 3; ++k) sym.insert(bf(k, f));
  for (int v : wall)
    if (sym.count(v)) expected.insert(v);
  EXPECT_EQ(b.nimprint, int(expected.size()));
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(b.imprint[v], expected.count(v) ? 1 : 0) << v;
  // the history's imprint share: every imprint column ends with the last layer
  b.nhist = 1;
  b.hist_all = static_cast<int64_t*>(std::calloc(4, sizeof(int64_t)));
  b.hist_imprint = static_cast<int64_t*>(std::calloc(4, sizeof(int64_t)));
  b.nblnb = 3;
  testing::internal::CaptureStdout();
  vardoa_printBLHistoryHistogramm(1, &b);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("(100.00%)\t\t"), std::string::npos) << out;
  EXPECT_NE(out.find("(100.00%)\n"), std::string::npos) << out;
  for (double* x : {b.xb, b.x}) ug_free(x);
  for (int* x : {b.inibf, b.idibf, b.ibcibf, b.iniel, b.idiel}) ug_free(x);
  vardoa_freeZubBlm(&b);
  vardoa_freeVrentOptions(&o);
}

TEST(VrentLayerLoop, ProposedPositionAtTheVertexFreezesWithoutCavity) {
  // the cavity-operator placement: proposals equal to the positions end every column at once
  OneTet r;
  VrentOptions o;
  o.nbl = 2;
  o.bl_refs.count = 1;
  o.bl_refs.ids = static_cast<int*>(std::malloc(sizeof(int)));
  o.bl_refs.ids[0] = 1;
  ZubBlm b;
  ParserRecord p("-bl-surf-ids 1");
  vardoa_setBLSurf(4, &p.p, &o);
  b.options = &o;
  vardoa_iniZubBlm(&b, &r.m);
  vardoa_setarraysforvrent(0, &b, &o, &r.m);
  for (int v = 1; v <= 4; ++v)
    for (int k = 0; k < 3; ++k) b.xb[3 * v + k] = r.m.coord[3 * (v - 1) + k];
  const int nelem = r.m.nelem;
  fake = FakeLibrary{};
  fake.nblnb = 3;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int result = vardoa_growbl(&p.p, &r.m, nullptr, &o, &b, fake_calls());
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.m.nelem, nelem) << out;  // no cavity
  EXPECT_EQ(b.hist_all[3], 3);   // all three wall vertices ended in layer 1
  EXPECT_EQ(b.hist_all[5], 0);   // and are not moved again
  for (double* x : {b.xb, b.x}) ug_free(x);
  for (int* x : {b.inibf, b.idibf, b.ibcibf, b.iniel, b.idiel}) ug_free(x);
  vardoa_freeZubBlm(&b);
  vardoa_freeVrentOptions(&o);
}

// ---- refusals of the run ----------------------------------------------------------------------

// The cube written as "cube.meshb" (references 1..6 by side).
void write_cube() {
  fixtures::TetMesh c = fixtures::cube(2, false);
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", c));
}

// The shell between the spheres of radius 1 and 3 (n x n cells a cube side, `across` cells
// across) as the mesh file `name`.meshb: inner sphere reference 1, outer 2, triangles outwards.
// Its volume (the polyhedron's) is returned.
double write_shell(const std::string& name, int n, int across) {
  const fixtures::Shell g = fixtures::spherical_shell(n, across, 1.0, 3.0);
  fixtures::TetMesh m;
  for (int v = 1; v <= g.nnode; ++v) m.add_vertex(g.x[3 * v], g.x[3 * v + 1], g.x[3 * v + 2]);
  double volume = 0;
  for (int e = 1; e <= g.nelem; ++e) {
    m.add_tet(g.iniel[4 * e], g.iniel[4 * e + 1], g.iniel[4 * e + 2], g.iniel[4 * e + 3]);
    volume += g.tet_volume6(e) / 6;
  }
  // the grid's triangles point into the shell
  for (int f = 1; f <= g.nbface; ++f) m.add_tri(g.inibf[3 * f], g.inibf[3 * f + 2], g.inibf[3 * f + 1], g.btri_id[f]);
  EXPECT_TRUE(fixtures::write_mesh(name + ".meshb", m));
  return volume;
}

struct RunOutcome {
  int result = 0;
  std::string out, err;
  RunOutcome(const char* cmd, const VrentCalls& calls, const VrentPlacement* place = nullptr) {
    // instrumented, a run sized by the machine's memory spends seconds poisoning memory it never uses
    ParserRecord p((std::string(cmd) + (vardo_test_sanitized() ? " -gmem 0.25" : "")).c_str());
    Parser copy{};
    vardoa_CloneParser(&copy, &p.p);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result = vardoa_runvrentwith(copy, calls, place);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
};

bool file_there(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

TEST(VrentRunBadInput, RefusedRuns) {
  write_cube();
  std::remove("DEFAULT.vrent");
  struct Row {
    const char* what;
    std::string cmd;
    VrentCalls calls;
    const char* message;  // on the error stream
    bool nonzero;
  };
  VrentCalls lacking = fake_calls();
  lacking.grow_bl = nullptr;
  VrentCalls growth_error = fake_calls();
  growth_error.grow_bl = [](int) { return 2719; };
  VrentCalls commit_error = fake_calls();
  commit_error.set_bl = [] { return 2722; };
  // the library's own merge, out of memory
  VrentCalls merge_error = vardoa_vrentcalls();
  merge_error.merge_bl = [] {
    ug_malloc_fail_from(1);
    const int e = vrent3_merge_bl();
    ug_malloc_fail_from(0);
    return e;
  };
  write_shell("shell", 3, 2);
  // a prism layer under tetrahedra, with its quadrilaterals
  ASSERT_TRUE(fixtures::write_gmf("hybrid.meshb", fixtures::prism_layer(3, 0.2)));
  // a tetrahedron with an edge of one degree: the library refuses so sharp a boundary
  {
    fixtures::TetMesh sharp = fixtures::one_tet();
    sharp.coord[9] = 0.3, sharp.coord[10] = 0.3, sharp.coord[11] = 0.005;
    for (int f = 0; f < 4; ++f) sharp.bface[std::size_t(4 * f + 3)] = sharp.lfasu[std::size_t(f)] = f + 1;
    ASSERT_TRUE(fixtures::write_mesh("sharp.meshb", sharp));
  }
  std::remove("VRENT3.FAIL.surf");
  VrentCalls ends = fake_calls();
  ends.set_bl = [] { return -1; };
  write_file("long.vrent", "growthrate " + std::string(700, '2') + "\n");
  const Row rows[] = {
      {"an entry missing", "-in cube -out o.meshb -bl-surf-ids 1", lacking, "ENTRY vrent3_grow_bl IS NOT AVAILABLE",
       true},
      {"a growth error", "-in cube -out o.meshb -bl-surf-ids 1", growth_error, "vrent3_grow_bl : ierr = 2719", true},
      {"a data-file word too long", "-in cube -out o.meshb -bl-data long.vrent", fake_calls(), "long.vrent", true},
      {"a data-file name too long", "-in cube -out o.meshb -bl-data " + std::string(600, 'd'), fake_calls(),
       "THE NAME OF THE VRENT DATA FILE HAS 512 CHARACTERS OR MORE", true},
      {"an input that cannot be read", "-in missing -out o.meshb -bl-surf-ids 1", fake_calls(), "", true},
      {"a commit error", "-in cube -out o.meshb -bl-surf-ids 1", commit_error, "vrent3_set_bl : ierr = 2722", true},
      {"a surface the library refuses",
       "-in sharp -out o.meshb -bl-surf-ids 4 -bl-max-layer 1 -bl-initial-spacing 0.001", vardoa_vrentcalls(),
       "The surface is not admissible for Vrent3", true},
      {"a merge error", "-in shell -out o.meshb -bl-surf-ids 1 -bl-max-layer 1 -bl-initial-spacing 0.01 -bl-hybrid",
       merge_error, "vrent3_merge_bl : ierr = 1", true},
      {"a mesh with prisms", "-in hybrid -out o.meshb -bl-surf-ids 2 -bl-initial-spacing 0.01", vardoa_vrentcalls(),
       "TETRAHEDRAL MESHES ONLY: hybrid.meshb HOLDS", true},
      {"an output folder that does not exist", "-in cube -out nofolder/o.meshb -bl-surf-ids 1", ends,
       "nofolder/o.meshb CANNOT BE WRITTEN", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::remove("o.meshb");
    RunOutcome run(r.cmd.c_str(), r.calls);
    EXPECT_NE(run.result, 0) << run.out << run.err;
    if (*r.message) {
      EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err << run.out;
    }
    EXPECT_FALSE(file_there("o.meshb"));
    // the library's records were cleaned: nothing of the run is left
    EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
  }
  // the refused surface is left in the library's failure file
  EXPECT_TRUE(file_there("VRENT3.FAIL.surf"));
  // a run afterwards goes through: the mesh written, the history of its one layer printed
  RunOutcome ok("-in cube -out o.meshb -bl-surf-ids 1", ends);
  EXPECT_EQ(ok.result, 0) << ok.out << ok.err;
  EXPECT_TRUE(file_there("o.meshb"));
  valid::expect_valid("o.meshb");
  // the stages' meshes are debug dumps: none at the default verbosity, all from "-v 3" on
  for (const char* dump : {"input_debug.meshb", "final_debug.meshb", "final_debug_vardo.meshb", "imet.meshb", "imet.solb"})
    EXPECT_FALSE(file_there(dump)) << dump;
  {
    RunOutcome dumped("-in cube -out o.meshb -bl-surf-ids 1 -v 3", ends);
    EXPECT_EQ(dumped.result, 0) << dumped.err;
    for (const char* dump : {"input_debug.meshb", "final_debug.meshb", "final_debug_vardo.meshb", "imet.meshb", "imet.solb"})
      EXPECT_TRUE(file_there(dump)) << dump;
  }
  EXPECT_NE(ok.out.find("     Layer   1 :"), std::string::npos) << ok.out;
  EXPECT_EQ(ok.out.find("     Layer   2 :"), std::string::npos);
  EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
  // without "-out" the mesh goes next to the input, which stays as it was
  RunOutcome beside("-in cube -bl-surf-ids 1", ends);
  EXPECT_EQ(beside.result, 0) << beside.err;
  EXPECT_TRUE(file_there("cube.o.meshb"));
  valid::expect_valid("cube.o.meshb");
  EXPECT_EQ(readers::read_mesh("cube.meshb").tets.size(), fixtures::cube(2, false).intmat.size() / 4);
}

}  // namespace vrenttest

namespace vrenttest {

TEST(VrentLayerLoop, WallMovedThroughTheCavityOperatorOnAnUnstructuredBox) {
  {
    std::ofstream geo("box.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
           "Mesh.CharacteristicLengthMax = 0.25;\nMesh.CharacteristicLengthMin = 0.25;\n";
  }
  ASSERT_EQ(std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1"), 0);
  const readers::Mesh in = readers::read_mesh("box.mesh");
  int wall = 0;
  for (const auto& t : in.tris) {
    bool low = true;
    for (int k = 0; k < 3; ++k) low = low && std::fabs(in.xyz[std::size_t(t[k] - 1)][2]) < 1e-12;
    if (low) wall = t[3];
  }
  ASSERT_GT(wall, 0);
  // the library proposes the wall lifted by 0.05 and ends after that layer
  VrentCalls calls = fake_calls();
  calls.xb_new = [](int) {
    VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    for (int v = 1; v <= m->nnodeb; ++v) {
      const double* x = m->x + 3 * v;
      double* p = m->xb + 3 * v;
      p[0] = x[0], p[1] = x[1], p[2] = std::fabs(x[2]) < 1e-12 ? 0.05 : x[2];
    }
  };
  calls.set_bl = [] { return -1; };
  const std::string cmd = "-in box -out o.meshb -bl-surf-ids " + std::to_string(wall);
  RunOutcome run(cmd.c_str(), calls);
  ASSERT_EQ(run.result, 0) << run.err;
  const readers::Mesh out = readers::read_mesh("o.meshb");
  // positive, conforming, the boundary triangles the faces of one tetrahedron, the box less the lift
  readers::expect_valid_volume(out, 0.95);
  double lowest = 1e30;
  for (const auto& x : out.xyz) lowest = std::min(lowest, x[2]);
  EXPECT_NEAR(lowest, 0.05, 1e-12);
}

}  // namespace vrenttest

namespace vrenttest {

// The box's references by plane: x = 0, y = 0, z = 0.
struct BoxRefs {
  int x0 = 0, y0 = 0, z0 = 0;
};
BoxRefs unstructured_box() {
  {
    std::ofstream geo("box.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
           "Mesh.CharacteristicLengthMax = 0.25;\nMesh.CharacteristicLengthMin = 0.25;\n";
  }
  BoxRefs r;
  if (std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1") != 0) return r;
  const readers::Mesh in = readers::read_mesh("box.mesh");
  for (const auto& t : in.tris) {
    for (int d = 0; d < 3; ++d) {
      bool on = true;
      for (int k = 0; k < 3; ++k) on = on && std::fabs(in.xyz[std::size_t(t[k] - 1)][std::size_t(d)]) < 1e-12;
      if (on) (d == 0 ? r.x0 : d == 1 ? r.y0 : r.z0) = t[3];
    }
  }
  return r;
}

// The one vertex the fake library lifts by 0.05: at the box's corner (0, 0, 0), or on its edge
// y = z = 0 away from the corners.
bool lift_corner = true;

TEST(VrentLayerLoop, ForwardVertexNextToSymmetrySurfaces) {
  const BoxRefs refs = unstructured_box();
  ASSERT_GT(refs.x0 * refs.y0 * refs.z0, 0);
  VrentCalls calls = fake_calls();
  calls.xb_new = [](int) {
    VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    bool done = false;
    for (int v = 1; v <= m->nnodeb; ++v) {
      const double* x = m->x + 3 * v;
      double* p = m->xb + 3 * v;
      p[0] = x[0], p[1] = x[1], p[2] = x[2];
      const bool low = std::fabs(x[2]) < 1e-12 && std::fabs(x[1]) < 1e-12;
      const bool target = lift_corner ? low && std::fabs(x[0]) < 1e-12 : low && x[0] > 0.2 && x[0] < 0.8;
      if (target && !done) p[2] = 0.05, done = true;
    }
  };
  calls.set_bl = [] { return -1; };
  // the proposed vertex first fails its direct move, so that a forward vertex is inserted
  std::vector<int> tries(4096, 0);
  VrentPlacement place;
  place.move = [&](int v) {
    VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    const double* x = m->x + 3 * v;
    const double* p = m->xb + 3 * v;
    if (x[0] == p[0] && x[1] == p[1] && x[2] == p[2]) return -1;
    return ++tries[std::size_t(v)] == 1 ? 5 : 0;
  };
  struct Case {
    bool corner;
    std::string sym;
    int surfaces;       // symmetry surfaces met by the insertion
    bool surface_point; // the forward vertex is a point of the symmetry surface
  };
  const Case cases[] = {
      {true, std::to_string(refs.x0) + "," + std::to_string(refs.y0), 2, false},
      {false, std::to_string(refs.y0), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corner ? "corner between two symmetry surfaces" : "edge on one symmetry surface");
    lift_corner = c.corner;
    std::fill(tries.begin(), tries.end(), 0);
    std::remove("o.meshb");
    const std::string cmd = "-in box -out o.meshb -bl-surf-ids " + std::to_string(refs.z0) + " -bl-sym-ids " + c.sym;
    RunOutcome run(cmd.c_str(), calls, &place);
    ASSERT_EQ(run.result, 0) << run.err;
    std::set<std::string> met;
    for (std::size_t at = run.out.find(" insertion on a symmetry plane surf "); at != std::string::npos;
         at = run.out.find(" insertion on a symmetry plane surf ", at + 1))
      met.insert(run.out.substr(at, run.out.find('\n', at) - at));
    EXPECT_EQ(int(met.size()), c.surfaces) << run.out;
    EXPECT_EQ(run.out.find(" updatesurf ierro 0 ") != std::string::npos, c.surface_point) << run.out;
    if (c.surface_point) {
      EXPECT_NE(run.out.find(" insmetgern ierro 0 "), std::string::npos) << run.out;
    }
    // whatever the insertion did, the mesh written is valid
    valid::expect_valid("o.meshb");
  }
}

}  // namespace vrenttest

namespace vrenttest {

// The triangles of reference `ref` as sorted triples of vertex positions.
std::set<std::array<std::array<double, 3>, 3>> surface_of(const readers::Mesh& m, int ref) {
  std::set<std::array<std::array<double, 3>, 3>> s;
  for (const auto& t : m.tris) {
    if (t[3] != ref) continue;
    std::array<std::array<double, 3>, 3> c;
    for (int k = 0; k < 3; ++k) c[std::size_t(k)] = m.xyz[std::size_t(t[k] - 1)];
    std::sort(c.begin(), c.end());
    s.insert(c);
  }
  return s;
}

TEST(VrentOptions, DataFileWallsAreKeptByTheReadaptation) {
  write_cube();
  write_file("DEFAULT.vrent", "blreference 1 1\n");
  VrentCalls ends = fake_calls();
  ends.set_bl = [] { return -1; };
  RunOutcome run("-in cube -out o.meshb", ends);
  std::remove("DEFAULT.vrent");
  ASSERT_EQ(run.result, 0) << run.err;
  const auto in = surface_of(readers::read_mesh("cube.meshb"), 1);
  ASSERT_FALSE(in.empty());
  valid::expect_valid("o.meshb");
  EXPECT_EQ(surface_of(readers::read_mesh("o.meshb"), 1), in);
  // the other surfaces were adapted (the cube's metric asks for fewer triangles)
  EXPECT_NE(surface_of(readers::read_mesh("o.meshb"), 2), surface_of(readers::read_mesh("cube.meshb"), 2));
  // a surface the caller keeps stays kept beside the walls
  RunOutcome keep("-in cube -out o.meshb -bl-surf-ids 1 -keep-surf-ids 2", ends);
  ASSERT_EQ(keep.result, 0) << keep.err;
  valid::expect_valid("o.meshb");
  for (int ref : {1, 2})
    EXPECT_EQ(surface_of(readers::read_mesh("o.meshb"), ref), surface_of(readers::read_mesh("cube.meshb"), ref)) << ref;
}

}  // namespace vrenttest

// ---- the layer run against the layer library itself --------------------------------------------
namespace vrenttest {

// The mixed-element mesh a layer run wrote.
struct Mixed {
  std::vector<std::array<double, 3>> xyz;
  std::map<int, std::vector<std::vector<int>>> cells;  // by node count: 4, 5, 6, 8
  std::vector<std::vector<int>> faces;                 // boundary triangles and quadrilaterals
  explicit Mixed(const std::string& name) {
    for (const auto& r : readers::read_kwd(name, GmfVertices).reals) xyz.push_back({r[0], r[1], r[2]});
    for (const auto& [kwd, n] : {std::pair{GmfTetrahedra, 4}, {GmfPyramids, 5}, {GmfPrisms, 6}, {GmfHexahedra, 8}})
      for (const auto& r : readers::read_kwd(name, kwd).ints) cells[n].emplace_back(r.begin(), r.begin() + n);
    for (const auto& [kwd, n] : {std::pair{GmfTriangles, 3}, {GmfQuadrilaterals, 4}})
      for (const auto& r : readers::read_kwd(name, kwd).ints) faces.emplace_back(r.begin(), r.begin() + n);
  }
  bool operator==(const Mixed& o) const { return xyz == o.xyz && cells == o.cells && faces == o.faces; }
};

// The volume the outward boundary faces of a mesh enclose.
double enclosed(const Mixed& m) {
  double v = 0;
  for (const auto& f : m.faces) {
    const auto& a = m.xyz[std::size_t(f[0] - 1)];
    for (std::size_t t = 1; t + 1 < f.size(); ++t) {
      const auto& b = m.xyz[std::size_t(f[t] - 1)];
      const auto& c = m.xyz[std::size_t(f[t + 1] - 1)];
      v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) /
           6;
    }
  }
  return v;
}

// The triangles of reference `ref`, as sorted vertex positions (rounded), sorted.
std::vector<std::vector<long long>> wall_of(const Mixed& m, const std::string& name, int ref) {
  std::vector<std::vector<long long>> out;
  for (const auto& r : readers::read_kwd(name, GmfTriangles).ints) {
    if (int(r[3]) != ref) continue;
    std::vector<long long> t;
    std::vector<std::array<long long, 3>> p;
    for (int k = 0; k < 3; ++k) {
      const auto& x = m.xyz[std::size_t(r[std::size_t(k)] - 1)];
      p.push_back({std::llround(x[0] * 1e9), std::llround(x[1] * 1e9), std::llround(x[2] * 1e9)});
    }
    std::sort(p.begin(), p.end());
    for (const auto& q : p) t.insert(t.end(), q.begin(), q.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether the vertices of the triangles of a mesh file are its first vertices.
bool boundary_first(const std::string& name) {
  const readers::Mesh m = readers::read_mesh(name);
  std::set<int> boundary;
  for (const auto& t : m.tris) boundary.insert({t[0], t[1], t[2]});
  return !boundary.empty() && *boundary.rbegin() == int(boundary.size());
}

TEST(VrentRunShell, LayersOnTheInnerSphere) {
  std::remove("DEFAULT.vrent");
  const double volume = write_shell("shell", 4, 3);
  const std::string cmd =
      "-in shell -out layers.meshb -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 -bl-max-layer 5 "
      "-bl-hybrid -v 3";  // with the stages' debug meshes
  const char* written[] = {"input_debug.meshb", "final_debug.meshb", "final_debug_vardo.meshb", "layers.meshb"};
  for (const char* f : written) std::remove(f);
  RunOutcome run(cmd.c_str(), vardoa_vrentcalls());
  ASSERT_EQ(run.result, 0) << run.out << run.err;
  for (const char* f : written) EXPECT_TRUE(file_there(f)) << f;
  EXPECT_EQ(count_of(run.out, "     Layer "), 5) << run.out;
  // the mesh handed to the merge numbers its boundary vertices first, as the library does
  EXPECT_TRUE(boundary_first("final_debug.meshb"));
  const Mixed first("layers.meshb");
  ASSERT_EQ(first.cells.count(6), 1u) << "no prisms";
  ASSERT_EQ(first.cells.count(4), 1u) << "no tetrahedra";
  const valid::Report c = valid::expect_valid("layers.meshb");
  // the outer sphere was adapted: the elements fill what the boundary encloses; the wall is the input's
  EXPECT_NEAR(c.volume, enclosed(first), 1e-9 * volume);
  const Mixed input("shell.meshb");
  EXPECT_EQ(wall_of(first, "layers.meshb", 1), wall_of(input, "shell.meshb", 1));
  // the library's records were cleaned: a second run makes the same mesh
  EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
  RunOutcome again(cmd.c_str(), vardoa_vrentcalls());
  ASSERT_EQ(again.result, 0) << again.err;
  EXPECT_TRUE(Mixed("layers.meshb") == first);
  // with the outer sphere kept too, the domain keeps its volume
  RunOutcome kept((cmd + " -keep-surf-ids 2").c_str(), vardoa_vrentcalls());
  ASSERT_EQ(kept.result, 0) << kept.err;
  const Mixed whole("layers.meshb");
  const valid::Report k = valid::expect_valid("layers.meshb");
  EXPECT_NEAR(k.volume, volume, 1e-9 * volume);
  EXPECT_NEAR(enclosed(whole), volume, 1e-9 * volume);
}

}  // namespace vrenttest

namespace vrenttest {

// The half of the shell between the spheres of radius 1 and 3 above the plane z = 0, meshed by gmsh
// ("half.geo", "half.mesh"): the references of the inner half-sphere, the outer one and the plane
// (0 when gmsh failed).
struct HalfShell {
  int inner = 0, outer = 0, plane = 0;
};

HalfShell half_shell() {
  {
    std::ofstream geo("half.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 3};\nSphere(2) = {0, 0, 0, 1};\n"
           "Box(3) = {-4, -4, -4, 8, 8, 4};\nBooleanDifference(4) = { Volume{1}; Delete; }{ Volume{2, 3}; Delete; };\n"
           "Mesh.CharacteristicLengthMax = 0.8;\nMesh.CharacteristicLengthMin = 0.2;\n"
           "Mesh.CharacteristicLengthFromCurvature = 1;\n";
  }
  HalfShell h;
  if (std::system("gmsh -3 half.geo -format mesh -o half.mesh >gmsh.log 2>&1") != 0) return h;
  const readers::Mesh in = readers::read_mesh("half.mesh");
  for (const auto& t : in.tris) {
    double zmax = 0, rmin = 10;
    for (int k = 0; k < 3; ++k) {
      const auto& p = in.xyz[std::size_t(t[std::size_t(k)] - 1)];
      zmax = std::max(zmax, std::fabs(p[2]));
      rmin = std::min(rmin, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    (zmax < 1e-12 ? h.plane : rmin < 2 ? h.inner : h.outer) = t[3];
  }
  return h;
}

TEST(VrentRunShell, HalfShellOnASymmetryPlane) {
  std::remove("DEFAULT.vrent");
  const HalfShell h = half_shell();
  ASSERT_GT(h.inner * h.outer * h.plane, 0);
  const std::string cmd = "-in half -out layers.meshb -bl-surf-ids " + std::to_string(h.inner) + " -bl-sym-ids " +
                          std::to_string(h.plane) + " -keep-surf-ids " + std::to_string(h.outer) +
                          " -bl-initial-spacing 0.1 -bl-grow-factor 1.2 -bl-max-layer 4 -bl-hybrid -v 3";
  RunOutcome run(cmd.c_str(), vardoa_vrentcalls());
  ASSERT_EQ(run.result, 0) << run.out << run.err;
  EXPECT_EQ(count_of(run.out, "     Layer "), 4);
  // the plane's vertices slid along it: the mesh handed to the merge still numbers its boundary
  // vertices first
  EXPECT_TRUE(boundary_first("final_debug.meshb"));
  const Mixed m("layers.meshb");
  const valid::Report c = valid::expect_valid("layers.meshb");
  EXPECT_NEAR(c.volume, enclosed(m), 1e-9 * c.volume);
  EXPECT_NEAR(c.volume, enclosed(Mixed("half.mesh")), 1e-9 * c.volume);
}

}  // namespace vrenttest

