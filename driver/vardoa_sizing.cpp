#include "driver/vardoa_sizing.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "meshio/gmf_diag.hpp"
#include "support/uti_tool.hpp"
#include "support/am_chrono.hpp"
#include "support/vardoa_openread.hpp"

namespace {

constexpr double kGiB = 1.0 / 1073741824.0;  // 2^-30

int32_t to_int32(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// Whether the system grants a block of that many bytes now: the block is mapped as the allocator
// maps a block of that size (the same address-space limit and commit check) and given back at once,
// no page of it written. Asking the allocator itself would cost an instrumented build the clearing
// of the block's shadow, several gigabytes on a run sized from the machine's memory.
bool address_space_grants(double bytes) {
  if (!(bytes >= 1.0) || bytes >= 9.0e18) return bytes < 1.0;
  const std::size_t n = std::size_t(bytes);
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, n);
  return true;
}

// Smallest k >= 1 with per * k >= x (x >= 0), in double as the capacities are compared.
int64_t smallest_unit(double x, int64_t per) {
  constexpr int64_t kHuge = int64_t(1) << 40;
  if (!(x > double(per))) return 1;
  int64_t k = std::min<int64_t>(kHuge, int64_t(std::ceil(x / double(per))));
  while (k > 1 && double(per * (k - 1)) >= x) --k;
  while (k < kHuge && double(per * k) < x) ++k;
  return k;
}

}  // namespace

int vardoa_issurfacemesh(bool hasInputName, bool fileOpened, int dim, int64_t tetrahedra, int gen,
                         bool hasCad) {
  if (!hasInputName) return hasCad ? 1 : 0;
  if (!fileOpened) return 0;
  return (dim == 2 || (tetrahedra == 0 && gen == 0)) ? 1 : 0;
}

namespace {

// The file of a mesh name: the name followed by ".meshb", else by ".mesh".
bool probe_mesh(const char* name, const MeshFileProbe& probe, MeshFileCounts& counts) {
  const std::string base(name);
  if (probe && (probe(base + ".meshb", counts) || probe(base + ".mesh", counts))) return true;
  counts = MeshFileCounts{};
  gmf_refuse_mesh(base);
  return false;
}

}  // namespace

MeshInputCounts vardoa_sizingInput(const char* in, const char* cad, int gen, const MeshFileProbe& probe) {
  MeshInputCounts r;
  if (!in) {
    r.surfaceOnly = cad != nullptr;
    return r;
  }
  MeshFileCounts c;
  const bool opened = probe_mesh(in, probe, c);
  r.surfaceOnly = vardoa_issurfacemesh(true, opened, c.dim, c.tetrahedra, gen, cad != nullptr) == 1;
  r.vertices = c.vertices;
  r.tetrahedra = c.tetrahedra;
  r.triangles = c.triangles;
  return r;
}

double vardoa_SizeMeshBack(const char* name, int64_t& vertices, int64_t& tetrahedra, int64_t& triangles,
                           const MeshFileProbe& probe) {
  vertices = tetrahedra = triangles = 0;
  if (!name) return 0.0;
  MeshFileCounts c;
  if (!probe_mesh(name, probe, c)) return 0.0;
  vertices = c.vertices;
  tetrahedra = c.tetrahedra;
  triangles = c.triangles;
  return vardoa_backmem(vertices, tetrahedra, triangles);
}

