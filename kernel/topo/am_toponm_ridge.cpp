// Ridge predicates on the mesh's global edge table.
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {
int ridge(msh* mesh, Vec1<const int> lpoib, Cols<const int> bconi, int ip1, int ip2, int* ierr) {
  if (ip1 == 0) kprint(" gros pb isridge ip1 = ", 0);
  if (ip2 == 0) kprint(" gros pb isridge ip2 = ", 0);
  if (ip1 == 0 || ip2 == 0) return 0;
  const int b1 = lpoib[ip1], b2 = lpoib[ip2];
  // Tested before the next line, which uses b1 and b2 as columns of bconi.
  if (b1 == 0 || b2 == 0) return 0;
  if (bconi(4, b1) == 2 || bconi(4, b2) == 2) return 0;
  int found = 0, type = 0;
  // The smaller vertex goes first, so (9, 4) and (4, 9) both look up (4, 9).
  glofndhashefr_(mesh, ip1 < ip2 ? ip1 : ip2, ip1 < ip2 ? ip2 : ip1, found, type);
  if (found == 0) {
    // A miss returns 0 either way; only a caller passing ierr can tell it from a stored type of 0.
    if (ierr != nullptr) {
      kprint("  ## ERROR: ISRIDGEDBG: CANNOT FIND BDY EDGE ", ip1, ip2);
      kline("  GLOBAL HASH TAB IS INCOMPLETE ");
      *ierr = 1;
    }
    return 0;
  }
  return type;
}
}  // namespace

int isridge_(msh* mesh, int, Vec1<const int> lpoib, Cols<const int> bconi, int ip1, int ip2) {
  return ridge(mesh, lpoib, bconi, ip1, ip2, nullptr);
}

int isridgedbg_(msh* mesh, int, Vec1<const int> lpoib, Cols<const int> bconi, int ip1, int ip2, int& ierr) {
  // Cleared here because ridge writes it only on a failed lookup, not on its earlier zero returns.
  ierr = 0;
  return ridge(mesh, lpoib, bconi, ip1, ip2, &ierr);
}

