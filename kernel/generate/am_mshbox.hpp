// The box mesh of the volume generator: eight corner points around the point set, six tetrahedra
// and twelve boundary triangles (two per side, references 1 to 6), with their topology, the box
// edges in the global edge table and a uniform isotropic metric.
#pragma once
#include <vector>

#include "support/cols.hpp"

struct msh;

// The boundary faces of the generator while a box is the mesh's boundary: three vertices and the
// owning tetrahedron per face, the face neighbours across edges, one reference and two quality
// values per face.
struct BoxFaces {
  static constexpr int kMFacg = 1024;
  int mfacg = kMFacg, nfacg = 0;
  std::vector<int> faces = std::vector<int>(std::size_t(kMFacg) * 4, 0);
  std::vector<int> fnei = std::vector<int>(std::size_t(kMFacg) * 4, 0);
  std::vector<int> fref = std::vector<int>(std::size_t(kMFacg), 0);
  std::vector<double> fq1 = std::vector<double>(std::size_t(kMFacg), 0.0);
  std::vector<double> fq2 = std::vector<double>(std::size_t(kMFacg), 0.0);
};

// Builds the box around points 1..npoin (npoin >= 1): the corners P1..P8 become points
// npoin+1..npoin+8 and boundary points nboun+1..nboun+8 (type 0, outward unit normal in bconr
// entries 3 to 5), the six tetrahedra fill intmat (nelem 6, neighbours in esuel, -f towards face
// f), the twelve faces fill `box` (nfacg 12). Every box corner gets the metric 1/L^2 on the
// diagonal, L the smallest box side. The edges go into the record's edge table (box edges type 1).
// A capacity below npoin + 8 points, nboun + 8 boundary points, 12 faces or 6 tetrahedra prints
// its message with the "  NEEDED " line, sets ierr1 and ierr2 to 1 and builds nothing (nelem and
// nfacg 0).
void am_mshbox_(msh& m, int mpoin, int mboun, int melem, int& npoin, int& nboun, int& nelem, Cols<double> coord,
                Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<double> met, Cols<int> intmat,
                Cols<int> esuel, BoxFaces& box, int& ierr1, int& ierr2);
