// The domain-split road ("-parallel"): the driver's passes and the subdomain run of a worker.
//
// The driver cuts the mesh into subdomains of equal estimated work, has forked workers remesh
// them with the faces between them frozen, glues the pieces back by global vertex ids and starts
// again on the tetrahedra left near those faces, with fewer subdomains, until the work is done.
// Where a worker kept tetrahedra worse than the late mend's bound, which no later pass remeshes,
// one more worker remeshes the tetrahedra round them with the faces between pieces there open. The pieces
// pass through file pairs of base "split" in the working directory; the left tetrahedra of a pass
// are gathered into the driver's memory for their re-split.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parallel/dzp_io.hpp"
#include "support/vardoa_optrec.hpp"

struct msh;
struct BackMsh;

// Room of the interface references a subdomain receives (a run makes at most 41 of them).
inline constexpr int kSharedRefs = 64;
// Most subdomains of a pass.
inline constexpr int kMaxDomains = 2056;

// One subdomain of a pass: the worker's option, mesh and background records, its command line (as
// printed and as the list of words the parser receives) and what its run measured.
struct SharedDomain {
  int index = 0;
  Parser options{};
  std::unique_ptr<msh> mesh;
  std::unique_ptr<BackMsh> back;
  int ndomn = 0;
  int id = 0;
  int leftId = 0;
  int nref = 0;
  int refs[kSharedRefs] = {};
  int neitf = 0;
  int nedom = 0;
  int nepoor = 0;  // kept tetrahedra worse than the late mend's bound (kSplitMendWorst)
  double awayWorst = 0;  // the first pass: the worst kept tetrahedron away from the cuts (dzp_awayquality)
  double workLeft = 0;
  double workKept = 0;
  int gidnew = 0;
  int pass = 0;
  std::string command;
  std::vector<std::string> words;
  std::vector<int> tetRefs;  // the user's domain reference of each remeshed tetrahedron
  bool leavesInput = false;  // keeps nothing and leaves the piece it read (vardoa_runshared)
  int leftBeforeHanding = 0;  // then: the tetrahedra its zone left of its output
  const std::vector<std::array<double, 3>>* corners = nullptr;  // the input's corners, sorted
  SharedDomain();
  ~SharedDomain();
  SharedDomain(const SharedDomain&) = delete;
  SharedDomain& operator=(const SharedDomain&) = delete;
};

// Fills the record: index, pass, a copy of the options, the id and left id (id + ndomn) and the l
// references (at most kSharedRefs: more end the run with code 13); clears the counts.
void vardoa_inishared(SharedDomain& r, int pass, int index, int l, const int* refs, int id, int ndomn,
                      const Parser& opt);
// The worker's command line of record r: its pair, memory share, output name, verbosity,
// generation mode and interface reference, its thread count ("-nproc", when `threads` >= 1),
// then the shared options (vardoa_addcommand).
void vardoa_cmdline(SharedDomain& r, double gmem, int verbosity, const Parser& opt, int threads = 0);
// Appends the options a worker shares with the master, as words and to the printed line.
void vardoa_addcommand(std::string& line, std::vector<std::string>& words, const Parser& opt);
// Parses the record's words into its option record (every default first).
void vardoa_cmdshared(SharedDomain& r);
// The subdomain run, in the worker: output to "domain.<id>.log", read, remesh with the interface
// frozen, mark the zone left for a later pass, classify and count. False when the run failed (its
// fatal message is in the log).
bool vardoa_runshared(SharedDomain& r);
// Writes the worker's result as pieces of base "split" with ids from gidmax + 1: the kept part
// under the id, the left part under the left id (an empty pair for an empty part). False after
// the line naming the file at fault.
bool vardoa_writeshared(SharedDomain& r, int gidmax);
void vardoa_freeshared(SharedDomain& r);
void vardoa_infoshared();

// The sums of a pass: works and tetrahedron counts of the kept and the left parts.
struct PassSums {
  double keptWork = 0, leftWork = 0, keptCount = 0, leftCount = 0;
  double workersWall = 0;  // wall seconds of the pass of workers
  double slowest = 0;      // wall seconds of its slowest worker, from its start to its end
  double meanWall = 0;     // the mean of those seconds over its workers (slowest / mean: the imbalance)
  int workers = 0;         // workers run (a subdomain without a tetrahedron runs none)
  std::vector<int> poorPieces;  // the kept pieces with a tetrahedron worse than the late mend's bound
  double awayWorst = 0;         // the worst kept tetrahedron away from the cuts, over the workers
};

// Wall seconds of the stages of a split: reading, work estimate, partition (with its reports) and
// piece writing.
struct SplitTimes {
  double read = 0, estimate = 0, partition = 0, write = 0;
};

// One pass of workers over the subdomains domList[0..ndomn-1]; fills nextIds with their left ids.
// Each worker runs its loops on nbrProc / (workers at a time) threads. A worker that neither
// reports nor ends within a limit drawn from its piece and its share of `complexity` (the metric
// complexity the pass has left to mesh) is stopped. A failed worker ends the run after a line
// naming its subdomain and its log: with the input/output code when it could not write its
// pieces, else with code 13. The workers list in their pieces as corners the vertices at the
// positions of `corners` (sorted), the input's.
void vardoa_adapshared(int& gidcount, int k, int nbrProc, int l, double gmem, const int* refList, int ndomn,
                       const int* domList, int* nextIds, PassSums& sums, const Parser& opt, double complexity = 0,
                       const std::vector<std::array<double, 3>>* corners = nullptr);
// The message-passing form of the same call; it forwards.
void vardoa_adapmpi(int& gidcount, int k, int nbrProc, int l, double gmem, const int* refList, int ndomn,
                    const int* domList, int* nextIds, PassSums& sums, const Parser& opt, double complexity = 0);

