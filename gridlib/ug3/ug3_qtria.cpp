// Quadrilateral boundary faces split into triangles along the diagonal through the largest corner,
// and the pairs recombined into quadrilaterals.
#include <algorithm>
#include <cmath>
#include <utility>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Grows *array to n ints (a null array stays null unless `create`); false when refused.
bool grow(int** array, std::size_t n, bool create) {
  // A null array is one the caller doesn't keep, which counts as success. When growth is refused,
  // *array is left as it was.
  if (!*array && !create) return true;
  int err = 0;
  void* grown = ug_realloc(&err, *array, n * sizeof(int));
  if (err > 0 || !grown) return false;
  *array = static_cast<int*>(grown);
  return true;
}

// The signed squared cotangent of the corner at p between the edges to q and r, and whether the
// corner is degenerate (|u x w| = 0).
double cot_measure(const double* x, int p, int q, int r, bool* flat) {
  // The value falls as the angle grows: 1 at 45 degrees, 1/3 at 60, 0 at 90 and -1/3 at 120.
  // Corners can thus be compared without a root or an arc cosine, and the smallest value belongs
  // to the largest corner.
  ug3::V3 u = ug3::node(x, q) - ug3::node(x, p), w = ug3::node(x, r) - ug3::node(x, p);
  double c2 = ug3::norm2(ug3::cross(u, w)), d = ug3::dot(u, w);
  *flat = c2 == 0;
  // The 0 for a degenerate corner is a placeholder that equals a right angle, so callers must test
  // flat first.
  return *flat ? 0 : d * std::fabs(d) / c2;
}

// Quads with these flags are split without a pair number, so ug3_triaq leaves their triangles
// single.
bool embedded_generating(int v) { return v == -5 || v == -6 || v == -105 || v == -106; }

}  // namespace

