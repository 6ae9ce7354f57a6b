// User size sources acting on single points of the remeshing.
#pragma once

struct msh;

// Intersects into `metric` (6 values, in and out) the metric of every source of the volume kinds
// (volume, library metric, library distance) at the point `xyz`, which lies in the background
// tetrahedron `element` with the barycentric weights `bary` (4; may be null). Nothing without
// record or table.
void vardoa_srcvolmet_(msh* mesh, const double* xyz, double* metric, int element, const double* bary);

// Intersects into `metric` (6 values, in and out) the metric of every surface and library-metric
// source of surface `isurf` (a source without references: of every surface) at the point `xyz`.
void vardoa_srcsrfmet_(msh* mesh, int isurf, const double* xyz, double* metric);
