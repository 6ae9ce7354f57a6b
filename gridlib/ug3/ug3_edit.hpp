// Grid editing and data of the 3-D grid layer: connected volumes and solid objects of a tetrahedral
// grid with the volume IDs they give, element counts and estimates, a tangent frame at a normal,
// and the transfer of nodal data from one tetrahedral grid to another with the physical location
// map of a grid's nodes. Arrays are 1-based as in ug3.hpp and ug3_grid.hpp.
#pragma once

#include "gridlib/ug3/ug3_grid.hpp"

// ---- element groupings, counts and estimates ----------------------------------------------------
// Numbers the connected regions of the tetrahedra across ieliel (entries above 0). With *nvol 1 on
// entry iviel is a mask: elements with a positive entry are numbered, the others read -1 and are
// neither numbered nor walked through. *nvol returns the number of regions. stack: nelem + 1 ints.
void ug3_iviel(int nelem, int* nvol, const int* ieliel, int* stack, int* iviel);
// Numbers the solid objects of all tetrahedra (nothing when iobjiel is null).
void ug3_iobjiel(int mmsg, int nelem, int* nobj, const int* ieliel, int* stack, int* iobjiel);
// When all tetrahedra share one ID, replaces the IDs by the numbers of the regions the boundary
// triangles (embedded ones included) cut the grid into; otherwise *nvol is 0 and nothing changes.
int ug3_idiel(int nbface, int nelem, int nnode, int* nvol, int* idiel, int* inibf, const int* iniel);
// Gives every pyramid, prism and hexahedron the ID of the tetrahedra around it.
int ug3_idielm(int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int* idiel, const int* iniel,
               const int* inielc5, const int* inielc6, const int* inielc8);
int ug3_nelpnmax(int mmsg, int nelem, int nnode, const int* iniel, int* work);
int ug3_nelem_est(int mmsg, int nelem, const int* iniel, const double* df, const double* x);
int ug3_nstv(double* nx, double* ny, double* nz, double* sx, double* sy, double* sz, double tol, double* tx,
             double* ty, double* tz);

// ---- grid-to-grid interpolation -----------------------------------------------------------------
// Transfers scalar and three-component vector nodal data (variable-major blocks of nnode + 1
// entries) from a source tetrahedral grid to every node of a target one; 0, or 319 when a target
// node is left without a value (host then 1 for a node with a value, 0 without).
int ug3_interp(int mmsg, int nelem_s, int nelem_t, int nnode_s, int nnode_t, int nscalar, double tol, double btol,
               int nvector, const int* ieliel_s, const int* iniel_s, const int* iniel_t, int* host, int* marks,
               const double* scalar_s, double* scalar_t, const double* vector_s, double* vector_t, const double* x_s,
               const double* x_t);
// Sorts the nodes into a lattice of at most ngroup boxes (ngroup >= 8, else 311): the box of each
// node, the nodes by box and the box offsets (entries 1 .. nboxes + 1).
int ug3_inix(int ngroup, int nnode, int* nbx, int* nby, int* nbz, int* sorted, double tol, int* offset, int* ibox,
             double* sx, double* sy, double* sz, double* xmin, double* ymin, double* zmin, const double* x);

// ---- function files -----------------------------------------------------------------------------
// Labels 21 bytes each (a NUL-terminated word of at most 20 characters); data variable-major, nc
// doubles a node in blocks of nc (nnode + 1). Formats: 1 text, 2/3 record-framed doubles/floats,
// 4/5 plain doubles/floats; s 1 for SFUNC, 0 for UFUNC (no matrices or metrics).
int ug3_write_func_file(const char* name, int mmsg, int nd, int nnode, int nscalar, int nvector, int nmatrix,
                        int nmetric, char* scalar_labels, char* vector_labels, char* matrix_labels,
                        char* metric_labels, double* scalars, double* vectors, double* matrices, double* metrics);
// Reads a function file into arrays it allocates (the caller frees them with ug_free); on an error
// nothing is handed back and the counts read 0.
int ug3_read_func_file(const char* name, int mmsg, int nd, int* nnode, int* nscalar, int* nvector, int* nmatrix,
                       int* nmetric, char** scalar_labels, char** vector_labels, char** matrix_labels,
                       char** metric_labels, double** scalars, double** vectors, double** matrices,
                       double** metrics);
int ug3_write_sfunc(FILE* f, int format, int nd, int nnode, int nscalar, int nvector, int nmatrix, int nmetric, int s,
                    char* scalar_labels, char* vector_labels, char* matrix_labels, char* metric_labels,
                    double* scalars, double* vectors, double* matrices, double* metrics);
int ug3_write_sfunc_func(FILE* f, int format, int nc, int nnode, int nvar, double* data);
int ug3_read_sfunc(FILE* f, int format, int pass, int nd, int* nnode, int* nscalar, int* nvector, int* nmatrix,
                   int* nmetric, int s, char* scalar_labels, char* vector_labels, char* matrix_labels,
                   char* metric_labels, double* scalars, double* vectors, double* matrices, double* metrics);
int ug3_read_sfunc_func(FILE* f, int format, int nc, int nnode, int nvar, double* data);

