#include "driver/vardoa_parallel.hpp"

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_io.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sizing.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_paraitf.hpp"
#include "kernel/quality/am_qual.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"
#include "parallel/dzp.hpp"
#include "parallel/dzp_fork.hpp"
#include "parallel/dzp_io.hpp"
#include "parallel/dzp_mend.hpp"
#include "parallel/dzp_pinch.hpp"
#include "parallel/dzp_work.hpp"
#include "parallel/dzp_zone.hpp"
#include "parallel/smp_partitionning.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/tpool.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr const char* kSplit = "split";
// The workers run at the user's verbosity up to this one. Above it a run writes further fixed-name
// debug meshes; at it the volume optimiser already writes its "dbg_optvol" pair at each call, which
// the workers, sharing one working directory, write over one another.
constexpr int kWorkerVerbosity = 2;
// Fewest tetrahedra of a subdomain: below that a worker costs more to start, read and write than
// its remeshing, and thousands of tiny subdomains leave thousands of files.
constexpr int kMinPartTets = 500;
// A worker that neither reports nor ends within kWatchFloor seconds plus one second per
// kWatchRate tetrahedra of its input and of its expected output (about 20 times slower than a
// loaded core) is stopped: it hangs or will not end in any useful time (one that a signal keeps
// stopped is stopped after a few seconds by the pass itself).
constexpr double kWatchFloor = 30.0;
constexpr double kWatchRate = 5000.0;
// Tetrahedra of unit size per unit of metric complexity: the inverse volume of the unit regular
// tetrahedron, 6 sqrt 2.
constexpr double kTetsPerComplexity = 8.485;
// A left layer re-split with at least this much estimated work (vardoa_metwork) per subdomain
// keeps a subdomain for every worker, where the rule would halve their count. Below it a
// worker's start, reading and fixed steps outweigh its share, while every further subdomain cuts
// the layer again and leaves the next pass more: the 1M cube coarsened to the "linear" metric
// leaves 86,000 tetrahedra of work 37,000 after its first pass of four workers, and three
// subdomains finished the two passes after it in nine tenths of the time of four. A refinement's
// layer carries more work per tetrahedron (0.6 against 0.43 there) and keeps its workers.
constexpr double kBusyPartWork = 11000.0;
// A left layer of fewer tetrahedra whose subdomains would share faces goes to one subdomain: one
// worker remeshes it in less time than the two passes that the shared faces would need, each
// with its start, reading and writing (subdomains that share none end the passes at once).
constexpr int64_t kOnePartTets = 60000;
// The last mend's bound (quality, printed scale) follows the quality the metric allows: the worst
// tetrahedron that the first pass's workers kept away from the cut (dzp_awayquality), which they
// remeshed as the serial run remeshes, where that is worse than this floor; a kept tetrahedron
// worse than the bound, on or near a frozen cut, is mended once the passes are done. The floor is
// the mean ratio 0.543, where the serial run's worst element lay at 0.49 to 0.55 on the cubes of
// the domain-split bench: below it the last mend would remesh much of a mesh (on the "polar1"
// metric the first pass's workers kept nothing worse than 2.3 to 2.5 away from the cut, while
// every element of the thin layer, which their zones took, is poorer).
constexpr double kSplitMendWorst = 2.5;
// Away from a cut: no vertex on a face of it nor within the zone's reach of it (one ring of vertex
// balls a unit length), where the frozen faces hold the remeshing.
constexpr int kAwayRings = 1 + int(kZoneReach);

}  // namespace

void vardoa_splitdorvek(int method, int n, const int* ids, msh& m, double work, bool debugMesh, int threads) {
  std::printf("  DORVEK work=%le ndomn =%d \n", work, n);
  // The partitioner's arrays count from 1: an unused first entry, then the mesh's columns, each
  // written once, on the threads.
  const std::size_t ne = std::size_t(m.nelem);
  Smp_Array<int32_t> part(ne + 1);
  if (n > 1) {
    const Smp_Array<int32_t> elem = Smp_ArrayFromOne(m.intmat, m.nelem, 4, threads),
                             neigh = Smp_ArrayFromOne(m.esuel, m.nelem, 4, threads);
    // The partitioner reads the coordinates only to write its debug mesh.
    const Smp_Array<double> crd = debugMesh ? Smp_ArrayFromOne(m.coord, m.npoin, 3, threads) : Smp_Array<double>(),
                            w = Smp_ArrayFromOne(m.vedge, m.nelem, 1, threads);
    std::fflush(stdout);
    const int ierr = Smp_SetPartitionsFromRenumbering(6, 1, method, n, 3, 4, work, m.npoin,
                                                      debugMesh ? crd.data() : nullptr, m.nelem, elem.data(),
                                                      neigh.data(), part.data(), w.data(), threads);
    if (ierr == kSmpWriteFailed) vardoa_outputerror_();
    if (ierr != 0) {
      std::printf("  ## ERROR: VARDO.A: THE MESH COULD NOT BE CUT INTO %d SUBDOMAINS \n", n);
      vardoa_internalexit_();
    }
  } else {
    std::fill(part.begin() + 1, part.end(), 1);
  }
  for (std::size_t t = 1; t <= ne; ++t) {
    const int p = part[t];
    if (p < 1 || p > n) {
      std::printf("  ## ERROR: VARDO.A: TETRAHEDRON %d GOT NO SUBDOMAIN \n", int(t));
      vardoa_internalexit_();
    }
    m.coltet[t - 1] = ids[p - 1];
  }
}

namespace {

// The user's domain reference of every tetrahedron (0-based): the reference of its domain as read,
// or its own number when the mesh has no domain map.
std::vector<int> domain_refs(const msh& m) {
  std::vector<int> refs(std::size_t(std::max(m.nelem, 0)));
  for (std::size_t t = 0; t < refs.size(); ++t) {
    const int d = m.coltet[t];
    refs[t] = m.domap != nullptr && d >= 1 && d <= m.ndomap ? m.domap[d - 1] : d;
  }
  return refs;
}

// The pieces of mesh m, their pairs written on `threads` threads, with the lines, required
// vertices and corners of `features` in the pieces they lie in.
// With `held`, the triangles of internal surfaces between two pieces are held there.
bool write_split(msh& m, int& gidcount, int itfref, const std::vector<int>& refs, int threads, int verbose,
                 const PieceFeatures& features, HeldFaces* held) {
  return gmfwrtmshsplit_(verbose, &m, kSplit, gidcount, itfref, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                         Vec1<const int>(m.lpoib), Vec1<int>(m.colpoi), Cols<const double>(m.usrmet1, 6),
                         Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Vec1<const int>(m.coltet),
                         Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.stamp,
                         Vec1<int>(m.pmark), Vec1<int>(m.lpoin), m.nbpoi, Cols<const int>(m.bconi, 6),
                         Cols<const double>(m.bconr, 5), refs.empty() ? nullptr : refs.data(), threads,
                         features.empty() ? nullptr : &features, held);
}

// The partition may leave a requested subdomain without a tetrahedron; the writer makes no pair for
// it, so it gets an empty one (its pass then runs no worker for it, and the gathers find it).
void write_empty_pieces(const msh& m, int n, const int* ids) {
  int top = 0;
  for (int i = 0; i < n; ++i) top = std::max(top, ids[i]);
  std::vector<char> present(std::size_t(top) + 1, 0);
  for (int t = 0; t < m.nelem; ++t) {
    const int id = m.coltet[t];
    if (id >= 0 && id <= top) present[std::size_t(id)] = 1;
  }
  int empty = 0;
  for (int i = 0; i < n; ++i) {
    if (ids[i] >= 0 && present[std::size_t(ids[i])]) continue;
    ++empty;
    if (!gmfresetdom_(kSplit, ids[i])) vardoa_outputerror_();
  }
  if (empty > 0) std::printf("  %d SUBDOMAINS RECEIVED NO TETRAHEDRON \n", empty);
}

// The tetrahedra of the piece of subdomain id, and whether it holds no vertex (an empty pair); a
// missing or unreadable file is not empty: its worker reports it.
int64_t piece_tets(int id, bool& empty) {
  empty = false;
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh(dzp_meshname(kSplit, id).c_str(), GmfRead, &ver, &dim);
  if (h == 0) return 0;
  empty = GmfStatKwd(h, GmfVertices) == 0;
  const int64_t nt = GmfStatKwd(h, GmfTetrahedra);
  GmfCloseMesh(h);
  return nt;
}

// The most subdomains nelem tetrahedra make: one per kMinPartTets (at least one).
int most_parts(int nelem) { return std::max(1, nelem / kMinPartTets); }

// At most most_parts(nelem) subdomains, with a line when fewer than asked.
int bounded_parts(int n, int nelem) {
  const int most = most_parts(nelem);
  if (n <= most) return std::max(n, 1);
  std::printf("  ## WARNING: VARDO.A: %d SUBDOMAINS FOR %d TETRAHEDRA: %d SUBDOMAINS OF AT LEAST %d TETRAHEDRA \n", n,
              nelem, most, kMinPartTets);
  return most;
}

// The thread count of the driver's loops: "-nproc" when given, else the processors the process
// may run on.
int driver_threads(const Parser& opt) { return opt.nproc >= 1 ? opt.nproc : std::max(1, GetNumberOfCores()); }

// A file this run wrote and no longer needs; a name that is not there is fine.
void remove_file(const std::string& name) {
  if (std::remove(name.c_str()) != 0 && errno != ENOENT)
    std::printf("  ## WARNING: VARDO.A: %s COULD NOT BE REMOVED: %s \n", name.c_str(), std::strerror(errno));
}

// The last kLogTail lines of the log `name` on standard error, each behind a bar; nothing for a
// log that is not there.
constexpr std::size_t kLogTail = 12;
void print_log_tail(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "r");
  if (f == nullptr) return;
  std::vector<std::string> tail;
  std::string line;
  for (int c = std::fgetc(f);; c = std::fgetc(f)) {
    if (c == EOF || c == '\n') {
      if (!line.empty()) {
        tail.push_back(line);
        if (tail.size() > kLogTail) tail.erase(tail.begin());
      }
      line.clear();
      if (c == EOF) break;
      continue;
    }
    line.push_back(char(c));
  }
  std::fclose(f);
  for (const std::string& l : tail) std::fprintf(stderr, "    | %s\n", l.c_str());
}

