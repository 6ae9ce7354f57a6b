// Vertex derivatives of degree-k solutions on curved meshes and the gradient reconstruction that
// raises a differential by one order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "highorder/qwk_nodes.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Gradient components of at most this size are dropped by the entry points that have no threshold
// argument of their own.
constexpr double kGradThreshold = 0.0001;

// Records of a strided array: record r of n at (r span) / (n - 1) entries after the first.
template <class T>
struct Strided {
  // Describes records by the distance between the first and the last instead of by a stride. With
  // n = 11 and a span of 30, record r starts at 3r. The values {p, 3, 2} give 3r for any r, since
  // the record number is not limited to n.
  const T* first;
  std::int64_t span;
  int n;
  // The product is formed in 64 bits and before the division, so the offset is exact whenever the
  // span is a multiple of n - 1. A single record has no stride and is always the first.
  const T* at(int r) const { return n <= 1 ? first : first + (std::int64_t(r) * span) / (n - 1); }
};

template <class T>
Strided<T> packed(const T* first, int n, int stride) {
  // Five records of stride 4 give a span of 16, and record 2 is then at 2 * 16 / 4 = 8.
  return {first, std::int64_t(n > 1 ? n - 1 : 0) * stride, n};
}

template <class T>
Strided<T> strided_pair(const T* first, const T* last, int n) {
  // last points to the start of the last record, not past the end of the array.
  return {first, std::int64_t(last - first), n};
}

// Exponent triples of the monomials of total degree exactly k, in homogeneous monomial order.
std::vector<int> homogeneous(int dim, int k) {
  // The power of x rises slowest to fastest order: for k = 2 in 2-D the order is y^2, xy, x^2, and
  // for k = 1 in 3-D z, y, x. The index in this list is the field or column number used in the
  // sums below, so both sides must use the same list.
  std::vector<int> e;
  if (dim == 2) {
    for (int c = 0; c <= k; ++c) e.insert(e.end(), {c, k - c, 0});
  } else {
    for (int p = 0; p <= k; ++p)
      for (int q = 0; q <= k - p; ++q) e.insert(e.end(), {p, q, k - p - q});
  }
  return e;
}

// A 2-D polynomial keeps its coefficients under first index 0. The reference returned lets the
// same function read and write.
double& coef(Polynomial P, int dim, const int* e) { return dim == 2 ? P[0][e[0]][e[1]] : P[e[0]][e[1]][e[2]]; }

// Every coefficient of total degree below k set to 0 (k + 1 included with `upto`).
void clear_below(Polynomial P, int dim, int k) {
  // The bounds are strict: k = 2 clears the constant and the linear terms. A caller that wants
  // degree k + 1 cleared as well passes k + 2.
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k - i; ++j) {
      if (dim == 2) {
        P[0][i][j] = 0.0;
      } else {
        for (int l = 0; l < k - i - j; ++l) P[i][j][l] = 0.0;
      }
    }
}

// The checks shared by the mesh routines; false after the routine's line.
bool mesh_checks(const char* name, int dim, int geoDeg, int eleSiz) {
  if (dim != 2 && dim != 3) {
    kprintf("  ## ERROR: %s: invalid dimension %d\n", name, dim);
    return false;
  }
  if (!qwk_geometry_degree(name, geoDeg)) return false;
  // More nodes than the degree needs are accepted, as in a list whose stride is longer than the
  // element.
  if (eleSiz < qwk_NodeCount(dim, geoDeg)) {
    kprintf("  ## ERROR: %s: %d nodes an element, a degree-%d element has %d\n", name, eleSiz, geoDeg,
            qwk_NodeCount(dim, geoDeg));
    return false;
  }
  return true;
}

// The first `count` node numbers of every element read in 1..nbrVer, or the line naming the first
// element that has one outside.
template <class Use>
bool vertex_range(const char* name, int nbrVer, int nbrEle, const Strided<int>& ele, int count, Use use) {
  for (int e = 0; e < nbrEle; ++e) {
    // Elements that the caller leaves out are not checked either, so they may hold unset node
    // numbers.
    if (!use(e)) continue;
    const int* n = ele.at(e);
    for (int l = 0; l < count; ++l)
      if (n[l] < 1 || n[l] > nbrVer) {
        kprintf("  ## ERROR: %s: element %d holds vertex %d outside 1 to %d\n", name, e + 1, n[l], nbrVer);
        return false;
      }
  }
  return true;
}

