// In-place reorderings: flagged nodes, elements or boundary faces moved to the end of their lists
// by disjoint exchanges recorded in a permutation (the new number of each old item, its own
// inverse) and carried through every array indexed by them or referring to them; boundary nodes
// first; a surface grid grouped by surface ID with the surfaces split apart along their borders;
// and node orders in groups from the node-to-element map.
#include <algorithm>
#include <utility>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/ug3/ug_reorder_groups.hpp"

namespace {

using ug_reorder::exchange;
using ug_reorder::plan;

// Node references renumbered through perm where they lie in the moved range.
void renumber(int* rows, std::size_t count, int from, const int* perm) {
  if (!rows) return;
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i] >= from) rows[i] = perm[rows[i]];
}

}  // namespace

// Sets *first to the start of a tail that holds the flagged elements from start on. If too few
// unflagged ones lie among them nothing moves, and the tail may hold unflagged elements too.
void ug3_reorder0(int* first, int start, int nelem, int* ieliel, int* iniel, int* perm, double threshold,
                  int* flags) {
  int f = std::max(start, 1);
  while (f <= nelem && flags[f] == 0) ++f;
  if (f > nelem) {
    *first = nelem + 1;
    return;
  }
  int s = 0;
  for (int k = f; k <= nelem; ++k) s += flags[k] != 0;
  const int span = nelem - f + 1;
  // The share of unflagged elements in f..nelem decides whether anything moves. With nelem = 10, f
  // = 5 and two flags, 4 of 6 are unflagged: a threshold of 0.5 lets the exchange run and *first
  // becomes 9, while 0.7 leaves the order alone and gives 5.
  if (double(span - s) < threshold * span) {
    *first = f;
    return;
  }
  plan(f, nelem, flags, perm);
  if (ieliel) {
    for (int k = 1; k < f; ++k) perm[k] = k;
    for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i)
      if (ieliel[i] >= f) ieliel[i] = perm[ieliel[i]];
  }
  exchange(iniel, 4, f, nelem, perm);
  exchange(ieliel, 4, f, nelem, perm);
  exchange(flags, 1, f, nelem, perm);
  *first = nelem - s + 1;
}

void ug3_reorder0bf(int* first, int nbface, int nelem, int* fa1, int* ibfibf, int* fa2, int* ieliel, int* inibf,
                    int* fa3, int* fa4, int* perm, int* flags) {
  auto [f, s] = plan(1, nbface, flags, perm);
  if (f > nbface) {
    *first = nbface + 1;
    return;
  }
  // The identity below f is required here, because the lookups that follow read perm for face
  // numbers from 1 up and not just for the moved range.
  for (int k = 1; k < f; ++k) perm[k] = k;
  if (ibfibf)
    for (std::size_t i = 3; i < 3 * (std::size_t(nbface) + 1); ++i)
      if (ibfibf[i] > 0) ibfibf[i] = perm[ibfibf[i]];
  // An element side on boundary face b is stored as -b, so the sign is taken off for the lookup
  // and put back. Numbers beyond nbface have no entry in perm and stay.
  if (ieliel)
    for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i)
      if (ieliel[i] < 0 && -ieliel[i] <= nbface) ieliel[i] = -perm[-ieliel[i]];
  for (int* a : {fa1, fa2, fa3, fa4, flags}) exchange(a, 1, f, nbface, perm);
  exchange(ibfibf, 3, f, nbface, perm);
  exchange(inibf, 3, f, nbface, perm);
  *first = nbface - s + 1;
}

void ug3_reorder0bn(int* first, int nnode, int nbface, int* inibf, int* perm, int* flags, double* d1, double* d2,
                    double* d3, double* d6, double* d4a, double* d4b, double* x) {
  auto [f, s] = plan(1, nnode, flags, perm);
  if (f > nnode) {
    *first = nnode + 1;
    return;
  }
  for (int k = 1; k < f; ++k) perm[k] = k;
  // The offset skips the unused row 0 and is applied to non-null pointers alone, so that the null
  // test in renumber still works. The clamp keeps a negative nbface from becoming a huge unsigned
  // count.
  renumber(inibf ? inibf + 3 : nullptr, 3 * std::size_t(std::max(nbface, 0)), f, perm);
  for (double* a : {d1, d2, d3}) exchange(a, 1, f, nnode, perm);
  exchange(d6, 6, f, nnode, perm);
  exchange(d4a, 4, f, nnode, perm);
  exchange(d4b, 4, f, nnode, perm);
  exchange(x, 3, f, nnode, perm);
  exchange(flags, 1, f, nnode, perm);
  *first = nnode - s + 1;
}

