// Recombination of boundary triangles into quadrilaterals: two triangles across an edge, of one
// surface reference, nearly coplanar and forming a convex well-shaped quadrilateral make one
// quadrilateral; a triangle left over becomes a degenerate one (its third vertex repeated). The
// triangles are not changed: the quadrilaterals go to separate arrays, with a map from each triangle
// to its quadrilateral. Arguments named `unused` are never read.
#pragma once

// Four passes of strips grown from seeds in triangle order, with squared diagonal-ratio tolerances
// of 1.1, 1.25, 1.5 and 1.9 (single precision); the pair of triangle i across its edge k with
// triangle j is (e, c, d, f): c = vertex k of i, d and e its vertices (2, 3, 1)(k) and (3, 1, 2)(k),
// f the vertex of j that is none of them, so i's orientation is kept. Then the four count lines.
//   ldcoor, ldtri, ldquad  leading dimensions of coord, of tris and fsufa, of quads
//   mquad      room of quads and qrefs; below nface / 2 nothing is done (nquad 0, nothing printed)
//   nquad      out: quadrilaterals written, degenerate ones included (never more than mquad: the
//              leftovers past it are not stored and a warning gives their number)
//   tris, lfasu, fsufa  the triangles (vertices in words 1-3), their references, their neighbours
//   quads, qrefs        out: 4 vertices per quadrilateral, its surface reference
//   front, state        work, nface integers each (the strip list; -1 unreached, +1 reached, 0 paired)
//   tmap       out, nface integers: the quadrilateral of each paired triangle, 0 for the others
// A chosen neighbour that repeats the three vertices of the triangle (a duplicated triangle or a
// broken neighbour table) is reported (" error in sub triquad: ielem") and left unpaired.
void bltriquad_(int ldcoor, int ldtri, int ldquad, int unused1, int unused2, int mquad, int nface, int npoin,
                int unused3, int& nquad, const int* tris, const int* lfasu, int* quads, int* qrefs, int* front,
                const int* fsufa, int unused4, int* state, int* tmap, const double* coord);
