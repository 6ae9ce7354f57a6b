// The discrete-geometry layer of the grid-library suite: one process-wide table of surface
// definitions (a CAD surface reached through hooks the host registers, a triangulated patch, or a
// composite of such definitions), reached by definition ID; the work data (face neighbours, faces
// around each node, boundary edges) and oct-tree bins of a definition, built on demand; uv
// mappings of discrete surfaces; point location and projection in space and in uv; normals,
// tangents and curvature; the glue of composite surfaces; the CAD hook slots with the uv
// modification of CAD surfaces; and a self test that prints what every evaluation returns.
//
// Arrays are 1-based (entry 0 unused): node i at xyz[3i..3i+2] and uv[2i..2i+1], face f's nodes at
// inibf[3f..3f+2], the face across edge k of face f (the edge opposite node k) at ibfibf[3f+k] or
// minus its boundary-edge number. Every routine returns 0 or an error number (18xx; 100000 added
// for an allocation failure, 200000 for a refused projection whose faces were marked), printed
// once by the routine that finds it; some return -1 or -2 without a message (nothing of that kind
// held or found). Arrays handed to the table become the table's and are released with ug_free.
// The table, the search settings and marks, the uv search memory, the bin settings and the hook
// slots are process-wide (one record per module, each with its reset): one user at a time, from
// one thread; searches are not reentrant. dgeom_def_free_all empties the table.
#pragma once

#include "gridlib/otb/otb.hpp"

