// The preprocessing driver of the library edition and its steps: the metric preprocessing of one
// mesh, full compaction, density normalisation, the localisation of a front mesh's boundary on a
// back mesh with the distances written, and a boundary-point octree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_options.hpp"
#include "kernel/locate/am_findbkfull.hpp"
#include "kernel/locate/am_octwrap.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_blcolor.hpp"
#include "metric/am_gradation.hpp"
#include "metric/am_metric_dens.hpp"
#include "support/cols.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_hash.hpp"

namespace {

void banner(const char* middle) {
  std::printf("\033[1;30m----------------------------------------------------- \n");
  std::printf("%s\n", middle);
  std::printf("-----------------------------------------------------\033[0m \n");
}

// Grades the metric `usrmet1` over the edges of the mesh with `hgrad`, law 1.
void grade(const Parser& o, msh& m) {
  const int medge = 6 * std::max(m.nelem, 0) + 3 * std::max(m.nface, 0) + 1;
  std::vector<int> edges(2 * std::size_t(medge)), lelem(std::size_t(medge) + 1), head(std::size_t(m.npoin) + 1);
  int nedge = 0, ierr = 0;
  getedge3_elf_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
                Cols<int>(edges.data(), 2), Vec1<int>(lelem.data()), Vec1<int>(head.data()), ierr);
  if (ierr != 0) return;
  std::vector<int> stamps(std::size_t(m.npoin) + 1, 0);
  int maxpass = 100;
  gradation3_tp_(0, Vec1<const int>(m.iopt), 3, m.npoin, nedge, o.hgrad, 1, maxpass, 0.05, Cols<const double>(m.coord, 3),
                 Cols<int>(edges.data(), 2), Cols<double>(m.usrmet1, 6), Vec1<int>(stamps.data()));
}

// The first `nlev` layers of tetrahedra off the boundary-layer surfaces become domains of their
// own; the record's domain count and domain references follow the new numbers.
void colour_layers(int nlev, msh& m) {
  if (m.nelem <= 0 || !m.coltet || !m.intmat) return;
  // The wall layer takes the last domain's number, so a record without domains counts one.
  const int ndom = std::max(m.ndom, 1);
  RefBook book;
  book.nelem = m.nelem;
  book.coltet = m.coltet;
  book.ndom = ndom;
  // No level reaches the vertex count, so no more new domains than vertices.
  book.mdom = ndom + std::min(nlev, std::max(m.npoin, 1));
  book.domtab.assign(2 * std::size_t(book.mdom), 0);
  for (int d = 1; d <= ndom && m.domap && d <= m.ndomap; ++d) book.domtab[2 * std::size_t(d - 1)] = m.domap[d - 1];
  const int nsurf = m.bsurf ? std::max(m.nsurf, 0) : 0;
  const int medge = 6 * m.nelem + 3 * std::max(m.nface, 0) + 1;
  std::vector<int> stag(std::size_t(std::max(nsurf, 1))), ledge(2 * std::size_t(medge)),
      work1(std::size_t(m.npoin) + 1), work2(std::size_t(m.npoin) + 1);
  zub_colorblmesh_(nlev, &book, m.npoin, m.nelem, m.nface, Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4),
                   Vec1<const int>(m.lfasu), nsurf, Cols<const int>(m.bsurf, 4), Vec1<int>(stag.data()), ndom, medge,
                   ledge.data(), Vec1<int>(work1.data()), Vec1<int>(work2.data()), Vec1<int>(m.coltet));
  m.ndom = book.ndom;
  // A record that keeps the input reference of each domain gets those of the new domains.
  if (!m.domap) return;
  if (book.ndom > m.ndomap) {
    int32_t* grown = static_cast<int32_t*>(std::calloc(std::size_t(book.ndom), sizeof(int32_t)));
    vardoa_checkAlloc("domap", grown);
    std::copy_n(m.domap, m.ndomap, grown);
    std::free(m.domap);
    m.domap = grown;
  }
  for (int d = 1; d <= book.ndom; ++d) m.domap[d - 1] = book.domtab[2 * std::size_t(d - 1)];
  m.ndomap = book.ndom;
}