// In the flag and ID arrays the nb triangles come first and quad q sits at nb + q; that layout
// holds again on return with the new counts. Selection 0 splits all quads, otherwise only those of
// flag 7 or with a generating flag. With 10 triangles and 4 quads, splitting all gives 18
// triangles and no quads. Without quads it returns before iqibf is created, even in mode 1.
int ug3_qtria(int mode, int selection, int* nbface, int* nquad, int** ibcibf, int** idibf, int** ierribf,
              int** inibf, int* iniq, int** iqibf, int** irfibf, const double* x) {
  const int nb = *nbface, nq = *nquad;
  if (nq == 0) return 0;
  int nnodeb = 0;
  ug3_nnodeb(nb, nq, &nnodeb, *inibf, iniq);
  // The largest result is two triangles for each quad; a kept quad takes only one entry. The extra
  // 1 in the sizes below serves the 1-based numbering.
  const std::size_t L = std::size_t(nb) + 2 * std::size_t(nq);
  bool ok = grow(ibcibf, L + 1, false) && grow(idibf, L + 1, false) && grow(ierribf, L + 1, false) &&
            grow(irfibf, L + 1, false) && grow(iqibf, L + 1, mode == 1) && grow(inibf, 3 * (L + 1), true);
  int err = 0;
  int* qflag = ok && *ibcibf ? static_cast<int*>(ug_malloc(&err, std::size_t(nq + 1) * sizeof(int))) : nullptr;
  int* qid = ok && *idibf ? static_cast<int*>(ug_malloc(&err, std::size_t(nq + 1) * sizeof(int))) : nullptr;
  int* count = ok ? static_cast<int*>(ug_calloc(&err, std::size_t(nnodeb + 1), sizeof(int))) : nullptr;
  if (!ok || err > 0) {
    ug_free(qflag);
    ug_free(qid);
    ug_free(count);
    return ug3::fail(100300, "unable to allocate required memory");
  }
  // Taken only after the growth above, since reallocation may move the arrays.
  int* bc = *ibcibf;
  int* id = *idibf;
  int* rf = *irfibf;
  int* iq = *iqibf;
  int* tri = *inibf;
  if (iq) std::fill(iq + 1, iq + L + 1, 0);
  if (bc) {  // the quads of flag 7 first
    int back = 0;
    for (int q = nq; q >= 1 && !back; --q)
      if (bc[nb + q] == 7) back = q + 1;
    // Swaps a quad of another flag with the last flag-7 quad behind it, so flags 3, 7, 3, 7 become
    // 7, 7, 3, 3. The others may change their relative order, and the caller's iniq is rearranged
    // with them.
    for (int j = 1; back && j < back; ++j) {
      if (bc[nb + j] == 7) continue;
      int h = back - 1;
      while (h > j && bc[nb + h] != 7) --h;
      if (h <= j) break;
      std::swap(bc[nb + j], bc[nb + h]);
      if (id) std::swap(id[nb + j], id[nb + h]);
      for (int k = 0; k < 4; ++k) std::swap(iniq[4 * j + k], iniq[4 * h + k]);
      if (rf) rf[nb + j] = rf[nb + h] = 0;
      back = h;
    }
  }
  // Counts the faces at each node before any split; the diagonal choice below reads it.
  for (int f = 1; f <= nb; ++f)
    for (int k = 0; k < 3; ++k) ++count[tri[3 * f + k]];
  for (int q = 1; q <= nq; ++q)
    for (int k = 0; k < 4; ++k) ++count[iniq[4 * q + k]];
  // Copies are needed because new triangles overwrite the quad entries: with nb = 10, the second
  // triangle of quad 1 takes entry 12, where quad 2 had its flag.
  for (int q = 1; q <= nq; ++q) {
    if (qflag) qflag[q] = bc[nb + q];
    if (qid) qid[q] = id[nb + q];
  }
  int added = 0, kept = 0;
  for (int q = 1; q <= nq; ++q) {
    int v = qflag ? qflag[q] : 0;
    int a = iniq[4 * q], b = iniq[4 * q + 1], c = iniq[4 * q + 2], d = iniq[4 * q + 3];
    // Unselected quads move to the front in place. kept never exceeds q, so no unread quad is
    // overwritten.
    if (!(selection == 0 || v == 7 || ug3_bl_generating_flag(v))) {
      ++kept;
      for (int k = 0; k < 4; ++k) iniq[4 * kept + k] = iniq[4 * q + k];
      if (qflag) qflag[kept] = qflag[q];
      if (qid) qid[kept] = qid[q];
      continue;
    }
    bool along_bd = false;
    // If a corner belongs to one face only, the shape test is skipped and the a-c diagonal stands.
    if (count[a] >= 2 && count[b] >= 2 && count[c] >= 2 && count[d] >= 2) {
      bool fa, fb, fc, fd;
      double ga = cot_measure(x, a, b, d, &fa), gb = cot_measure(x, b, c, a, &fb);
      double gc = cot_measure(x, c, d, b, &fc), gd = cot_measure(x, d, a, c, &fd);
      // A degenerate b or d takes the b-d diagonal at once, a degenerate a or c keeps a-c.
      // Otherwise the pair with the smaller minimum holds the largest corner: with 60 degrees at a
      // and c and 120 at b and d, j = 1/3 exceeds w = -1/3, so b-d is cut. The 0.001 keeps a-c for
      // near rectangles, where rounding would otherwise decide.
      if (fb || fd) {
        along_bd = true;
      } else if (!(fc || fa)) {
        double w = std::min(gb, gd), j = std::min(ga, gc);
        along_bd = j > w && std::max(std::fabs(w), std::fabs(j)) > 0.001;
      }
    }
    int t[2][3];
    if (along_bd) {
      t[0][0] = b, t[0][1] = c, t[0][2] = d;
      t[1][0] = d, t[1][1] = a, t[1][2] = b;
    } else {
      t[0][0] = a, t[0][1] = b, t[0][2] = c;
      t[1][0] = c, t[1][1] = d, t[1][2] = a;
    }
    // Both halves keep the winding of the quad and get its number q, after the reordering above,
    // as their common pair number.
    for (auto& face : t) {
      int f = nb + ++added;
      for (int k = 0; k < 3; ++k) tri[3 * f + k] = face[k];
      if (iq) iq[f] = embedded_generating(v) ? 0 : q;
      if (bc) bc[f] = v;
      if (id) id[f] = qid[q];
      if (rf) rf[f] = 5;
    }
  }
  *nbface = nb + added;
  *nquad = kept;
  for (int q = 1; q <= kept; ++q) {
    if (bc) bc[*nbface + q] = qflag[q];
    if (id) id[*nbface + q] = qid[q];
    if (rf) rf[*nbface + q] = 0;
    if (iq) iq[*nbface + q] = 0;
  }
  // Clears the marks of the old triangles as well as the new ones.
  if (*ierribf) std::fill(*ierribf + 1, *ierribf + *nbface + 1, 0);
  ug_free(qflag);
  ug_free(qid);
  ug_free(count);
  return 0;
}

