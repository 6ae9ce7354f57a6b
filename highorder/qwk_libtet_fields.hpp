// Fields on meshes of the element library: vertex derivatives of degree-k solutions and gradient
// differentials, discontinuity flags, vertex-to-element maps and degree-k triangle meshes, the
// degree-of-freedom count, the small mesh and solution writers, and Lp interpolation errors.
//
// The conventions of highorder/qwk_libtet.hpp hold: the caller allocates every output; a failure
// prints one line and returns 0 (int routines) or a quiet NaN (double routines) with the outputs and
// the files untouched; nothing ends the process and nothing keeps state. Geometry degrees run from 1
// to 17 (the Gauss rules of their measures stop at order 9); vertex numbers outside 1 to the vertex
// count are refused before any element is read.
//
// First-last pairs: a strided array is given by the addresses of its first and last records; record
// r of n starts (r (last - first)) / (n - 1) entries after the first (the product formed first,
// 64-bit), and a count of 1 reads the first record.
#pragma once

#include "highorder/qwk_pol.hpp"
#include "highorder/qwk_surface.hpp"

struct XovObject;

// ---- Derivatives of degree-k solutions ---------------------------------------------------------

// The element derivative: dif gets the coefficients of total degree solDeg of the interpolant of
// the element's solution values (nodes of solRef mapped through the element) and 0 below. The third
// argument is not read.
int DiffTetMsh(int dim, int geoDeg, int unused, const double* refNod, const double* nodCrd, const int* eleNod,
               int solDeg, int nbrSolNod, const double* solRef, const double* solVal, Polynomial dif);
int DiffTetMsh2(int dim, int geoDeg, int unused, const double* refNod, const double* nodCrd, const int* eleNod,
                int solDeg, int nbrSolNod, const double* solRef, const double* solVal, Polynomial dif);
// Every vertex's degree-solDeg coefficients of difVer[v - 1] become (what the caller left there + the
// sum over the contributing elements around it of |m_e| H_e) / sum of their |m_e|, |m_e| the
// element's area or volume; lower coefficients and untouched vertices keep what the caller left.
// mode 0: every element contributes; 1: those whose marks[e] is 0; another mode: none. Elements
// from 0, eleSiz node numbers each (vertices first); solVal nbrSolNod values an element.
int qwk_DiffSolPkMesh(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod,
                      const double* nodCrd, const int* eleNod, int solDeg, int nbrSolNod, const double* solRef,
                      const double* solVal, Polynomial* difVer, int mode, const int* marks);
// The same, every element contributing, with first-last pairs (nodes of nbrVer, element lists of
// nbrGeoNod nodes, values of nbrSolNod); every node number in 1..nbrVer.
int qwk2_DiffSolPkMesh(int dim, int geoDeg, int nbrVer, const double* nodCrdFirst, const double* nodCrdLast,
                       int nbrEle, const int* eleNodFirst, const int* eleNodLast, int nbrGeoNod,
                       const double* refNod, int solDeg, int nbrSolNod, const double* solValFirst,
                       const double* solValLast, const double* solRef, Polynomial* difVer);

// ---- Gradient differentials --------------------------------------------------------------------

// Vertex gradients of nbrFld fields given at each element's vertices (fldVal[e nbrSlot + l] points
// to the nbrFld values at local vertex l): each element adds m_e g where |g_i| exceeds the threshold
// (1e-4, or grdThr), m_e its signed measure; every vertex whose measure sum is not 0 is divided by
// it. grdVer[v - 1][3 f + i]: component i of field f (0 in 2-D for i = 2). An element whose vertex
// system is singular adds nothing to the gradient sums.
int GradMshPk(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod, const double* nodCrd,
              const int* eleNod, int nbrSlot, int nbrFld, const double* const* fldVal, double** grdVer);
int qwk_GradMshPk(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod, double grdThr,
                  const double* nodCrdFirst, const double* nodCrdLast, const int* eleNodFirst, const int* eleNodLast,
                  int nbrSlot, int nbrFld, const double* const* fldVal, double** grdVer);
