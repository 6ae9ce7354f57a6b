// Options of the cavity operator, their accessors, the option printer and the error-code printer;
// the operator's work records.
#include "kernel/cavity/am_genins.hpp"

#include <algorithm>

#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "support/kprint.hpp"

namespace {

// Entry i is copied to word i of the option array, so the order here must follow the slot numbers
// of InsIopt. Entries left out at the end would be 0.
constexpr int kIoptDefault[kInsIoptLen] = {1, 1, 1, 1000, 0, 0, 10, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0,    0, 0, 0,  0, 0, 0, 0};
constexpr double kRoptDefault[kInsRoptLen] = {-1.0, 180.0, -1.0, -1.0, -1.0, 0.8, 180.0, -1.0};

}  // namespace

// Overwrites whole arrays, so it must run before any setter, as in adpsurf2s_; a later call
// discards what was set. The caller provides kInsIoptLen ints and kInsRoptLen doubles.
void inssetopt_(const int&, int* insiopt, double* insropt) {
  for (int i = 0; i < kInsIoptLen; ++i) insiopt[i] = kIoptDefault[i];
  for (int i = 0; i < kInsRoptLen; ++i) insropt[i] = kRoptDefault[i];
}

// Both accessors take both option arrays to keep one call shape, though each touches just one; the
// leading int is ignored. The setter stores the value without a range check.
#define VARDO_INS_IOPT(getter, setter, slot)                                               \
  int getter(const int&, const int* insiopt, const double*) { return at(insiopt, slot); } \
  void setter(const int&, int* insiopt, double*, const int& value) { at(insiopt, slot) = value; }
#define VARDO_INS_ROPT(getter, setter, slot)                                                  \
  double getter(const int&, const int*, const double* insropt) { return at(insropt, slot); } \
  void setter(const int&, int*, double* insropt, const double& value) { at(insropt, slot) = value; }
// Getter and setter names are passed separately because a pair need not match: insgetdotm_ goes
// with inssetqdotm_.
VARDO_INS_IOPT(insgeticrit_, inssetnicrit_, InsIopt::icrit)
VARDO_INS_IOPT(insgetiblsrf_, inssetiblsrf_, InsIopt::iblsrf)
VARDO_INS_IOPT(insgeticol_, insseticol_, InsIopt::icol)
VARDO_INS_IOPT(insgetngwstp_, inssetngwstp_, InsIopt::ngwstp)
VARDO_INS_IOPT(insgetisym_, inssetisym_, InsIopt::isym)
VARDO_INS_IOPT(insgetipsym_, inssetipsym_, InsIopt::ipsym)
VARDO_INS_IOPT(insgetmrestart_, inssetmrestart_, InsIopt::mrestart)
VARDO_INS_IOPT(insgetiblkfa_, inssetiblkfa_, InsIopt::iblkfa)
VARDO_INS_IOPT(insgetiblkel_, inssetiblkel_, InsIopt::iblkel)
VARDO_INS_IOPT(insgetnorempts_, inssetnorempts_, InsIopt::norempts)
VARDO_INS_IOPT(insgetnoremconspts_, inssetnoremconspts_, InsIopt::noremconspts)
VARDO_INS_IOPT(insgetivolonly_, inssetivolonly_, InsIopt::ivolonly)
VARDO_INS_IOPT(insgetcheck_, inssetcheck_, InsIopt::check)
VARDO_INS_IOPT(insgetisrfonly_, inssetisrfonly_, InsIopt::isrfonly)
VARDO_INS_IOPT(insgetdebug_, inssetdebug_, InsIopt::debug)
VARDO_INS_IOPT(insgeticart_, insseticart_, InsIopt::icart)
VARDO_INS_IOPT(insgetaddsliver_, inssetaddsliver_, InsIopt::addsliver)
VARDO_INS_IOPT(insgetremsliver_, inssetremsliver_, InsIopt::remsliver)
VARDO_INS_IOPT(insgetnoremline_, inssetnoremline_, InsIopt::noremline)
VARDO_INS_IOPT(blinsgetivol_, blinssetivol_, InsIopt::blivol)
VARDO_INS_IOPT(blinsgetdebug_, blinssetdebug_, InsIopt::bldebug)
VARDO_INS_IOPT(blinsgetevalnor_, blinssetevalnor_, InsIopt::blevalnor)
VARDO_INS_IOPT(insgetmdomn_, inssetmdomn_, InsIopt::mdomn)
VARDO_INS_ROPT(insgethtar2_, inssethtar2_, InsRopt::htar2)
VARDO_INS_ROPT(insgetangm_, inssetangm_, InsRopt::angm)
VARDO_INS_ROPT(insgetdotm_, inssetqdotm_, InsRopt::dotm)
VARDO_INS_ROPT(insgetqfmax_, inssetqfmax_, InsRopt::qfmax)
VARDO_INS_ROPT(insgetqemax_, inssetqemax_, InsRopt::qemax)
VARDO_INS_ROPT(insgetgeoapp_, inssetgeoapp_, InsRopt::geoapp)
VARDO_INS_ROPT(insgetangsliver_, inssetangsliver_, InsRopt::angsliver)
VARDO_INS_ROPT(insgetremhtar_, inssetremhtar_, InsRopt::remhtar)
#undef VARDO_INS_IOPT
#undef VARDO_INS_ROPT

