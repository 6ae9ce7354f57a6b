// The 3-D grid layer of the grid-library suite: boundary-surface node and face maps with duplicate,
// non-manifold and orientation faults, face and vertex normals, boundary objects and their
// orientation, surface IDs and BC-flag groups, the grid BC flag rules, the surface check chains,
// SURF and ".FAIL" files, node counts and the quadrilateral-to-triangle split.
//
// Arrays are 1-based (entry 0 exists and is not used): node i of `x` at x[3i..3i+2], node k of face
// f at inibf[3f+k] (k = 0, 1, 2), the face across local edge k of f at ibfibf[3f+k] (local edge k is
// opposite local node k and runs from node (k+1) mod 3 to node (k+2) mod 3), quad q at iniq[4q..].
// Every routine that can fail returns 0 or an error number (300..399; 100000 added for an
// allocation failure, 200000 for a check whose faults were marked in `ierribf`), printed once by
// the routine that finds it. Maps a routine builds belong to the caller, who frees them with ug_free.
// The only process-wide state is the vertex-normal settings record (ug3_bv_ls_def_param).
#pragma once

#include <cstdio>

// ---- node counts and compaction -----------------------------------------------------------------
void ug3_nnodeb(int nbface, int nquad, int* nnodeb, const int* inibf, const int* iniq);
int ug3_bnd_nodes(int mode, int* nnodeb, int nnode, int nbface, int nquad, int* inibf, int* iniq, int** inmap,
                  double* dnode2, double* dnode1, double* x);
void ug3_p2_nnodeb(int nbface, int nquad, int* nnodeb, int order, const int* inibf, const int* iniq,
                   const int* inibf_p2, const int* iniq_p2);
void ug3_nnodeb2(int nelem, int* nnodeb, const int* ieliel, const int* iniel);
int ug3_p2_bnd_nodes(int mode, int* nnodeb, int nnode, int nbface, int nquad, int order, int* inibf, int* iniq,
                     int* inibf_p2, int* iniq_p2, int** inmap, double* dnode2, double* dnode1, double* x);
int ug3_bnd_vol_nodes(int* nnodeb, int nnode, int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nquad,
                      int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, double* dnode2,
                      double* dnode1, double* x);
void ug3_x2x3(int n, const double* uv, double* x, double a, double b, double c, double d, double e, double f,
              double g, double h, double i);
void ug3_xmax(int n, double* xmax, double* xmin, double* ymax, double* ymin, double* zmax, double* zmin,
              const double* x);

// ---- boundary-surface node and face maps --------------------------------------------------------
// True for a face of a transparent (embedded) surface: flag magnitude 3, 4, 5, 6, 105 or 106.
bool ug3_transparent_flag(int flag);
int ug3_ibfin(int nbface, int* mbfin, int nnode, int* nbfin, const int* inibf, int** ibfin, int* jbfin);
int ug3_iqin(int nquad, int* mqin, int nnode, int* nqin, const int* iniq, int** iqin, int* jqin);
int ug3_ifin(int nbface, int nquad, int nnode, const int* inibf, const int* iniq, int** ifin, int** jfin);
int ug3_ibnin(int nbface, int nnode, int* nbnin, int* mbnin, const int* ibfibf, const int* inibf, int** ibnin,
              int* jbnin);
int ug3_ibfibf(int mark_flag, int mmsg, int mmconn, int reorder, int nbface, const int* ibcibf, const int* ibfin,
               int* inibf, int* irfibf, int* ibf_triple, const int* jbfin, int* stack, int* flags, int* ibfibf,
               int* ierribf, const double* x);
int ug3_ibfibf2(int mark_flag, int mmsg, int mmconn, int reorder, int nbface, const int* ibcibf, int* inibf,
                int* irfibf, int* ibf_triple, int** ibfibf, int* ierribf, const double* x);
void ug3_ibfibf0(int embedded_type, int nbface, int* ibcibf, const int* ibfin, const int* inibf, const int* jbfin,
                 int* list, int* flags, int* ibfibf);
void ug3_ibfe(int a, int b, int c, int n, int* v, int* g, const int* vlist, const int* glist, const int* inibf,
              const double* x);

// ---- face and vertex normals --------------------------------------------------------------------
void ug3_bfv(int nbface, const int* inibf, const double* x, double* bfv);
void ug3_bfv_i(int f, const int* inibf, double* nx, double* ny, double* nz, const double* x);
void ug3_bv(int nbface, int nnode, const int* inibf, const double* bfv, double* bv);
void ug3_bv2(int nbface, int nnode, const int* inibf, double* bv, const double* x);
void ug3_face_area(int n1, int n2, int n3, double* ax, double* ay, double* az, double* a2, const double* x);
void ug3_face_ang_w(int n1, int n2, int n3, double* w1, double* w2, double* w3, double* wmin, const double* x);

