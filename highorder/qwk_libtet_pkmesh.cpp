// Vertex-to-element maps of triangle and tetrahedral meshes, the degree-k mesh of a planar
// triangle mesh, and the sampling of a curved tetrahedron on a lattice of its reference element.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "support/kprint.hpp"
#include "xov/xov_object.hpp"

namespace {

// The compressed map of nE elements of nv vertices (vertices(e) for e = 1..nE); v's run starts at
// pos[v - 1 + shift]; positions before the first run hold 0.
template <class Vertices>
int ver2elt(const char* name, int nV, int nE, int nv, Vertices vertices, int shift, int* pos, int* lst) {
  if (nV < 0 || nE < 0) {
    kprintf("  ## ERROR: %s: %d vertices and %d elements\n", name, nV, nE);
    return 0;
  }
  // Vertex numbers are checked before pos or lst is written, because they index the counters
  // below; a refused mesh leaves both outputs untouched.
  for (int e = 1; e <= nE; ++e) {
    const int* v = vertices(e);
    for (int l = 0; l < nv; ++l)
      if (v[l] < 1 || v[l] > nV) {
        kprintf("  ## ERROR: %s: element %d holds vertex %d outside 1 to %d\n", name, e, v[l], nV);
        return 0;
      }
  }
  // Counting sort. Triangles (1,2,3) and (2,4,3) on 4 vertices give counts 1, 2, 2, 1, whose
  // running sums are 0 1 3 5 6; lst becomes 1 | 1 2 | 1 2 | 2.
  std::vector<int> cur(std::size_t(nV) + 1, 0);
  for (int e = 1; e <= nE; ++e)
    for (int l = 0; l < nv; ++l) ++cur[std::size_t(vertices(e)[l])];
  for (int v = 1; v <= nV; ++v) cur[std::size_t(v)] += cur[std::size_t(v - 1)];
  for (int s = 0; s < shift; ++s) pos[s] = 0;
  // The starts are copied out before the fill, which uses cur as write cursors and moves them. pos
  // needs nV + 1 + shift entries.
  for (int v = 0; v <= nV; ++v) pos[v + shift] = cur[std::size_t(v)];
  // Elements are visited in rising order, so the numbers within a vertex's run rise too.
  for (int e = 1; e <= nE; ++e)
    for (int l = 0; l < nv; ++l) lst[cur[std::size_t(vertices(e)[l] - 1)]++] = e;
  return 1;
}

// A neighbour of the current element: its number, how many of the current element's vertices it
// holds and which (bit l for local vertex l).
struct Slot {
  int elt, shared, flags;
};

// Slots of the elements around e in order of first meeting, through the lists of its nv vertices;
// tag is a zeroed scratch of an int an element, left zeroed.
template <class Run>
void neighbours(const int* v, int nv, Run run, std::vector<int>& tag, std::vector<Slot>& slots) {
  // The current element meets itself as well and gets a slot with shared equal to nv; callers drop
  // it by comparing element numbers or the shared count.
  slots.clear();
  for (int l = 0; l < nv; ++l) {
    const auto [b, n] = run(v[l]);
    for (int i = 0; i < n; ++i) {
      const int m = b[i];
      // tag holds the slot's position plus 1, so 0 can mean that the element has not been met yet.
      int& t = tag[std::size_t(m)];
      if (t == 0) {
        slots.push_back({m, 1, 1 << l});
        t = static_cast<int>(slots.size());
      } else {
        ++slots[std::size_t(t - 1)].shared;
        slots[std::size_t(t - 1)].flags |= 1 << l;
      }
    }
  }
  // Only the entries touched here are reset, which keeps the cost tied to the neighbourhood and
  // not to the size of the mesh.
  for (const Slot& s : slots) tag[std::size_t(s.elt)] = 0;
}

}  // namespace

