/*
 * Prints the program's banner and command line, then guards a run against requests it could not
 * honour. Option pairs that do nothing on their own only draw warnings. The reference lists are
 * first copied out of the parsed options, then compared with what the mesh in memory carries, so
 * that check needs a mesh already read. The names of the files a run writes for itself are built
 * from the mesh's option array and tested once before the work and once after it. Both checks
 * print all their findings before they end the run, so one run shows several mistakes.
 */
#include "driver/vardoa_entry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "metric/vardoa_source.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"
#include "support/vardoa_ownfiles.hpp"

void vardoa_welcome() {
  const char* stars = "**************************************************";
  std::printf("%s\n", stars);
  for (int i = 0; i < 3; ++i) std::printf("  \n");
  std::printf("                    Z  U  B                           \n");
  std::printf("       Anisotropic mesh adaptation for simulation      \n");
  for (int i = 0; i < 2; ++i) std::printf("  \n");
  std::printf("               V  A  R  D  O . A          \n");
  std::printf("               V  O  L  U  M  E           \n");
  std::printf("               S  U  R  F  A  C  E        \n");
  std::printf("  \n");
  std::printf("            2-D Anisotropic Remeshing     \n");
  std::printf("                      \n");
  for (int i = 0; i < 3; ++i) std::printf("  \n");
  std::printf("               Version 1.1   2012-        \n");
  // The date and time are set when this source is compiled, so the banner differs from one build
  // to the next.
  std::printf("               Version compiled %s at %s\n\n\n", __DATE__, __TIME__);
  std::printf("\n*** THIS VERSION IS FOR RESEARCH PURPOSE ONLY *** \n");
  std::printf("                                          \n");
  std::printf(" \n");
  std::printf("%s\n", stars);
}

void vardoa_commandLine(int argc, char** argv) {
  std::printf("\n  Command line: ");
  for (int i = 0; i < argc; ++i) std::printf(" %s ", argv[i]);
  std::printf("\n\n");
}

void vardoa_addOption(const char* lead, const char* option, const std::string& example) {
  if (lead)
    std::printf("%s: ADD %s, FOR EXAMPLE: vardo.a %s \n", lead, option, example.c_str());
  else
    std::printf("  ## ADD %s, FOR EXAMPLE: vardo.a %s \n", option, example.c_str());
}

// The examples reuse the run's own input name, or "mesh" when none was given, so that the printed
// command can be adapted directly. Nothing here changes the options or stops the run.
void vardoa_warnOptionPairs(const Parser& P) {
  const std::string in = std::string("-in ") + (P.in ? P.in : "mesh");
  const bool layers = P.bl == 1 || P.blInitialSpacing > 0.0 || P.blGrowFactor > 0.0 || P.blMaxLayer > 0;
  // the layer data file is the layer library's: vardo.a takes its layer settings from the command
  // line alone, and says so rather than run as if the file had been read
  if (P.blData[0] != '\0')
    std::printf("  ## WARNING: VARDOA: -bl-data %s IS NOT READ BY vardo.a: THE LAYER DATA FILE IS READ BY THE LAYER "
                "LIBRARY'S RUN vardoa_launchvrent (vardoa.h); vardo.a TAKES THE LAYERS FROM ITS -bl-* OPTIONS \n",
                P.blData);
  // Line references count as walls too: a run with "-bl-line-ids" alone gets no missing-wall
  // warning.
  const bool walls = P.blSurfIdsCount > 0 || P.blLineIdsCount > 0;
  struct stat st{};
  // lstat does not follow links, so a link under this name counts even when its target is gone.
  // The test on blData keeps this warning and the previous one from both appearing.
  if (P.blData[0] == '\0' && (layers || walls) && ::lstat("DEFAULT.vrent", &st) == 0)
    std::printf("  ## WARNING: VARDOA: DEFAULT.vrent OF THE WORKING DIRECTORY IS NOT READ BY vardo.a: THE LAYER DATA "
                "FILE IS READ BY THE LAYER LIBRARY'S RUN vardoa_launchvrent (vardoa.h); vardo.a TAKES THE LAYERS FROM "
                "ITS -bl-* OPTIONS \n");
  // A positive blPrepro silences the warning, even with layer sizes and no wall.
  if (layers && !walls && P.blPrepro <= 0)
    vardoa_addOption("  ## WARNING: VARDOA: THE BOUNDARY-LAYER OPTIONS NAME NO WALL, NO LAYER IS MADE",
                     "-bl-surf-ids 1,2-4",
                     in + " -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 -bl-max-layer 3");
  if (P.npart > 1 && P.parallel == 0 && P.nproc <= 1)
    vardoa_addOption("  ## WARNING: VARDOA: -npart WITHOUT -parallel OR -nproc: THE RUN IS SERIAL", "-parallel",
                     in + " -hmax 0.1 -parallel -npart 2 -nproc 2");
}