void ug3_reorder0n(int* first, int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int nnodeb,
                   int nquad, int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, int* perm,
                   int* flags, double* db1, double* dn, double* db2, double* d6, double* d4a, double* d4b,
                   double* x) {
  if (nnodeb == 0) ug3_nnodeb(nbface, nquad, &nnodeb, inibf, iniq);
  auto [f, s] = plan(1, nnode, flags, perm);
  if (f > nnode) {
    *first = nnode + 1;
    return;
  }
  for (int k = 1; k < f; ++k) perm[k] = k;
  renumber(inibf ? inibf + 3 : nullptr, 3 * std::size_t(std::max(nbface, 0)), f, perm);
  renumber(iniq ? iniq + 4 : nullptr, 4 * std::size_t(std::max(nquad, 0)), f, perm);
  renumber(iniel ? iniel + 4 : nullptr, 4 * std::size_t(std::max(nelem, 0)), f, perm);
  renumber(inielc5 ? inielc5 + 5 : nullptr, 5 * std::size_t(std::max(nelemc5, 0)), f, perm);
  renumber(inielc6 ? inielc6 + 6 : nullptr, 6 * std::size_t(std::max(nelemc6, 0)), f, perm);
  renumber(inielc8 ? inielc8 + 8 : nullptr, 8 * std::size_t(std::max(nelemc8, 0)), f, perm);
  exchange(x, 3, f, nnode, perm);
  exchange(flags, 1, f, nnode, perm);
  exchange(dn, 1, f, nnode, perm);
  exchange(d6, 6, f, nnode, perm);
  exchange(d4a, 4, f, nnode, perm);
  exchange(d4b, 4, f, nnode, perm);
  // the boundary-node arrays hold entries 1..nnodeb only
  for (double* a : {db1, db2}) {
    if (!a) continue;
    // The test k < perm[k] takes an exchanged pair once; without it the second visit would swap
    // the values back. Pairs whose upper member lies above nnodeb are left out, as these arrays
    // have no such entry.
    for (int k = f; k <= nnode; ++k)
      if (k < perm[k] && perm[k] <= nnodeb) std::swap(a[k], a[perm[k]]);
  }
  *first = nnode - s + 1;
}

// Puts the nodes used by boundary faces or quads first. On entry *mode -1 asks for a check alone,
// -2 keeps flags set by the caller, and other values start with all nodes flagged. On return *mode
// is the number of nodes placed first, or -1 when the check finds them out of order.
void ug3_reorderb(int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int* mode, int nquad,
                  int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, int* perm, int* flags,
                  double* db1, double* dn, double* db2, double* d6, double* d4a, double* d4b, double* x) {
  const int m = *mode;
  if (m != -2) std::fill(flags + 1, flags + std::max(nnode, 0) + 1, 1);
  for (std::size_t i = 3; i < 3 * (std::size_t(nbface) + 1); ++i) flags[inibf[i]] = 0;
  for (std::size_t i = 4; i < 4 * (std::size_t(nquad) + 1); ++i) flags[iniq[i]] = 0;
  // If faces use nodes 1, 2, 3 and 5 of 6, the flags are 0 0 0 1 0 1 and last is 5; the 1 found at
  // node 4 shows that a reorder is needed. Nodes 4 and 5 change places, first is 5 and *mode
  // becomes 4.
  int last = nnode;
  while (last > 1 && flags[last] == 1) --last;
  int u = 0;
  for (int k = 1; k <= last && u == 0; ++k) u = flags[k];
  if (u == 1) {
    if (m == -1) {
      *mode = -1;
      return;
    }
    int first = 0;
    ug3_reorder0n(&first, nbface, nelem, nelemc5, nelemc6, nelemc8, nnode, last, nquad, inibf, iniel, inielc5, inielc6,
                  inielc8, iniq, perm, flags, db1, dn, db2, d6, d4a, d4b, x);
    *mode = first - 1;
    return;
  }
  *mode = last;
  if (m != -1)
    for (int k = 1; k <= nnode; ++k) perm[k] = k;
}

