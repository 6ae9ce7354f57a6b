// The 2-D grid layer of the grid-library suite: node-to-triangle and node-to-edge maps, the edge
// list and the triangle neighbours of planar grids with their orientation; boundary edges, their
// neighbours, boundary objects and their orientation, and boundary recovery; the boundary-edge and
// triangle-grid checks; the point search and the interpolation of nodal data between grids.
//
// Arrays are 1-based (entry 0 exists and is not used): node i of `x` at x[2i..2i+1], node k of
// triangle e at iniel[3e+k] (side k is opposite node k and runs from node (k+1) mod 3 to node
// (k+2) mod 3), the triangle across side k at ieliel[3e+k] (0 none, -g boundary edge g), boundary
// edge g from inibe[2g] to inibe[2g+1], its next and previous edges at ibeibe[2g] and ibeibe[2g+1].
// Every routine that can fail returns 0 or an error number (200..299; 100000 added for an
// allocation failure, 200000 for a check whose faults were marked in `ierribe`), printed once by
// the routine that finds it. Lists a routine grows belong to the caller, who frees them with
// ug_free; a capacity is raised only once its list was grown. The only process-wide state is the
// growth-law accumulator (ug2_df_gr_reset) and the
// pair of ".mesh" hook slots (ug2_mesh_hooks_reset).
#pragma once

#include <cstdio>

// ---- element maps -------------------------------------------------------------------------------
void ug2_inie(int nelem, int nquad, int nnode, int* nedge, const int* iniel, const int* iniq, int* jnie, int* work,
              int* marks, int* inie);
int ug2_iein(int first, int last, int* miein, int nnode, int* niein, const int* inie, const int* flags, int** iein,
             int* jein);
// A negative capacity is a fixed list of that many entries that is never grown.
int ug2_ielin(int first, int last, int* mielin, int nnode, int* nelin, const int* iniel, const int* flags,
              int** ielin, int* jelin);
int ug2_ieliel(int nelem, const int* ielin, const int* iniel, const int* jelin, int* ieliel);
int ug2_ieliel2(int mmsg, int reorder, int nelem, const int* ielin, int* iniel, const int* jelin, int* stack,
                int* flags, int* ieliel);

// ---- boundary edges, objects and recovery -------------------------------------------------------
void ug2_inibe(int nelem, int* nbedge, int* ieliel, const int* iniel, int* inibe);
int ug2_ibein(int nbedge, int* mibein, int nnode, int* nbein, const int* inibe, int** ibein, int* jbein);
int ug2_ibeibe(int mark_flag, int mmsg, int mmconn, int reorder, int nbedge, int xflag, const int* ibein, int* inibe,
               const int* jbein, int* work, int* ibeibe, int* ierribe, const double* x);
void ug2_iboibe(int mmsg, int nbedge, int* nbo, const int* ibeibe, int* iboibe);
void ug2_ibor(int mmsg, int nbedge, int nbo, int nnode, int* ibeibe, const int* ibein, int* iboibe, int* inibe,
              const int* jbein, const double* x);
void ug2_ielibe0(int direction, int nbedge, int nelem, int nnode, const int* inibe, const int* iniel, int* list,
                 int* tags, int* ielibe);
int ug2_ielibe(int mode, int mmsg, int nbedge, int nelem, int nnode, int* nunrec, int* ieliel, const int* inibe,
               const int* iniel, int* list, int* tags, int* ielibe_rev, int* ielibe, int* ierribe);
int ug2_ielibe2(int nbedge, int nelem, const int* ieliel, int* ielibe);

// ---- checks -------------------------------------------------------------------------------------
int ug2_chkbedge(int mmsg, int open_flag, int mark_flag, int mmconn, int reorder, int nbedge, int nnode,
                 const int* ibcibe, int* inibe, int* ierribe, const double* x);
int ug2_chkbn(int mark_flag, int mmsg, int nbedge, int nnode, const int* inibe, int* node_work, int* ierribe);
int ug2_chkb(int open_flag, int mark_flag, int mmsg, int nbedge, const int* ibcibe, const int* ibeibe,
             const int* inibe, int* ierribe);
int ug2_chkgrid(int mmsg, int reorder, int nelem, int nnode, int* iniel);
int ug2_chk(int mmsg, int area_mode, int nelem, int nnode, const int* ieliel, const int* iniel, const double* x,
            double tolerance);
int ug2_chkarea(int mmsg, int nelem, const int* iniel, int* ierrel, const double* x, double tolerance);
int ug2_chkq(int mmsg, int nelem, const int* iniel, int* ierrel, const double* x, double angle);

