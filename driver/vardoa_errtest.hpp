// The analytic-error test road ("-err-sphere", "-err-sphere-diff", "-err-cube"): measures on the
// boundary triangles how far a complex displacement field (6 values per vertex: Re x, Im x, Re y,
// Im y, Re z, Im z) is from the analytic field of a spherical cavity of radius 1 at the origin,
// with the symmetric Gauss rules on triangles.
#pragma once

#include "driver/vardoa_parser.hpp"

// Symmetric Gauss rules on triangles of 3, 7 or 13 points: barycentric points (3 per point) and
// weights summing to 1; the weights and the first two coordinates are single-precision values.
// Another count leaves the arrays unchanged.
void am_gausstri_(int npt, int unused, double* points, double* weights);
// u = (1 - iB) / (4D (1 - A^2/4 - iB)), real part first.
void am_uexact_(double* u, double b, double d, double a);

// The measures, over boundary triangles 1..nface (a triangle whose first vertex is not positive is
// skipped). Leading dimensions ldc (coord), ldf (bface), ldbi (bconi), ldbr (bconr); the vertex
// normals are entries 3 to 5 of bconr; `area` receives the triangle areas.
// The pressurised cavity: field against -U n (3 results, per component).
void am_cavexact_(int ldc, int ldf, int ldbi, int ldbr, int npoin, int nbpoi, int nface, const double* coord,
                  const int* lpoib, const int* bconi, const double* bconr, const double* field, const int* bface,
                  const int* lfasu, double* area, double* result);
// The plane wave scattered by the cavity: the linear interpolation error of its field on the
// triangles (3 per component and 1 on the moduli).
void am_plaexact_(int ldc, int ldf, int ldbi, int ldbr, int npoin, int nbpoi, int nface, const double* coord,
                  const int* lpoib, const int* bconi, const double* bconr, const int* bface, const int* lfasu,
                  double* area, double* result);
// Two given fields against each other; `count` is printed on the final line.
void am_caverror_(int ldc, int ldf, int ldbi, int ldbr, int npoin, int nbpoi, int nface, const double* coord,
                  const int* lpoib, const int* bconi, const double* bconr, const double* field1,
                  const double* field2, const int* bface, const int* lfasu, double* area, double* result, int count);

// The road: reads the mesh (and for "-err-cube" the background), then measures. Values 1 and 2
// return; value 3, after its reading, ends the run with code 13. A "-err-sphere" solution of
// another width than 6 values per vertex ends the run with code 14 before anything is measured.
void vardoa_module(Parser opt);
// The three branches as entries of their own.
void am_srfsrfi(Parser opt);
void am_srfpla(Parser opt);
void am_srfiexa(Parser opt);
