// The normals of a boundary layer and their chains.
//
// One record of six integers per normal (leading dimension 6, numbered 1..nlnor): the words below.
// Normals merged so that they share one new point form a chain, a doubly linked list through the
// records (previous, next); a normal that is not merged is a chain of one. The new point of every
// normal of a chain is the point of the chain's head.
#pragma once

#include "support/cols.hpp"

namespace lnorw {
inline constexpr int kind = 1;     // 0 free, 2 on exactly one imprint surface, 1 on two or more
inline constexpr int imprint = 2;  // surface reference of the first imprint surface (kind not 0)
inline constexpr int point = 3;    // the point created for the normal in this layer, 0 before
inline constexpr int prev = 4;     // previous normal of the chain, 0 for the head
inline constexpr int next = 5;     // next normal of the chain, 0 for the tail
inline constexpr int base = 6;     // the front point the normal grows from, 0 once dropped
inline constexpr int size = 6;
}  // namespace lnorw

// The head (tail) of the chain of inor. An index below 1 prints its error line and leaves the
// result unset.
void normalhead_(int ld, int nlnor, Cols<const int> lnor, int inor, int& head);
void normaltail_(int ld, int nlnor, Cols<const int> lnor, int inor, int& tail);
// base: the base point of inor; tip: the point of the head of its chain.
void normalvertex_(int ld, int nlnor, Cols<const int> lnor, int inor, int& base, int& tip);
// The base points of inor's chain, from its head; at most mp - 1 of them fit: a longer chain prints
// "INCREASE MP" and gives ierr 1 with n = mp.
void normalverlst_(int ld, int nlnor, Cols<const int> lnor, int inor, int mp, int& n, int* list, int& ierr);
// flag 1 when inor2 is inor1 or follows it in its chain, else 0.
void islinked_(int ld, int nlnor, Cols<const int> lnor, int inor1, int inor2, int& flag);
// Prints the chain of inor: " link : ", then one line per normal with its new point.
void normallink_(int ld, int nlnor, Cols<const int> lnor, int inor);
// Joins the chains of inor1 and inor2 (nothing when they already are one): the chain whose head
// has the larger kind comes first, on equal kinds the one whose head has the larger prio (the
// chain of inor2 on a tie).
void mergenormal_(int, int, int, int ld, int, Cols<int> lnor, Vec1<const int> prio, int inor1, int inor2);