// The element's node positions copied in list order.
void gather(const Strided<double>& node, const int* list, int count, double* eleCrd) {
  for (int j = 0; j < count; ++j) {
    // Node numbers start at 1 and records at 0.
    const double* p = node.at(list[j] - 1);
    for (int c = 0; c < 3; ++c) eleCrd[3 * j + c] = p[c];
  }
}

// The measure of the mapped element by a rule.
double element_measure(const QwkElementMap& map, const QwkRule& rule, int dim) {
  // The sum is signed; each caller decides whether to take the absolute value.
  double m = 0.0;
  for (int p = 0; p < rule.npts; ++p) m += map.jacobian(&rule.pts[std::size_t(dim) * std::size_t(p)]) * rule.wgt[p];
  return m;
}

// The interpolant P of the solution values at the mapped solution nodes; 0 after its refusal.
int element_interpolant(int dim, int solDeg, int nbrSolNod, const double* solRef, const double* solVal,
                        const QwkElementMap& map, std::vector<double>& X, Polynomial P) {
  // Refilled with zeros for each element, so the third coordinate is defined in 2-D whatever the
  // map writes.
  X.assign(3 * std::size_t(nbrSolNod), 0.0);
  for (int i = 0; i < nbrSolNod; ++i) map.image(solRef + std::size_t(i) * (dim + 1) + 1, &X[3 * std::size_t(i)]);
  // The nodes are passed at their physical positions, so the coefficients belong to powers of x,
  // y, z and can be averaged between elements of different shape.
  return qwk_makePoly(dim, solDeg, nbrSolNod, X.data(), solVal, P);
}

// Fits the solution on each element and spreads the coefficients of its highest degree to the
// corner vertices, weighted by the element's measure. Dividing by the summed measures gives the
// vertex average. difVer is read at the start and written at the end, so a failure in between
// leaves it unchanged.
template <class Use>
int diff_mesh(const char* name, int dim, int geoDeg, int nbrVer, int nbrEle, const Strided<double>& node,
              const Strided<int>& ele, int nbrGeoNod, bool allNodes, const double* refNod, int solDeg, int nbrSolNod,
              const double* solRef, const Strided<double>& val, Polynomial* difVer, Use use) {
  if (!mesh_checks(name, dim, geoDeg, nbrGeoNod)) return 0;
  if (solDeg < 1 || nbrSolNod != qwk_NodeCount(dim, solDeg)) {
    kprintf("  ## ERROR: %s: %d solution nodes for degree %d\n", name, nbrSolNod, solDeg);
    return 0;
  }
  const int nmap = qwk_NodeCount(dim, geoDeg);
  if (!vertex_range(name, nbrVer, nbrEle, ele, allNodes ? nbrGeoNod : dim + 1, use)) return 0;
  const QwkRule rule(dim, geoDeg / 2 + 1);
  if (!rule.ok) return 0;
  // H is the number of coefficients kept for each vertex: for degree 2, 3 in 2-D and 6 in 3-D.
  const std::vector<int> ex = homogeneous(dim, solDeg);
  const std::size_t H = ex.size() / 3;
  // the sums start from what the caller left, so that they take part as they would in place
  std::vector<double> sum(std::size_t(nbrVer) * H), mes(std::size_t(nbrVer), 0.0), X, eleCrd(3 * std::size_t(nmap));
  // Pass zeros for a plain average. A coefficient left at 4, with one element of measure 2 and
  // coefficient 3, ends as (4 + 2 * 3) / 2 = 5.
  for (int v = 0; v < nbrVer; ++v)
    for (std::size_t c = 0; c < H; ++c) sum[std::size_t(v) * H + c] = coef(difVer[v], dim, &ex[3 * c]);
  QwkElementMap map(dim, geoDeg);
  Polynomial P = AllocPol(dim, solDeg);
  int ok = 1;
  for (int e = 0; ok && e < nbrEle; ++e) {
    if (!use(e)) continue;
    const int* list = ele.at(e);
    gather(node, list, nmap, eleCrd.data());
    // The interpolant needs the map, so the short circuit keeps it from running on one that was
    // not built.
    ok = map.build(refNod, eleCrd.data()) &&
         element_interpolant(dim, solDeg, nbrSolNod, solRef, val.at(e), map, X, P);
    if (!ok) break;
    // The absolute measure makes each weight non-negative, so elements of mixed orientation cannot
    // cancel at a vertex.
    const double m = std::fabs(element_measure(map, rule, dim));
    // The first dim + 1 entries of the list are the corners. The other nodes of a curved element
    // receive nothing.
    for (int l = 0; l <= dim; ++l) {
      double* s = &sum[std::size_t(list[l] - 1) * H];
      for (std::size_t c = 0; c < H; ++c) s[c] += m * coef(P, dim, &ex[3 * c]);
    }
    for (int l = 0; l <= dim; ++l) mes[std::size_t(list[l] - 1)] += m;
  }
  FreePol(dim, solDeg, P);
  if (!ok) return 0;
  for (int v = 0; v < nbrVer; ++v) {
    const double M = mes[std::size_t(v)];
    // A vertex that no contributing element touches has measure 0; its polynomial keeps what the
    // caller put there.
    if (M > 0.0)
      for (std::size_t c = 0; c < H; ++c) coef(difVer[v], dim, &ex[3 * c]) = sum[std::size_t(v) * H + c] / M;
  }
  return 1;
}