// The automatic number of subdomains: doubled from the worker count until the predicted memory of
// nbrProc workers is below the budget; it stops at kMaxDomains with a warning when the budget
// cannot be met.
int vardoa_npart(int nbrProc, int64_t vertices, int64_t tetrahedra, int64_t triangles, double budget, double work);
// The subdomains of the first split: "-npart" when at least 1, else the automatic count; at most
// kMaxDomains.
int vardoa_ndomn(int npart, int nbrProc, int64_t vertices, int64_t tetrahedra, int64_t triangles, double budget,
                 double work);

// The partition of the mesh's tetrahedra into n parts of equal work (the per-tetrahedron work in
// `vedge`, total `work`) by the partitioner's method (1 element order, 3 breadth-first with
// restart); part p of a tetrahedron becomes ids[p - 1] in `coltet`. A failed partition ends the
// run with code 13. The partitioner's debug mesh "partitions_Brut" is written only with
// `debugMesh` (the road asks for it at verbosity 3 and above, where it keeps it). `threads`: those
// of the partitioner's component walks.
void vardoa_splitdorvek(int method, int n, const int* ids, msh& m, double work, bool debugMesh = true,
                        int threads = 1);

// The first split: reads the mesh the options name, estimates its work, chooses the number of
// subdomains ("-npart", else the automatic count; at most `cap` and the tetrahedron count),
// partitions it by element order into domList = 1 .. ndomn and writes the pieces of base "split"
// with interface reference (largest surface reference + 1). Returns the largest surface reference;
// the metric complexity T comes back in `complexity`. Unless the options give a height target or
// none ("-htar h", "-nohtar"), they receive the one of the whole mesh's metric as "-htar h" does,
// which the workers of every pass then get on their command lines. With `lineRefs`, the input's
// line references by the pair of surfaces they lie between come back there, for the final gather;
// with `cornersAt`, the positions of the input's corners (sorted), which its pieces list. With
// `held`, the triangles of internal surfaces that the cut leaves between two pieces are held as
// faces between them and entered there (dzp_io.hpp), for the gathers. The pieces carry the
// ridges the reading finds by angle as lines of a reference of their own, above the input's, which
// comes back in `unnamedLine` (for the final gather, which writes them without a reference).
// With `serial`, the input is read as the serial run reads it, and where the pieces cannot pay
// against the serial run (its cuts cross a layer where the metric turns faster than unit elements
// follow, which every pass that cuts it leaves: a line says so) no piece is written: the record
// read comes back there as read, the options with the height target as given, ndomn 0, and the
// return is 0.
int vardoa_splitmesh0(int nbrProc, int cap, int& ndomn, int* domList, int& gidcount, double& complexity, double budget,
                      Parser& opt, SplitTimes* times = nullptr, SurfaceLineRefs* lineRefs = nullptr,
                      std::vector<std::array<double, 3>>* cornersAt = nullptr, HeldFaces* held = nullptr,
                      int* unnamedLine = nullptr, std::unique_ptr<msh>* serial = nullptr);
// A re-split of the mesh the options name into n subdomains numbered ids[0 .. n-1] by the
// partitioning method of the options (1 element order, 2 breadth-first, 3 breadth-first with
// restart), with its work and interface reports, written as pieces of base "split" with interface
// reference itfref; n comes back as the count used. With method 4 ("tet-ref") nothing is estimated
// or partitioned: the element references as read are the subdomains, and n returns their number.
void vardoa_splitmesh(int& n, const int* ids, int& gidcount, int itfref, Parser& opt, SplitTimes* times = nullptr);
// The same re-split of the left tetrahedra gathered into the mesh record m (dzp_gather), by
// method 1 to 3; the record's arrays are freed once its pieces are written. Nothing is read:
// the time of `read` stays 0. A record of fewer than `joinBelow` tetrahedra whose parts would
// share faces goes to one subdomain (n comes back as 1). With `busyUpTo` above n, n rises
// towards it (ids must hold that many) while each subdomain keeps a worker's worth of the
// estimated work. The lines and required vertices of `features` (the gather's) go to the pieces
// they lie in; with `held`, the triangles of internal surfaces between two pieces are held as the
// first split holds them.
void vardoa_splitgathered(int& n, const int* ids, int& gidcount, int itfref, Parser& opt, msh& m,
                          SplitTimes* times = nullptr, int64_t joinBelow = 0, int busyUpTo = 0,
                          const PieceFeatures* features = nullptr, HeldFaces* held = nullptr);
// Adds up the vertices, triangles and tetrahedra of the meshes of records 2 .. n (the first is
// not counted) and prints the merged-mesh line on standard error (zeros when n < 2).
void vardoa_mergeshared(int n, const SharedDomain* records);

// The whole road on a copy of the options.
void vardoa_runpara(Parser opt);

// The split's workers remesh to the metric of the input as read (the file of "-met", or without
// one the size of "-hmax"), with the few settings their command line carries, and the road writes
// the mesh and its metric. Any other option of the command line `words` (count words, the program
// first; `opt` the record parsed from them) would leave the run ending well with a mesh made
// without it: a complexity ("-c"), bounds on a metric read, a gradation, a metric from a solution,
// an interpolated field ("-itp"), a CAD model, layers. The first such option is refused, before
// anything is read, with "  ## ERROR: VARDO.A: THE DOMAIN SPLIT DOES NOT CARRY OUT <option>: RUN
// IT WITHOUT THE SPLIT (-parallel, -npart, -nproc) " and the usage code (15).
void vardoa_refusesplitoptions(const Parser& opt, int count, char** words);
