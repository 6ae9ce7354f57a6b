// Field steps of the reading stage: metric, bounding metric, solutions, kernel options, background
// volume, direction field, CAD model and inserted points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "cad/vardoa_cad.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_metfrom.hpp"
#include "driver/vardoa_metopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_options.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_prepro.hpp"
#include "driver/vardoa_cadrefs.hpp"
#include "driver/vardoa_cadridge.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sol.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmf_diag.hpp"
#include "meshio/gmflib.hpp"
#include "metric/vardoa_source.hpp"
#include "support/am_chrono.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"

void direction_of(int fun, double x, double y, double* d) {
  const int region = 1 + (y >= 1.0 - x ? 1 : 0) + 2 * (y >= x ? 1 : 0);
  auto by_region = [&]() {
    if (region == 1 || region == 4) {
      const double v[6] = {1, 0, 0, 0, 1, 0};
      std::copy(v, v + 6, d);
    } else {
      const double v[6] = {0, 1, 0, 1, 0, 0};
      std::copy(v, v + 6, d);
    }
  };
  if (fun == 1) {
    by_region();
  } else if (fun == 2) {
    const double v[6] = {1, 1, 0, 0, 1, 0};
    std::copy(v, v + 6, d);
  } else if (fun == 3) {
    if (x * x + y * y <= 0.5) {
      const double t = std::atan2(y, x);
      const double v[6] = {-std::sin(t), std::cos(t), 0, std::cos(t), std::sin(t), 0};
      std::copy(v, v + 6, d);
    } else {
      by_region();
    }
  }
}

namespace {

void insert_points(Parser& o, msh& m) {
  // A name that already carries its mesh ending (at its end) is opened as given.
  std::string ending;
  const std::string base = gmf_mesh_base(o.insert, &ending);
  const bool ended = !ending.empty();
  std::string name = std::string(o.insert) + (ended ? "" : ".meshb");
  int version = 0, dim = 0;
  int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &version, &dim);
  if (!h && !ended) {
    name = std::string(o.insert) + ".mesh";
    h = GmfOpenMesh(name.c_str(), GmfRead, &version, &dim);
  }
  if (!h) {
    // why each file of the name that is there cannot be read, or that none is there
    std::fflush(stdout);
    gmf_refuse_mesh(o.insert);
    vardoa_ioerror_();
  }
  if (o.verbosity > 0) std::printf("\n  %%%% %s OPENED (FILE FOR INSERTION) \n", name.c_str());
  if (dim == 2) {
    std::fprintf(stderr, "  ## WARNING: 2D MESHES PARTIALLY SUPPORTED !\n");
  } else if (dim != 3) {
    GmfCloseMesh(h);
    std::fprintf(stderr, "  ## ERROR: WRONG DIMENSION NUMBER. IGNORED\n");
    vardoa_ioerror_();
  }
  m.dim = dim;
  const int64_t n = GmfStatKwd(h, GmfVertices);
  if (n < 1) {
    GmfCloseMesh(h);
    return;
  }
  if (int64_t(m.npoin) + n > m.npmax) {
    GmfCloseMesh(h);
    std::printf("  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n");
    std::printf("  USE -mem TO INCREASE MEMORY\n");
    std::printf("  %10d Vertex \n  %10d Tetrahedra   \n  %10d Triangles\n", m.npoin, m.nelem, m.nface);
    vardoa_memoryexit_();
  }
  if (version < 1) {
    GmfCloseMesh(h);
    std::printf("\n  ## ERROR: VARDO.A: WRONG MESH FORMAT VERSION. IGNORED\n");
    vardoa_ioerror_();
  }
  const int32_t first = m.npoin + 1;
  GmfGotoKwd(h, GmfVertices);
  Cols<double> x(m.coord, 3);
  for (int64_t k = 0; k < n; ++k) {
    double v[3] = {0, 0, 0};
    int64_t ref = 0;
    if (GmfGetLinVal(h, GmfVertices, &ref, 1, v, dim, nullptr, 0) != 1) {
      GmfCloseMesh(h);
      std::printf("  ## ERROR: VARDO.A: CANNOT READ VERTEX %lld OF %s \n", (long long)(k + 1), name.c_str());
      vardoa_ioerror_();
    }
    const int32_t p = ++m.npoin;
    for (int a = 0; a < 3; ++a) x(a + 1, p) = a < dim ? v[a] : 0.0;
  }
  std::printf("  %10d points added for insertions \n", int(n));
  GmfCloseMesh(h);
  Cols<double> met(m.usrmet1, 6);
  for (int32_t p = first; p <= m.npoin; ++p) {
    const double u[6] = {1, 0, 0, 1, 0, 1};
    std::copy(u, u + 6, met.col(p));
    m.lpoib[p - 1] = 0;
    m.colpoi[p - 1] = 0;
    m.lpoin[p - 1] = p;
  }
  // A missing metric for the inserted points leaves them the unit metric.
  std::vector<int> own(static_cast<std::size_t>(n));
  for (int64_t k = 0; k < n; ++k) own[std::size_t(k)] = int(k + 1);
  int status = 0;
  gmfreadmetname2_(base, &m, int(n), Vec1<const int>(own.data()), Cols<double>(m.usrmet1 + 6 * std::size_t(first - 1), 6),
                   status);
}

}  // namespace