// Word boundaries are lost: "-in" and "a" give "-ina", so the result cannot be split back into
// arguments.
void vardoa_copycommandLine(int count, char** words, std::string& out) {
  out.clear();
  for (int i = 0; i < count; ++i) out += words[i];
}

// Returns the first list of the kind. That is enough for walls and symmetry planes, which have one
// row each in vardoa_askedrefs; surfaces, lines and domains can have several lists, and the later
// ones are not reached this way.
const AskedRefs::List* AskedRefs::of(Kind k) const {
  for (const List& l : lists)
    if (l.kind == k) return &l;
  return nullptr;
}

// The cast only takes off the const that as_const added, since this overload is called on a
// non-const object.
AskedRefs::List* AskedRefs::of(Kind k) { return const_cast<List*>(std::as_const(*this).of(k)); }

AskedRefs vardoa_askedrefs(const Parser& P) {
  using K = AskedRefs::Kind;
  // Each row pairs an option with the Parser members holding its ids and their count. Row order
  // becomes list order, and so the order in which errors are printed.
  const struct {
    K kind;
    const char* option;
    int32_t* const Parser::*ids;
    const int32_t Parser::*count;
  } rows[] = {
      {K::wall, "-bl-surf-ids", &Parser::blSurfIds, &Parser::blSurfIdsCount},
      {K::symmetry, "-bl-sym-ids", &Parser::blSymIds, &Parser::blSymIdsCount},
      {K::surface, "-adap-surf-ids", &Parser::adapSurfIds, &Parser::adapSurfIdsCount},
      {K::surface, "-keep-surf-ids", &Parser::keepSurfIds, &Parser::keepSurfIdsCount},
      {K::surface, "-recover-surf-ids", &Parser::recoverSurfIds, &Parser::recoverSurfIdsCount},
      {K::surface, "-geoapp-surf-ids", &Parser::geoappSurfIds, &Parser::geoappSurfIdsCount},
      {K::line, "-adap-line-ids", &Parser::adapLineIds, &Parser::adapLineIdsCount},
      {K::line, "-keep-line-ids", &Parser::keepLineIds, &Parser::keepLineIdsCount},
      {K::line, "-bl-line-ids", &Parser::blLineIds, &Parser::blLineIdsCount},
      {K::domain, "-adap-domn-ids", &Parser::adapDomnIds, &Parser::adapDomnIdsCount},
      {K::domain, "-keep-domn-ids", &Parser::keepDomnIds, &Parser::keepDomnIdsCount},
      {K::domain, "-discard-hessian-domn-ids", &Parser::discardHessianDomnIds, &Parser::discardHessianDomnIdsCount},
      {K::domain, "-blend-domn-ids", &Parser::blendDomnIds, &Parser::blendDomnIdsCount},
      {K::domain, "-hybrid-domn-ids", &Parser::hybridDomnIds, &Parser::hybridDomnIdsCount},
  };
  AskedRefs a;
  for (const auto& r : rows) {
    const int32_t* ids = P.*r.ids;
    const int32_t n = P.*r.count;
    // An option without ids leaves no list, so a caller sees it as not given.
    if (!ids || n <= 0) continue;
    // The ids are copied, so the lists do not depend on the Parser's arrays afterwards.
    a.lists.push_back({r.kind, r.option, std::vector<int>(ids, ids + n)});
  }
  return a;
}

namespace {

// The references some entity carries, sorted, each once.
struct Carried {
  std::vector<int> refs;
  void add(int r) { refs.push_back(r); }
  // Must run after the last add and before has, whose binary search needs sorted references.
  void done() {
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  }
  bool has(int r) const { return std::binary_search(refs.begin(), refs.end(), r); }
};

}  // namespace

