// Lp interpolation errors of degree-k interpolants against a test function on a curved mesh and
// against a surface over its parameter plane, and the command-line echo of the metric tool.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "highorder/qwk_nodes.hpp"
#include "meshio/gmflib.hpp"
#include "support/kprint.hpp"

namespace {

// The failure value of both error routines. NaN compares unequal to itself, so a caller has to
// test for it with std::isnan.
constexpr double kErrNaN = std::numeric_limits<double>::quiet_NaN();

// d^floor(p) by floor(p) products from 1 (1 when p < 1).
double ipow(double d, int n) {
  // With n = 0 the result is 1 even for d = 0, so each quadrature point then counts with its full
  // weight.
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= d;
  return r;
}

// 2.7 gives 2. A NaN exponent fails the comparison and gives 0, so it never reaches the cast.
int floor_p(double p) { return p >= 1.0 ? static_cast<int>(std::floor(p)) : 0; }

// The element error files: outNam.meshb with the vertices and the elements (flag as reference),
// outNam.solb with the error of each element.
int error_files(const char* outNam, int dim, int nbrVer, int nbrEle, int eleSiz, const int* eleNod,
                const double* nodCrd, const std::vector<int>& flg, const std::vector<double>& err) {
  const std::string base(outNam);
  // Both files are tied to their writer objects, so an early return needs no clean-up code here.
  QwkGmfOut msh("qwk_InterpErrorLp", base + ".meshb", dim);
  if (!msh) return 0;
  const std::int64_t h = msh.handle();
  // The library wants the number of lines announced before the lines themselves, here and for the
  // elements and the solution.
  GmfSetKwd(h, GmfVertices, nbrVer);
  for (int n = 0; n < nbrVer; ++n) {
    // Positions take 3 doubles in 2-D as well; the third is then skipped.
    const double* p = nodCrd + 3 * std::size_t(n);
    if (dim == 2)
      GmfSetLin(h, GmfVertices, p[0], p[1], 0);
    else
      GmfSetLin(h, GmfVertices, p[0], p[1], p[2], 0);
  }
  // Elements are written by their first three or four nodes, hence as straight ones. The other
  // nodes of a curved element still appear among the vertices.
  const int code = dim == 2 ? GmfTriangles : GmfTetrahedra;
  GmfSetKwd(h, code, nbrEle);
  for (int e = 0; e < nbrEle; ++e) {
    const int* v = eleNod + std::size_t(e) * std::size_t(eleSiz);
    if (dim == 2)
      GmfSetLin(h, code, v[0], v[1], v[2], flg[std::size_t(e)]);
    else
      GmfSetLin(h, code, v[0], v[1], v[2], v[3], flg[std::size_t(e)]);
  }
  QwkGmfOut sol("qwk_InterpErrorLp", base + ".solb", dim);
  if (!sol) return 0;  // the mesh file goes with it
  const int types[1] = {GmfSca};
  const int scode = dim == 2 ? GmfSolAtTriangles : GmfSolAtTetrahedra;
  GmfSetKwd(sol.handle(), scode, nbrEle, 1, types);
  for (int e = 0; e < nbrEle; ++e) GmfSetLin(sol.handle(), scode, &err[std::size_t(e)]);
  // The solution is closed first. If the mesh then fails to close, the finished solution file is
  // removed by name, so that no solution stays behind without its mesh.
  if (!sol.close()) return 0;
  if (!msh.close()) {
    std::remove((base + ".solb").c_str());
    return 0;
  }
  return 1;
}

}  // namespace

