// The element library of degree-k edges, triangles and tetrahedra: interpolation, the fixed display
// node sets, reference-to-element maps and their Jacobians, Gauss rules, measures of curved
// elements, lattice sub-meshes and element differentials.
//
// Conventions. The caller allocates every output (polynomials with AllocPol, arrays sized as
// stated); each routine allocates its own work arrays and releases them before it returns. A
// failure prints one line (the routine's name after "  ## ERROR: " or "  ##ERROR : ") and returns
// 0 from an int routine, a quiet NaN from a double one, with the outputs untouched; 1 is success.
// Nothing ends the process and nothing keeps state: calls on different outputs may run at once.
//
// Reference simplex: vertex 0 at the origin, vertex v at the v-th unit vector; a reference node
// set (highorder/qwk_nodes.hpp) holds dim + 1 barycentric values a node, values 1..dim being its
// reference coordinates. Mesh coordinates `nodCrd` are 3 doubles a node, nodes from 1.
#pragma once

#include "highorder/qwk_pol.hpp"

// ---- Interpolation --------------------------------------------------------------------------

// The monomial count of degree k in dim variables is qwk_NodeCount(dim, k) (highorder/qwk_nodes.hpp).

// The polynomial of total degree deg taking the values valNod at the nodes crdNod (one double a
// node in 1-D, three (x, y, z) in 2-D and 3-D, z unused in 2-D), coefficients in monomial order
// (x power outermost). Refuses a dimension outside 1 to 3 ("  ## ERROR: qwk_makePoly: invalid
// dimension"), a node count other than the monomial count ("  ## ERROR: qwk_makePoly: wrong number
// of nodes") and nodes that fix no polynomial ("  ## ERROR: qwk_makePoly: singular interpolation
// system"), each with pol untouched.
int qwk_makePoly(int dim, int deg, int nbrNod, const double* crdNod, const double* valNod, Polynomial pol);
// The same in 3-D (refusals named qwk_makePoly3D).
int qwk_makePoly3D(int deg, int nbrNod, const double* crdNod, const double* valNod, Polynomial pol);

// A 3-D polynomial from M(3, deg) coefficients coef[m] of x^expo[3m] y^expo[3m+1] z^expo[3m+2];
// refuses an exponent triple beyond the degree with pol untouched.
int ConvertPol(int deg, const double* coef, const int* expo, Polynomial pol);
// The coefficients of a 3-D polynomial in monomial order with their exponent triples.
int ConvertCustom(int deg, const Polynomial pol, double* coef, int* expo);
// n!, 1 for n <= 0; n above 12 does not fit the result: refused with 0.
int factor(int n);
// Solves mat sol = rhs (mat n x n by rows) by elimination without search for the largest pivot,
// exchanging a zero diagonal entry with the first non-zero one below; a pivot column without a
// non-zero entry is refused with sol untouched. mat and rhs are not changed.
int PivGaussSAVE(int n, const double* mat, const double* rhs, double* sol);

// ---- Fixed display node sets (barycentric, display node order) ------------------------------

int qwk_CreateP2TetPelmoGeometry(double* refNod);  // 10 nodes x 4
int qwk_CreateP2TriPelmoGeometry(double* refNod);  // 6 nodes x 3
int qwk_CreateP3TriPelmoGeometry(double* refNod);  // 10 nodes x 3
int qwk_CreateP4TriPelmoGeometry(double* refNod);  // 15 nodes x 3

// ---- Maps and Jacobians ---------------------------------------------------------------------

// The map of the degree-deg element (dim 1 to 3) from its reference nodes to its node positions,
// one polynomial per coordinate (polMap[0..dim-1]); nodes looked up in nodCrd by eleNod (node
// numbers from 1, in the order of refNod), or given as eleCrd (3 doubles a node).
int MapRef2Pk(int dim, int deg, const double* refNod, const double* nodCrd, const int* eleNod, Polynomial* polMap);
int qwk_MapRef2Pk(int dim, int deg, const double* refNod, const double* eleCrd, Polynomial* polMap);
// Signed Jacobian determinant of the map at the reference point pnt (dim 2 or 3; another dimension
// prints "  ##ERROR : JacPkEntPol : invalid dimension" and gives 0). Degree 0 gives 0.
double JacPkEntPol(int dim, int deg, const Polynomial* polMap, const double* pnt);
// The Lagrange basis of degree deg over N = M(3, deg) nodes crdNod (3 doubles a node): polBas[m]
// is 1 at node m and 0 at the others. Refuses nodes that fix no basis.
int FuncFormPk(int deg, const double* crdNod, Polynomial* polBas);
// The tetrahedron map through the Lagrange basis of the reference nodes.
int MapTetRefTetPk(int deg, const double* refNod, const double* eleCrd, Polynomial* polMap);
// The reverse map: the polynomial in physical coordinates taking each node's reference
// coordinates at its position (the inverse map of a straight element).
int MapTetPkTetRef(int deg, const double* refNod, const double* eleCrd, Polynomial* polMap);
int MapTetPkTetRefMsh(int deg, const double* refNod, const double* nodCrd, const int* eleNod, Polynomial* polMap);

