#include "driver/am_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_gen.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/adapt/am_blmain.hpp"
#include "kernel/adapt/am_forbl.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_lpadap_p2.hpp"
#include "kernel/adapt/am_prepro.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh0_init.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_surfm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

[[noreturn]] void not_in_build(const char* what) {
  kprint("  ## ERROR: VARDO.A: ", what, " IS NOT AVAILABLE IN THIS BUILD ");
  vardoa_internalexit_();
}

}  // namespace

void vardoa_domainswitches(const Parser& opt, const msh& m, RefBook& book, std::vector<int>& tagvol, int& nblend) {
  const int ndom = std::max(m.ndom, 0);
  tagvol.assign(std::size_t(ndom) + 1, 1);  // entry d - 1 for domain d
  nblend = 0;
  const std::size_t nf = std::size_t(std::max(m.nsolfld, 0));
  book.nfields = int(nf);
  auto column = [nf](const double* v) { return v ? std::vector<double>(v, v + nf) : std::vector<double>(nf, -1.0); };
  book.fields.complexity = column(m.solcpx);
  book.fields.error = column(m.solerr);
  book.fields.lp = column(m.sollp);
  book.fields.hmax = column(m.solhmax);
  book.fields.hmin = column(m.solhmin);
  book.fields.rmax = column(m.solrmax);
  book.fields.active = m.solact ? std::vector<int>(m.solact, m.solact + nf) : std::vector<int>(nf, 1);
  if (ndom == 0 || !m.domap) return;
  std::vector<int> refs(static_cast<std::size_t>(ndom));
  for (int d = 1; d <= ndom; ++d) refs[std::size_t(d - 1)] = m.domap[d - 1];
  RefOptions ro = ref_options(opt);
  book.nelem = ndom;
  book.coltet = refs.data();
  zub_hashrefdomn(&ro, &book);
  book.coltet = nullptr;  // the book keeps its tables, not the references
  book.nelem = 0;
  for (int d = 1; d <= ndom && std::size_t(d - 1) < book.tagvol.size(); ++d)
    tagvol[std::size_t(d - 1)] = book.tagvol[std::size_t(d - 1)];
  std::vector<int> blend(static_cast<std::size_t>(ndom), 0);
  zub_blendingdomn_(&book, ndom, blend.data());
  for (int f : blend) nblend += f != 0;
}

