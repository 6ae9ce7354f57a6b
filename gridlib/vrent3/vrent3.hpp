// The boundary-layer library of the grid-library suite: its mode and parameter record, the mesh
// record of each P order with the P2 complement, the BL record and BL work record of a generation,
// the three-rate spacing law with the flat-plate estimates (bl1_), the initial spacing, thickness
// and layer counts, the level spacing and discontinuity markers, the surface flags and BL maps, the
// library's messages, hook slots and boundary-surface check.
//
// Arrays are 1-based (entry 0 unused); rows of 3, 4, 5, 6 or 8 ints per entity. Every routine
// returns 0 or an error number (27xx; 100000 added for an allocation failure) printed once by the
// routine that finds it; errors of the suite and of the 3-D layer pass through unchanged. Arrays
// handed to the mesh record become the library's and are released with ug_free. All state is
// process-wide, reached through the get functions and released by vrent3_cleanup (safe at any
// point and more than once): one generation at a time, from one thread.
#pragma once

#include "gridlib/dgeom/dgeom.hpp"
#include "gridlib/ug/ug_param.hpp"

// The mesh record of one P order.
struct VRENT3_Mesh_Struct {
  int nbface = 0, nquad = 0, nnodeb = 0;
  int ntet = 0, npyr = 0, nprism = 0, nhex = 0, nnode = 0;
  int mbface = 0, mquad = 0, mtet = 0, mpyr = 0, mprism = 0, mhex = 0, mnode = 0;
  int* ibcibf = nullptr;  // Grid_BC_Flag per boundary face, triangles then quads
  int* idibf = nullptr;
  int* iqibf = nullptr;
  int* inibf = nullptr;
  int* iniqf = nullptr;
  int* idiel = nullptr;
  int* iniel = nullptr;
  int* inipyr = nullptr;
  int* iniprism = nullptr;
  int* inihex = nullptr;
  int* inodemap = nullptr;
  double* dsb = nullptr;
  double* delb = nullptr;
  double* x = nullptr;
  double* xb = nullptr;
  double* xnd6 = nullptr;
};

// The high-order nodes of each element beyond its corners (rows of 3, 5, 6, 9, 12, 19).
struct VRENT3_P2_Mesh_Comp_Struct {
  int* tria = nullptr;
  int* quad = nullptr;
  int* tet = nullptr;
  int* pyr = nullptr;
  int* prism = nullptr;
  int* hex = nullptr;
};

// What a caller may read of a generation.
struct VRENT3_BL_Struct {
  int ibl = 0, nblf = 0, nblnb_total = 0, nblnb = 0;
  int* iblstat = nullptr;
  int* iblord = nullptr;
  int* inbiblnb = nullptr;
  double* xbl = nullptr;
  double* xbl_p2 = nullptr;
  double* xbl_all = nullptr;
};

// The surface maps, BL-face maps and per-node arrays of a generation.
struct VRENT3_BL_Work_Struct {
  int nslbl = 0, nblmin = 0, nbface0 = 0, nibfin = 0, nidl = 0, niblis = 0, mbfin = 0;
  int* iblsl = nullptr;
  int* ibfibf = nullptr;
  int* jbfis = nullptr;
  int* iblisibf = nullptr;
  int* ibfwk = nullptr;
  int* inibf0 = nullptr;
  int* ibfin = nullptr;
  int* jbfin = nullptr;
  int* ibnwk = nullptr;
  int* jbnis = nullptr;
  int* idefbn = nullptr;
  int* iblnbinb = nullptr;
  int* mprojbn = nullptr;
  int* ibnwk2 = nullptr;
  double* dfb = nullptr;
  double* dfwk = nullptr;
  double* xbn0 = nullptr;
  int* idl = nullptr;
  int* nblid = nullptr;
  double* bfvbl = nullptr;
  double* bfdbl = nullptr;
  double* bfv = nullptr;
  int* ibfiblf = nullptr;
  int* iblfiblf = nullptr;
  int* iniblf = nullptr;
  int* ibfiblnb = nullptr;
  int* iblfiblnb = nullptr;
  int* idmiblnb = nullptr;
  int* iblmap2 = nullptr;
  int* isliblnb = nullptr;
  int* iblsd = nullptr;
  int* iblwk2 = nullptr;
  double* bvbl = nullptr;
  double* bvbl_prev = nullptr;
  double* bvbl_wk = nullptr;
  double* delbl = nullptr;
  double* df0bl = nullptr;
  double* dfbl = nullptr;
  double* dsbl = nullptr;
  double* dstep = nullptr;
  double* cdsbl = nullptr;
  double* dsbl_prev = nullptr;
  double* ds0bl = nullptr;
  double* dbl = nullptr;
  double* xbl_prev = nullptr;
  double* xbl_new = nullptr;
  double* dfcur = nullptr;
  double* blwk = nullptr;
};