void vardoa_checkreferences(const msh& m, const AskedRefs& given) {
  using K = AskedRefs::Kind;
  // and the two references of each periodic condition the run read
  AskedRefs asked = given;
  // A condition takes three integers, of which the first two are its references: condition 2 is
  // read from entries 6 and 7.
  for (const auto& [kind, from, n, condi] :
       {std::tuple{K::surface, "A CONDITION OF -periodic-surf", m.nsurfcdt, m.psrfi},
        std::tuple{K::line, "A CONDITION OF -periodic-line", m.nlinecdt, m.plini}}) {
    if (n <= 0 || !condi) continue;
    AskedRefs::List l{kind, from, {}};
    for (int32_t c = 0; c < n; ++c)
      l.ids.insert(l.ids.end(), {condi[3 * std::size_t(c)], condi[3 * std::size_t(c) + 1]});
    asked.lists.push_back(std::move(l));
  }
  // and the surfaces of each size source
  if (m.nsrc > 0)
    if (const SizeSource* src = vardoa_sources(const_cast<msh*>(&m)))
      for (int32_t k = 0; k < m.nsrc; ++k)
        if (!src[k].ref.empty())
          asked.lists.push_back(
              {K::surface, "SOURCE " + std::to_string(k + 1) + " OF -source", src[k].ref});
  // With nothing asked, the mesh is not scanned and no edge table is built.
  if (asked.lists.empty()) return;
  // what the mesh carries: the live boundary triangles (and quadrilaterals), the edges of its
  // lines, the domains of its tetrahedra
  Carried triangles, faces, lines, domains;
  const Cols<const int> bf(m.bface, 4);
  // A triangle whose first vertex is not positive is skipped as dead, so a reference found only on
  // dead triangles counts as missing.
  for (int32_t f = 1; f <= m.nface && m.bface && m.lfasu; ++f)
    if (bf(1, f) > 0) triangles.add(m.lfasu[f - 1]);
  // Quadrilateral references go into this copy alone. A reference carried only by quadrilaterals
  // therefore satisfies "-adap-surf-ids" but not "-bl-surf-ids".
  faces.refs = triangles.refs;
  for (int32_t q = 0; q < m.nquad && m.lqasu; ++q) faces.add(m.lqasu[q]);
  int nedge = 0;
  // The table is released with free, not delete. It has three integers per edge with the reference
  // last, so edge 1 has its reference at entry 5.
  const std::unique_ptr<int, decltype(&std::free)> edges(vardoa_efrHash3Table(m.efr, nedge), &std::free);
  for (int e = 0; e < nedge && edges; ++e) lines.add(edges.get()[3 * std::size_t(e) + 2]);
  for (int32_t d = 0; d < m.ndomap && m.domap && m.nelem > 0; ++d) domains.add(m.domap[d]);
  // (and those of the elements kept beside them: the tetrahedra of "-hybrid-domn-ids", the
  // pyramids, prisms and hexahedra)
  for (int32_t k = 0; k < m.nq5 && m.q5el; ++k) domains.add(m.q5el[5 * std::size_t(k) + 4]);
  for (const auto& [refs, n] : {std::pair{m.pyrref, m.npyr}, std::pair{m.priref, m.npri}, std::pair{m.hexref, m.nhex}})
    for (int32_t k = 0; k < n && refs; ++k) domains.add(refs[k]);
  // All four sets must be sorted here, before the first lookup in check.
  for (Carried* c : {&triangles, &faces, &lines, &domains}) c->done();

  constexpr int kMostLines = 20;
  int faults = 0;
  // Every fault is counted but only the first 20 are printed: 25 faults give 20 lines and the
  // closing line from refuse.
  auto say = [&](const char* format, auto... values) {
    if (faults++ < kMostLines) std::printf(format, values...);
  };
  auto refuse = [&] {
    if (faults > kMostLines) std::printf("  --- NO MORE ERRORS PRINTED \n");
    std::fflush(stdout);
    vardoa_invalidusage_();
  };
  // The domains kept aside with the hybrid part come first: what the other lists can name is what
  // they leave, and a list of them the mesh does not carry leaves nothing certain to check.
  const AskedRefs::List* aside = nullptr;
  for (const AskedRefs::List& l : asked.lists)
    if (l.kind == K::domain && l.from == "-hybrid-domn-ids") aside = &l;
  // (the tetrahedra of those domains and their boundary are out of the mesh the lists are
  // checked on)
  const bool keptAside = aside && m.nq5 > 0;
  const char* const outside = keptAside ? " OUTSIDE THE DOMAINS KEPT ASIDE (-hybrid-domn-ids)" : "";
  // Walls and symmetry planes are looked up among triangles only, other surfaces among triangles
  // and quadrilaterals together.
  auto check = [&](const AskedRefs::List& l) {
    const Carried& by = l.kind == K::wall || l.kind == K::symmetry ? triangles
                        : l.kind == K::surface                     ? faces
                        : l.kind == K::line                        ? lines
                                                                   : domains;
    std::vector<int> missing;
    for (const int r : l.ids)
      if (!by.has(r)) missing.push_back(r);
    // Sorting and removing repeats gives one line per missing reference, in rising order: 9, 4, 9
    // prints 4, then 9.
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    for (const int r : missing) {
      if (l.kind == K::line)
        say("  ## ERROR: VARDO.A: NO EDGE%s CARRIES THE LINE REFERENCE %d (%s) \n", outside, r, l.from.c_str());
      else if (l.kind == K::domain)
        say("  ## ERROR: VARDO.A: NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE %d (%s) \n", r, l.from.c_str());
      else
        say("  ## ERROR: VARDO.A: NO BOUNDARY TRIANGLE%s CARRIES THE %s REFERENCE %d (%s) \n", outside,
            l.kind == K::wall ? "WALL" : l.kind == K::symmetry ? "SYMMETRY" : "SURFACE", r, l.from.c_str());
    }
  };
  if (aside) {
    check(*aside);
    if (faults > 0) refuse();
  }
  // The list already checked is recognised by its address, so asked.lists must not grow after
  // aside is set.
  for (const AskedRefs::List& l : asked.lists)
    if (&l != aside) check(l);
  // the layers grow from a wall and slide on a symmetry plane: one surface cannot be both
  const AskedRefs::List* walls = asked.of(K::wall);
  const AskedRefs::List* planes = asked.of(K::symmetry);
  if (walls && planes) {
    // Carried serves here only to sort and remove repeats, as set_intersection needs sorted input.
    // Walls 1, 3, 3 and planes 3, 5 give one line, for 3.
    Carried w, p;
    w.refs = walls->ids, p.refs = planes->ids;
    w.done(), p.done();
    std::vector<int> both;
    std::set_intersection(w.refs.begin(), w.refs.end(), p.refs.begin(), p.refs.end(), std::back_inserter(both));
    for (const int r : both)
      say("  ## ERROR: VARDO.A: THE SURFACE %d IS NAMED A WALL (%s) AND A SYMMETRY PLANE (%s): THE LAYERS GROW "
          "FROM A WALL AND SLIDE ON A PLANE \n",
          r, walls->from.c_str(), planes->from.c_str());
  }
  // Refusing only now lets missing references and wall-plane conflicts appear in the same run.
  if (faults > 0) refuse();
}

