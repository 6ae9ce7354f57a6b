// Bucket count of boundary faces: a uniform grid of nbuk x nbuk x nbuk cells over a boundary
// triangulation and, for every cell, the number of triangles that meet it.
#pragma once

// Cells split the box whose minima are bounds(1), bounds(3), bounds(5) (bounds: xmin xmax ymin ymax
// zmin zmax) into cells of size dxyz (3 doubles); cell (i, j, k), from 1, covers [x0 + (i-1) dx,
// x0 + i dx] and so on, bounds included, and is entry i + nbuk (j-1) + nbuk^2 (k-1) of nfbuk. A
// coordinate outside the grid counts in the nearest cell. Faces: the first three entries of each of
// the nface columns of ldface integers are the vertices; coord holds ldcoor (3) doubles per point.
// A face meets a cell when a vertex lies in it, or, when the face's plane separates the cell's
// corners, when a cell edge crosses the face or a face edge crosses a cell face. Prints " max faces
// in bucket " with the largest count. ierr 0; 1 with a message, nothing written, for nbuk < 1 or a
// cell size that is not positive.
void am_fillbuk_(int ldcoor, int ldface, int unused1, int nface, const double* coord, const int* faces, int unused2,
                 int nbuk, const double* dxyz, const double* bounds, int* nfbuk, int unused3, int& ierr);

// The eight corners (3 x 8, by columns) of the box [x1, x2] x [y1, y2] x [z1, z2]: corners 1-4 run
// (x1 y1 z2) (x2 y1 z2) (x2 y1 z1) (x1 y1 z1), corners 5-8 the same at y2.
void gethexcrd_(double* crd, double x1, double x2, double y1, double y2, double z1, double z2);
