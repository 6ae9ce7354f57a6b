// A surface given through an evaluation function, as the element library's test function 0 and the
// surface error measure see it: an opaque face and a routine with the shape of the CAD layer's
// evaluation (parameters (u, v) in; the point, its first derivatives in u and v and its second
// derivatives out, at least 18 doubles; 0 for success). The metric tool fills it with the CAD layer's
// evaluation of a face; the element library never looks behind the face pointer.
#pragma once

using QwkEvaluate = int (*)(const void* face, const double* param, double* result);

struct QwkSurface {
  const void* face = nullptr;
  QwkEvaluate evaluate = nullptr;
};
