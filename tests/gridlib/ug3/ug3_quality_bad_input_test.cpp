/*
 * Builds one-element grids of the four kinds that are flat, needle-like, collapsed or turned
 * inside out, and runs the quality check and the separate volume check on them. Both read the same
 * coordinates, and the test compares marks, printed lines and return codes with what each case
 * expects. A second test makes chosen allocations fail and expects the matching error code, null
 * output pointers and unchanged connectivity. Forced failures and parameter registration outlive a
 * call, so each is undone before the next step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// The node count is also the row stride of a kind's connectivity. Elements are numbered from 1 and
// row 0 is padding, so element 1 starts at this offset, for example at index 8 for a hexahedron.
int nodes_per_kind(int kind) { return kind == 0 ? 4 : kind == 1 ? 5 : kind == 2 ? 6 : 8; }

// Node k (1-based) of element 1 node_moved_onto onto node j (1-based), or to within eps of it along x.
VolumeGrid node_moved_onto(VolumeGrid g, int kind, int k, int j, double eps) {
  // The pointer skips the padding row and lands on element 1; the entries read through it are
  // 1-based node numbers.
  const int* r = ug3qual::rows(g, kind) + nodes_per_kind(kind);
  // Node n keeps its coordinates at 3 * n to 3 * n + 2, so the y of node 2 is x[7] and the first
  // three values of x belong to no node.
  for (int c = 0; c < 3; ++c) g.x[3 * r[k - 1] + c] = g.x[3 * r[j - 1] + c];
  // With eps 0 the two nodes coincide exactly; with 1e-3 they stay that far apart along x.
  g.x[3 * r[k - 1]] += eps;
  return g;
}

// The grid comes in by value, so the swaps change only this copy and the caller's good grid can
// serve further cases.
VolumeGrid turned_inside_out(VolumeGrid g, int kind) {
  int* r = const_cast<int*>(ug3qual::rows(g, kind)) + nodes_per_kind(kind);
  const int n = nodes_per_kind(kind);
  // Exchanging two nodes of a tetrahedron reverses its orientation and with it the sign of its
  // volume; the coordinates stay as they are.
  if (kind == 0) std::swap(r[2], r[3]);
  if (kind == 1) std::swap(r[1], r[3]);
  // Prisms and hexahedra exchange their two end faces whole: nodes 1-3 with 4-6 (n / 2 = 3), or
  // 1-4 with 5-8 (n / 2 = 4).
  if (kind >= 2)
    for (int k = 0; k < n / 2; ++k) std::swap(r[k], r[k + n / 2]);
  return g;
}

// Indexed by kind, and spelled as in the printed lines, because the expected texts below are
// assembled from these names.
const char* const quality_kind_name[4] = {"Tet", "Pyramid", "Prism", "Hex"};

}  // namespace

// Four kinds times four kinds of damage give sixteen cases, each passing through both checks.
TEST(Ug3QualityBadInput, DegenerateAndInvertedElementsAreMarkedNeverNaN) {
  struct Case {
    std::string what;
    VolumeGrid g;
    int kind;
    // A lower bound, not the exact mask: further bits may be set without failing the case.
    int bits;  // that must be set
    int volume_code;  // of the grid check: 325 where the element's volume is not above the tolerance
  };
  std::vector<Case> cases;
  for (int kind = 0; kind < 4; ++kind) {
    const VolumeGrid good = kind == 0   ? fixtures::unit_tet()
                            : kind == 1 ? fixtures::unit_pyramid(1.0)
                            : kind == 2 ? fixtures::unit_prism(1.0)
                                        : fixtures::unit_hex(1.0);
    // The same shapes with height 0, so all nodes lie in one plane and the volume is 0.
    const VolumeGrid flat = kind == 0   ? fixtures::sliver_tet(0.0)
                            : kind == 1 ? fixtures::unit_pyramid(0.0)
                            : kind == 2 ? fixtures::unit_prism(0.0)
                                        : fixtures::unit_hex(0.0);
    const std::string k = quality_kind_name[kind];
    // The needle keeps a volume of a thousandth of the good element's or more: it passes. Two
    // coincident nodes leave the tetrahedron no volume at all (it fails), while the other kinds only
    // lose an edge and keep half their volume or more (they pass).
    cases.push_back({k + " flat", flat, kind, UG3_QBIT_VOLUME | UG3_QBIT_QUALITY, 325});
    cases.push_back({k + " needle", node_moved_onto(good, kind, 2, 1, 1e-3), kind, UG3_QBIT_EDGE, 0});
    cases.push_back({k + " coincident nodes", node_moved_onto(good, kind, 2, 1, 0.0), kind, UG3_QBIT_EDGE,
                     kind == 0 ? 325 : 0});
    // Only the volume bit is demanded here, since the quality measure gives the same value for
    // either orientation.
    cases.push_back({k + " turned_inside_out", turned_inside_out(good, kind), kind, UG3_QBIT_VOLUME, 325});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies of the coordinates and, on the next line, of rows 0 and 1 of the connectivity,
    // compared at the end to show that the checks leave their input alone.
    const std::vector<double> x = c.g.x;
    const std::vector<int> rows(ug3qual::rows(c.g, c.kind), ug3qual::rows(c.g, c.kind) + 2 * nodes_per_kind(c.kind));
    // Two entries per kind: index 0 is padding and index 1 receives the marks of the single
    // element.
    std::vector<int> bits[4] = {std::vector<int>(2, 0), std::vector<int>(2, 0), std::vector<int>(2, 0),
                                std::vector<int>(2, 0)};
    const int n[4] = {c.g.nelem, c.g.nelemc5, c.g.nelemc6, c.g.nelemc8};
    uglines::Capture capture;
    // The statistics persist between calls, so counts left by an earlier case would spoil the
    // expected totals of 1.
    ug3_quality_stats_reset();
    // The 3 after the element counts asks for gathering and printing in one call; the limits for
    // angle, edge, quality and volume follow.
    ug3_qchk_i(1, 1, n[0], n[1], n[2], n[3], 3, 160.0, 179.9, 0.01, 0.1, 0.01, 1e-12, c.g.iniel.data(),
               c.g.inielc5.data(), c.g.inielc6.data(), c.g.inielc8.data(), bits[0].data(), bits[1].data(),
               bits[2].data(), bits[3].data(), c.g.x.data());
    const int got = bits[c.kind][1];
    EXPECT_EQ(got & c.bits, c.bits) << "bits " << got;
    // The kinds the grid does not test must stay unmarked, which would catch marks written to the
    // wrong kind's array.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(k == c.kind || bits[k][1] == 0);
    const std::string dx_line = std::string("UG3      : No. ") + quality_kind_name[c.kind] + " DX<Tol";
    // Each of these reads as "if the bit is expected, the line is printed"; a case without the bit
    // passes without looking.
    EXPECT_TRUE(!(c.bits & UG3_QBIT_VOLUME) || ug3qual::has_line("UG3      : No. Vol<TOL       =         1"));
    // Only the start of the edge line is searched for, so its count is not compared here.
    EXPECT_TRUE(!(c.bits & UG3_QBIT_EDGE) || ug3qual::printed().find(dx_line) != std::string::npos);
    EXPECT_TRUE(!(c.bits & UG3_QBIT_QUALITY) || ug3qual::has_line("UG3      : No. Q<      0.01  =         1"));
    // the grid check names the element, the volume of a needle passes
    const int code = ug3_chkvolm(2, n[0], n[1], n[2], n[3], c.g.iniel.data(), c.g.inielc5.data(),
                                 c.g.inielc6.data(), c.g.inielc8.data(), c.g.x.data(), 1e-12);
    const std::string vol_line = std::string("VOL CHECK          : ") + quality_kind_name[c.kind] + " Vol<0";
    EXPECT_EQ(code, c.volume_code);
    // This works both ways: the message must appear with code 325 and must be missing with code 0.
    EXPECT_EQ(ug3qual::printed().find(vol_line) != std::string::npos, c.volume_code == 325) << ug3qual::printed();
    // Ordinary and error lines are both searched, since a NaN in either would show up as text.
    const std::string all = ug3qual::printed() + ug3qual::printed_errors();
    EXPECT_EQ(all.find("nan"), std::string::npos) << all;
    EXPECT_EQ(c.g.x, x);
    EXPECT_EQ(std::vector<int>(ug3qual::rows(c.g, c.kind), ug3qual::rows(c.g, c.kind) + 2 * nodes_per_kind(c.kind)),
              rows);
  }
}

// Each case picks the allocation to fail by its place in the call, which decides the error code
// that comes back.
TEST(Ug3QualityBadInput, AllocationFailuresGiveTheirCodeAndHandBackNothing) {
  VolumeGrid g = fixtures::cube_six(2, 0.2);
  const std::vector<int> iniel = g.iniel;
  // the face map and the marking with the n-th allocation from the call on failing
  auto face_map_failing_from = [&](int n) {
    int nt = 0, nq = 0, *t = nullptr, *q = nullptr;
    ug_malloc_fail_from(n);
    // The map gets triangular boundary faces and tetrahedra only; the other counts are 0 and their
    // arrays null.
    const int code = ug3_face_map(g.nbface, 0, g.nelem, 0, 0, 0, 0, &nt, &nq, nullptr, g.inibf.data(), nullptr,
                                  g.iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &t, &q);
    // Failing stays switched on until it is set back to 0, and would otherwise reach into the next
    // case.
    ug_malloc_fail_from(0);
    ug_free(t);
    ug_free(q);
    return code;
  };
  auto mq_elem_failing_from = [&](int n) {
    int* marks = nullptr;
    ug_malloc_fail_from(n);
    const int code = ug3_mq_elem(g.nelem, g.nnode, 1, g.iniel.data(), &marks, g.x.data(), 10.0);
    ug_malloc_fail_from(0);
    // A failed call must not leave the caller a pointer to free or use.
    EXPECT_EQ(marks, nullptr);
    return code;
  };
  struct Case {
    const char* what;
    int code;
    std::function<int()> call;
  };
  // Failing from allocation 3 lets the first two succeed, so the later code is reached: the face
  // map gives 100341 from 1 but 100342 from 3.
  const std::vector<Case> cases = {
      {"element-volume list", 100345,
       [&] {
         double* list = nullptr;
         ug_malloc_fail_from(1);
         const int code = ug3_volm(g.nelem, 0, 0, 0, g.iniel.data(), nullptr, nullptr, nullptr, &list, g.x.data());
         ug_malloc_fail_from(0);
         EXPECT_EQ(list, nullptr);
         return code;
       }},
      {"face records", 100341, [&] { return face_map_failing_from(1); }},
      {"unpaired face lists", 100342, [&] { return face_map_failing_from(3); }},
      {"marks around bad elements, work arrays", 100340, [&] { return mq_elem_failing_from(1); }},
      {"marks around bad elements, the marks", 100346, [&] { return mq_elem_failing_from(3); }},
      {"marks around selected faces", 100339,
       [&] {
         // One value per boundary face, plus the unused entry 0.
         std::vector<int> values(g.nbface + 1, 1);
         int mielin = 0, *ielin = nullptr, *jelin = nullptr, *marks = nullptr;
         ug_malloc_fail_from(1);
         const int code = ug3_msd_elem(1, 1, g.nbface, g.nelem, 1, g.nnode, &mielin, g.inibf.data(), g.iniel.data(),
                                       values.data(), &ielin, &jelin, &marks);
         ug_malloc_fail_from(0);
         EXPECT_TRUE(marks == nullptr && ielin == nullptr && jelin == nullptr);
         return code;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uglines::Capture capture;
    EXPECT_EQ(c.call(), c.code);
    // The printed code must agree with the returned one, so both come from c.code.
    EXPECT_TRUE(capture.error_has("*** ERROR " + std::to_string(c.code) + " : unable to allocate required memory ***"));
    EXPECT_EQ(g.iniel, iniel);
  }
  // the driver whose record cannot be built reports nothing and still returns 0
  {
    uglines::Capture capture;
    // A writable array rather than a literal, because argv holds plain char pointers.
    char name[] = "test";
    char* argv[] = {name, nullptr};
    ug_malloc_fail_from(1);
    EXPECT_EQ(ug3_qchk(1, argv, 1, g.nbface, 0, g.nelem, 0, 0, 0, g.nnode, 0, nullptr, g.inibf.data(), nullptr,
                       g.iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr, g.x.data()),
              0);
    ug_malloc_fail_from(0);
    EXPECT_TRUE(uglines::messages().empty());
    // Clears the parameter functions so that later tests do not start from this driver call.
    ug_reset_prog_param_functions();
  }
}