void insprtopt_(const int&, const int* insiopt, const double* insropt) {
  kline("  --- Cavity-inserter options ");
  static const struct {
    const char* label;
    InsIopt slot;
  } ints[] = {{"  Criteria           ", InsIopt::icrit},  {"  Constrained Surfs. ", InsIopt::icol},
              {"  Constrained Tets.  ", InsIopt::iblsrf}, {"  Growing steps      ", InsIopt::ngwstp},
              {"  Symmetry           ", InsIopt::isym},   {"  Volume restart     ", InsIopt::mrestart},
              {"  Blocking fasup0    ", InsIopt::iblkfa}, {"  Blocking elsup0    ", InsIopt::iblkel}};
  for (const auto& o : ints) kprint(o.label, at(insiopt, o.slot));
  static const char* reals[] = {"  Height control     ", "  Angle control      ", "  Face  control      ",
                                "  Max. Face Q.       ", "  Max  Tet  Q.       ", "  Geometric app      "};
  // These labels pair with words 0 to 5 by position, not by slot name, so a change in the slot
  // order must be repeated in `reals`. Later words are not printed.
  for (int i = 0; i < 6; ++i) kprint(reals[i], insropt[i]);
}

// Prints only: the code is left as it is and the run goes on. A code without a case, such as 115
// from surface_step, prints nothing.
void insgenerr_(const int& ierro) {
  switch (ierro) {
    case 8: kline("  ## ERROR: INSGEOGEN: A BDRY FACE ADDED IN NEGATIVE FACE "); break;
    case 20: kline("  ## ERROR: INSGEOGEN: INFINITE CYCLE IN INCCAVITY "); break;
    // Code 30 comes from cavqltysrf_, which leaves the worst quality in rinfo[1]; code 31 below
    // has its value in rinfo[2].
    case 30: kline("  ## ERROR: INSGEOGEN: MAXIMAL QUALITY REACH FOR SURFACE  "); break;
    case 31: kline("  ## ERROR: INSGEOGEN: MAXIMAL QUALITY REACH FOR VOLUME   "); break;
    case 100: kline("  ## ERROR: INSGEOGEN: CAVITY TOO LARGE "); break;
    case 101: kline("  ## ERROR: INSGEOGEN: LOCAL HASH TABLE FULL "); break;
    case 500: kline("  ## ERROR: INSGEOGEN: INITIAL CAVITY IS EMPTY "); break;
    case 1001:
      kline("  ## ERROR: INSGEOGEN: ADDFACE(0): ADDING A FACE TO THE CAVITY ");
      kline("  LEADS TO A CONSTRAINED TET ");
      break;
    // addedge_ gives this when icol is 1 and a tetrahedron around the edge has another coltet
    // value than the one behind the added face.
    case 1002:
      kline("  ## ERROR: INSGEOGEN: ADDEDGE: ADDING A SHELL TO THE CAVITY  ");
      kline("  LEADS TO A CONSTRAINED TET ");
      break;
    default: break;
  }
}

