/*
 * Takes small generated meshes through the reading of their hybrid part, the building of the
 * interface to the free tetrahedra and the final merge, and compares counts, references and shapes
 * with the input. Each test works in its own scratch directory, where the library also leaves the
 * kept part as hybrid.meshb. The helper read_input fills the msh record in a fixed order, compact
 * then stands in for an adaptation, and vardoa_HybridWrite joins the two parts again. The vertex
 * colours in colpoi carry the kept-vertex numbers from the first stage to the last, so every step
 * in between has to preserve them.
 */
#include "meshio/vardoa_hybrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/vardoa_elements.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "support/vardoa_renum.hpp"
#include "fixtures/hybrid.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"
#include "support/fatal.hpp"
#include "support/uti_tool.hpp"

using fixtures::GmfMesh;

namespace {

// Every kind a merged file may hold, so that read_gmf also returns the ones a test expects to be
// absent or converted.
const std::vector<int> kAllKinds{GmfTetrahedra, GmfTriangles, GmfQuadrilaterals, GmfPrisms, GmfPyramids, GmfHexahedra};

// Turns a fatal exit into a number a test can compare. A normal return gives 0, and an exception
// of another type passes through.
int exit_code(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalExit& e) {
    return e.code;
  }
  return 0;
}

// The reading stage as far as the hybrid part goes: vertices in file order, the hybrid part aside,
// the tetrahedra outside the constrained domains, the boundary triangles, the interface, then the
// references moved from `bface` into `lfasu`.
void read_input(const std::string& path, Parser* opt, msh& m, int extraFaces = 1000, int nwmax = 1000) {
  // The file is read twice: here by the fixture, for the sizes and the tetrahedra, and below
  // through a Gmf handle by the code under test.
  GmfMesh g;
  ASSERT_TRUE(fixtures::read_gmf(path, {GmfTetrahedra, GmfTriangles}, g));
  const int nv = int(g.vertices.size());
  // The triangle capacity is the file's own count plus extraFaces, which is the room left for
  // interface triangles. A test makes the record overflow by lowering extraFaces or nwmax.
  fixtures::size_record(m, nv + 1, int(g.lines(GmfTriangles).size()) + extraFaces,
                        int(g.lines(GmfTetrahedra).size()) + 1, nwmax);
  fixtures::load_vertices(g, m);
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh(path.c_str(), GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  // Closes the handle on every way out, including the FatalExit that the reading calls throw for
  // bad input.
  struct Closer {
    int64_t h;
    ~Closer() { GmfCloseMesh(h); }
  } closer{h};
  // The result is the set of constrained references, or null when no domain is constrained; null
  // does not mean that the file has no hybrid elements.
  HybridHashTable* refs = vardoa_ReadHybrid(h, opt, &m);
  for (const auto& t : g.lines(GmfTetrahedra)) {
    const int r = int(t[4]);
    // A constrained tetrahedron belongs to the kept part and must not enter the record as well, or
    // it would come out twice after the merge.
    if (refs && uti_HybridHashTabFind(refs, 1, 1, &r)) continue;
    // File numbers start at 1 while lpoin is indexed from 0; its entries are the vertex numbers
    // used in the record.
    const int32_t v[4] = {m.lpoin[t[0] - 1], m.lpoin[t[1] - 1], m.lpoin[t[2] - 1], m.lpoin[t[3] - 1]};
    switchTetIdx(v, m.intmat + 4 * m.nelem);
    m.coltet[m.nelem++] = 0;
  }
  uti_FreeHybridHashTable(refs);
  vardoa_readtri(h, opt, &m, nullptr);
  vardoa_HybridTopo(opt, &m);
  for (int i = 0; i < m.nface; ++i) {
    // A first vertex below 1 marks a deleted triangle. It gets the placeholder reference 1, since
    // its fourth column holds no reference to carry over.
    m.lfasu[i] = m.bface[4 * i] < 1 ? 1 : m.bface[4 * i + 3];
    m.bface[4 * i + 3] = 0;
  }
}

// What an adaptation leaves: deleted triangles gone, and only the vertices that the tetrahedra and
// boundary triangles use, renumbered in order.
void compact(msh& m) {
  // Serves twice, indexed by vertex number from 1: first as a mark for used vertices, then as the
  // table from old to new numbers.
  std::vector<int32_t> nu(std::size_t(m.npoin) + 1, 0);
  for (int e = 0; e < m.nelem; ++e)
    for (int k = 0; k < 4; ++k) nu[std::size_t(m.intmat[4 * e + k])] = 1;
  int nf = 0;
  for (int f = 0; f < m.nface; ++f) {
    // Deleted triangles are skipped before their vertices are marked, so a vertex that only they
    // use disappears too.
    if (m.bface[4 * f] < 1) continue;
    std::copy(m.bface + 4 * f, m.bface + 4 * f + 4, m.bface + 4 * nf);
    m.lfasu[nf++] = m.lfasu[f];
    for (int k = 0; k < 3; ++k) nu[std::size_t(m.bface[4 * f + k])] = 1;
  }
  m.nface = nf;
  int np = 0;
  for (int v = 1; v <= m.npoin; ++v) {
    if (!nu[std::size_t(v)]) continue;
    // New numbers follow the old order: if vertices 1, 3 and 4 of 4 are used, they become 1, 2 and
    // 3. As np never exceeds v, the copies below only move data down and overwrite nothing still
    // to be read.
    nu[std::size_t(v)] = ++np;
    std::copy(m.coord + 3 * (v - 1), m.coord + 3 * v, m.coord + 3 * (np - 1));
    // The colour moves with its vertex, because vardoa_HybridWrite uses it to find the matching
    // kept vertex.
    m.colpoi[np - 1] = m.colpoi[v - 1];
  }
  m.npoin = np;
  // Connectivity is rewritten only once the table is complete; the marks of used vertices have all
  // been replaced by new numbers by then.
  for (int e = 0; e < m.nelem; ++e)
    for (int k = 0; k < 4; ++k) m.intmat[4 * e + k] = nu[std::size_t(m.intmat[4 * e + k])];
  for (int f = 0; f < m.nface; ++f)
    for (int k = 0; k < 3; ++k) m.bface[4 * f + k] = nu[std::size_t(m.bface[4 * f + k])];
}

// Every element of a kind as its sorted vertex positions and reference.
using Shape = std::pair<std::vector<std::array<double, 3>>, int64_t>;
// Sorted positions make the comparison independent of vertex numbering, element order and the
// order of vertices within an element, so a change of orientation goes unnoticed. The multiset
// still tells a duplicated element from a single one. Positions are compared exactly, without a
// tolerance. The optional ref function maps each reference before it is stored.
std::multiset<Shape> shapes(const GmfMesh& g, int code, const std::function<int64_t(int64_t)>& ref = nullptr) {
  std::multiset<Shape> s;
  for (const auto& l : g.lines(code)) {
    Shape e;
    // The last entry of a line is the reference, so the loop stops one short of it.
    for (std::size_t k = 0; k + 1 < l.size(); ++k) e.first.push_back(g.vertices[std::size_t(l[k] - 1)]);
    std::sort(e.first.begin(), e.first.end());
    e.second = ref ? ref(l.back()) : l.back();
    s.insert(e);
  }
  return s;
}

// The prisms of a file, the degenerate hexahedra among them written out as prisms.
GmfMesh with_hexahedra_as_prisms(GmfMesh g) {
  // Drops the repeated fourth and eighth corners: {1, 2, 3, 3, 5, 6, 7, 7, 0} becomes the prism
  // {1, 2, 3, 5, 6, 7} with reference 0.
  for (const auto& l : g.lines(GmfHexahedra)) g.add(GmfPrisms, {l[0], l[1], l[2], l[4], l[5], l[6], l[8]});
  g.elements.erase(GmfHexahedra);
  return g;
}

// One variant of the layer: prisms written as such or as hexahedra, where the constrained
// tetrahedra begin, and the references listed as constrained domains.
struct RoundTrip {
  bool hexCoded;
  double constrainedFrom;
  std::vector<int> domains;
};

// Runs the whole path three times: plain prisms, prisms coded as hexahedra, and prisms with the
// tetrahedra of reference 7 constrained as well.
TEST(HybridMesh, PrismLayerRoundTrips) {
  const RoundTrip cases[] = {{false, 1e30, {}}, {true, 1e30, {}}, {false, 1.2, {7}}};
  int c = 0;
  for (const RoundTrip& rt : cases) {
    SCOPED_TRACE(c);
    fixtures::ScratchDir dir("roundtrip" + std::to_string(c++));
    const GmfMesh in = fixtures::prism_layer(3, 0.2, rt.hexCoded, rt.constrainedFrom);
    ASSERT_TRUE(fixtures::write_gmf("in.meshb", in));
    msh m;
    fixtures::Options opt;
    if (!rt.domains.empty()) {
      opt->hybridDomnIdsCount = int(rt.domains.size());
      opt->hybridDomnIds = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * rt.domains.size()));
      std::copy(rt.domains.begin(), rt.domains.end(), opt->hybridDomnIds);
    }
    testing::internal::CaptureStdout();
    read_input("in.meshb", opt.get(), m);
    const std::string log = testing::internal::GetCapturedStdout();
    // An ASSERT inside read_input returns only from that helper, so the failure has to be checked
    // here before the record is used.
    if (HasFatalFailure()) return;

    // The interface: the prism tops (and the faces between constrained and free tetrahedra) as
    // triangles of reference 4 = largest reference + 1, on the keep list.
    const HybridMerge h = vardoa_hybridMerge(m);
    EXPECT_EQ(h.itfRef, 4);
    ASSERT_EQ(opt->keepSurfIdsCount, 1);
    EXPECT_EQ(opt->keepSurfIds[0], 4);
    int itf = 0;
    for (int f = 0; f < m.nface; ++f) itf += m.bface[4 * f] > 0 && m.lfasu[f] == 4;
    // Each of the 3 x 3 cells gives two triangles, so 18; constrained tetrahedra add a second
    // interface of the same size, so 36.
    EXPECT_EQ(itf, 2 * 3 * 3 * (rt.domains.empty() ? 1 : 2));
    // Without constrained domains 18 triangles are recycled; with them it is 18 + 18 + 24 = 60.
    EXPECT_EQ(h.nrecycled, 18 + (rt.domains.empty() ? 0 : 18 + 4 * 3 * 2));  // wall, then top and upper sides
    EXPECT_EQ(log.find("MISSING"), std::string::npos);
    for (int32_t k = 0; k < h.nkept; ++k) EXPECT_EQ(m.colpoi[h.number[k] - 1], h.ref[k]);

    // The kept part alone, in kept-vertex numbers.
    GmfMesh kept;
    ASSERT_TRUE(fixtures::read_gmf("hybrid.meshb", kAllKinds, kept));
    EXPECT_EQ(int(kept.vertices.size()), h.nkept);
    // Interface plus recycled triangles: 18 + 18 = 36 in the first two cases, 36 + 60 = 96 in the
    // third.
    EXPECT_EQ(int(kept.lines(GmfTriangles).size()), itf + h.nrecycled);
    EXPECT_EQ(kept.lines(GmfPrisms).size(), 18u);

    compact(m);
    testing::internal::CaptureStdout();
    EXPECT_EQ(vardoa_HybridWrite("out.meshb", &m), 1);
    testing::internal::GetCapturedStdout();
    GmfMesh out;
    ASSERT_TRUE(fixtures::read_gmf("out.meshb", kAllKinds, out));

    const GmfMesh want = with_hexahedra_as_prisms(in);
    EXPECT_EQ(out.lines(GmfPrisms).size(), 18u);
    EXPECT_EQ(out.lines(GmfQuadrilaterals).size(), 12u);
    // Two layers of 9 cells with 6 tetrahedra each, 108 in all, whether they went through the
    // record or stayed in the kept part.
    EXPECT_EQ(out.lines(GmfTetrahedra).size(), 2u * 9 * 6);
    EXPECT_EQ(out.lines(GmfTriangles).size(), in.lines(GmfTriangles).size());
    EXPECT_EQ(out.vertices.size(), in.vertices.size());
    EXPECT_EQ(shapes(out, GmfPrisms), shapes(want, GmfPrisms));
    EXPECT_EQ(shapes(out, GmfQuadrilaterals), shapes(want, GmfQuadrilaterals));
    EXPECT_EQ(shapes(out, GmfTriangles), shapes(want, GmfTriangles));
    // Free tetrahedra come back with reference 0, constrained ones with theirs.
    EXPECT_EQ(shapes(out, GmfTetrahedra), shapes(want, GmfTetrahedra, [](int64_t r) { return r == 7 ? 7 : 0; }));
    valid::expect_valid("out.meshb");
  }
}

