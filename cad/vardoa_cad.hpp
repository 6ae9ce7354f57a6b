// The CAD link of the run. This build carries no CAD library: the capability check says so, the
// loading declines with its line and the run takes the road without a CAD model; the queries of the
// remeshers refuse their work (ierr 1) since no face or edge is linked.
#pragma once
#include <cstdint>

struct msh;

// Whether the CAD reader is part of the program: 0 in this build.
int vardoa_CheckEgadsLib();
// Loads the model of the run (the "-cad" file, else the bytes carried by the input mesh) into the
// record's CAD fields. With nothing to load it prints nothing; otherwise this build prints
// "  CAD reprojection not active." and links no model. Returns 1.
int32_t vardoa_openCAD(const char* name, msh* mesh);
// Writes the record's CAD bytes into an open mesh file when a model is linked: 1 when written,
// else 0 (always 0 in this build: no model is ever linked).
int32_t cad_writecadinmesh(int64_t file, msh* mesh);
// The release hook of the mesh record: nothing to do, returns 1.
int32_t cad_freelink(msh* mesh);
// Queries of the remeshers on a CAD face or edge: refused without a linked model (ierr 1, outputs
// unchanged).
void cad_evalsurf_(msh* mesh, const int32_t& isurf, double* uvn, double* xyz, int32_t& ierr);
void cad_projsurf_(msh* mesh, const int32_t& isurf, const int32_t& iguess, double* uvn, double* xyz, int32_t& ierr);
void cad_evalline_(msh* mesh, const int32_t& iline, const double& t, double* xyz, int32_t& ierr);
void cad_projline_(msh* mesh, const int32_t& iline, double& t, double* xyz, int32_t& ierr);
// The parameters t1 and t2 on CAD edge `iline` of the two end points xyz1 and xyz2 of a line lying
// on it (tdir: the parameters of two points of the line, which give its direction on a closed
// edge). Without a linked model, or for an edge out of range, nothing is written and ierr is 0.
void cad_uendpoints_(msh* mesh, const int32_t& iline, const double* xyz1, double& t1, const double* xyz2, double& t2,
                     const double* tdir, int32_t& ierr);