// ---- point search and interpolation -------------------------------------------------------------
// Locates (px, py) from triangle *ielem with mark value `mark` in `marks`: mode 0 walks only, 1 then
// scans the grid, 2 may also give the nearest boundary triangle (result -1, an extrapolation).
// Result 0 located (*ielem the triangle, w1..w3 its weights), 1 not located (*ielem unchanged).
int ug2_srch(int* ielem, int mark, int mode, int nelem, const int* ieliel, const int* iniel, double tol, double btol,
             double px, double py, int* marks, double* w1, double* w2, double* w3, const double* x);
int ug2_interp(int mmsg, int nelem_s, int nelem_t, int nnode_s, int nnode_t, int nscalar, double tol, double btol,
               int nvector, const int* ieliel_s, const int* iniel_s, const int* iniel_t, int* host, int* marks,
               const double* scalar_s, double* scalar_t, const double* vector_s, double* vector_t, const double* x_s,
               const double* x_t);

// ---- utilities ----------------------------------------------------------------------------------
// Mode 1 compacts the grid to its edges' nodes (the map is released), -1 gives a full renumbering
// with those nodes first, any other mode their numbering alone (0 for the other nodes).
int ug2_bnd_nodes(int mode, int* nnodeb, int nnode, int nbedge, int* inibe, int** map, double* dnode1, double* dnode2,
                  double* x);
int ug2_extract_edge(int id, int nbedge, int nnode, int* nbedge_out, int* nnode_out, const int* ie1, const int* ie2,
                     const int* idibe, const int* inibe, int** ie1_out, int** ie2_out, int** inibe_out,
                     const double* dn1, const double* dn2, const double* x, double** dn1_out, double** dn2_out,
                     double** x_out);
int ug2_qtria(int* nelem, int* nquad, int** iniel, const int* iniq, const double* x);
int ug2_sign(int nelem, int* iniel, const double* x);
void ug2_nnodeb(int nbedge, int* nnodeb, const int* inibe);
void ug2_xmax(int nnode, double* xmax, double* xmin, double* ymax, double* ymin, const double* x);
void ug2_version(char* first, char* second, char* compile_date, char* version);

// ---- 2-D grid files -----------------------------------------------------------------------------
// Formats as the UGRID files: 1 text, 2/3 record-framed doubles/floats, 4/5 plain doubles/floats.
// The section routines return 0 or 1 after their own error lines; read task 1 counts, task 2 reads
// into the caller's arrays sized from the counts. A node limit of 1 or more keeps only the nodes up
// to it and no elements (an edge grid); -1 asks the grid data to find it from the edges.
int ug2_write_ugrid(FILE* stream, int format, int nnode, int nquad, int nelem, const int* iniq, const int* iniel,
                    const double* x);
int ug2_read_ugrid(FILE* stream, int format, int task, int limit, int* nnode, int* nquad, int* nelem, int* iniq,
                   int* iniel, double* x);
int ug2_write_gdata(FILE* stream, int format, int nbedge, int nnode, int nquad, int nelem, const int* inibe,
                    const int* ibcibe, const int* idibe, const double* dnode1, const double* dnode2);
int ug2_read_gdata(FILE* stream, int format, int task, int* nbedge, int* limit, int* nnode, int* nquad, int* nelem,
                   int* inibe, int* ibcibe, int* idibe, double* dnode1, double* dnode2);
int ug2_write_grid_file(const char* name, int mmsg, int nbedge, int nnode, int nquad, int nelem, int* inibe,
                        int* ibcibe, int* idibe, int* iniq, int* iniel, double* x, double* dnode1, double* dnode2);
// The arrays are allocated here and handed to the caller (none on failure).
int ug2_read_grid_file(const char* name, int mmsg, int want_dnode2, int want_dnode1, int want_ibcibe, int want_idibe,
                       int boundary_only, int split_quads, int* nbedge, int* nnode, int* nquad, int* nelem, int** inibe,
                       int** ibcibe, int** idibe, int** iniq, int** iniel, double** x, double** dnode1,
                       double** dnode2);
using Ug2ReadMeshHook = int (*)(const char* name, int task, int* limit, int* nnode, int* nbedge, int* nquad,
                                int* nelem, int* idibe, int* inibe, void* none, int* iniq, int* iniel, double* x);
using Ug2WriteMeshHook = int (*)(const char* name, int nnode, int nbedge, int nquad, int nelem, int* idibe,
                                 int* inibe, void* none, int* iniq, int* iniel, double* x);
