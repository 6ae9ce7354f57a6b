// Interpolation from the background mesh: solution fields carried from the background volume (a
// copy of the input mesh) onto every vertex of the current mesh, and the background's surface
// metric onto every boundary vertex. A boundary vertex is located on a background boundary triangle
// from its surface germ (entry 6 of its bconi column) by the surface walk; an interior vertex in a
// background tetrahedron from its volume germ (`gerbk`) by a tetrahedron walk. The weights of the
// host element, clipped at 0 and divided by their sum, mix the background values.
//
// Every vertex the routines are asked for gets a defined result: a vertex whose germ cannot be used
// (below 1, beyond the table, or a deleted element) is counted, reported (the first 11 messages of
// a call) and receives zeros, so that no column is passed on unwritten; the count is returned.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kItpMaxMessages = 11;

// The background volume.
struct BakVolume {
  int npoin = 0, nface = 0, nelem = 0;
  Cols<const double> coobk;  // ld 3
  Cols<const int> bfabk;     // ld >= 3
  Cols<const int> fsubk;     // same ld as bfabk
  Vec1<const int> lfabk;
  Cols<const double> fmrbk;  // ld 3, unit normals
  Cols<const int> intbk;     // ld 4
  Cols<const int> esubk;     // ld 4
  Vec1<int> rfabk;           // triangle stamps
  Vec1<int> tmrbk;           // tetrahedron stamps
  StampCounter* counter = nullptr;  // shared by both stamp arrays
};

// Fields (nfld per vertex) of the background `fldin` onto every vertex of the current mesh into
// `fldout`. Returns the number of vertices without a usable germ (each received zeros).
int am_itpbk_(int npoin, int nbpoi, int nfld, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
              Cols<double> fldout, Vec1<const int> gerbk, BakVolume& bk, Cols<const double> fldin);

// The background surface metric onto every boundary vertex: the metric logarithms (6 per vertex) of
// the three vertices of the host triangle mixed with the weights and exponentiated into `met`. The
// mix is a plain log-Euclidean sum (no turning of the logarithms into the point's tangent plane).
// Returns the number of boundary points without a usable germ (each receives the identity metric).
int am_itpbksrfmet_(int nbpoi, Cols<const double> coord, Cols<const int> bconi, Cols<double> met, BakVolume& bk,
                    Cols<const double> logmetb);

// The light form: every listed vertex measured on its germ triangle `germ` (no walk).
int am_itp_(int nlist, Vec1<const int> list, int nfld, Cols<const double> coord, Cols<double> fldout,
            Vec1<const int> germ, const BakVolume& bk, Cols<const double> fldin);
