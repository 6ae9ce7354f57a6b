// The metric of a run when no metric file is given: one of six analytic test metrics ("-fun" 1 to
// 6), the size implied by the current mesh ("-hmsh", "-hmsh-surf", "-hmsh-line") or a constant
// isotropic size ("-hmax", else the largest extent of the bounding box). Metrics hold 6 doubles per
// point in the order m11, m12, m13, m22, m23, m33.
#pragma once
#include <cstdint>

struct Parser;
struct msh;

// The constant size h of a run: `hmax` when 0 < hmax < 1e30, else the largest extent of the box
// (xmin, xmax, ymin, ymax, zmin, zmax).
double vardoa_constantsize(double hmax, const double box[6]);

// Sets points 1..npoin of `met` from the options (analytic, current-mesh or constant metric). The
// current-mesh metric is the implied metric of metric/am_implmet.hpp, with the default 1/h^2 of the
// constant size h; a line list that cannot hold the mesh's line edges ends the run (code 13).
void vardoa_setmetric1(const Parser* opt, msh* mesh, const double box[6], int32_t npoin, double* met);
// Sets every one of the npoin metrics of `met` to the constant isotropic metric; prints nothing.
void vardoa_setmetric0(const Parser* opt, const double box[6], int32_t npoin, double* met);

// R diag(d) R^T with R the rotation by theta about z, stored as m11, m12, m13, m22, m23, m33.
void vardoa_prodmatsymmat_(double theta, const double d[3], double* met);