void check_work_room(const msh& m) {
  if (m.nwmax < m.nelem) {
    std::printf("  ## ERROR: VARDO.A: THE WORK ARRAY HOLDS %d ENTRIES FOR %d TETRAHEDRA \n", m.nwmax, m.nelem);
    vardoa_internalexit_();
  }
}

// A vertex position, bit for bit.
struct IdPosition {
  double x, y, z;
  bool operator==(const IdPosition& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct IdPositionHash {
  std::size_t operator()(const IdPosition& p) const {
    const std::hash<double> h;
    return h(p.x) ^ (h(p.y) * 0x9e3779b97f4a7c15ULL) ^ (h(p.z) * 0xc2b2ae3d27d4eb4fULL);
  }
};
IdPosition position_of(const msh& m, int v) {
  const double* x = m.coord + 3 * std::size_t(v - 1);
  return {x[0], x[1], x[2]};
}

double sqrt_det(const double* a) {
  return std::sqrt(std::fabs(a[0] * (a[3] * a[5] - a[4] * a[4]) + a[1] * (a[4] * a[2] - a[1] * a[5]) +
                             a[2] * (a[1] * a[4] - a[3] * a[2])));
}

// The tetrahedron height target that a serial run takes from the metric of mesh m (from its
// smallest sizes).
double whole_height_target(const msh& m) {
  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
  return htar;
}

}  // namespace

SharedDomain::SharedDomain() = default;
SharedDomain::~SharedDomain() {
  vardoa_freeshared(*this);
  vardoa_FreeParser(&options);
}

void vardoa_inishared(SharedDomain& r, int pass, int index, int l, const int* refs, int id, int ndomn,
                      const Parser& opt) {
  if (l < 0 || l > kSharedRefs) {
    std::printf("  ## ERROR: VARDO.A: %d INTERFACE REFERENCES, ROOM FOR %d \n", l, kSharedRefs);
    vardoa_internalexit_();
  }
  r.index = index;
  r.pass = pass;
  vardoa_FreeParser(&r.options);
  vardoa_CloneParser(&r.options, &opt);
  r.ndomn = ndomn;
  r.id = id;
  r.leftId = id + ndomn;
  r.nref = l;
  std::copy(refs, refs + l, r.refs);
  r.neitf = r.nedom = r.gidnew = 0;
  r.workLeft = r.workKept = 0;
}

// (The options passed here are among those vardoa_refusesplitoptions lets through.)
void vardoa_addcommand(std::string& line, std::vector<std::string>& words, const Parser& opt) {
  char num[64];
  auto word = [&](const char* w) {
    line += " ";
    line += w;
    line += " ";
    words.emplace_back(w);
  };
  if (opt.htarMode < 0) word("-nohtar");
  if (opt.htarMode >= 1 && opt.htar > 0) {
    std::snprintf(num, sizeof num, "%.17lg", opt.htar);
    line += " -htar ";
    line += num;
    line += " ";
    words.emplace_back("-htar");
    words.emplace_back(num);
  }
  if (opt.noSurf != 0) word("-nosurf");
  if (opt.snew != 0) word("-snew");
  if (opt.smoothing == 0) word("-no-smoothing");
  if (opt.swap < 0) word("-no-swap");
  // The user libraries the workers load: each name stays one word, blanks included.
  for (const auto& [option, name] : {std::pair{"-ucad", opt.ucad}, std::pair{"-metric-hooks", opt.hooks}}) {
    if (name == nullptr || name[0] == '\0') continue;
    line += std::string(" ") + option + " " + name + " ";
    words.emplace_back(option);
    words.emplace_back(name);
  }
}

void vardoa_cmdline(SharedDomain& r, double gmem, int verbosity, const Parser& opt, int threads) {
  char buf[512];
  const int itf = r.nref > 0 ? r.refs[r.nref - 1] : 0;
  const char* mode = opt.cart3d != 0 ? "-cart3d" : " ";
  std::snprintf(buf, sizeof buf, "vardo.a -in split.%d -met split.%d -gmem %lg  -out split.o.%d  -v %d %s -itf-ref %d ",
                r.id, r.id, gmem, r.id, verbosity, mode, itf);
  r.command = buf;
  char id[32], mem[64], v[32], ref[32];
  std::snprintf(id, sizeof id, "split.%d", r.id);
  std::snprintf(mem, sizeof mem, "%lg", gmem);
  std::snprintf(v, sizeof v, "%d", verbosity);
  std::snprintf(ref, sizeof ref, "%d", itf);
  char out[40];
  std::snprintf(out, sizeof out, "split.o.%d", r.id);
  r.words = {"vardo.a", "-in", id, "-met", id, "-gmem", mem, "-out", out, "-v", v};
  if (opt.cart3d != 0) r.words.emplace_back("-cart3d");
  r.words.insert(r.words.end(), {"-itf-ref", ref});
  if (threads >= 1) {
    char nt[32];
    std::snprintf(nt, sizeof nt, "%d", threads);
    r.command += " -nproc ";
    r.command += nt;
    r.command += " ";
    r.words.insert(r.words.end(), {"-nproc", nt});
  }
  vardoa_addcommand(r.command, r.words, opt);
}

void vardoa_cmdshared(SharedDomain& r) {
  std::vector<char*> argv;
  for (std::string& w : r.words) argv.push_back(w.data());
  argv.push_back(nullptr);
  vardoa_FreeParser(&r.options);
  vardoa_Parser(int(r.words.size()), argv.data(), &r.options, nullptr);
}

bool vardoa_runshared(SharedDomain& r) {
  char logname[64];
  std::snprintf(logname, sizeof logname, "domain.%d.log", r.id);
  int outBak = -1, errBak = -1;
  std::fflush(stdout);
  std::fflush(stderr);
  vardoa_setlogfile(logname, &outBak, &errBak);
  ChronoRecord global, io, remesh, itf;
  initTime(&global);
  initTime(&io);
  initTime(&remesh);
  initTime(&itf);
  chrono(1, &global);
  FatalCause cause = FatalCause::code_message;
  const int code = vardoa_guarded([&] {
    vardoa_cmdshared(r);
    Parser& opt = r.options;
    chrono(1, &io);
    r.mesh = std::make_unique<msh>();
    msh& m = *r.mesh;
    // The reading runs on the worker's share of the processors (a later pass of fewer workers
    // than processors gives each several); its result does not depend on the thread count.
    vardoa_sizeAndRead(opt, m, r.nref, r.refs, std::max(opt.nproc, 1));
    const int readTets = m.nelem;
    r.back = std::make_unique<BackMsh>();
    vardoa_IniBackMsh(r.back.get());
    vardoa_ReadBackMsh(&opt, r.back.get(), &m);
    PointOctree octree;
    vardoa_locateBak(0, &opt, &octree, &m, r.back.get());
    chrono(2, &io);
    // The global ids belong to positions: the frozen interface vertices keep theirs exactly, and
    // a vertex the remeshing made or moved must not inherit a stale id from a reused slot.
    std::unordered_map<IdPosition, int, IdPositionHash> ids;
    for (int v = 1; v <= m.npoin; ++v)
      if (m.colpoi[v - 1] != 0) ids[position_of(m, v)] = m.colpoi[v - 1];
    chrono(1, &remesh);
    am_main_(m, opt, 1, opt.in, *r.back);
    chrono(2, &remesh);
    for (int v = 1; v <= m.npoin; ++v) {
      const auto it = ids.find(position_of(m, v));
      m.colpoi[v - 1] = it == ids.end() ? 0 : it->second;
    }
    std::fflush(stdout);

    chrono(1, &itf);
    // The zone marking below reuses `coltet`: the domains go to the pieces from this copy.
    r.tetRefs = domain_refs(m);
    const std::size_t ne = std::size_t(std::max(m.nelem, 1)), np = std::size_t(std::max(m.npoin, 1));
    std::vector<int> list(ne), tetmark(ne, 0), vmark(np, 0), ball(8192), bpos(8192);
    int stamp = 0;
    const int itfref = r.nref > 0 ? r.refs[r.nref - 1] : 0;
    am_edgelenitf_(itfref, m.nface, m.nelem, m.npoin, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu),
                   Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Vec1<int>(m.coltet),
                   Vec1<int>(list.data()), stamp, Vec1<int>(vmark.data()), Vec1<int>(tetmark.data()), 8192,
                   Vec1<int>(ball.data()), Vec1<int>(bpos.data()));
    ++m.stamp;
    if (itfref >= 1) {
      const TetBalls balls(m);
      if (const int wide = dzp_widenzone(m, balls, itfref); wide > 0)
        std::printf("  %d TETRAHEDRA NEARER THE INTERFACE THAN %g UNIT LENGTHS JOINED ITS ZONE \n", wide, kZoneReach);
      if (const int grown = dzp_growzone(m, balls); grown > 0)
        std::printf("  %d TETRAHEDRA ROUND POOR ONES AT THE EDGE OF THE INTERFACE ZONE JOINED IT \n", grown);
      if (const int filled = dzp_fillzonenotches(m, balls); filled > 0)
        std::printf("  %d TETRAHEDRA WITH TWO FACES OR MORE TOWARDS THE INTERFACE ZONE JOINED IT \n", filled);
      dzp_unpinchzone(m, balls);
      // No triangle of a surface between two tetrahedra lies on the cut: both its sides stay
      // together, kept or left.
      while (dzp_closezone(m) > 0 && dzp_unpinchzone(m, balls) > 0) {
      }
    }
    const Cols<const double> x(m.coord, 3), met(m.usrmet1, 6);
    // The metric density of every vertex, once.
    std::vector<double> density(std::size_t(std::max(m.npoin, 0)) + 1, 0.0);
    for (int v = 1; v <= m.npoin; ++v) density[std::size_t(v)] = sqrt_det(met.col(v));
    for (int t = 1; t <= m.nelem; ++t) {
      const int* e = m.intmat + 4 * std::size_t(t - 1);
      double u[3], v[3], w[3];
      for (int k = 1; k <= 3; ++k) {
        u[k - 1] = x(k, e[1]) - x(k, e[0]);
        v[k - 1] = x(k, e[2]) - x(k, e[0]);
        w[k - 1] = x(k, e[3]) - x(k, e[0]);
      }
      const double vol = std::fabs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                                   u[2] * (v[0] * w[1] - v[1] * w[0])) / 6.0;
      double s = 0;
      for (int j = 0; j < 4; ++j) s += density[std::size_t(e[j])];
      const double measure = vol * 0.25 * s;
      if (m.coltet[t - 1] == 1) {
        m.coltet[t - 1] = r.leftId;
        ++r.neitf;
        r.workLeft += measure;
      } else {
        m.coltet[t - 1] = r.id;
        ++r.nedom;
        r.workKept += measure;
      }
    }
    // What it keeps is done; what it leaves the next pass reads and remeshes again. Against
    // leaving the tetrahedra it read (as if it had done nothing), keeping its output spares the
    // next pass the kept tetrahedra, which it would make again, and the input, which it would read
    // again, and costs it the left tetrahedra in their place: a pass's cost goes with the
    // tetrahedra it reads and makes (as the pass's watch reckons it). A subdomain hands its input
    // on only where its left tetrahedra alone outnumber the kept ones and the input together:
    // where the next pass would read and remake more than it spares, never where the zone merely
    // covers most of the subdomain.
    if (r.nedom > 0 && int64_t(readTets) + int64_t(r.nedom) < int64_t(r.neitf)) {
      r.leavesInput = true;
      r.leftBeforeHanding = r.neitf;
      for (int t = 1; t <= m.nelem; ++t) m.coltet[t - 1] = r.leftId;
      r.neitf += r.nedom;
      r.nedom = 0;
      r.workLeft += r.workKept;
      r.workKept = 0;
    }
    // The quality the metric allows: the worst tetrahedron it keeps away from every cut (the zone
    // it leaves lies beside the last one). The kept tetrahedra worse than kSplitMendWorst go to
    // the last mend, which takes those worse than its bound: no later pass remeshes them, and
    // those on a frozen face no later pass can free.
    // (measured in the first pass only, the one the last mend's bound takes it from)
    r.awayWorst =
        r.pass == 0 && r.nref > 0 && r.nedom > 0 ? dzp_awayquality(m, r.id, r.refs[0], kAwayRings).worst : 0.0;
    if (r.awayWorst > 0) std::printf("  WORST KEPT TETRAHEDRON AWAY FROM THE CUTS %.3f \n", r.awayWorst);
    r.nepoor = int(dzp_poortets(m, kSplitMendWorst, r.id).size());
    r.gidnew = dzp_countnewids(m.npoin, m.nelem, m.nface, Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
                               Vec1<const int>(m.coltet), Cols<const int>(m.bface, 4), Vec1<const int>(m.colpoi),
                               Vec1<int>(vmark.data()));
    if (r.nedom + r.neitf != m.nelem)
      std::fprintf(stderr, "  ## ERROR: INTERNAL INVALID INTERFACE DECOMPOSITION NELEM=%10d NEDOM %10d NEITF %10d \n",
                   m.nelem, r.nedom, r.neitf);
    chrono(2, &itf);
    vardoa_FreeOctree(&octree);
  }, &cause);
  if (code != 0 && vardoa_isfatal(code)) vardoa_fatalend(code, cause);
  chrono(2, &global);
  std::fflush(stdout);
  std::fflush(stderr);
  vardoa_restoreIO(logname, outBak, errBak);
  const msh* m = r.mesh.get();
  std::fprintf(stderr,
               " domain %4d global real %lg  IO %lg remesh %lg  itf %lg \t %10d vertices %10d triangles %10d tetrahedra  "
               "%10d at interfaces  %4.3lg Gb Used  %4.3lg Max. Gb. \n",
               r.id, global.wallTotal, io.wallTotal, remesh.wallTotal, itf.wallTotal, m ? m->npoin : 0, m ? m->nface : 0,
               m ? m->nelem : 0, r.neitf, double(getCurrentRSS()) / 1073741824.0, double(getPeakRSS()) / 1073741824.0);
  return code == 0;
}

