// Combines a second mixed-element grid into a first one, gluing them along their common boundary.
#include <algorithm>
#include <cstring>

#include "gridlib/otb/otb_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace {

constexpr int kAllocError = 101904;

// Rows 0..n of `per` entries each.
template <class T>
T* make(int* err, int n, int per = 1) {
  return static_cast<T*>(ug_malloc(err, std::size_t(per) * (std::size_t(std::max(n, 0)) + 1) * sizeof(T)));
}

// Replaces *a with b, releasing the old block.
template <class T>
void replace(T** a, T* b) {
  ug_free(*a);
  *a = b;
}

// True when faces a and b (n nodes each) hold the same nodes in one cyclic order, either way round.
bool same_face(const int* a, const int* b, int n) {
  for (int s = 0; s < n; ++s) {
    if (b[s] != a[0]) continue;
    bool fwd = true, back = true;
    for (int k = 1; k < n; ++k) {
      fwd = fwd && b[(s + k) % n] == a[k];
      back = back && b[(s - k + n) % n] == a[k];
    }
    if (fwd || back) return true;
  }
  return false;
}

// One grid's arrays, as the caller passes them.
struct Side {
  int **fa[4], **inibf, **iniq, **el[4];
  double **db[2], **df, **d6, **x;
};

// Rows of `per` node numbers of both grids, the second's after the first's, through the node maps.
int* join(int* err, int per, int n1, const int* a1, int n2, const int* a2, const int* map1, const int* map2) {
  int* out = make<int>(err, n1 + n2, per);
  if (!out) return nullptr;
  std::fill(out, out + per, 0);
  for (std::size_t i = per; i < std::size_t(per) * (std::size_t(n1) + 1); ++i) out[i] = map1[a1[i]];
  int* o = out + std::size_t(per) * (std::size_t(n1) + 1);
  for (std::size_t i = per; i < std::size_t(per) * (std::size_t(n2) + 1); ++i) *o++ = map2[a2[i]];
  return out;
}

}  // namespace

