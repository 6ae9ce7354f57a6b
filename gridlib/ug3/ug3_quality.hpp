// Element measures of a mixed volume grid and the grid quality reports: signed volumes and the
// volume test, dihedral angles and the angle checks, edge lengths and size measures, the
// volume-length-ratio quality, the face map of a mixed grid, the report writers and the quality
// check driver with its parameters.
//
// Arrays as in ug3_grid.hpp (1-based; tetrahedron e at iniel[4e..], pyramid at inielc5[5e..] with
// its base 1, 2, 5, 4 and apex 3, prism at inielc6[6e..], hexahedron at inielc8[8e..]). Volumes are
// W, six times the signed volume. No measure returns NaN: an undefined dihedral angle (a face of no
// area) counts as 180 degrees, a quality whose weight or edge sum is zero is 0, a flat tetrahedron
// has an infinite circumsphere, an average over nothing is 0. The report statistics gathered between
// calls are the only process-wide state (ug3_quality_stats_reset); one report of each kind at a time.
#pragma once

#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

// ---- element volumes and volume checks ----------------------------------------------------------
double ug3_vol(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
               double x4, double y4, double z4);
double ug3_tet_vol(int n1, int n2, int n3, int n4, const double* x);
double ug3_pyramid_vol(int n1, int n2, int n3, int n4, int n5, const double* x);
double ug3_prism_vol(int n1, int n2, int n3, int n4, int n5, int n6, const double* x);
double ug3_hex_vol(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, const double* x);
// Status 1 when W < tol * L^3 (L the element's extent), else 2 when W < 0, else 0; W stored.
int ug3_chk_tet_vol(int n1, int n2, int n3, int n4, double* w, const double* x, double tol);
int ug3_chk_pyramid_vol(int n1, int n2, int n3, int n4, int n5, double* w, const double* x, double tol);
int ug3_chk_prism_vol(int n1, int n2, int n3, int n4, int n5, int n6, double* w, const double* x, double tol);
int ug3_chk_hex_vol(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, double* w, const double* x,
                    double tol);
int ug3_chkvol(int mmsg, int nelem, const int* iniel, const double* x, double tol);
int ug3_chkvolm(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
                const int* inielc6, const int* inielc8, const double* x, double tol);
double ug3_tvol(int nelem, const int* iniel, const double* x);
double ug3_tvolm(int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
                 const int* inielc6, const int* inielc8, const double* x);
// W of every element, tetrahedra then pyramids, prisms and hexahedra; a null *list is allocated.
int ug3_volm(int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
             const int* inielc6, const int* inielc8, double** list, const double* x);
int ug3_volrchk(int nelem, const int* ieliel, const int* iniel, int* flags, const double* x, double ratio);
int ug3_sign(int nelem, int* iniel, const double* x);

// ---- dihedral angles and angle checks -----------------------------------------------------------
// ielnmap[k][j]: face j (opposite node j) in outward order starting at node k, after j itself.
extern const int ug3_ielnmap[4][4][4];
void ug3_dh_ang_w(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
                  double x4, double y4, double z4, double* s12, double* s13, double* s23, double* s14, double* s24,
                  double* s34);
void ug3_tet_dh_ang_w(int n1, int n2, int n3, int n4, double* c1, double* c2, double* c3, double* c4, double* c5,
                      double* c6, const double* x);
void ug3_pyramid_dh_ang_w(int n1, int n2, int n3, int n4, int n5, double* c1, double* c2, double* c3, double* c4,
                          double* c5, double* c6, double* c7, double* c8, const double* x);
void ug3_prism_dh_ang_w(int n1, int n2, int n3, int n4, int n5, int n6, double* c1, double* c2, double* c3,
                        double* c4, double* c5, double* c6, double* c7, double* c8, double* c9, const double* x);
void ug3_hex_dh_ang_w(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, double* c1, double* c2,
                      double* c3, double* c4, double* c5, double* c6, double* c7, double* c8, double* c9,
                      double* c10, double* c11, double* c12, const double* x);
double ug3_angmax(int first, int last, const int* iniel, const double* x);
void ug3_angmax2(int nelem, const int* iniel, const int* group, double* angmax0, double* angmax1, double* lenmax0,
                 double* lenmax1, const double* df, const double* x);
int ug3_chkq(double angmax, int first, int mark_flag, int mmsg, int last, const int* iniel, int* marks,
             const double* x);
int ug3_chk(int need_neighbour, int vol_check, int mmsg, int nelem, int nnode, const int* ieliel, const int* iniel,
            const double* x, double vol_tol);
void ug3_sliver_info(double sliver_angle, double report_angle, int mmsg, int nelem, const int* ieliel,
                     const int* iniel, const double* x);

// ---- edge lengths and element size measures -----------------------------------------------------
void ug3_dv(int e, const int* iniel, double* r2, double* xc, double* yc, double* zc, const double* x);
double ug3_dx(int n, const double* x);
double ug3_dxref(int n, const int* list, const double* x);
double ug3_dxs(int a, int b, const double* x);
double ug3_tet_dxmins(int n1, int n2, int n3, int n4, const double* x);
double ug3_pyramid_dxmins(int n1, int n2, int n3, int n4, int n5, const double* x);
double ug3_prism_dxmins(int n1, int n2, int n3, int n4, int n5, int n6, const double* x);
double ug3_hex_dxmins(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, const double* x);
int ug3_tet_dxchk(int e, const int* iniel, double* dxmin, double* dxref, const double* x, double tol);
int ug3_pyramid_dxchk(int e, const int* inielc5, double* dxmin, double* dxref, const double* x, double tol);
int ug3_prism_dxchk(int e, const int* inielc6, double* dxmin, double* dxref, const double* x, double tol);
int ug3_hex_dxchk(int e, const int* inielc8, double* dxmin, double* dxref, const double* x, double tol);
void ug3_edge_length(int nelem, const int* iniel, double* lmax, double* lmin, const double* df, const double* x);
double ug3_lrmin(int first, int last, const int* iniel, double* ratio, const double* x);
int ug3_mq_elem(int nelem, int nnode, int nlayers, const int* iniel, int** marks, const double* x, double angle);
int ug3_msd_elem(int first, int threshold, int nbface, int nelem, int nlayers, int nnode, int* mielin,
                 const int* inibf, const int* iniel, const int* values, int** ielin, int** jelin, int** marks);

