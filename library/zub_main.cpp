// The preprocessing driver of the library edition and its steps: the metric preprocessing of one
// mesh, full compaction, density normalisation, the localisation of a front mesh's boundary on a
// back mesh with the distances written, and a boundary-point octree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_options.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_findbkfull.hpp"
#include "kernel/locate/am_octwrap.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_blcolor.hpp"
#include "metric/am_fields.hpp"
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

// The unique edges of the mesh, with as much room again behind them for the edges that the metric
// of the solution fields adds (those of the tetrahedra whose Hessians are discarded).
struct EdgeList {
  std::vector<int> edges;
  int nedge = 0, medge = 0;
  bool built = false;
};

bool build_edges(msh& m, EdgeList& e) {
  if (e.built) return true;
  const int base = 6 * std::max(m.nelem, 0) + 3 * std::max(m.nface, 0) + 1;
  e.medge = 2 * base;
  e.edges.assign(2 * std::size_t(e.medge), 0);
  std::vector<int> lelem(std::size_t(base) + 1), head(std::size_t(m.npoin) + 1);
  int ierr = 0;
  getedge3_elf_(m.npoin, m.nface, m.nelem, base, e.nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
                Cols<int>(e.edges.data(), 2), Vec1<int>(lelem.data()), Vec1<int>(head.data()), ierr);
  e.built = ierr == 0;
  return e.built;
}

// Grades the metric `usrmet1` over the edges of the mesh with `hgrad`, law 1.
void grade(const Parser& o, msh& m, EdgeList& e) {
  if (!build_edges(m, e)) return;
  std::vector<int> stamps(std::size_t(m.npoin) + 1, 0);
  int maxpass = 100;
  gradation3_tp_(0, Vec1<const int>(m.iopt), 3, m.npoin, e.nedge, o.hgrad, 1, maxpass, 0.05,
                 Cols<const double>(m.coord, 3), Cols<int>(e.edges.data(), 2), Cols<double>(m.usrmet1, 6),
                 Vec1<int>(stamps.data()));
}

// The metric `usrmet1` (a valid metric on entry) intersected with the metric of every solution
// field of the record, each a raw component with its reference, under the per-field options.
// False when the record carries no solution.
bool solution_metric(const Parser& o, msh& m, EdgeList& e) {
  if (!m.solval || m.nsolfld < 1 || m.solsiz[2] < 1) {
    std::printf("  ## ERROR: ZUB_PREPROCESSING: THE MESH RECORD CARRIES NO SOLUTION FIELD \n");
    return false;
  }
  if (!build_edges(m, e)) return false;
  const std::size_t room = std::size_t(std::max(m.npmax, std::max(m.npoin, 1)));
  std::vector<double> hes(6 * room, 0.0), grad(3 * room, 0.0), fmet(6 * room, 0.0), grad2(3 * room, 0.0),
      hes2(6 * room, 0.0), field(room, 0.0), dist(room, 0.0);
  std::vector<int> face(room, 0);
  RefBook book;
  std::vector<int> tagvol;
  int nblend = 0;
  vardoa_domainswitches(o, m, book, tagvol, nblend);
  FieldsMesh fm = am_fieldsview(m, dist.data(), face.data());
  fm.nedge = e.nedge;
  fm.medge = e.medge;
  fm.edges = Cols<int>(e.edges.data(), 2);
  std::vector<int> codes(std::size_t(m.nsolfld));
  for (int k = 1; k <= m.nsolfld; ++k) codes[std::size_t(k - 1)] = m.solvar ? m.solvar[k - 1] : -k;
  FieldsSolution fs;
  fs.ncomp = m.solsiz[2];
  fs.sol = Cols<const double>(m.solval, m.solsiz[2]);
  fs.nsol = m.nsolfld;
  fs.code = codes.data();
  fs.ref = m.solnrm;
  FieldsArrays out;
  out.field = Vec1<double>(field.data());
  out.grad = Cols<double>(grad.data(), 3);
  out.hes = Cols<double>(hes.data(), 6);
  out.fmet = Cols<double>(fmet.data(), 6);
  out.grad2 = Cols<double>(grad2.data(), 3);
  out.hes2 = Cols<double>(hes2.data(), 6);
  am_fields2met_(&book, Vec1<const int>(m.iopt), Vec1<const double>(m.dopt), fm, fs, Cols<double>(m.usrmet1, 6), out);
  return true;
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

// The ridge edges of the edge table numbered into lines, with room for half of nwmax rows.
// False when they do not fit (the listing said so).
bool reference_lines(msh& m) {
  const int medge = std::max(m.nwmax / 2, 1);
  const std::size_t n = std::size_t(medge);
  std::vector<int> rows(4 * n), marks(n), refs(n), types(n);
  SurfMesh sm = surf_mesh_of(m);
  int nedge = 0, ierr = 0;
  zub_setrefline_(sm, m.npoin, 0, medge, nedge, Cols<const int>(m.bconi, 6), Vec1<const int>(m.lpoib),
                  Cols<int>(rows.data(), 4), Vec1<int>(marks.data()), Vec1<int>(refs.data()), Vec1<int>(types.data()),
                  ierr);
  return ierr == 0;
}

// Steps 2 to 5 of the preprocessing; 0 when a step this build does not carry was asked, or the
// solution it names is not in the record.
int preprocess(const Parser& o, msh& m, int& changed) {
  changed = 0;
  if (o.setRefLine == 1) {
    if (!reference_lines(m)) return 0;
    changed = 1;
  }
  if (o.blPrepro > 0) {
    colour_layers(o.blPrepro, m);
    changed = 1;
  }
  EdgeList edges;
  if (o.sol) {
    if (o.lpNorm < 1 || (o.complexity < 0 && o.err < 0)) {
      std::printf("  ## ERROR:  A SOLUTION IS PROVIDED WITH NO ERROR ESTIMATE \n");
      std::printf("  RUN vardo.a with -p -c or -p -err options provided ==> only exports the solution file \n");
    }
    am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, o.kernelOption1);
    vardoa_Parser2Opt(o, m, m.nopt, m.iopt, m.dopt);
    if (!solution_metric(o, m, edges)) return 0;
  }
  if (o.hgrad > 1.0) {
    if (!o.sol) {
      am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, o.kernelOption1);
      vardoa_Parser2Opt(o, m, m.nopt, m.iopt, m.dopt);
    }
    grade(o, m, edges);
  }
  return 1;
}

