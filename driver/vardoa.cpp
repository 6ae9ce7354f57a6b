#include "driver/vardoa.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/am_main.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_sizing.hpp"
#include "driver/vardoa_read.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"
#include "support/fatal.hpp"

namespace {

// The option record is released on every way out of the run.
struct ParserGuard {
  Parser* p;
  ~ParserGuard() { vardoa_FreeParser(p); }
};
struct BackGuard {
  BackMsh* b;
  PointOctree* o;
  ~BackGuard() {
    vardoa_FreeOctree(o);
    vardoa_FreeBackMsh(b);
  }
};

}  // namespace

void vardoa_run(Parser opt, AdaptEntry entry) {
  ParserGuard pg{&opt};
  // The record is large (its fields, not its arrays): it lives on the heap.
  auto mesh = std::make_unique<msh>();
  msh& m = *mesh;
  vardoa_sizeAndRead(opt, m, 0, nullptr);
  vardoa_runread(opt, m, entry);
}

void vardoa_runread(Parser& opt, msh& m, AdaptEntry entry) {
  // the outputs the stages commit (the curved mesh of the curved road) are named with the result,
  // once it is written: a result that fails leaves none of them
  HeldRunOutputs held;
  BackMsh bak;
  PointOctree octree;
  BackGuard bg{&bak, &octree};
  vardoa_IniBackMsh(&bak);
  vardoa_ReadBackMsh(&opt, &bak, &m);
  vardoa_locateBak(0, &opt, &octree, &m, &bak);
  std::fflush(stdout);
  if (!opt.in) return;
  am_main_(m, opt, 1, opt.in, bak, entry);
  std::fflush(stdout);
  ChronoRecord writing;
  initTime(&writing);
  chrono(1, &writing);
  vardoa_iopost(opt.out, opt.itp, &m, vardoa_outputmade(opt));
  if (!held.commit()) {
    std::printf("  ## ERROR: VARDOA: AN OUTPUT FILE OF THE RUN COULD NOT BE WRITTEN \n");
    vardoa_outputerror_();
  }
  chrono(2, &writing);
  if (opt.verbosity > 0) {
    std::printf("  -- Time for writing :");
    printChrono(&writing);
    std::printf("\n");
  }
  // A stage that stopped for lack of room left a mesh that is written but not finished: the run
  // does not end as a success.
  if (m.incomplete != 0) {
    std::printf("  ## ERROR: VARDO.A: THE RESULT IS INCOMPLETE: A STAGE STOPPED FOR LACK OF MEMORY \n");
    std::fflush(stdout);
    vardoa_memoryexit_();
  }
  std::fflush(stdout);
}

bool vardoa_probeCounts(const std::string& path, MeshFileCounts& c, ProbedMesh& probed) {
  if (!vardoa_probeMesh(path, probed)) return false;
  const int64_t h = probed.h;
  c.dim = probed.dim;
  c.vertices = GmfStatKwd(h, GmfVertices);
  c.tetrahedra = GmfStatKwd(h, GmfTetrahedra);
  c.triangles = GmfStatKwd(h, GmfTriangles) + 9 * GmfStatKwd(h, GmfTrianglesP3);
  return true;
}

void vardoa_sizeAndRead(Parser& opt, msh& m, int nref, const int* refs, int threads) {
  MeshSizing sizing;
  sizing.imem = opt.imem;
  sizing.gmem = opt.gmem;
  sizing.fitMemory = opt.fitMemory;
  sizing.verbosity = opt.verbosity;
  ProbedMesh probed;
  const MeshInputCounts in = vardoa_sizingInput(opt.in, opt.cad, opt.gen, [&](const std::string& path, MeshFileCounts& c) {
    return vardoa_probeCounts(path, c, probed);
  });
  // An input mesh that does not open (missing, or invalid as its line said) ends the run here, with
  // the file code, before memory is sized and reserved for a mesh that cannot be read.
  if (opt.in && !probed.h) {
    std::fflush(stdout);
    vardoa_ioerror_();
  }
  vardoa_IniMesh(&sizing, in, &m);
  opt.imem = sizing.imem;
  vardoa_ReadMesh(&opt, &m, nref, refs, &probed, threads);
}
