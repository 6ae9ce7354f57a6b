#include "kernel/geometry/am_srfedg.hpp"

#include <cstdlib>

#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Longest non-manifold list a check follows before it calls the list broken.
constexpr int kMaxNonManifold = 4096;

inline void edge_of(Cols<const int> bface, int f, int j, int& a, int& b) {
  a = bface(kTriEdge[j - 1][0], f);
  b = bface(kTriEdge[j - 1][1], f);
}
inline void sorted_edge(Cols<const int> bface, int f, int j, int& i1, int& i2) {
  int a, b;
  edge_of(bface, f, j, a, b);
  i1 = a < b ? a : b;
  i2 = a < b ? b : a;
}

// Local edge of t joining a and b, 0 when none.
int local_edge(Cols<const int> bface, int t, int a, int b) {
  for (int i = 1; i <= 3; ++i) {
    int c, d;
    edge_of(bface, t, i, c, d);
    if ((c == a && d == b) || (c == b && d == a)) return i;
  }
  return 0;
}

void detail(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int t, bool wide = false) {
  kprint(wide ? "    Face = [" : "  Face = [", bface(1, t), bface(2, t), bface(3, t), bface(4, t), "], num ", t,
         " Ref = ", lfasu[t]);
  kprint(wide ? "    Voi  = [" : "  Voi  = [", fsufa(1, t), fsufa(2, t), fsufa(3, t), "]");
}

void face_lines(Cols<const int> bface, Cols<const int> fsufa, int t) {
  kprint(" face ", t, "=", bface(1, t), bface(2, t), bface(3, t), bface(4, t));
  kprint("      ", t, "=", fsufa(1, t), fsufa(2, t), fsufa(3, t), fsufa(4, t));
}

void add_or_stop(SurfMesh& m, const char* who, int i1, int i2, int type) {
  const int rec[4] = {i1, i2, type, 0};
  int ierr = 0;
  glovaddhashefr_(&m, rec, ierr);
  if (ierr == 1) {
    kprint(who, ierr);
    kprint("  CANNOT ADD EDGE ", i1, i2);
    vardoa_internalexit_();
  }
}

// Neighbour links of triangle k; returns true when a fault was printed.
bool check_links(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int k) {
  int flag = 0;
  for (int j = 1; j <= 3; ++j) {
    const int m = fsufa(j, k);
    if (m == 0) continue;
    if (m < 0) {
      chkvoinme_(bface, fsufa, lfasu, k, j, flag);
      continue;
    }
    if (bface(1, m) == 0) {
      kprint("  ## ERROR: CHKVOI: INVALID POINTER TO FACE, POINTER TO A DELETED FACE ");
      detail(bface, fsufa, lfasu, k);
      detail(bface, fsufa, lfasu, m);
      flag = 1;
    }
    int a, b;
    edge_of(bface, k, j, a, b);
    bool back = false;
    for (int i = 1; i <= 3 && !back; ++i) {
      if (fsufa(i, m) != k) continue;
      int c, d;
      edge_of(bface, m, i, c, d);
      back = (c == a && d == b) || (c == b && d == a);
    }
    if (!back) {
      kprint("  ## ERROR: CHKVOI: A NEIG. FOUND BUT NOT IN RIGHT PLACE ");
      detail(bface, fsufa, lfasu, k);
      detail(bface, fsufa, lfasu, m);
      kprint("  ## ERROR: CHKVOI: UN-SYMMETRIC DATA BASE FOR FACE");
      detail(bface, fsufa, lfasu, k);
      detail(bface, fsufa, lfasu, m);
      flag = 1;
    }
  }
  return flag != 0;
}

void missing_edge(int icall, int ip, int i1, int i2) {
  kprint("  ## ERROR: ICALL ", icall, " IP ", ip);
  kprint("  ## ERROR: CHECKHASHEFR: MISSING EDGE ", i1, i2);
}

void missing_edge_full(Cols<const int> bface, Cols<const int> fsufa, int icall, int ip, int k, int i1, int i2) {
  missing_edge(icall, ip, i1, i2);
  kprint("  face ", k, "=", bface(1, k), bface(2, k), bface(3, k), bface(4, k));
  kprint("  vois ", k, "=", fsufa(1, k), fsufa(2, k), fsufa(3, k), fsufa(4, k));
}

void wrong_boundary_type(int r1, int r2, int i1, int i2, int type) {
  kprint("  ## ERROR: MISSING A BOUNDARY EDGE ");
  kprint("  BETWEEN SURFACE ", r1, r2);
  kprint("  EDGE ", i1, i2, " HAS THE WRONG TYPE ", type);
}

}  // namespace

// ---- fill ---------------------------------------------------------------------------------------

