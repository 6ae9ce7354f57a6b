// The display interface's getters against their callers: a null output argument is refused with 2
// (a null pointer for the array getters) and the message "NULL (<argument>)   parameter on input",
// never a crash, and the object is left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"
#include "tests/xov/xov_query_fixture.hpp"
#include "xov/xov_solution.hpp"

// Builds one object and runs a table of calls against it, each with a single output left null
// while its other arguments are valid, so a refusal can come from that argument alone. The object
// is shared by all cases, which works because the loop also proves that no refusal changed it. The
// second half repeats some of the calls with full outputs.
TEST(EntriesHold, XovGettersRefuseNullOutputs) {
  XovTestObject h;
  h.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  h.elements(XovTetrahedron, {1, 2, 3, 4});
  h.elements(XovTriangle, {1, 2, 3});
  // Five vertices with one value each, plus one extra slot. The object hands back this same
  // pointer further down, so the vector must not be resized while the object is in use.
  std::vector<double> vv(5 * 1 + 1, 1.0);
  char st[kXovStatusBufLen] = {};
  ASSERT_EQ(xov_AttachSolution(h.o, XovVertex, 1, 5, 0, 1, 0.0, 1, 0, vv.data(), st), 0) << st;
  // The snapshot is taken after the solution is attached, so it covers the attached state too.
  // Anything added to the object below this line would make the comparisons in the loop fail.
  const auto before = xov_image(h.o);

  // These outputs are shared by all the lambdas through reference capture. What one case writes is
  // still there for the next, so the loop judges only result, message and object image, not these
  // values.
  int n = 0, nodes[64] = {}, ref = 0, it = 0, dg = 0, np = 0, kd = 0, list[2] = {1, 2}, nf = 0, nfn[8] = {},
      faces[8 * 25] = {}, edges[12 * 5] = {};
  double crd[6] = {}, tm = 0;
  double* vals = nullptr;
  XovObject* o = h.o;
  struct Case {
    const char* call;
    // Must be spelled exactly as the message prints it, because the expected text is built from
    // it.
    const char* argument;
    // The array getters return a pointer, so their lambdas turn null into 2 and anything else into
    // 0. The loop can then expect 2 from both sorts of getter.
    std::function<int(char*)> run;  // its result: 2 (or 0 for a null array) on the refusal
  } cases[] = {
      {"xov_VertexData", "nbrCrd", [&](char* s) { return xov_VertexData(o, 1, nullptr, crd, &ref, s); }},
      {"xov_VertexData", "crd", [&](char* s) { return xov_VertexData(o, 1, &n, nullptr, &ref, s); }},
      {"xov_VertexData", "ref", [&](char* s) { return xov_VertexData(o, 1, &n, crd, nullptr, s); }},
      {"xov_VertexDataList", "nbrVal", [&](char* s) { return xov_VertexDataList(o, 2, list, nullptr, crd, nodes, s); }},
      {"xov_VertexDataList", "list", [&](char* s) { return xov_VertexDataList(o, 2, nullptr, &n, crd, nodes, s); }},
      {"xov_VertexDataList", "crd", [&](char* s) { return xov_VertexDataList(o, 2, list, &n, nullptr, nodes, s); }},
      {"xov_VertexDataList", "ref", [&](char* s) { return xov_VertexDataList(o, 2, list, &n, crd, nullptr, s); }},
      {"xov_GetTetrahedronData", "nbrNod",
       [&](char* s) { return xov_GetTetrahedronData(o, 1, nullptr, nodes, &ref, s); }},
      {"xov_GetTetrahedronData", "nodes", [&](char* s) { return xov_GetTetrahedronData(o, 1, &n, nullptr, &ref, s); }},
      {"xov_GetTetrahedronData", "ref", [&](char* s) { return xov_GetTetrahedronData(o, 1, &n, nodes, nullptr, s); }},
      {"xov_GetEntityData", "nodes", [&](char* s) { return xov_GetEntityData(o, XovTriangle, 1, &n, nullptr, &ref, s); }},
      {"xov_GetEntityData", "ref", [&](char* s) { return xov_GetEntityData(o, XovTriangle, 1, &n, nodes, nullptr, s); }},
      {"xov_GetSolutionsInfo", "entityCount",
       [&](char* s) { return xov_GetSolutionsInfo(o, 99, 1, nullptr, &n, &it, &tm, &dg, &np, s); }},
      {"xov_GetSolutionsInfo", "nodesPerEntity",
       [&](char* s) { return xov_GetSolutionsInfo(o, 99, 1, &n, &kd, &it, &tm, &dg, nullptr, s); }},
      {"xov_GetSolutionsInfo", "time",
       [&](char* s) { return xov_GetSolutionsInfo(o, 99, 1, &n, &kd, &it, nullptr, &dg, &np, s); }},
      {"xov_GetSolutionsArray", "kind",
       [&](char* s) { return xov_GetSolutionsArray(o, 99, 1, &n, nullptr, &it, &tm, &dg, &np, s) ? 0 : 2; }},
      {"xov_GetSolutionsArray", "degree",
       [&](char* s) { return xov_GetSolutionsArray(o, 99, 1, &n, &kd, &it, &tm, nullptr, &np, s) ? 0 : 2; }},
      {"xov_getIthSolInfo", "iteration",
       [&](char* s) { return xov_getIthSolInfo(o->Sol[XovVertex], 1, &n, &kd, nullptr, &tm, &dg, &np, &vals, s); }},
      {"xov_getIthSolInfo", "values",
       [&](char* s) { return xov_getIthSolInfo(o->Sol[XovVertex], 1, &n, &kd, &it, &tm, &dg, &np, nullptr, s); }},
      {"xov_GetIndicesArray", "nbrEnt",
       [&](char* s) { return xov_GetIndicesArray(o, XovTetrahedron, nullptr, &np, s) ? 0 : 2; }},
      {"xov_GetIndicesArray", "nbrNod",
       [&](char* s) { return xov_GetIndicesArray(o, XovTetrahedron, &n, nullptr, s) ? 0 : 2; }},
      {"xov_GetEntityFaces", "nbrNodFac",
       [&](char* s) { return xov_GetEntityFaces(o, 1, XovTetrahedron, &nf, nullptr, faces, s); }},
      {"xov_GetEntityFaces", "faces",
       [&](char* s) { return xov_GetEntityFaces(o, 1, XovTetrahedron, &nf, nfn, nullptr, s); }},
      {"xov_GetIthEntityFace", "nodes",
       [&](char* s) { return xov_GetIthEntityFace(o, 1, XovTetrahedron, 0, &n, nullptr, s); }},
      {"xov_GetEntityEdges", "edges", [&](char* s) { return xov_GetEntityEdges(o, 1, XovTetrahedron, &n, nullptr, s); }},
      {"xov_GetIthEntityTypLocalId", "nodes",
       [&](char* s) { return xov_GetIthEntityTypLocalId(XovTetrahedron, 0, &n, nullptr, s); }},
      {"xov_GetIthEntityTypLocalId", "nodeCount",
       [&](char* s) { return xov_GetIthEntityTypLocalId(XovTetrahedron, 0, nullptr, nodes, s); }},
  };
  for (const Case& c : cases) {
    // A fresh zeroed buffer for each case, so a message left by an earlier refusal cannot satisfy
    // this one.
    char s[kXovStatusBufLen] = {};
    EXPECT_EQ(c.run(s), 2) << c.call << " " << c.argument;
    // The comparison is exact: the three spaces after the bracket and the closing newline are part
    // of the expected text.
    EXPECT_EQ(std::string(s), std::string("NULL (") + c.argument + ")   parameter on input\n") << c.call;
    EXPECT_EQ(xov_image(h.o), before) << c.call << " changed the object";
  }
  // the same calls with every output given work: the refusals above were the null arguments'
  char s[kXovStatusBufLen] = {};
  // Two listed vertices with three coordinates each give a count of 6. Slot 3 is then the first
  // coordinate of vertex 2, which was set to (1, 0, 0).
  EXPECT_EQ(xov_VertexDataList(o, 2, list, &n, crd, nodes, s), 0) << s;
  EXPECT_EQ(n, 6);
  EXPECT_EQ(crd[3], 1.0);
  EXPECT_EQ(xov_GetEntityData(o, XovTriangle, 1, &n, nodes, &ref, s), 0) << s;
  EXPECT_EQ(xov_GetSolutionsInfo(o, 99, 1, &n, &kd, &it, &tm, &dg, &np, s), 0) << s;
  // One entry for each of the five vertices the solution was attached to.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(xov_getIthSolInfo(o->Sol[XovVertex], 1, &n, &kd, &it, &tm, &dg, &np, &vals, s), 0) << s;
  // Compares addresses, not contents: the query returns the caller's own array, not a copy of it.
  EXPECT_EQ(vals, vv.data());
  EXPECT_EQ(xov_GetEntityFaces(o, 1, XovTetrahedron, &nf, nfn, faces, s), 0) << s;
  // A tetrahedron has 4 faces, and the edge query below finds its 6 edges.
  EXPECT_EQ(nf, 4);
  EXPECT_EQ(xov_GetEntityEdges(o, 1, XovTetrahedron, &n, edges, s), 0) << s;
  EXPECT_EQ(n, 6);
  // an empty list asks for nothing and needs no output
  EXPECT_EQ(xov_VertexDataList(o, 0, nullptr, nullptr, nullptr, nullptr, s), 0);

  // the derived arrays: a null input gives a null array, no crash
  const int dim = 3;
  // These calls pass no status buffer, so the null result is the only sign of refusal. Each input
  // is made null in turn while the others stay usable.
  EXPECT_EQ(xov_GetSolutionsNormArray(nullptr, vv.data(), 1, 1), nullptr);
  EXPECT_EQ(xov_GetSolutionsNormArray(&dim, nullptr, 1, 1), nullptr);
  EXPECT_EQ(xov_GetSolutionsDetArray(nullptr, vv.data(), 1, 1, 3), nullptr);
  EXPECT_EQ(xov_GetSolutionsDetArray(&dim, nullptr, 1, 1, 3), nullptr);
  EXPECT_EQ(xov_GetEntitySubArraySolution(nullptr, 1, 1, list), nullptr);
  // Here the values are given and the list is missing, the reverse of the line above.
  EXPECT_EQ(xov_GetEntitySubArraySolution(vv.data(), 1, 2, nullptr), nullptr);
  EXPECT_EQ(xov_getSolAtElementsFromSolAtVertices(&dim, nullptr, 5, 1, o->Nod[XovTetrahedron], 4, 1), nullptr);
  EXPECT_EQ(xov_getSolAtElementsFromSolAtVertices(&dim, vv.data(), 5, 1, nullptr, 4, 1), nullptr);
}