// Merges two neighbouring triangles that share a positive pair number. On return iqibf still
// follows the triangle numbering from before the call: an entry holds the number of the quad its
// triangle went into, or 0 if it stayed a triangle. The other triangle arrays are compacted.
int ug3_triaq(int mmsg, int* nbface, int nnode, int* nquad, int* ibcibf, int* idibf, int* ierribf, int* inibf,
              int** iniq, int* iqibf, int* irfibf, const double* x) {
  if (!iqibf) return 0;
  const int nb = *nbface, old_quads = *nquad;
  int paired = 0;
  for (int f = 1; f <= nb; ++f) paired += iqibf[f] != 0;
  if (paired / 2 == 0) return 0;
  const int most = old_quads + paired / 2;
  int err = 0;
  int* qflag = static_cast<int*>(ug_malloc(&err, std::size_t(most + 1) * sizeof(int)));
  int* qid = static_cast<int*>(ug_malloc(&err, std::size_t(most + 1) * sizeof(int)));
  int* ibfibf = static_cast<int*>(ug_malloc(&err, std::size_t(3 * nb + 3) * sizeof(int)));
  int* jbfin = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 2) * sizeof(int)));
  int* stack = static_cast<int*>(ug_malloc(&err, std::size_t(nb + 1) * sizeof(int)));
  int* flags = static_cast<int*>(ug_malloc(&err, std::size_t(nb + 1) * sizeof(int)));
  int* quads = static_cast<int*>(ug_malloc(&err, std::size_t(most + 1) * 4 * sizeof(int)));
  int* ibfin = nullptr;
  // Leaves out quads, which passes to the caller on success and is freed separately on failure.
  auto free_work = [&]() {
    ug_free(qflag);
    ug_free(qid);
    ug_free(ibfibf);
    ug_free(jbfin);
    ug_free(stack);
    ug_free(flags);
    ug_free(ibfin);
  };
  int code = err > 0 ? ug3::fail(100329, "unable to allocate required memory") : 0;
  int mbfin = 0, nbfin = 0;
  if (!code) code = ug3_ibfin(nb, &mbfin, nnode, &nbfin, inibf, &ibfin, jbfin);
  if (!code)
    code = ug3_ibfibf(ierribf ? 1 : 0, mmsg, x ? 1 : 0, 0, nb, ibcibf, ibfin, inibf, irfibf, nullptr, jbfin, stack,
                      flags, ibfibf, ierribf, x);
  if (code) {  // the surface stays as it was, its quads included
    free_work();
    ug_free(quads);
    return code;
  }
  // the quads kept as quads come first, with their flags and IDs
  int nq = 0;
  for (int q = 1; q <= old_quads; ++q) {
    ++nq;
    for (int k = 0; k < 4; ++k) quads[4 * nq + k] = (*iniq)[4 * q + k];
    qflag[nq] = ibcibf ? ibcibf[nb + q] : 0;
    qid[nq] = idibf ? idibf[nb + q] : 0;
  }
  for (int l = 1; l <= nb; ++l) {
    if (iqibf[l] < 1) continue;
    for (int k = 0; k < 3; ++k) {
      int n = ibfibf[3 * l + k];
      if (n <= 0 || iqibf[n] != iqibf[l]) continue;
      ++nq;
      qflag[nq] = ibcibf ? ibcibf[l] : 0;
      qid[nq] = idibf ? idibf[l] : 0;
      // Entry k of ibfibf is the neighbour across the side opposite node k, so b and d are the
      // shared edge and e is the partner's far node. Triangles 1, 2, 3 and 3, 4, 1 give 2, 3, 4,
      // 1: the original cycle, though the first corner may differ.
      int a = inibf[3 * l + k], b = inibf[3 * l + (k + 1) % 3], d = inibf[3 * l + (k + 2) % 3], e = 0;
      for (int v = 0; v < 3; ++v)
        if (inibf[3 * n + v] != b && inibf[3 * n + v] != d) e = inibf[3 * n + v];
      quads[4 * nq] = a;
      quads[4 * nq + 1] = b;
      quads[4 * nq + 2] = e;
      quads[4 * nq + 3] = d;
      // The negative sign marks both as used, so the partner is skipped later and a new quad
      // number can't be mistaken for a waiting pair number.
      iqibf[l] = iqibf[n] = -nq;
      break;
    }
    // a triangle whose partner is not among its neighbours stays a triangle
    if (iqibf[l] > 0) iqibf[l] = 0;
  }
  for (int f = 1; f <= nb; ++f) iqibf[f] = std::abs(iqibf[f]);
  int kept = 0;
  for (int f = 1; f <= nb; ++f) {
    if (iqibf[f] != 0) continue;
    ++kept;
    for (int k = 0; k < 3; ++k) inibf[3 * kept + k] = inibf[3 * f + k];
    if (ibcibf) ibcibf[kept] = ibcibf[f];
    if (idibf) idibf[kept] = idibf[f];
    if (irfibf) irfibf[kept] = irfibf[f];
    if (ierribf) ierribf[kept] = ierribf[f];
  }
  *nbface = kept;
  // Fits the old arrays, as each merge removes two triangles and adds one quad.
  for (int q = 1; q <= nq; ++q) {
    if (ibcibf) ibcibf[kept + q] = qflag[q];
    if (idibf) idibf[kept + q] = qid[q];
    if (irfibf) irfibf[kept + q] = 0;
  }
  ug_free(*iniq);
  *iniq = quads;
  *nquad = nq;
  free_work();
  return 0;
}