// ---- split data store and version ---------------------------------------------------------------
// The one process-wide store of split hexahedron faces (hexahedron, local face, 9 nodes each, from
// entry 1): save takes the arrays over (freeing those it replaces), get lends them, free (and the
// reset) empties it; freeing an empty store is harmless.
void ug3_save_split_data(int nsplit, int* ielc8isplit, int* ielc8fisplit, int* inisplit);
void ug3_get_split_data(int* nsplit, int** ielc8isplit, int** ielc8fisplit, int** inisplit);
int ug3_free_split_data();
void ug3_split_data_reset();
// Four buffers of 41 bytes: two left empty, the layer's compile date and its version number.
void ug3_version(char* first, char* second, char* compile_date, char* version);

// ---- background-data and split-data files -------------------------------------------------------
// "case.b8.bgdata" (big-endian): the file name into file_name (UG_PATH_SIZE bytes), 0 when it opens,
// else -1 and an empty name.
int ug3_check_bgdata_file(const char* case_name, char* file_name);
int ug3_write_bgdata_file(const char* case_name, int metric, int mmsg, int nelem, int nnode, int* iniel1,
                          int* iniel2, double* value, double* metric6, double* x);
int ug3_read_bgdata_file(const char* case_name, int mmsg, int* metric, int* nelem, int* nnode, int** iniel1,
                         int** iniel2, double** value, double** metric6, double** x);
int ug3_write_split_data_file(const char* name, int mmsg, int nsplit, int* ielc8isplit, int* ielc8fisplit,
                              int* inisplit);
int ug3_read_split_data_file(const char* name, int mmsg, int* nsplit, int** ielc8isplit, int** ielc8fisplit,
                             int** inisplit);

// ---- removal of internal boundary faces ---------------------------------------------------------
// Removes the triangles of flag magnitude 6 that have an element on both sides, joining those
// elements in ieliel (null: no elements to join); a face with an element on one side only stays.
int ug3_rmtbf(int* nbface, int nelem, int* ibcibf, int* fa1, int* inibf, int* fa2, int* ieliel);
// Removes the triangles of flag magnitude 105 or 106 and the boundary nodes inside those surfaces
// that no kept face or element uses, renumbering the nodes everywhere (marks: new numbers, -1 for
// a removed node); the three node arrays (one double a node) may be null, as may fa2.
void ug3_rmtbfd(int* nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int* nnode, int* nnodeb, int nextra,
                int* ibcibf, const int* ibfibf, int* fa1, int* inibf, int* iniel, int* inielc5, int* inielc6,
                int* inielc8, int* extra, int* fa2, int* fa3, int* marks, double* d1, double* d2, double* d3,
                double* x);

// ---- subgrid extraction and insertion -----------------------------------------------------------
// Mode 1 writes the counts (and marks isgin); any other mode fills the caller's subgrid arrays
// sized from them: boundary nodes first, faces in extraction order with their flags, IDs and bits.
void ug3_subgrid(int id, int mode, int nbface, int* nbfsg, int* nbfsgb, int nelem, int* nelsg, int nnode,
                 int* nnodebsg, int* nnodeisg, const int* ibcibf, const int* idibf, const int* ieliel, const int* iniel,
                 int* inisg, const int* irfibf, const int* idiel, int* ibcibf_sg, int* idibf_sg, int* inibf_sg,
                 int* iniel_sg, int* isgin, int* irfibf_sg, int* refs, const double* x, double* x_sg);
// Puts a rebuilt subgrid (same boundary faces, order and boundary nodes) back in place of the
// tetrahedra of the ID. x, isgin, iniel, ieliel, idiel and ielisg hold the larger of the old and
// new node and element counts; ielisg ends as the grid element of each subgrid element, or, after
// a compaction (fewer tetrahedra), the new number of each old grid element.
void ug3_sgins(int id, int nbface, int nbfsg, int* nelem, int nelsg_new, int nelsg_old, int* nnode, int nnodebsg,
               int nnodesg_new, int nnodesg_old, int* ieliel, int* outside, int* ielisg, const int* inibf, int* iniel,
               int* inisg, int* idiel, int* ielibf_sg, int* ieliel_sg, int* isgin, const int* iniel_sg, int* refs,
               double* x, const double* x_sg);

// ---- boundary face splitting and duplication ----------------------------------------------------
// Sheets of flag -5/-6 become two oppositely oriented surfaces (-205/-206 and copies -305/-306)
// with their own nodes. The arrays are the caller's, grown here through ug_realloc (pass may be
// null; absent dnode1/dnode2 are allocated). -1 from the parts: no sheet face.
int ug3_tbfd(int mmsg, int* done, int* nbface, int* nnode, int** ibcibf, int** idibf, int** ierribf, int** inibf,
             int** pass, int** irfibf, double** dnode1, double** dnode2, double** x);
int ug3_tbfsplit(int mmsg, int* nbface, int* nnode, int** ibcibf, int** idibf, int** ierribf, int** inibf, int** pass,
                 int** irfibf, double** dnode1, double** dnode2, double** x);
int ug3_tbfd0(int mmsg, int* nbface, int* nnode, int** ibcibf, int** idibf, int** ierribf, int** inibf, int** pass,
              int** irfibf, double** dnode1, double** dnode2, double** x);
