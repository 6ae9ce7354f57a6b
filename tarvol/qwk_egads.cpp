/*
 * Picks one face of a CAD model and reads arrays laid out with an even stride. openCAD hands out
 * the context and the face together, qwk_cadSurface wraps that face behind a function pointer, and
 * closeCAD ends both, so a wrapped surface must not outlive the context. The accessors and both
 * copy routines find their items through strided, which keeps the layout rule in one place.
 */
#include "tarvol/qwk_egads.hpp"

#include <cstdio>

namespace {

template <class T>
T* strided(int n, T* first, T* last, int i) {
  // One item leaves no interval to divide, and n - 1 would be zero.
  if (n <= 1) return first;
  const std::int64_t d = last - first;
  // With n = 3 and d = 7, items 0, 1 and 2 start at offsets 0, 3 and 7: the division rounds down
  // inside, yet the last item falls exactly on last.
  return first + (static_cast<std::int64_t>(i) * d) / (n - 1);
}

int evaluate_face(const void* face, const double* param, double* result) {
  return EG_evaluate(static_cast<ego>(const_cast<void*>(face)), param, result);
}

}  // namespace

int openCAD(const char* name, int body, int face, ego* context, ego* model) {
  *context = nullptr;
  *model = nullptr;
  if (!name || !*name) {
    std::printf("  ## ERROR: openCAD: no CAD file name given\n");
    return 1;
  }
  ego ctx = nullptr;
  if (EG_open(&ctx) != eg::SUCCESS) {
    std::printf("  ## ERROR: openCAD: this build has no CAD kernel, cannot open %s\n", name);
    return 1;
  }
  ego mdl = nullptr;
  int st = EG_loadModel(ctx, 0, name, &mdl);
  if (st != eg::SUCCESS) {
    std::printf("  ## ERROR: openCAD: cannot load the CAD model %s (status %d)\n", name, st);
    EG_close(ctx);
    return 1;
  }
  int nbody = 0;
  ego* bodies = nullptr;
  int oclass = 0, mtype = 0;
  ego geom = nullptr;
  st = EG_getTopology(mdl, &geom, &oclass, &mtype, nullptr, &nbody, &bodies, nullptr);
  const int ib = body > 0 ? body : 1;
  // The count is tested before bodies[ib - 1] is read: body 3 of a model with 2 bodies stops here.
  if (st != eg::SUCCESS || ib > nbody || !bodies) {
    std::printf("  ## ERROR: openCAD: body %d not found in %s, which has %d bodies\n", ib, name, nbody);
    EG_close(ctx);
    return 1;
  }
  int nface = 0;
  ego* faces = nullptr;
  st = EG_getBodyTopos(bodies[ib - 1], nullptr, eg::FACE, &nface, &faces);
  const int jf = face > 0 ? face : 1;
  if (st != eg::SUCCESS || jf > nface || !faces) {
    std::printf("  ## ERROR: openCAD: face %d not found in body %d of %s, which has %d faces\n", jf, ib, name, nface);
    if (faces) EG_free(faces);
    EG_close(ctx);
    return 1;
  }
  *model = faces[jf - 1];
  // This frees the array of handles alone; the chosen face, already copied to *model, stays usable
  // until the context closes.
  EG_free(faces);
  *context = ctx;
  return 0;
}

void closeCAD(ego* context, ego* model) {
  if (context && *context) EG_close(*context);
  if (context) *context = nullptr;
  if (model) *model = nullptr;
}

QwkSurface qwk_cadSurface(ego face) {
  QwkSurface s;
  if (face) {
    s.face = face;
    s.evaluate = evaluate_face;
  }
  return s;
}

double* qwk_getDouble(int n, double* first, double* last, int i) { return strided(n, first, last, i); }
const double* qwk_getDouble(int n, const double* first, const double* last, int i) {
  return strided(n, first, last, i);
}
int* qwk_getIndex(int n, int* first, int* last, int i) { return strided(n, first, last, i); }
const int* qwk_getIndex(int n, const int* first, const int* last, int i) { return strided(n, first, last, i); }

void qwk_getLocalCrd(int n, const double* first, const double* last, int count, double* out, const int* ids) {
  for (int k = 0; k < count; ++k) {
    // ids count from 1 and strided counts from 0.
    const double* src = strided(n, first, last, ids[k] - 1);
    for (int c = 0; c < 3; ++c) out[3 * static_cast<std::size_t>(k) + c] = src[c];
  }
}

void qwk_getGlobalMesh(int n, const double* first, const double* last, double* out, int count, int b,
                       const int* first2, const int* last2, int* dst) {
  for (int i = 0; i < n; ++i) {
    const double* src = strided(n, first, last, i);
    for (int c = 0; c < 3; ++c) out[3 * static_cast<std::size_t>(i) + c] = src[c];
  }
  for (int k = 0; k < count; ++k) {
    const int* src = strided(count, first2, last2, k);
    for (int c = 0; c < b; ++c) dst[static_cast<std::size_t>(k) * b + c] = src[c];
  }
}