int otb_glue(int mfree2, int mmatch, int mface, int mmsg, int* nbface, int* nnode, double binfactor,
             double matchfactor, int* nnodeb, int* nquad, int* nelem, int* nelemc5, int* nelemc6, int* nelemc8,
             int* nbface2, int* nnode2, int* nquad2, int* nelem2, int* nelemc52, int* nelemc62, int* nelemc82,
             int nnpb, int** fa1, int** fa2, int** fa3, int** fa4, int** inibf, int** iniq, int** iniel,
             int** inielc5, int** inielc6, int** inielc8, int** fa1_2, int** fa2_2, int** fa3_2, int** fa4_2,
             int** inibf2, int** iniq2, int** iniel2, int** inielc52, int** inielc62, int** inielc82, double** db1,
             double** db2, double** df, double** d6, double** x, double** db1_2, double** db2_2, double** df2,
             double** d6_2, double** x2) {
  if (mmsg > 0) {
    otbl::message(" ");
    otbl::message("OTB      : COMBINE GRIDS");
    otbl::message(" ");
    ug_cpu_message("");
    otbl::message("OTB      : B-Tria Faces      =%10i%10i", *nbface, *nbface2);
    otbl::message("OTB      : B-Quad Faces      =%10i%10i", *nquad, *nquad2);
    otbl::message("OTB      : Nodes             =%10i%10i", *nnode, *nnode2);
    otbl::message("OTB      : Tet Elements      =%10i%10i", *nelem, *nelem2);
    otbl::message("OTB      : Pyramid Elements  =%10i%10i", *nelemc5, *nelemc52);
    otbl::message("OTB      : Prism Elements    =%10i%10i", *nelemc6, *nelemc62);
    otbl::message("OTB      : Hex Elements      =%10i%10i", *nelemc8, *nelemc82);
  }
  Side g1{{fa1, fa2, fa3, fa4}, inibf, iniq, {iniel, inielc5, inielc6, inielc8}, {db1, db2}, df, d6, x};
  Side g2{{fa1_2, fa2_2, fa3_2, fa4_2}, inibf2, iniq2, {iniel2, inielc52, inielc62, inielc82}, {db1_2, db2_2}, df2,
          d6_2, x2};
  const int nt1 = *nbface, nt2 = *nbface2, nq1 = *nquad, nq2 = *nquad2, nn1 = *nnode, nn2 = *nnode2;
  int* ne1[4] = {nelem, nelemc5, nelemc6, nelemc8};
  int* ne2[4] = {nelem2, nelemc52, nelemc62, nelemc82};
  static constexpr int per[4] = {4, 5, 6, 8};
  int nb1 = 0, nb2 = 0;
  ug3_nnodeb(nt1, nq1, &nb1, *inibf, *iniq);
  ug3_nnodeb(nt2, nq2, &nb2, *inibf2, *iniq2);
  const int nt = nt1 + nt2, nq = nq1 + nq2, nf = nt + nq, nn = nn1 + nn2, nb = nb1 + nb2;
  const bool spacing = *df && *df2;

  // every block is had before the first grid changes: a failure leaves both grids as they were
  int err = 0;
  int *map1 = make<int>(&err, nn1), *map2 = make<int>(&err, nn2);
  int *match = make<int>(&err, nn), *renum = make<int>(&err, nn), *drop = make<int>(&err, nf);
  int *perm = make<int>(&err, nn), *flags = make<int>(&err, nn);
  int* cnt = make<int>(&err, std::max(nn1, nn2));
  int* nfa[4] = {};
  for (int a = 0; a < 4; ++a)
    if (*g1.fa[a] || *g2.fa[a]) nfa[a] = make<int>(&err, nf);
  double* ndb[2] = {};
  for (int a = 0; a < 2; ++a)
    if (*g1.db[a] || *g2.db[a]) ndb[a] = make<double>(&err, nb);
  double* nx = make<double>(&err, nn, 3);
  double* nd6 = (*d6 || *d6_2) ? make<double>(&err, nn, 6) : nullptr;
  double* ndf = spacing ? make<double>(&err, nn) : nullptr;
  // the spacings of the match, computed here when a grid has none
  double *sp1 = spacing ? nullptr : make<double>(&err, nn1), *sp2 = spacing ? nullptr : make<double>(&err, nn2);
  if (map1 && map2) {
    map1[0] = map2[0] = 0;
    for (int k = 1; k <= nn1; ++k) map1[k] = k <= nb1 ? k : k + nb2;
    for (int k = 1; k <= nn2; ++k) map2[k] = k <= nb2 ? nb1 + k : nn1 + k;
  }
  int* nel[4] = {};
  int *ntri = nullptr, *nquads = nullptr;
  if (err == 0) {
    ntri = join(&err, 3, nt1, *inibf, nt2, *inibf2, map1, map2);
    nquads = join(&err, 4, nq1, *iniq, nq2, *iniq2, map1, map2);
    for (int t = 0; t < 4; ++t) nel[t] = join(&err, per[t], *ne1[t], *g1.el[t], *ne2[t], *g2.el[t], map1, map2);
  }
  OTB_Struct* bins = nullptr;
  auto release = [&](int code) {
    for (int* p : {map1, map2, match, renum, drop, perm, flags, cnt}) ug_free(p);
    ug_free(sp1);
    ug_free(sp2);
    otb_free(bins);
    return code;
  };
  if (err > 0) {
    for (int* p : {ntri, nquads, nel[0], nel[1], nel[2], nel[3], nfa[0], nfa[1], nfa[2], nfa[3]}) ug_free(p);
    for (double* p : {ndb[0], ndb[1], nx, nd6, ndf}) ug_free(p);
    return release(otbl::fail(kAllocError, "unable to allocate required memory"));
  }
  if (!spacing) {
    ug3_df(nt1, nn1, nq1, nullptr, *inibf, *iniq, 1.0, 1.0, 0.0, cnt, *x, sp1);
    ug3_df(nt2, nn2, nq2, nullptr, *inibf2, *iniq2, 1.0, 1.0, 0.0, cnt, *x2, sp2);
  }
  const double* s1 = spacing ? *df : sp1;
  const double* s2 = spacing ? *df2 : sp2;

  // per-face data in the combined face order; a grid without an array gets its default
  const int first_default[4][2] = {{1, 1}, {1, 2}, {0, 0}, {0, 0}};
  for (int a = 0; a < 4; ++a) {
    int* out = nfa[a];
    if (!out) continue;
    auto put = [&](int at, const int* src, int from, int count, int fill) {
      for (int k = 0; k < count; ++k) out[at + k] = src ? src[from + k] : fill;
    };
    out[0] = 0;
    put(1, *g1.fa[a], 1, nt1, first_default[a][0]);
    put(1 + nt1, *g2.fa[a], 1, nt2, first_default[a][1]);
    put(1 + nt, *g1.fa[a], 1 + nt1, nq1, first_default[a][0]);
    put(1 + nt + nq1, *g2.fa[a], 1 + nt2, nq2, first_default[a][1]);
    if (a == 2) std::fill(out + 1 + nt, out + 1 + nf, 0);
  }
  // node data moved with their nodes
  std::fill(nx, nx + 3, 0.0);
  for (int k = 1; k <= nn1; ++k) std::copy(*x + 3 * std::size_t(k), *x + 3 * std::size_t(k) + 3, nx + 3 * std::size_t(map1[k]));
  for (int k = 1; k <= nn2; ++k) std::copy(*x2 + 3 * std::size_t(k), *x2 + 3 * std::size_t(k) + 3, nx + 3 * std::size_t(map2[k]));
  if (nd6) {
    // a grid without the array gets zeros for its nodes
    std::fill(nd6, nd6 + 6 * (std::size_t(nn) + 1), 0.0);
    if (*d6)
      for (int k = 1; k <= nn1; ++k) std::copy(*d6 + 6 * std::size_t(k), *d6 + 6 * std::size_t(k) + 6, nd6 + 6 * std::size_t(map1[k]));
    if (*d6_2)
      for (int k = 1; k <= nn2; ++k) std::copy(*d6_2 + 6 * std::size_t(k), *d6_2 + 6 * std::size_t(k) + 6, nd6 + 6 * std::size_t(map2[k]));
  }
  if (ndf) {
    ndf[0] = 0;
    for (int k = 1; k <= nn1; ++k) ndf[map1[k]] = (*df)[k];
    for (int k = 1; k <= nn2; ++k) ndf[map2[k]] = (*df2)[k];
  }
  for (int a = 0; a < 2; ++a) {
    if (!ndb[a]) continue;
    ndb[a][0] = 0;
    for (int k = 1; k <= nb1; ++k) ndb[a][k] = *g1.db[a] ? (*g1.db[a])[k] : 0.0;
    for (int k = 1; k <= nb2; ++k) ndb[a][nb1 + k] = *g2.db[a] ? (*g2.db[a])[k] : 0.0;
  }

  // the first grid now holds the combined, unglued grid
  replace(inibf, ntri);
  replace(iniq, nquads);
  for (int t = 0; t < 4; ++t) replace(g1.el[t], nel[t]);
  for (int a = 0; a < 4; ++a) replace(g1.fa[a], nfa[a]);
  for (int a = 0; a < 2; ++a) replace(g1.db[a], ndb[a]);
  replace(x, nx);
  replace(d6, nd6);
  replace(df, ndf);
  *nbface = nt;
  *nquad = nq;
  *nnode = nn;
  for (int t = 0; t < 4; ++t) *ne1[t] += *ne2[t];
  *nnodeb = nb;

  int code = 0;
  // without boundary nodes on both sides nothing can match: the append is the result
  if (mmatch != 0 && nb1 > 0 && nb2 > 0) {
    code = otb_create(mmsg, nb2, nnpb, s2, *x2, &bins, binfactor);
    if (code == 0) code = [&] {
      std::fill(match, match + nn + 1, 0);
      for (int i = 1; i <= nb1; ++i) {
        const double* p = *x + 3 * std::size_t(i);
        const int j = otb_find_dup(0, mmsg, *x2, bins, s1[i], p[0], p[1], p[2], matchfactor);
        if (j <= 0) continue;
        // a later match overwrites an earlier one whole: the earlier node goes back to unmatched,
        // so that two nodes of the first grid never merge into one
        if (match[nb1 + j] != 0) match[perm[nb1 + j]] = 0;
        perm[nb1 + j] = i;
        match[i] = match[nb1 + j] = mmatch == 1 ? i : nb1 + j;
      }
      // the unmatched nodes and the kept node of each pair numbered in order, the others after
      int kept = 0;
      for (int k = 1; k <= nn; ++k)
        if (match[k] == 0 || match[k] == k) renum[k] = ++kept;
      for (int k = 1; k <= nn; ++k)
        if (match[k] != 0 && match[k] != k) renum[k] = renum[match[k]];
      for (int k = 1; k <= nn; ++k) {
        if (match[k] != 0 && match[k] != k) continue;
        const int r = renum[k];
        std::copy(*x + 3 * std::size_t(k), *x + 3 * std::size_t(k) + 3, *x + 3 * std::size_t(r));
        if (*df) (*df)[r] = (*df)[k];
        if (*d6) std::copy(*d6 + 6 * std::size_t(k), *d6 + 6 * std::size_t(k) + 6, *d6 + 6 * std::size_t(r));
        if (k <= nb)
          for (int a = 0; a < 2; ++a)
            if (*g1.db[a]) (*g1.db[a])[r] = (*g1.db[a])[k];
      }
      // a face all of whose nodes matched is a candidate for removal
      int* rows[2] = {*inibf, *iniq};
      const int counts[2] = {nt, nq}, size[2] = {3, 4};
      for (int s = 0, f = 0; s < 2; ++s)
        for (int e = 1; e <= counts[s]; ++e) {
          int* n = rows[s] + std::size_t(size[s]) * e;
          bool all = true;
          for (int k = 0; k < size[s]; ++k) all = all && match[n[k]] != 0;
          drop[++f] = all ? 1 : 0;  // 1: candidate
        }
      for (int t = 0; t < 2; ++t)
        for (std::size_t i = size[t]; i < std::size_t(size[t]) * (std::size_t(counts[t]) + 1); ++i)
          rows[t][i] = renum[rows[t][i]];
      for (int t = 0; t < 4; ++t)
        for (std::size_t i = per[t]; i < std::size_t(per[t]) * (std::size_t(*ne1[t]) + 1); ++i)
          (*g1.el[t])[i] = renum[(*g1.el[t])[i]];
      *nnode = kept;
      // coincident candidate pairs through the faces around each node
      int *ifin = nullptr, *jfin = nullptr;
      if (int c = ug3_ifin(nt, nq, kept, *inibf, *iniq, &ifin, &jfin)) return c;
      auto nodes = [&](int f) { return f <= nt ? *inibf + 3 * std::size_t(f) : *iniq + 4 * std::size_t(f - nt); };
      for (int f = 1; f <= nf; ++f) {
        if (drop[f] == 0) continue;
        const int* a = nodes(f);
        const int n = f <= nt ? 3 : 4;
        bool paired = false, later = false;
        for (int p = jfin[a[0]]; p < jfin[a[0] + 1]; ++p) {
          const int g = ifin[p];
          if (g == f || drop[g] == 0 || (g <= nt) != (f <= nt) || !same_face(a, nodes(g), n)) continue;
          paired = true;
          later = later || g > f;
        }
        drop[f] = paired && (mface != 0 || later) ? 2 : 1;
      }
      ug_free(ifin);
      ug_free(jfin);
      // compact the faces and their data in order
      int nt_new = 0, nq_new = 0, out = 0;
      for (int f = 1; f <= nf; ++f) {
        if (drop[f] == 2) continue;
        ++out;
        for (int a = 0; a < 4; ++a)
          if (*g1.fa[a]) (*g1.fa[a])[out] = (*g1.fa[a])[f];
        if (f <= nt) {
          ++nt_new;
          std::memmove(*inibf + 3 * std::size_t(nt_new), *inibf + 3 * std::size_t(f), 3 * sizeof(int));
        } else {
          ++nq_new;
          std::memmove(*iniq + 4 * std::size_t(nq_new), *iniq + 4 * std::size_t(f - nt), 4 * sizeof(int));
        }
      }
      if (*fa3) std::fill(*fa3 + 1 + nt_new, *fa3 + 1 + out, 0);
      *nbface = nt_new;
      *nquad = nq_new;
      // boundary nodes first again
      int mode = 0;
      ug3_reorderb(nt_new, *nelem, *nelemc5, *nelemc6, *nelemc8, kept, &mode, nq_new, *inibf, *iniel, *inielc5,
                   *inielc6, *inielc8, *iniq, perm, flags, *db1, *df, *db2, *d6, nullptr, nullptr, *x);
      *nnodeb = mode;
      return 0;
    }();
  }
  release(0);
  if (!spacing) {
    // the spacings were this routine's; a given one no longer fits the combined grid
    replace(df, static_cast<double*>(nullptr));
    if (mfree2 && code == 0) replace(df2, static_cast<double*>(nullptr));
  }
  // after a failure the second grid stays the caller's
  if (code) return code;
  if (mfree2) {
    for (int a = 0; a < 4; ++a) replace(g2.fa[a], static_cast<int*>(nullptr));
    replace(inibf2, static_cast<int*>(nullptr));
    replace(iniq2, static_cast<int*>(nullptr));
    for (int t = 0; t < 4; ++t) replace(g2.el[t], static_cast<int*>(nullptr));
    for (int a = 0; a < 2; ++a) replace(g2.db[a], static_cast<double*>(nullptr));
    for (double** p : {df2, d6_2, x2}) replace(p, static_cast<double*>(nullptr));
    for (int* c : {nbface2, nnode2, nquad2, nelem2, nelemc52, nelemc62, nelemc82}) *c = 0;
  }
  if (mmsg > 0) {
    otbl::message(" ");
    otbl::message("OTB      : B-Tria Faces      =%10i", *nbface);
    otbl::message("OTB      : B-Quad Faces      =%10i", *nquad);
    otbl::message("OTB      : Nodes             =%10i", *nnode);
    otbl::message("OTB      : Tet Elements      =%10i", *nelem);
    otbl::message("OTB      : Pyramid Elements  =%10i", *nelemc5);
    otbl::message("OTB      : Prism Elements    =%10i", *nelemc6);
    otbl::message("OTB      : Hex Elements      =%10i", *nelemc8);
    otbl::message(" ");
    ug_cpu_message("OTB      :");
  }
  return 0;
}