// With only tetrahedra and triangles, each hybrid step has to be a no-op: null table, zero counts,
// no added triangle, no kept surface and no hybrid.meshb.
TEST(HybridMesh, TetrahedralMeshHasNoHybridPart) {
  fixtures::ScratchDir dir("tetonly");
  GmfMesh in = fixtures::prism_layer(2, 0.5);
  in.elements.erase(GmfPrisms);
  in.elements.erase(GmfQuadrilaterals);
  ASSERT_TRUE(fixtures::write_gmf("t.mesh", in));
  msh m;
  fixtures::Options opt;
  fixtures::size_record(m, 100, 100, 100, 100);
  fixtures::load_vertices(in, m);
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh("t.mesh", GmfRead, &ver, &dim);
  EXPECT_EQ(vardoa_ReadHybrid(h, opt.get(), &m), nullptr);
  EXPECT_EQ(m.nquad + m.nq5 + m.npyr + m.npri + m.nhex, 0);
  vardoa_readtri(h, opt.get(), &m, nullptr);
  GmfCloseMesh(h);
  const int nface = m.nface;
  vardoa_HybridTopo(opt.get(), &m);
  EXPECT_EQ(m.nface, nface);
  EXPECT_EQ(m.nverhyb, 0);
  EXPECT_EQ(opt->keepSurfIdsCount, 0);
  EXPECT_EQ(fixtures::read_gmf("hybrid.meshb", {}, in), false);
  // A handle of 0, meaning no open file, gives null too.
  EXPECT_EQ(vardoa_ReadHybrid(0, opt.get(), &m), nullptr);
}