MemoryUnitChoice vardoa_chooseUnit(const MeshSizing& opt, const MeshInputCounts& in) {
  MemoryUnitChoice r;
  const int64_t physBytes = opt.physicalBytes > 0 ? opt.physicalBytes : getMemorySize();
  r.physical = double(physBytes) * kGiB;
  r.input = vardoa_backmem(in.vertices, in.tetrahedra, in.triangles);

  // Budget. Under a limit on the address space the default budget is a share of the room left
  // under it: the unit then follows the limit, never larger under a smaller limit, and a run that
  // fits under a limit fits under every larger one. A budget given with "-gmem" is the user's.
  if (opt.gmem > 0)
    r.budget = opt.gmem <= r.physical ? opt.gmem : r.physical;
  else
    r.budget = 0.8 * r.physical;
  const int64_t room = opt.addressRoomBytes != 0 ? opt.addressRoomBytes : vardoa_addressRoom();
  if (room >= 0) {
    r.room = double(room) * kGiB;
    if (!(opt.gmem > 0) && kAddressShare * r.room < r.budget) {
      r.budget = kAddressShare * r.room;
      if (opt.verbosity > 0)
        std::printf("  ## INFO: VARDO.A: %.3lf Gb OF ADDRESS SPACE LEFT UNDER ITS LIMIT: MEMORY BUDGET %.3lf Gb \n",
                    r.room, r.budget);
    }
  }

  // Input unit: the smallest that holds 1.2 times every count. A surface-only record holds one
  // tetrahedron whatever the unit, so its tetrahedra (a planar file may carry some) cannot steer
  // the search: the reader refuses them against the capacity.
  int64_t imem = opt.imem;
  int64_t Kin = 0;
  if (r.input > 0) {
    const int64_t perPoint = in.surfaceOnly ? 20000 : 100000;
    Kin = smallest_unit(1.2 * double(in.vertices), perPoint);
    Kin = std::max(Kin, smallest_unit(1.2 * double(in.triangles), 40000));
    if (!in.surfaceOnly) Kin = std::max(Kin, smallest_unit(1.2 * double(in.tetrahedra), 550000));
    if (in.surfaceOnly && in.tetrahedra > 1)
      std::fprintf(stderr, "  ## WARNING: SURFACE MESH WITH %lld TETRAHEDRA: ONE TETRAHEDRON OF CAPACITY \n",
                   (long long)in.tetrahedra);
    const double need = r.input + vardoa_memestimate(vardoa_capacities(Kin, in.surfaceOnly));
    if (r.budget > 0 && need >= r.budget) {
      std::fprintf(stderr, "  ## WARNING: NOT ENOUGH MEMORY TO LOAD/ADAPT THE MESH \n");
      std::fprintf(stderr,
                   "  MINIMAL REQUIRED MEMORY %lg Gb REQUIRED MAXIMAL MEMORY %lg Gb HOST PHYSICAL MEMORY %lg Gb\n",
                   need, r.budget, r.physical);
    }
    if (imem > 0) imem = std::max(imem, Kin);
  }

  // Budget unit: one below the first unit whose estimate reaches the budget. The estimate grows
  // with the unit, so the first such unit is found by doubling and bisection.
  int64_t Kb = 0;
  if (r.budget > 0) {
    auto reaches = [&](int64_t j) {
      return r.input + vardoa_memestimate(vardoa_capacities(j, in.surfaceOnly)) >= r.budget;
    };
    int64_t j = 1;
    if (!reaches(1)) {
      int64_t lo = 1, hi = 2;  // reaches(lo) false
      while (!reaches(hi) && hi < (int64_t(1) << 40)) {
        lo = hi;
        hi *= 2;
      }
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (reaches(mid) ? hi : lo) = mid;
      }
      j = hi;
    }
    Kb = j == 1 ? 1 : j - 1;
  }

  int64_t K;
  if (!(r.budget > 0)) {
    K = imem > 0 ? imem : 1;
  } else if (imem <= 0) {
    K = Kb > 1 ? std::max(Kin, Kb) : 1;
  } else if (imem < Kb) {
    K = imem;
  } else {
    std::printf("  ## WARNING: REQUIRED MEMORY IS TOO LARGE FOR YOUR SYSTEM \n");
    K = std::max<int64_t>({Kin, Kb, 1});
  }
  K = std::clamp<int64_t>(K, 1, kMaxMemoryUnit);

  r.K = int32_t(K);
  r.Kinput = to_int32(Kin);
  r.Kbudget = to_int32(Kb);
  return r;
}

void vardoa_IniMesh(MeshSizing* opt, const MeshInputCounts& in, msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;

  double physical = 0;
  double input = vardoa_backmem(in.vertices, in.tetrahedra, in.triangles);
  if (opt) {
    m.nesup1 = 0;
    m.nfsup1 = 0;
    const MemoryUnitChoice u = vardoa_chooseUnit(*opt, in);
    physical = u.physical;
    input = u.input;
    int32_t K = u.K;

    // Trial of the largest single array; lower the unit until the system grants it.
    for (;;) {
      const MeshCapacities c = vardoa_capacities(K, in.surfaceOnly);
      const bool granted = address_space_grants(double(8) * double(to_int32(c.nwmax)));
      if (granted || K == 1) break;
      --K;
    }
    // The unit is sized from the machine's memory, but an address-space limit (ulimit -v on a batch
    // system) may refuse the whole reservation: lower the unit, down to what the input needs,
    // before the allocation is let fail.
    const int32_t floor = std::clamp<int32_t>(u.Kinput, 1, kMaxMemoryUnit);
    while (K > floor) {
      // The record's arrays and what the input's background takes, with room for the work lists.
      const double bytes = 1.25 * (vardoa_memestimate(vardoa_capacities(K, in.surfaceOnly)) + u.input) / kGiB;
      if (address_space_grants(bytes)) break;
      const int32_t lower = std::max(floor, K / 2);
      std::printf("  ## INFO: VARDO.A: %.3lf Gb OF ADDRESS SPACE CANNOT BE RESERVED FOR MEMORY UNIT %d, "
                  "RETRYING WITH UNIT %d \n",
                  bytes * kGiB, int(K), int(lower));
      K = lower;
    }
    if (opt->fitMemory == 1 && u.Kinput > 0) K = std::min(u.Kinput, kMaxMemoryUnit);
    opt->imem = K;
    vardoa_SetCapacities(&m, vardoa_capacities(K, in.surfaceOnly));
  } else {
    physical = double(getMemorySize()) * kGiB;
  }

  vardoa_AllocMesh(&m);

  const int verbosity = opt ? opt->verbosity : 1;
  if (verbosity > 0) {
    std::printf("  -- Maximal memory \n");
    std::printf("  Maximum number of Points      %20lld \n", (long long)m.npmax);
    std::printf("  Maximun number of Bnd Points  %20lld\n", (long long)m.nbpmax);
    std::printf("  Maximum number of Triangles   %20lld \n", (long long)m.nfamax);
    std::printf("  Maximum number of Tetrahedra  %20lld \n", (long long)m.nemax);
    // The capacities' address space, reserved whole; a page of it is taken only once the run writes
    // there, so the line says it is the room reserved, not the memory in use.
    std::printf("  Allocated Memory %5.3lf Gb (capacity reserved, not memory in use) \n  Physical Memory  %5.3lf Gb\n",
                input + vardoa_mem(&m), physical);
  }
}