// ---- mode and parameters ------------------------------------------------------------------------
void vrent3_set_mode(int mode);
int vrent3_get_mode();
int vrent3_initialize_param(UG_Param_Struct* record);
int vrent3_set_param(int argc, char* const argv[], int kind);
void vrent3_check_param();
UG_Param_Struct* vrent3_get_param_struct();
void vrent3_free_param_struct();
int vrent3_get_char_param(const char* name, char* value);
int vrent3_get_double_param(const char* name, double* value);
int vrent3_get_double_param_vector(const char* name, int* count, double** values);
int vrent3_get_int_param(const char* name, int* value);
int vrent3_get_int_param_vector(const char* name, int* count, int** values);
int vrent3_set_char_param(const char* name, const char* value);
int vrent3_set_double_param(const char* name, double value);
int vrent3_set_double_param_vector(const char* name, int count, const double* values);
int vrent3_set_int_param(const char* name, int value);
int vrent3_set_int_param_vector(const char* name, int count, const int* values);

// ---- mesh record --------------------------------------------------------------------------------
int vrent3_set_mesh_data(int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                         int** ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                         int* inipyr, int* iniprism, int* inihex, double** dsb, double** delb, double* x,
                         double** xb, double* xnd6);
int vrent3_update_mesh_data(int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                            int* ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                            int* inipyr, int* iniprism, int* inihex, double* dsb, double* delb, double* x,
                            double* xb, double* xnd6);
int vrent3_realloc_mesh_data(int make_map, int mbface, int mquad, int mtet, int mpyr, int mprism, int mhex, int nmap,
                             int mnode, int p_order);
VRENT3_Mesh_Struct* vrent3_get_mesh_struct(int p_order);
void vrent3_get_mesh_data(int* nbface, int* nquad, int* nnodeb, int* ntet, int* npyr, int* nprism, int* nhex,
                          int* nnode, int p_order, int** ibcibf, int** idibf, int** iqibf, int** inibf, int** iniqf,
                          int** idiel, int** iniel, int** inipyr, int** iniprism, int** inihex, double** dsb,
                          double** delb, double** x, double** xb, double** xnd6);
void vrent3_get_node_map(int p_order, int** map);
void vrent3_free_mesh_data(int all, int n);

// ---- P2 complement record -----------------------------------------------------------------------
int vrent3_p2_set_mesh_comp_data(int* tria, int* quad, int* tet, int* pyr, int* prism, int* hex);
int vrent3_p2_update_mesh_comp_data(int* tria, int* quad, int* tet, int* pyr, int* prism, int* hex);
int vrent3_p2_realloc_mesh_comp_data();
VRENT3_P2_Mesh_Comp_Struct* vrent3_p2_get_mesh_comp_struct();
void vrent3_p2_get_mesh_comp_data(int** tria, int** quad, int** tet, int** pyr, int** prism, int** hex);
void vrent3_p2_free_mesh_comp_data(int all);

// ---- BL and BL work records ---------------------------------------------------------------------
int vrent3_malloc_bl_data(int nblf, int nblnb, int p_order);
int vrent3_realloc_bl_data(int n);
VRENT3_BL_Struct* vrent3_get_bl_struct();
void vrent3_free_bl_data();
int vrent3_malloc1_bl_work_data();
int vrent3_malloc2_bl_work_data();
VRENT3_BL_Work_Struct* vrent3_get_bl_work_struct();
void vrent3_free_bl_work_data();
int vrent3_get_bl_layer_number();
void vrent3_get_iblisibf(int* niblis, int** iblisibf);
void vrent3_get_bl_map_data(int* ibl, int* nblnb, int** iblstat, int** iblord, int** inbiblnb, int** iblnbinb,
                            int** iblmap2);