bool vardoa_writeshared(SharedDomain& r, int gidmax) {
  if (!r.mesh) return false;
  msh& m = *r.mesh;
  if (r.leavesInput) {
    // The piece it read, as it read it, is its left part.
    for (auto* name : {&dzp_meshname, &dzp_solname}) {
      std::error_code ec;
      std::filesystem::copy_file((*name)(kSplit, r.id), (*name)(kSplit, r.leftId),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: %s COULD NOT BE WRITTEN: %s \n", (*name)(kSplit, r.leftId).c_str(),
                     ec.message().c_str());
        return false;
      }
    }
    return gmfresetdom_(kSplit, r.id);
  }
  if (r.nedom == 0 && !gmfresetdom_(kSplit, r.id)) return false;
  if (r.neitf == 0 && !gmfresetdom_(kSplit, r.leftId)) return false;
  int gid = gidmax;
  const int itfref = (r.nref > 0 ? r.refs[r.nref - 1] : 0) + 1;
  // The faces between pieces have the references from the first pass's on (none without a split
  // of the run's own).
  PieceFeatures features = dzp_recordfeatures(m, r.nref > 0 && r.refs[0] > 0 ? r.refs[0] : INT_MAX);
  if (r.corners != nullptr) features.corners = *r.corners;
  HeldFaces onCut;
  if (!write_split(m, gid, itfref, r.tetRefs, std::max(r.options.nproc, 1), 0, features, &onCut)) return false;
  if (!onCut.refs.empty()) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: DOMAIN %d LEFT %d SURFACE TRIANGLES BETWEEN ITS KEPT AND LEFT PARTS \n",
                 r.id, int(onCut.refs.size()));
    return false;
  }
  if (gid - gidmax > r.gidnew) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: DOMAIN %d GAVE %d GLOBAL IDS, %d WERE RESERVED \n", r.id, gid - gidmax,
                 r.gidnew);
    return false;
  }
  return true;
}

void vardoa_freeshared(SharedDomain& r) {
  if (r.mesh) vardoa_FreeMesh(r.mesh.get());
  if (r.back) vardoa_FreeBackMsh(r.back.get());
  r.mesh.reset();
  r.back.reset();
}

void vardoa_infoshared() {}

void vardoa_adapshared(int& gidcount, int k, int nbrProc, int l, double gmem, const int* refList, int ndomn,
                       const int* domList, int* nextIds, PassSums& sums, const Parser& opt, double complexity,
                       const std::vector<std::array<double, 3>>* corners) {
  sums = PassSums{};
  if (ndomn < 1) return;
  ChronoRecord timer;
  initTime(&timer);
  chrono(1, &timer);
  const double share = gmem / double(std::min(nbrProc, ndomn));
  const int verbosity = std::min(opt.verbosity, kWorkerVerbosity);
  std::vector<std::unique_ptr<SharedDomain>> recs;
  recs.reserve(std::size_t(ndomn));
  for (int i = 0; i < ndomn; ++i) {
    recs.push_back(std::make_unique<SharedDomain>());
    vardoa_inishared(*recs.back(), k, i, l, refList, domList[i], ndomn, opt);
    recs.back()->corners = corners;
  }
  if (opt.pthread != 1) {
    std::printf("  THREAD-BASED TEHCNIQUE IS NOT IMPLEMENTED \n");
    vardoa_internalexit_();
  }
  // An empty piece needs no worker: its left pair is empty too.
  std::vector<int> active;
  std::vector<int64_t> tets;
  for (int i = 0; i < ndomn; ++i) {
    bool empty = false;
    const int64_t nt = piece_tets(domList[i], empty);
    if (!empty) {
      active.push_back(i);
      tets.push_back(nt);
    } else if (!gmfresetdom_(kSplit, recs[std::size_t(i)]->leftId)) {
      vardoa_outputerror_();
    }
  }
  // The workers of the pass share the processors: each runs its loops on its share of them.
  const int running = std::max(1, std::min(nbrProc, int(active.size())));
  const int threads = std::max(1, nbrProc / running);
  for (int i = 0; i < ndomn; ++i) vardoa_cmdline(*recs[std::size_t(i)], share, verbosity, opt, threads);
  std::vector<PassWorker> workers(active.size());
  const double expected = kTetsPerComplexity * std::max(complexity, 0.0) / double(std::max<std::size_t>(active.size(), 1));
  for (std::size_t a = 0; a < active.size(); ++a) {
    workers[a].id = domList[active[a]];
    workers[a].limit = kWatchFloor + (double(tets[a]) + expected) / kWatchRate;
  }
  WorkerJob job;
  job.run = [&](int a, DomainReport& rep) {
    SharedDomain& r = *recs[std::size_t(active[std::size_t(a)])];
    std::fprintf(stderr, "  iter. %2d   running domain %4d  cmd = %s \n", k + 1, r.id, r.command.c_str());
    if (!vardoa_runshared(r)) return false;
    rep.neitf = r.neitf;
    rep.nedom = r.nedom;
    rep.nepoor = r.nepoor;
    rep.awayWorst = r.awayWorst;
    rep.workLeft = r.workLeft;
    rep.workKept = r.workKept;
    rep.gidnew = r.gidnew;
    rep.handedOn = r.leavesInput ? std::max(r.leftBeforeHanding, 1) : 0;
    return true;
  };
  job.write = [&](int a, int gidmax) {
    SharedDomain& r = *recs[std::size_t(active[std::size_t(a)])];
    const double t0 = GetWallClock();
    const bool ok = vardoa_writeshared(r, gidmax);
    vardoa_freeshared(r);
    std::fprintf(stderr, " domain %4d write real %lg \n", r.id, GetWallClock() - t0);
    return ok;
  };
  const bool ok = dzp_runpass(gidcount, nbrProc, workers, job);
  chrono(2, &timer);
  sums.workersWall = timer.wallTotal;
  for (const PassWorker& w : workers) {
    sums.slowest = std::max(sums.slowest, w.wall);
    sums.meanWall += w.wall / double(workers.size());
  }
  sums.workers = int(workers.size());
  std::fprintf(stderr, " real pipeline %lg \n", timer.wallTotal);
  if (!ok) {
    std::fflush(stdout);
    bool io = false;
    // Below the debug verbosity the failed split removes its own files, the workers' logs among
    // them: the last lines of a failed worker's log come here.
    const bool logsStay = opt.verbosity > kWorkerVerbosity;
    for (const PassWorker& w : workers)
      if (!w.failure.empty()) {
        const std::string log = "domain." + std::to_string(w.id) + ".log";
        if (logsStay) {
          std::fprintf(stderr, "  ## ERROR: VARDO.A: SUBDOMAIN %d FAILED: %s, SEE ITS LOG %s \n", w.id,
                       w.failure.c_str(), log.c_str());
        } else {
          std::fprintf(stderr, "  ## ERROR: VARDO.A: SUBDOMAIN %d FAILED: %s, ITS LOG %s ENDS: \n", w.id,
                       w.failure.c_str(), log.c_str());
          print_log_tail(log);
        }
        io = io || w.status == kWorkerWriteFailed;
      }
    std::fprintf(stderr, "  ## ERROR: VARDO.A: PASS %d OF THE DOMAIN SPLIT FAILED \n", k + 1);
    // A piece that could not be written (its name is in the line above) is an output failure.
    if (io) vardoa_outputerror_();
    vardoa_internalexit_();
  }
  for (int i = 0; i < ndomn; ++i) nextIds[i] = recs[std::size_t(i)]->leftId;
  for (const PassWorker& w : workers) {
    const DomainReport& rep = w.report;
    if (rep.handedOn != 0)
      std::printf("  SUBDOMAIN %d HANDED ITS INPUT ON: ITS REMESHING LEFT %d TETRAHEDRA BESIDE ITS CUTS, MORE THAN IT "
                  "READ AND KEPT TOGETHER \n",
                  w.id, rep.handedOn);
    sums.keptWork += rep.workKept;
    sums.leftWork += rep.workLeft;
    sums.keptCount += rep.nedom;
    sums.leftCount += rep.neitf;
    if (rep.nepoor > 0) sums.poorPieces.push_back(w.id);
    sums.awayWorst = std::max(sums.awayWorst, rep.awayWorst);
  }
}

