#include "cad/vardoa_cad.hpp"

#include <cstdio>

#include "support/vardoa_msh.hpp"

int vardoa_CheckEgadsLib() { return 0; }

int32_t vardoa_openCAD(const char* name, msh* mesh) {
  const int32_t nbytes = mesh ? mesh->cad.nbytes : 0;
  if (!name && nbytes <= 0) return 1;
  std::printf("  CAD reprojection not active.\n");
  return 1;
}

int32_t cad_writecadinmesh(int64_t file, msh* mesh) {
  (void)file;
  if (!mesh || !mesh->cad.model) return 0;
  return 0;
}

int32_t cad_freelink(msh* mesh) {
  (void)mesh;
  return 1;
}

namespace {
bool linked(const msh* m, int32_t n, int32_t count) { return m && m->cad.model && n >= 1 && n <= count; }
}  // namespace

void cad_evalsurf_(msh* mesh, const int32_t& isurf, double* uvn, double* xyz, int32_t& ierr) {
  (void)uvn, (void)xyz;
  ierr = 1;
  if (!linked(mesh, isurf, mesh ? mesh->cad.nface : 0)) return;
}

void cad_projsurf_(msh* mesh, const int32_t& isurf, const int32_t& iguess, double* uvn, double* xyz, int32_t& ierr) {
  (void)iguess, (void)uvn, (void)xyz;
  ierr = 1;
  if (!linked(mesh, isurf, mesh ? mesh->cad.nface : 0)) return;
}

void cad_evalline_(msh* mesh, const int32_t& iline, const double& t, double* xyz, int32_t& ierr) {
  (void)t, (void)xyz;
  ierr = 1;
  if (!mesh) {
    std::printf(" null mesh \n");
  } else if (mesh->cad.nedge <= 0) {
    std::printf(" null ncadedg \n");
  } else if (!mesh->cad.edges) {
    std::printf(" null cadedg \n");
  } else if (iline < 1 || iline > mesh->cad.nedge) {
    std::printf(" invalid line  %d \n", iline);
  }
}

void cad_projline_(msh* mesh, const int32_t& iline, double& t, double* xyz, int32_t& ierr) {
  (void)mesh, (void)iline, (void)t, (void)xyz;
  ierr = 1;
}

void cad_uendpoints_(msh* mesh, const int32_t& iline, const double* xyz1, double& t1, const double* xyz2, double& t2,
                     const double* tdir, int32_t& ierr) {
  (void)xyz1, (void)t1, (void)xyz2, (void)t2, (void)tdir;
  ierr = 0;
  if (!mesh || !mesh->cad.edges || !linked(mesh, iline, mesh->cad.nedge)) return;
}