// On each element the interpolant is built in physical coordinates through the mapped
// interpolation nodes, then compared with the test function at quadrature points. Flagged elements
// use a linear interpolant and are also totalled apart in linErr and linMes. The outputs are
// written after the last step that can fail.
double qwk_InterpErrorLp(int dim, int ifun, int geoDeg, int nbrVer, int nbrEle, int eleSiz, double expP,
                         const double* refNod, const int* eleNod, const double* nodCrd, int intDeg, int nbrIntNod,
                         const double* intRef, const double* eleVal, int norder, double* domMes, int useFlg,
                         const int* eleFlg, double* linErr, double* linMes, const char* outNam) {
  const char* name = "qwk_InterpErrorLp";
  if (dim != 2 && dim != 3) {
    kprintf("  ## ERROR: %s: invalid dimension %d\n", name, dim);
    return kErrNaN;
  }
  if (!qwk_geometry_degree(name, geoDeg)) return kErrNaN;
  const int nmap = qwk_NodeCount(dim, geoDeg);
  // An element may list more nodes than its degree needs; the first nmap are used and eleSiz
  // serves as the stride.
  if (eleSiz < nmap || intDeg < 1 || nbrIntNod != qwk_NodeCount(dim, intDeg)) {
    kprintf("  ## ERROR: %s: %d nodes an element of degree %d, %d interpolation nodes of degree %d\n", name, eleSiz,
            geoDeg, nbrIntNod, intDeg);
    return kErrNaN;
  }
  // All elements are checked before the first is computed, because these numbers index nodCrd
  // directly.
  for (int e = 0; e < nbrEle; ++e)
    for (int j = 0; j < nmap; ++j) {
      const int n = eleNod[std::size_t(e) * std::size_t(eleSiz) + std::size_t(j)];
      if (n < 1 || n > nbrVer) {
        kprintf("  ## ERROR: %s: element %d holds node %d outside 1 to %d\n", name, e + 1, n, nbrVer);
        return kErrNaN;
      }
    }
  // Two rules: the caller's order for the error, and one chosen from the geometry degree for the
  // measure, for instance 3 / 2 + 1 = 2 points a direction for degree 3.
  const QwkRule rule(dim, norder), mesRule(dim, geoDeg / 2 + 1);
  if (!rule.ok || !mesRule.ok) return kErrNaN;
  const int np = floor_p(expP);
  const double root = 1.0 / expP;
  // A negative element count gives an empty list here instead of a huge unsigned size.
  std::vector<int> flg(std::size_t(nbrEle > 0 ? nbrEle : 0), 0);
  if (useFlg)
    for (int e = 0; e < nbrEle; ++e) flg[std::size_t(e)] = eleFlg[e];
  std::vector<double> err(flg.size()), X(3 * std::size_t(nbrIntNod));
  QwkElementMap map(dim, geoDeg);
  // Allocated once at the higher degree and reused; a linear interpolant fits in the same storage.
  Polynomial P = AllocPol(dim, intDeg);
  double dom = 0.0, lin = 0.0, linM = 0.0, total = 0.0, maxErr = 0.0;
  int maxEle = 0, ok = 1;
  for (int e = 0; ok && e < nbrEle; ++e) {
    const int* list = eleNod + std::size_t(e) * std::size_t(eleSiz);
    const double* val = eleVal + std::size_t(e) * std::size_t(nbrIntNod);
    ok = map.build(refNod, nodCrd, list);
    if (!ok) break;
    // The offset of 1 skips the barycentric value of vertex 0, leaving the reference coordinates
    // that the map takes.
    for (int j = 0; j < nbrIntNod; ++j) map.image(intRef + std::size_t(j) * (dim + 1) + 1, &X[3 * std::size_t(j)]);
    // A flagged element is interpolated linearly through its first dim + 1 interpolation nodes, so
    // intRef must list the corners first for this to be the vertex interpolant.
    const int deg = flg[std::size_t(e)] == 0 ? intDeg : 1;
    ok = qwk_makePoly(dim, deg, qwk_NodeCount(dim, deg), X.data(), val, P);
    if (!ok) break;
    double E = 0.0;
    for (int q = 0; q < rule.npts; ++q) {
      const double* xi = &rule.pts[std::size_t(dim) * std::size_t(q)];
      double x[3], scratch[3];
      map.image(xi, x);
      const double f = qwk_anafun(dim, ifun, x, scratch, nullptr);
      // A test function without a value ends both loops through ok, so that P is still released.
      if (std::isnan(f)) {
        ok = 0;
        break;
      }
      const double u = EvalPolHorner(dim, deg, P, x);
      // The absolute Jacobian keeps the contribution positive on an inverted element. The measure
      // V below is signed, so such an element lowers domMes.
      E += ipow(std::fabs(f - u), np) * std::fabs(map.jacobian(xi)) * rule.wgt[q];
    }
    if (!ok) break;
    // err holds the root for the element file, while the maximum and the totals below work with E
    // before the root is taken.
    err[std::size_t(e)] = std::pow(E, root);
    double V = 0.0;
    for (int q = 0; q < mesRule.npts; ++q)
      V += map.jacobian(&mesRule.pts[std::size_t(dim) * std::size_t(q)]) * mesRule.wgt[q];
    if (flg[std::size_t(e)] != 0) lin += E, linM += V;
    dom += V;
    // The strict comparison keeps the first of equal maxima. If no element has a positive error,
    // maxEle stays 0, and the print below then avoids indexing flg with -1.
    if (E > maxErr) maxErr = E, maxEle = e + 1;
    total += E;
  }
  FreePol(dim, intDeg, P);
  if (!ok) return kErrNaN;
  kprintf("  maxErr %lg at element %d Flg %d\n", maxErr, maxEle, maxEle > 0 ? flg[std::size_t(maxEle - 1)] : 0);
  // The files are written ahead of the three outputs, so a file failure returns NaN with those
  // untouched.
  if (outNam != nullptr && !error_files(outNam, dim, nbrVer, nbrEle, eleSiz, eleNod, nodCrd, flg, err)) return kErrNaN;
  *domMes = dom;
  *linErr = std::pow(lin, root);
  *linMes = linM;
  // The p-th powers are summed over the elements and the root is taken once. With p = 2, element
  // sums of 9 and 16 give 5, not 3 + 4.
  return std::pow(total, root);
}