void vardoa_adapmpi(int& gidcount, int k, int nbrProc, int l, double gmem, const int* refList, int ndomn,
                    const int* domList, int* nextIds, PassSums& sums, const Parser& opt, double complexity) {
  vardoa_adapshared(gidcount, k, nbrProc, l, gmem, refList, ndomn, domList, nextIds, sums, opt, complexity);
}

int vardoa_npart(int nbrProc, int64_t vertices, int64_t tetrahedra, int64_t triangles, double budget, double work) {
  nbrProc = std::max(nbrProc, 1);
  const int64_t melem = int64_t(std::max(1.2 * work, double(tetrahedra)));
  std::printf("  initial work, melem %lg %d \n", work, int(std::min<int64_t>(melem, INT32_MAX)));
  int n = nbrProc;
  double predicted = 0;
  for (;;) {
    predicted = nbrProc * (vardoa_backmem(vertices / n, tetrahedra / n, triangles / n) + vardoa_memelem(melem / n));
    if (predicted < budget) break;
    if (n >= kMaxDomains) {
      std::printf("  ## WARNING: VARDO.A: THE MEMORY BUDGET %lg Gb CANNOT BE MET WITH %d SUBDOMAINS \n", budget,
                  kMaxDomains);
      break;
    }
    n = std::min(2 * n, kMaxDomains);
  }
  std::printf("  Number of domains %d nbrProc %d mem = %lg Gb mem/core = %lg Gb \n", n, nbrProc, predicted,
              predicted / nbrProc);
  return n;
}

int vardoa_ndomn(int npart, int nbrProc, int64_t vertices, int64_t tetrahedra, int64_t triangles, double budget,
                 double work) {
  const int n = npart >= 1 ? npart : vardoa_npart(nbrProc, vertices, tetrahedra, triangles, budget, work);
  return std::min(n, kMaxDomains);
}

namespace {

// Whether the first pass's pieces of m (`coltet`, ids 1 to n; the work of every tetrahedron in
// `vedge`, of sum W) can pay against the serial run: a bound from below on the split's work, in
// the estimate's units, against W. The first pass takes at least its largest piece. Where the
// metric turns faster than unit elements can follow it (dzp_turningtets), every tetrahedron is
// poor by the zone's rule in any mesh, the serial output's too: a worker's zone that reaches such
// a layer takes all of it with the balls of its vertices and leaves it, and a later pass that
// cuts it leaves it again, so that a turning layer crossed by a cut is remeshed whole once more,
// by one worker. Its tetrahedra are poorer than the last mend's floor as well (kSplitMendWorst
// is below the zone's bound): where no turning layer is left uncut (kept away from the cuts,
// whose worst would raise the mend's bound), the last mend remeshes it again. The split cannot
// pay where that bound reaches W; where no cut crosses a turning layer the bound is the largest
// piece, below W. `line` gets the figures; the check runs on `threads` threads.
bool split_pays(const msh& m, int n, double W, std::string& line, int threads) {
  std::vector<char> turning;
  if (n < 2 || dzp_turningtets(m, turning, kTurnOffset, threads) == 0) return true;
  const std::size_t ne = std::size_t(std::max(m.nelem, 0));
  std::vector<double> pieces(std::size_t(n) + 1, 0.0);
  double all = 0;
  for (std::size_t t = 0; t < ne; ++t) {
    const int p = m.coltet[t];
    if (p >= 1 && p <= n) pieces[std::size_t(p)] += m.vedge[t];
    if (turning[t]) all += m.vedge[t];
  }
  // The turning layers, as the zone's growth goes through them: tetrahedra that share a vertex
  // (a union of their vertices), each crossed by a cut where one of its vertices lies on one.
  const std::size_t nv = std::size_t(std::max(m.npoin, 0)) + 1;
  std::vector<int> root(nv), piece(nv, 0);
  std::vector<char> onCut(nv, 0), atLayer(nv, 0);
  for (std::size_t v = 0; v < nv; ++v) root[v] = int(v);
  auto find = [&](int v) {
    while (root[std::size_t(v)] != v) v = root[std::size_t(v)] = root[std::size_t(root[std::size_t(v)])];
    return v;
  };
  for (std::size_t t = 0; t < ne; ++t) {
    const int* e = m.intmat + 4 * t;
    for (int k = 0; k < 4; ++k) {
      int& p = piece[std::size_t(e[k])];
      if (p == 0) p = m.coltet[t];
      else if (p != m.coltet[t]) onCut[std::size_t(e[k])] = 1;
      if (turning[t] && k > 0) root[std::size_t(find(e[k]))] = find(e[0]);
    }
  }
  std::vector<char> crossedRoot(nv, 0);
  for (std::size_t t = 0; t < ne; ++t)
    if (turning[t]) {
      const int* e = m.intmat + 4 * t;
      for (int k = 0; k < 4; ++k)
        if (onCut[std::size_t(e[k])]) crossedRoot[std::size_t(find(e[0]))] = 1;
    }
  double crossed = 0;
  for (std::size_t t = 0; t < ne; ++t) {
    const int* e = m.intmat + 4 * t;
    if (!turning[t] || !crossedRoot[std::size_t(find(e[0]))]) continue;
    crossed += m.vedge[t];
    for (int k = 0; k < 4; ++k) atLayer[std::size_t(e[k])] = 1;
  }
  if (!(crossed > 0)) return true;
  // The crossed layers with the balls of their vertices, as the zone takes them.
  double left = 0;
  for (std::size_t t = 0; t < ne; ++t) {
    const int* e = m.intmat + 4 * t;
    if (atLayer[std::size_t(e[0])] || atLayer[std::size_t(e[1])] || atLayer[std::size_t(e[2])] ||
        atLayer[std::size_t(e[3])])
      left += m.vedge[t];
  }
  const double largest = *std::max_element(pieces.begin(), pieces.end());
  const double mended = crossed >= all ? crossed : 0.0;
  const double bound = largest + left + mended;
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "WORK %.4g: LARGEST PIECE %.4g, LAYER WHERE THE METRIC TURNS FASTER THAN UNIT ELEMENTS FOLLOW %.4g "
                "CROSSED BY THE CUTS, LEFT WITH ITS BALLS %.4g%s",
                W, largest, crossed, left, mended > 0 ? ", MENDED AGAIN" : "");
  line = buf;
  return bound < W;
}

}  // namespace