// Without an option array the result is empty, even when `all` is set.
std::vector<std::string> vardoa_ownfiles(const msh& m, const char* in, bool all) {
  std::vector<std::string> names;
  if (!m.iopt) return names;
  const Vec1<const int> iopt(m.iopt);
  std::vector<const char*> fixed;
  if (all || at(iopt, Iopt::boundary_layer_mode) >= 1) {
    // An empty name from gmf_mshite_name is left out, so the later checks get no nameless file.
    if (std::string layered = gmf_mshite_name(in ? in : "", true); !layered.empty()) names.push_back(std::move(layered));
    fixed.insert(fixed.end(), {"blstats.dat", "stats-extrudelay.dat"});
    if (all || at(iopt, Iopt::bl_data_file) == 1) fixed.push_back("BLData.txt");
  }
  if (all || at(iopt, Iopt::optimisation_only) > 0) fixed.push_back("vardoa_optim_noreg.txt");
  // beside a mixed result, its tetrahedral part and the metric of that part
  if (all || m.nverhyb > 0) fixed.insert(fixed.end(), {"tmp_part.meshb", "tmp_part.solb"});
  if (all) fixed.push_back("hessian_error.dat");
  names.insert(names.end(), fixed.begin(), fixed.end());
  return names;
}

// `after` selects both the names and the test: before the work, the names of this run's road plus
// `made`; afterwards, those of all roads without `made`.
void vardoa_checkownfiles(const msh& m, const char* in, bool after, const std::vector<std::string>& made) {
  bool refused = false;
  std::vector<std::string> names = vardoa_ownfiles(m, in, after);
  if (!after) names.insert(names.end(), made.begin(), made.end());
  for (const std::string& n : names) {
    // The two tests have opposite senses: before the work a name passes when the file can be
    // written, afterwards when no refusal was recorded for it.
    if (after ? !run_files_refused(n) : run_files_own_free(n, "VARDO.A", false)) continue;
    std::fflush(stdout);
    std::printf(after ? "  ## ERROR: VARDO.A: THE FILE %s OF THIS RUN WAS NOT WRITTEN \n"
                      : "  ## ERROR: VARDO.A: THE FILE %s OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE \n",
                n.c_str());
    refused = true;
  }
  // The run ends only after the loop, so each refused name gets its own line.
  if (!refused) return;
  std::fflush(stdout);
  vardoa_outputerror_();
}
