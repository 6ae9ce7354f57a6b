// The field-to-metric driver of an adaptation pass.
#include "metric/am_fields.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_getmetlp.hpp"
#include "metric/am_hessrec.hpp"
#include "metric/am_metric_dens.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The working values of a field: they start from the global options and each field's own
// options overwrite them.
struct Targets {
  // Norm, error and complexity targets and size bounds handed to getmetlp_. rmax has no global
  // option here and starts at -1; active starts at 1, so a field is used unless its own options
  // switch it off.
  double p, err, ct, hmin, hmax, rmax;
  int active;
};

// The file names are the same for every field. The scalar field is viewed as columns of one value
// to suit the writer.
void write_debug(int np, const FieldsArrays& out) {
  if (!gmfwrtsol_("field.solb", 3, 1, np, Cols<const double>(out.field.data(), 1))) gmf_debug_unwritten("field.solb");
  if (!gmfwrtvec_("gradiant.solb", 3, np, out.grad)) gmf_debug_unwritten("gradiant.solb");
  if (!gmfwrtmet_("hessian.solb", 3, np, out.hes)) gmf_debug_unwritten("hessian.solb");
  if (!gmfwrtmet_("metric.solb", 3, np, out.fmet)) gmf_debug_unwritten("metric.solb");
}

// met := met intersected with the field metric, vertex by vertex.
void intersect(int np, int ifield, Cols<double> met, Cols<const double> fmet) {
  for (int i = 1; i <= np; ++i) {
    // The result goes to a separate buffer, so the column of met is replaced only once the
    // intersection has succeeded.
    double res[6];
    int incl = 0;
    if (intermet3_(met.col(i), fmet.col(i), res, incl) != 0) {
      kprint("  ## ERROR: FIELDS2MET: THE METRIC OF FIELD ", ifield, " CANNOT BE INTERSECTED AT VERTEX ", i);
      vardoa_internalexit_();
    }
    for (int c = 0; c < 6; ++c) met.col(i)[c] = res[c];
  }
}

}  // namespace