// The line edges of the mesh's global edge table (room for half of its nwmax): rows of four (the
// two vertices, then the edge continuing the line at each end) and a reference each.
struct LineEdges {
  std::vector<int> edges, refs;
  int n = 0;
};
LineEdges line_edges(msh& m) {
  const int room = std::max(m.nwmax / 2, 1);
  LineEdges l;
  l.edges.assign(4 * std::size_t(room), 0);
  l.refs.assign(std::size_t(room), 0);
  std::vector<int> types(static_cast<std::size_t>(room));
  int ierr = 0;
  glogetdlines_(&m, m.npoin, room, l.n, l.edges.data(), l.refs.data(), types.data(), ierr);
  return l;
}

// The back mesh's lines as the line walks read them: the edge rows of `l`, the vertex-to-edge
// lists, a copy of the boundary-point rows (their line-edge counts filled here) and the edge stamps.
struct BackLineSet {
  std::vector<int> bboni, hp2ed, lp2ed, emark;
  BackLines lines;
};
void back_lines(msh& back, const LineEdges& l, BackLineSet& s) {
  const std::size_t ne = std::size_t(l.n);
  s.bboni.assign(back.bconi, back.bconi + 6 * std::size_t(std::max(back.nbpoi, 0)));
  s.bboni.resize(std::max<std::size_t>(s.bboni.size(), 6), 0);
  s.hp2ed.assign(std::size_t(back.npoin) + 1, 0);
  s.lp2ed.assign(2 * ne + 2, 0);
  if (l.n > 0)
    setlp2edge_(back.npoin, back.nbpoi, l.n, Vec1<const int>(back.lpoib), Cols<int>(s.bboni.data(), 6),
                Cols<const int>(l.edges.data(), 4), int(s.lp2ed.size()), Vec1<int>(s.hp2ed.data()),
                Vec1<int>(s.lp2ed.data()));
  s.emark.assign(std::max<std::size_t>(ne, 1), 0);
  BackLines& b = s.lines;
  b.npoin = back.npoin;
  b.nedge = l.n;
  b.coorb = Cols<const double>(back.coord, 3);
  b.bboni = Cols<const int>(s.bboni.data(), 6);
  b.lpobb = Vec1<const int>(back.lpoib);
  b.inpoeb = Cols<const int>(l.edges.data(), 4);
  b.ledgb = Vec1<const int>(l.refs.data());
  b.hp2ed = Vec1<const int>(s.hp2ed.data());
  b.lp2ed = Vec1<const int>(s.lp2ed.data());
}