// Steps 2 to 5 of the preprocessing; 0 when a step this build does not carry was asked.
int preprocess(const Parser& o, msh& m, int& changed) {
  changed = 0;
  if (o.setRefLine == 1) {
    std::printf("  ## ERROR: ZUB_PREPROCESSING: THE REFERENCE LINES (ZUB_SETREFLINE_) ARE NOT AVAILABLE IN THIS BUILD \n");
    return 0;
  }
  if (o.blPrepro > 0) {
    colour_layers(o.blPrepro, m);
    changed = 1;
  }
  if (o.sol) {
    if (o.lpNorm < 1 || (o.complexity < 0 && o.err < 0)) {
      std::printf("  ## ERROR:  A SOLUTION IS PROVIDED WITH NO ERROR ESTIMATE \n");
      std::printf("  RUN vardo.a with -p -c or -p -err options provided ==> only exports the solution file \n");
    }
    std::printf("  ## ERROR: ZUB_PREPROCESSING: THE METRIC FROM SOLUTION FIELDS IS NOT AVAILABLE IN THIS BUILD \n");
    return 0;
  }
  if (o.hgrad > 1.0) {
    am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, o.kernelOption1);
    vardoa_Parser2Opt(o, m, m.nopt, m.iopt, m.dopt);
    grade(o, m);
  }
  return 1;
}

int line_edges(msh& m) {
  const int room = std::max(m.nwmax / 2, 1);
  std::vector<int> edges(2 * std::size_t(room));
  std::vector<int> refs(static_cast<std::size_t>(room));
  std::vector<int> types(static_cast<std::size_t>(room));
  int n = 0, ierr = 0;
  glogetdlines_(&m, m.npoin, room, n, edges.data(), refs.data(), types.data(), ierr);
  return n;
}

// From step 2 of zub_localize on.
void localize(msh& front, msh& back, int* seeds, int& ierr) {
  ierr = 0;
  std::printf("  number of edge front %d back %d \n", line_edges(front), line_edges(back));
  std::fill_n(seeds, front.npoin, 0);
  // Surface points on the back surface (line points are located with them, on its triangles).
  const std::vector<double> rface = fullfacenormals_(back.nface, Cols<const double>(back.coord, 3), Cols<const int>(back.bface, 4));
  LocSurface s;
  s.npoin = back.npoin;
  s.nface = back.nface;
  s.coord = Cols<const double>(back.coord, 3);
  s.faces = Cols<const int>(back.bface, 4);
  s.lfasu = Vec1<const int>(back.lfasu);
  s.fsufa = Cols<const int>(back.fsufa, 4);
  s.rface = Cols<const double>(rface.data(), 3);
  FullSurfaceMesh f;
  f.np = front.npoin, f.nbpoi = front.nbpoi, f.nface = front.nface;
  f.coord = Cols<const double>(front.coord, 3);
  f.bconi = Cols<const int>(front.bconi, 6);
  f.bconr = Cols<const double>(front.bconr, 5);
  f.lpoib = Vec1<const int>(front.lpoib);
  f.bface = Cols<const int>(front.bface, 4);
  std::vector<int> qstamp(std::size_t(front.npoin) + 1), queue(std::size_t(front.npoin) + 1), copy(std::size_t(front.npoin) + 1),
      bstamp(std::size_t(std::max(back.nface, 1)) + 1, 0);
  FullLocation r;
  r.seeds = Vec1<int>(seeds);
  r.dist = Vec1<double>(front.dispw);
  r.btri = Vec1<int>(copy.data());
  r.qstamp = Vec1<int>(qstamp.data());
  r.queue = Vec1<int>(queue.data());
  r.mstack = front.npoin;
  StampCounter counter(0);
  counter.attach(bstamp.data(), &back.nface);
  am_findbkfullsrf_(0, f, s, Vec1<int>(bstamp.data()), counter, r, Vec1<int>(copy.data()), ierr);
  gmfwrtmshgeo_(&front, "dist.meshb", 3, front.npoin, front.nelem, front.nface, Cols<const double>(front.coord, 3),
                Cols<const int>(front.intmat, 4), Cols<const int>(front.bface, 4), Vec1<const int>(front.lfasu),
                front.nbpoi, Cols<const int>(front.bconi, 6));
  gmfwrtsol_("dist.solb", 3, 1, front.npoin, Cols<const double>(front.dispw, 1));
}

}  // namespace