// Moves the diagonal of a split quad away from nodes where the surface folds along three or more
// edges. It changes inibf and ibfibf together and leaves iqibf alone, so a flipped pair can still
// be merged by ug3_triaq.
void ug3_qtria_recd(int nbface, int nnode, const int* ibcibf, int* ibfibf, int* node_work, int* inibf,
                    double fold_angle, double accept_angle, const int* iqibf, int* irfibf, int* node_flags,
                    const double* x) {
  if (!iqibf) return;
  const double fold = -ug3::ssq_cos(fold_angle), accept = ug3::ssq_cos(accept_angle);
  std::fill(node_work, node_work + nnode + 1, 0);
  std::fill(node_flags, node_flags + nnode + 1, 0);
  bool any = false;
  for (int f = 1; f <= nbface; ++f)
    if (ug3_bl_generating_flag(ibcibf[f])) {
      any = true;
      // One triangle per node is enough as a start for the walk below; the last one found stays.
      for (int k = 0; k < 3; ++k) node_work[inibf[3 * f + k]] = f;
    }
  if (!any) return;
  auto spoke_normal = [&](int f, int n) {
    int p = ug3::position(inibf, f, n);
    ug3::V3 c = ug3::node(x, n);
    return ug3::cross(ug3::node(x, inibf[3 * f + (p + 1) % 3]) - c, ug3::node(x, inibf[3 * f + (p + 2) % 3]) - c);
  };
  bool flagged = false;
  for (int n = 1; n <= nnode; ++n) {
    int start = node_work[n];
    if (!start) continue;
    int p = ug3::position(inibf, start, n);
    int prev = start, f = ibfibf[3 * start + (p + 1) % 3], counted = 0;
    // Walks from triangle to triangle around n, leaving by the side not shared with the previous
    // one. It ends at an open side or back at start, and the step limit stops a ring that doesn't
    // close.
    for (int steps = 0; f > 0 && f != start && steps < nbface; ++steps) {
      ug3::V3 a = spoke_normal(prev, n), b = spoke_normal(f, n);
      double d = ug3::dot(a, b);
      // Compares signed squared cosines without a root. For normals of length 1 and 2 at 60
      // degrees, d = 1; with fold = 0.75 that gives 1 - 3 = -2, so the edge counts as folded.
      if (d * std::fabs(d) - fold * ug3::norm2(a) * ug3::norm2(b) <= 0) ++counted;
      int q = ug3::position(inibf, f, n), next = 0;
      for (int e : {(q + 1) % 3, (q + 2) % 3})
        if (ibfibf[3 * f + e] != prev) next = ibfibf[3 * f + e];
      prev = f;
      f = next;
    }
    // The edge between the last triangle and the first exists only in a closed ring.
    if (f == start) {
      ug3::V3 a = spoke_normal(prev, n), b = spoke_normal(start, n);
      double d = ug3::dot(a, b);
      if (prev != start && d * std::fabs(d) - fold * ug3::norm2(a) * ug3::norm2(b) <= 0) ++counted;
    }
    // A plain ridge through a node folds two of its edges, so three are asked for.
    if (counted >= 3) {
      node_flags[n] = 1;
      flagged = true;
    }
  }
  if (!flagged) return;
  auto quality = [x](int a, int b, int c) {
    double w1, w2, w3, wmin;
    ug3_face_ang_w(a, b, c, &w1, &w2, &w3, &wmin, x);
    return wmin;
  };
  auto repoint = [ibfibf](int g, int from, int to) {
    for (int v = 0; v < 3; ++v)
      if (ibfibf[3 * g + v] == from) ibfibf[3 * g + v] = to;
  };
  for (int k = 1; k <= nbface; ++k) {
    if (iqibf[k] < 1 || !ug3_bl_generating_flag(ibcibf[k])) continue;
    int j = -1;
    for (int e = 0; e < 3 && j < 0; ++e) {
      int g = ibfibf[3 * k + e];
      if (g > 0 && iqibf[g] == iqibf[k]) j = e;
    }
    if (j < 0) continue;
    int v = ibfibf[3 * k + j];
    // Each pair is handled once, from its lower-numbered triangle.
    if (k >= v) continue;
    int c = inibf[3 * k + j], e = inibf[3 * k + (j + 1) % 3], d = inibf[3 * k + (j + 2) % 3];
    int fv = -1;
    for (int i = 0; i < 3; ++i)
      if (inibf[3 * v + i] != d && inibf[3 * v + i] != e) fv = i;
    int f = inibf[3 * v + fv];
    // Flips only if the present diagonal d-e touches a flagged node and the new one, c-f, would
    // not.
    if (!(node_flags[d] || node_flags[e]) || node_flags[c] || node_flags[f]) continue;
    // outer neighbours: across d-c and c-e of k, e-f and f-d of v
    int n_dc = ibfibf[3 * k + (j + 1) % 3], n_ce = ibfibf[3 * k + (j + 2) % 3];
    int n_ef = ibfibf[3 * v + (fv + 1) % 3], n_fd = ibfibf[3 * v + (fv + 2) % 3];
    // All four outer neighbours must exist, because repoint below uses their numbers as indices.
    if (n_dc <= 0 || n_ce <= 0 || n_fd <= 0 || n_ef <= 0) continue;
    double cur = std::min(quality(d, c, e), quality(e, f, d)), now = std::min(quality(c, e, f), quality(f, d, c));
    // The weaker triangle of each pair decides; a worse result is still taken if it reaches
    // accept.
    if (!(now >= cur || now >= accept)) continue;
    // Winding is kept: 1, 2, 3 and 4, 3, 2 become 1, 2, 4 and 4, 3, 1.
    inibf[3 * k] = c, inibf[3 * k + 1] = e, inibf[3 * k + 2] = f;
    inibf[3 * v] = f, inibf[3 * v + 1] = d, inibf[3 * v + 2] = c;
    ibfibf[3 * k] = n_ef, ibfibf[3 * k + 1] = v, ibfibf[3 * k + 2] = n_ce;
    ibfibf[3 * v] = n_dc, ibfibf[3 * v + 1] = k, ibfibf[3 * v + 2] = n_fd;
    // Only the neighbours across e-f and d-c change owner; the other two keep theirs.
    repoint(n_ef, v, k);
    repoint(n_dc, k, v);
    if (irfibf) irfibf[k] = irfibf[v] = 7;
  }
}
