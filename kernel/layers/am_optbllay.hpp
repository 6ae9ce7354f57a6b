// The optimisation of a layer's interface surface after its insertion: the interface edges that
// are too long or too short in the metric are listed, and one adaptation pass inside the layer
// (am_bladap_) splits and swaps through the layer cavity, until a pass changes nothing.
#pragma once

#include "support/cols.hpp"

struct BlInsCtx;
struct SrfPlaceBack;

// Thresholds of the interface edge scan.
inline constexpr double kBlLongEdge = 2.0, kBlShortEdge = 0.5;
// The passes of one optimisation at most: a split that a later collapse undoes would otherwise
// repeat until the interface slots of the layer run out.
inline constexpr int kBlOptMaxPasses = 20;

// The edge scan of the interface (faces bfabo, neighbours levoi, references fabref, nfabo slots):
// every live face in order, its edges 1..3 (kTriEdge), an edge taken when the face's reference is
// -1, it has no neighbour, or the neighbour is not below the face and its reference is not
// negative. A taken edge of metric length L (getlenedg_, mode 1; 0 with the three warning lines for
// coincident ends) is long when L >= rlong, else short when L <= rshort; entries are (face, edge)
// pairs with their length. A full list (medge) prints "INCREASE MEDGE", sets iover 1 and ends the
// scan. istat: taken, long, short, and 0.71 < L < 1.41 edges; rstat: largest and smallest length
// (from 0 and 1e25), 0, 0. ntaken counts the taken edges too. Writes nothing.
void bllonedgfr_(Cols<const double> coord, Cols<const double> met, int nitface, Cols<const int> itffa,
                 Cols<const int> itfvoi, Vec1<const int> itfref, double rlong, double rshort, int medge, int& nelon,
                 int* lelon, double* dlelon, int& nesho, int* lesho, double* dlesho, int* istat, double* rstat,
                 int& ntaken, int& iover);

// The face among the four rows of `tab` (vertex, vertex, face) that holds the edge (a, b); iedge its
// local edge (kTriEdge) in that face. A row's face below 1 is returned as it is; no matching row:
// its lines and 0. A face without the edge prints its lines and ends the run (code 13).
int fndvoifromedge_(int a, int b, Cols<const int> faces, const int tab[4][3], int& iedge);

// The driver over the insertion context of the layer: every interface face is checked (a failure
// ends the run, code 13), "opt_intsurf_ini.meshb" is written, then scan (medge = lwork / 4 pairs a
// list; iwork holds 4 medge integers, dwork 2 medge doubles; long list sorted by decreasing length,
// short by increasing, "opt_intsurf_len.meshb", "opt_intsurf_len.solb") and adaptation pass,
// repeated until the pass changes no point or both lists are empty, kBlOptMaxPasses times at most;
// then "smoo_2.meshb". `place`
// projects the new boundary points (null: none); `dwallbak`, the wall distance of the background
// points (dwallbak[v - 1]; null: none), gives the new points their reference normal and distance.
void am_optbllay_(BlInsCtx& c, const SrfPlaceBack* place, const double* dwallbak, int lwork, int* iwork,
                  double* dwork);