// Gradient sums of nF vertex fields (value(e, l, f) at local vertex l of element e): sums[(v - 1) 3nF
// + 3f + i] of the contributions m_e g_i above the threshold, mes[v - 1] of the signed measures,
// then every vertex whose measure sum is not 0 divided by it.
template <class Value>
int grad_mesh(const char* name, int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, bool allNodes,
              const double* refNod, double thr, const Strided<double>& node, const Strided<int>& ele, int nF,
              Value value, std::vector<double>& sums) {
  if (!mesh_checks(name, dim, geoDeg, eleSiz)) return 0;
  const int nmap = qwk_NodeCount(dim, geoDeg);
  if (!vertex_range(name, nbrVer, nbrEle, ele, allNodes ? eleSiz : dim + 1, [](int) { return true; })) return 0;
  const QwkRule rule(dim, geoDeg / 2 + 1);
  if (!rule.ok) return 0;
  // Each field has three places for each vertex in both dimensions; in 2-D the third stays 0.
  const std::size_t W = 3 * std::size_t(nF);
  sums.assign(std::size_t(nbrVer) * W, 0.0);
  std::vector<double> mes(std::size_t(nbrVer), 0.0), eleCrd(3 * std::size_t(nmap)), b(4 * std::size_t(nF));
  QwkElementMap map(dim, geoDeg);
  const int n = dim + 1, nrhs = nF;
  for (int e = 0; e < nbrEle; ++e) {
    const int* list = ele.at(e);
    gather(node, list, nmap, eleCrd.data());
    if (!map.build(refNod, eleCrd.data())) return 0;
    // Signed here, unlike in diff_mesh: if all elements are reversed, both numerator and
    // denominator change sign and the average is the same.
    const double m = element_measure(map, rule, dim);
    // Added before the solve, so an element without a gradient still counts in the denominator and
    // pulls the average towards 0.
    for (int l = 0; l <= dim; ++l) mes[std::size_t(list[l] - 1)] += m;
    // Without fields there is no right-hand side to solve for.
    if (nF == 0) continue;
    // Large enough for the 4 x 4 system of a tetrahedron. The solver overwrites the matrix and the
    // right-hand sides, so both are filled anew for each element.
    double A[16];
    int ipiv[4], info = 0;
    for (int l = 0; l < n; ++l) {
      const double* x = node.at(list[l] - 1);
      // Row l states that the constant plus the slopes times the position of corner l equals the
      // value there. Storage is by columns: ones first, then the x, y and z of the corners.
      // Curvature affects the measure alone, not this linear fit.
      A[l] = 1.0;
      for (int c = 0; c < dim; ++c) A[(c + 1) * n + l] = x[c];
      for (int f = 0; f < nF; ++f) b[std::size_t(f) * n + l] = value(e, l, f);
    }
    // One factorisation serves all the fields, each being one column of b. Afterwards a column
    // holds the constant followed by the dim slopes.
    dgesv_(&n, &nrhs, A, &n, ipiv, b.data(), &n, &info);
    if (info != 0) continue;  // vertices on one line or plane: no gradient
    for (int l = 0; l < n; ++l) {
      double* s = &sums[std::size_t(list[l] - 1) * W];
      for (int f = 0; f < nF; ++f)
        for (int i = 0; i < dim; ++i) {
          const double g = b[std::size_t(f) * n + i + 1];
          // A slope at or below the threshold counts as 0 while its measure stays in the
          // denominator. With thr = 0.0001, slopes 0.00005 and 2 on equal measures average to 1.
          if (std::fabs(g) > thr) s[3 * f + i] += m * g;
        }
    }
  }
  for (int v = 0; v < nbrVer; ++v) {
    const double M = mes[std::size_t(v)];
    // Covers a vertex in no element and one whose signed measures cancel; its sums are left
    // undivided.
    if (M == 0.0) continue;
    double* s = &sums[std::size_t(v) * W];
    for (int f = 0; f < nF; ++f)
      for (int i = 0; i < dim; ++i) s[3 * f + i] /= M;
  }
  return 1;
}

