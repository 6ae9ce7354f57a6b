// The volume side of the 3-D grid layer: element maps of mixed grids, node spacing and its growth
// law, point searches in tetrahedra and on surfaces with a small point octree, nodal smoothing,
// surface extraction and linear/quadratic surface conversion, quadratic tetrahedron validity,
// in-place reorderings, and the UGRID grid file with its grid data and the dispatch by file name.
//
// Arrays are 1-based as in ug3.hpp: tetrahedron e's nodes at iniel[4e..4e+3], pyramid at
// inielc5[5e..], prism at inielc6[6e..], hexahedron at inielc8[8e..]; ieliel[4e+k] is the
// tetrahedron across the face opposite local node k+1 (0 none, -f boundary face f). Where one
// routine handles every kind, tetrahedra are 1..nelem and pyramids, prisms and hexahedra follow.
// Process-wide state, one record per module with its reset: the growth-law accumulator
// (ug3_df_gr_reset), the octree id counter (ug3_octree_reset), the streamed UGRID writer
// (ug3_write_ugrid_reset) and the open grid file with the six hook slots (ug3_grid_file_reset).
#pragma once

#include <cstdio>

#include "gridlib/ug3/ug3.hpp"

// ---- element neighbour and element-to-face maps -------------------------------------------------
// The face opposite local node k (0..3) of a tetrahedron, its nodes turning counter-clockwise seen
// from outside a positive tetrahedron (read backwards, seen from inside).
inline constexpr int ug3_tet_face[4][3] = {{1, 2, 3}, {2, 0, 3}, {0, 1, 3}, {2, 1, 0}};
int ug3_ielin(int first, int last, int* mielin, int nnode, int* nelin, const int* iniel, const int* flags,
              int** ielin, int* jelin);
int ug3_ielinm(int nelem, int nelemc5, int nelemc6, int nelemc8, int* mielin, int nnode, int* nelin,
               const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int** ielin, int* jelin);
int ug3_ieljel(int nelem, int* mieljel, int** ieljel, const int* ielin, const int* iniel, int* jeljel,
               const int* jelin, int* work);
void ug3_ieliel(int nelem, const int* ielin, const int* iniel, const int* jelin, int* ieliel);
int ug3_ieliel2(int nelem, int nnode, const int* iniel, int** ieliel);
int ug3_ielibf(int mode, int mmsg, int nbface, int nelem, int nnode, int* nbface_left, const int* ibcibf,
               int* ieliel, int* inibf, const int* iniel, int* face_work, int* node_work, int* ielibf, int* marks);
void ug3_ielibf0(int pass, int nbface, int nelem, int nnode, const int* inibf, const int* iniel, int* face_work,
                 int* node_work, int* ielibf);
int ug3_ieliel2b(int nbface, int nelem, int nnode, const int* ibcibf, int* inibf, const int* iniel, int* ieliel);
int ug3_ieliel3b(int nbface, int nelem, int nnode, const int* ibcibf, int* inibf, const int* iniel, int* ielibf,
                 int* ieliel);
int ug3_ielibf2(int nbface, int nelem, const int* ieliel, int* ielibf);
int ug3_ielibfm(int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nquad, const int* inibf,
                const int* iniq, const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8,
                int** ilfibf, int** ielibf);

// ---- node distribution function -----------------------------------------------------------------
void ug3_df(int nbface, int nnode, int nquad, const int* flags, const int* inibf, const int* iniq, double factor1,
            double factor2, double ratio, int* count, const double* x, double* df);
void ug3_dfbe(int nedge, int nnode, const int* inibe, int* count, const double* x, double* df, double factor);
void ug3_dff(int nbface, int nelem, int nnode, int nnodeb, const int* inibf, const int* iniel, double factor,
             int* count, const double* x, double* df);
void ug3_dfmin(int nbface, int nnode, const int* inibf, const double* x, double* df, double factor);
void ug3_dfmax(int nbface, int nnode, const int* inibf, const double* x, double* df, double factor);
void ug3_dfbf(int nbface, const int* inibf, const double* x, double* dfbf);
void ug3_met2df(int nnode, const double* metric, double* df);
void ug3_df0b(int nnode, const int* ibfin, const int* inibf, const int* jbfin, int* marks, double* df);
void ug3_df0f(int nnode, const int* ifin, const int* inif, const int* jfin, int* marks, double* df);
void ug3_df_gr(int inode, int nnode, const double* df, const double* offset, const double* x, double growth,
               double ratio, double weight, double px, double py, double pz);
