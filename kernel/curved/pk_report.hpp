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

// Measures every live element (qualtet_ under criterion icrit: 1 metric, 2 Euclidean) into velem,
// vele1, helem and every live curved face: its straight area and unit normal (zub_quafacmap_ in the
// surface-map mode of iopt slot 58) into farea, fnorm, its curved quality (p2_triqualaniso_,
// 1 for the ideal triangle, larger is worse) into fqual. range (8): smallest and largest element
// volume, element quality, face area, face quality; an empty range reads (1e30 widened from single
// precision, -1); the element entries are left alone without elements. The first element that
// qualtet_ flags prints the two warning lines. Verbosity (slot 71) >= 1 prints the summary: the
// " -- Input mesh quality " form under criterion 1, the "  Mesh quality " form otherwise (element
// qualities times 1/(12 sqrt 3), face qualities as stored).
void am_quality_p2_(Vec1<const int> iopt, int icrit, int nelem, int nface, Cols<const double> coord,
                    Cols<const int> intmat, Cols<const int> bface, Cols<const int> bfaho, Cols<const double> met,
                    Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr, Vec1<double> velem,
                    Vec1<double> vele1, Vec1<double> helem, Vec1<double> farea, Vec1<double> fqual,
                    Cols<double> fnorm, double* range);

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
