// The CAD link of the run: the model loaded from the "-cad" file or from the bytes the input mesh
// carries, kept in the record's CAD fields, and the queries the remeshers ask of it. Surface
// reference s is CAD face s, line reference l CAD edge l. Without a CAD kernel in the build the
// capability check says so, the loading declines with its line and the queries refuse their work.
#pragma once
#include <cstdint>

struct msh;

// Whether the CAD reader is part of the program: 1 with the CAD layer's kernel, else 0.
int vardoa_CheckEgadsLib();
// Loads the model of the run (the "-cad" file, which wins, else the bytes carried by the input
// mesh) into the record's CAD fields: faces and edges numbered body after body, one sense per face,
// the file's bytes kept for the output. With nothing to load it prints nothing. A named file that
// cannot be loaded ends the run (code 14, a line naming the file); bytes no reader accepts are
// reported and the run goes on without CAD. Returns 0 when a body cannot list its faces or edges,
// else 1.
int32_t vardoa_openCAD(const char* name, msh* mesh);
// The line that says why the CAD file `name` gave no model: not found, damaged or too complex
// (refused by the readers, stopped past their time budget, or a kernel failure), inconsistent (its
// edges off its faces: `problem` names them), or unusable.
void cad_loadfailure(const char* name, int status, const char* problem = nullptr);
// A whole file in a new zeroed buffer of (count/4 + 1) 4-byte words: 1, or 0 with count 0 and a
// null buffer.
int32_t cad_getcadbytes(const char* path, int32_t& count, char*& buffer);
// Writes the record's CAD bytes into an open mesh file when a model is linked: 1 when written,
// else 0.
int32_t cad_writecadinmesh(int64_t file, msh* mesh);
// The record's release hook (set when a model is linked): closes the context and frees the face,
// sense and edge lists; the bytes stay with the record. Returns 1.
int32_t cad_freelink(msh* mesh);
// Stubs of the link: 1, nothing, nothing; saving one face prints that it is not available.
int32_t cad_setlink();
void cad_readcadinmesh();
void cad_assignCadEdges();
void cad_saveEgoFace(const void* face);
// Appends one vertex (point, boundary point of `type` and reference `ref`, bconr (0,0,0,0,1); the
// line form stores the metric m[6] in usrmet1 and bconr (t,0,0,0,0)): 1, or 0 with nothing written
// when the point or boundary-point count plus one reaches its capacity.
int32_t cad_addmshpoint(msh* mesh, const double* xyz, int32_t type, int32_t ref);
int32_t cad_addlinmshpoint(msh* mesh, const double* xyz, int32_t type, int32_t ref, const double* m, double t);

// Queries on CAD face `isurf` or edge `iline` (from 1). uvn: (u, v, nx, ny, nz), the normal
// dS/du x dS/dv made unit and turned by the face's sense. ierr 0 on success; outputs unchanged on
// a refusal.
// Point and normal at (u,v): ierr 1 without a model, face out of range or failed evaluation.
void cad_evalsurf_(msh* mesh, const int32_t& isurf, double* uvn, double* xyz, int32_t& ierr);
// Projection of xyz onto the face (from the (u,v) of uvn when iguess is 1; a guess that fails gives
// the projection without it): xyz the face's point at the found (u,v). ierr 1 no mesh, 2 no faces,
// 3 no face list, 4 no senses, 5 face out of range, 6 projection failed, 7 evaluation failed.
void cad_projsurf_(msh* mesh, const int32_t& isurf, const int32_t& iguess, double* uvn, double* xyz, int32_t& ierr);
// Point of the edge at t; a refusal prints why (" invalid line  %d " for an edge out of range).
void cad_evalline_(msh* mesh, const int32_t& iline, const double& t, double* xyz, int32_t& ierr);
// Projection onto the edge (the incoming t is not used).
void cad_projline_(msh* mesh, const int32_t& iline, double& t, double* xyz, int32_t& ierr);
// Unit tangent at t ((1,0,0) where dE/dt vanishes); ierr 1 when refused.
void cad_getedgetangent_(msh* mesh, const int32_t& iline, const double& t, double* tan, int32_t& ierr);
// a x b of the unit first derivatives (a stand-in orthogonal to a where dS/dv vanishes), whatever
// the face's sense; ierr 1 when refused.
void cad_getfacenormal_(msh* mesh, const int32_t& isurf, const double* uv, double* nor, int32_t& ierr);
// (u,v) on the face of the edge point at t, for the edge used with `sense`; ierr 1 when refused.
void cad_uvedge_(msh* mesh, const int32_t& iline, const int32_t& isurf, const int32_t& sense, const double& t,
                 double* uv, int32_t& ierr);
// The parameters t1 and t2 on CAD edge `iline` of the two end points xyz1 and xyz2 of a line lying
// on it (tdir: the parameters of two points of the line, which give its direction on a closed
// edge). Without a model, for an edge out of range or a degenerate edge, nothing is written and
// ierr is 1.
void cad_uendpoints_(msh* mesh, const int32_t& iline, const double* xyz1, double& t1, const double* xyz2, double& t2,
                     const double* tdir, int32_t& ierr);
// Point of the edge at t, of the face at (u,v); ierr 1 when refused or the evaluation fails.
void am_getxyzfromcadu_(msh* mesh, const int32_t& iline, double* xyz, const double& t, int32_t& ierr);
void am_getxyzfromcaduv_(msh* mesh, const int32_t& isurf, double* xyz, const double* uv, int32_t& ierr);