void ug3_df_gr_get(int* inode, double* spacing, double* distance);
void ug3_df_gr_data(int* inode, double* distance, double* wdfsum, double* wsum);
void ug3_df_gr_reset();
void ug3_mdisn(int type, int nnode, int nbface, const int* inibf, const int* ibfibf, int* marks, double angle,
               const double* x);
void ug3_disoel(int nlist, int* nelem, int* list, int* ieliel, int* iniel, int* map);

// ---- point search and octree --------------------------------------------------------------------
int ug3_srch(int* ielem, int tag, int mode, int nelem, const int* ieliel, const int* iniel, double tol_in,
             double tol_out, double px, double py, double pz, int* tags, double* w1, double* w2, double* w3,
             double* w4, const double* x);
int ug3_srchbf(int* ibface, int id, int* tag, int mode, int nbface, const int* ibfibf, double tol_in, double tol_out,
               double px, double py, double pz, const int* idibf, const int* inibf, int* tags, double* w0,
               double* w1, double* w2, const double* x);

// A point record of the octree; records are made with new by the caller, filled by
// ug3_octree_allocatepointlist or ug3_octree_addpoint, and freed by ug3_octree_destroypointlist.
struct Ug3OctreePoint {
  int id = 0;
  int vertex = 0;
  Ug3OctreePoint* next = nullptr;
};
struct Ug3Octree {
  double box[6] = {0, 0, 0, 0, 0, 0};  // x min, x max, y min, y max, z min, z max
  Ug3OctreePoint* points = nullptr;
  Ug3Octree* child[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};
Ug3Octree* ug3_octree_allocatetree(int depth, int max_depth, double xmin, double xmax, double ymin, double ymax,
                                   double zmin, double zmax);
void ug3_octree_destroytree(Ug3Octree* node);
Ug3OctreePoint* ug3_octree_allocatepointlist(int vertex, Ug3OctreePoint* record);
void ug3_octree_destroypointlist(Ug3OctreePoint* record);
int ug3_octree_addpoint(Ug3Octree* node, int vertex, const double* p, Ug3OctreePoint* record);
int ug3_octree_findpoint(const Ug3OctreePoint* record, const double* p, const double* x, double tol);
int ug3_octree_findclosestpoint(const Ug3Octree* node, const double* p, const double* x, double tol);
int ug3_octree_vertex_id();
void ug3_octree_reset();

// ---- smoothing ----------------------------------------------------------------------------------
void ug3_bsmth(int mmsg, int nbface, int nnode, int max_iter, const int* inibf, int* count, double ratio,
               double tol, double* f, double* sum);
void ug3_vsmth(int mmsg, int nelem, int nnode, int npass, const int* iniel, int* count, double* f, double* sum);

// ---- surface extraction and P1/P2 surface conversion --------------------------------------------
int ug3_extract_surf(int id, int nbface, int nnode, int nquad, int* new_nbface, int* new_nnode, int* new_nquad,
                     const int* fa1, const int* fa2, const int* idibf, const int* inibf, const int* iniq,
                     const int* fa3, const int* fa4, int** out_fa1, int** out_fa2, int** out_inibf, int** out_iniq,
                     int** out_fa3, int** out_fa4, const double* dnode1, const double* dnode2, const double* uv,
                     const double* x, double** out_dnode1, double** out_dnode2, double** out_uv, double** out_x);
int ug3_conv_p1_bmesh_p2(int* nbface, int* nquad, int* nnode, int placement, int** ibcibf, int** idibf, int** iqibf,
                         int** inibf, int** iniq, double** dnode1, double** dnode2, double** x, int** inibf_p2,
                         int** iniq_p2);
int ug3_conv_p2_bmesh_p1(int nbface, int nquad, int* new_nbface, int* new_nquad, const int* ibcibf, const int* idibf,
                         const int* iqibf, const int* inibf, const int* iniq, const int* inibf_p2, const int* iniq_p2,
                         int** out_ibcibf, int** out_idibf, int** out_iqibf, int** out_inibf, int** out_iniq);

// ---- quadratic tetrahedron validity -------------------------------------------------------------
int ug3_p2_tet_q(int ielem, const int* iniel, const int* iniel_p2, double* quality, double* volume, const double* x);
int ug3_p2_tet_q_i(double* quality, double* volume, const double* vertices, const double* midnodes);
// The deepest halving of an edge; a piece still negative there counts as a negative Jacobian.
inline constexpr int UG3_P2_EDGE_DEPTH = 40;
int Geo_CheckP2JacobianOnEdge(const double* coefficients, int n, double* bound);
int Geo_SubdivideEdge(const double* coefficients, double** result, int n);

// ---- node and element reordering ----------------------------------------------------------------
void ug3_reorder0(int* first, int start, int nelem, int* ieliel, int* iniel, int* perm, double threshold,
                  int* flags);
void ug3_reorder0bf(int* first, int nbface, int nelem, int* fa1, int* ibfibf, int* fa2, int* ieliel, int* inibf,
                    int* fa3, int* fa4, int* perm, int* flags);
void ug3_reorder0bn(int* first, int nnode, int nbface, int* inibf, int* perm, int* flags, double* d1, double* d2,
                    double* d3, double* d6, double* d4a, double* d4b, double* x);
void ug3_reorder0n(int* first, int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int nnodeb,
                   int nquad, int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, int* perm,
                   int* flags, double* db1, double* dn, double* db2, double* d6, double* d4a, double* d4b, double* x);
void ug3_reorderb(int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int* mode, int nquad,
                  int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, int* perm, int* flags,
                  double* db1, double* dn, double* db2, double* d6, double* d4a, double* d4b, double* x);
int ug3_reorderb2(int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int* mode, int nquad,
                  int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, double* dn, double* d6,
                  double* x);
void ug3_reordern(int* first, int limit, int nbface, int nelem, int nnode, int* inibf, int* iniel, int* perm,
                  int* flags, double* db1, double* dn, double* db2, double* d6, double* d4a, double* d4b, double* x);
int ug3_reorderid(int nbface, int* nnode, int* mnode, int* fa1, int* idibf, int* inibf, int* fa2, double** d1,
                  double** d2, double** x);
int ug3_injn(int mmsg, int mode, int nnode, const int* ielin, const int* iniel, const int* jelin, int* marks,
             int* dst);

// ---- UGRID grid files ---------------------------------------------------------------------------
// File formats: 1 text, 2 record-framed doubles, 3 record-framed floats, 4 plain doubles, 5 plain
// floats. Write tasks: 1 the whole file, or -1 .. -10 one section each (see ug3_ugrid.cpp).
int ug3_write_ugrid(FILE* stream, int format, int task, int nelembl, int nnode, int nquad, int nbface, int nelemc8,
                    int nelemc5, int nelemc6, int nelem, int* idibf, int* iniq, int* inibf, int* inielc8, int* idiel,
                    int* inielc5, int* inielc6, int* iniel, double* x);
int ug3_read_ugrid(FILE* stream, int format, int task, int* nnodeb, int* nnode, int* nquad, int* nbface, int* nelemc8,
                   int* nelemc5, int* nelemc6, int* nelem, int* idibf, int* iniq, int* inibf, int* inielc8,
                   int* idiel, int* inielc5, int* inielc6, int* iniel, double* x);
// The task of the last section written by a streamed write (0: none in progress).
int ug3_write_ugrid_task();
void ug3_write_ugrid_reset();

// ---- grid file dispatch, grid data and mesh hooks -----------------------------------------------
int ug3_write_grid_file(const char* name, int mmsg, int task, int nelembl, int nnode, int nquad, int nbface,
                        int nelemc8, int nelemc5, int nelemc6, int nelem, int* idibf, int* iniq, int* inibf,
                        int* inielc8, int* idiel, int* inielc5, int* inielc6, int* iniel, double* x);
int ug3_write_grid_file2(const char* name, int mmsg, int gdata, int task, int nelembl, int nnode, int nquad,
                         int nbface, int nelemc8, int nelemc5, int nelemc6, int nelem, int* ibcibf, int* idibf,
                         int* irfibf, int* iniq, int* inibf, int* inielc8, int* idiel, int* inielc5, int* inielc6,
                         int* iniel, double* x, double* dnode1, double* dnode2);
int ug3_read_grid_file(const char* name, int mmsg, int vol_id, int* nnodeb, int* nnode, int* nquad, int* nbface,
                       int* nelemc8, int* nelemc5, int* nelemc6, int* nelem, int** idibf, int** iniq, int** inibf,
                       int** inielc8, int** idiel, int** inielc5, int** inielc6, int** iniel, double** x);
int ug3_read_grid_file2(const char* name, int mmsg, int gdata, int vol_id, int* nnodeb, int* nnode, int* nquad,
                        int* nbface, int* nelemc8, int* nelemc5, int* nelemc6, int* nelem, int** ibcibf, int** idibf,
                        int** irfibf, int** iniq, int** inibf, int** inielc8, int** idiel, int** inielc5,
                        int** inielc6, int** iniel, double** x, double** dnode1, double** dnode2);
int ug3_write_gdata(FILE* stream, int format, int nnode, int nquad, int nbface, int* ibcibf, int* irfibf,
                    double* dnode1, double* dnode2);
void ug3_read_gdata(FILE* stream, int format, int nnode, int nquad, int nbface, int* ibcibf, int* irfibf,
                    double* dnode1, double* dnode2);

using Ug3ReadMeshHook = int (*)(const char* name, int task, int* nnodeb, int* nnode, int* nquad, int* nbface,
                                int* nelemc8, int* nelemc5, int* nelemc6, int* nelem, int* idibf, int* iniq,
                                int* inibf, int* inielc8, int* idiel, int* inielc5, int* inielc6, int* iniel,
                                double* x);
using Ug3WriteMeshHook = int (*)(const char* name, int task, int nnode, int nquad, int nbface, int nelemc8,
                                 int nelemc5, int nelemc6, int nelem, int* idibf, int* iniq, int* inibf, int* inielc8,
                                 int* idiel, int* inielc5, int* inielc6, int* iniel, double* x);
using Ug3ReadSolHook = int (*)(const char* name, int pass, int nd, int* nnode, int* nscalar, int* nvector,
                               int* nmatrix, int* nmetric, char* scalar_labels, char* vector_labels,
                               char* matrix_labels, char* metric_labels, double* scalars, double* vectors,
                               double* matrices, double* metrics);
using Ug3WriteSolHook = int (*)(const char* name, int nd, int nnode, int nscalar, int nvector, int nmatrix,
                                int nmetric, double* scalars, double* vectors, double* matrices, double* metrics);
// The quadratic hooks: a name, the task and 24 addresses; a name, 9 integers and 15 arrays.
using Ug3P2ReadMeshHook = int (*)(const char* name, int task, void* a1, void* a2, void* a3, void* a4, void* a5,
                                  void* a6, void* a7, void* a8, void* a9, void* a10, void* a11, void* a12, void* a13,
                                  void* a14, void* a15, void* a16, void* a17, void* a18, void* a19, void* a20,
                                  void* a21, void* a22, void* a23, void* a24);
using Ug3P2WriteMeshHook = int (*)(const char* name, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8,
                                   int i9, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                                   void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14,
                                   void* a15);

int ug3_read_mesh(const char* name, int task, int* nnodeb, int* nnode, int* nquad, int* nbface, int* nelemc8,
                  int* nelemc5, int* nelemc6, int* nelem, int* idibf, int* iniq, int* inibf, int* inielc8, int* idiel,
                  int* inielc5, int* inielc6, int* iniel, double* x);
int ug3_write_mesh(const char* name, int task, int nnode, int nquad, int nbface, int nelemc8, int nelemc5,
                   int nelemc6, int nelem, int* idibf, int* iniq, int* inibf, int* inielc8, int* idiel, int* inielc5,
                   int* inielc6, int* iniel, double* x);
int ug3_read_sol(const char* name, int pass, int nd, int* nnode, int* nscalar, int* nvector, int* nmatrix,
                 int* nmetric, char* scalar_labels, char* vector_labels, char* matrix_labels, char* metric_labels,
                 double* scalars, double* vectors, double* matrices, double* metrics);
int ug3_write_sol(const char* name, int nd, int nnode, int nscalar, int nvector, int nmatrix, int nmetric,
                  double* scalars, double* vectors, double* matrices, double* metrics);
int ug3_p2_read_mesh(const char* name, int task, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                     void* a7, void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14, void* a15,
                     void* a16, void* a17, void* a18, void* a19, void* a20, void* a21, void* a22, void* a23,
                     void* a24);
int ug3_p2_write_mesh(const char* name, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8, int i9,
                      void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8, void* a9,
                      void* a10, void* a11, void* a12, void* a13, void* a14, void* a15);
void ug3_mesh_register_read_grid(Ug3ReadMeshHook f);
void ug3_p2_mesh_register_read_grid(Ug3P2ReadMeshHook f);
void ug3_mesh_register_read_func(Ug3ReadSolHook f);
void ug3_mesh_register_write_grid(Ug3WriteMeshHook f);
void ug3_p2_mesh_register_write_grid(Ug3P2WriteMeshHook f);
void ug3_mesh_register_write_func(Ug3WriteSolHook f);
void ug3_check_read_write_mesh_sol(int* read_mesh, int* read_sol, int* write_mesh, int* write_sol);
void ug3_p2_check_read_write_mesh_sol(int* read_mesh, int* write_mesh);
// Closes a grid file left open by a streamed write, clears the hook slots and the writer's state.
void ug3_grid_file_reset();
