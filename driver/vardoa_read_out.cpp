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
    gmfwrtmetite_(name, 0, m.dim, m.npoin, Cols<const double>(m.usrmet1, 6));
    gmfwrtmshgeo2final_(&m, name, m.dim, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                        Vec1<const int>(m.lpoib), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
                        Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                        Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Vec1<const int>(m.colpoi),
                        Vec1<const int>(m.coltet), Cols<const int>(m.domap, 1), m.ndomap);
  }
  if (itp) vardoa_ItpSolution(itp, &m);
}
