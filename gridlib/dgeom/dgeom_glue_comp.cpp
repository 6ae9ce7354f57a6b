// The merge of a composite's coincident seam nodes: the first node of every boundary edge is a
// boundary node with a spacing of half the mean length of its two edges; each node, in order,
// takes the nodes within the glue tolerance (an axis-aligned box) that no earlier node took.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gridlib/dgeom/dgeom_lines.hpp"

namespace {

// The transparent and source-type codes of the grid BC flag.
bool transparent_code(int ibc) {
  const int a = std::abs(ibc);
  return ibc == 3 || ibc == 4 || a == 5 || a == 6 || a == 105 || a == 106;
}

}  // namespace

int dgeom_glue_comp(int idef, int mglue, int mode, int* nfree) {
  *nfree = 0;
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  if (itype <= 2) return 0;
  int nb = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  if ((err = dgeom_def_get_work(idef, &nb, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin)) > 0) return err;
  int *idefibf = nullptr, *jbfibf = nullptr;
  if ((err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf)) > 0) return err;

  int count = 0;
  auto ints = [&](long long n) { return static_cast<int*>(ug_calloc(&count, std::size_t(n), sizeof(int))); };
  auto reals = [&](long long n) { return static_cast<double*>(ug_calloc(&count, std::size_t(n), sizeof(double))); };
  int* bc = ints(nbface + 1LL);
  int* bnode = ints(nnode + 1LL);   // boundary node of a mesh node (0 none)
  int* mnode = ints(nb + 1LL);      // mesh node of a boundary node
  int* glue = ints(nb + 1LL);       // glue mark
  int* clear = ints(nb + 1LL);      // 1 for a transparent boundary node
  int* target = ints(nnode + 1LL);  // kept node, then new number
  double* bx = reals(3 * (nb + 1LL));
  double* df = reals(nb + 1LL);
  OTB_Struct* otb = nullptr;
  auto release = [&] {
    for (int* p : {bc, bnode, mnode, glue, clear, target}) ug_free(p);
    ug_free(bx);
    ug_free(df);
    otb_free(otb);
  };
  if (count > 0) {
    release();
    return dgeoml::no_memory(101806);
  }
  for (int f = 1; f <= nbface; ++f) {
    const DGEOM_Def_Struct* c = dgeoml::record(idefibf[f], &err);
    if (!c) {
      release();
      return err;
    }
    bc[f] = c->ibc;
  }
  for (int e = 1; e <= nb; ++e) {
    const int n = inibe[2 * e];
    mnode[e] = n;
    bnode[n] = e;
    for (int c = 0; c < 3; ++c) bx[3 * e + c] = xyz[3 * n + c];
    clear[e] = transparent_code(bc[ibfibe[e]]) ? 1 : 0;
  }
  for (int e = 1; e <= nb; ++e) {
    const int a = inibe[2 * e], b = inibe[2 * e + 1];
    const double dx = xyz[3 * b] - xyz[3 * a], dy = xyz[3 * b + 1] - xyz[3 * a + 1], dz = xyz[3 * b + 2] - xyz[3 * a + 2];
    const double quarter = 0.25 * std::sqrt(dx * dx + dy * dy + dz * dz);
    df[bnode[a]] += quarter;
    if (bnode[b]) df[bnode[b]] += quarter;
  }
  int nnpb = 0, mgtol = 0;
  double bindfm = 0, gtol = 0;
  dgeom_get_otb_params(&nnpb, &bindfm);
  dgeom_get_glue_tol(&mgtol, &gtol);
  if (nb > 0 && (err = otb_create(mode, nb, nnpb, df, bx, &otb, bindfm)) > 0) {
    release();
    return err;
  }
  auto takes_part = [&](int i) { return mglue != 0 || clear[i] == 0; };
  for (int i = 1; i <= nb; ++i) {
    if (glue[i] != 0 || !takes_part(i)) continue;
    const double t = mgtol == 1 ? gtol * df[i] : gtol;
    const double* p = bx + 3 * i;
    int nfound = 0;
    otb_srch(2, 1, &nfound, otb, 1.0, df[i], p[0], p[1], p[2]);
    bool any = false;
    for (int k = 0; k < nfound; ++k) {
      int begin = 0, end = 0;
      otb_leaf_run(otb, otb->lsrch[k], &begin, &end);
      for (int s = begin; s < end; ++s) {
        const int j = otb->lnode[s];
        if (j == i || glue[j] != 0 || !takes_part(j)) continue;
        const double* q = bx + 3 * j;
        if (std::fabs(q[0] - p[0]) <= t && std::fabs(q[1] - p[1]) <= t && std::fabs(q[2] - p[2]) <= t) {
          glue[j] = i;
          any = true;
        }
      }
    }
    if (any) glue[i] = i;
  }
  for (int i = 1; i <= nb; ++i)
    if (glue[i] == 0 && clear[i] == 0) ++*nfree;
  for (int n = 1; n <= nnode; ++n) target[n] = n;
  for (int i = 1; i <= nb; ++i)
    if (glue[i] != 0 && glue[i] != i) target[mnode[i]] = mnode[glue[i]];
  int kept = 0;
  for (int n = 1; n <= nnode; ++n) {
    if (target[n] != n) continue;
    ++kept;
    for (int c = 0; c < 2; ++c) uv[2 * kept + c] = uv[2 * n + c];
    for (int c = 0; c < 3; ++c) xyz[3 * kept + c] = xyz[3 * n + c];
    target[n] = -kept;  // new numbers held negative until every node is renumbered
  }
  for (int n = 1; n <= nnode; ++n)
    if (target[n] > 0) target[n] = target[target[n]];
  for (int f = 1; f <= nbface; ++f)
    for (int c = 0; c < 3; ++c) inibf[3 * f + c] = -target[inibf[3 * f + c]];
  release();
  err = dgeom_def_mod_nnode(idef, kept);
  return err > 0 ? err : 0;
}
