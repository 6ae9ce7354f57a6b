// The choice of the memory unit of a run: the input counts, the unit from the memory options and
// the machine's memory, and the sizing and allocation of the mesh record from it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "support/vardoa_msh.hpp"

// The few option values that sizing reads; `imem` receives the unit chosen.
struct MeshSizing {
  int32_t imem = -1;       // "-imem": unit asked for, -1 lets the budget decide
  double gmem = -1.0;      // "-gmem": budget in GB, not positive for 0.8 of the machine's memory
  int32_t fitMemory = 0;   // "-fit-memory"
  int32_t verbosity = 1;   // "-v"
  int64_t physicalBytes = 0;  // the machine's memory; 0 asks the machine
  // Address space left under the process's limit ("ulimit -v"): 0 asks the system, a negative
  // value means no limit.
  int64_t addressRoomBytes = 0;
};

// Share of the address space left under a limit that the mesh record may take by default: the rest
// is for the work lists, the threads and their heaps, the files and the libraries of the run.
constexpr double kAddressShare = 0.5;

// What the input file told before sizing (the numbers of its Vertices, Tetrahedra and Triangles,
// all 0 without an input) and whether the run's mesh is surface-only.
struct MeshInputCounts {
  bool surfaceOnly = false;
  int64_t vertices = 0, tetrahedra = 0, triangles = 0;
};

// What a mesh file's header tells: its dimension and the numbers of its Vertices, Tetrahedra and
// Triangles.
struct MeshFileCounts {
  int dim = 3;
  int64_t vertices = 0, tetrahedra = 0, triangles = 0;
};
// Opens `path` for reading, fills `counts` and closes it; false when the file does not open. The
// mesh-file reader provides it, so sizing itself reads no file.
using MeshFileProbe = std::function<bool(const std::string& path, MeshFileCounts& counts)>;

// Steps of sizing before the unit: the input counts and the surface-only test. With an input name
// ("-in") the name followed by ".meshb", else by ".mesh", is asked of the probe; when neither opens
// the not-found line goes to standard error and the counts stay 0 (a volume mesh). Without an
// input name the mesh is surface-only exactly when a CAD file is named.
MeshInputCounts vardoa_sizingInput(const char* in, const char* cad, int gen, const MeshFileProbe& probe);

// The counts of a mesh file (the same opening rule and message), and its input estimate in GiB;
// zeros when there is no name or no file.
double vardoa_SizeMeshBack(const char* name, int64_t& vertices, int64_t& tetrahedra, int64_t& triangles,
                           const MeshFileProbe& probe);

// The unit decision and the figures behind it.
struct MemoryUnitChoice {
  int32_t K = 1;        // the unit, 1..3000
  int32_t Kinput = 0;   // smallest unit that holds 1.2 times the input, 0 without input
  int32_t Kbudget = 0;  // largest unit within the budget, 0 without a budget
  double budget = 0;    // GiB
  double physical = 0;  // GiB
  double input = 0;     // input estimate, GiB
  double room = -1;     // address space left under its limit, GiB; negative without a limit
};

constexpr int32_t kMaxMemoryUnit = 3000;

// Steps of the unit choice that need no allocation: budget, input unit, budget unit, the case
// table and the cap; prints the warnings. The trial allocation and "-fit-memory" follow in
// vardoa_IniMesh.
MemoryUnitChoice vardoa_chooseUnit(const MeshSizing& opt, const MeshInputCounts& in);

// The surface-only test of sizing: with an input name, a file that opened is surface-only when its
// dimension is 2, or when it holds no tetrahedra and no generator ("-gen3d"/"-gen2d") is asked; a
// file that did not open counts as a volume mesh. Without an input name, surface-only exactly when
// a CAD file is named.
int vardoa_issurfacemesh(bool hasInputName, bool fileOpened, int dim, int64_t tetrahedra, int gen,
                         bool hasCad);

// Sizes and allocates the record. With null options the capacities already in the record are kept
// and only the allocation is done. A null record: nothing. An allocation that fails ends the run
// with code 5.
void vardoa_IniMesh(MeshSizing* opt, const MeshInputCounts& in, msh* mesh);
