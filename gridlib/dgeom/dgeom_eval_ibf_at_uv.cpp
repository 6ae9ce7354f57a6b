// The face hosting a uv point in a definition's own uv, starting from the face of the last hit on
// the same definition.
#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug2/ug2.hpp"

namespace {

// State kept between calls of dgeom_eval_ibf_at_uv, so that nearby points queried in turn need a
// short walk. It is a single entry: switching between definitions loses it.
struct UvMemory {
  int kdef = 0;    // the definition of the last successful uv search
  int kbface = 1;  // and its face
};
UvMemory memory;

}  // namespace

// Back to definition 0 and face 1, so the next search starts at face 1.
void dgeom_eval_ibf_at_uv_reset() { memory = UvMemory{}; }

// Returns 0 with the face and its area coordinates, 1 when the point is not found or there are no
// faces, or another positive error code. *ibface is the start face on entry and changes on success
// alone.
int dgeoml::locate_uv(int idef, int* ibface, double* s, double u, double v) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  if (nbface == 0) return 1;
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  if ((err = dgeom_def_get_work(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin)) > 0) return err;
  int mglobal = 0;
  double smin = 0, smin2 = 0;
  dgeom_get_search_tol(&mglobal, &smin, &smin2);
  Marks marks;
  if ((err = marks.take()) > 0) return err;
  // A start outside 1 to nbface, such as 0, is replaced by face 1.
  int f = *ibface >= 1 && *ibface <= nbface ? *ibface : 1;
  // A new mark value sets this search apart from the marks earlier ones left in msrch; commit
  // follows even when the search fails.
  ++marks.mark;
  const int r = ug2_srch(&f, marks.mark, mglobal, nbface, ibfibf, inibf, smin, smin2, u, v, marks.msrch, &s[0], &s[1],
                         &s[2], uv);
  marks.commit();
  if (r > 0) return 1;
  *ibface = f;
  return 0;
}

int dgeom_eval_ibf_at_uv(int idef, int* jdef, int* ibface, int* jbface, double* s1, double* s2, double* s3, double u,
                         double v) {
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  // The remembered face may exceed the count if the definition now has fewer faces, hence the
  // range test.
  int f = memory.kdef == idef && memory.kbface <= d->nbface ? memory.kbface : 1;
  double w[3];
  const int r = dgeoml::locate_uv(idef, &f, w, u, v);
  if (r == 1) return dgeoml::fail(1803, "unable to find given uv location");
  if (r > 0) return r;
  // Reached after a hit alone, so a failed search keeps the previous memory.
  memory.kdef = idef;
  memory.kbface = f;
  d = dgeoml::record(idef, &err);
  if ((err = dgeoml::component_of(idef, d->itype == 3, f, jdef, jbface)) > 0) return err;
  *ibface = f;
  *s1 = w[0];
  *s2 = w[1];
  *s3 = w[2];
  return 0;
}