// Hexahedra with repeated corners have to be stored as the pyramid or prism they really are, while
// a full one stays a hexahedron.
TEST(HybridMesh, DegenerateHexahedra) {
  fixtures::ScratchDir dir("degenerate");
  GmfMesh g = fixtures::cell_grid(1, 1, 1, [](int, int, int) { return 0; });
  g.elements.clear();
  g.add(GmfHexahedra, {1, 2, 3, 4, 5, 5, 5, 5, 0});  // a pyramid
  g.add(GmfHexahedra, {1, 2, 3, 3, 5, 6, 7, 7, 0});  // a prism
  g.add(GmfHexahedra, {1, 2, 3, 4, 5, 6, 7, 8, 0});
  g.add(GmfPyramids, {1, 2, 3, 4, 8, 0});
  ASSERT_TRUE(fixtures::write_gmf("d.meshb", g));
  msh m;
  fixtures::Options opt;
  fixtures::size_record(m, 10, 10, 10, 10);
  // Reverses the numbering, so file vertex i becomes 9 - i and an index that skips the mapping
  // shows up.
  fixtures::load_vertices(g, m, {8, 7, 6, 5, 4, 3, 2, 1});
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh("d.meshb", GmfRead, &ver, &dim);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_ReadHybrid(h, opt.get(), &m), nullptr);
  const std::string log = testing::internal::GetCapturedStdout();
  GmfCloseMesh(h);
  ASSERT_EQ(m.npyr, 2);
  ASSERT_EQ(m.npri, 1);
  ASSERT_EQ(m.nhex, 1);
  // Mapped through the renumbering; the pyramid from a hexahedron comes first.
  EXPECT_EQ(std::vector<int32_t>(m.pyrel, m.pyrel + 10), (std::vector<int32_t>{8, 7, 6, 5, 4, 8, 7, 6, 5, 1}));
  EXPECT_EQ(std::vector<int32_t>(m.priel, m.priel + 6), (std::vector<int32_t>{8, 7, 6, 4, 3, 2}));
  EXPECT_NE(log.find("  hybrid           2 pyramids \n"), std::string::npos);
}

