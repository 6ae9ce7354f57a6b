// The high-order metric tool: the optimal metric of a degree-k field, Lp error estimates, degree-k
// test solutions, curved surface meshes on a CAD face and the self-test, by mode.
#include <cstdio>
#include <exception>

#include "cad/vardoa_occ.hpp"
#include "support/fatal.hpp"
#include "tarvol/qwk_parser.hpp"
#include "tarvol/qwk_tarvol.hpp"
#include "tarvol/qwk_tests.hpp"

int main(int argc, char** argv) {
  QwkOptions opt;
  int status = 1;
  try {
    if (argc < 2) {
      qwk_usage();
      return 1;
    }
    qwk_parser(argc, argv, &opt);
    if (!opt.refused.empty()) return 1;  // the parser has named the option and its range
    const bool cadMode = (opt.mode == 3 && opt.surf == 1) || opt.mode == 5;
    if (cadMode && !EG_hasKernel()) {
      std::printf("  ## ERROR: ZIVAVAVA: THIS BUILD HAS NO CAD KERNEL: THE SURFACE MODES CANNOT RUN \n");
      return 1;
    }
    switch (opt.mode) {
      case 1: status = qwk_buildpkmet(opt); break;
      case 2: status = qwk_ErrorLp(opt) == 0 ? 0 : 1; break;
      case 3: status = opt.surf == 1 ? (qwk_SurfError(opt) >= 0 ? 0 : 1) : qwk_buildpksol(opt); break;
      case 4: status = qwk_tests() == 1 ? 0 : 1; break;
      case 5: status = qwk_BuildPkSurf(opt); break;
      default: std::printf("  ## ERROR: ZIVAVAVA: INVALID MODE %d \n", opt.mode); status = 1;
    }
  } catch (const QwkExit& e) {
    status = e.status != 0 ? e.status : 1;
  } catch (const FatalExit&) {
    // a routine of the layers below ended the run: its lines are printed, the tool ends with 1
    status = 1;
  } catch (const std::exception& e) {
    std::printf("  ## ERROR: ZIVAVAVA: %s \n", e.what());
    status = 1;
  }
  std::fflush(stdout);
  return status != 0 ? 1 : 0;
}