// ---- least-squares vertex normals ---------------------------------------------------------------
// The process-wide vertex-normal settings (one record; ug3_bv_ls_reset puts the defaults back).
struct Ug3BvLsSettings {
  int mbv_mode = 1;
  double ang_bv_disc = 30.0;
  double ang_bv_sharp = 179.99;
  double ang_bv_smooth = 2.0;
  double bv_det_tol = 1.0e-6;
  double bv_diff_tol = 1.0e-6;
  double bv_ev_sharp = 1.0e-6;
  int bv_ls_set_param = 1;
  double cosdiscs = 0.0, cossharps = 0.0, cossmooths = 0.0;
};
const Ug3BvLsSettings& ug3_bv_ls_settings();
void ug3_bv_ls_reset();
void ug3_bv_ls_def_param(int mode, double ang_disc, double ang_sharp, double ang_smooth, double det_tol,
                         double diff_tol, double ev_sharp);
int ug3_bv_ls(int* ibf_start, int inode, int nbface, const int* ibfibf, const int* inibf, double* bv,
              const double* bfv, const double* x);
void ug3_proj_vector(double* b0x, double* b0y, double* b0z, double* b1x, double* b1y, double* b1z, double ax,
                     double ay, double az);
void ug3_proj_uv_from_xyz(double* u, double* v, double px, double py, double pz, double b0x, double b0y, double b0z,
                          double b1x, double b1y, double b1z);
void ug3_proj_xyz_from_uv(double* px, double* py, double* pz, double u, double v, double b0x, double b0y, double b0z,
                          double b1x, double b1y, double b1z);

// ---- boundary objects and orientation -----------------------------------------------------------
int ug3_iboibf(int mmsg, int nbface, int* nbo, const int* ibfibf, int* list, int* iboibf);
int ug3_iboibf2(int mmsg, int nbface, int* nobj, int* nff, int* nbli, int* ntransp, const int* ibcibf,
                const int* ibfibf, int* renumber, int* list, int* iboibf);
int ug3_iboibf0(int mmsg, int nbface, int* nbo, const int* ibcibf, int** iboibf, int* inibf, const double* x);
// Cuts the links between BL-intersecting faces and neighbours whose flag is neither 0 nor
// BL-intersecting, and numbers the objects again when a link was cut.
void ug3_iboibf_bl_int(int mmsg, int nbface, int* nbo, const int* ibcibf, int* ibfibf, int* list, int* iboibf);
int ug3_ibor(int orient_flag, int mark_flag, int mmsg, int mode, int nbface, int nbo, const int* ibcibf,
             int* ibfibf, int* iboibf, int* ierribf, int* inibf, int* irfibf, const double* x);

// ---- grid BC flags ------------------------------------------------------------------------------
bool ug3_valid_bc_flag(int flag);
bool ug3_bl_generating_flag(int flag);
bool ug3_bl_intersecting_flag(int flag);
int ug3_chkbc0(int mark_flag, int nbface, const int* ibcibf, int* ierribf);
int ug3_chkbc(int mark_flag, int nbface, int nbo, const int* ibcibf, const int* ibfibf, const int* iboibf,
              int* ierribf);
int ug3_chkblis(int mark_flag, int embedded_type, int nbface, const int* ibcibf, const int* ibfibf,
                const int* ibfin, double angle, int* ierribf, const int* inibf, const int* jbfin, const double* x);
void ug3_setbcp(int embedded_type, int nbface, int min_group, int* ibcibf, const int* ibfibf, const int* idibf,
                double angle, const int* inibf, int* work, int* list, const double* x);
void ug3_chkbcp1(int embedded_type, int nbface, int* ibcibf, const int* idibf, const int* inibf, const double* x,
                 double angle);
void ug3_chkbcp2(int embedded_type, int nbface, int* ibcibf, const int* ibfibf, const int* idibf, const int* inibf,
                 double angle, const double* x);
int ug3_chkplane(int id, int nbface, const int* idibf, const int* inibf, const double* x, double angle);
void ug3_chkblisbc(int mode, int nbface, int* ngroup, int nnode, int* ibcibf, int* node_work, const int* iblisibf,
                   const int* inibf, int* irfibf);

// ---- surface IDs and BC-flag groups -------------------------------------------------------------
void ug3_idibf(int mmsg, int embedded_type, int nbface, const int* ibcibf, const int* ibfibf, int* idibf,
               double angle, const int* inibf, int* list, const double* x);
void ug3_idibf2(int start_id, int nbface, const int* ibfibf, int* idibf, const int* inibf, int* list, double angle,
                const double* x);
void ug3_set_irfibf(int nbface, const int* ibfibf, const int* idibf, const int* inibf, int* irfibf, const double* x,
                    double ridge_angle, double swap_angle);
void ug3_irfibf(int nbface, int nnode, const int* ibcibf, const int* ibfibf, const int* idibf, const int* inibf,
                int* irfibf, int* node_work);
void ug3_irfibfm(int mode, int nbface, const int* ibcibf, int* irfibf);
void ug3_idsmth(int mblidsmth, int nbface, int nblidsmthl, int nnode, const int* ibcibf, const int* ibfibf,
                const int* ibfin, const int* idibf, const int* inibf, int* level, const int* jbfin, double* field1,
                double* field2);
