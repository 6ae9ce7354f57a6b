// Flags on the elements that the jump of a discontinuous test function crosses, spread to their
// neighbours level by level.
#include <cstddef>
#include <vector>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "highorder/qwk_nodes.hpp"
#include "support/kprint.hpp"

namespace {

// The side class of a point for the jump of test function ifun; -1 when the function has no jump
// that the flags follow.
int side_class(int dim, int ifun, const double* x) {
  constexpr double c = 0.041887902048;
  if (dim == 2) return (ifun == 4 || ifun == 7) ? (x[0] > 0.0) : -1;
  switch (ifun) {
    case 2: {
      const double p = x[0] * x[1] * x[2];
      return p <= -c ? 0 : (p <= c ? 1 : 2);
    }
    case 3:
      return x[0] > 0.0;
    case 13:
      return 4.0 * (x[0] - 0.5) * (x[0] - 0.5) + x[1] * x[1] <= 1.0;
    default:
      return -1;
  }
}

// Node numbers of every element in 1..nbrMshNod, or the line naming the first that is not.
bool node_range(const char* name, int nbrMshNod, int nbrEle, int eleSiz, const int* eleNod, int first) {
  for (int e = 0; e < nbrEle; ++e)
    for (int j = 0; j < eleSiz; ++j) {
      const int n = eleNod[std::size_t(e) * std::size_t(eleSiz) + std::size_t(j)];
      if (n < 1 || n > nbrMshNod) {
        kprintf("  ## ERROR: %s: element %d holds node %d outside 1 to %d\n", name, e + first, n, nbrMshNod);
        return false;
      }
    }
  return true;
}

// Levels maxLev down to 1 spread from the elements holding them to the elements sharing a node:
// lev[e] for elements e = 0..nbrEle - 1 with their nodes at eleNod[e eleSiz].
void spread(int nbrMshNod, int nbrEle, int eleSiz, const int* eleNod, int* lev, int maxLev) {
  std::vector<int> nodLev(std::size_t(nbrMshNod), 0);
  for (int L = maxLev; L >= 1; --L) {
    for (int e = 0; e < nbrEle; ++e) {
      if (lev[e] != L) continue;
      const int* n = eleNod + std::size_t(e) * std::size_t(eleSiz);
      for (int j = 0; j < eleSiz; ++j)
        if (nodLev[std::size_t(n[j] - 1)] < L) nodLev[std::size_t(n[j] - 1)] = L;
    }
    for (int e = 0; e < nbrEle; ++e) {
      if (lev[e] >= L) continue;
      const int* n = eleNod + std::size_t(e) * std::size_t(eleSiz);
      for (int j = 0; j < eleSiz; ++j)
        if (nodLev[std::size_t(n[j] - 1)] == L) {
          lev[e] = L - 1;
          break;
        }
    }
  }
}

}  // namespace

int qwk_FlagDiscontinuityMsh(int dim, int ifun, int nbrMshNod, const double* refNod, const double* mshCrd,
                             int nbrEle, int geoDeg, int eleSiz, const int* mshEle, int nbrTst,
                             const double* tstRef, int* disFlg, int flgVal) {
  const char* name = "qwk_FlagDiscontinuityMsh";
  if (dim != 2 && dim != 3) {
    kprintf("  ## ERROR: %s: invalid dimension %d\n", name, dim);
    return 0;
  }
  if (nbrEle < 0 || geoDeg < 0 || eleSiz < qwk_NodeCount(dim, geoDeg)) {
    kprintf("  ## ERROR: %s: %d elements of %d nodes for degree %d\n", name, nbrEle, eleSiz, geoDeg);
    return 0;
  }
  const int* ele = mshEle + eleSiz;  // element 1 first
  if (!node_range(name, nbrMshNod, nbrEle, eleSiz, ele, 1)) return 0;
  for (int e = 0; e <= nbrEle; ++e) disFlg[e] = 0;
  if (dim == 3 && (ifun == 0 || ifun == 1 || (ifun >= 4 && ifun <= 12))) return 1;
  const double* crd = mshCrd + 3;  // node n at 3(n - 1)
  const double origin[3] = {0.0, 0.0, 0.0};
  if (side_class(dim, ifun, origin) >= 0) {
    QwkElementMap map(dim, geoDeg);
    std::vector<int> chain;
    chain.reserve(std::size_t(eleSiz) + std::size_t(nbrTst > 0 ? nbrTst : 0));
    for (int e = 1; e <= nbrEle; ++e) {
      const int* nod = ele + std::size_t(e - 1) * std::size_t(eleSiz);
      chain.clear();
      auto crossed = [&](int cls) {
        chain.push_back(cls);
        return chain.size() > 1 && chain[chain.size() - 2] != cls;
      };
      bool cut = false;
      if (dim == 3 && ifun == 3) {
        cut = crossed(side_class(dim, ifun, crd + 3 * std::size_t(nod[0] - 1)));
      } else if (dim == 3 && ifun == 13) {
        for (int j = 0; !cut && j < eleSiz; ++j) cut = crossed(side_class(dim, ifun, crd + 3 * std::size_t(nod[j] - 1)));
      }
      if (!cut && nbrTst > 0) {
        if (!map.build(refNod, crd, nod)) return 0;
        for (int i = 0; !cut && i < nbrTst; ++i) {
          double x[3];
          map.image(tstRef + std::size_t(i) * (dim + 1) + 1, x);
          cut = crossed(side_class(dim, ifun, x));
        }
      }
      if (cut) disFlg[e] = flgVal;
    }
  }
  spread(nbrMshNod, nbrEle, eleSiz, ele, disFlg + 1, flgVal);
  return 1;
}

int qwk_ExpendFlag(int, int nbrMshNod, int nbrEle, int eleSiz, const int* eleNod, int* eleLev, int maxLev) {
  if (nbrEle <= 0) return 1;
  if (!node_range("qwk_ExpendFlag", nbrMshNod, nbrEle, eleSiz, eleNod, 0)) return 0;
  spread(nbrMshNod, nbrEle, eleSiz, eleNod, eleLev, maxLev);
  return 1;
}
