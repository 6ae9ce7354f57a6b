// Output step of a run: the metric, then the final mesh (the mixed mesh first when the input had a
// hybrid part), then the interpolated solution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sol.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"
#include "meshio/vardoa_hybrid.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"

namespace {
// A file of the result that cannot be written ends the run with the file code and the closing
// line of an output not written, after the writer's line naming the file and the system's reason:
// nothing inside the program went wrong. This line says which file of the output `name` it was.
[[noreturn]] void output_failed(const std::string& name, const std::string& file) {
  std::printf("  ## ERROR: VARDOA: OUTPUT OF %s FAILED: THE OUTPUT FILE %s COULD NOT BE WRITTEN \n", name.c_str(),
              file.c_str());
  vardoa_outputerror_();
}

// The final check of a run: a written mesh holding a tetrahedron of non-positive volume is not a
// result. The first one is named as the file numbers it (live tetrahedra in order, vertices as
// written) and the run ends with the topology code.
void check_written_volumes(const msh& m, const std::string& name) {
  const Cols<const double> coord(m.coord, 3);
  const Cols<const int> tets(m.intmat, 4);
  int line = 0;
  for (int ie = 1; ie <= m.nelem; ++ie) {
    if (tets(1, ie) <= 0) continue;
    ++line;
    double det = 0.0;
    int unsure = 0;
    chkvoltet_(coord, tets(1, ie), tets(2, ie), tets(3, ie), tets(4, ie), det, unsure);
    if (det > 0.0) continue;
    std::printf("  ## ERROR: VARDOA: TETRAHEDRON %d OF %s (VERTICES %d %d %d %d) HAS A NON-POSITIVE VOLUME %g \n",
                line, name.c_str(), tets(1, ie), tets(2, ie), tets(3, ie), tets(4, ie), det / 6.0);
    vardoa_invalidtopo_();
  }
}
}  // namespace

void vardoa_iopost(const char* out, const char* itp, msh* mesh, bool made) {
  if (!mesh) return;
  msh& m = *mesh;
  if (out) {
    // Every file of the result is written under a temporary name and takes its own only when the
    // whole result is written and checked: a failed run leaves no file under an output name.
    StagedOutputs staged(made ? "VARDO.A" : nullptr);
    std::string name = out;
    // beside a mixed mesh the tetrahedral part goes under a fixed name: the run's own file, never
    // written through a link or over a file the user has there
    std::optional<OwnNamedFiles> own;
    if (m.nverhyb > 0) {
      std::printf(" writing vcomplete mesh %s \n", out);
      if (!vardoa_HybridWrite(out, &m)) output_failed(out, out);
      name = "tmp_part.meshb";
      own.emplace("VARDO.A", false);
    }
    std::printf(" Name %s \n", name.c_str());
    // A metric or mesh that cannot be written ends the run: the writer has named the file and
    // the system's reason, and a script that runs the program must not find status 0.
    if (!gmfwrtmetite_(name, 0, m.dim, m.npoin, Cols<const double>(m.usrmet1, 6)))
      output_failed(name, gmf_metite_name(name, false));
    if (!gmfwrtmshgeo2final_(&m, name, m.dim, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                        Vec1<const int>(m.lpoib), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
                        Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                        Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Vec1<const int>(m.colpoi),
                        Vec1<const int>(m.coltet), Cols<const int>(m.domap, 1), m.ndomap))
      output_failed(name, name);
    check_written_volumes(m, name);
    if (!staged.commit()) output_failed(name, name);
  }
  if (itp) {
    // "<solution>.itp": a name the run makes, its own file
    StagedOutputs staged("VARDO.A");
    vardoa_ItpSolution(itp, &m);
    if (!staged.commit()) output_failed(itp, itp);
  }
}

std::vector<std::string> vardoa_iopostownfiles(const char* out, const char* itp, const msh& mesh, bool made) {
  std::vector<std::string> names;
  if (out && *out && made) {
    names.emplace_back(out);
    if (mesh.nverhyb <= 0) names.push_back(gmf_metite_name(out, false));
  }
  if (itp && *itp && mesh.nverhyb <= 0) {
    const std::string n = itp;
    for (const char* ending : {".solb", ".sol"})
      if (n.size() > std::strlen(ending) && n.compare(n.size() - std::strlen(ending), std::strlen(ending), ending) == 0) {
        char base[4096];
        vardoa_itpname(itp, base, int(sizeof base));
        names.push_back(std::string(base) + ending);
        break;
      }
  }
  return names;
}