// The differential of order difOrd + 1 from that of order difOrd: each degree-difOrd coefficient of
// difIn is a vertex field, its reconstructed gradient raises it by one degree, and difOut[v - 1]
// gets every coefficient up to degree difOrd + 1 written (the sum of the raised terms, unscaled).
// wrkSiz is the width of the caller's work table of the older form and is not needed.
int qwk_GradDiffMsh(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod,
                    const double* nodCrd, const int* eleNod, int difOrd, int wrkSiz, const Polynomial* difIn,
                    Polynomial* difOut);
int qwk2_GradDiffMsh(int dim, int geoDeg, int nbrVer, int nbrEle, int eleSiz, const double* refNod, double grdThr,
                     const double* nodCrdFirst, const double* nodCrdLast, const int* eleNodFirst,
                     const int* eleNodLast, int difOrd, const Polynomial* difIn, Polynomial* difOut);

// ---- Discontinuity flags -----------------------------------------------------------------------

// disFlg[e] (e = 1..nbrEle, entry 0 set to 0) = flgVal on the elements the jump of test function
// ifun crosses (2-D 4 and 7: x = 0; 3-D 2: x y z = -c or c; 3: x = 0; 13: the cylinder
// 4 (x - 0.5)^2 + y^2 = 1), decided at the mapped test nodes tstRef (and the element's nodes for 3
// and 13), then max(0, flgVal - d) at d node-sharing steps from a crossed element. mshCrd and mshEle
// keep a leading record: node n at 3n, element e at e eleSiz; node numbers in 1..nbrMshNod.
int qwk_FlagDiscontinuityMsh(int dim, int ifun, int nbrMshNod, const double* refNod, const double* mshCrd,
                             int nbrEle, int geoDeg, int eleSiz, const int* mshEle, int nbrTst,
                             const double* tstRef, int* disFlg, int flgVal);
// The spreading step alone on levels eleLev[e] (elements from 0, eleSiz nodes at e eleSiz) for the
// levels maxLev down to 1. The first argument is not read.
int qwk_ExpendFlag(int unused, int nbrMshNod, int nbrEle, int eleSiz, const int* eleNod, int* eleLev, int maxLev);

// ---- Vertex-to-element maps and degree-k triangle meshes --------------------------------------

// Triangles around every vertex: v's run at ver2EltPos[v - 1] .. ver2EltPos[v] - 1 of ver2EltLst
// (nbrVer + 1 and 3 nbrTri entries), triangle numbers from 1 ascending; triangle j (from 0) read
// through the first-last pair triFirst, triLast.
int qwk_GetVer2Tri(int nbrVer, int nbrTri, const int* triFirst, const int* triLast, int* ver2EltPos,
                   int* ver2EltLst);
// Tetrahedra around every vertex, shifted by one: v's run at ver2EltPos[v] .. ver2EltPos[v + 1] - 1
// (nbrVer + 2 and 4 nbrTet entries); tetVer holds tetrahedron e at 4e .. 4e + 3 (e from 1).
int GetVer2Tet(int nbrVer, int nbrTet, const int* tetVer, int* ver2EltPos, int* ver2EltLst);
// The degree-k mesh of a planar triangle mesh (verCrd vertex i at 3i, triVer triangle e at 3e, both
// from 1): pkCrd gets the vertices, then per triangle its interior nodes, the nodes of the edges it
// shares with higher-numbered triangles and those of its boundary edges; pkTri[eleSiz e + j] the
// node at reference node j of refNod (eleSiz nodes of 3 barycentric values). A shared edge's nodes
// are created once and handed to the neighbour by their place along the edge. The fifth argument
// is not read.
int qwk_WritePkMesh2D(int nbrVer, const double* verCrd, int nbrTri, const int* triVer, int spare, int eleSiz,
                      const double* refNod, double* pkCrd, int* pkTri, int* nbrPkNod);
// A curved degree-deg tetrahedron sampled on the degree-subDeg lattice of the reference
// tetrahedron: visCrd (3 a node from 0), its subDeg^3 sub-tetrahedra tet (nodes from 1) and the
// values of test function ifun at the nodes, visSol.
int qwk_SolVisOnTet(int ifun, int deg, int spare1, const double* refNod, const int* eleNod, const double* nodCrd,
                    int subDeg, int spare2, int spare3, int& nbrNod, double* visCrd, int& nbrTet, int* tet,
                    double* visSol);