namespace {

void write_mesh(msh& m, const char* name) {
  if (!gmfwrtmshgeo_(&m, name, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten(name);
}

}  // namespace

void vardoa_kernelview(msh& m) {
  // The shared run record: one chunk for the chunked list routines.
  int32_t* const mpp = mpp_info_(&m);
  if (mpp[0] == 0) mpp[0] = 1;
  if (mpp[3] == 0) mpp[3] = 1;
  // The kernel's view of the mesh: identity point list, germs, spare capacity, point types.
  std::vector<int> w1(std::size_t(std::max(m.npoin, 1))), w2(std::size_t(std::max(m.nelem, 1))),
      w3(std::size_t(std::max(m.nface, 1)));
  int iflag = 0;
  am_inimsh_(m.npmax, m.npoin, m.nelem, m.nface, m.nbpoi, Cols<const int>(m.intmat, 4), Cols<int>(m.bconi, 6),
             Vec1<int>(m.base), Vec1<int>(m.lpoin), Vec1<int>(w1.data()), Vec1<int>(w2.data()), Vec1<int>(w3.data()),
             iflag);
}

void vardoa_adaptsetup(const Parser& opt, const msh& m, BackMsh& bak, AdaptSetup& setup) {
  AdaptRun& run = setup.run;
  vardoa_domainswitches(opt, m, setup.book, setup.tagvol, run.nblend);
  run.book = &setup.book;
  run.ndom = m.ndom;
  run.tagvol = Vec1<const int>(setup.tagvol.data());
  run.srfmet = m.usrmet2;
  run.value = m.field;
  StampCounter& counter = setup.counter;
  counter = StampCounter(bak.stampb);
  if (bak.fmark) counter.attach(bak.fmark, &bak.nfacb);
  SrfBackground& b = run.back;
  b.npoib = bak.npoib, b.nfacb = bak.nfacb;
  b.coorb = Cols<const double>(bak.coorb, 3);
  b.bfasb = Cols<const int>(bak.bfasb, 4);
  b.fsufb = Cols<const int>(bak.fsufb, 4);
  b.lfasb = Vec1<const int>(bak.lfasb);
  b.rfacb = Cols<const double>(bak.rfacb, 3);
  b.lpobb = Vec1<const int>(bak.lpobb);
  b.bboni = Cols<const int>(bak.bboni, 6);
  b.bbonr = Cols<const double>(bak.bbonr, 5);
  b.fagermb = Vec1<const int>(bak.base);
  b.fmark = Vec1<int>(bak.fmark);
  b.counter = &counter;
  b.ldp3 = bak.bfap3 ? bak.mp3fab : 0;
  b.bfap3 = Cols<const int>(bak.bfap3, std::max(bak.mp3fab, 1));
  BackLines& l = run.lines;
  l.npoin = bak.npoib, l.nedge = bak.inpoeb ? bak.nedgb : 0;
  l.coorb = Cols<const double>(bak.coorb, 3);
  l.bboni = Cols<const int>(bak.bboni, 6);
  l.lpobb = Vec1<const int>(bak.lpobb);
  l.inpoeb = Cols<const int>(bak.inpoeb, 4);
  l.ledgb = Vec1<const int>(bak.ledgb);
  l.hp2ed = Vec1<const int>(bak.hp2ed);
  l.lp2ed = Vec1<const int>(bak.lp2ed);
  if (bak.bedp3 && l.nedge > 0) run.ledgp3 = Cols<const int>(bak.bedp3, 2);
  run.lvstamp = Vec1<int>(bak.pmark);
  run.lemark = Vec1<int>(bak.emark);
  if (bak.pmark) counter.attach(bak.pmark, &bak.npoib);
  if (bak.emark) counter.attach(bak.emark, &bak.nedgb);
}

namespace {

// What the high-order driver changes on the road of am_main_: the number of high-order nodes per
// boundary face (below 1 the straight surface metric, else the curved one; the curved run may set
// it) and the mid-edge nodes only the curved adaptation reads.
struct CurvedRoad {
  int* nhoface = nullptr;
  int* bfaho = nullptr;
};

void main_body(msh& m, const Parser& opt, int kind, const char* in, BackMsh& bak, AdaptEntry entry,
               const CurvedRoad* p2);

}  // namespace

void am_main_(msh& m, const Parser& opt, int kind, const char* in, BackMsh& bak, AdaptEntry entry) {
  main_body(m, opt, kind, in, bak, entry, nullptr);
}

void am_mainp2_(msh& m, const Parser& opt, int kind, int& nhoface, const char* in, BackMsh& bak, int* bfaho) {
  const CurvedRoad road{&nhoface, bfaho};
  main_body(m, opt, kind, in, bak, nullptr, &road);
}

namespace {

void main_body(msh& m, const Parser& opt, int kind, const char* in, BackMsh& bak, AdaptEntry entry,
               const CurvedRoad* p2) {
  std::fflush(stdout);
  const Vec1<int> iopt(m.iopt);
  const int jstbak = at(iopt, Iopt::skip_stages);
  const int degree = at(iopt, Iopt::curved_degree);
  if (kind == 2) {
    at(iopt, Iopt::metric_from_fields) = 0;
    at(iopt, Iopt::boundary_layer_mode) = 3;
  }
  vardoa_kernelview(m);
  // A surface, line or domain the lists name and the mesh does not have would leave a run other
  // than the one asked (layers asked from a missing wall a plain adaptation): refused first, also
  // when the walls are named without the rest of the layer options.
  vardoa_checkreferences(m, vardoa_askedrefs(opt));
  // and so is a first height no layer of the mesh can have
  if (at(iopt, Iopt::boundary_layer_mode) >= 1)
    am_blcheckspacing_(m, at(Vec1<const double>(m.dopt), Dopt::bl_initial_spacing), "-bl-initial-spacing");
  // and so is a run whose own files the guarded writer would refuse
  vardoa_checkownfiles(m, in, false, vardoa_iopostownfiles(opt.out, opt.itp, m, vardoa_outputmade(opt)));
  if (jstbak <= 0) {
    const int stage = at(iopt, Iopt::driver_mode);
    if (stage == 1 || stage == 2) {
      // The background data of later runs, then the end of the call: no adaptation.
      if (!am_prepro_(m, Cols<double>(m.usrmet1, 6))) {
        kprint("  ## ERROR: VARDO.A: OUTPUT OF THE PREPROCESSING FILES FAILED ");
        vardoa_outputerror_();
      }
      std::fflush(stdout);
      if (degree == 1) bystep_();
      return;
    }
    if (stage == 3) not_in_build("THE METRIC INTERPOLATION STAGE");
    if (stage == 4) am_forbl_(m);
    const int v = at(iopt, Iopt::verbosity);
    if (v >= 3) {
      std::fflush(stdout);
      const int nsol = m.solsiz[2];
      if (m.solval && nsol > 0 && !gmfwrtsol_("main.in.solb", 3, nsol, m.npoin, Cols<const double>(m.solval, nsol)))
        gmf_debug_unwritten("main.in.solb");
      if (m.field && !gmfwrtsol_("field.solb", 3, 1, m.npoin, Cols<const double>(m.field, 1)))
        gmf_debug_unwritten("field.solb");
      write_mesh(m, "main.in.meshb");
      if (!gmfwrtmshgeo2_("debug.cdl.meshb", m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                          Vec1<const int>(m.lpoib), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
                          Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                          Cols<const int>(m.bconi, 6)))
        gmf_debug_unwritten("debug.cdl.meshb");
    }
    // Hessians read with the solution live in usrmet3 until the surface metric takes it over.
    std::vector<double> hessread;
    if (at(iopt, Iopt::metric_from_fields) >= 1 && at(iopt, Iopt::hessian_method) == 10)
      hessread.assign(m.usrmet3, m.usrmet3 + 6 * std::size_t(m.npoin));
    const RefOptions ro = ref_options(opt);
    SurfMesh edges = surf_mesh_of(m);
    SurfmMesh sm = am_surfm_view(m, edges);
    if (p2) kprint(" this routine ");
    const int nflag = p2 && *p2->nhoface >= 1
                          ? am_surfmp2_(&ro, Vec1<const int>(m.iopt), Vec1<double>(m.dopt), sm, Cols<double>(m.usrmet3, 6))
                          : am_surfm_(&ro, Vec1<const int>(m.iopt), Vec1<double>(m.dopt), sm, Cols<double>(m.usrmet3, 6));
    if (p2) kprint(" end this routine ");
    if (nflag > 0) {
      const Cols<double> m1(m.usrmet1, 6), m2(m.usrmet2, 6), m3(m.usrmet3, 6);
      double res[6];
      int incl = 0;
      for (int b = 1; b <= m.nbpoi; ++b) {
        const int p = m.bconi[std::size_t(b - 1) * 6];
        intermet3_(m2.col(p), m3.col(p), res, incl);
        for (int k = 0; k < 6; ++k) m2.col(p)[k] = res[k];
      }
      int prop = 0;
      am_getpropasrfmet_(0, m.iopt, m.dopt, prop);
      if (prop == 1)
        for (int p = 1; p <= m.npoin; ++p) {
          intermet3_(m1.col(p), m3.col(p), res, incl);
          for (int k = 0; k < 6; ++k) m1.col(p)[k] = res[k];
        }
    }
    if (v >= 3) {
      std::fflush(stdout);
      write_mesh(m, "surf.meshb");
      if (!gmfwrtmet_("surf.solb", 3, m.npoin, Cols<const double>(m.usrmet2, 6))) gmf_debug_unwritten("surf.solb");
    }
    if (at(iopt, Iopt::generation) == 1) {
      // the tessellation is the run's result: no adaptation follows
      vardoa_gen3d(m);
      std::fflush(stdout);
      if (degree == 1) bystep_();
      return;
    }
    // slot 94 = 2: the planar mesh was generated when its boundary was read (vardoa_gen2d)

    AdaptSetup setup;
    vardoa_adaptsetup(opt, m, bak, setup);
    setup.run.hessread = hessread.empty() ? nullptr : hessread.data();
    if (p2) {
      CurvedBoundary curved{p2->bfaho, *p2->nhoface, 0, 0};
      am_lpadap_p2_(m, in ? in : "", setup.run, curved);
      *p2->nhoface = curved.nhoface;
    } else {
      (entry ? entry : am_lpadap_)(m, in ? in : "", setup.run);
    }
    bak.stampb = setup.counter.value;
  }
  vardoa_checkownfiles(m, in, true);
  std::fflush(stdout);
  if (degree == 1) bystep_();
}

}  // namespace