CavWork::CavWork(int nn, const CavCaps& c) : nnode(nn), caps(c) {
  // Widened before multiplying, so a large capacity cannot overflow int. With nn = 4 and loc =
  // 1000, `wide` is 4000 words.
  const std::size_t loc = std::size_t(caps.loc), wide = std::size_t(nn) * loc;
  auto n = [](int cap, int per = 1) { return std::size_t(per) * std::size_t(cap); };
  faloc.own(wide);
  fvoloc.own(wide);
  refloc.own(loc);
  icomp.own(loc);
  // surface_step appends a face once per vertex equal to the inserted point, hence up to three
  // entries a face.
  lfacip.own(3 * loc);
  fanew.own(wide);
  fvonew.own(wide);
  itype.own(loc);
  itfnew.own(loc);
  marks.own(loc);
  typcomp.own(n(caps.comp));
  germ.own(n(caps.comp));
  ipcomp.own(n(caps.comp));
  heads.own(n(caps.buck));
  hrec.own(n(caps.hrec, 6));
  hlink.own(n(caps.hrec, 3));
  bfnew.own(loc);
  elnew.own(loc);
  neg.own(n(caps.eneg, 2));
  // Four words an edge: lower vertex, higher vertex, type, reference. rescavedge_ reads remed,
  // typed and added in this layout to put the global edge table back.
  remed.own(n(caps.remed, 4));
  typed.own(n(caps.typed, 4));
  added.own(n(caps.added, 4));
  ridge.own(n(caps.ridge, 4));
  // A face and its local edge number; addedge_ appends to this list while walking it.
  pairs.own(n(caps.pair, 2));
  shell.own(n(caps.shell));
  queue.own(n(caps.queue));
  stack.own(n(caps.stack));
  ednm.own(n(caps.ednm, 3));
  fanm.own(n(caps.fanm, 3));
  walk.own(n(caps.walk));
  lver.own(n(caps.ver));
  lfer.own(n(caps.ver));
  // Left null at capacity 0, which extedgtype_ tests to skip recording the ridges through the
  // inserted point.
  if (caps.ridp1 > 0) ridp1.own(n(caps.ridp1));
  // For each tetrahedron vol_quality measures: four vertices here, then volume, quality and height
  // in kept_meas under the same index.
  kept_tet.own(4 * loc);
  kept_meas.own(3 * loc);
  hull_slots.own(4 * std::size_t(kMHull));
  hull_edges.own(15 * std::size_t(kMHull));
}

// Allocates nothing and has no capacity, so arrays and capacities must be set, as locwk_cavwork_
// does, before a step uses the record.
CavWork::CavWork(Unowned) : nnode(4), caps(CavCaps::none()) {}

// Only the stamps are zeroed; the other arrays hold indeterminate values until written, so a slot
// counts only when its stamp matches the current one.
ApexMeasures::ApexMeasures()
    : slot_stamp_(new unsigned[kSlots]()),
      slot_entry_(std::make_unique_for_overwrite<int[]>(kSlots)),
      key_(std::make_unique_for_overwrite<int[]>(4 * std::size_t(kEntries))),
      meas_(std::make_unique_for_overwrite<double[]>(3 * std::size_t(kEntries))) {}

// Empties the table without touching its slots: raising the stamp makes entries of the previous
// apex stale, and their storage is reused from index 0.
void ApexMeasures::start(int apex) {
  apex_ = apex;
  n_ = 0;
  if (++stamp_ == 0) {  // the stamp wrapped: no slot may keep an old one that matches
    std::fill(slot_stamp_.get(), slot_stamp_.get() + kSlots, 0u);
    // Restarts at 1 because the cleared slots hold 0 and would otherwise all match.
    stamp_ = 1;
  }
}
