// User size sources acting on single points of the remeshing.
#pragma once

struct msh;

// Intersects into `metric` (6 values, in and out) the metric of every volume size source whose
// region covers the point `xyz`, which lies in the background tetrahedron `element` with the
// barycentric weights `bary` (4). A run holds no size sources yet: the metric is left as it is.
void vardoa_srcvolmet_(msh* mesh, const double* xyz, double* metric, int element, const double* bary);

// Intersects into `metric` (6 values, in and out) the metric of every surface size source of surface
// `isurf` that covers the point `xyz`. A run holds no size sources yet: the metric is left as it is.
void vardoa_srcsrfmet_(msh* mesh, int isurf, const double* xyz, double* metric);
