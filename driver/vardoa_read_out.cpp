// Output step of a run: the metric, then the final mesh (the mixed mesh first when the input had a
// hybrid part), then the interpolated solution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sol.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/vardoa_hybrid.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"

namespace {
[[noreturn]] void output_failed(const std::string& name) {
  std::printf("  ## ERROR: VARDOA: OUTPUT OF %s FAILED \n", name.c_str());
  vardoa_internalexit_();
}
}  // namespace

void vardoa_iopost(const char* out, const char* itp, msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;
  if (out) {
    std::string name = out;
    if (m.nverhyb > 0) {
      std::printf(" writing vcomplete mesh %s \n", out);
      if (!vardoa_HybridWrite(out, &m)) vardoa_ioerror_();
      name = "tmp_part.meshb";
    }
    std::printf(" Name %s \n", name.c_str());
    // A metric or mesh that cannot be written ends the run: the writer has named the file and
    // the system's reason, and a script that runs the program must not find status 0.
    if (!gmfwrtmetite_(name, 0, m.dim, m.npoin, Cols<const double>(m.usrmet1, 6))) output_failed(name);
    if (!gmfwrtmshgeo2final_(&m, name, m.dim, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                        Vec1<const int>(m.lpoib), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
                        Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                        Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Vec1<const int>(m.colpoi),
                        Vec1<const int>(m.coltet), Cols<const int>(m.domap, 1), m.ndomap))
      output_failed(name);
  }
  if (itp) vardoa_ItpSolution(itp, &m);
}
