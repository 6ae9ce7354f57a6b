// The complete background reader: a tetrahedral mesh read in Hilbert order with its neighbours, its
// boundary triangles linked to the tetrahedra and the triangles' own neighbours.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// A complete background mesh: vertices in Hilbert order (lpoin(k) = new number of file vertex k),
// tetrahedra renumbered, put in a canonical order that keeps their orientation and sorted by first
// vertex, triangles rotated smallest vertex first and sorted, references into lfasu, then the
// neighbours (esuel), the triangle-to-tetrahedron links (bface entry 4, outward orientation) and
// the triangles' edge neighbours (fsufa). The counts must equal the file's. The second argument
// (coord's leading dimension) is carried by the view.
void gmfreadmeshfull_(std::string_view name, int ldcoord, int nvert, int ntet, int ntri, Cols<double> coord,
                      Vec1<int> lpoin, Cols<int> intmat, Cols<int> esuel, Cols<int> bface, Cols<int> fsufa,
                      Vec1<int> lfasu, int& status);
// The orders it uses: four vertices sorted, the 2nd and 3rd exchanged after an odd sort; three
// vertices rotated so that the smallest comes first.
void gmf_canonical_tet(int* v);
void gmf_rotate_triangle(int* v);