// Gradients of values given by element and corner: fldVal[e * nbrSlot + l] points to the fields at
// corner l of element e. Since each element has its own pointers, a field may differ from one
// element to the next at a shared vertex.
int grad_fields(const char* name, int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, bool allNodes,
                const double* refNod, double thr, const Strided<double>& node, const Strided<int>& ele, int nbrSlot,
                int nbrFld, const double* const* fldVal, double** grdVer) {
  // The corners are read from the first dim + 1 slots, so fewer would run into the next element's
  // pointers.
  if (nbrSlot < dim + 1 || nbrFld < 0) {
    kprintf("  ## ERROR: %s: %d slots of %d fields an element\n", name, nbrSlot, nbrFld);
    return 0;
  }
  std::vector<double> sums;
  auto value = [&](int e, int l, int f) { return fldVal[std::size_t(e) * std::size_t(nbrSlot) + std::size_t(l)][f]; };
  if (!grad_mesh(name, dim, geoDeg, nbrVer, nbrEle, eleSiz, allNodes, refNod, thr, node, ele, nbrFld, value, sums))
    return 0;
  const std::size_t W = 3 * std::size_t(nbrFld);
  // Copied after the whole mesh has succeeded; grdVer[v] must have room for 3 * nbrFld values.
  for (int v = 0; v < nbrVer; ++v)
    for (std::size_t j = 0; j < W; ++j) grdVer[v][j] = sums[std::size_t(v) * W + j];
  return 1;
}

