// The operations on a handle whose data structure is built (smoothing, adaptation, interpolation,
// writing), the run of the serial road on a mesh in memory, and the services on plain arrays.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_options.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sol.hpp"
#include "include/vardoa.h"
#include "kernel/adapt/am_inibak.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/optim/am_optimsrf.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/optim/am_srfpass.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_gradation.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// The owned arrays of a background record, released on every way out.
struct BackRecord {
  BackMsh b;
  PointOctree octree;
  BackRecord() { vardoa_IniBackMsh(&b); }
  ~BackRecord() {
    vardoa_FreeOctree(&octree);
    vardoa_FreeBackMsh(&b);
  }
};

// The steps shared by the two smoothings: the string's options into the kernel arrays (through
// `apply`), the validity check, the mesh as its own background and the height target.
int prepare_smoothing(ZubHandle& h, const char* call, const char* options, std::initializer_list<const char*> files,
                      const std::function<void(const Parser&)>& apply) {
  if (const int code = zub_ready(h)) return code;
  msh& m = h.mesh;
  ParserRecord a;
  if (options) {
    std::optional<ParserRecord> b;
    if (!zub_parse(b, options, call, files)) return int(ZUB_ERROR_ARGUMENT);
    vardoa_Parser2Opt(b->p, m, m.nopt, m.iopt, m.dopt);
    apply(b->p);
  } else {
    apply(h.options);
  }
  if (zub_quality(m) == 4) return 4;
  vardoa_iniBakVol(&a.p, &m, nullptr);
  int status = 0;
  am_inibak_(m, status);
  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
  if (!(at(m.dopt, Dopt::height_target2) > 0)) at(m.dopt, Dopt::height_target2) = htar * htar;
  return 0;
}

// Runs an operation that changes the handle's mesh: the tetrahedra carry their references again
// afterwards, whatever the end, and the next operation builds the data structure again.
int changing(ZubHandle& h, const std::function<int()>& body) {
  const int code = zub_guarded(body, 0, zub_logfatal);
  zub_toreferences(h);
  h.stale = true;
  return zub_handlecode(code);
}

// The domains of the handle's book, renumbered from a string's domain lists; a reference of its
// lists the mesh does not carry ends the call with the usage code, as the adaptation ends it.
void renumber_domains(ZubHandle& h, const Parser& p) {
  zub_todomains(h, p);
  vardoa_checkreferences(h.mesh, vardoa_askedrefs(p));
}

std::vector<int> domain_tags(const ZubHandle& h) {
  std::vector<int> tags(std::size_t(std::max(h.mesh.ndom, 1)) + 1, 1);
  for (std::size_t d = 0; d < h.book.tagvol.size() && d < tags.size(); ++d) tags[d] = h.book.tagvol[d];
  return tags;
}