// ---- clean-up and version -----------------------------------------------------------------------
void vrent3_cleanup();
void vrent3_version(char* compile_os, char* compile_date, char* version_date, char* version_number);

// ---- spacing law and flat-plate estimates -------------------------------------------------------
void bl1_set_ds_param(int nbl1, double bldr3, double bldr2, double blr3, double blr1, double blr2);
int bl1_get_ds_param(int* nbl1, int* nbl2, int* nbl34, double* bldr2, double* bldr3, double* blr1, double* blr2,
                     double* blr3);
// Forgets the block (tests: the state before the first configuration).
void bl1_reset_ds_param();
int bl1_ds(int n, int ntab, double* s, double* d, const double* tab, double del, double ds0, double dsmax,
           double dthick);
int bl1_i_s(double del, double ds0, double dsmax, double target, int* n, int nmax, int ntab, const double* tab);
double bl1_cf(int type, double re, double x);
double bl1_del(int type, double re, double x);
double bl1_yp_y(int type, double re, double x, double y);
double bl1_y_yp(int type, double re, double x, double yp);
double bl1_up_u(int type, double re, double x, double u);
double bl1_u_up(int type, double re, double x, double up);
double bl1_yp_up(int type, double up);
double bl1_u_y(int type, double re, double x, double y);
double bl1_y_u(int type, double re, double x, double u);
double bl1_y_up(int type, double re, double x, double up);
double bl1_u_yp(int type, double re, double x, double yp);
double bl1_up_y(int type, double re, double x, double y);
double bl1_up_yp(int type, double re, double x, double yp);
double bl1_yp_u(int type, double re, double x, double u);
double bl1_xm(double s, double hi, double lo, double v);
void bl1_param(int* nl, int type, double* u1p, double* y1p, double* rate, double* one, double re, double x,
               double* ratemax);
void bl1_version(char* compile_os, char* compile_date, char* version_date, char* version_number);