// Treats each coefficient of an order-k differential as a vertex field, takes its gradient and
// assembles the slopes into a differential of order k + 1.
int grad_diff(const char* name, int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, bool allNodes,
              const double* refNod, double thr, const Strided<double>& node, const Strided<int>& ele, int k,
              const Polynomial* difIn, Polynomial* difOut) {
  if (k < 0) {
    kprintf("  ## ERROR: %s: differential order %d below 0\n", name, k);
    return 0;
  }
  // Any dimension but 2 takes the 3-D list here; an invalid one is refused by the checks in
  // grad_mesh before a coefficient is read.
  const std::vector<int> ex = homogeneous(dim == 2 ? 2 : 3, k);
  const int H = static_cast<int>(ex.size() / 3);
  std::vector<double> sums;
  // Called while grad_mesh runs, after the vertex numbers have been checked, so the index into
  // difIn is within range.
  auto value = [&](int e, int l, int c) { return coef(difIn[ele.at(e)[l] - 1], dim, &ex[3 * std::size_t(c)]); };
  if (!grad_mesh(name, dim, geoDeg, nbrVer, nbrEle, eleSiz, allNodes, refNod, thr, node, ele, H, value, sums))
    return 0;
  const std::size_t W = 3 * std::size_t(H);
  for (int v = 0; v < nbrVer; ++v) {
    Polynomial P = difOut[v];
    // Clears degrees 0 to k + 1, which includes the one about to be summed, so each output
    // polynomial must be allocated for at least degree k + 1.
    clear_below(P, dim, k + 2);
    const double* s = &sums[std::size_t(v) * W];
    for (int c = 0; c < H; ++c) {
      const int* e = &ex[3 * std::size_t(c)];
      for (int i = 0; i < dim; ++i) {
        // The slope in direction i raises that exponent by one. In 2-D with k = 1, the x slope of
        // the y coefficient and the y slope of the x coefficient both land on xy: slopes of 3 and
        // 3 give 6, a sum and not a mean.
        const int r[3] = {e[0] + (i == 0), e[1] + (i == 1), e[2] + (i == 2)};
        coef(P, dim, r) += s[3 * c + i];
      }
    }
  }
  return 1;
}

}  // namespace

// The single-element form of the fit: the part of highest degree of the interpolant in physical
// coordinates, with no averaging. The coefficients are those of the polynomial, so no factorial is
// applied.
int DiffTetMsh(int dim, int geoDeg, int, const double* refNod, const double* nodCrd, const int* eleNod, int solDeg,
               int nbrSolNod, const double* solRef, const double* solVal, Polynomial dif) {
  if (dim != 2 && dim != 3) {
    kprintf("  ## ERROR: DiffTetMsh: invalid dimension %d\n", dim);
    return 0;
  }
  if (geoDeg < 0 || solDeg < 1) {
    kprintf("  ## ERROR: DiffTetMsh: degrees %d and %d\n", geoDeg, solDeg);
    return 0;
  }
  QwkElementMap map(dim, geoDeg);
  std::vector<double> X;
  Polynomial P = AllocPol(dim, solDeg);
  const int ok = map.build(refNod, nodCrd, eleNod) &&
                 element_interpolant(dim, solDeg, nbrSolNod, solRef, solVal, map, X, P);
  if (ok) {
    // dif is touched only once the fit has succeeded. The lower degrees are set to 0, which leaves
    // a homogeneous polynomial of degree solDeg.
    clear_below(dif, dim, solDeg);
    const std::vector<int> ex = homogeneous(dim, solDeg);
    for (std::size_t c = 0; c < ex.size() / 3; ++c) coef(dif, dim, &ex[3 * c]) = coef(P, dim, &ex[3 * c]);
  }
  FreePol(dim, solDeg, P);
  return ok;
}

// Gives the same result as DiffTetMsh with the same arguments.
int DiffTetMsh2(int dim, int geoDeg, int unused, const double* refNod, const double* nodCrd, const int* eleNod,
                int solDeg, int nbrSolNod, const double* solRef, const double* solVal, Polynomial dif) {
  return DiffTetMsh(dim, geoDeg, unused, refNod, nodCrd, eleNod, solDeg, nbrSolNod, solRef, solVal, dif);
}

int qwk_DiffSolPkMesh(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod,
                      const double* nodCrd, const int* eleNod, int solDeg, int nbrSolNod, const double* solRef,
                      const double* solVal, Polynomial* difVer, int mode, const int* marks) {
  // An unsupported dimension or mode counts as success here and leaves difVer as it was, unlike in
  // the other mesh routines, which refuse the dimension.
  if ((dim != 2 && dim != 3) || (mode != 0 && mode != 1)) return 1;  // no element contributes
  // node n at 3(n - 1), whatever the node count: the stride of the packed form
  const Strided<double> node{nodCrd, 3, 2};
  // In mode 1 the elements with a mark other than 0 are left out. In mode 0 marks is not read and
  // may be null.
  auto use = [&](int e) { return mode == 0 || marks[e] == 0; };
  return diff_mesh("qwk_DiffSolPkMesh", dim, geoDeg, nbrVer, nbrEle, node, packed(eleNod, nbrEle, eleSiz), eleSiz,
                   false, refNod, solDeg, nbrSolNod, solRef, packed(solVal, nbrEle, nbrSolNod), difVer, use);
}