void am_setglohshefr_(SurfMesh& m, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu) {
  for (int i = 1; i <= nface; ++i) {
    if (bface(1, i) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int j = fsufa(k, i);
      if (j < 0 || (j > 0 && j < i)) continue;
      const int t = (j == 0 || lfasu[i] != lfasu[j]) ? 1 : 0;
      int i1, i2, found = 0, type = 0;
      sorted_edge(bface, i, k, i1, i2);
      glofndhashefr_(&m, i1, i2, found, type);
      if (found != 0) {
        if (type < t) glotyphashefr_(&m, i1, i2, found, t);
        continue;
      }
      add_or_stop(m, "  ## ERROR: AM_SETGLOHSHEFR: ERROR ", i1, i2, t);
    }
  }
}

void am_setglohshefrtyp1_(SurfMesh& m, int, int npoib, int nface, Vec1<int> lpoib, Cols<int> bconi,
                          Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu) {
  for (int i = 1; i <= nface; ++i) {
    if (bface(1, i) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int j = fsufa(k, i);
      if (j <= 0 || j < i || lfasu[i] == lfasu[j]) continue;
      int i1, i2, found = 0, type = 0;
      sorted_edge(bface, i, k, i1, i2);
      glofndhashefr_(&m, i1, i2, found, type);
      if (found != 0) continue;
      add_or_stop(m, "  ## ERROR: AM_SETGLOHSHEFRTYP1: ERROR ", i1, i2, 1);
      int np = npoib, ierr = 0;
      am_edgbconi_(npoib, np, i1, 0, lpoib, bconi, ierr);
      am_edgbconi_(npoib, np, i2, 0, lpoib, bconi, ierr);
    }
  }
}

// ---- checks -------------------------------------------------------------------------------------

void chkfavoi_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int k, int& ierr) {
  ierr = 0;
  if (bface(1, k) <= 0) return;
  if (check_links(bface, fsufa, lfasu, k)) ierr = 1;
}

void chkvoinme_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int k, int j, int& ierr) {
  int a, b;
  edge_of(bface, k, j, a, b);
  auto heading = [&]() {
    kprint("  ## ERROR: CHKVOI: INVALID NON MANIFOLD EDGE TOPOLOGY ");
    kprint("  EDGE ", a, b);
  };
  const int first = fsufa(j, k);
  if (first >= 0) {
    heading();
    detail(bface, fsufa, lfasu, k);
    if (first > 0) detail(bface, fsufa, lfasu, first);
    ierr = 1;
    return;
  }
  int t = -first;
  for (int step = 0; step < kMaxNonManifold; ++step) {
    const int i = local_edge(bface, t, a, b);
    if (i == 0) {
      heading();
      detail(bface, fsufa, lfasu, t);
      kprint("  EDGE NOT FOUND IN NEIGH. ");
      for (int n = 1; n <= 3; ++n)
        if (fsufa(n, t) != 0) detail(bface, fsufa, lfasu, std::abs(fsufa(n, t)), true);
      ierr = 1;
      return;
    }
    const int next = fsufa(i, t);
    if (next >= 0) {
      heading();
      detail(bface, fsufa, lfasu, t);
      if (next > 0) detail(bface, fsufa, lfasu, next);
      ierr = 1;
      return;
    }
    if (t == k) return;
    t = -next;
  }
  // A list that never comes back to k.
  heading();
  detail(bface, fsufa, lfasu, k);
  ierr = 1;
}

void checkhashefr_(SurfMesh& m, int icall, int ip, int first, int last, Cols<const int> bface, Cols<const int> fsufa,
                   Vec1<const int> lfasu, int& ierr) {
  ierr = 0;
  for (int k = first; k <= last; ++k) {
    if (bface(1, k) <= 0) continue;
    if (check_links(bface, fsufa, lfasu, k)) ierr = 1;
  }
  // The lookups of triangle k + kAhead asked of the memory ahead: their chains' heads, and the first
  // items of those of triangle k + kAhead / 2, whose heads were asked for before (changes nothing).
  constexpr int kAhead = 8;
  const Hash3Table* table = hashefr_table(&m);
  auto ahead = [&](int t, int stage) {
    if (t > last || bface(1, t) <= 0) return;
    for (int j = 1; j <= 3; ++j) {
      const int mm = fsufa(j, t);
      if (mm > 0 && mm < t) continue;
      int i1, i2;
      sorted_edge(bface, t, j, i1, i2);
      vardoa_prefetchHash3Table(table, i1, i2, stage);
    }
  };
  for (int k = first; k <= last; ++k) {
    ahead(k + kAhead, 1);
    ahead(k + kAhead / 2, 2);
    if (bface(1, k) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int mm = fsufa(j, k);
      if (mm > 0 && mm < k) continue;
      int i1, i2, found = 0, type = 0;
      sorted_edge(bface, k, j, i1, i2);
      glofndhashefr_(&m, i1, i2, found, type);
      if (found == 0) {
        missing_edge_full(bface, fsufa, icall, ip, k, i1, i2);
        ierr = 1;
        continue;
      }
      if (mm <= 0) continue;
      if (lfasu[k] != lfasu[mm] && type == 0) {
        wrong_boundary_type(lfasu[k], lfasu[mm], i1, i2, type);
        ierr = 1;
      }
      if (type == 2) {
        kprint(" !!!!! manifold edge with non null neigbors !!!!! ", i1, i2);
        face_lines(bface, fsufa, k);
        face_lines(bface, fsufa, mm);
        ierr = 1;
      }
    }
  }
}

