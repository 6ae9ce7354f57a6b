/*
 * Sizes, allocates and frees the arrays of a mesh record, and offers checks and small tools for
 * its points and triangles. A record starts emptied by its constructor, takes its limits from
 * vardoa_SetCapacities, gets its arrays from vardoa_AllocMesh and gives them back in
 * vardoa_FreeMesh, which the destructor also calls. The array lengths come from the capacities
 * stored in the record, so these must be set before allocation. Failed allocations and counts that
 * do not fit end the run through the shared exit routines instead of returning an error. The point
 * filter works apart from this cycle and only reads the coordinates.
 */
#include "support/vardoa_msh.hpp"

#include "support/uti_tool.hpp"

#include "support/vardoa_hash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "support/am_bbox.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/huge_pages.hpp"

namespace {

constexpr double kGiB = 1.0 / 1073741824.0;  // 2^-30
constexpr int32_t kOptSlots = 500;
constexpr int32_t kCompCapacity = 100000;
// Gives 800000 / 4 = 200000 int32 entries in ccomp, two for each unit of kCompCapacity.
constexpr std::size_t kCompBytes = 800000;

// calloc of n entries (at least one, so a zero capacity still yields a live array). Large blocks are
// mapped lazily: nothing is touched until the kernel writes there.
template <class T>
T* take(int64_t n, int64_t width = 1) {
  // A negative n counts as zero, and the product is formed in 64 bits because a capacity near the
  // int32 limit times a width of 6 would not fit in 32.
  const int64_t count = std::max<int64_t>(1, std::max<int64_t>(0, n) * width);
  return static_cast<T*>(std::calloc(std::size_t(count), sizeof(T)));
}

// The same for a table that every run fills from its start as far as the mesh goes and that walks
// read out of order: large ones ask for large pages before anything is written.
template <class T>
T* take_filled(int64_t n, int64_t width = 1) {
  T* p = take<T>(n, width);
  // The size repeats the count used by take, so the hint covers the whole block, including the
  // single entry of an empty table.
  if (p) hint_huge_pages(p, std::size_t(std::max<int64_t>(1, std::max<int64_t>(0, n) * width)) * sizeof(T));
  return p;
}

// Clearing the pointer makes a second release harmless, since freeing null does nothing;
// vardoa_FreeMesh can therefore run explicitly and again from the destructor.
template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647 and a negative value becomes 0.
int32_t to_int32(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

MeshCapacities capacities_of(const msh& m) {
  MeshCapacities c;
  c.npmax = m.npmax;
  c.nbpmax = m.nbpmax;
  c.nfamax = m.nfamax;
  c.nemax = m.nemax;
  c.nwmax = m.nwmax;
  return c;
}

// self marks the record as initialised; the edge-table routines ignore a record where it is null.
// The widths are values per entity and must agree with those passed to take in allocate, for
// example 3 for coord and 6 for bconi.
void set_widths(msh& m) {
  m.self = &m;
  m.dim = 3;
  m.ldcoord = 3;
  m.ldelem = 4;
  m.ldmet = 6;
  m.ldbconi = 6;
  m.ldbconr = 5;
}

// Overwrites the array pointers without freeing what they held, so the record must own no arrays
// when this runs. The capacities, nfsup1 and nesup1 must already be set.
void allocate(msh& m) {
  const int64_t np = m.npmax, nbp = m.nbpmax, nfa = m.nfamax, ne = m.nemax, nw = m.nwmax;

  m.coord = take<double>(np, 3);
  m.intmat = take_filled<int32_t>(ne, 4);
  m.esuel = take_filled<int32_t>(ne, 4);
  m.bface = take<int32_t>(nfa, 4);
  m.fsufa = take<int32_t>(nfa, 4);
  m.lfasu = take<int32_t>(nfa);
  m.nrmfa = take<double>(nfa, 3);
  m.bconi = take<int32_t>(nbp, 6);
  m.bconr = take<double>(nbp, 5);
  m.base = take<int32_t>(np);
  m.lpoib = take<int32_t>(np);
  m.lpoin = take<int32_t>(np);
  m.lelem = take_filled<int32_t>(ne);
  m.lface = take<int32_t>(nfa);
  m.pmark = take<int32_t>(np);
  m.lwork = take<int32_t>(nw);
  m.colpoi = take<int32_t>(np);
  m.coltet = take<int32_t>(ne);
  m.mcomp = kCompCapacity;
  m.ncomp = 0;
  m.ccomp = take<int32_t>(int64_t(kCompBytes / sizeof(int32_t)));
  m.lfaps = take<int32_t>(nfa);

  vardoa_checkAlloc("coord", m.coord);
  vardoa_checkAlloc("intmat", m.intmat);
  vardoa_checkAlloc("esuel", m.esuel);
  vardoa_checkAlloc("bface", m.bface);
  vardoa_checkAlloc("fsufa", m.fsufa);
  vardoa_checkAlloc("lfasu", m.lfasu);
  vardoa_checkAlloc("bconi", m.bconi);
  vardoa_checkAlloc("bconr", m.bconr);
  vardoa_checkAlloc("base", m.base);
  vardoa_checkAlloc("lpoib", m.lpoib);
  vardoa_checkAlloc("lpoin", m.lpoin);
  vardoa_checkAlloc("pmark", m.pmark);
  vardoa_checkAlloc("lelem", m.lelem);
  vardoa_checkAlloc("lface", m.lface);
  vardoa_checkAlloc("ccomp", m.ccomp);
  vardoa_checkAlloc("colpoi", m.colpoi);
  vardoa_checkAlloc("coltet", m.coltet);
  vardoa_checkAlloc("lfaps", m.lfaps);

  m.nopt = kOptSlots;
  m.iopt = take<int32_t>(kOptSlots);
  m.dopt = take<double>(kOptSlots);
  vardoa_checkAlloc("iopt", m.iopt);
  vardoa_checkAlloc("dopt", m.dopt);
  // The slots start at -999 instead of the zeros from calloc, so a slot given the value 0 differs
  // from an untouched one.
  std::fill_n(m.iopt, kOptSlots, -999);
  std::fill_n(m.dopt, kOptSlots, -999.0);

  m.gerbk = take<int32_t>(np);
  vardoa_checkAlloc("gerbk", m.gerbk);

  m.field = take<double>(np);
  m.dispw = take<double>(np);
  m.gradf = take<double>(np, 3);
  m.usrmet1 = take<double>(np, 6);
  m.usrmet2 = take<double>(np, 6);
  m.usrmet3 = take<double>(np, 6);
  // The two sup1 lists exist only for a positive length; otherwise their pointers stay as they
  // were, null in a fresh record.
  if (m.nfsup1 > 0) {
    m.fsup1 = take<int32_t>(m.nfsup1);
    vardoa_checkAlloc("fsup1", m.fsup1);
  }
  if (m.nesup1 > 0) {
    m.esup1 = take<int32_t>(m.nesup1);
    vardoa_checkAlloc("esup1", m.esup1);
  }
  m.esup2 = take<int32_t>(np);
  m.velem = take<double>(ne);
  m.vele1 = take<double>(ne);
  m.helem = take<double>(ne);
  m.hface1 = take<double>(nfa);
  m.hface2 = take<double>(nfa);
  m.vwork1 = take<double>(nw);
  m.ledge = take<int32_t>(nw);
  m.ledg1 = take<int32_t>(nw);
  m.ledg2 = take<int32_t>(nw);
  m.ledg3 = take<int32_t>(nw);
  m.vedge = take<double>(nw);
  m.vwork2 = take<double>(nw);
  m.vpoin = take<double>(np);
  m.vpoi1 = take<double>(np);

  vardoa_checkAlloc("dispw", m.dispw);
  vardoa_checkAlloc("field", m.field);
  vardoa_checkAlloc("gradf", m.gradf);
  vardoa_checkAlloc("usrmet1", m.usrmet1);
  vardoa_checkAlloc("usrmet2", m.usrmet2);
  vardoa_checkAlloc("usrmet3", m.usrmet3);
  vardoa_checkAlloc("esup2", m.esup2);
  vardoa_checkAlloc("velem", m.velem);
  vardoa_checkAlloc("vele1", m.vele1);
  // One check stands for three arrays: if any of them is missing, null is passed and the message
  // names helem.
  vardoa_checkAlloc("helem", (m.helem && m.hface1 && m.hface2) ? m.helem : nullptr);
  vardoa_checkAlloc("ledge", m.ledge);
  vardoa_checkAlloc("ledg1", m.ledg1);
  vardoa_checkAlloc("ledg2", m.ledg2);
  vardoa_checkAlloc("ledg3", m.ledg3);
  vardoa_checkAlloc("vedge", m.vedge);
  vardoa_checkAlloc("vpoin", m.vpoin);
  vardoa_checkAlloc("vpoi1", m.vpoi1);
}

}  // namespace

// Only stores the limits, clamped to int32. Existing arrays keep their length, so a change after
// vardoa_AllocMesh would let the limits disagree with the memory.
void vardoa_SetCapacities(msh* mesh, const MeshCapacities& c) {
  if (!mesh) return;
  mesh->npmax = to_int32(c.npmax);
  mesh->nbpmax = to_int32(c.nbpmax);
  mesh->nfamax = to_int32(c.nfamax);
  mesh->nemax = to_int32(c.nemax);
  mesh->nwmax = to_int32(c.nwmax);
}

void vardoa_AllocMesh(msh* mesh) {
  if (!mesh) return;
  set_widths(*mesh);
  mesh->nopt = kOptSlots;
  allocate(*mesh);
}

msh::msh() : MeshFields{} { vardoa_NullifyMesh(this); }

msh::~msh() { vardoa_FreeMesh(this); }

MeshCapacities vardoa_capacities(int64_t K, bool surfaceOnly) {
  MeshCapacities c;
  c.npmax = (surfaceOnly ? 20000 : 100000) * K;
  c.nbpmax = 20000 * K;
  c.nfamax = 40000 * K;
  c.nemax = surfaceOnly ? 1 : 550000 * K;
  // For K = 1 with tetrahedra the sum is 100000 + 550000 + 40000 = 690000, so the 900000 wins.
  c.nwmax = std::max<int64_t>(900000 * K, c.npmax + c.nemax + c.nfamax);
  return c;
}

// The factors are bytes per entity, and 12 * 500 is one int32 and one double for each option slot.
// For K = 1 with tetrahedra and no sup1 entries the sum is 100006000 bytes, about 0.093 GiB.
double vardoa_memestimate(const MeshCapacities& c, int64_t nesup1, int64_t nfsup1) {
  const double bytes = 248.0 * double(c.npmax) + 64.0 * double(c.nbpmax) + 68.0 * double(c.nfamax) +
                       64.0 * double(c.nemax) + 40.0 * double(c.nwmax) + 12.0 * 500.0 +
                       4.0 * double(nesup1 + nfsup1);
  return bytes * kGiB;
}

double vardoa_backmem(int64_t vertices, int64_t tetrahedra, int64_t triangles) {
  return (76.0 * double(vertices) + 36.0 * double(tetrahedra) + 64.0 * double(triangles)) * kGiB;
}

double vardoa_mem(const msh* mesh) {
  if (!mesh) return 0.0;
  return vardoa_memestimate(capacities_of(*mesh), mesh->nesup1, mesh->nfsup1);
}

double vardoa_memelem(int64_t n) {
  // The division rounds down, so 1649999 gives K = 2 and 1650000 gives K = 3; anything below
  // 550000 is raised to 1.
  int64_t K = n / 550000;
  if (K <= 0) K = 1;
  return vardoa_memestimate(vardoa_capacities(K, false));
}

extern "C" double vardoa_getmem_(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d) {
  // Converted to double before multiplying, because 240 bytes times ten million entities already
  // exceeds the int32 range.
  const double A = *a, B = *b, C = *c, D = *d;
  return (240.0 * A + 64.0 * B + 56.0 * C + 64.0 * D + 40.0 * std::max({A, B, C})) * kGiB;
}

void vardoa_NullifyMesh(msh* mesh) {
  if (!mesh) return;
  // Resets all base fields in one assignment and frees nothing, so a record that still owns arrays
  // must go through vardoa_FreeMesh first. The assignment also clears self and the widths, which
  // is why they are set again after it.
  static_cast<MeshFields&>(*mesh) = MeshFields{};
  set_widths(*mesh);
  mesh->ldperi = 3;
  mesh->ldperr = 6;
}

void vardoa_FreeMesh(msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;
  // The CAD link first, the edge table next; the reference table after the arrays.
  vardoa_FreeCad(mesh);
  m.efr = vardoa_freeHash3Table(m.efr);
  // The hook runs while the mesh arrays still exist, but after the CAD link and edge table are
  // gone. It is cleared below so that a second call does not run it again.
  if (m.freesources) m.freesources(mesh);
  m.sources = nullptr;
  m.nsrc = 0;
  m.freesources = nullptr;
  release(m.coord);
  release(m.base);
  release(m.bface);
  release(m.fsufa);
  release(m.lfasu);
  release(m.nrmfa);
  release(m.lpoib);
  release(m.bconi);
  release(m.bconr);
  release(m.intmat);
  release(m.esuel);
  release(m.colpoi);
  release(m.coltet);
  release(m.spare);
  release(m.bfap3);
  release(m.lenew);
  release(m.leold);
  release(m.quael);
  release(m.lqasu);
  release(m.q5el);
  release(m.pyrel);
  release(m.priel);
  release(m.hexel);
  release(m.pyrref);
  release(m.priref);
  release(m.hexref);
  for (void*& p : m.hybarr) release(p);
  release(m.lpoin);
  release(m.lface);
  release(m.lelem);
  release(m.pmark);
  release(m.lwork);
  release(m.bsurf);
  release(m.bline);
  release(m.lsur2);
  for (void*& p : m.sadap) release(p);
  release(m.hshNrm2Fac);  // one block: the normal-to-face map of the layers
  release(m.ccomp);
  release(m.psrfi);
  release(m.psrfr);
  release(m.plini);
  release(m.plinr);
  release(m.lfaps);
  release(m.tagsurf);
  for (void*& p : m.drvarr) release(p);
  release(m.solvar);
  release(m.solnrm);
  release(m.solerr);
  release(m.solcpx);
  release(m.solact);
  release(m.solhmax);
  release(m.solhmin);
  release(m.solrmax);
  release(m.sollp);
  release(m.soltyp);
  release(m.solaux);
  release(m.solval);
  release(m.solextra);
  release(m.field);
  release(m.gerbk);
  // These arrays belong to the record only when ownbk is 1. Otherwise they are neither freed nor
  // cleared here, as another owner may still use them; gerbk, made by allocate, is released in
  // either case.
  if (m.ownbk == 1) {
    release(m.coobk);
    release(m.lpobk);
    release(m.rfabk);
    release(m.metbk);
    release(m.intbk);
    release(m.esubk);
    release(m.bfabk);
    release(m.fsubk);
    release(m.lfabk);
    release(m.tmrbk);
    release(m.fmrbk);
    release(m.lpibk);
    release(m.bcibk);
    release(m.bcrbk);
    release(m.dirbk);
  }
  release(m.dispw);
  release(m.gradf);
  release(m.usrmet1);
  release(m.usrmet2);
  release(m.usrmet3);
  release(m.fsup1);
  release(m.esup1);
  release(m.esup2);
  release(m.velem);
  release(m.vele1);
  release(m.helem);
  release(m.hface1);
  release(m.hface2);
  release(m.vwork1);
  release(m.ledge);
  release(m.ledg1);
  release(m.ledg2);
  release(m.ledg3);
  release(m.vedge);
  release(m.vwork2);
  release(m.vpoin);
  release(m.vpoi1);
  for (void*& p : m.hybout) release(p);
  m.refTable = uti_FreeHybridHashTable(m.refTable);
  release(m.domap);
  for (void*& p : m.extra) release(p);
  release(m.iopt);
  release(m.dopt);
}

void vardoa_FreeCad(msh* mesh) {
  if (!mesh) return;
  CadLink& c = mesh->cad;
  // The hook is taken out of the record before it is called, so a hook that comes back into this
  // function does not start itself again.
  if (c.release) std::exchange(c.release, nullptr)(mesh);
  release(c.faces);
  release(c.fsense);
  release(c.edges);
  release(c.bytes);
  c.nface = c.nedge = c.nbytes = 0;
  // context and model are only forgotten here; any cleanup they need has to happen in the release
  // hook, which runs while they are still set.
  c.context = c.model = nullptr;
}

// Returns 1 for a valid pointer and otherwise does not return. Nothing follows the exit call, so
// vardoa_memoryexit_ must end the run.
int vardoa_checkAlloc(const char* name, const void* pointer) {
  if (pointer) return 1;
  std::printf("  ## ERROR: VARDO.A: CANNOT ALLOCATE %s ADR %p \n", name, pointer);
  // Under a limit on the address space, the mesh arrays reserved from the budget are what leaves
  // too little room for the others: a smaller budget is the way out, not a larger one.
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    std::printf("  ## INFO: VARDO.A: THE ADDRESS SPACE IS LIMITED TO %.3f Gb: A SMALLER -gmem LEAVES MORE OF IT "
                "TO THE REST OF THE RUN \n",
                double(as.rlim_cur) / (1024.0 * 1024.0 * 1024.0));
  vardoa_memoryexit_();
}

void vardoa_checkMeshCounts(const msh& mesh, int64_t vertices, int64_t tetrahedra, int64_t triangles) {
  if (vertices < 0 || tetrahedra < 0 || triangles < 0) {
    std::printf("  ## ERROR: VARDO.A: INVALID NUMBER OF ENTITIES IN MESH FILE \n");
    vardoa_ioerror_();
  }
  if (vertices > INT32_MAX || tetrahedra > INT32_MAX || triangles > INT32_MAX) {
    std::printf("  ## ERROR: VARDO.A: THE MESH IS TOO BIG TO BE ADDRESSED WITH 32 BITS INTEGER  \n");
    std::printf("  ## ERROR: VARDO.A: USE 64BITS INTEGER VERSION.   \n");
    vardoa_memoryexit_();
  }
  // Tested last, so a count beyond int32 gets its own message rather than advice to raise the
  // memory. It also means the casts in the message below lose nothing.
  if (vertices > mesh.npmax || tetrahedra > mesh.nemax || triangles > mesh.nfamax) {
    std::printf("  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n");
    std::printf("  USE -mem TO INCREASE MEMORY\n");
    std::printf("  %10d Vertex \n  %10d Tetrahedra   \n  %10d Triangles\n", int(vertices), int(tetrahedra),
                int(triangles));
    vardoa_memoryexit_();
  }
}

void vardoa_boundingBox(int n, const double* coord, double box[6]) {
  // Without points the result is the unit cube, stored as minimum then maximum for each axis, so
  // callers get a box with a real extent.
  if (n < 1 || !coord) {
    const double unit[6] = {0, 1, 0, 1, 0, 1};
    std::copy(unit, unit + 6, box);
    return;
  }
  getbb_(n, Cols<const double>(coord, 3), box);
}

void vardoa_GetBoundingBox(const msh* mesh, double box[6]) {
  if (!mesh) {
    vardoa_boundingBox(0, nullptr, box);
    return;
  }
  getbb_(mesh->coord ? int(mesh->npoin) : 0, Cols<const double>(mesh->coord, 3), box);
}

namespace {

// The accepted points of the coincident-point filter, bucketed in cubes twice as wide as the
// merging distance: every accepted point within that distance of a query lies in the 27 cubes
// around it, and accepted points, being farther apart than the distance, are few per cube.
class PointFilter {
 public:
  explicit PointFilter(double eps) : cell_(2.0 * eps) {}
  // The accepted point nearest to p (lowest number among equals) and its distance; 0 when none is
  // in the cubes around p.
  int nearest(const double* coord, const double* p, double& dist) const {
    const std::array<int64_t, 3> c = cube(p);
    int best = 0;
    // dist is also 0 when no point is found, so the caller must look at the returned number first.
    dist = 0.0;
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto it = heads_.find(Key{c[0] + dx, c[1] + dy, c[2] + dz});
          if (it == heads_.end()) continue;
          for (int q = it->second; q != 0; q = next_[std::size_t(q)]) {
            const double* x = coord + 3 * std::size_t(q - 1);
            const double d = std::sqrt((x[0] - p[0]) * (x[0] - p[0]) + (x[1] - p[1]) * (x[1] - p[1]) +
                                       (x[2] - p[2]) * (x[2] - p[2]));
            // Chains run from the newest point to the oldest, so without the tie rule the result
            // for equal distances would depend on the visiting order.
            if (best == 0 || d < dist || (d == dist && q < best)) {
              best = q;
              dist = d;
            }
          }
        }
    return best;
  }
  void insert(int ip, const double* p) {
    // Entry 0 is never a point, since numbers start at 1. A new cube gets head 0 from the map,
    // which ends its chain; inserting 4 and then 9 into one cube gives 9, 4, 0.
    if (next_.size() <= std::size_t(ip)) next_.resize(std::size_t(ip) + 1, 0);
    int& head = heads_[key(cube(p))];
    next_[std::size_t(ip)] = head;
    head = ip;
  }

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      // Unsigned arithmetic lets negative cubes and large products wrap in a defined way, and the
      // shift mixes high bits into the low ones. Two keys with equal hashes are still told apart
      // by operator==.
      const uint64_t h = uint64_t(k.x) * 73856093u ^ uint64_t(k.y) * 19349663u ^ uint64_t(k.z) * 83492791u;
      return std::size_t(h ^ (h >> 29));
    }
  };
  std::array<int64_t, 3> cube(const double* p) const {
    std::array<int64_t, 3> c{};
    // floor keeps the cubes around zero equally wide: with a width of 2e-7, -1e-7 falls in cube
    // -1, where a plain cast would give 0. The clamp keeps the cast within int64; points beyond
    // about 2e8 share an outermost cube, and their real distance still decides.
    for (int k = 0; k < 3; ++k) c[std::size_t(k)] = int64_t(std::clamp(std::floor(p[k] / cell_), -1e15, 1e15));
    return c;
  }
  static Key key(const std::array<int64_t, 3>& c) { return Key{c[0], c[1], c[2]}; }
  double cell_;
  std::unordered_map<Key, int, KeyHash> heads_;
  std::vector<int> next_;  // next accepted point of the same cube, 0 at the end
};

}  // namespace