// Each case spoils a fresh copy of one mesh, or shrinks one capacity, and expects a given exit
// code and message: 14 for a vertex out of range, 5 for lack of space.
TEST(HybridMesh, BadInputsEndTheRun) {
  fixtures::ScratchDir dir("bad");
  const GmfMesh base = fixtures::prism_layer(2, 0.5);
  struct Case {
    const char* what;
    std::function<void(GmfMesh&)> spoil;
    int extraFaces, nwmax;
    int code;
    const char* message;
  };
  // Element indices start at 0 here but at 1 in the messages, so entry 3 is reported as PRISM 4.
  // The layer of 2 x 2 cells needs 2 * 2 * 2 = 8 interface triangles, one more than the 7 allowed.
  const Case cases[] = {
      {"prism vertex out of range", [](GmfMesh& g) { g.elements[GmfPrisms][3][2] = 999; }, 100, 100, 14,
       "PRISM 4 HAS OUT OF BOUND VERTICES"},
      {"quadrilateral vertex 0", [](GmfMesh& g) { g.elements[GmfQuadrilaterals][0][0] = 0; }, 100, 100, 14,
       "QUADRILATERAL 1 HAS OUT OF BOUND VERTICES"},
      {"interface beyond the triangle capacity", [](GmfMesh&) {}, 7, 100, 5, "NOT ENOUGH SPACE TO STORE HYBRID MESH"},
      {"kept vertices beyond the work list", [](GmfMesh&) {}, 100, 10, 5, "NOT ENOUGH SPACE TO STORE HYBRID MESH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GmfMesh g = base;
    c.spoil(g);
    ASSERT_TRUE(fixtures::write_gmf("bad.meshb", g));
    msh m;
    fixtures::Options opt;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = exit_code([&] { read_input("bad.meshb", opt.get(), m, c.extraFaces, c.nwmax); });
    const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

// A missing side face is only logged and reading goes on, whereas an interface number without a
// kept vertex ends the run with code 13.
TEST(HybridMesh, OpenSideAndUnknownInterfaceVertex) {
  fixtures::ScratchDir dir("open");
  GmfMesh g = fixtures::prism_layer(2, 0.5);
  g.elements[GmfQuadrilaterals].pop_back();  // one side of the layer left open
  ASSERT_TRUE(fixtures::write_gmf("o.meshb", g));
  msh m;
  fixtures::Options opt;
  testing::internal::CaptureStdout();
  read_input("o.meshb", opt.get(), m);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("  ## ERROR: VARDOA: HYBRID: MISSING 1 QUADRILATERALS FACE IN THE MESH \n"), std::string::npos);

  // An output name that cannot be created is reported, not taken for success.
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_HybridWrite("no/such/dir/out.meshb", &m), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" file : no/such/dir/out.meshb not found, ignored for merge \n"),
            std::string::npos);

  // A vertex of the adapted mesh carrying an interface number that no kept vertex has.
  m.colpoi[m.npoin - 1] = 12345;
  testing::internal::CaptureStdout();
  EXPECT_EQ(exit_code([&] { vardoa_HybridWrite("out.meshb", &m); }), 13);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: CANNOT FIND CORREPONDING VERTEX 12345 \n"),
            std::string::npos);
}