// Wraps ug3_reorderb with work arrays of its own; an allocation failure ends the call before the
// grid is touched.
int ug3_reorderb2(int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nnode, int* mode, int nquad,
                  int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, double* dn, double* d6,
                  double* x) {
  int err = 0;
  int* perm = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 1) * sizeof(int)));
  int* flags = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 1) * sizeof(int)));
  if (err > 0) {
    ug_free(perm);
    ug_free(flags);
    return ug3::fail(100318, "unable to allocate required memory");
  }
  // the flags are this routine's own: a caller's "keep the flags" has none to keep
  if (*mode == -2) *mode = 0;
  ug3_reorderb(nbface, nelem, nelemc5, nelemc6, nelemc8, nnode, mode, nquad, inibf, iniel, inielc5, inielc6, inielc8,
               iniq, perm, flags, nullptr, dn, nullptr, d6, nullptr, nullptr, x);
  ug_free(perm);
  ug_free(flags);
  return 0;
}

// Sends to the end the nodes that neither lie in the boundary range 1..nnodeb nor belong to an
// element numbered below limit, so that they follow the nodes still needed by the leading
// elements.
void ug3_reordern(int* first, int limit, int nbface, int nelem, int nnode, int* inibf, int* iniel, int* perm,
                  int* flags, double* db1, double* dn, double* db2, double* d6, double* d4a, double* d4b, double* x) {
  int nnodeb = 0;
  ug3_nnodeb(nbface, 0, &nnodeb, inibf, nullptr);
  for (int k = 1; k <= nnode; ++k) flags[k] = k <= nnodeb ? 0 : 1;
  for (int e = 1; e < limit && e <= nelem; ++e)
    for (int k = 0; k < 4; ++k) flags[iniel[4 * e + k]] = 0;
  ug3_reorder0n(first, nbface, nelem, 0, 0, 0, nnode, nnodeb, 0, inibf, iniel, nullptr, nullptr, nullptr, nullptr,
                perm, flags, db1, dn, db2, d6, d4a, d4b, x);
}