bool file_exists(const std::string& name) {
  std::FILE* f = vardoa_openread(name.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The services on plain arrays have no log of their own: a fatal end inside them returns its code
// without the program's closing lines.
void silent(int) {}

// Rows of `per` vertex numbers (stride 4, or 2 for edges) all within 1..nvertices; with `skip`, a
// row whose first number is not positive is not looked at.
bool rows_in_range(const int* rows, int n, int per, int nvertices, bool skip) {
  if (!rows) return true;
  const std::size_t stride = per == 2 ? 2 : 4;
  for (int r = 0; r < n; ++r) {
    const int* v = rows + stride * std::size_t(r);
    if (skip && v[0] <= 0) continue;
    for (int k = 0; k < per; ++k)
      if (v[k] < 1 || v[k] > nvertices) return false;
  }
  return true;
}

bool all_spd(int n, const double* met) {
  for (int i = 0; i < n; ++i)
    if (!zub_spd(met + 6 * std::size_t(i))) return false;
  return true;
}

}  // namespace

void vardoa_runarray(msh* mesh, Parser opt) {
  struct Owned {
    Parser& p;
    ~Owned() { vardoa_FreeParser(&p); }
  } owned{opt};
  if (!mesh) return;
  BackRecord back;
  vardoa_ReadBackMsh(&opt, &back.b, mesh);
  vardoa_locateBak(0, &opt, &back.octree, mesh, &back.b);
  std::fflush(stdout);
  if (!opt.in) opt.in = vardoa_copyText("tmp");
  if (!opt.out) opt.out = vardoa_copyText("tmp.o");
  am_main_(*mesh, opt, 1, opt.in, back.b);
  std::fflush(stdout);
  // A stage that stopped for lack of room left a mesh that is not finished: not a success.
  if (mesh->incomplete != 0) {
    std::printf("  ## ERROR: VARDO.A: THE RESULT IS INCOMPLETE: A STAGE STOPPED FOR LACK OF MEMORY \n");
    vardoa_memoryexit_();
  }
}

extern "C" {

int zubi_smoothvolumemesh(ZubHandle* h, const char* options) {
  if (!h || !h->built) return 1;
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  return changing(*h, [&] {
    const int code =
        prepare_smoothing(*h, "zubi_smoothvolumemesh", options, {}, [&](const Parser& p) { renumber_domains(*h, p); });
    if (code != 0) return code;
    msh& m = h->mesh;
    int strategy = 0;
    am_getvolswapstra_(0, m.iopt, m.dopt, strategy);
    const std::vector<int> tags = domain_tags(*h);
    OptimStats stats;
    am_optimvol_(m, m.ndom, Vec1<const int>(tags.data()), stats, &h->book);
    return 0;
  });
}

int zubi_smoothsurfacemesh(ZubHandle* h, const char* options) {
  if (!h || !h->built) return 1;
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  return changing(*h, [&] {
    msh& m = h->mesh;
    // (the surface smoothing projects through a user's plug-in, "-ucad")
    const int code = prepare_smoothing(*h, "zubi_smoothsurfacemesh", options, {"-ucad"}, [&](const Parser& p) {
      renumber_domains(*h, p);
      RefOptions ro = ref_options(p);
      RefBook book;
      zub_updateadapsurf(&ro, &book, std::max(m.nsurf, 1), std::max(m.nline, 1));
      for (int32_t s = 0; s < m.nsurf && std::size_t(s) < book.tagsurf.size(); ++s) m.tagsurf[s] = book.tagsurf[std::size_t(s)];
    });
    if (code != 0) return code;
    Cols<const double> x(m.coord, 3);
    Cols<const int> bf(m.bface, 4);
    Cols<double> nor(m.nrmfa, 3);
    for (int32_t f = 1; f <= m.nface; ++f)
      if (bf(1, f) > 0) gnorfa_(0, x, bf.col(f), nor.col(f));
    std::vector<int> selected(std::size_t(std::max(m.nsurf, 1)) + 1, 1);
    for (int32_t s = 0; s < m.nsurf; ++s) selected[std::size_t(s)] = m.tagsurf[s] != 0 ? 1 : 0;
    const std::vector<int> tags = domain_tags(*h);
    SrfPassWork work(m.nfamax, m.npmax);
    double qstat[20] = {}, estat[20] = {};
    am_optimsrf_(m, Vec1<const int>(selected.data()), Vec1<const int>(tags.data()), work, qstat, 20, estat, 20);
    return 0;
  });
}

int zubi_interpolate(ZubHandle* h, const char* name) {
  if (!h || !name || !h->built) return 1;
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  return zub_guarded([&] {
    if (!file_exists(name) && !file_exists(std::string(name) + ".solb") && !file_exists(std::string(name) + ".sol")) {
      std::printf("  ## ERROR: ZUB API: SOLUTION FILE %s NOT FOUND \n", name);
      return 1;
    }
    // The result is written as "<name>.itp" with the solution's own extension.
    char itp[4096];
    vardoa_itpname(name, itp, sizeof itp);
    const std::string written[2] = {std::string(itp) + ".solb", std::string(itp) + ".sol"};
    for (const std::string& w : written) std::remove(w.c_str());
    vardoa_ItpSolution(name, &h->mesh);
    return file_exists(written[0]) || file_exists(written[1]) ? 0 : 1;
  }, 0, zub_logfatal);
}

int zubi_writemesh(ZubHandle* h, const char* name) {
  if (!h || !name) return 1;
  return zub_guarded([&] {
    const msh& m = h->mesh;
    const bool ok = gmfwrtmsh6_(name, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                                Cols<const int>(m.intmat, 4), Vec1<const int>(m.coltet), Cols<const int>(m.bface, 4),
                                Vec1<const int>(m.lfasu));
    return ok ? 0 : 1;
  }, 0, zub_logfatal);
}

int zubi_writemetric(ZubHandle* h, const char* name) {
  if (!h || !name) return 1;
  return zub_guarded([&] {
    const msh& m = h->mesh;
    return gmfwrtmet_(name, 3, m.npoin, Cols<const double>(m.usrmet1, 6)) ? 0 : 1;
  }, 0, zub_logfatal);
}

int zubi_adapmesh(ZubHandle* h, const char* options) {
  if (!h || !h->built) return 1;
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  // The run bounds the metric by the call's sizes before it estimates the mesh it would build: a
  // call that ends without an adapted mesh puts back the metric the vertices came with.
  std::optional<KeptMetric> kept;
  try {
    kept.emplace(h->mesh);
  } catch (const std::bad_alloc&) {
    return int(ZUB_ERROR_FULL);
  }
  // A string the parser refuses ends the call before it touches the mesh. The run reads the
  // background of "-back" and projects through the plug-in of "-ucad"; it reads and writes no other
  // file of the options.
  std::optional<ParserRecord> parsed;
  if (const int code = zub_guarded(
          [&] { return zub_parse(parsed, options, "zubi_adapmesh", {"-back", "-ucad"}) ? 0 : int(ZUB_ERROR_ARGUMENT); },
          int(ZUB_ERROR_ARGUMENT), zub_logfatal))
    return zub_handlecode(code);
  if (!parsed) return int(ZUB_ERROR_ARGUMENT);
  const int code = changing(*h, [&] {
    if (const int code = zub_ready(*h)) return code;
    msh& m = h->mesh;
    // The kernel's view of the mesh needs room for one more vertex than it holds.
    if (m.npoin + 1 >= m.npmax) {
      std::fflush(stdout);
      std::fprintf(stderr, "  ## ERROR: ZUB API: THE VERTEX CAPACITY %d LEAVES NO ROOM TO ADAPT %d VERTICES \n",
                   int(m.npmax), int(m.npoin));
      return int(ZUB_ERROR_FULL);
    }
    ParserRecord& rec = *parsed;
    // Each call starts from the kernel options of the handle and those of its own string, on a
    // background volume sized for the current mesh.
    am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, 0);
    vardoa_Parser2Opt(h->options, m, m.nopt, m.iopt, m.dopt);
    vardoa_Parser2Opt(rec.p, m, m.nopt, m.iopt, m.dopt);
    zub_todomains(*h, rec.p);
    vardoa_iniBakVol(&rec.p, &m, nullptr);
    Parser copy{};
    vardoa_CloneParser(&copy, &rec.p);
    vardoa_runarray(&m, copy);
    return 0;
  });
  if (code != 0) kept->restore(h->mesh);
  return code;
}

int zubilib_meshsize(const char* name, int* nvertices, int* ntriangles, int* ntetrahedra) {
  if (!name || !nvertices || !ntriangles || !ntetrahedra) return 1;
  return zub_guarded([&] {
    int nv = 0, ntet = 0, ntri = 0, status = 0;
    std::string n = name;
    gmfmeshsize_(n, nv, ntet, ntri, status);
    if (status != 1) return 1;
    *nvertices = nv;
    *ntriangles = ntri;
    *ntetrahedra = ntet;
    return 0;
  }, 1, silent);
}

int zublib_getedges(int nvertices, int ntriangles, const int* triangles, int ntetrahedra, const int* tetrahedra,
                    int capacity, int* nedges, int* edges) {
  if (nedges) *nedges = 0;
  if (!edges || !nedges || nvertices <= 0) return 1;
  if (!triangles) ntriangles = 0;
  if (!tetrahedra) ntetrahedra = 0;
  if (!rows_in_range(triangles, ntriangles, 3, nvertices, true) || !rows_in_range(tetrahedra, ntetrahedra, 4, nvertices, false))
    return 3;
  return zub_guarded([&] {
    std::vector<int> head, count;
    try {
      head.assign(std::size_t(nvertices) + 1, 0);
      count.assign(std::size_t(nvertices) + 1, 0);
    } catch (const std::bad_alloc&) {
      return 2;
    }
    int n = 0, ierr = 0;
    static const int none[4] = {0, 0, 0, 0};
    getedge3_el_(nvertices, std::max(ntriangles, 0), std::max(ntetrahedra, 0), std::max(capacity, 0), n,
                 Cols<const int>(triangles ? triangles : none, 4), Cols<const int>(tetrahedra ? tetrahedra : none, 4),
                 Cols<int>(edges, 2), Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
    *nedges = n;
    return ierr != 0 ? 1 : 0;
  }, 1, silent);
}

int zubilib_metricgradation(const char* options, int nvertices, const double* coords, double* metric, int nedges,
                            int* edges) {
  if (!coords || !metric || !edges || nvertices <= 0 || nedges <= 0) return 1;
  if (!rows_in_range(edges, nedges, 2, nvertices, false)) return 3;
  if (!all_spd(nvertices, metric)) return 4;
  return zub_guarded([&] {
    double beta = 1.5;
    int threads = 0;
    if (options) {
      std::optional<ParserRecord> rec;
      if (!zub_parse(rec, options, "zubilib_metricgradation")) return int(ZUB_ERROR_ARGUMENT);
      beta = rec->p.hgrad;
      threads = rec->p.nproc;
    }
    std::vector<int> stamps;
    try {
      stamps.assign(std::size_t(nvertices) + 1, 0);
    } catch (const std::bad_alloc&) {
      return 2;
    }
    std::vector<int> iopt(std::size_t(kAmNopt), 0);
    at(iopt.data(), Iopt::thread_count) = threads;
    int maxpass = 50;
    gradation3_tp_(0, Vec1<const int>(iopt.data()), 3, nvertices, nedges, beta, 3, maxpass, 0.05,
                   Cols<const double>(coords, 3), Cols<int>(edges, 2), Cols<double>(metric, 6),
                   Vec1<int>(stamps.data()));
    return 0;
  }, 1, silent);
}

int zubilib_metricintersection(int n, const double* m1, const double* m2, double* result) {
  if (!m1 || !m2 || !result || n <= 0) return 1;
  if (!all_spd(n, m1) || !all_spd(n, m2)) return 4;
  return zub_guarded([&] {
    for (int i = 0; i < n; ++i) {
      int incl = 0;
      intermet3_(m1 + 6 * std::size_t(i), m2 + 6 * std::size_t(i), result + 6 * std::size_t(i), incl);
    }
    return 0;
  }, 1, silent);
}

int zubilib_readmesh(void) { return 1; }
int zubilib_writemesh(void) { return 1; }
int zubilib_readmetric(void) { return 1; }
int zubilib_writemetric(void) { return 1; }
int zubilib_readsolution(void) { return 1; }
int zubilib_writesolution(void) { return 1; }

}  // extern "C"
