// The layer test of the boundary-layer swaps: whether a tetrahedron is one of the tetrahedra of the
// prism layer between two layers, judged from the layer colours of its vertices and from the links
// that join each point of the lower layer to the point built above it.
#pragma once

#include "support/cols.hpp"

// result 1 when the tetrahedron `tet` (4 vertex numbers) lies in the layer between the colours
// ilay1 (lower) and ilay2 (upper), else 0. The accepted patterns, in prism terms: three bottom
// vertices and a top vertex above one of them; one bottom vertex and the three top vertices of a
// lower-layer triangle through it; two bottom vertices of an edge and two top vertices above
// vertices of one of the two triangles on that edge, at least one above that triangle's third
// vertex. A vertex of colour 0 answers 0 at once, as do four vertices of one colour.
//   bface, fsufa  the lower layer's triangles (vertices in words 1-3) and their neighbours across
//                 each local edge (the fsufa layout), for the surface ball of a bottom vertex
//   vface         a triangle of bface through each vertex (the start of its surface ball)
//   blcol, blnxt  the layer colour of each vertex (0: in no layer) and the vertex built above it
// Cases the layers cannot produce (no vertex of colour ilay1, a ball that cannot be walked, a
// triangle without the edge) print their lines and end the run (code 13).
void isinbl_(Cols<const int> bface, Cols<const int> fsufa, const int* tet, Vec1<const int> vface,
             Vec1<const int> blcol, Vec1<const int> blnxt, int ilay1, int ilay2, int& result);