void vardoa_readfields(Parser* opt, msh* mesh, const double box[6], ChronoRecord* timer, bool arrays, int threads) {
  Parser& o = *opt;
  msh& m = *mesh;
  // No road of this build reads a distance field: a run that went on would not be the one asked for.
  if (o.dist) {
    std::printf("  ## ERROR: VARDO.A: -dist %s : NO ROAD OF THIS BUILD READS A DISTANCE FILE \n", o.dist);
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
  if (!o.met) {
    vardoa_setmetric1(&o, &m, box, m.npoin, m.usrmet1);
  } else {
    vardoa_readInputMetric(o.met, &m, m.npoin, Vec1<const int>(m.lpoin), Cols<double>(m.usrmet1, 6), threads);
  }
  if (o.metFrom) {
    int32_t ierr = 0;
    am_itpmet_(o.metFrom, m.nopt, m.iopt, m.dopt, m.npoin, m.coord, m.nelem, m.intmat, m.usrmet1, m.usrmet3, m.nwmax,
               m.ledg3, ierr);
    // The user named a background: a run without its metric would adapt to another one.
    if (ierr != 0) vardoa_ioerror_();
  }
  vardoa_setmetric0(&o, box, m.npoin, m.usrmet2);
  if (o.anisotropic == 0) {
    aniso2iso_(m.npoin, Cols<double>(m.usrmet1, 6));
    aniso2iso_(m.npoin, Cols<double>(m.usrmet2, 6));
  }
  if (!arrays) vardoa_ReadSol(&o, &m);
  am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, o.kernelOption1);
  vardoa_Parser2Opt(kernel_option_fields(o), m.nsolfld, m.nopt, m.iopt, m.dopt);
  if (o.bl != 0) at(m.iopt, Iopt::boundary_layer_mode) = 3;
  // The metric hooks come only from the library the command line names, opened by the path given.
  // It is loaded once here, as each hook loads it: a library that does not load (a file that is
  // missing, no regular file or no library) would leave the run without the hooks asked for.
  m.hooks = o.hooks != nullptr ? o.hooks : "";
  if (!m.hooks.empty()) {
    std::string why;
    void* lib = user_library_open(user_library_path(m.hooks), why);
    if (lib == nullptr) {
      std::printf("  ## ERROR: VARDO.A: METRIC HOOK LIBRARY %s (-metric-hooks) CANNOT BE READ: %s \n", m.hooks.c_str(),
                  why.c_str());
      vardoa_ioerror_();
    }
    dlclose(lib);
  }
  if (!arrays) vardoa_checkitp(o.itp);
  chrono(2, timer);
  if (o.verbosity > 0) {
    std::printf("  -- Time for IOs :");
    printChrono(timer);
    std::printf("\n");
  }
  vardoa_readsource(o.source, &m);
  vardoa_loadsourcelibs(o.source, &m);
  // A mesh given in arrays has no input name: the road is for a mesh read from a file.
  if (o.prepro == 1) vardoa_Prepo(&o, arrays ? nullptr : o.in, &m);
  vardoa_iniBakVol(&o, &m, nullptr);
  if (arrays) {
    // No direction field for a mesh given in arrays.
  } else if (o.dir) {
    vardoa_readInputDirection(o.dir, m.npoin, Vec1<const int>(m.lpoin), Cols<double>(m.dirbk, 6));
  } else if (o.dirFun >= 1 && o.dirFun <= 3) {
    Cols<const double> x(m.coord, 3);
    Cols<double> d(m.dirbk, 6);
    for (int32_t p = 1; p <= m.npoin; ++p) direction_of(o.dirFun, x(1, p), x(2, p), d.col(p));
  }
  std::printf("\n  -- Method for geometrical projection\n");
  vardoa_openCAD(o.cad, &m);
  cad_dropfaceridges(o, m);
  cad_namelines(o, m);
  cad_checkreferences(o, m);
  if (o.insert && !arrays) insert_points(o, m);
}