int vardoa_splitmesh0(int nbrProc, int cap, int& ndomn, int* domList, int& gidcount, double& complexity, double budget,
                      Parser& opt, SplitTimes* times, SurfaceLineRefs* lineRefs,
                      std::vector<std::array<double, 3>>* cornersAt, HeldFaces* held, int* unnamedLine,
                      std::unique_ptr<msh>* serial) {
  SplitTimes tm;
  // The input is read as the serial run reads it, its ridges and corners found by angle too: the
  // pieces carry them, so that a boundary of one reference keeps its lines and its walls (read
  // without them, a worker's surface stage moved points of a cube's side off the side).
  // With `serial` the whole input is read exactly as the serial run reads it (its orientation
  // and subdomain check included), so that a split that cannot pay hands the record to it.
  opt.skipDomainCheck = serial != nullptr ? 0 : 1;
  auto mesh = std::make_unique<msh>();
  msh& m = *mesh;
  double t = GetWallClock();
  vardoa_sizeAndRead(opt, m, 0, nullptr, driver_threads(opt));
  // What the estimate and the partition below write over, for the serial run.
  std::vector<int> readTetRefs, readVertexRefs;
  std::vector<double> readEdges;
  if (serial != nullptr && m.nelem > 0) {
    readTetRefs.assign(m.coltet, m.coltet + m.nelem);
    readVertexRefs.assign(m.colpoi, m.colpoi + std::max(m.npoin, 0));
    readEdges.assign(m.vedge, m.vedge + m.nelem);
  }
  // The split cuts tetrahedra: a surface mesh alone has none, and the run would write an empty
  // mesh over the result of an earlier one.
  if (m.nelem < 1) {
    std::printf("  ## ERROR: VARDO.A: THE DOMAIN SPLIT CUTS TETRAHEDRA AND %s HOLDS NONE: RUN IT WITHOUT THE SPLIT "
                "(-parallel, -npart, -nproc) \n",
                opt.in != nullptr ? opt.in : "THE INPUT");
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
  for (int v = 0; v < m.npoin; ++v) m.colpoi[v] = 0;
  const std::vector<int> refs = domain_refs(m);
  check_work_room(m);
  const double t0 = GetWallClock();
  tm.read = t0 - t;
  const double W = vardoa_metwork(m, complexity, nbrProc);
  std::printf(" Cpu time work %lg (s)\n", GetWallClock() - t0);
  t = GetWallClock();
  tm.estimate = t - t0;
  ndomn = std::min(vardoa_ndomn(opt.npart, nbrProc, m.npoin, m.nelem, m.nface, budget, W), std::max(cap, 1));
  ndomn = bounded_parts(ndomn, m.nelem);
  for (int i = 0; i < ndomn; ++i) domList[i] = i + 1;
  vardoa_splitdorvek(1, ndomn, domList, m, W, opt.verbosity >= 3, driver_threads(opt));
  tm.partition = GetWallClock() - t;
  const double tDecision = GetWallClock();
  if (std::string why; serial != nullptr && !split_pays(m, ndomn, W, why, driver_threads(opt))) {
    std::printf("  THE DOMAIN SPLIT CANNOT PAY (%s; DECIDED IN %.3f S): THE SERIAL RUN ON %d CORES \n", why.c_str(),
                GetWallClock() - t0, nbrProc);
    std::fflush(stdout);
    std::copy(readTetRefs.begin(), readTetRefs.end(), m.coltet);
    std::copy(readVertexRefs.begin(), readVertexRefs.end(), m.colpoi);
    std::copy(readEdges.begin(), readEdges.end(), m.vedge);
    opt.skipDomainCheck = 0;
    *serial = std::move(mesh);
    ndomn = 0;
    return 0;
  }
  if (lineRefs != nullptr) {
    int nedge = 0;
    int* edges = vardoa_efrHash3Table(m.efr, nedge);
    *lineRefs = dzp_surfacelinerefs(edges ? nedge : 0, edges, m.nface, Cols<const int>(m.bface, 4),
                                    Vec1<const int>(m.lfasu), Cols<const double>(m.coord, 3));
    std::free(edges);
  }
  // (the decision's time, with the estimates below, goes to the estimate's)
  tm.estimate += GetWallClock() - tDecision;
  const double tVertices = GetWallClock();
  // Every worker of every pass remeshes with the height target of the serial run, the one of the
  // whole mesh's metric, unless the user gave one or none: a piece's own metric lacks the smallest
  // sizes of the others, and on a graded metric the larger target it gave refused most collapses
  // of the pieces away from the fine end (a fifth more work in their workers).
  if ((opt.htarMode == 0 || (opt.htarMode == 1 && !(opt.htar > 0))) && m.npoin > 0) {
    opt.htarMode = 2;
    opt.htar = whole_height_target(m);
  }
  // The metric's vertex estimate, made once here as the serial run makes it before any remeshing:
  // a metric the split cannot hold ends the run before a piece is written or a worker started
  // (each worker would refuse its piece against its own memory unit, and the pass would fail).
  // The split's vertex ids are 32-bit: its whole mesh holds at most INT32_MAX vertices.
  if (const double need = am_metvertices_(m, true); !(need <= double(INT32_MAX))) {
    std::printf("  ## ERROR: VARDO.A: THE METRIC ASKS FOR ABOUT %.3g VERTICES, THE DOMAIN SPLIT HOLDS AT MOST %d "
                "(ITS VERTEX IDS ARE 32-BIT) \n",
                need, INT32_MAX);
    std::fflush(stdout);
    vardoa_FreeMesh(&m);
    vardoa_memoryexit_();
  }
  t = GetWallClock();
  tm.estimate += t - tVertices;
  const int nsurf = m.nsurf;
  const int unnamed = std::max(vardoa_maxRefLine(m.efr), m.nline) + 1;
  if (unnamedLine != nullptr) *unnamedLine = unnamed;
  PieceFeatures features = dzp_recordfeatures(m, nsurf + 1, unnamed);
  features.corners = dzp_recordcorners(m);
  if (!write_split(m, gidcount, nsurf + 1, refs, driver_threads(opt), 1, features, held)) vardoa_outputerror_();
  if (cornersAt != nullptr) *cornersAt = features.corners;
  write_empty_pieces(m, ndomn, domList);
  tm.write = GetWallClock() - t;
  if (times) *times = tm;
  vardoa_FreeMesh(&m);
  std::fprintf(stderr, "  number of elements/domain %lg \n", complexity / ndomn);
  opt.skipDomainCheck = 0;
  return nsurf;
}

namespace {

// Whether the tetrahedra of m are one piece of face neighbours (`esuel`).
bool face_connected(const msh& m) {
  if (m.nelem < 1) return true;
  const std::size_t ne = std::size_t(m.nelem);
  std::vector<char> seen(ne + 1, 0);
  std::vector<int> stack{1};
  seen[1] = 1;
  std::size_t reached = 1;
  while (!stack.empty()) {
    const int t = stack.back();
    stack.pop_back();
    for (int k = 0; k < 4; ++k) {
      const int u = m.esuel[4 * std::size_t(t - 1) + std::size_t(k)];
      if (u < 1 || u > m.nelem || seen[std::size_t(u)]) continue;
      seen[std::size_t(u)] = 1;
      ++reached;
      stack.push_back(u);
    }
  }
  return reached == ne;
}

// The re-split of the mesh record m (read, or gathered from the left pieces) by the options'
// partitioning method; frees the record's arrays once its pieces are written. With `joinBelow`,
// a mesh of fewer tetrahedra whose parts share faces goes to one subdomain; with `busyUpTo`
// above n, the count rises towards it while each subdomain keeps kBusyPartWork of the estimate.
void resplit(int& n, const int* ids, int& gidcount, int itfref, const Parser& opt, msh& m, SplitTimes& tm,
             const PieceFeatures& features, int64_t joinBelow = 0, int busyUpTo = 0, HeldFaces* held = nullptr) {
  const int method = opt.splitMethod;
  const std::vector<int> refs = domain_refs(m);
  std::printf("  Number of domains %d  Partioning method %d \n", n, method);
  double complexity = 0;
  double t = 0;
  if (method == 4) {
    // The element references as read are the subdomains.
    std::vector<int> found(m.coltet, m.coltet + std::max(m.nelem, 0));
    std::sort(found.begin(), found.end());
    n = int(std::unique(found.begin(), found.end()) - found.begin());
  } else {
    n = bounded_parts(n, m.nelem);
    std::vector<int32_t> previous(m.coltet, m.coltet + std::max(m.nelem, 0));
    check_work_room(m);
    std::vector<double> measures;
    t = GetWallClock();
    const double W = vardoa_metwork(m, measures, complexity, driver_threads(opt));
    tm.estimate = GetWallClock() - t;
    // (never past the count the tetrahedra allow, which the asked one already kept to)
    if (busyUpTo > n) n = std::max(n, int(std::min<double>(std::min(busyUpTo, most_parts(m.nelem)), W / kBusyPartWork)));
    t = GetWallClock();
    if (opt.restartGid != 0) {
      std::printf("  ## reseting gids before splitting mesh \n");
      for (int v = 0; v < m.npoin; ++v) m.colpoi[v] = 0;
    }
    // Every cut of a layer that is one piece of face neighbours makes parts that share faces: a
    // small one goes to one subdomain without being cut (a layer in pieces apart may be cut
    // between them, below).
    if (n > 1 && m.nelem < joinBelow && face_connected(m)) {
      std::printf("  %d SUBDOMAINS OF %d TETRAHEDRA JOINED BY THEIR FACES WOULD SHARE FACES: ONE SUBDOMAIN \n", n,
                  m.nelem);
      n = 1;
    }
    vardoa_splitdorvek(method, n, ids, m, W, opt.verbosity >= 3, driver_threads(opt));
    if (const int given = dzp_unpinchpieces(m); given > 0)
      std::printf("  %d PINCHED VERTEX BALLS GIVEN TO ONE SUBDOMAIN \n", given);
    vardoa_reportwork(m, measures);
    const ItfReport itf = vardoa_reportitf(m, previous.data(), std::min(driver_threads(opt), 32));
    if (n > 1 && m.nelem < joinBelow && itf.atItf > 0) {
      std::printf("  %d SUBDOMAINS OF %d TETRAHEDRA WOULD SHARE %d FACES: ONE SUBDOMAIN \n", n, m.nelem, itf.atItf);
      for (int e = 0; e < m.nelem; ++e) m.coltet[e] = ids[0];
      n = 1;
    }
    tm.partition = GetWallClock() - t;
  }
  t = GetWallClock();
  if (!write_split(m, gidcount, itfref, method == 4 ? std::vector<int>() : refs, driver_threads(opt), 1, features,
                   held))
    vardoa_outputerror_();
  if (method != 4) write_empty_pieces(m, n, ids);
  tm.write = GetWallClock() - t;
  vardoa_FreeMesh(&m);
  if (method != 4) std::fprintf(stderr, "  number of elements/domain %lg \n", complexity / n);
}

}  // namespace

void vardoa_splitmesh(int& n, const int* ids, int& gidcount, int itfref, Parser& opt, SplitTimes* times) {
  SplitTimes tm;
  const int method = opt.splitMethod;
  if (method < 1 || method > 4) {
    std::printf("  ## ERROR: VARDO.A: UNKNOWN PARTITIONING METHOD %d \n", method);
    vardoa_internalexit_();
  }
  opt.skipDomainCheck = 1;
  opt.useTetRef = 1;
  const int corners = opt.lineRidges, ridges = opt.surfRidges;
  opt.lineRidges = opt.surfRidges = 0;
  auto mesh = std::make_unique<msh>();
  msh& m = *mesh;
  const double t = GetWallClock();
  vardoa_sizeAndRead(opt, m, 0, nullptr, driver_threads(opt));
  tm.read = GetWallClock() - t;
  resplit(n, ids, gidcount, itfref, opt, m, tm, dzp_recordfeatures(m, itfref));
  if (times) *times = tm;
  opt.lineRidges = corners;
  opt.surfRidges = ridges;
  opt.skipDomainCheck = 0;
  opt.useTetRef = 0;
  opt.noSort = 0;
}

void vardoa_splitgathered(int& n, const int* ids, int& gidcount, int itfref, Parser& opt, msh& m, SplitTimes* times,
                          int64_t joinBelow, int busyUpTo, const PieceFeatures* features, HeldFaces* held) {
  SplitTimes tm;
  const int method = opt.splitMethod;
  if (method < 1 || method > 3) {
    std::printf("  ## ERROR: VARDO.A: UNKNOWN PARTITIONING METHOD %d FOR THE LEFT TETRAHEDRA \n", method);
    vardoa_internalexit_();
  }
  resplit(n, ids, gidcount, itfref, opt, m, tm, features != nullptr ? *features : PieceFeatures{}, joinBelow,
          busyUpTo, held);
  if (times) *times = tm;
  opt.noSort = 0;
}

void vardoa_mergeshared(int n, const SharedDomain* records) {
  int64_t nv = 0, nf = 0, nt = 0;
  for (int i = 1; i < n; ++i) {
    const msh* m = records[i].mesh.get();
    if (m == nullptr) continue;
    nv += m->npoin;
    nf += m->nface;
    nt += m->nelem;
  }
  std::fprintf(stderr, "  merged mesh %10lld vertices %10lld triangles %10lld tetrahedra \n", static_cast<long long>(nv),
               static_cast<long long>(nf), static_cast<long long>(nt));
}

namespace {

// What the passes of a run have made under fixed names, for the clean-up of a failed write.
struct PassFiles {
  bool pieces = true;        // the pieces are the run's (not the user's input of "-nosplit")
  bool keep = false;         // debug verbosity: everything stays
  bool started = false;      // the names were found free: what is there under them is the run's
  int top = 0;               // the largest piece number known to be made
};

// The files of piece `id` that the passes make: the pair, its log and its pipe.
std::vector<std::string> piece_files(int id, bool pieces) {
  std::vector<std::string> f;
  if (pieces) f = {dzp_meshname(kSplit, id), dzp_solname(kSplit, id)};
  f.push_back("domain." + std::to_string(id) + ".log");
  f.push_back(dzp_nodname(id));
  return f;
}

// After a failed run of the split (a worker that failed, a write or a gather that failed, any
// error of the driver): the pieces, logs and pipes the passes made are removed (a failed worker's
// log ended in the lines above), so that the next split in the folder finds its names free; at a
// debug verbosity all stay. One line says what was removed, the last one names every file left.
void drop_after_failure(const PassFiles& pf) {
  std::vector<std::string> left;
  int removed = 0;
  auto visit = [&](const std::string& f, bool keep) {
    struct stat st {};
    if (::lstat(f.c_str(), &st) != 0) return;
    // the run makes files and pipes: a folder or a link under such a name is someone else's
    const bool made = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
    if (keep || !made || ::unlink(f.c_str()) != 0) {
      left.push_back(f);
      return;
    }
    ++removed;
  };
  // pieces that a pass was making are numbered up to twice the most subdomains beyond the last
  // known one
  const int bound = std::max(pf.top, 0) + 2 * kMaxDomains;
  for (int id = 1; id <= bound; ++id)
    for (const std::string& f : piece_files(id, pf.pieces))
      visit(f, pf.keep);
  visit("partitions_Brut.meshb", pf.keep);
  std::fflush(stderr);
  if (removed > 0)
    std::printf("  ## INFO: VARDO.A: THE DOMAIN SPLIT FAILED: %d FILE(S) OF THE DOMAIN SPLIT REMOVED \n", removed);
  if (left.empty()) return;
  std::string names;
  for (const std::string& f : left) names += " " + f;
  std::printf("  ## INFO: VARDO.A: FILES OF THE DOMAIN SPLIT LEFT IN THE WORKING DIRECTORY:%s \n", names.c_str());
}

// Layers of vertex balls round the poor tetrahedra that the last mend remeshes: with two, their
// vertices and those of their neighbours are free.
constexpr int kMendLayers = 2;
// Layers of vertex balls the last mend reads round the poor tetrahedra: its zone with the balls of
// the zone's vertices and the balls that a pinch of the zone gives it; read again with two more
// while a zone vertex lies beyond them, up to kMendReachMost.
constexpr int kMendReach = kMendLayers + 2;
constexpr int kMendReachMost = kMendReach + 6;

// What the final gather merges once the last mend is done: the pieces and the parts of them it
// takes, which the mended zone's cut joins.
struct MendedPieces {
  std::vector<int> pieces;
  PieceParts parts;
  MendReach reach;  // the blocks of the pieces read, which the parts take
};

// The last mend of the split, once the passes are done, where workers kept tetrahedra worse than
// the split's mend bound (the pieces `poorPieces`): the tetrahedra round every poor one
// (dzp_mendzone, across the cuts between pieces) become one subdomain with the faces between it
// and the rest frozen, and one worker remeshes it whole (its own reference is on no face, so it
// leaves nothing): a poor one on a face frozen since an earlier pass gets its vertices free, and
// one inside a piece its neighbourhood remeshed afresh. Only the neighbourhood is read from the
// pieces (dzp_mendreach) and they stay as they are on disk: the final gather leaves the zone out
// of them and joins the mended zone to what is left by the ids of its cut. The mended zone is
// taken unless its worst tetrahedron is worse than the zone's. Returns what the final gather
// merges; no piece when there was nothing to mend or the mended zone is not taken.
MendedPieces last_mend(Parser& opt, PassFiles& pf, int S, std::vector<int> poorPieces, double bound, int& top,
                       int& gidcount, int R0, int k, int nbrProc, double budget, std::vector<int>& refList,
                       const std::vector<std::array<double, 3>>& corners, HeldFaces& held) {
  const double t0 = GetWallClock();
  const int threads = driver_threads(opt);
  std::sort(poorPieces.begin(), poorPieces.end());
  poorPieces.erase(std::unique(poorPieces.begin(), poorPieces.end()), poorPieces.end());
  auto unread = [] {
    std::printf("  ## ERROR: VARDO.A: THE PIECES COULD NOT BE GATHERED FOR THEIR LAST MEND \n");
    vardoa_exit(14, FatalCause::own_file_unread);
  };
  std::vector<int> all(std::size_t(std::max(S, 0)));
  for (int d = 1; d <= S; ++d) all[std::size_t(d - 1)] = d;
  // The neighbourhood of the poor tetrahedra gathered into one mesh record, each tetrahedron with
  // its number in the gather (`from` gives its piece and its place there); the zone marked in
  // `coltet` (1), unpinched, and every vertex of it with its whole ball read.
  MendReach reach;
  auto near = std::make_unique<msh>();
  PieceFeatures carried;
  std::vector<std::pair<int, int>> from;
  std::vector<int> origin, list;
  int seeds = 0;
  for (int layers = kMendReach;; layers += 2) {
    if (!dzp_mendreach(kSplit, all, poorPieces, bound, layers, threads, reach)) unread();
    if (reach.seeds.empty()) {
      std::printf("  LAST MEND: NO KEPT TETRAHEDRON WORSE THAN %.3f \n", bound);
      return {};
    }
    PieceParts taken;
    list.clear();
    from.clear();
    for (const auto& [d, r] : reach.pieces) {
      list.push_back(d);
      taken[d] = PiecePart{r.within, true, {}, 0, &r.blocks};
      for (std::size_t t = 1; t <= r.within.size(); ++t)
        if (r.within[t - 1]) from.emplace_back(d, int(t));
    }
    near = std::make_unique<msh>();
    carried = PieceFeatures{};
    if (!dzp_gather(kSplit, *near, int(list.size()), list.data(), gidcount, R0, threads, &carried,
                    GatherForm::numbered, &held, &taken))
      unread();
    msh& m = *near;
    origin.assign(m.coltet, m.coltet + std::max(m.nelem, 0));
    std::vector<int> seedVertices;
    for (int v = 1; v <= m.npoin; ++v) {
      const IdPosition x = position_of(m, v);
      if (std::binary_search(reach.seeds.begin(), reach.seeds.end(), std::array<double, 3>{x.x, x.y, x.z}))
        seedVertices.push_back(v);
    }
    seeds = int(seedVertices.size());
    const TetBalls balls(m);
    std::vector<char> inZone;
    dzp_mendzone(m, balls, seedVertices, kMendLayers, inZone);
    for (int t = 0; t < m.nelem; ++t) m.coltet[t] = inZone[std::size_t(t)] ? 1 : 0;
    dzp_unpinchzone(m, balls);
    bool whole = true;
    for (int t = 0; t < m.nelem && whole; ++t)
      if (m.coltet[t] == 1)
        for (int j = 0; j < 4; ++j) {
          const IdPosition x = position_of(m, m.intmat[4 * std::size_t(t) + std::size_t(j)]);
          whole = whole && std::binary_search(reach.whole.begin(), reach.whole.end(), std::array<double, 3>{x.x, x.y, x.z});
        }
    if (whole) break;
    if (layers + 2 > kMendReachMost) {
      std::printf("  ## WARNING: VARDO.A: THE LAST MEND REACHES BEYOND %d LAYERS ROUND THE POOR TETRAHEDRA: NOT RUN \n",
                  layers);
      return {};
    }
  }
  msh& m = *near;
  const int ring = top + 1, zone = top + 2, original = top + 4;  // the zone's worker leaves under top + 3
  top += 4;
  pf.top = std::max(pf.top, top);
  std::vector<int> refs(std::size_t(std::max(m.nelem, 0)));
  for (int t = 0; t < m.nelem; ++t) {
    const auto& [d, u] = from[std::size_t(origin[std::size_t(t)] - 1)];
    refs[std::size_t(t)] = reach.pieces.at(d).blocks.tets[5 * std::size_t(u - 1) + 4];
  }
  const double before = dzp_worstquality(m, 1);
  int size = 0;
  for (int t = 0; t < m.nelem; ++t) {
    size += m.coltet[t] == 1;
    m.coltet[t] = m.coltet[t] == 1 ? zone : ring;
  }
  const double tGathered = GetWallClock();
  refList.push_back(refList.back() + 1);  // the faces between the zone and the rest
  const int cut = refList.back();
  carried.corners = corners;
  if (!write_split(m, gidcount, cut, refs, threads, 0, carried, &held)) vardoa_outputerror_();
  // The pair of the ring round the zone is of no use: the pieces hold it.
  remove_file(dzp_meshname(kSplit, ring));
  remove_file(dzp_solname(kSplit, ring));
  // The zone left out of its pieces, with the ids its cut gave to their vertices.
  MendedPieces out;
  {
    std::unordered_map<IdPosition, int, IdPositionHash> cutIds;
    for (int t = 0; t < m.nelem; ++t)
      if (m.coltet[t] == zone)
        for (int j = 0; j < 4; ++j) {
          const int v = m.intmat[4 * std::size_t(t) + std::size_t(j)];
          if (m.colpoi[v - 1] != 0) cutIds.emplace(position_of(m, v), m.colpoi[v - 1]);
        }
    for (int t = 0; t < m.nelem; ++t) {
      if (m.coltet[t] != zone) continue;
      const auto& [d, u] = from[std::size_t(origin[std::size_t(t)] - 1)];
      const PieceBlocks& p = reach.pieces.at(d).blocks;
      PiecePart& part = out.parts[d];
      part.cut = cut;
      part.blocks = &p;
      if (part.tets.empty()) part.tets.assign(p.tets.size() / 5, 0);
      part.tets[std::size_t(u - 1)] = 1;
      for (int j = 0; j < 4; ++j) {
        const int v = p.tets[5 * std::size_t(u - 1) + std::size_t(j)];
        if (p.ref[std::size_t(v - 1)] != 0) continue;
        const double* x = &p.xyz[3 * std::size_t(v - 1)];
        if (const auto it = cutIds.find({x[0], x[1], x[2]}); it != cutIds.end()) part.ids.emplace_back(v, it->second);
      }
    }
    for (auto& [d, part] : out.parts) {
      std::sort(part.ids.begin(), part.ids.end());
      part.ids.erase(std::unique(part.ids.begin(), part.ids.end()), part.ids.end());
    }
  }
  near.reset();
  // The zone as written, beside the one its worker writes over it.
  for (auto* name : {&dzp_meshname, &dzp_solname}) {
    std::error_code ec;
    std::filesystem::copy_file((*name)(kSplit, zone), (*name)(kSplit, original),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      std::printf("  ## ERROR: VARDO.A: %s COULD NOT BE WRITTEN: %s \n", (*name)(kSplit, original).c_str(),
                  ec.message().c_str());
      vardoa_outputerror_();
    }
  }
  const double tWritten = GetWallClock();
  refList.push_back(refList.back() + 1);  // the zone's own cut: no face carries it
  int next = 0;
  PassSums sums;
  vardoa_adapshared(gidcount, k, nbrProc, int(refList.size()), budget, refList.data(), 1, &zone, &next, sums, opt, 0.0,
                    &corners);
  top = std::max(top, next);
  pf.top = std::max(pf.top, top);
  const double tMended = GetWallClock();
  auto mended = std::make_unique<msh>();
  if (!dzp_gather(kSplit, *mended, 1, &zone, gidcount, R0, 1, nullptr, GatherForm::raw)) unread();
  const double after = dzp_worstquality(*mended);
  const bool take = after <= before;
  std::printf("  LAST MEND: %d TETRAHEDRA ROUND %d VERTICES OF POOR ONES (WORSE THAN %.3f), FROM %d OF %d PIECES: WORST "
              "%.3f -> %.3f%s \n",
              size, seeds, bound, int(out.parts.size()), S, before, after, take ? "" : ", NOT TAKEN");
  std::printf("  last mend wall: gather %.3f s, write %.3f s, worker %.3f s, check %.3f s \n", tGathered - t0,
              tWritten - tGathered, tMended - tWritten, GetWallClock() - tMended);
  if (!take) return {};
  out.pieces = std::move(all);
  out.pieces.push_back(zone);
  out.reach = std::move(reach);  // (its pieces, which the parts point to, move with it)
  return out;
}

// Whether `name` is one the split makes for itself: "split.<id>.meshb" and ".solb" (with
// `pieces`), "domain.<id>.log" and "domain.<id>.nod", for an id of digits.
bool split_name(const std::string& name, bool pieces) {
  for (const auto& [head, tails, use] :
       {std::tuple{std::string_view("split."), std::array<std::string_view, 2>{".meshb", ".solb"}, pieces},
        std::tuple{std::string_view("domain."), std::array<std::string_view, 2>{".log", ".nod"}, true}}) {
    if (!use || name.compare(0, head.size(), head) != 0) continue;
    const std::size_t digits = name.find_first_not_of("0123456789", head.size());
    if (digits == head.size() || digits == std::string::npos) continue;
    for (const std::string_view tail : tails)
      if (name.compare(digits, std::string::npos, tail) == 0) return true;
  }
  return false;
}

// The split writes its pieces, its workers' logs and their pipes under fixed names in the working
// directory, and removes them once the output is whole: a file, link or pipe already there under
// such a name would be written through or over, then removed. The run is refused before anything
// is written, with a line naming it. With "-nosplit" the pieces are the user's input.
void refuse_taken_split_names(const Parser& opt) {
  DIR* d = ::opendir(".");
  if (d == nullptr) return;  // the writes will name what fails
  std::vector<std::string> taken;
  while (const dirent* e = ::readdir(d))
    if (split_name(e->d_name, opt.split != 0)) taken.emplace_back(e->d_name);
  ::closedir(d);
  if (taken.empty()) return;
  std::sort(taken.begin(), taken.end());
  const std::string more = taken.size() > 1 ? " AND " + std::to_string(taken.size() - 1) + " MORE ARE" : " IS";
  std::printf("  ## ERROR: VARDO.A: %s%s IN THE WORKING DIRECTORY, WHERE THE DOMAIN SPLIT WRITES AND REMOVES ITS OWN "
              "split.<n>.meshb, split.<n>.solb, domain.<n>.log AND domain.<n>.nod: MOVE %s OR RUN IN A DIRECTORY OF "
              "ITS OWN \n",
              taken.front().c_str(), more.c_str(), taken.size() > 1 ? "THEM" : "IT");
  std::fflush(stdout);
  vardoa_invalidusage_();
}

void run_passes(Parser opt, PassFiles& pf) {
  // A file that reaches the size limit must fail its write (and end the run with the file's name),
  // not kill the driver or a worker in the middle of it.
  struct Guard {
    Parser* p;
    void (*xfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ~Guard() {
      std::signal(SIGXFSZ, xfsz);
      vardoa_FreeParser(p);
    }
  } guard{&opt};
  refuse_taken_split_names(opt);
  pf.started = true;
  ChronoRecord tInit, tMesh, tGather, tMigr, tFinal;
  for (ChronoRecord* t : {&tInit, &tMesh, &tGather, &tMigr, &tFinal}) initTime(t);
  int gidcount = 0, S = 0, R = 0, k = 0, R0 = 0;
  int top = 0;  // the largest piece number written, left parts included
  double T = 0, D = 0, E = 0;
  std::vector<int> poorPieces;  // kept pieces with tetrahedra worse than the late mend's bound
  double awayWorst = 0;         // the worst kept tetrahedron away from the cut, in the first pass
  HeldFaces held;               // the surface triangles the splits held between pieces
  int unnamedLine = 0;          // the pieces' reference of the input's ridges found by angle

  const double budget = opt.gmem > 0 ? opt.gmem : 0.8 * double(getMemorySize()) / 1073741824.0;
  int nbrProc = opt.nproc >= 1 ? opt.nproc : GetNumberOfCores();
  if (opt.mpi == 1) nbrProc = dzp_nbrmpi();
  nbrProc = std::max(nbrProc, 1);
  if (opt.npart >= 1) std::printf("  Number of domains    %10d    \n", opt.npart);
  else std::printf("  Number of domains    auto    \n");
  std::printf("  Number of cores      %10d    \n", nbrProc);
  std::printf("  Physical  memory     %10.3lg Gb \n\n", budget);
  if (opt.verbosity > kWorkerVerbosity)
    std::printf("  ## WARNING: VARDO.A: THE SUBDOMAIN RUNS USE VERBOSITY %d (THEY SHARE ONE DIRECTORY) \n",
                kWorkerVerbosity);
  chrono(1, &tInit);

  std::vector<int> domList(kMaxDomains), nextIds(kMaxDomains);
  SplitTimes split;  // of the split that made the subdomains of the current pass
  std::vector<int> refList;
  SurfaceLineRefs lineRefs;  // of the input, for the final mesh's lines
  std::vector<std::array<double, 3>> corners;  // of the input, kept by every pass
  int ndomn = 0;
  if (opt.split != 0) {
    std::unique_ptr<msh> serial;
    R0 = vardoa_splitmesh0(nbrProc, kMaxDomains, ndomn, domList.data(), gidcount, T, budget, opt, &split, &lineRefs,
                           &corners, &held, &unnamedLine, &serial) + 1;
    if (serial) {
      // (no file of the split's was made)
      vardoa_runread(opt, *serial);
      return;
    }
    refList.push_back(R0);
  }
  // Large blocks always come fresh from the system (from here on: the serial run above keeps the
  // allocator as it runs alone). With the allocator's threshold left to rise as blocks are freed,
  // the mesh records of the later reads (the driver's re-splits and every worker forked after the
  // first pass) came out of reused memory that calloc clears page by page, in a worker through
  // copy-on-write faults: most of a later pass went into that clearing.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (opt.split == 0) {
    ndomn = std::max(1, std::min(opt.npart, kMaxDomains));
    for (int i = 0; i < ndomn; ++i) domList[std::size_t(i)] = i + 1;
    T = 100000;
    refList.push_back(0);
  }
  chrono(2, &tInit);

  for (;;) {
    for (int i = 0; i < ndomn; ++i) S = std::max(S, domList[std::size_t(i)]);
    if (int(refList.size()) + 2 > kSharedRefs) break;
    PassSums sums;
    const double tWorkers = GetWallClock();
    chrono(1, &tMesh);
    vardoa_adapshared(gidcount, k, nbrProc, int(refList.size()), budget, refList.data(), ndomn, domList.data(),
                      nextIds.data(), sums, opt, std::max(T - D, 0.0), &corners);
    chrono(2, &tMesh);
    refList.push_back(refList.back() + 1);
    chrono(1, &tGather);
    for (int i = 0; i < ndomn; ++i) top = std::max(top, nextIds[std::size_t(i)]);
    pf.top = std::max(top, S);
    // The left tetrahedra are merged into the driver's mesh record, which the re-split cuts: no
    // file of them is written and read back.
    auto left = std::make_unique<msh>();
    PieceFeatures carried;  // the lines and required vertices of the left tetrahedra
    if (!dzp_gather(kSplit, *left, ndomn, nextIds.data(), gidcount, R0, driver_threads(opt), &carried,
                    GatherForm::partition, &held)) {
      std::printf("  ## ERROR: VARDO.A: THE LEFT TETRAHEDRA COULD NOT BE GATHERED \n");
      // the pieces are the subdomain runs' outputs, not the user's input
      vardoa_exit(14, FatalCause::own_file_unread);
    }
    chrono(2, &tGather);
    const double tGathered = GetWallClock();
    std::printf("  pass %d wall: split %.3f s (read %.3f, estimate %.3f, partition %.3f, write %.3f), %d workers %.3f s "
                "(slowest %.3f s, mean %.3f s), gather %.3f s \n",
                k + 1, split.read + split.estimate + split.partition + split.write, split.read, split.estimate,
                split.partition, split.write, sums.workers, sums.workersWall, sums.slowest, sums.meanWall,
                tGathered - tWorkers - sums.workersWall);
    D += sums.keptWork;
    E += sums.keptCount;
    poorPieces.insert(poorPieces.end(), sums.poorPieces.begin(), sums.poorPieces.end());
    // (the first pass's workers remesh their subdomains as the serial run does, away from the
    // cut; a later pass remeshes layers between frozen cuts, whose worst the frozen faces may make)
    if (k == 0) awayWorst = sums.awayWorst;
    ++k;
    std::printf("   \n\n %s", std::string(105, '*').c_str());
    std::printf("   \n Iteration %3d : %6.2f %% OF MESHING DONE  %10d ELEMENTS INSERTED  %10d REMAINING %10d ELEMENTS AT "
                "INTERFACE\n",
                k, 100 * D / T, int(E), int(sums.leftWork), int(sums.leftCount));
    std::printf("   \n %s\n", std::string(107, '*').c_str());
    if (left->npoin == 0) break;
    // Half as many subdomains, but while the left layer carries much work every worker the user
    // gave keeps one (the re-split counts it from its estimate): a pass of fewer workers than
    // processors leaves them idle.
    const bool last = D / T >= 0.99;
    int next = std::min(last ? 1 : std::max(1, ndomn / 2), ndomn);
    const int busyUpTo = last ? 0 : std::min(ndomn, nbrProc);

    chrono(1, &tMigr);
    refList.push_back(refList.back() + 1);
    opt.splitMethod = 3;
    carried.corners = corners;
    vardoa_splitgathered(next, nextIds.data(), gidcount, refList.back(), opt, *left, &split, kOnePartTets, busyUpTo,
                         &carried, &held);
    if (next == 1) ++R;
    left.reset();
    chrono(2, &tMigr);
    ndomn = next;
    for (int i = 0; i < ndomn; ++i) domList[std::size_t(i)] = nextIds[std::size_t(i)];
    for (int i = 0; i < ndomn; ++i) S = std::max(S, domList[std::size_t(i)]);
    if (R >= 2 || k >= 20) break;
  }

  MendedPieces mended;
  if (!poorPieces.empty() && opt.split != 0 && int(refList.size()) + 2 <= kSharedRefs) {
    chrono(1, &tMesh);
    mended = last_mend(opt, pf, S, poorPieces, std::max(awayWorst, kSplitMendWorst), top, gidcount, R0, k,
                       nbrProc, budget, refList, corners, held);
    chrono(2, &tMesh);
  }
  std::vector<int>& all = mended.pieces;
  if (all.empty())
    for (int i = 0; i < S; ++i) all.push_back(i + 1);
  std::string out = opt.out ? opt.out : "";
  out = gmf_mesh_base(out);  // the name whole: a ".mesh" inside it (a folder's) is no ending
  if (opt.mpi > 0) dzp_release();
  chrono(1, &tFinal);
  // The output pair is written under temporary names and takes its names once whole: an output
  // named like a piece ("split.<id>") is not written over the piece while the merge reads it, and
  // an output left by an earlier run is replaced. Named from the input's (no "-out"), the pair is
  // the run's own: never written through a link planted under its names.
  {
    StagedOutputs staged(vardoa_outputmade(opt) ? "VARDO.A" : nullptr);
    bool pieceUnread = false;
    const bool gathered =
        gmfwrtmshgather_(kSplit, out, int(all.size()), all.data(), gidcount, R0, &lineRefs, &corners, &pieceUnread,
                         &held, unnamedLine, mended.parts.empty() ? nullptr : &mended.parts);
    if (!gathered && pieceUnread) {
      // the pieces are the subdomain runs' outputs, or with "-nosplit" the user's own input
      std::printf("  ## ERROR: VARDO.A: THE FINAL MESH %s COULD NOT BE GATHERED FROM THE PIECES \n", out.c_str());
      vardoa_exit(14, pf.pieces ? FatalCause::own_file_unread : FatalCause::code_message);
    }
    if (!gathered || !staged.commit()) {
      std::printf("  ## ERROR: VARDO.A: THE FINAL MESH %s COULD NOT BE WRITTEN \n", out.c_str());
      vardoa_outputerror_();
    }
  }
  chrono(2, &tFinal);
  std::printf("  final gather wall %.3f s \n", tFinal.wallTotal);
  // The pieces, logs, pipes and debug meshes of the passes are of no use once the output is
  // whole; they stay after a failure and at verbosity 3 and above. The pieces of a "-nosplit"
  // run were the user's input.
  if (opt.verbosity < 3) {
    const std::string outMesh = out + ".meshb", outSol = out + ".solb";
    auto drop = [&](const std::string& f) {
      if (f != outMesh && f != outSol) remove_file(f);
    };
    top = std::max(top, S);
    for (int id = 1; id <= top; ++id)
      for (const std::string& f : piece_files(id, opt.split != 0)) drop(f);
    drop("partitions_Brut.meshb");
  }
  std::printf("\n\n  Parallel meshing     cpu time ");
  printChrono(&tMesh);
  std::printf("  Domain migration     cpu time ");
  printChrono(&tMigr);
  std::printf("  Domain gathering     cpu time ");
  printChrono(&tGather);
  std::printf("  Initial splitting    cpu time ");
  printChrono(&tInit);
  std::printf("  Final mesh writting  cpu time ");
  printChrono(&tFinal);
  std::fflush(stdout);
}

}  // namespace

void vardoa_refusesplitoptions(const Parser& opt, int count, char** words) {
  // The options the road carries out, by the first word of their row: its own, those of the
  // first reading (the pieces take the input as read), those the workers' command line passes on
  // (vardoa_cmdline and vardoa_addcommand: an option they come to pass belongs here too), and those
  // of the run's memory, log and messages.
  static constexpr std::string_view kCarried[] = {
      "-in", "-out", "-met", "-metric-hooks", "-ucad", "-logfile", "-signal", "-v", "-imem", "-gmem", "-fit-memory",
      "-parallel", "-npart", "-nproc", "-allprocs", "-mpi", "-pthread", "-split-with", "-nosplit", "-nogather",
      "-itf-ref", "-numdom", "-restart-gid", "-nosort", "-ignore-tref", "-orient-vol", "-noedg", "-noref",
      "-ignore-negative-surf", "-ignore-vol", "-check-surf", "-check-surf-eps", "-htar", "-nohtar", "-snew",
      "-no-snew", "-nosurf", "-noswap", "-nosmoothing", "-cart3d"};
  // with a metric file the size bounds would have to act on it
  const bool metric = opt.met != nullptr;
  for (int i = 1; i < count; ++i) {
    const char* row = vardoa_optionRow(words[i]);
    if (!row) continue;
    const std::string_view name(row);
    if (std::find(std::begin(kCarried), std::end(kCarried), name) != std::end(kCarried)) continue;
    // without a metric file the first reading sets the size from the bounds
    if (!metric && (name == "-hmax" || name == "-hmin")) continue;
    std::printf("  ## ERROR: VARDO.A: THE DOMAIN SPLIT DOES NOT CARRY OUT %s: RUN IT WITHOUT THE SPLIT (-parallel, "
                "-npart, -nproc) \n",
                words[i]);
    std::fflush(stdout);
    vardoa_invalidusage_();
  }
}

void vardoa_runpara(Parser opt) {
  PassFiles pf;
  pf.pieces = opt.split != 0;
  pf.keep = opt.verbosity >= 3;
  try {
    run_passes(opt, pf);  // which frees the record
  } catch (...) {
    // (nothing of the split's is made before its names are found free)
    if (pf.started) drop_after_failure(pf);
    throw;
  }
}