int ug2_read_mesh(const char* name, int task, int* limit, int* nnode, int* nbedge, int* nquad, int* nelem, int* idibe,
                  int* inibe, void* none, int* iniq, int* iniel, double* x);
int ug2_write_mesh(const char* name, int nnode, int nbedge, int nquad, int nelem, int* idibe, int* inibe, void* none,
                   int* iniq, int* iniel, double* x);
void ug2_mesh_register_read_grid(Ug2ReadMeshHook f);
void ug2_mesh_register_write_grid(Ug2WriteMeshHook f);
void ug2_check_read_write_mesh(int* read, int* write);
// Empties both hook slots (the layer's only process-wide state).
void ug2_mesh_hooks_reset();
// The ".FAIL.node" list (entry 1 of ierribe positive: a list of nodes) or ".FAIL.ugrid" edge grid
// (edges marked negative get ID -1) of a check failure 200000..299999 under the case name.
void ug2_write_edge_grid_error_file(const char* case_name, int error, int nbedge, int nnode, const int* ierribe,
                                    const int* inibe, const double* x);

// ---- spacing and smoothing ----------------------------------------------------------------------
void ug2_df(int nbedge, int nnode, const int* inibe, int* count, const double* x, double* df, double factor);
void ug2_dff(int nbedge, int nelem, int nnode, int nnodeb, const int* inibe, const int* iniel, int* count,
             const double* x, double* df, double factor);
void ug2_dfmax(int nbedge, int nnode, const int* inibe, const double* x, double* df, double factor);
void ug2_df0f(int nnode, const int* ielin, const int* iniel, const int* jelin, int* marks, double* df);
// The growth-law spacing at a point: one call of ug2_df_gr per nearby node, then ug2_df_gr_get.
// The accumulator is process-wide (one evaluation at a time); ug2_df_gr_reset empties it.
void ug2_df_gr(int node, int nnode, const double* df, const double* offset, const double* x, double growth_factor,
               double ratio, double weight, double px, double py);
void ug2_df_gr_get(int* node, double* spacing, double* distance);
void ug2_df_gr_data(int* node, double* distance, double* wdfsum, double* wsum);
void ug2_df_gr_reset();
double ug2_dx(int nnode, const double* x);
int ug2_nelem_est(int mmsg, int nelem, const int* iniel, const double* df, const double* x);
void ug2_vsmth(int nelem, int nnode, const int* ieliel, const int* iniel, double* w);
void ug2_smth(int mmsg, int nelem, int nnode, int npass, const int* iniel, const double* w, double* x, double* coef,
              double* saved, double* sum, double relax, double tolerance);

// ---- control volumes, gradients and normals -----------------------------------------------------
void ug2_cv_csv_area(int nedge, int nelem, int nnode, int nquad, const int* iein, const int* inie, const int* iniel,
                     const int* iniq, const int* jein, const double* x, double* area, double* csv);
void ug2_cv_ev(int nedge, const int* inie, const double* x, double* rlen, double* ev);
void ug2_cv_gradu(int nbedge, int nedge, int nnode, const int* inibe, const int* inie, const double* area,
                  const double* csv, const double* u, const double* x, double* gradu);
void ug2_fe_met_area(int nelem, const int* iniel, const double* x, double* femet, double* area);
// rarea: inverse node areas, computed here when rarea[1] <= 0, else used as given.
void ug2_fe_gradu(int nelem, int nnode, const int* iniel, const double* area, double* rarea, const double* femet,
                  const double* u, double* gradu);
void ug2_bev(int nbedge, const int* inibe, const double* x, double* bev);
void ug2_bv(int nbedge, int nnode, const int* inibe, const double* bev, double* bv);
void ug2_bv2(int nbedge, int nnode, const int* inibe, const double* x, double* bv);

// ---- node and triangle reordering ---------------------------------------------------------------
// The exchanges are always planned into perm; with the threshold failing nothing moves and *first
// is the first flagged triangle, else the flagged triangles end the list from *first on.
void ug2_reorder0(int start, int nelem, int* first, int* ieliel, int* iniel, int* flags, double threshold, int* perm);
void ug2_reorderb(int nnode, int* nnodeb, int nbedge, int nelem, int nquad, int* inibe, int* iniel, int* iniq,
                  int* perm, int* flags, double* x);
int ug2_injn(int mmsg, int mode, int nnode, const int* ielin, const int* iniel, const int* jelin, int* marks,
             int* dst);
int ug2_injn2(int mmsg, int mode, int nnode, const int* iein, const int* inie, const int* jein, int* marks, int* dst);