// ---- hook slots ---------------------------------------------------------------------------------
// An external layer check (open method) and an external displacement of the outer volume mesh
// (closed method), each with its clean-up and its parameter registration. Empty slots: the calls
// do nothing and return 0.
using Vrent3HookFunction6 = int (*)(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
using Vrent3CleanupFunction = void (*)();
using Vrent3MoveMeshFunction = int (*)(int nbface, int nint, int* ntet, int* mtet, int nnode, int nnodeb,
                                       double cmvmin, int* idibf, int* int_ids, int* inibf, int** iniel, double* x,
                                       double* xb);
void vrent3_register_check_bl(Vrent3HookFunction6 function);
void vrent3_register_check_bl_cleanup(Vrent3CleanupFunction function);
void vrent3_register_check_bl_initialize_param(Vrent3HookFunction6 function);
int vrent3_check_bl(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
int vrent3_check_bl_check();
void vrent3_check_bl_cleanup();
int vrent3_check_bl_initialize_param(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
void vrent3_register_move_mesh(Vrent3MoveMeshFunction function);
void vrent3_register_move_mesh_cleanup(Vrent3CleanupFunction function);
void vrent3_register_move_mesh_initialize_param(Vrent3HookFunction6 function);
int vrent3_move_mesh();
int vrent3_move_mesh_check();
void vrent3_move_mesh_cleanup();
int vrent3_move_mesh_initialize_param(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);

// ---- messages and the boundary-surface check ----------------------------------------------------
void vrent3_message(int code, int count_a, int count_b);
int vrent3_check_bsurf();

// ---- initial spacing, thickness and layer counts ------------------------------------------------
int vrent3_set_ds(int nbface, int nnodeb, const int* ibcibf, const int* idibf, const int* inibf, double* delb,
                  const double* dfb, double* dsb);
void vrent3_bldelmax(double cblmnr, double cblsmax, double deldef, double dsdef, int nbface, int nbl,
                     const int* ibcibf, const int* inibf, double* delmax, const double* dfb);
int vrent3_nblidm(int nbl, int* nblmin, int nidl, const int* idl, int** nblid);
int vrent3_nblidm_lim(int mnbllim, int nbl, int nblnb, int nidl, const int* idmiblnb, int* nblid,
                      const double* delbl, const double* df0bl, const double* ds0bl, double cblmnrmin,
                      double cblsmax, double cdsnbl);

// ---- level spacing, spacing factor and discontinuity markers ------------------------------------
void vrent3_blsd(int nbldd, int nblf, int nblnb, const int* iblfiblf, const int* iblfiblnb, const int* iblstat,
                 double angbldd, double angbldd2, double tol, const int* iniblf, int* iblsd, const double* bvbl,
                 const double* xbl);
void vrent3_bldsf(double dsblfmax, int level, int mdsblf, int nblf, int nblnb, int nslbl, const int* iblfiblf,
                  const int* iblfiblnb, const int* iblstat, const int* iniblf, const int* isliblnb, const int* iblsd,
                  int* count, const double* bvbl, double* weight, const double* xbl, double* cdsbl, double* acc);
void vrent3_bldsc(double cblmnr, double cblsmax, int level, int* sublevel, int iblri, int nbl, int nbldiff,
                  int nblmin, int nblnb, const int* iblstat, double* cbldsm, const double* delbl,
                  const double* dfcur, const double* dfbl, double* dsbl, double* dstep, const double* cdsbl,
                  double* dsbl_prev, const double* ds0bl, const double* dbl);

// ---- surface flags and BL maps ------------------------------------------------------------------
int vrent3_set_ibcibf(int nbface, int p_order, const int* idibf, int* ibcibf, int* ibcibf_p2);
int vrent3_set_BL_IDs(int nbface, int nidl, const int* ibcibf, const int* idibf, const int* idl,
                      UG_Param_Struct* record);
int vrent3_set_Int_IDs(int nbface, int nidl, const int* ibcibf, const int* idibf, const int* idl,
                       UG_Param_Struct* record);
void vrent3_iblnbinb(int nbface, int* nblnb, int* ngen, int nnodeb, const int* ibcibf, int* iblnbinb,
                     const int* inibf);
void vrent3_iblisinb(int mode, int nbface, int niblis, int nnodeb, const int* ibfibf, const int* iblisibf,
                     int* idefbn, int* mprojbn, const int* iblnbinb, const int* inibf);
void vrent3_iblnbiblf(int nbface, int* nblf, int nnodeb, const int* ibcibf, int* ibfiblf, int* iblfiblnb, int* ibnwk,
                      const int* iblnbinb, int* iniblf, const int* inibf);
void vrent3_iblfiblf(int nbface, int nblf, const int* ibfiblf, const int* ibfibf, int* iblfibf, int* iblfiblf);
void vrent3_iblfiblnb(int nblf, const int* iblfiblf, int* iblfiblnb, const int* iniblf);
void vrent3_ibfiblnb(int nblnb, int nbface, int* ibfiblnb, const int* iblisibf, const int* iblnbinb,
                     const int* inibf);
void vrent3_idminb(int nbface, int nidl, int nnodeb, const int* ibcibf, const int* idibf, const int* idl, int* idminb,
                   const int* inibf);
void vrent3_idmiblnb(int nblnb, int* idmiblnb, const int* idminb, const int* inbiblnb);
void vrent3_isliblnb(int nblf, int nblnb, int nblsmthl, int* nslbl, const int* iblfiblf, const int* iblfiblnb,
                     const int* iniblf, int* isliblnb, const int* iblsd);
int vrent3_iblnbiblise(int nbface, int* nblise, const int* ibcibf, const int* ibfibf, int** ibfiblise, int** iblise,
                       const int* iblnbinb, const int* inibf);
void vrent3_chkblis(int mmsg, int nbface, int* iblstat, const int* iblnbinb, const int* ibcibf, const int* ibfibf,
                    double angblisimx, const int* inibf, const double* x);

// ---- stand-alone front end, P2 boundary conversion, intersecting-surface geometry ---------------
int vrent3_get_prog_param(char* const argv[], int argc, char* input_name, char* output_name, int* mode_flag,
                          int* check_input, int* help, int* help_io, int* number_of_calls, int* output_file_flag,
                          int* tags_flag, int* mmsg, int* mw_iblisibf);
int vrent3_p2_conv2_p1_bmesh();
int vrent3_def_geom(int nbface, int niblis, int nnodeb, const int* ibcibf, const int* iblisibf, const int* inibf,
                    double tolerance, const double* x);
#include "gridlib/vrent3/vrent3_grow.hpp"
#include "gridlib/vrent3/vrent3_merge.hpp"
