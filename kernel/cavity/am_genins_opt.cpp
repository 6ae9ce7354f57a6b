// Options of the cavity operator, their accessors, the option printer and the error-code printer.
#include "kernel/cavity/am_genins.hpp"

#include "support/kprint.hpp"

namespace {

constexpr int kIoptDefault[kInsIoptLen] = {1, 1, 1, 1000, 0, 0, 10, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0,    0, 0, 0,  0, 0, 0, 0};
constexpr double kRoptDefault[kInsRoptLen] = {-1.0, 180.0, -1.0, -1.0, -1.0, 0.8, 180.0, -1.0};

}  // namespace

void inssetopt_(const int&, int* insiopt, double* insropt) {
  for (int i = 0; i < kInsIoptLen; ++i) insiopt[i] = kIoptDefault[i];
  for (int i = 0; i < kInsRoptLen; ++i) insropt[i] = kRoptDefault[i];
}

#define VARDO_INS_IOPT(getter, setter, slot)                                               \
  int getter(const int&, const int* insiopt, const double*) { return insiopt[(slot) - 1]; } \
  void setter(const int&, int* insiopt, double*, const int& value) { insiopt[(slot) - 1] = value; }
#define VARDO_INS_ROPT(getter, setter, slot)                                                  \
  double getter(const int&, const int*, const double* insropt) { return insropt[(slot) - 1]; } \
  void setter(const int&, int*, double* insropt, const double& value) { insropt[(slot) - 1] = value; }
VARDO_INS_IOPT(insgeticrit_, inssetnicrit_, 1)
VARDO_INS_IOPT(insgetiblsrf_, inssetiblsrf_, 2)
VARDO_INS_IOPT(insgeticol_, insseticol_, 3)
VARDO_INS_IOPT(insgetngwstp_, inssetngwstp_, 4)
VARDO_INS_IOPT(insgetisym_, inssetisym_, 5)
VARDO_INS_IOPT(insgetipsym_, inssetipsym_, 6)
VARDO_INS_IOPT(insgetmrestart_, inssetmrestart_, 7)
VARDO_INS_IOPT(insgetiblkfa_, inssetiblkfa_, 8)
VARDO_INS_IOPT(insgetiblkel_, inssetiblkel_, 9)
VARDO_INS_IOPT(insgetnorempts_, inssetnorempts_, 10)
VARDO_INS_IOPT(insgetnoremconspts_, inssetnoremconspts_, 11)
VARDO_INS_IOPT(insgetivolonly_, inssetivolonly_, 12)
VARDO_INS_IOPT(insgetcheck_, inssetcheck_, 13)
VARDO_INS_IOPT(insgetisrfonly_, inssetisrfonly_, 14)
VARDO_INS_IOPT(insgetdebug_, inssetdebug_, 15)
VARDO_INS_IOPT(insgeticart_, insseticart_, 16)
VARDO_INS_IOPT(insgetaddsliver_, inssetaddsliver_, 17)
VARDO_INS_IOPT(insgetremsliver_, inssetremsliver_, 18)
VARDO_INS_IOPT(insgetnoremline_, inssetnoremline_, 19)
VARDO_INS_IOPT(blinsgetivol_, blinssetivol_, 20)
VARDO_INS_IOPT(blinsgetdebug_, blinssetdebug_, 21)
VARDO_INS_IOPT(blinsgetevalnor_, blinssetevalnor_, 22)
VARDO_INS_IOPT(insgetmdomn_, inssetmdomn_, 23)
VARDO_INS_ROPT(insgethtar2_, inssethtar2_, 1)
VARDO_INS_ROPT(insgetangm_, inssetangm_, 2)
VARDO_INS_ROPT(insgetdotm_, inssetqdotm_, 3)
VARDO_INS_ROPT(insgetqfmax_, inssetqfmax_, 4)
VARDO_INS_ROPT(insgetqemax_, inssetqemax_, 5)
VARDO_INS_ROPT(insgetgeoapp_, inssetgeoapp_, 6)
VARDO_INS_ROPT(insgetangsliver_, inssetangsliver_, 7)
VARDO_INS_ROPT(insgetremhtar_, inssetremhtar_, 8)
#undef VARDO_INS_IOPT
#undef VARDO_INS_ROPT