// Takes its arrays as pointers to the first and the last record, so nodes, elements and values may
// sit inside larger structures with a constant stride. All elements take part.
int qwk2_DiffSolPkMesh(int dim, int geoDeg, int nbrVer, const double* nodCrdFirst, const double* nodCrdLast,
                       int nbrEle, const int* eleNodFirst, const int* eleNodLast, int nbrGeoNod,
                       const double* refNod, int solDeg, int nbrSolNod, const double* solValFirst,
                       const double* solValLast, const double* solRef, Polynomial* difVer) {
  // Each pair goes with its own count: nbrVer for the nodes and nbrEle for the elements and the
  // values. A wrong count would change the stride, not just the length.
  return diff_mesh("qwk2_DiffSolPkMesh", dim, geoDeg, nbrVer, nbrEle, strided_pair(nodCrdFirst, nodCrdLast, nbrVer),
                   strided_pair(eleNodFirst, eleNodLast, nbrEle), nbrGeoNod, true, refNod, solDeg, nbrSolNod, solRef,
                   strided_pair(solValFirst, solValLast, nbrEle), difVer, [](int) { return true; });
}

int GradMshPk(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod, const double* nodCrd,
              const int* eleNod, int nbrSlot, int nbrFld, const double* const* fldVal, double** grdVer) {
  // The span 3 over two records fixes a stride of 3 doubles without using the vertex count.
  return grad_fields("GradMshPk", dim, geoDeg, nbrVer, nbrEle, eleSiz, false, refNod, kGradThreshold,
                     {nodCrd, 3, 2}, packed(eleNod, nbrEle, eleSiz), nbrSlot, nbrFld, fldVal, grdVer);
}

int qwk_GradMshPk(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod, double grdThr,
                  const double* nodCrdFirst, const double* nodCrdLast, const int* eleNodFirst, const int* eleNodLast,
                  int nbrSlot, int nbrFld, const double* const* fldVal, double** grdVer) {
  // Compared with GradMshPk, the threshold comes from the caller, the arrays may be strided, and
  // each of the eleSiz node numbers of an element is checked.
  return grad_fields("qwk_GradMshPk", dim, geoDeg, nbrVer, nbrEle, eleSiz, true, refNod, grdThr,
                     strided_pair(nodCrdFirst, nodCrdLast, nbrVer), strided_pair(eleNodFirst, eleNodLast, nbrEle), nbrSlot, nbrFld,
                     fldVal, grdVer);
}

int qwk_GradDiffMsh(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod,
                    const double* nodCrd, const int* eleNod, int difOrd, int, const Polynomial* difIn,
                    Polynomial* difOut) {
  // difOrd is the order of the input; the output has one order more. Repeated calls can raise a
  // differential step by step, each result being the next input.
  return grad_diff("qwk_GradDiffMsh", dim, geoDeg, nbrVer, nbrEle, eleSiz, false, refNod, kGradThreshold,
                   {nodCrd, 3, 2}, packed(eleNod, nbrEle, eleSiz), difOrd, difIn, difOut);
}

int qwk2_GradDiffMsh(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod, double grdThr,
                     const double* nodCrdFirst, const double* nodCrdLast, const int* eleNodFirst,
                     const int* eleNodLast, int difOrd, const Polynomial* difIn, Polynomial* difOut) {
  // The strided form of qwk_GradDiffMsh with the caller's threshold; a negative threshold keeps
  // each slope, even one of 0.
  return grad_diff("qwk2_GradDiffMsh", dim, geoDeg, nbrVer, nbrEle, eleSiz, true, refNod, grdThr,
                   strided_pair(nodCrdFirst, nodCrdLast, nbrVer), strided_pair(eleNodFirst, eleNodLast, nbrEle), difOrd, difIn,
                   difOut);
}