struct DGEOM_Def_Struct {
  int ngeom = 0;     // non-zero when geom holds a cubic patch per face
  int idef = 0;      // the definition ID
  int idefc = 0;     // the composite holding it (a top-level definition: its own ID)
  int ibc = 0;       // boundary-condition code of the surface
  int itype = 0;     // 1 CAD, 2 discrete, 3 composite, 4 glue-only composite
  int mchkgrid = 0;  // 1 once the face grid was checked
  int kind = 0;      // 0 free slot, 1 single surface, 2 composite
  int motb = 0;      // 1 when otb holds bins
  int mwork = 0;     // 1 when the work data are held
  int nbedge = 0;
  int nbgen = 0;
  int nbface = 0, nbface_bg = 0, nbface_gen = 0;
  int nnode = 0, nnode_bg = 0, nnode_gen = 0;
  int uvmod_type = 0, uvmod_flag = 0;
  int m_uv_type = 0;  // 0 own uv, 1 rectangular mapping, 2 plane projection
  int mquad = 0;
  int status = 0;     // a glued glue-only composite carries 2
  int iuvc[4] = {0, 0, 0, 0};
  int* ibfibe = nullptr;
  int* ibfibf = nullptr;
  int* ibfin = nullptr;
  int* idefibf = nullptr;
  int* idefibf_gen = nullptr;
  int* ierribf = nullptr;  // the caller's, never released here
  int* inibe = nullptr;
  int* inibe_bgen = nullptr;
  int* inibf = nullptr;
  int* inibf_bg = nullptr;
  int* inibf_gen = nullptr;
  int* idibf = nullptr;
  int* idibf_gen = nullptr;
  int* jbfibf = nullptr;
  int* libfin = nullptr;
  double proj_uv[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // normal, u axis, v axis, origin
  double uvmm[4] = {1, 0, 1, 0};                              // largest u, smallest u, largest v, smallest v
  double uvmod_param[2] = {0, 1};                             // ratio r, v scale s
  double* ds = nullptr;
  double* uv = nullptr;
  double* uv_bg = nullptr;
  double* uv_bgen = nullptr;
  double* uv_gen = nullptr;
  double* xyz = nullptr;
  double* xyz_bg = nullptr;
  double* xyz_gen = nullptr;
  double* curv = nullptr;  // 8 per node; the first and fifth are the two curvatures
  double* geom = nullptr;  // 30 per face: b300, b030, b003, b210, b120, b021, b012, b102, b201, b111
  OTB_Struct* otb = nullptr;
  void* ext_cad_data = nullptr;  // the caller's, never released here
};

// ---- the surface-definition table ---------------------------------------------------------------
int dgeom_def_set(int idef, int idefc, int itype);
int dgeom_def_reset(int idef, int nbface, int nnode, int** inibf, int** idibf, double** uv, double** xyz);
int dgeom_def_realloc(int idef, int nbedge, int nbface, int nnode);
int dgeom_def_mod(int idef);
int dgeom_def_mod_nnode(int idef, int nnode);
int dgeom_def_free(int idef);
void dgeom_def_free_i(int index);
int dgeom_def_free_idef(int idef);
void dgeom_def_free_all();
void dgeom_def_free_all_gen();
int dgeom_def_get_ndef();
void dgeom_def_get_info(int index, int* idef, int* idefc, int* itype, int* status);
int dgeom_def_get(int idef, int* itype, int* nbface, int* nnode, int** inibf, int** idibf, double** uv,
                  double** xyz);
int dgeom_def_get_(int message_flag, int idef, int* itype, int* nbface, int* nnode, int** inibf, int** idibf,
                   double** uv, double** xyz);
int dgeom_def_get_dim_(int idef, int* nbface, int* nnode);
int dgeom_def_get_dim(int idef, int* nbedge, int* nbface, int* nnode);
int dgeom_def_get_inibe(int idef, int* nbedge, int** inibe);
int dgeom_def_get_work(int idef, int* nbedge, int** ibfibe, int** ibfibf, int** ibfin, int** inibe, int** libfin);
int dgeom_def_get_work_i(int idef, int* nbedge, int** ibfibe, int** ibfibf, int** ibfin, int** inibe, int** libfin);
int dgeom_def_set_work_struct(int idef, int nbedge, int* ibfibe, int* ibfibf, int* ibfin, int* inibe, int* libfin);
int dgeom_def_copy_bnd(int idef);
int dgeom_def_get_otb(int idef, OTB_Struct** otb);
int dgeom_def_get_otb_i(int idef, OTB_Struct** otb);
int dgeom_def_set_otb_struct(int idef, OTB_Struct* otb);
int dgeom_def_get_idefibf(int idef, int** idefibf, int** jbfibf);
int dgeom_def_get_itype(int idef, int* itype);
int dgeom_def_get_ibc(int idef, int* ibc);
int dgeom_def_get_status(int idef, int* status);
int dgeom_def_get_mquad(int idef, int* mquad);
int dgeom_def_get_m_uv_type(int idef, int* m_uv_type);
int dgeom_def_get_uvmod_type(int idef, int* uvmod_type);
int dgeom_def_set_ibc(int idef, int ibc);
int dgeom_def_set_idefc(int idef, int idefc);
int dgeom_def_set_status(int idef, int status);
int dgeom_def_set_mquad(int idef, int mquad);
int dgeom_def_set_m_uv_type(int idef, int m_uv_type);
int dgeom_def_get_bg(int idef, int* nbface_bg, int* nnode_bg, int** inibf_bg, double** uv_bg, double** xyz_bg);
int dgeom_def_set_bg(int idef, int nbface_bg, int nnode_bg, const int* inibf, const double* uv, const double* xyz);
int dgeom_def_reset_inibf_bg(int idef, int* inibf);
int dgeom_def_get_gen(int idef, int* nbface_gen, int* nnode_gen, int** idefibf_gen, int** inibf_gen, int** idibf_gen,
                      double** uv_gen, double** xyz_gen);
int dgeom_def_get_gen_dim(int idef, int* nbface_gen, int* nnode_gen);
int dgeom_def_set_gen(int idef, int nbface, int nnode, int* idefibf, int* inibf, int* idibf, double* uv, double* xyz);
int dgeom_def_reset_bedge_x(int idef, int n, const double* xyz);
int dgeom_def_get_bgen(int idef, int* nbgen, int** inibe_bgen, double** uv_bgen);
int dgeom_def_set_bgen(int idef, int nbgen, int* inibe, double* uv);
int dgeom_def_alloc_bgen(int idef, int n, int** inibe, double** uv);
int dgeom_def_copy_bgen(int idef, int* n, int** inibe, double** uv);
void dgeom_def_free_bgen(int idef);
void dgeom_def_free_gen(int idef);
int dgeom_def_get_ds(int idef, double** ds);
int dgeom_def_set_ds(int idef, double* ds);
void dgeom_def_free_ds(int idef);
int dgeom_def_alloc_ds(int idef, int n, double** ds);
int dgeom_def_get_curv(int idef, double** curv);
int dgeom_def_set_curv(int idef, double* curv);
int dgeom_def_get_geom(int idef, int* ngeom, double** geom);
int dgeom_def_set_geom(int idef, int ngeom, double* geom);
int dgeom_def_get_ext_cad_data(int idef, void** data);
int dgeom_def_set_ext_cad_data(int idef, void* data);
int dgeom_def_get_ierribf(int idef, int** ierribf);
int dgeom_def_set_ierribf(int idef, int* ierribf);
int dgeom_def_get_uvmm(int idef, double* umax, double* umin, double* vmax, double* vmin);
int dgeom_def_set_uvmm(int idef, double umax, double umin, double vmax, double vmin);
int dgeom_def_get_uvmod(int idef, int* itype, int* uvmod_type, int* uvmod_flag, double* umax, double* umin,
                        double* vmax, double* vmin, double* ratio, double* vscale);
int dgeom_def_set_uvmod(int idef, int uvmod_type, int uvmod_flag, double ratio, double vscale);
int dgeom_def_get_uv_corners(int idef, int* c1, int* c2, int* c3, int* c4);
// The search marks: the current mark is the larger of *isrch and the stored counter.
int dgeom_def_set_msrch(int* isrch, int** msrch);
void dgeom_def_free_msrch();

// ---- work data and bins of a definition -----------------------------------------------------------
int dgeom_set_work(int idef);
int dgeom_set_otb(int idef);
void dgeom_set_otb_params(int nnpb, double bindfm);
void dgeom_get_otb_params(int* nnpb, double* bindfm);
void dgeom_set_otb_reset();  // the bin settings back to 100 nodes a bin and factor 1

// ---- uv mappings of discrete surfaces -------------------------------------------------------------
int dgeom_set_proj_uv(int nbface, int nnode, const int* inibf, int* ierribf, double* nx, double* ny, double* nz,
                      double max_angle, double area_tol, double* ux, double* uy, double* uz, double* vx, double* vy,
                      double* vz, double* ox, double* oy, double* oz, double* uv, const double* xyz);
int dgeom_def_set_proj_uv(int idef, double max_angle);
int dgeom_def_get_proj_uv(int idef, double* nx, double* ny, double* nz, double* ux, double* uy, double* uz,
                          double* vx, double* vy, double* vz, double* ox, double* oy, double* oz);
int dgeom_proj_eval_uv_at_xyz(int idef, double* u, double* v, double x, double y, double z);
int dgeom_proj_eval_uv_at_xyz_n(int idef, int n, const double* xyz, double* uv);
int dgeom_def_set_rect_uv(int idef, double corner_angle);
int dgeom_find_uv_corners(int nbedge, int nnode, int* c1, int* c2, int* c3, int* c4, double corner_angle,
                          const int* ibfibe, const int* inibe, const int* inibf, const double* xyz);
int dgeom_set_rect_uv_bnd(int idef);

// ---- search and glue settings ---------------------------------------------------------------------
void dgeom_set_search_tol(int mglobal, double smin, double smin2);
void dgeom_get_search_tol(int* mglobal, double* smin, double* smin2);
void dgeom_set_glue_tol(double gtol);
void dgeom_set_abs_glue_tol(double gtol);
void dgeom_get_glue_tol(int* mgtol, double* gtol);
void dgeom_tol_reset();  // global mode 2, 1e-12, 0.1; relative glue tolerance 1e-4
void dgeom_version(char* compile_date, char* compile_os, char* version_date, char* version_number);

// ---- point location and projection ----------------------------------------------------------------
int dgeom_eval_ibf_at_xyz(int idef, int quiet, int* jdef, int* ibface, int* jbface, double* s1, double* s2,
                          double* s3, double x, double y, double z);
int dgeom_eval_xyz_at_xyz(int idef, int snap, int quiet, double* x, double* y, double* z, double x0, double y0,
                          double z0);
int dgeom_eval_uv_at_xyz(int idef, int* jdef, double* u, double* v, double* ul, double* vl, double x, double y,
                         double z);
int dgeom_eval_uv_at_xyz_n(int idef, int n, const double* xyz, double* uv);
int dgeom_eval_ibf_at_uv(int idef, int* jdef, int* ibface, int* jbface, double* s1, double* s2, double* s3, double u,
                         double v);
void dgeom_eval_ibf_at_uv_reset();  // forgets the last uv search
int dgeom_eval_xyz_at_uv(int idef, double* x, double* y, double* z, double u, double v);
int dgeom_eval_xyz_at_uv_n(int idef, int n, const double* uv, double* xyz);
int dgeom_eval_uvl_at_uvg(int idef, int* jdef, double* ul, double* vl, double u, double v);
int dgeom_eval_uvg_at_uvl(int idef, int jdef, double* u, double* v, double ul, double vl);
int dgeom_eval_uv_bounds(int idef, double* b1, double* b2, double* b3, double* b4);

// ---- normals, tangents and curvature (bv, bfv, tv: 3 doubles from entry 0) ------------------------
int dgeom_eval_bfv_at_ibf(int idef, int ibface, double* bfv);
int dgeom_eval_bv_at_ibf(int idef, int ibface, double* bv, double s1, double s2, double s3);
int dgeom_eval_bv_at_uv(int idef, double* bv, double u, double v);
int dgeom_eval_bv_at_xyz(int* ibface, int idef, int quiet, double* bv, double x, double y, double z);
int dgeom_eval_tv_at_xyz_edge(int* ibface, int idef, int quiet, double* tv, double x, double y, double z);
// Curvature: two direction triples, then the two curvature values.
int dgeom_eval_curv_at_uv(int idef, double u, double v, double* dir1, double* dir2, double* k1, double* k2);
int dgeom_discrete_eval_curv_at_uv(int idef, double u, double v, double* dir1, double* dir2, double* k1, double* k2);

// ---- glue of composite surfaces -------------------------------------------------------------------
int dgeom_add_and_glue_comp(int mglue, int idef, int mmsg, int* nfree);
int dgeom_glue_comp(int idef, int mglue, int mode, int* nfree);

// ---- CAD hook slots and call-throughs ---------------------------------------------------------------
using DgeomCadBvAtUv = int (*)(int idef, void* data, double* bv, double u, double v);
using DgeomCadBvAtXyz = int (*)(int idef, void* data, double* bv, double x, double y, double z);
using DgeomCadCurvAtUv = int (*)(int idef, void* data, double* dir1, double* dir2, double* k1, double* k2, double u,
                                 double v);
using DgeomCadUvAtXyz = int (*)(int idef, void* data, double* u, double* v, double x, double y, double z);
using DgeomCadUvBounds = int (*)(int idef, void* data, double* umax, double* umin, double* vmax, double* vmin);
using DgeomCadXyzAtUv = int (*)(int idef, void* data, double* x, double* y, double* z, double u, double v);
using DgeomCadXyzAtXyz = int (*)(int idef, void* data, double* x, double* y, double* z, double x0, double y0,
                                 double z0);
using DgeomEvalBedge = int (*)(int idef, void* a, void* b, void* c, void* d);
using DgeomCadRegenBedge = int (*)(int idef, int n, void* data, void* a, void* b, void* c, void* d, double t1,
                                   double t2);
using DgeomDiscreteRegenBedge = int (*)(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2);

void dgeom_register_cad_eval_bv_at_uv(DgeomCadBvAtUv hook);
void dgeom_register_cad_eval_bv_at_xyz(DgeomCadBvAtXyz hook);
void dgeom_register_cad_eval_curv_at_uv(DgeomCadCurvAtUv hook);
void dgeom_register_cad_eval_uv_at_xyz(DgeomCadUvAtXyz hook);
void dgeom_register_cad_eval_uv_bounds(DgeomCadUvBounds hook);
void dgeom_register_cad_eval_xyz_at_uv(DgeomCadXyzAtUv hook);
void dgeom_register_cad_eval_xyz_at_xyz(DgeomCadXyzAtXyz hook);
void dgeom_register_cad_eval_bedge(DgeomEvalBedge hook);
void dgeom_register_discrete_eval_bedge(DgeomEvalBedge hook);
void dgeom_register_cad_regen_bedge(DgeomCadRegenBedge hook);
void dgeom_register_discrete_regen_bedge(DgeomDiscreteRegenBedge hook);
void dgeom_hooks_reset();  // every slot empty

int dgeom_cad_eval_bv_at_uv(int idef, double* bv, double u, double v);
int dgeom_cad_eval_bv_at_xyz(int idef, double* bv, double x, double y, double z);
int dgeom_cad_eval_curv_at_uv(int idef, double* dir1, double* dir2, double* k1, double* k2, double u, double v);
int dgeom_cad_eval_uv_at_xyz(int idef, double* u, double* v, double x, double y, double z);
int dgeom_cad_eval_uv_bounds(int idef, double* umax, double* umin, double* vmax, double* vmin);
int dgeom_cad_eval_xyz_at_uv(int idef, double* x, double* y, double* z, double u, double v);
int dgeom_cad_eval_xyz_at_xyz(int idef, double* x, double* y, double* z, double x0, double y0, double z0);
int dgeom_cad_eval_bedge(int idef, void* a, void* b, void* c, void* d);
int dgeom_discrete_eval_bedge(int idef, void* a, void* b, void* c, void* d);
int dgeom_cad_regen_bedge(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2);
int dgeom_discrete_regen_bedge(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2);
int dgeom_eval_bedge(int idef, void* a, void* b, void* c, void* d);
int dgeom_regen_bedge(int idef, int n, void* a, void* b, void* c, void* d, double t1, double t2);

// ---- uv modification of CAD surfaces ----------------------------------------------------------------
int dgeom_cad_setup_uvmod(int idef, int nu, int nv, double frel, double tol, double rmin, double ftol, double amax);
int dgeom_cad_uv_to_uvm(int idef, int n, double* uv);
int dgeom_cad_uvm_to_uv(int idef, int n, double* uv);

// ---- self test -------------------------------------------------------------------------------------
int dgeom_test_eval(int idef, int nbface, int ndata, const double* udata, const double* xdata);