int qwk_GetVer2Tri(int nbrVer, int nbrTri, const int* triFirst, const int* triLast, int* ver2EltPos,
                   int* ver2EltLst) {
  const std::int64_t span = triLast - triFirst;
  auto tri = [&](int e) {
    // The distance between records is deduced from the first and last one, so triangles may lie
    // inside wider records. With 3 packed triangles the span is 6 and element 2 starts at 1 * 6 /
    // 2 = 3. A single triangle has no span to divide.
    return nbrTri <= 1 ? triFirst : triFirst + (std::int64_t(e - 1) * span) / (nbrTri - 1);
  };
  return ver2elt("qwk_GetVer2Tri", nbrVer, nbrTri, 3, tri, 0, ver2EltPos, ver2EltLst);
}

int GetVer2Tet(int nbrVer, int nbrTet, const int* tetVer, int* ver2EltPos, int* ver2EltLst) {
  // Element e is read at 4 * e, so the record at 0 is skipped. With shift 1, the run of vertex v
  // goes from pos[v] up to pos[v + 1].
  auto tet = [&](int e) { return tetVer + 4 * std::size_t(e); };
  return ver2elt("GetVer2Tet", nbrVer, nbrTet, 4, tet, 1, ver2EltPos, ver2EltLst);
}

// Vertices, triangles and nodes count from 1 in the arrays passed, with record 0 left in front.
// pkTri needs (nbrTri + 1) * eleSiz ints, and pkCrd 3 doubles for each node created plus that
// leading record.
int qwk_WritePkMesh2D(int nbrVer, const double* verCrd, int nbrTri, const int* triVer, int, int eleSiz,
                      const double* refNod, double* pkCrd, int* pkTri, int* nbrPkNod) {
  const char* name = "qwk_WritePkMesh2D";
  if (eleSiz < 3) {
    kprintf("  ## ERROR: %s: %d nodes a triangle\n", name, eleSiz);
    return 0;
  }
  const int nT = nbrTri > 0 ? nbrTri : 0;
  std::vector<int> pos(std::size_t(nbrVer > 0 ? nbrVer : 0) + 1), lst(3 * std::size_t(nT) + 1);
  // The raw counts are passed on, so a negative one is reported there; the clamped nT only keeps
  // the allocations and pointers valid until then.
  if (!qwk_GetVer2Tri(nbrVer, nbrTri, triVer + 3, triVer + 3 * std::size_t(nT > 0 ? nT : 1), pos.data(), lst.data()))
    return 0;
  const std::size_t S = std::size_t(eleSiz);
  auto lam = [&](int j, int a) { return refNod[3 * std::size_t(j) + std::size_t(a)]; };
  // the reference nodes on each local edge (0,1), (1,2), (0,2), in order: those whose value of the
  // third vertex is exactly 0
  static constexpr int kEdge[3][3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};
  // The first three reference nodes are taken to be the corners. For the P3 set the edge lists
  // become {3,4}, {5,6}, {7,8} and inside becomes {9}.
  std::vector<int> onEdge[3], inside;
  for (int j = 3; j < eleSiz; ++j) {
    bool edge = false;
    for (int g = 0; g < 3; ++g)
      if (lam(j, kEdge[g][2]) == 0.0) onEdge[g].push_back(j), edge = true;
    if (!edge && std::fabs(lam(j, 0)) > 1e-7 && std::fabs(lam(j, 1)) > 1e-7 && std::fabs(lam(j, 2)) > 1e-7)
      inside.push_back(j);
  }
  // Flags are the two shared local vertices as bits: 3 is vertices 0 and 1, 6 is 1 and 2, and the
  // remaining pair, 5, is 0 and 2.
  auto edge_of = [](int flags) { return flags == 3 ? 0 : (flags == 6 ? 1 : 2); };

  for (std::size_t i = 0; i < (std::size_t(nT) + 1) * S; ++i) pkTri[i] = 0;
  // Mesh vertices keep their numbers, so the corner slots can reuse the triangle's own entries;
  // new nodes are numbered from nbrVer + 1.
  for (int i = 1; i <= nbrVer; ++i)
    for (int c = 0; c < 3; ++c) pkCrd[3 * std::size_t(i) + c] = verCrd[3 * std::size_t(i) + c];
  int next = nbrVer;
  auto create = [&](double x, double y) {
    ++next;
    double* p = &pkCrd[3 * std::size_t(next)];
    p[0] = x, p[1] = y, p[2] = 0.0;
    return next;
  };
  auto run = [&](int v) {
    return std::pair<const int*, int>(&lst[std::size_t(pos[std::size_t(v - 1)])], pos[std::size_t(v)] - pos[std::size_t(v - 1)]);
  };
  std::vector<int> tag(std::size_t(nT) + 1, 0);
  std::vector<Slot> slots;
  // The rising order matters: an edge's nodes are made by its lowest-numbered triangle and handed
  // to the higher ones, whose slots are therefore filled before their turn. Two triangles sharing
  // an edge at degree 3 give 4 + 2 + 5 * 2 = 16 nodes.
  for (int e = 1; e <= nT; ++e) {
    const int* v = triVer + 3 * std::size_t(e);
    int* slot = pkTri + S * std::size_t(e);
    const double* X[3] = {&verCrd[3 * std::size_t(v[0])], &verCrd[3 * std::size_t(v[1])], &verCrd[3 * std::size_t(v[2])]};
    for (int l = 0; l < 3; ++l) slot[l] = v[l];
    if (eleSiz <= 3) continue;
    for (int j : inside) {
      const double a = lam(j, 0), b = lam(j, 1), c = lam(j, 2);
      slot[j] = create(a * X[0][0] + b * X[1][0] + c * X[2][0], a * X[0][1] + b * X[1][1] + c * X[2][1]);
    }
    neighbours(v, 3, run, tag, slots);
    bool done[3] = {false, false, false};
    for (const Slot& s : slots)
      if (s.shared == 2 && s.elt < e) done[edge_of(s.flags)] = true;  // given by that neighbour
    auto make_edge = [&](int g) {
      const int a = kEdge[g][0], b = kEdge[g][1];
      // The third barycentric value is 0 on this edge, so two terms give the position.
      for (int j : onEdge[g])
        slot[j] = create(lam(j, a) * X[a][0] + lam(j, b) * X[b][0], lam(j, a) * X[a][1] + lam(j, b) * X[b][1]);
      done[g] = true;
    };
    for (const Slot& s : slots) {
      if (s.shared != 2 || s.elt <= e) continue;
      const int g = edge_of(s.flags);
      // When a lower triangle already gave the edge, its numbers are in slot and are passed on
      // unchanged, so three triangles on one edge still share nodes.
      if (!done[g]) make_edge(g);
      // the neighbour's slots of the edge, matched by their place along it
      const int A = v[kEdge[g][0]], B = v[kEdge[g][1]];
      const int* w = triVer + 3 * std::size_t(s.elt);
      int a2 = 0, b2 = 0;
      for (int l = 0; l < 3; ++l) {
        if (w[l] == A) a2 = l;
        if (w[l] == B) b2 = l;
      }
      // The sum of the two local positions names the edge: 0 + 1 is edge 0, 1 + 2 is edge 1, 0 + 2
      // is edge 2.
      const int g2 = (a2 + b2 == 1) ? 0 : (a2 + b2 == 3 ? 1 : 2);
      int* other = pkTri + S * std::size_t(s.elt);
      // Nodes are paired by their weights at the shared vertices, since the neighbour may run the
      // edge the other way. If A is its local vertex 1 and B its 0, P3 node 3 here (2/3 at A)
      // matches node 4 there.
      for (int j : onEdge[g])
        for (int j2 : onEdge[g2])
          if (std::fabs(lam(j2, a2) - lam(j, kEdge[g][0])) < 1e-7 && std::fabs(lam(j2, b2) - lam(j, kEdge[g][1])) < 1e-7)
            other[j2] = slot[j];
    }
    // What is left are edges without a neighbour, on the boundary of the mesh.
    for (int g = 0; g < 3; ++g)
      if (!done[g]) make_edge(g);
  }
  *nbrPkNod = next;
  return 1;
}