// out needs npoin entries. Each point gets its own number or that of an earlier kept point, which
// maps to itself, so one lookup reaches the final number. The distance eps is absolute and does
// not scale with the box.
void vardoa_filterPoints(const double box[6], const msh* mesh, int32_t* out) {
  if (!mesh) return;
  constexpr double eps = 1e-7;
  double dmax = 0.0;
  for (int k = 0; k < 3; ++k) dmax = std::max(dmax, std::fabs(box[2 * k + 1] - box[2 * k]));
  if (!(dmax > 0.0)) dmax = 1.0;
  std::printf("  dmax %lg eps %lg \n", dmax, eps);
  PointFilter filter(eps);
  int filtered = 0, kept = 0;
  for (int ip = 1; ip <= mesh->npoin; ++ip) {
    const double* p = mesh->coord + 3 * std::size_t(ip - 1);
    out[ip - 1] = ip;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      ++kept;  // a point without a place is never merged
      continue;
    }
    double dist = 0.0;
    const int q = filter.nearest(mesh->coord, p, dist);
    // Only kept points are compared, so merging does not chain. For x = 0, 0.8e-7 and 1.6e-7 on
    // one axis, point 2 merges into 1, but point 3 is 1.6e-7 from point 1 and is kept.
    if (q != 0 && dist <= eps) {
      out[ip - 1] = q;
      ++filtered;
    } else {
      filter.insert(ip, p);
      ++kept;
    }
  }
  std::printf(" %10d points filtered %10d kept \n", filtered, kept);
}

