// The reports of a curved surface mesh: the metric lengths of its curved edges against their
// straight chords (the gain the curvature brings), as histograms.
#pragma once
#include "kernel/curved/pk_toposubs.hpp"
#include "support/cols.hpp"

// Measures every edge of the triangles 1..nface (a compacted mesh) once: an edge is skipped from a
// triangle when the triangle across it was met before in this call (stamps of `counter` in fstamp),
// so an open or non-manifold edge is measured by every triangle holding it. Lp2 is the curved metric
// length (100 sub-intervals); Ls the length of the straight chord with the log-metric at its middle
// interpolated on the background surface (am_surloc1_ walk from the host of the previous edge); the
// gain G = (Ls - Lp2) / Ls. Prints the extremes and averages of Lp2 and G, the unit-length line
// (0.71 < Lp2 <= 1.41), the positive-gain line (G > -1e-12), the two histograms (empty classes left
// out) and the Euclidean extremes. A background without a live triangle ends the run (code 13)
// after " empty backmesh caught by histlenedgp2"; a failed localisation and a non-positive length
// are reported and the edge still counts. Returns the number of edges measured.

// The classes of the report: of a curved length (0: L <= 0.2, ..., 8: L > 5) and of a gain (0:
// G <= -0.8, ..., 13: G > 0.8), their upper bounds inclusive; and their labels.
inline constexpr int kP2LenClasses = 9;
inline constexpr int kP2GainClasses = 14;
int p2_len_class(double len);
int p2_gain_class(double gain);
const char* p2_len_label(int c);
const char* p2_gain_label(int c);

int histlenedgp2_(int nface, Cols<const int> bface, Cols<const int> bfaho, Cols<const int> fsufa, Vec1<int> fstamp,
                  StampCounter& counter, Cols<const double> coord, Cols<const double> met, const P2Back& back);