void ug3_iblisibf(int mode, int nbface, int* ngroup, const int* ibcibf, const int* ibfibf, const int* idibf,
                  int* list, int* iblisibf);

// ---- boundary-surface checks --------------------------------------------------------------------
int ug3_chkbn(int mark_flag, int mmsg, int nbface, int nnode, const int* inibf, int* node_work, int* ierribf);
int ug3_chkbq(int mark_flag, int mmsg, int nbface, const int* inibf, int* ierribf, const double* x, double angmax,
              double angmin);
int ug3_chkb(int closed, int mark_flag, int mmsg, int nbface, const int* ibcibf, const int* ibfibf,
             const int* inibf, int* ierribf);
int ug3_chkbda(int mark_flag, int mmsg, int nbface, const int* ibfibf, const int* inibf, int* work, double angle,
               int* ierribf, const double* x);
double ug3_angmaxb(int nbface, const int* inibf, const double* x);
int ug3_chkbsurf0(int mmsg, int closed, int mark_flag, int mmconn, int orient_mode, int reorder, double anglis,
                  double angqbf, double angqbfmin, double angrbfsd, int nbface, int nnode, const int* ibcibf,
                  int** ierribf, int* inibf, int* irfibf, const double* x);
// The improvement hook of the full chain: integers and pointers, then the four hook angles.
using Ug3ChkbsurfHook = int (*)(int mmsg, int one, int hook1, int hook_mode, int hook2, int hook3, int hook4,
                                int nbface, int nnode, int* ibfibf, int* idibf, int* inibf, int* irfibf, void* none1,
                                int* group_work, void* none2, void* p1, void* p2, void* p3, double* x, double a1,
                                double a2, double a3, double a4);
int ug3_chkbsurf(int closed, int mark_flag, int mmsg, int mmconn, int orient_mode, int hook1, int hook_switch,
                 int hook_mode, int embedded_type, int hook2, int hook3, int hook4, int output_switch, int nbface,
                 int* mbfin, int nnode, int min_plane_faces, int* large_angle, int* ibcibf, int* idibf, int* inibf,
                 int* irfibf, int* list, int** ibfin, int* group_work, int* jbfin, int* flags, int* ibfibf,
                 int* ierribf, void* p1, void* p2, void* p3, double* x, Ug3ChkbsurfHook hook, double anglis,
                 double angplane, double angsplit, double angqbf, double angqbf2, double angqbfmin, double hang1,
                 double angfeat1, double hang2, double angfeat2, double angrbfsd, double hang3, double hang4);
int ug3_chkbsurf3(int mmsg, int closed, int mmconn, int object_flag, int reorder, int nbface, int* nbo, int nnode,
                  const int* ibcibf, int** iboibf, int* inibf, const double* x);
int ug3_chkbsurf2(int mmsg, int closed, int mmconn, int reorder, int nbface, int nnode, const int* ibcibf, int* inibf,
                  const double* x);

// ---- SURF files and ".FAIL" files ---------------------------------------------------------------
int ug3_write_surf(FILE* stream, int* nnodeb, int nnode, int nquad, int nbface, const int* ibcibf,
                   const int* idibf, const int* iniq, const int* irfibf, const int* inibf, const double* x,
                   const double* dnode1, const double* dnode2);
int ug3_write_surf_grid_file(const char* name, int mmsg, int nnode, int nquad, int nbface, const int* ibcibf,
                             const int* idibf, const int* iniq, const int* irfibf, const int* inibf,
                             const double* x);
int ug3_read_surf(FILE* stream, int read_task, int* nnode, int* nquad, int* nbface, int* ibcibf, int* idibf,
                  int* iniq, int* irfibf, int* inibf, double* x, double* dnode1, double* dnode2);
// The SURF file "name.surf" (the suffix is added here, in a buffer of this routine): task 1 reads
// the counts, task 2 the data into the caller's arrays sized from them.
int ug3_read_surf_grid_file(const char* name, int read_task, int* nnode, int* nquad, int* nbface, int* ibcibf,
                            int* idibf, int* iniq, int* irfibf, int* inibf, double* x);
void ug3_write_surf_grid_error_file(const char* case_name, int error, int nnode, int nbface, int* ierribf,
                                    const int* ibcibf, const int* idibf, const int* inibf, const double* x);

// ---- quadrilateral-to-triangle split ------------------------------------------------------------
int ug3_qtria(int mode, int selection, int* nbface, int* nquad, int** ibcibf, int** idibf, int** ierribf,
              int** inibf, int* iniq, int** iqibf, int** irfibf, const double* x);
void ug3_qtria_recd(int nbface, int nnode, const int* ibcibf, int* ibfibf, int* node_work, int* inibf,
                    double fold_angle, double accept_angle, const int* iqibf, int* irfibf, int* node_flags,
                    const double* x);
int ug3_triaq(int mmsg, int* nbface, int nnode, int* nquad, int* ibcibf, int* idibf, int* ierribf, int* inibf,
              int** iniq, int* iqibf, int* irfibf, const double* x);
