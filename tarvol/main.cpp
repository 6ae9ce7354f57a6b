// The high-order metric tool: the optimal metric of a degree-k field, Lp error estimates, degree-k
// test solutions, curved surface meshes on a CAD face and the self-test, by mode.
#include <cstdio>
#include <exception>

#include "cad/vardoa_occ.hpp"
#include "support/fatal.hpp"
#include "tarvol/qwk_parser.hpp"
#include "tarvol/qwk_tarvol.hpp"
#include "tarvol/qwk_tests.hpp"

namespace {

// What the usage says of "-fun" (the test functions by number, as the mesh's dimension reads them)
// and of "-pktests" (the files it reads).
void usage_functions() {
  static const char* const lines[] = {
      "\n** Test functions of -fun (a number; 2-D meshes take 0 to 10, 3-D meshes 0 to 14)",
      " 2-D, at (x, y):",
      "  fun  0 : distance from the origin of the point (u, v) = (x, y) of the -surf model's face",
      "  fun  1 : 0.1 x^3 + x^2 + 1e-5 y^4 + y^2",
      "  fun  2 : exp(-|x^2 + y^2 - 0.06|)",
      "  fun  3 : cos(pi x / 2) cos(pi y / 2)",
      "  fun  4 : step: 1 for x > 0, else 0",
      "  fun  5 : step: 1 outside the ellipse 4 (x - 0.5)^2 + y^2 = 1, else 0",
      "  fun  6 : oscillating ring about (0, -0.6): (0.5 + R)^2 (A + exp(-A^2) sin(250 r)), A = 10 + 10 cos(15 r)",
      "  fun  7 : exp(c sin c), c = 10 |p - (-0.5, 0.5)|^2 for x <= 0, 10 |p - (0.5, -0.5)|^2 for x > 0",
      "  fun  8 : sin(4 pi |p - (1, 1)|)",
      "  fun  9 : a cubic polynomial in x and y",
      "  fun 10 : cos(pi |p|)",
      " 3-D, at (x, y, z):",
      "  fun  0 : 0",
      "  fun  1 : sin(630.5 x) + 80 cos(pi x y) + 200 sin(2.513 z)",
      "  fun  2 : sin(125 xyz) for |xyz| <= 0.0419, else 0.1 sin(25 xyz)",
      "  fun  3 : step: 1 for x <= 0, else -1",
      "  fun  4 : 2 x^2 + (z - 4 y) y + z",
      "  fun  5 : exp(x) + cos(0.1 y) + sin(0.1 z)",
      "  fun  6 : cos(y z) + 10 atan(x / 0.01)",
      "  fun  7 : ripple of R = x^2 + y^2 + z^2: 0.1 (1 - s^4)^8 cos(100 pi R) + 8 R s^4, s = sin(5 pi R)",
      "  fun  8 : 10 (500 cos 10x sin 10y + 50 cos 10y sin 10z + 10 cos 10z sin 10x) - 10 - 2 (cos 2x (cos 2y + cos 2z)"
      " + 0.5 cos 2y cos 2z)",
      "  fun  9 : a cubic polynomial in x and y, minus z^2",
      "  fun 10 : the ripple of fun 7 at R = xyz",
      "  fun 11 : polynomial in x and y (degrees 3 and 5) + sin(2 pi z)",
      "  fun 12 : 10 (500 cos x sin y + 50 cos y sin z + 10 cos z sin x) - 10 - 2 (cos 2x (cos 2y + cos 2z)"
      " + 0.5 cos 2y cos 2z)",
      "  fun 13 : step: 1 outside the elliptic cylinder 4 (x - 0.5)^2 + y^2 = 1, else -1",
      "  fun 14 : step: 1000 where 2 x + 0.5 y + 0.3 z < 0.5, else 0",
      "\n** Self-test",
      " -pktests             : reads CarreP2.mesh (a 2-D mesh of degree-2 triangles, TrianglesP2) and CarreP2.sol",
      "                        (one value per vertex, SolAtVertices) from the working folder and prints the",
      "                        display nodes of the degree-2 triangle and the area of every triangle",
  };
  qwk_print_lines(lines);
}

}  // namespace

int main(int argc, char** argv) {
  QwkOptions opt;
  int status = 1;
  try {
    if (argc < 2) {
      qwk_usage();
      usage_functions();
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