// Groups the faces by ID, duplicates the nodes shared between surfaces, then groups the nodes by
// ID. The order matters: the last step gives a node a single ID, which fits only after the split.
// The copies raise *nnode, and growth may reallocate x, d1 and d2 and raise *mnode.
int ug3_reorderid(int nbface, int* nnode, int* mnode, int* fa1, int* idibf, int* inibf, int* fa2, double** d1,
                  double** d2, double** x) {
  if (nbface < 1) return 0;
  const int lo = *std::min_element(idibf + 1, idibf + nbface + 1), hi = *std::max_element(idibf + 1, idibf + nbface + 1);
  if (lo == hi) return 0;
  int err = 0;
  int* mark = static_cast<int*>(ug_malloc(&err, (std::size_t(*mnode) + 1) * sizeof(int)));
  int* perm = static_cast<int*>(ug_malloc(&err, (std::size_t(*mnode) + 1) * sizeof(int)));
  int* work = static_cast<int*>(ug_malloc(&err, (std::size_t(nbface) + 1) * sizeof(int)));
  auto done = [&](int code) {
    ug_free(mark);
    ug_free(perm);
    ug_free(work);
    return code ? ug3::fail(code, "unable to allocate required memory") : 0;
  };
  if (err > 0) return done(100310);
  // faces grouped by ID, lowest first
  int start = 1;
  // A round flags the other IDs among the faces not yet placed, and the exchange sends those to
  // the end. IDs 2 1 2 1 become 1 1 2 2 in the round for ID 1, after which start is 3.
  for (int id = lo; id <= hi && start <= nbface; ++id) {
    int count = 0;
    for (int f = start; f <= nbface; ++f) {
      work[f] = idibf[f] != id ? 1 : 0;
      count += work[f] == 0;
    }
    if (count == 0) continue;
    auto [f, s] = plan(start, nbface, work, perm);
    (void)s;
    for (int* a : {idibf, fa1, fa2}) exchange(a, 1, f, nbface, perm);
    exchange(inibf, 3, f, nbface, perm);
    start += count;
  }
  // nodes a surface shares with another get copies for the lower ID
  for (int id = lo; id <= hi; ++id) {
    // For the current ID, mark is 0 for a node that no other surface uses, -1 for one used
    // elsewhere that has no copy yet, and otherwise the number of its copy.
    std::fill(mark + 1, mark + *nnode + 1, 0);
    bool any = false;
    for (int f = 1; f <= nbface; ++f) {
      if (idibf[f] == id) {
        any = true;
        continue;
      }
      for (int k = 0; k < 3; ++k) mark[inibf[3 * f + k]] = -1;
    }
    if (!any) continue;
    for (int f = 1; f <= nbface; ++f) {
      if (idibf[f] != id) continue;
      for (int k = 0; k < 3; ++k) {
        const int n = inibf[3 * f + k];
        if (mark[n] == 0) continue;
        // The first corner that meets a shared node makes the copy and later corners of this
        // surface reuse it. If surfaces 1, 2 and 3 share just node 5 and *nnode is 20, surface 1
        // gets 21, surface 2 gets 22 and surface 3 keeps 5.
        if (mark[n] < 0) {
          const int copy = *nnode + 1;
          if (copy > *mnode) {
            const int grown = std::max(copy, *mnode + *mnode / 2 + 16);
            int e2 = 0;
            for (int** a : {&mark, &perm}) {
              // A pointer is replaced only when a new block came back, and *mnode rises only after
              // all blocks have grown, so it doesn't overstate the capacity.
              void* p = ug_realloc(&e2, *a, (std::size_t(grown) + 1) * sizeof(int));
              if (p) *a = static_cast<int*>(p);
            }
            for (double** a : {d1, d2}) {
              if (!a || !*a) continue;
              void* p = ug_realloc(&e2, *a, (std::size_t(grown) + 1) * sizeof(double));
              if (p) *a = static_cast<double*>(p);
            }
            void* p = ug_realloc(&e2, *x, 3 * (std::size_t(grown) + 1) * sizeof(double));
            if (p) *x = static_cast<double*>(p);
            if (e2 > 0) return done(100310);
            *mnode = grown;
          }
          for (int c = 0; c < 3; ++c) (*x)[3 * copy + c] = (*x)[3 * n + c];
          for (double** a : {d1, d2})
            if (a && *a) (*a)[copy] = (*a)[n];
          mark[copy] = 0;
          mark[n] = copy;
          *nnode = copy;
        }
        inibf[3 * f + k] = mark[n];
      }
    }
    // the first pass kept `mark[n] == 0` for nodes of this ID only; they keep their numbers
  }
  // nodes grouped by the ID of the last face that uses them; unused nodes last
  const int n = *nnode;
  // hi + 1 matches no ID of the loop below, so unused nodes are flagged in each round and end up
  // last.
  for (int i = 1; i <= n; ++i) mark[i] = hi + 1;
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) mark[inibf[3 * f + k]] = idibf[f];
  int* flags = nullptr;
  int e3 = 0;
  flags = static_cast<int*>(ug_malloc(&e3, (std::size_t(n) + 1) * sizeof(int)));
  if (e3 > 0) return done(100310);
  start = 1;
  for (int id = lo; id <= hi && start <= n; ++id) {
    int count = 0;
    for (int i = start; i <= n; ++i) {
      flags[i] = mark[i] != id ? 1 : 0;
      count += flags[i] == 0;
    }
    if (count == 0) continue;
    auto [f, s] = plan(start, n, flags, perm);
    (void)s;
    for (int k = 1; k < f; ++k) perm[k] = k;
    renumber(inibf + 3, 3 * std::size_t(nbface), f, perm);
    // mark moves with the nodes because the next round reads it to build its flags, which are made
    // anew and need no exchange.
    exchange(mark, 1, f, n, perm);
    exchange(*x, 3, f, n, perm);
    for (double** a : {d1, d2})
      if (a && *a) exchange(*a, 1, f, n, perm);
    start += count;
  }
  ug_free(flags);
  return done(0);
}

// Modes 1 and 2 choose the grouping, and any other mode gives the identity order. The elements
// around node v are ielin[jelin[v]] to ielin[jelin[v + 1] - 1], so jelin needs an entry for nnode
// + 1.
int ug3_injn(int mmsg, int mode, int nnode, const int* ielin, const int* iniel, const int* jelin, int* marks,
             int* dst) {
  if (mode != 1 && mode != 2) {
    for (int k = 1; k <= nnode; ++k) dst[k] = k;
    return 0;
  }
  if (mmsg == 2)
    ug_message(mode == 1 ? "Creating Groups    : REORDERING NODES AS CONNECTED GROUPS"
                         : "Creating Groups    : REORDERING NODES AS UNCONNECTED GROUPS");
  // each node's neighbours: the nodes of its tetrahedra, itself among them
  const int groups = ug_reorder::groups(mode, nnode, marks, dst, [&](int v, auto&& visit) {
    for (int p = jelin[v]; p < jelin[v + 1]; ++p)
      for (int k = 0; k < 4; ++k) visit(iniel[4 * ielin[p] + k]);
  });
  // A negative group count carries the error: -1 gives code 322, -2 gives 323.
  if (groups < 0) return ug3::fail(321 - groups, "error reordering nodes");
  if (mmsg == 2) ug3::message("Creating Groups    : Number of Groups  =%10i", groups);
  return 0;
}