// The mesh lies in the parameter plane: nodCrd holds (u, v) positions and the surface supplies the
// points in space. Each coordinate of the surface is interpolated as a polynomial in (u, v), and
// the error is the distance to the surface measured along its normal.
double qwk_FaceInterpErrorLp(const QwkSurface* srf, int, int geoDeg, int nbrEle, int eleSiz, const double* refNod,
                             double expP, const int* eleNod, const double* nodCrd, int intDeg, int nbrIntNod,
                             const double* intRef, int norder, double* domMes) {
  const char* name = "qwk_FaceInterpErrorLp";
  if (srf == nullptr || srf->evaluate == nullptr) {
    kprintf("  ## ERROR: %s: no surface\n", name);
    return kErrNaN;
  }
  if (!qwk_geometry_degree(name, geoDeg)) return kErrNaN;
  if (eleSiz < qwk_NodeCount(2, geoDeg) || intDeg < 1 || nbrIntNod != qwk_NodeCount(2, intDeg)) {
    kprintf("  ## ERROR: %s: %d nodes an element of degree %d, %d interpolation nodes of degree %d\n", name, eleSiz,
            geoDeg, nbrIntNod, intDeg);
    return kErrNaN;
  }
  const QwkRule rule(2, norder);
  if (!rule.ok) return kErrNaN;
  const int np = floor_p(expP);
  QwkElementMap map(2, geoDeg);
  Polynomial P[3];
  for (auto& p : P) p = AllocPol(2, intDeg);
  const std::size_t N = std::size_t(nbrIntNod);
  // val is stored by coordinate, N values of x, then of y, then of z, so that one node set serves
  // three interpolations.
  std::vector<double> uv(3 * N, 0.0), val(3 * N);
  // Of these entries the code reads 0 to 2 as the surface point and 3 to 5 and 6 to 8 as the two
  // tangent vectors. Each call of evaluate overwrites them, so they have to be used before the
  // next call.
  double ev[18];
  auto evaluate = [&](const double* at) {
    // The surface's own function reports success as 0, the opposite of the routines here; the
    // lambda turns it into true.
    if (srf->evaluate(srf->face, at, ev) == 0) return true;
    kprintf("  ## ERROR: %s: the surface cannot be evaluated at (%g, %g)\n", name, at[0], at[1]);
    return false;
  };
  double total = 0.0, maxErr = 0.0, dom = 0.0;
  int maxTri = 0, ok = 1;
  for (int t = 0; ok && t < nbrEle; ++t) {
    ok = map.build(refNod, nodCrd, eleNod + std::size_t(t) * std::size_t(eleSiz));
    for (std::size_t j = 0; ok && j < N; ++j) {
      map.image(intRef + j * 3 + 1, &uv[3 * j]);
      uv[3 * j + 2] = 0.0;
      ok = evaluate(&uv[3 * j]);
      for (int c = 0; ok && c < 3; ++c) val[std::size_t(c) * N + j] = ev[c];
    }
    // Interpolates the three coordinates together; ok stands first so that a failed map or
    // evaluation skips the call.
    ok = ok && qwk_interpolate(2, intDeg, nbrIntNod, uv.data(), 3, val.data(), P, "qwk_makePoly");
    double E = 0.0;
    for (int q = 0; ok && q < rule.npts; ++q) {
      const double* xi = &rule.pts[2 * std::size_t(q)];
      double at[3];
      map.image(xi, at);
      // Refills ev at the quadrature point; on failure ok is cleared and the element is abandoned.
      if (!(ok = evaluate(at))) break;
      double d[3], n[3];
      for (int c = 0; c < 3; ++c) d[c] = ev[c] - EvalPolHorner(2, intDeg, P[c], at);
      // The cross product of the tangents: (1,0,0) and (0,1,0) give the normal (0,0,1). A
      // difference d of (5, 5, 0.1) then counts as 0.1, since sliding along the surface is not an
      // error of shape.
      n[0] = ev[4] * ev[8] - ev[5] * ev[7];
      n[1] = ev[5] * ev[6] - ev[3] * ev[8];
      n[2] = ev[3] * ev[7] - ev[4] * ev[6];
      const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // without a normal, the whole distance
      const double dist = nn > 0.0 ? std::fabs((d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / nn)
                                   : std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // The weight is area in the parameter plane, not on the surface, and so is the sum returned
      // in domMes. It is taken as absolute, whatever the orientation of the triangle.
      const double a = std::fabs(map.jacobian(xi)) * rule.wgt[q];
      E += ipow(dist, np) * a;
      dom += a;
    }
    if (!ok) break;
    if (E > maxErr) maxErr = E, maxTri = t + 1;
    total += E;
  }
  for (auto& p : P) FreePol(2, intDeg, p);
  if (!ok) return kErrNaN;
  kprintf(" Global Un-normalized Error %lg Maximal local Error %lg Tri =  %d \n", total, maxErr, maxTri);
  *domMes = dom;
  // The line printed above shows the sum before this root, so the two numbers differ unless expP
  // is 1.
  return std::pow(total, 1.0 / expP);
}

// Each argument gets a space on both sides, so two neighbours are separated by two spaces. With
// argc 0 just the label is printed.
int qwk_commandLine(int argc, const char* const* argv) {
  std::string line = "\n  Command line: ";
  for (int i = 0; i < argc; ++i) {
    line += ' ';
    line += argv[i];
    line += ' ';
  }
  line += "\n\n";
  // The text goes through "%s" so that a percent sign in an argument is not taken for a format.
  kprintf("%s", line.c_str());
  return 1;
}