int zub_preprocessing(Parser* opt, msh* mesh, int* changed) {
  if (!opt || !mesh || !changed) return 0;
  return preprocess(*opt, *mesh, *changed);
}

int zub_compressmesh(msh* mesh) {
  if (!mesh) return 0;
  am_cmpmshrec_(*mesh);
  return 1;
}

int zub_gensurfacemesh(msh* mesh, int*, int*) {
  if (!mesh) return 0;
  std::printf(" calling genmesh2d nsurf = %d \n", mesh->nsurf);
  std::printf("  ## ERROR: ZUB_GENSURFACEMESH: THE FRONTAL GENERATOR (AM_MSHGENFR_) IS NOT AVAILABLE IN THIS BUILD \n");
  return 0;
}

int zub_normalizedensisty(msh* mesh, double target, double* met) {
  if (!mesh || !met || !(target > 0)) return 0;
  msh& m = *mesh;
  am_normalizemetdens_(Cols<const double>(m.coord, 3), m.npoin, m.nelem, m.nface, Cols<const int>(m.intmat, 4),
                       Cols<const int>(m.bface, 4), Cols<double>(met, 6), target);
  return 1;
}

int zub_localize(msh* front, msh* back, const void* third, int* seeds, int* ierr) {
  if (!front || !back || !third || !seeds || !ierr) return 0;
  localize(*front, *back, seeds, *ierr);
  return 1;
}

int zub_localizebdry(const void*, msh* mesh) {
  if (!mesh) return 1;
  msh& m = *mesh;
  std::vector<double> x(3 * std::size_t(std::max(m.nbpoi, 1)));
  for (int b = 1; b <= m.nbpoi; ++b) {
    const double* p = m.coord + 3 * std::size_t(m.bconi[6 * std::size_t(b - 1)] - 1);
    std::copy(p, p + 3, &x[3 * std::size_t(b - 1)]);
  }
  // The octree only shows that the boundary points can be indexed: nothing keeps it.
  int64_t handle = 0;
  oct_pointoctree_(handle, m.nbpoi, x.data());
  oct_freeoctree_(&handle);
  return 1;
}

int zub_main(Parser* opt) {
  if (!opt) return 1;
  if (!opt->back) {
    std::printf(" ****** end of zub_mesh \n");
    return 1;
  }
  auto backMesh = std::make_unique<msh>();
  auto frontMesh = std::make_unique<msh>();
  ParserRecord backOpt, frontOpt;
  banner("---------------- \033[36mBACK MESH PREPROCESSING \033[1;30m------------ ");
  vardoa_CopyParser(&backOpt.p, opt);
  vardoa_replaceBlock(backOpt.p.in, vardoa_copyText(opt->back));
  vardoa_releaseBlock(backOpt.p.back);
  backOpt.p.fitMemory = 1;
  backOpt.p.verbosity = 1;
  vardoa_sizeAndRead(backOpt.p, *backMesh, 0, nullptr);
  int changed = 0;
  preprocess(*opt, *backMesh, changed);
  if (opt->complexity >= 1)
    zub_normalizedensisty(backMesh.get(), opt->complexity, backMesh->usrmet1);
  else if (opt->cmax >= 1)
    zub_normalizedensisty(backMesh.get(), opt->cmax, backMesh->usrmet1);
  banner("------------- \033[36m END BACK MESH PREPROCESSING \033[1;30m---------- ");
  vardoa_CopyParser(&frontOpt.p, opt);
  vardoa_releaseBlock(frontOpt.p.back);
  vardoa_releaseBlock(frontOpt.p.met);
  vardoa_releaseBlock(frontOpt.p.sol);
  banner("--------------- \033[36mFRONT MESH PREPROCESSING \033[1;30m------------ ");
  vardoa_sizeAndRead(frontOpt.p, *frontMesh, 0, nullptr);
  vardoa_iniBakVol(&frontOpt.p, frontMesh.get(), backMesh.get());
  if (frontMesh->gerbk && frontMesh->ledg3) {
    int ierr = 0;
    localize(*frontMesh, *backMesh, frontMesh->gerbk, ierr);
  }
  banner("------------- \033[36m END FRONT MESH PREPROCESSING \033[1;30m--------- ");
  std::printf(" ****** end of zub_mesh \n");
  return 1;
}