int qwk_SolVisOnTet(int ifun, int deg, int, const double* refNod, const int* eleNod, const double* nodCrd,
                    int subDeg, int, int, int& nbrNod, double* visCrd, int& nbrTet, int* tet, double* visSol) {
  if (subDeg < 1 || deg < 0) {
    kprintf("  ## ERROR: qwk_SolVisOnTet: degrees %d and %d\n", deg, subDeg);
    return 0;
  }
  // Number of lattice points of a tetrahedron cut subDeg times along each edge: subDeg 2 gives 3 *
  // 4 * 5 / 6 = 10.
  const std::size_t n = std::size_t(subDeg + 1) * std::size_t(subDeg + 2) * std::size_t(subDeg + 3) / 6;
  std::vector<double> crd(3 * n), val(n), out(3 * n);
  int nn = 0, nt = 0;
  QwkElementMap map(3, deg);
  if (!qwk_RefTetMshTetras(subDeg, nn, crd.data(), nt, tet) || !map.build(refNod, nodCrd, eleNod)) return 0;
  double scratch[3];
  for (std::size_t i = 0; i < std::size_t(nn); ++i) {
    // The function is evaluated at the image point in space, not at the reference point, so the
    // values follow the curved shape.
    map.image(&crd[3 * i], &out[3 * i]);
    val[i] = qwk_anafun(3, ifun, &out[3 * i], scratch, nullptr);
  }
  // visCrd, visSol and the counts are written only after the lattice and the map have succeeded;
  // tet is handed straight to the lattice call above.
  for (std::size_t i = 0; i < 3 * std::size_t(nn); ++i) visCrd[i] = out[i];
  for (std::size_t i = 0; i < std::size_t(nn); ++i) visSol[i] = val[i];
  nbrNod = nn, nbrTet = nt;
  return 1;
}

