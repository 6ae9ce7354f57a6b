// Shared work routines of the element library's files (not called from outside the folder).
#pragma once

#include <cstdint>
#include <string>

#include "highorder/qwk_pol.hpp"

// Interpolation at n nodes (the node layout of qwk_makePoly) of nrhs value columns (values[q n +
// node]) by polynomials of degree k, into pol[0..nrhs-1]; one factorisation for all columns. A
// singular system prints "  ## ERROR: <name>: singular interpolation system" and returns 0 with the
// polynomials untouched. n must be the monomial count.
int qwk_interpolate(int dim, int k, int n, const double* crdNod, int nrhs, const double* values, Polynomial* pol,
                    const char* name);

// Partial derivative d(map[r])/d(coordinate c) of degree k - 1 into der[r * dim + c], r, c < dim.
void qwk_map_derivatives(int dim, int k, const Polynomial* map, Polynomial* der);
// The determinant of the Jacobian matrix from those derivatives at pnt.
double qwk_map_jacobian(int dim, int k, const Polynomial* der, const double* pnt);

// The refusal of a geometry degree outside 1 to 17, whose measure rule would pass order 9:
// "  ## ERROR: <name>: degree %d outside 1 to 17".
bool qwk_geometry_degree(const char* name, int deg);

// The map of one element of degree k and its Jacobian, built again for each element without new
// allocations: dim polynomials of the map and dim x dim of its derivatives.
class QwkElementMap {
 public:
  QwkElementMap(int dim, int k);
  ~QwkElementMap();
  QwkElementMap(const QwkElementMap&) = delete;
  QwkElementMap& operator=(const QwkElementMap&) = delete;
  // From the node positions eleCrd (3 doubles a node, in the order of refNod); 0 after a refusal.
  int build(const double* refNod, const double* eleCrd);
  // From the nodes eleNod (numbers from 1) of nodCrd (node n at 3(n - 1)).
  int build(const double* refNod, const double* nodCrd, const int* eleNod);
  // Coordinate c of the image of the reference point pnt; the image (dim coordinates, 0 beyond).
  double value(int c, const double* pnt) const { return EvalPolHorner(dim_, k_, map_[c], pnt); }
  void image(const double* pnt, double* x) const;
  double jacobian(const double* pnt) const { return qwk_map_jacobian(dim_, k_, der_, pnt); }
  const Polynomial* map() const { return map_; }

 private:
  int dim_, k_;
  Polynomial map_[3] = {};
  Polynomial der_[9] = {};
};

// A Gauss rule of the reference triangle (dim 2) or tetrahedron (dim 3); ok false after the
// rule's refusal of its order (1 to 9).
struct QwkRule {
  int npts = 0;
  bool ok = false;
  double pts[3 * 729];
  double wgt[729];
  QwkRule(int dim, int norder);
};

// A GMF file written by the element library (version 2): a name that cannot be created gives
// "  ## ERROR: <routine>: cannot create <name>", a file not closed whole "  ## ERROR: <routine>:
// cannot write <name>"; a file left open or not whole is removed.
class QwkGmfOut {
 public:
  QwkGmfOut(const char* routine, const std::string& name, int dim);
  ~QwkGmfOut();
  QwkGmfOut(const QwkGmfOut&) = delete;
  QwkGmfOut& operator=(const QwkGmfOut&) = delete;
  explicit operator bool() const { return h_ != 0; }
  std::int64_t handle() const { return h_; }
  // Ends the file: 1 when whole.
  int close();

 private:
  const char* routine_;
  std::string name_;
  std::int64_t h_ = 0;
};
