/*
 * Opens the mesh and then the solution in one interface object, and prints the solution's vertex
 * count. The node positions from qwk_CreateP2TriPelmoGeometry are printed and then reused, with
 * the six node numbers of a triangle, by VolPkEntMsh to get its area. Results are printed for
 * reading and not compared with expected values. Every way out passes through release(), which
 * frees both objects.
 */
#include "tarvol/qwk_tests.hpp"

#include <cstdio>

#include "highorder/qwk_libtet.hpp"
#include "xov/xov_object.hpp"
#include "xov/xov_solution.hpp"

int qwk_tests() {
  XovObject* sol = nullptr;
  XovObject* msh = nullptr;
  char status[kXovStatusBufLen] = {};
  xov_NewInterface(&sol);
  xov_NewInterface(&msh);
  auto release = [&] {
    if (sol) xov_FreeInterface(&sol);
    if (msh) xov_FreeInterface(&msh);
  };
  if (!msh || xov_OpenMesh(msh, "CarreP2.mesh", status) != 0) {
    std::printf("  ## ERROR: qwk_tests: unable to open CarreP2.mesh\n");
    release();
    return 0;
  }
  // the solution is read for the mesh's dimension, so into the mesh's object
  if (!sol || xov_OpenSolution(msh, "CarreP2.sol", status) != 0) {
    std::printf("  ## ERROR: qwk_tests: unable to open solution file CarreP2.sol\n");
    release();
    return 0;
  }
  int ne = 0, sz = 0, it = 0, dg = 0, np = 0;
  double tm = 0;
  xov_GetSolutionsInfo(msh, XovSolVertices, 1, &ne, &sz, &it, &tm, &dg, &np, status);
  std::printf("NbrVEr %d\n", ne);
  double ref[18];
  qwk_CreateP2TriPelmoGeometry(ref);
  for (int j = 0; j < 6; ++j) std::printf("  %lg %lg %lg\n", ref[3 * j], ref[3 * j + 1], ref[3 * j + 2]);
  int nv = 0, nn = 0;
  xov_GetIndicesArray(msh, XovVertex, &nv, &nn, status);
  const double* crd = msh->Crd;
  int dim = msh->Dim;
  double total = 0;
  const int nt = msh->Nbr[XovP2Triangle];
  // Without coordinates the loop is skipped, so the total stays 0 and the result is still 1.
  for (int i = 1; i <= nt && crd; ++i) {
    int n = 0, r = 0, nod[6];
    xov_GetEntityData(msh, XovP2Triangle, i, &n, nod, &r, status);
    std::printf("\n  Triangle %d: %d %d %d %d %d %d\n", i, nod[0], nod[1], nod[2], nod[3], nod[4], nod[5]);
    const double v = VolPkEntMsh(dim, 2, ref, crd + 3, nod);
    std::printf("  volume %lg\n", v);
    total += v;
  }
  std::printf("  Total volume %lg\n", total);
  release();
  return 1;
}