void am_fields2met_(const RefBook* book, Vec1<const int> iopt, Vec1<const double> dopt, const FieldsMesh& mesh,
                    const FieldsSolution& sol, Cols<double> met, const FieldsArrays& out) {
  const int np = mesh.npoin, ntet = mesh.ntet, nface = mesh.nface;
  const int verbosity = at(iopt, Iopt::verbosity), aniso = at(iopt, Iopt::anisotropic),
            method = at(iopt, Iopt::hessian_method);

  // The supersonic control of the condition table: only a flag that nothing reads downstream.
  for (int r = 1; r <= sol.ncond - 1; ++r)
    if (sol.cond(1, r) == 10) {
      kprint("  SUPERSONIC MACH CONE-CONTROL ");
      break;
    }

  // Domains whose Hessians are discarded.
  const int ndom = std::max(mesh.ndom, 0);
  // Flags are stored from 0, so domain 1 is dflag[0]; the extra entry keeps the table non-empty
  // when there are no domains.
  std::vector<int> dflag(std::size_t(ndom) + 1, 0);
  zub_resethessiandomn_(book, ndom, dflag.data());
  int nflag = 0;
  for (int d = 0; d < ndom; ++d) nflag += dflag[std::size_t(d)] != 0;
  // The range test comes first because a tetrahedron may carry a reference outside 1..ndom, which
  // then counts as not flagged.
  auto flagged = [&](int d) { return d >= 1 && d <= ndom && dflag[std::size_t(d - 1)] != 0; };

  // Stamps of the discarded vertices and of the tetrahedra around them.
  kprint(" fields2met : setting base  ");
  std::vector<int> base(std::size_t(std::max(np, 1)), 0), pstamp(std::size_t(std::max(np, 1)), 0),
      tstamp(std::size_t(std::max(ntet, 1)), 0), list(std::size_t(std::max(np, 1)), 0);
  StampCounter stamp;
  stamp.attach(pstamp.data(), &np);
  stamp.attach(tstamp.data(), &ntet);
  const Vec1<int> vbase(base.data()), vst(pstamp.data()), tst(tstamp.data()), vlist(list.data());
  // An entry equal to s means discarded for a vertex, or touching a discarded vertex for a
  // tetrahedron.
  const int s = stamp.fresh();
  int npcor = 0;
  if (nflag > 0) {
    for (int k = 1; k <= ntet; ++k) {
      if (mesh.intmat(1, k) <= 0) continue;
      const bool discard = flagged(mesh.coltet[k]);
      for (int j = 1; j <= 4; ++j) {
        const int v = mesh.intmat(j, k);
        // One flagged tetrahedron is enough, so a vertex on the interface with an unflagged domain
        // is discarded too.
        if (discard) vst[v] = s;
        vbase[v] = k;
      }
    }
    for (int i = 1; i <= np; ++i)
      if (vst[i] == s && vbase[i] != 0) vlist[++npcor] = i;
  }
  const double yplus = at(dopt, Dopt::yplus), yfactor = at(dopt, Dopt::yplus_discard);
  if (yplus > 0.0 && yfactor > 0.0) {
    const double dmax = yplus * yfactor;
    kprint("  Yplus Hessian discarded distance ", dmax);
    for (int i = 1; i <= np; ++i)
      if (mesh.dist[i] <= dmax && vst[i] != s) {
        // Vertices already listed through their domain are passed over, so each appears once and
        // the list cannot outgrow its np entries.
        vlist[++npcor] = i;
        vst[i] = s;
      }
    // The test reads the common stamp, so tetrahedra around the domain vertices are marked here as
    // well. When the distance criterion is off, this loop does not run and no tetrahedron is
    // marked.
    for (int k = 1; k <= ntet; ++k) {
      if (mesh.intmat(1, k) <= 0) continue;
      for (int j = 1; j <= 4; ++j)
        if (vst[mesh.intmat(j, k)] == s) {
          tst[k] = s;
          break;
        }
    }
  }

  // The edges of the stamped tetrahedra, behind the recovery edges.
  int necor = 0, ierro = 0;
  // The correction edges share the recovery edge buffer: with nedge = 900 and medge = 1000 there
  // is room for 100, starting at column 901. The recovery edges in front are not touched.
  const int room = std::max(mesh.medge - mesh.nedge, 0);
  const Cols<int> cor(mesh.edges.col(mesh.nedge + 1), 2);
  {
    std::vector<int> head(std::size_t(std::max(np, 1)));
    getedge3_elvomrk_(np, ntet, room, necor, mesh.intmat, Vec1<const int>(tstamp.data()), s, cor,
                      Vec1<int>(head.data()), ierro);
  }
  kprint(" for hessian corrections : necor ", necor, " npcor ", npcor, " ierro ", ierro);
  // A list that ran out of room is not in edge form: the correction goes on without edges.
  if (ierro != 0) necor = 0;

  // The fields, one pass.
  Targets t{at(dopt, Dopt::lp_norm),
            at(dopt, Dopt::target_error),
            at(dopt, Dopt::complexity),
            at(dopt, Dopt::hmin),
            at(dopt, Dopt::hmax),
            -1.0,
            1};
  int nfields = 0, ninter = 0;
  const Cols<const double> coord = mesh.coord;
  std::vector<double> weight(std::size_t(std::max(np, 1))), work(std::size_t(std::max(np, 1)));
  for (int k = 1; k <= sol.nsol; ++k) {
    const int code = sol.code[k - 1];
    const double c = sol.ref ? sol.ref[k - 1] : 0.0;
    int how = method;
    bool euler = false;
    // This test must separate the negative codes: with 5 components, -3 is the raw third component
    // while -7 goes on to the derived variables.
    if (code >= -sol.ncomp && code < 0) {
      const int comp = -code;
      // A zero r means no normalisation, so a null reference cannot cause a division. With c = 4
      // and u = 5 the field is 0.25; with c = 0 it stays 5.
      const double r = std::fabs(c) > 0.0 ? 1.0 / c : 0.0;
      for (int i = 1; i <= np; ++i) {
        const double u = sol.sol(comp, i);
        out.field[i] = r != 0.0 ? (u - c) * r : u;
      }
    } else if ((code >= 0 && code <= 30) || (code >= 101 && code <= 298) || code < -sol.ncomp) {
      // out.grad is lent here as storage for the vector some variables produce, before it serves
      // for the gradient.
      am_seleun_(3, code, sol.ntype, sol.ncomp, sol.nturb, np, sol.sol, sol.tur, out.grad, out.field, 1);
    } else if (code == 33) {
      kprint("  Euler-fluxes as adaptation variable");
      // The sum of the absolute flux Hessians is the Hessian the normalisation takes.
      getmeteuler_(method, ntet, np, nface, mesh.nedge, sol.ncomp, coord, mesh.lpoib, mesh.intmat, mesh.bface,
                   mesh.edges, sol.sol, out.field, out.grad, out.hes, out.fmet, Vec1<double>(weight.data()),
                   Vec1<double>(work.data()));
      // getmeteuler_ uses out.hes as work for each component, so its sum is collected in out.fmet
      // and moved only afterwards. This also frees out.fmet for the final metric.
      for (int i = 1; i <= np; ++i)
        for (int j = 1; j <= 6; ++j) out.hes(j, i) = out.fmet(j, i);
      // Makes getmetlp_ take out.hes as it stands instead of recovering a Hessian from out.field,
      // which holds only a work field here.
      how = kHessRead;
      euler = true;
    } else {
      kprint("  ## ERROR: VARIABLE ", code, " NOT IMPLEDMENTED FOR ANISO. ADAPT.");
      vardoa_internalexit_();
    }
    if (!euler) {
      // Options are looked up by absolute code, so raw component -3 and derived variable 3 share
      // the identifier 3.
      const int id = std::abs(code);
      // t is loaded from the global options once, ahead of the loop, so this call starts from the
      // values the previous field left in it.
      zub_fields2metoptions_(book, &id, t.ct, t.err, t.p, t.hmax, t.hmin, t.rmax, t.active);
      if (t.active != 1) {
        kprint("    ");
        kprint("  Solution ", id, " is skipped ");
        kprint("    ");
        // Leaves before the intersection, so a skipped field has no effect on met or on the
        // counters.
        continue;
      }
    }
    // The discarded vertices and correction edges do not depend on the field, so the lists built
    // before the loop serve each one.
    getmetlp_(iopt, how, t.p, t.err, t.ct, t.hmax, aniso, ntet, np, nface, mesh.nedge, coord, mesh.lpoib, mesh.bconi,
              mesh.bconr, mesh.intmat, mesh.bface, mesh.lfasu, mesh.fnor, mesh.edges, out.field, out.grad, out.hes,
              out.fmet, Vec1<double>(weight.data()), Vec1<double>(work.data()), vbase, stamp, vst, npcor, vlist,
              necor, cor, mesh.dist, mesh.facebl, out.grad2, out.hes2, mesh.hooks);
    if (verbosity >= 3 && !euler) write_debug(np, out);
    ++nfields;
    ++ninter;
    intersect(np, k, met, out.fmet);
  }

  // Several fields: the intersection back to the global complexity.
  const double target = at(dopt, Dopt::complexity);
  // nsol counts the listed fields, including those skipped as inactive.
  if (sol.nsol >= 2 && target > 0.0) {
    const double d = metdens_(coord, ntet, nface, mesh.intmat, mesh.bface, met);
    kprint(" dens ", target);
    // A zero, negative, infinite or NaN density would turn the factor below into a useless one and
    // spoil every vertex, so the run stops first.
    if (!(d > 0.0) || !std::isfinite(d)) {
      kprint("  ## ERROR: FIELDS2MET: THE INTERSECTED METRIC HAS DENSITY ", d, " AND CANNOT BE RESCALED ");
      vardoa_internalexit_();
    }
    // Density follows the square root of the determinant, so a factor f multiplies it by f^(3/2)
    // in a volume and by f on a surface. For a volume with target 8000 and d = 1000, f = 8^(2/3) =
    // 4: sizes are halved and the density grows eightfold.
    const double f = ntet >= 1 ? std::pow(target / d, 2.0 / 3.0) : target / d;
    for (int i = 1; i <= np; ++i)
      for (int j = 1; j <= 6; ++j) met(j, i) *= f;
  }

  kprint("  ");
  kprint("  ");
  kprint("  Solutions fields     ", nfields);
  kprint("  Solutions in time    ", 1);
  kprint("  Metric-intersections ", ninter);
  kprint("  Metric(s) computation total cpu");
  myflush_(6);
  kprint("  ");
  kprint("  ");
}

FieldsMesh am_fieldsview(const msh& m, const double* dist, const int* facebl) {
  // Only pointers and counts are taken, so the mesh record and the two wall arrays must outlive
  // the view. The edge list keeps its empty defaults.
  FieldsMesh fm;
  fm.npoin = m.npoin, fm.ntet = m.nelem, fm.nface = m.nface, fm.ndom = m.ndom;
  fm.coord = Cols<const double>(m.coord, 3);
  fm.intmat = Cols<const int>(m.intmat, 4);
  fm.bface = Cols<const int>(m.bface, 4);
  fm.lfasu = Vec1<const int>(m.lfasu);
  fm.lpoib = Vec1<const int>(m.lpoib);
  fm.coltet = Vec1<const int>(m.coltet);
  fm.bconi = Cols<const int>(m.bconi, 6);
  fm.bconr = Cols<const double>(m.bconr, 5);
  fm.fnor = Cols<const double>(m.nrmfa, 3);
  fm.dist = Vec1<const double>(dist);
  fm.facebl = Vec1<const int>(facebl);
  fm.hooks = m.hooks;
  return fm;
}