// ---- volume-length-ratio quality ----------------------------------------------------------------
double ug3_qvlr(int weight, double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                double z3, double x4, double y4, double z4);
double ug3_tet_qvlr(int n1, int n2, int n3, int n4, int weight, const double* x);
double ug3_pyramid_qvlr(int n1, int n2, int n3, int n4, int n5, const double* x);
double ug3_prism_qvlr(int n1, int n2, int n3, int n4, int n5, int n6, int weight, const double* x);
double ug3_hex_qvlr(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, int weight, const double* x);

// ---- volume face map ----------------------------------------------------------------------------
// tface_map: 6 ints a face (nodes, the side with this order, the other side, transparent triangle);
// qface_map: 7 ints (four nodes, the two sides, transparent quad). Sides are elements (tetrahedra,
// then pyramids, prisms, hexahedra numbered on) or -f for boundary face f; a single-sided face
// holds its orientation flag as its other side.
int ug3_face_map(int nbface, int nquad, int nelem, int nelemc5, int nelemc6, int nelemc8, int split_hex, int* ntface,
                 int* nqface, const int* ibcibf, const int* inibf, const int* iniq, const int* iniel,
                 const int* inielc5, const int* inielc6, const int* inielc8, const void* unused1, const void* unused2,
                 int** tface_map, int** qface_map);
int ug3_tface_sort(const void* a, const void* b);
int ug3_qface_sort(const void* a, const void* b);
int ug3_tria_sort(const void* a, const void* b);
int ug3_quad_sort(const void* a, const void* b);
void ug3_swap_int(int* a, int* b);

// ---- grid quality reports -----------------------------------------------------------------------
// Statistics of the four element reports, one set per kind (0 tetrahedra, 1 pyramids, 2 prisms,
// 3 hexahedra), gathered in mode 1 and printed and reset in mode 2 (mode 3 both).
struct Ug3QualityStats {
  struct Angles {
    double min = 180.0, max = 0.0, sum = 0.0;
    int n_qmax = 0, n_qmax2 = 0;
  };
  struct Volumes {
    double min = 0.0, sum = 0.0;  // a minimum of 0 is not yet set
    int n_bad = 0;
  };
  struct Quality {
    double min = 1.0, max = 0.0, sum = 0.0;
    int n_qmin = 0, n_qmin2 = 0;
  };
  Angles ang[4];
  int n_dxmin[4] = {0, 0, 0, 0};
  Volumes vol[4];
  Quality q[4];
};
const Ug3QualityStats& ug3_quality_stats();
void ug3_quality_stats_reset();

// Bits added to the per-element arrays (any may be null).
inline constexpr int UG3_QBIT_ANGLE = 1, UG3_QBIT_EDGE = 2, UG3_QBIT_QUALITY = 4, UG3_QBIT_VOLUME = 8,
                     UG3_QBIT_VOLUME_RATIO = 16;
void ug3_write_angchk(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double ang_qmax,
                      double ang_qmax2, const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8,
                      int* ierriel, int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x);
void ug3_write_dxchk(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double dx_tol,
                     const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int* ierriel,
                     int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x);
void ug3_write_volchk(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double vol_tol,
                      const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int* ierriel,
                      int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x);
void ug3_write_qvlrchk(int mmsg, int k, int nelem, int nelemc5, int nelemc6, int nelemc8, double qvlr_qmin,
                       double qvlr_qmin2, int mode, const int* iniel, const int* inielc5, const int* inielc6,
                       const int* inielc8, int* ierriel, int* ierrielc5, int* ierrielc6, int* ierrielc8,
                       const double* x);
void ug3_write_volrchk(int mmsg, int nelem, int nelemc5, int nelemc6, int ntface, int nqface, double volr_qmin,
                       double volr_qmin2, const int* tface_map, const int* qface_map, int* ierriel, int* ierrielc5,
                       int* ierrielc6, int* ierrielc8, const double* vol);
void ug3_write_volrchk2(int mmsg, int nelem, const int* ieliel, int* ierriel, const double* vol, double volr_qmin,
                        double volr_qmin2);

// ---- grid quality check driver ------------------------------------------------------------------
int ug3_qchk_initialize_param(UG_Param_Struct* record);
int ug3_qchk(int argc, char* const argv[], int mmsg, int nbface, int nquad, int nelem, int nelemc5, int nelemc6,
             int nelemc8, int nnode, int split_hex, const int* ibcibf, const int* inibf, const int* iniq,
             const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, const void* unused1,
             const void* unused2, const double* x);
void ug3_qchk_i(int mmsg, int k, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double ang_qmax,
                double ang_qmax2, double dx_tol, double qvlr_qmin, double qvlr_qmin2, double vol_tol,
                const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int* ierriel,
                int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x);
