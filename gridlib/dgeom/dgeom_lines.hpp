// Error and progress lines of the discrete-geometry layer, the table lookup its routines share and
// the small interpolations on a face. Private to the folder.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "gridlib/dgeom/dgeom.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_print.hpp"

namespace dgeoml {

using ugl::error;
using ugl::fail;
using ugl::message;

inline int no_memory(int code) { return fail(code, "unable to allocate required memory"); }
// A face number the caller gives, within 1..nbface of definition idef: 0, or 1851 after its lines.
inline int check_face(int idef, int ibface, int nbface) {
  if (ibface >= 1 && ibface <= nbface) return 0;
  fail(1851, "face number outside the faces of the surface definition");
  error("*** face %i of surface definition %i, which has %i faces ***", ibface, idef, nbface);
  return 1851;
}

// The record in use with this ID (the lookup messages 1800 and 1801 printed only with message_flag
// 1); *err receives 0 or the number.
DGEOM_Def_Struct* record(int idef, int* err, int message_flag = 1);

// The location in space shared by the searches: the face of the definition hosting the point,
// from *ibface when positive, else from the bins; 0 found, -1 no start node, 1 every walk failed,
// or an error of the table, the work data or the bins (printed there).
int locate_xyz(DGEOM_Def_Struct* d, int* ibface, double* s1, double* s2, double* s3, double x, double y, double z);

// The location in a definition's own uv from face *ibface (face 1 when out of range): 0 found, 1
// not found, or an error of the table or the work data.
int locate_uv(int idef, int* ibface, double* s, double u, double v);

// The point of a located uv: through the hosting component's CAD hook at its own uv, else on the
// definition's face (its cubic patch when held).
int xyz_on_face(int idef, int jdef, int ibface, int jbface, const double* s, double* p);

// The hook slots the host registers (all empty at start and after dgeom_hooks_reset).
struct Hooks {
  DgeomCadBvAtUv cad_eval_bv_at_uv = nullptr;
  DgeomCadBvAtXyz cad_eval_bv_at_xyz = nullptr;
  DgeomCadCurvAtUv cad_eval_curv_at_uv = nullptr;
  DgeomCadUvAtXyz cad_eval_uv_at_xyz = nullptr;
  DgeomCadUvBounds cad_eval_uv_bounds = nullptr;
  DgeomCadXyzAtUv cad_eval_xyz_at_uv = nullptr;
  DgeomCadXyzAtXyz cad_eval_xyz_at_xyz = nullptr;
  DgeomEvalBedge cad_eval_bedge = nullptr;
  DgeomEvalBedge discrete_eval_bedge = nullptr;
  DgeomCadRegenBedge cad_regen_bedge = nullptr;
  DgeomDiscreteRegenBedge discrete_regen_bedge = nullptr;
};
const Hooks& hooks();

// A call-through: the slot's "no routine" error when empty, else the hook called with the
// definition's CAD data and its failure turned into `failed` with its line.
template <class Call>
int call_cad(bool registered, int idef, int missing, const char* missing_text, int failed, const char* failed_text,
             Call&& call) {
  if (!registered) return fail(missing, missing_text);
  void* data = nullptr;
  int err = dgeom_def_get_ext_cad_data(idef, &data);
  if (err > 0) return err;
  if (call(data) != 0) return fail(failed, failed_text);
  return 0;
}

// The boundary edges linked into loops: per node the edge ending and the edge starting there, per
// edge its predecessor and successor (0 none). Blocks of the suite's allocator; false when refused.
struct EdgeLinks {
  int* end_at = nullptr;
  int* start_at = nullptr;
  int* prev = nullptr;
  int* next = nullptr;
  bool build(int nbedge, int nnode, const int* inibe) {
    int count = 0;
    end_at = static_cast<int*>(ug_calloc(&count, std::size_t(nnode) + 1, sizeof(int)));
    start_at = static_cast<int*>(ug_calloc(&count, std::size_t(nnode) + 1, sizeof(int)));
    prev = static_cast<int*>(ug_calloc(&count, std::size_t(nbedge) + 1, sizeof(int)));
    next = static_cast<int*>(ug_calloc(&count, std::size_t(nbedge) + 1, sizeof(int)));
    if (count > 0) return false;
    for (int e = 1; e <= nbedge; ++e) {
      end_at[inibe[2 * e + 1]] = e;
      start_at[inibe[2 * e]] = e;
    }
    for (int e = 1; e <= nbedge; ++e) {
      prev[e] = end_at[inibe[2 * e]];
      next[e] = start_at[inibe[2 * e + 1]];
    }
    return true;
  }
  ~EdgeLinks() {
    for (int* p : {end_at, start_at, prev, next}) ug_free(p);
  }
};

// The component and its face behind face f of a composite (`composite` true), else the definition
// and f itself; 0 or the error of the table.
inline int component_of(int idef, bool composite, int f, int* jdef, int* jbface) {
  if (!composite) {
    *jdef = idef;
    *jbface = f;
    return 0;
  }
  int *idefibf = nullptr, *jbfibf = nullptr;
  const int err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf);
  if (err > 0) return err;
  *jdef = idefibf[f];
  *jbface = jbfibf[f];
  return 0;
}

// Interpolation of a per-node field of `dim` values on face f.
inline void interp(const int* inibf, const double* field, int dim, int f, double s1, double s2, double s3,
                   double* out) {
  const int* n = inibf + 3 * f;
  for (int c = 0; c < dim; ++c)
    out[c] = s1 * field[dim * n[0] + c] + s2 * field[dim * n[1] + c] + s3 * field[dim * n[2] + c];
}

// The point at area coordinates (s1, s2, s3) of face f: its cubic patch when the definition holds
// them, else the plane face.
inline void face_point(const DGEOM_Def_Struct* d, int f, double s1, double s2, double s3, double* out) {
  if (d->ngeom == 0 || !d->geom) {
    interp(d->inibf, d->xyz, 3, f, s1, s2, s3, out);
    return;
  }
  // b300, b030, b003, b210, b120, b021, b012, b102, b201, b111
  const double w[10] = {s1 * s1 * s1,      s2 * s2 * s2,      s3 * s3 * s3,      3 * s1 * s1 * s2, 3 * s1 * s2 * s2,
                        3 * s2 * s2 * s3,  3 * s2 * s3 * s3,  3 * s1 * s3 * s3,  3 * s1 * s1 * s3, 6 * s1 * s2 * s3};
  const double* b = d->geom + 30 * std::size_t(f);
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (int k = 0; k < 10; ++k) sum += w[k] * b[3 * k + c];
    out[c] = sum;
  }
}

// The search marks of one search: taken at the start, every walk one mark above the last, handed
// back at the end whatever the outcome.
struct Marks {
  int mark = 0;
  int* msrch = nullptr;
  int take() { return dgeom_def_set_msrch(&mark, &msrch); }
  void commit() { dgeom_def_set_msrch(&mark, &msrch); }
};

}  // namespace dgeoml
