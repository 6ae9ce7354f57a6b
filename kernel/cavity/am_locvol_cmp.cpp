#include "kernel/cavity/am_locvol_cmp.hpp"

#include <algorithm>

#include "kernel/cavity/am_cavbudget.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void cmparray_(int nnode, int n, int& count, const int* element, int* list) {
  if (count <= 0) return;
  Cols<const int> el(element, nnode);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const int e = list[i];
    if (e >= 1 && e <= n && el(1, e) > 0) list[kept++] = e;
  }
  count = kept;
}

void cmparray1_(int n, int& position, int& count, Cols<const int> elem, Vec1<int> list) {
  if (count <= 0) return;
  int k = 0, kpos = 0;
  for (int i = 1; i <= count; ++i) {
    const int e = list[i];
    if (e >= 1 && e <= n && elem(1, e) > 0) {
      list[++k] = e;
      if (i <= position) kpos = k;
    }
  }
  count = k;
  position = kpos;
}

void cmparrayidx_(int n, int start, int& end, Cols<const int> elem, StampCounter& stamp, Vec1<int> marks,
                  Vec1<int> list) {
  if (end <= 0) return;
  const int mk = stamp.fresh();
  int k = 0;
  for (int i = std::max(start, 0) + 1; i <= end; ++i) {
    const int e = list[i];
    if (e < 1 || e > n || elem(1, e) <= 0 || marks[e] == mk) continue;
    marks[e] = mk;
    list[++k] = e;
  }
  end = k;
}

void cmprestetfast_(msh*, int, int nnode, int, int, int, int& nelem, int, const double*, int* intmat, int* esuel,
                    int* bface, int* fsufa, const int*, int, int* lelem, int* coltet, int* base, double* velem,
                    double* vele1, double* helem, int& n1, int* list1, int& n2, int* list2, int iextra, int* extra,
                    int& nfree, int* lfree, int* memspace) {
  if (nfree < 1) return;
  Cols<int> tm(intmat, nnode), vs(esuel, nnode), bf(bface, nnode), fs(fsufa, nnode);
  cmparray_(nnode, nelem, n1, intmat, list1);
  cmparray_(nnode, nelem, n2, intmat, list2);
  const int nslots = nfree;
  bool internal = false;
  int g = nelem;
  int top = nfree;  // free slots still to use: lfree[0 .. top-1]
  for (;;) {
    while (g >= 1 && tm(1, g) <= 0) --g;
    int o = 0;
    while (top > 0 && o == 0) {
      const int s = lfree[--top];
      if (s >= g || s < 1) continue;
      if (tm(1, s) > 0) {
        kprint("  *** internal error replacing an existing tet ", s);
        internal = true;
        continue;
      }
      o = s;
    }
    if (o == 0) break;
    for (int k = 1; k <= 4; ++k) {
      tm(k, o) = tm(k, g);
      vs(k, o) = vs(k, g);
    }
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, o);
      if (nb > 0) {
        bool found = false;
        for (int j = 1; j <= 4 && !found; ++j)
          if (vs(j, nb) == g) {
            vs(j, nb) = o;
            found = true;
          }
        if (!found) {
          kprint("  **** internal error : invalid data base volume ", g, nb);
          internal = true;
        }
      } else if (nb < 0) {
        const int f = -nb;
        if (bf(4, f) == g) {
          bf(4, f) = o;
        } else if (fs(4, f) == g) {
          fs(4, f) = o;
        } else {
          kprint("  **** internal error : invalid data base surface ", g, f);
          internal = true;
        }
      }
      base[tm(k, o) - 1] = o;
    }
    velem[o - 1] = velem[g - 1];
    vele1[o - 1] = vele1[g - 1];
    helem[o - 1] = helem[g - 1];
    coltet[o - 1] = coltet[g - 1];
    if (iextra > 0) extra[o - 1] = extra[g - 1];
    tm(1, g) = -o;
    lelem[o - 1] = 0;
    --g;
  }
  // Entries of moved tetrahedra follow their forward links (a link always points lower).
  auto renumber = [&](int n, int* list) {
    for (int i = 0; i < n; ++i) {
      int e = list[i];
      while (tm(1, e) < 0) e = -tm(1, e);
      list[i] = e;
    }
  };
  renumber(n1, list1);
  renumber(n2, list2);
  nelem = g;
  if (memspace != nullptr) rstmemtet_(memspace, nslots);
  nfree = 0;
  if (internal) vardoa_internalexit_();
}
