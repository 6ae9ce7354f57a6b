// The metric tool's CAD access and its strided accessors.
//
// openCAD opens a context, loads the model of a file through the CAD layer and picks one face of one
// body; the tool evaluates that face through a QwkSurface (highorder/qwk_surface.hpp). closeCAD
// releases the context with everything it owns.
//
// Strided arrays: n items given by the addresses of the first and of the last; with D the distance
// between them in array elements, item i starts floor(i D / (n - 1)) elements after the first (64-bit
// product first); with n = 1 every item is the first.
#pragma once

#include <cstdint>

#include "cad/vardoa_occ.hpp"
#include "highorder/qwk_surface.hpp"

// Opens the model `name` and takes face `face` of body `body`, both counted from 1 (0, the default
// of the options, names the first). 0 on success: *context and *model (the face) set. Otherwise a
// line naming the file, the body or the face at fault, the context closed, both slots null, and a
// non-zero result.
int openCAD(const char* name, int body, int face, ego* context, ego* model);
// Closes the context opened by openCAD (null accepted) and clears both slots.
void closeCAD(ego* context, ego* model);
// The face as the element library evaluates it (EG_evaluate); a null face gives an empty surface.
QwkSurface qwk_cadSurface(ego face);

double* qwk_getDouble(int n, double* first, double* last, int i);
const double* qwk_getDouble(int n, const double* first, const double* last, int i);
int* qwk_getIndex(int n, int* first, int* last, int i);
const int* qwk_getIndex(int n, const int* first, const int* last, int i);
// out[3(k - 1) ..] = the 3 doubles of item ids[k - 1] (from 1), k = 1..count.
void qwk_getLocalCrd(int n, const double* first, const double* last, int count, double* out, const int* ids);
// All n coordinate items (3 doubles) into out, then the count element items (b integers each,
// strided by first2/last2) into dst at k b; a part with n < 1 or count < 1 is skipped.
void qwk_getGlobalMesh(int n, const double* first, const double* last, double* out, int count, int b,
                       const int* first2, const int* last2, int* dst);