// Counts the constrained tetrahedra of an open file without a sized record, first with no domain
// list and then with one.
TEST(HybridMesh, CountConstrainedTetrahedra) {
  fixtures::ScratchDir dir("count");
  const GmfMesh g = fixtures::prism_layer(3, 0.2, false, 1.2);
  ASSERT_TRUE(fixtures::write_gmf("c.meshb", g));
  msh m;
  fixtures::Options opt;
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh("c.meshb", GmfRead, &ver, &dim);
  // Starts as a non-null dummy, so the check below proves that the call itself resets the pointer
  // when there is no list.
  HybridHashTable* t = reinterpret_cast<HybridHashTable*>(1);
  EXPECT_EQ(vardoa_CountConstrainedTet(h, opt.get(), &m, &t), 0);  // no list
  EXPECT_EQ(t, nullptr);
  opt->hybridDomnIdsCount = 2;
  opt->hybridDomnIds = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
  opt->hybridDomnIds[0] = 7;
  opt->hybridDomnIds[1] = 9;
  // One layer of 9 cells with 6 tetrahedra each gives 54, half of the 108 in the mesh.
  EXPECT_EQ(vardoa_CountConstrainedTet(h, opt.get(), &m, &t), 6 * 9);
  ASSERT_NE(t, nullptr);
  const int seven = 7;
  EXPECT_NE(uti_HybridHashTabFind(t, 1, 1, &seven), nullptr);
  // The table is handed over to the caller, who has to free it.
  uti_FreeHybridHashTable(t);
  GmfCloseMesh(h);
}

}  // namespace