// ---- Degree-of-freedom count -------------------------------------------------------------------

namespace {

int dof_count(const char* name, XovObject* obj, int dim, int deg, int mode, const int* marks, bool trace) {
  char status[kXovStatusBufLen] = {};
  int nV = 0, nE = 0;
  if (xov_GetNumberOfVertices(obj, &nV, status) != 0 ||
      (dim == 2 ? xov_GetNumberOfTriangles(obj, &nE, status) : xov_GetNumberOfTetrahedra(obj, &nE, status)) != 0) {
    kprintf("  ## ERROR: %s: %s\n", name, status);
    return 0;
  }
  if (deg < 1) {
    kprintf("  ## ERROR: %s: invalid degree %d\n", name, deg);
    return 0;
  }
  // At degree 1 the vertices are the only unknowns, so no connectivity is needed.
  if (deg == 1) return nV;
  const int nv = dim + 1, type = dim == 2 ? XovTriangle : XovTetrahedron;
  // Nodes strictly inside a triangle and inside a tetrahedron; an edge has k - 1. Degree 4 gives
  // 3, 1 and 3. They are 64-bit so that the sums cannot overflow before the range test.
  const std::int64_t k = deg, facNod = (k - 1) * (k - 2) / 2, volNod = (k - 1) * (k - 2) * (k - 3) / 6;
  // the elements' vertices from element 1 (tetrahedra with one record ahead, as GetVer2Tet reads them)
  const std::size_t lead = dim == 3 ? 4 : 0;
  std::vector<int> ver(lead + std::size_t(nv) * std::size_t(nE) + 4);
  for (int e = 1; e <= nE; ++e) {
    int nn = 0, ref = 0, nodes[4];
    if (xov_GetEntityData(obj, type, e, &nn, nodes, &ref, status) != 0) {
      kprintf("  ## ERROR: %s: %s\n", name, status);
      return 0;
    }
    for (int l = 0; l < nv; ++l) ver[lead + std::size_t(nv) * std::size_t(e - 1) + std::size_t(l)] = nodes[l];
  }
  std::vector<int> pos(std::size_t(nV) + 2), lst(std::size_t(nv) * std::size_t(nE) + 1);
  const int ok = dim == 2 ? qwk_GetVer2Tri(nV, nE, ver.data(), ver.data() + 3 * std::size_t(nE > 0 ? nE - 1 : 0),
                                           pos.data(), lst.data())
                          : GetVer2Tet(nV, nE, ver.data(), pos.data(), lst.data());
  if (!ok) return 0;
  const int shift = dim == 2 ? 0 : 1;
  auto run = [&](int v) {
    const int b = pos[std::size_t(v - 1 + shift)], n = pos[std::size_t(v + shift)] - b;
    return std::pair<const int*, int>(&lst[std::size_t(b)], n);
  };
  // marks is read only in mode 1, where a nonzero mark takes the element out of the count. All
  // mesh vertices stay counted whatever the marks.
  auto active = [&](int e) { return mode == 0 || (mode == 1 && marks[e - 1] == 0); };
  static constexpr int kTriEdges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  static constexpr int kTetEdges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
  const int nedge = dim == 2 ? 3 : 6;
  const int(*edges)[2] = dim == 2 ? kTriEdges : kTetEdges;
  std::vector<int> tag(std::size_t(nE) + 1, 0);
  std::vector<Slot> slots;
  // Each active element adds just the nodes that no lower active one has added. Two tetrahedra
  // sharing a face at degree 3 give 5 + 16 + 9 = 30.
  std::int64_t count = nV;
  for (int e = 1; e <= nE; ++e) {
    if (dim == 3 && trace) kprintf("\n  tetra %d\n", e);
    if (!active(e)) continue;
    neighbours(&ver[lead + std::size_t(nv) * std::size_t(e - 1)], nv, run, tag, slots);
    int flag[6] = {1, 1, 1, 1, 1, 1};
    std::int64_t faceSum = volNod;
    int faceNbr = 0;
    for (const Slot& s : slots) {
      // Elements touching at one vertex share no edge, and the element itself, with 3 or 4 shared
      // vertices, is dropped here too.
      if (s.shared != 2 && !(dim == 3 && s.shared == 3)) continue;
      if (s.elt < e) {
        // A lower element that is not counted never supplied its edge nodes, so the edges stay
        // with this one.
        if (active(s.elt))
          for (int g = 0; g < nedge; ++g)
            if ((s.flags >> edges[g][0] & 1) && (s.flags >> edges[g][1] & 1)) flag[g] = 0;
        if (s.shared == 3) {
          ++faceNbr;
          if (mode == 1 && marks[s.elt - 1] > 0) faceSum += facNod;
        }
      } else if (s.elt > e && s.shared == 3) {
        // A shared face is charged to its lower-numbered element.
        ++faceNbr;
        faceSum += facNod;
      }
    }
    std::int64_t own = 0;
    for (int g = 0; g < nedge; ++g) own += flag[g];
    own *= k - 1;
    if (dim == 2) {
      own += facNod;
    } else {
      // Faces that met no neighbour are boundary faces and belong to this element alone.
      own += faceSum + facNod * (4 - faceNbr);
      if (trace) kprintf("  doftet %lld\n", static_cast<long long>(own));
    }
    count += own;
  }
  if (count > INT32_MAX) {
    kprintf("  ## ERROR: %s: %lld degrees of freedom exceed the int range\n", name, static_cast<long long>(count));
    return 0;
  }
  return static_cast<int>(count);
}

}  // namespace

int qwk_Dof2D(XovObject* obj, int deg, int mode, const int* marks) {
  return dof_count("qwk_Dof2D", obj, 2, deg, mode, marks, true);
}

int qwk_Dof3D(XovObject* obj, int deg, int mode, const int* marks) {
  return dof_count("qwk_Dof3D", obj, 3, deg, mode, marks, true);
}

int qwk_Dof(XovObject* obj, int deg, int mode, const int* marks, bool trace) {
  char status[kXovStatusBufLen] = {};
  int dim = 0;
  xov_GetDimension(obj, &dim, status);
  // dim starts at 0, so a dimension left unset by the call is refused here.
  if (dim != 2 && dim != 3) {
    kline("  ##ERROR : qwk_Dof : wrong dimension");
    return 0;
  }
  return dof_count("qwk_Dof", obj, dim, deg, mode, marks, trace);
}