void checkhashefr0_(SurfMesh& m, int icall, int ip, int k, Vec1<const int> lpoib, Cols<const int> bface,
                    Cols<const int> fsufa, Vec1<const int> lfasu, int& ierr) {
  ierr = 0;
  if (k < 1 || bface(1, k) <= 0) return;
  for (int i = 1; i <= 3; ++i) {
    const int v = bface(i, k);
    if (lpoib[v] >= 1) continue;
    kprint("  ## ERROR: ICALL ", icall, " IP ", ip);
    kprint("  ## ERROR: CHECKHASHEFR: INVALID SURFACE POINT ", v);
    kprint("  NO VALID BOUNDARY STRUCTURE ", lpoib[v]);
    ierr = 1;
  }
  if (check_links(bface, fsufa, lfasu, k)) ierr = 1;
  for (int j = 1; j <= 3; ++j) {
    const int mm = fsufa(j, k);
    int i1, i2, found = 0, type = 0;
    sorted_edge(bface, k, j, i1, i2);
    glofndhashefr_(&m, i1, i2, found, type);
    if (found == 0) {
      missing_edge_full(bface, fsufa, icall, ip, k, i1, i2);
      ierr = 1;
      continue;
    }
    auto non_manifold = [&]() {
      kprint(" !!!!! non manifold edge with non negative neigbors !!!!! ", i1, i2);
      face_lines(bface, fsufa, k);
      if (mm > 0) face_lines(bface, fsufa, mm);
      ierr = 1;
    };
    if (mm > 0) {
      if (type == 0 && lfasu[k] != lfasu[mm]) {
        wrong_boundary_type(lfasu[k], lfasu[mm], i1, i2, type);
        ierr = 1;
      }
      if (type == 2) non_manifold();
    } else if (type == 0) {
      kprint(" !!!!! ridge  edge not detected  !!!!! ", i1, i2, "typ = ", type);
      face_lines(bface, fsufa, k);
      ierr = 1;
    } else if (mm == 0 && type == 2) {
      non_manifold();
    }
  }
}

void checkhashefr2_(SurfMesh& m, int icall, int ip, int nold, int nnew, Cols<const int> bface, Cols<const int> fsufa,
                    Vec1<const int> lfasu, int& ierr) {
  ierr = 0;
  for (int k = nold + 1; k <= nnew; ++k) {
    if (bface(1, k) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int mm = fsufa(j, k);
      if (mm > 0 && mm < k && mm > nold) continue;
      int i1, i2, found = 0, type = 0;
      sorted_edge(bface, k, j, i1, i2);
      glofndhashefr_(&m, i1, i2, found, type);
      if (found == 0) {
        missing_edge(icall, ip, i1, i2);
        ierr = 1;
      } else if (mm == 0 && type == 0) {
        kprint("  ## ERROR: MISSING A BOUNDARY EDGE ");
        kprint("  EDGE ", i1, i2, " HAS THE WRONG TYPE ", 0);
        ierr = 1;
      } else if (mm < 0 && type != 2) {
        kprint("  ## ERROR: MISSING A NON MANIFOLD EDGE ");
        kprint("  EDGE ", i1, i2, " HAS THE WRONG TYPE ", type);
        ierr = 1;
      } else if (mm > 0 && lfasu[k] != lfasu[mm] && type == 0) {
        wrong_boundary_type(lfasu[k], lfasu[mm], i1, i2, 0);
        ierr = 1;
      }
    }
  }
}

void checkrefefr2_(SurfMesh& m, int nold, int nnew, Cols<const int> bface, Cols<const int> fsufa,
                   Vec1<const int> lfasu, int& ierr) {
  ierr = 0;
  for (int k = nold + 1; k <= nnew; ++k) {
    if (bface(1, k) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int mm = fsufa(j, k);
      if (mm > 0 && mm < k && mm > nold) continue;
      if (mm <= 0 || lfasu[k] == lfasu[mm]) continue;
      int i1, i2, found = 0, ref = 0;
      sorted_edge(bface, k, j, i1, i2);
      glofndrefefr_(&m, i1, i2, found, ref);
      if (found != 0 && ref != 0) continue;
      kprint("  ## ERROR: INVALID REFERENCE FOR EDGE ");
      kprint("  BETWEEN SURFACE ", lfasu[k], lfasu[mm]);
      kprint("  EDGE ", i1, i2, " HAS THE WRONG TYPE ", 0);
      ierr = 1;
    }
  }
}

void chkfro_(int nface, int n, Vec1<const int> list) {
  for (int i = 1; i <= n; ++i)
    if (list[i] > nface) kprint("  # INVALID FACE IN FRONT ", list[i], " nface ", nface);
}
