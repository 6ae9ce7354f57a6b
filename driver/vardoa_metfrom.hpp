// Metric interpolation from another mesh ("-met-from"): every point of the input mesh is located in
// that mesh, the metric there is interpolated (log-Euclidean) and intersected with the metric
// already set. Also the metric-interpolation stage of the numerical driver on "back.meshb" and
// "back.solb", its surface twin and the bucket-grid sizing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "-met-from": kernel routine of the reading stage. The vertices of the current mesh (npoin vertices,
// nelem tetrahedra) are located by seeds and neighbour propagation. usrmet1 and usrmet3 hold 6
// doubles per point, host (the work list ledg3) npoin entries; c = 1/h^2 with h = dopt(20). ierr 0,
// or 1 on a reading failure (the metric is then left as it was).
void am_itpmet_(const char* name, int32_t nopt, const int32_t* iopt, const double* dopt, int32_t npoin,
                const double* coord, int32_t nelem, const int32_t* intmat, double* usrmet1, double* usrmet3, int32_t nwmax, int32_t* host, int32_t& ierr);
// Driver mode 3: reads "back.meshb" and "back.solb", prints their sizes and stops the run (a plain
// stop, code 13); returns only on failure, with ierr 1. The capacity is the work length nwmax.
void am_imain_(int32_t nwmax, int32_t& ierr);
// Surface twin on "back.surf.meshb" and "back.surf.solb"; returns with ierr.
void am_imaincad_(int32_t nwmax, int32_t verbosity, int32_t npoin, const double* met1, const double* met2,
                  int32_t& ierr);
// Bounds of two point sets (stride d) scaled by 1.1, and the bucket sizes of an nbuk grid.
void am_inibuk_(int32_t d, int32_t na, int32_t nb, const double* points, const double* others, int32_t nbuk,
                double size[3], double box[6]);
