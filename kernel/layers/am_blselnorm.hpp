// Small services on the normals of the layer points: the choice of the normal of a multi-normal
// point closest to a direction, the stretching factor of a height measured along a direction, and
// the two steps of one smoothing move of a normal (the neighbour sum, then a blend towards it kept
// only while every face around the point stays visible enough).
#pragma once

#include "support/cols.hpp"

// Chooses among the normals of the point ip (its bldat record `rec`: word 3 the count, words 4 ..
// the normals) the one whose direction (the normal itself while its tip, word 2 of its record in
// `tab`, is 0; the extruded segment ip -> tip over its size otherwise) is closest to u with a
// positive projection; the first of equally close ones is kept. Outputs the position k in the list,
// the normal number nrm (cleared on entry) and its tip. A tip below 0, a tip with a size not
// positive and a point with no matching normal print their lines and end the run (code 13).
void selecnorm_(int ip, const int* rec, const double* u, int ldtab, Cols<const int> tab, Cols<const double> blnor,
                Vec1<const double> blhgt, Cols<const double> coord, int& k, int& nrm, int& tip);

// The mean of 1/(n_f.d) over the faces f of layer point b (esup2(esup1(b)) .. esup2(esup1(b+1)-1),
// normals in fanor) that d sees (n_f.d > 0); 1 when it sees none. h is the height measured along d.
void getblfac_(int b, double h, const double* d, Cols<const double> fanor, Vec1<const int> esup1,
               Vec1<const int> esup2, double& fac);

// The sum, in column `slot` of blnor, of the first normals of the admitted neighbours of layer
// point b (vertex ip) across the edges at ip of the nfa faces `list` (vertices `faces`, faces
// across each edge `fvoi`, edge k opposite vertex k). A neighbour is admitted when its first normal
// exists, its code (word 1 of lnor) is not below that of b's and its tag-4 and tag-5 counts are not
// below b's. With a symmetry face w > 0 (vertices in `symfa`) a neighbour counts twice and only the
// pair code 2 / code 0 is refused; an invalid symmetry face is reported and gives the count 0.
// nneig(b) gets the count; the sum is not normalised.
void getmeannorm_(int b, int ip, int slot, int nfa, Vec1<const int> list, Cols<const int> faces, Cols<const int> fvoi,
                  Cols<const double> coord, Vec1<const int> iblpt, int ldbl, Vec1<const int> bldat, int ldln,
                  Vec1<const int> lnor, Vec1<const int> ntag4, Vec1<const int> ntag5, int w, Cols<const int> symfa,
                  Cols<double> blnor, Vec1<int> nneig);

// Moves normal p of `nor` towards the target q: the blend h v_q + (1 - h) v_p for h = 0.9^k,
// k = 0 .. 21, normalised, is accepted when every listed face normal f has f.a >= 0.6 g. On
// success: cmin the smallest f.a (1 for no face), change |1 - v_p.a|, v_p = a, itsmo(b) = s + 1 and
// ok = 1; otherwise ok = 0, change 0 and v_p as it was.
void setmeannorm_(Cols<double> nor, int p, int q, int nfa, Vec1<const int> list, Cols<const double> fanor, double g,
                  int s, int b, Vec1<int> itsmo, double& cmin, double& change, int& ok);
