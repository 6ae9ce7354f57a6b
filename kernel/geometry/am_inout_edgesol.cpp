// Text dump of the solution values along the feature lines of a mesh, one file per line.
#include "kernel/geometry/am_inout_edgesol.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "kernel/geometry/am_line.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_ownfiles.hpp"

int gmf_edgesol(msh* mesh) {
  if (mesh == nullptr || mesh->self == nullptr) return 1;
  int medge = 0;
  // The count sizes the arrays below; each gets a spare entry or row, so the storage is not empty
  // when there are no lines.
  vardoa_getNbrDistLines(mesh->efr, medge);
  std::vector<int> ledge(4 * std::size_t(medge) + 4), refs(std::size_t(medge) + 1), types(std::size_t(medge) + 1);
  int nedge = 0;
  vardoa_getDistLines(mesh->efr, mesh->npoin, medge, nedge, ledge.data(), refs.data(), types.data());
  kprintf(" nedge %d medge %d \n", nedge, medge);
  Cols<int> rows(ledge.data(), 4);
  // Cutting the links at corner points has to come before the walks, which stop at a link that is
  // not positive; an open line through one corner thus ends up in two files.
  am_splitlin_(nedge, Vec1<const int>(mesh->lpoib), Cols<const int>(mesh->bconi, mesh->ldbconi > 0 ? mesh->ldbconi : 6),
               rows);
  std::vector<int> mark_store(std::size_t(nedge) + 1, 0);
  const Vec1<int> marks(mark_store.data());
  const int mlinp = std::max(mesh->npoin, 2056);
  std::vector<int> linp_store(std::size_t(mlinp) + 1);
  const Vec1<int> linp(linp_store.data());
  const int nsol = mesh->solsiz[2];
  const int ldc = mesh->ldcoord > 0 ? mesh->ldcoord : 3;
  // Open lines first (an end with no neighbour), then the closed ones; marked rows stay marked, so
  // each cursor only moves forward.
  int open_cursor = 1, closed_cursor = 1, file = 0;
  // Each round takes an unmarked row, marks the line walked from it and writes that line, until no
  // unmarked row is left.
  for (;;) {
    int k = 0;
    for (; open_cursor <= nedge; ++open_cursor) {
      if (marks[open_cursor] == 0 && (rows(3, open_cursor) <= 0 || rows(4, open_cursor) <= 0)) {
        k = open_cursor;
        break;
      }
    }
    if (k == 0) {
      for (; closed_cursor <= nedge; ++closed_cursor)
        if (marks[closed_cursor] == 0) {
          k = closed_cursor;
          break;
        }
    }
    if (k == 0) return 1;
    int nlinp = 0, iclos = 0;
    am_getline_(nedge, rows, 1, marks, k, mlinp, nlinp, linp, iclos);
    marks[k] = 1;  // the start row at least, so that the walk always moves on
    // am_getline_ counts vertices beyond mlinp without storing them, so the count is cut back
    // before linp is read.
    nlinp = std::min(nlinp, mlinp);
    kprintf("  ** number of points in line %d closed %d initial ref %d \n", nlinp, iclos, refs[std::size_t(k - 1)]);
    char name[32];
    std::snprintf(name, sizeof name, "edgesol.%d.dat", file++);
    // errno is cleared first so that an old value is not taken for the cause of a failure here.
    errno = 0;
    std::FILE* out = run_files_open_own(name, "VARDO.A", "w+", true);
    if (out == nullptr && errno == EEXIST && run_files_refused(name)) continue;  // its line is out
    // The row is already marked and the file number used up, so moving on cannot repeat the line.
    if (out == nullptr) {
      kprintf("  ## ERROR: CANNOT CREATE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
      gmf_debug_unwritten(name);
      continue;
    }
    auto point = [&](int v) {
      if (v < 1 || v > mesh->npoin) return;  // never read outside the vertices
      const double* x = mesh->coord + std::size_t(v - 1) * std::size_t(ldc);
      std::fprintf(out, " %lg %lg %lg \t ", x[0], x[1], x[2]);
      if (mesh->solval != nullptr)
        for (int j = 0; j < nsol; ++j) std::fprintf(out, " %lg ", mesh->solval[std::size_t(v - 1) * std::size_t(nsol) + std::size_t(j)]);
      std::fprintf(out, "\n");
    };
    for (int p = 1; p <= nlinp; ++p) point(linp[p]);
    // am_getline_ lists the first vertex of a closed line once, so it is written again here to
    // close the curve.
    if (iclos == 1 && nlinp > 0) point(linp[1]);
    errno = 0;
    // Buffered text may reach the disk only at fclose, so its result shows late write errors too.
    if (std::fclose(out) != 0) {
      kprintf("  ## WARNING: CANNOT WRITE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
      gmf_debug_unwritten(name);
    }
  }
}