// From step 2 of zub_localize on.
void localize(msh& front, msh& back, int* seeds, int& ierr) {
  ierr = 0;
  const LineEdges fl = line_edges(front), bl = line_edges(back);
  std::printf("  number of edge front %d back %d \n", fl.n, bl.n);
  std::fill_n(seeds, front.npoin, 0);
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
  // Line points on the back lines, restricted to their own line. Their edges and distances are
  // the line run's own: the array and the distances handed back are those of the surface run,
  // which every boundary point reaches (one array cannot hold edges and triangles at once).
  if (fl.n > 0 && bl.n > 0) {
    BackLineSet lines;
    back_lines(back, bl, lines);
    std::vector<int> edgeSeeds(std::size_t(front.npoin) + 1, 0);
    std::vector<double> edgeDist(std::size_t(front.npoin) + 1, 0.0);
    FullLocation lr = r;
    lr.seeds = Vec1<int>(edgeSeeds.data());
    lr.dist = Vec1<double>(edgeDist.data());
    StampCounter edgeCounter(0);
    edgeCounter.attach(lines.emark.data(), &lines.lines.nedge);
    am_findbkfullefr_(1, 0, f, fl.n, Cols<const int>(fl.edges.data(), 4), lines.lines, edgeCounter,
                      Vec1<int>(lines.emark.data()), lr, ierr);
  }
  // Surface points on the back surface.
  const std::vector<double> rface = fullfacenormals_(back.nface, Cols<const double>(back.coord, 3), Cols<const int>(back.bface, 4));
  LocSurface s;
  s.npoin = back.npoin;
  s.nface = back.nface;
  s.coord = Cols<const double>(back.coord, 3);
  s.faces = Cols<const int>(back.bface, 4);
  s.lfasu = Vec1<const int>(back.lfasu);
  s.fsufa = Cols<const int>(back.fsufa, 4);
  s.rface = Cols<const double>(rface.data(), 3);
  am_findbkfullsrf_(0, f, s, Vec1<int>(bstamp.data()), counter, r, Vec1<int>(copy.data()), ierr);
  gmfwrtmshgeo_(&front, "dist.meshb", 3, front.npoin, front.nelem, front.nface, Cols<const double>(front.coord, 3),
                Cols<const int>(front.intmat, 4), Cols<const int>(front.bface, 4), Vec1<const int>(front.lfasu),
                front.nbpoi, Cols<const int>(front.bconi, 6));
  gmfwrtsol_("dist.solb", 3, 1, front.npoin, Cols<const double>(front.dispw, 1));
}

// One adaptation pass on a mesh already read and localised on `bak`: the input written as
// "imet.solb" and "imet.meshb" from verbosity 3 on, the quality summary, unit-length remeshing of the surface and the
// volume in one call, then the volume optimisation.
void adapt(const Parser& o, msh& m, BackMsh& bak) {
  am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, o.kernelOption1);
  vardoa_Parser2Opt(o, m, m.nopt, m.iopt, m.dopt);
  std::fflush(stdout);
  // the input of the pass is a debug dump: written from verbosity 3 on
  if (o.verbosity >= 3) {
    if (!gmfwrtmet_("imet.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten("imet.solb");
    if (!gmfwrtmshgeo_(&m, "imet.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                       Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                       Cols<const int>(m.bconi, 6)))
      gmf_debug_unwritten("imet.meshb");
  }
  double volmin = 0, volmax = 0, quamin = 0, quamax = 0, airmin = 0, airmax = 0, qfmin = 0, qfmax = 0;
  am_quality_(1, Vec1<const int>(m.iopt), m.nelem, m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.intmat, 4),
              Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
              Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6), Vec1<double>(m.velem),
              Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1), Vec1<double>(m.hface2), volmin,
              volmax, quamin, quamax, airmin, airmax, qfmin, qfmax);
  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
  const Vec1<double> dopt(m.dopt);
  if (!(at(dopt, Dopt::height_target2) > 0)) at(dopt, Dopt::height_target2) = htar * htar;
  vardoa_kernelview(m);
  AdaptSetup setup;
  vardoa_adaptsetup(o, m, bak, setup);
  int status = 0;
  am_unitmsh_(m, 0, 1, setup.run, status);
  bak.stampb = setup.counter.value;
  int strategy = 0;
  am_getvolswapstra_(0, m.iopt, m.dopt, strategy);
  OptimStats stats;
  am_optimvol_(m, setup.run.ndom, setup.run.tagvol, stats, setup.run.book);
  std::fflush(stdout);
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

int zub_gensurfacemesh(msh* mesh, int* status, int* memflag) {
  if (!mesh) return 0;
  std::printf(" calling genmesh2d nsurf = %d \n", mesh->nsurf);
  int st = 0, mem = 0;
  am_mshgenfr_(*mesh, 0, st, mem);
  if (status) *status = st;
  if (memflag) *memflag = mem;
  return st == 0 ? 1 : 0;
}

int zub_adap(Parser* opt, msh* mesh, BackMsh* bak) {
  if (!opt || !mesh || !bak) return 0;
  adapt(*opt, *mesh, *bak);
  return 1;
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