// ---- Degree-of-freedom count -------------------------------------------------------------------

// The number of nodes of the continuous degree-deg space on the triangles (2-D) or tetrahedra (3-D)
// of obj: every vertex, deg - 1 an edge, (deg - 1)(deg - 2)/2 a triangle face, (deg - 1)(deg -
// 2)(deg - 3)/6 a tetrahedron, each shared entity counted once. mode 0: every element; 1: only
// those whose marks[e - 1] is 0 bring nodes of their own; another mode: none. qwk_Dof3D prints
// "\n  tetra %d\n" and "  doftet %d\n" per tetrahedron. qwk_Dof in another dimension prints
// "  ##ERROR : qwk_Dof : wrong dimension" and gives 0; qwk_Dof with trace false leaves out the two
// lines per tetrahedron.
int qwk_Dof(XovObject* obj, int deg, int mode, const int* marks, bool trace = true);
int qwk_Dof2D(XovObject* obj, int deg, int mode, const int* marks);
int qwk_Dof3D(XovObject* obj, int deg, int mode, const int* marks);

// ---- Mesh and solution files (GMF version 2, form chosen by the name's ending) ----------------

// Vertices (verCrd vertex i at 3i, verRef[i]) and triangles (dim 2, 3 vertices at 3e) or
// tetrahedra (dim 3, 4 at 4e) with eltRef[e], all from 1. 1 when the file closed whole.
int qwk_WriteMesh(int dim, int nbrVer, const double* verCrd, int nbrElt, const int* eltVer, const int* verRef,
                  const int* eltRef, const char* outNam);
// The rectangle [xmin, xmax] x [ymin, ymax] with nx by ny vertices (at least 2 each), two
// counter-clockwise triangles a cell, every reference 1.
int SquareMesh2D(int nx, int ny, const char* outNam, double xmin, double xmax, double ymin, double ymax);
// The values of test function ifun at the vertices of obj as SolAtVertices.
int qwk_WriteP1Sol(int ifun, XovObject* obj, const char* outNam);
// The linear mesh of a mesh file: copied without degree-2 elements, else the corners of the
// triangles, P2 triangles, tetrahedra and P2 tetrahedra renumbered in order of first meeting,
// references 0. 0 on success; 2 after "  ## ERROR: qwk_KickNodes: unable to open %s\n" or a failed
// write.
int qwk_KickNodes(const char* inNam, const char* outNam);

// ---- Lp interpolation errors -------------------------------------------------------------------

// (sum over the elements of the integral of |f - I_k f|^floor(p))^(1/p), f test function ifun and
// I_k f its degree-intDeg interpolant through eleVal (nbrIntNod values an element at the nodes of
// intRef), linear through the vertices on a flagged element (useFlg, eleFlg[e]). domMes gets the
// sum of the signed measures, linErr the error over the flagged elements, linMes their measure.
// With outNam, the element errors go to outNam.meshb (vertices and the triangles or tetrahedra,
// flag as reference) and outNam.solb (SolAtTriangles or SolAtTetrahedra). Prints "  maxErr %lg at
// element %d Flg %d\n".
double qwk_InterpErrorLp(int dim, int ifun, int geoDeg, int nbrVer, int nbrEle, int eleSiz, double expP,
                         const double* refNod, const int* eleNod, const double* nodCrd, int intDeg, int nbrIntNod,
                         const double* intRef, const double* eleVal, int norder, double* domMes, int useFlg,
                         const int* eleFlg, double* linErr, double* linMes, const char* outNam);
// The Lp distance along the surface normal between the surface srf and the degree-intDeg
// interpolants of its coordinates on the triangles of its parameter plane (node x, y = u, v);
// domMes gets the parameter-plane area. Prints " Global Un-normalized Error %lg Maximal local Error
// %lg Tri =  %d \n". The second argument is not read.
double qwk_FaceInterpErrorLp(const QwkSurface* srf, int unused, int geoDeg, int nbrEle, int eleSiz,
                             const double* refNod, double expP, const int* eleNod, const double* nodCrd, int intDeg,
                             int nbrIntNod, const double* intRef, int norder, double* domMes);
// Prints "\n  Command line: ", " %s " for each word and an empty line; returns 1.
int qwk_commandLine(int argc, const char* const* argv);
