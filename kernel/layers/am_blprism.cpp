#include "kernel/layers/am_blprism.hpp"

#include <algorithm>
#include <cstdio>

#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

[[noreturn]] void stage_missing(const char* stage, const char* hint) {
  kprint("  ## ERROR: VARDO.A: ", stage, " IS NOT AVAILABLE IN THIS BUILD ");
  if (*hint) kprint("  ", hint);
  vardoa_internalexit_();
}

void print_refs(const char* label, int nref, const std::vector<int>& iblref, int flag, bool wrap) {
  char line[4096];
  int n = std::snprintf(line, sizeof line, "%s", label), shown = 0;
  for (int r = 1; r <= nref; ++r) {
    if (iblref[std::size_t(r)] != flag) continue;
    if (wrap && shown > 0 && shown % 10 == 0) {
      kline(std::string_view(line, std::size_t(n)));
      n = std::snprintf(line, sizeof line, "%22s", "");
    }
    if (n > int(sizeof line) - 16) {  // an unwrapped list too long for one line goes on
      kline(std::string_view(line, std::size_t(n)));
      n = 0;
    }
    n += std::snprintf(line + n, sizeof line - std::size_t(n), "%5d", r);
    ++shown;
  }
  kline(std::string_view(line, std::size_t(n)));
}

const char* on_off(int v) { return v == 1 ? "on " : "off "; }

}  // namespace

void am_blrefs_(int nref, Cols<const int> bcref, Vec1<int> iblref) {
  for (int r = 1; r <= nref; ++r) {
    const int type = bcref(1, r), attr = bcref(3, r);
    iblref[r] = type == 10 || attr <= 0 ? (attr == -1 ? -1 : 0) : 1;
  }
}

void am_blprism_(msh& m, BlRun& run) {
  finittime_();
  const Vec1<const int> iopt(m.iopt);
  const int nl = at(iopt, Iopt::boundary_layer_count);
  if (nl <= 0) {
    kprint("  ## ERROR: BL_PRISM: INVALID NUMBER OF LAYERS ", nl);
    kprint("  CORRECT YOUR DATA FILE OR CREATE .bl  FILE ");
    vardoa_ioerror_();
  }
  getlaysiz_(0, iopt, Vec1<const double>(m.dopt), 0, Vec1<double>(run.hlay.data() + 1));
  if (run.ndom + nl > run.mdomn) {
    kprint("  ## ERROR: AM_BLPRISM: INCREASE MDOMN ", run.mdomn, " NEEDED ", run.ndom + nl);
    vardoa_memoryexit_();
  }
  run.coltyp.resize(std::size_t(std::max(run.mdomn, 0)) + 1, 0);
  const int ndom0 = run.ndom;
  for (int k = 1; k <= nl; ++k) {
    run.coltyp[std::size_t(ndom0 + k)] = 2;
    run.reflay[std::size_t(k)] = ndom0 + k;
  }
  run.ndom = ndom0 + nl;
  const int nref = m.nsurf;
  if (nref > kBlMaxRefs) {
    kprint("  ## ERROR: AM_BLPRISM: INCREASE MREF ", kBlMaxRefs);
    kprint("  NEEDED ", nref);
    vardoa_memoryexit_();
  }
  run.iblref.assign(std::size_t(nref) + 1, 0);
  if (m.bsurf != nullptr) am_blrefs_(nref, Cols<const int>(m.bsurf, 4), Vec1<int>(run.iblref.data() + 1));
  run.hrefbl.assign(std::size_t(nref) + 1, run.hlay[std::size_t(nl)]);
  print_refs("        BL surfaces : ", nref, run.iblref, 1, true);
  print_refs("        BL imprints : ", nref, run.iblref, -1, false);
  kprint("        BL tangential optimization  : ", on_off(at(iopt, Iopt::bl_optimisation)));
  kprint("        BL layer swapping           : ", on_off(at(iopt, Iopt::bl_swaps)));
  kprint("        BL freeze layers            : ", on_off(at(iopt, Iopt::bl_freeze)));
  kprint("        BL update normals           : ", at(iopt, Iopt::bl_update_normals) == 1 ? "on " : "off  ");

  BlTables t;
  t.allocate(std::max(m.nface, 1), std::max({m.npmax, m.npoin, 1}), std::max(m.nface, 1));
  am_blprep_(m, t, Vec1<const int>(run.iblref.data() + 1), nref, 1, Vec1<const int>(run.coltyp.data() + 1), ndom0);
  if (t.nfabo > 0) stage_missing("THE BOUNDARY-LAYER WALL METRIC", "");
  for (int il = 1; il <= nl; ++il) {
    kprint("-----------------------");
    kprint("--- (V) Layer ", il);
    kprint("-----------------------");
    if (t.nfabo == 0) break;
  }
  fchrono_();
  kprint(" ");
  kprint("  cpu time for prismatic layer creation/optimization ");
  std::fflush(stdout);
  fprinttime_();
}