void insprtopt_(const int&, const int* insiopt, const double* insropt) {
  kline("  --- Cavity-inserter options ");
  static const struct {
    const char* label;
    int slot;
  } ints[] = {{"  Criteria           ", 1}, {"  Constrained Surfs. ", 3}, {"  Constrained Tets.  ", 2},
              {"  Growing steps      ", 4}, {"  Symmetry           ", 5}, {"  Volume restart     ", 7},
              {"  Blocking fasup0    ", 8}, {"  Blocking elsup0    ", 9}};
  for (const auto& o : ints) kprint(o.label, insiopt[o.slot - 1]);
  static const char* reals[] = {"  Height control     ", "  Angle control      ", "  Face  control      ",
                                "  Max. Face Q.       ", "  Max  Tet  Q.       ", "  Geometric app      "};
  for (int i = 0; i < 6; ++i) kprint(reals[i], insropt[i]);
}

void insgenerr_(const int& ierro) {
  switch (ierro) {
    case 8: kline("  ## ERROR: INSGEOGEN: A BDRY FACE ADDED IN NEGATIVE FACE "); break;
    case 20: kline("  ## ERROR: INSGEOGEN: INFINITE CYCLE IN INCCAVITY "); break;
    case 30: kline("  ## ERROR: INSGEOGEN: MAXIMAL QUALITY REACH FOR SURFACE  "); break;
    case 31: kline("  ## ERROR: INSGEOGEN: MAXIMAL QUALITY REACH FOR VOLUME   "); break;
    case 100: kline("  ## ERROR: INSGEOGEN: CAVITY TOO LARGE "); break;
    case 101: kline("  ## ERROR: INSGEOGEN: LOCAL HASH TABLE FULL "); break;
    case 500: kline("  ## ERROR: INSGEOGEN: INITIAL CAVITY IS EMPTY "); break;
    case 1001:
      kline("  ## ERROR: INSGEOGEN: ADDFACE(0): ADDING A FACE TO THE CAVITY ");
      kline("  LEADS TO A CONSTRAINED TET ");
      break;
    case 1002:
      kline("  ## ERROR: INSGEOGEN: ADDEDGE: ADDING A SHELL TO THE CAVITY  ");
      kline("  LEADS TO A CONSTRAINED TET ");
      break;
    default: break;
  }
}

CavWork::CavWork(int nn) : nnode(nn) {
  auto ints = [](std::size_t n) { return std::make_unique_for_overwrite<int[]>(n); };
  const std::size_t wide = std::size_t(nn) * kMLoc;
  faloc = ints(wide);
  fvoloc = ints(wide);
  refloc = ints(kMLoc);
  icomp = ints(kMLoc);
  lfacip = ints(3 * std::size_t(kMLoc));
  fanew = ints(wide);
  fvonew = ints(wide);
  itype = ints(kMLoc);
  itfnew = ints(kMLoc);
  marks = ints(kMLoc);
  typcomp = ints(kMComp);
  germ = ints(kMComp);
  ipcomp = ints(kMComp);
  heads = ints(kMBuck);
  hrec = ints(6 * std::size_t(kMHRec));
  hlink = ints(3 * std::size_t(kMHRec));
  bfnew = ints(kMLoc);
  elnew = ints(kMLoc);
  neg = ints(2 * std::size_t(kMENeg));
  remed = ints(4 * std::size_t(kMEdCh));
  typed = ints(4 * std::size_t(kMEdCh));
  added = ints(4 * std::size_t(kMEdCh));
  ridge = ints(4 * std::size_t(kMRidge));
  pairs = ints(2 * std::size_t(kMPair));
  shell = ints(kMShell);
  queue = ints(kMQueue);
  stack = ints(kMStack);
  ednm = ints(3 * std::size_t(kMEdNm));
  fanm = ints(3 * std::size_t(kMFaNm));
  walk = ints(kMWalk);
}