// ---- Measures of curved elements -------------------------------------------------------------

// Signed area (dim 2) or volume (dim 3) of the degree-deg element, deg 1 to 17 (NaN otherwise).
double VolPkEntMsh(int dim, int deg, const double* refNod, const double* nodCrd, const int* eleNod);
// Area of the curved degree-deg triangle eleCrd (3 doubles a node) in space, deg 1 to 17.
double qwk_Aera3DPkTri(int deg, const double* refNod, const double* eleCrd);

// ---- Gauss rules -----------------------------------------------------------------------------

// One-dimensional rules on [-1, 1], entries 1..norder (entry 0 untouched), ascending abscissas:
// Gauss-Legendre (orders 1 to 20, 32, 64) and Gauss-Jacobi for the weights (1 + x) and (1 + x)^2
// (orders 1 to 9). Another order prints "Illegal value of NORDER = %d " and the legal values and
// returns 0 with nothing written.
int legendre_set(int norder, double* abscissas, double* weights);
int legendre_set_x1(int norder, double* abscissas, double* weights);
int legendre_set_x2(int norder, double* abscissas, double* weights);
// Moves a one-dimensional rule (entries 1..norder) from [a, b] to [c, d] in place.
void rule_adjust(double a, double b, double c, double d, int norder, double* abscissas, double* weights);
// Conical product rules on the reference triangle (norder^2 points, 2 coordinates each, weights
// summing to 1/2) and tetrahedron (norder^3 points, 3 coordinates, weights summing to 1/6), points
// from 0. An order outside 1 to 9 prints "  WRONG ORDER %d, MUST BE IN [1-9]" (triangle) or "WRONG
// ORDER %d, MUST BE IN [1-9]" (tetrahedron) and returns 0 with nothing written.
int ini_tria_prod(int norder, int& nbrPts, double* pts, double* wgt);
int ini_tetra_prod(int norder, int& nbrPts, double* pts, double* wgt);
// The integral of x^k over [a, b] (k >= 0); a > b prints "## ERROR : invalid integration
// interval" and gives NaN.
double IntegXk(int k, double a, double b);

// ---- Lattice sub-meshes (nodes from 1: layer z slowest, then row y, then column x) ------------

// Node number of lattice node (i, j, l) of degree deg.
int IdxRefTetMsh(int deg, int i, int j, int l);
// The reference tetrahedron cut into deg^3 sub-tetrahedra; crd 3 doubles a node. Refuses deg < 1.
int qwk_RefTetMshTetras(int deg, int& nbrNod, double* crd, int& nbrTet, int* tet);
// The same cut into deg corner tetrahedra, deg(deg-1) prisms and deg(deg-1)(deg-2)/6 hexahedra.
int RefTetMsh(int deg, int& nbrNod, double* crd, int& nbrTet, int* tet, int& nbrPri, int* pri, int& nbrHex, int* hex);
// The reference triangle cut into deg^2 counter-clockwise sub-triangles. Refuses deg < 1.
int qwk_RefTriMsh(int deg, int& nbrNod, double* crd, int& nbrTri, int* tri);
// Sizes for the caller's arrays.
void qwk_StatsRefTetMsh(int deg, int& nbrHex, int& nbrTet);
void qwk_StatsRefTriMsh(int deg, int& nbrNod, int& nbrTri);

// ---- Element differentials -----------------------------------------------------------------

// The solution values of one element put in lattice order (slot = IdxRefTetMsh - 1 of the node's
// rounded lattice indices): ordIdx[slot] = node, ordVal[slot] = its value.
int qwk_RefEntVertexOrder(int dim, int k, int nbrSolNod, const double* solRef, const double* solVal, double* ordVal,
                          int* ordIdx);
// Gradients of a degree-solDeg solution on one element of geometry degree geoDeg by linear fits on
// the lattice sub-elements: nodGrd (3 a node, order of solRef), subGrd (3 a sub-element), subVol.
int qwk_GradEntPk(int dim, int geoDeg, int unused, const double* refNod, const int* eleNod, const double* nodCrd,
                  int solDeg, int nbrSolNod, const double* solRef, const double* solVal, double* nodGrd,
                  double* subGrd, double* subVol);
// The element average of the differential of order derOrd (>= 1) as a homogeneous polynomial dif.
int qwk_ElementDifferential(int dim, int derOrd, int geoDeg, int unused, const double* refNod, const int* eleNod,
                            const double* nodCrd, int solDeg, int nbrSolNod, const double* solRef,
                            const double* solVal, Polynomial dif);
// Least-squares polynomial c[0..k] of the piecewise-linear interpolant of n samples (x ascending).
int InterpLsquare1D(int k, int n, const double* x, const double* y, double* c);
// An empty entry of the library: 0.
int qwk_libtet_test();
