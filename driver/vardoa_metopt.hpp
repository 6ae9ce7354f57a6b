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

// Sets points 1..npoin of `met` from the options (analytic, current-mesh or constant metric).
void vardoa_setmetric1(const Parser* opt, msh* mesh, const double box[6], int32_t npoin, double* met);
// Sets every one of the npoin metrics of `met` to the constant isotropic metric; prints nothing.
void vardoa_setmetric0(const Parser* opt, const double box[6], int32_t npoin, double* met);

// R diag(d) R^T with R the rotation by theta about z, stored as m11, m12, m13, m22, m23, m33.
void vardoa_prodmatsymmat_(double theta, const double d[3], double* met);

// Metric implied by the current mesh: at each point the isotropic size of the mean length of the
// edges that meet there, over the tetrahedra (kind 1), the boundary triangles (kind 2) or the line
// edges (kind 3, `nedge` rows of 2 vertices). Points touched by nothing get (c, 0, 0, c, 0, c);
// `count` holds npoin doubles of work.
void vardoa_meshmetric(int kind, int32_t npoin, const double* coord, int32_t nelem, const int32_t* intmat,
                       int32_t nface, const int32_t* bface, int32_t nedge, const int32_t* edges, double c,
                       double* count, double* met);