void vardoa_prtTri(int count, const int32_t* faces) {
  // Rows hold four int32 and the fourth is not printed. A negative count is raised to 0 first, as
  // it would become a huge unsigned bound.
  for (std::size_t i = 0; i < std::size_t(std::max(0, count)); ++i)
    std::printf("  face %d %d %d \n", faces[4 * i], faces[4 * i + 1], faces[4 * i + 2]);
}

int cmp_idx(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
  // Compares instead of subtracting, since the difference of -2000000000 and 2000000000 does not
  // fit in int32.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int cmp_idx_fasu(const void* a, const void* b) {
  const int32_t* x = static_cast<const int32_t*>(a);
  const int32_t* y = static_cast<const int32_t*>(b);
  // Rows with a negative fourth word come first, then the first word decides: first word 9 with
  // fourth word -1 sorts before first word 2 with fourth word 5.
  const bool nx = x[3] < 0, ny = y[3] < 0;
  if (nx != ny) return nx ? -1 : 1;
  return x[0] < y[0] ? -1 : (x[0] > y[0] ? 1 : 0);
}

int cmp_idx2(const void* a, const void* b) {
  const int32_t* x = static_cast<const int32_t*>(a);
  const int32_t* y = static_cast<const int32_t*>(b);
  // The second word counts only when the first words are equal, so (2, 9) comes before (3, 1).
  if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
  if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
  return -1;
}
