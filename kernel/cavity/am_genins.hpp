// The cavity operator: the one routine through which the tetrahedral mesh is changed locally.
//
// Given a vertex `ipoi1` and an initial cavity (tetrahedra, and for a boundary vertex boundary
// triangles), insmetgen_ replaces the cavity by the ball of `ipoi1` in three steps:
//   1. inccavvol_  grows the tetrahedron list until every cavity face sees `ipoi1`;
//   2. adpsurf2_   makes the surface part of the cavity one valid patch and derives the new faces;
//   3. inscavity_  deletes the cavity, appends the new elements and rebuilds every neighbour link.
// Steps 1 and 2 only decide: a refusal (ierro not 0) leaves the elements, their neighbours, their
// counts and the global edge table as they were. A failure of step 3 ends the run (code 13).
// Outside debug mode, a corrected cavity whose boundary triangles all stay (none, or only triangles
// of blocked surfaces on the outer boundary; a call without excluded faces or edges) is re-meshed
// without the surface steps: its ball is made directly, with the same elements, links, measures,
// codes, counts and marks as steps 2 and 3.
//
// Arrays are caller-owned 1-based columns (see support/cols.hpp). The mesh arrays, the cavity lists
// and the work lists are gathered into three records: CavMesh (the caller's mesh), CavLists (the
// cavity) and CavWork (the operator's work lists, allocated once per caller on the heap or lying in
// storage the caller owns, and handed to every call; calls that share a CavWork must be serialised).
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

#include "kernel/quality/am_metric.hpp"
#include "support/cols.hpp"

struct msh;

// ---------------------------------------------------------------------------------------------
// Options and error codes
// ---------------------------------------------------------------------------------------------

inline constexpr int kInsIoptLen = 23;
inline constexpr int kInsRoptLen = 8;

// Writes the defaults into the 23 integer and 8 real slots.
void inssetopt_(const int& insdum, int* insiopt, double* insropt);
// Prints the options ("  --- Cavity-inserter options " and one line per printed slot).
void insprtopt_(const int& insdum, const int* insiopt, const double* insropt);
// Prints the message of an error code (nothing for a code without one).
void insgenerr_(const int& ierro);

#define VARDO_INS_IOPT(getter, setter)                                 \
  int getter(const int& insdum, const int* insiopt, const double* insropt); \
  void setter(const int& insdum, int* insiopt, double* insropt, const int& value);
#define VARDO_INS_ROPT(getter, setter)                                    \
  double getter(const int& insdum, const int* insiopt, const double* insropt); \
  void setter(const int& insdum, int* insiopt, double* insropt, const double& value);
VARDO_INS_IOPT(insgeticrit_, inssetnicrit_)
VARDO_INS_IOPT(insgetiblsrf_, inssetiblsrf_)
VARDO_INS_IOPT(insgeticol_, insseticol_)
VARDO_INS_IOPT(insgetngwstp_, inssetngwstp_)
VARDO_INS_IOPT(insgetisym_, inssetisym_)
VARDO_INS_IOPT(insgetipsym_, inssetipsym_)
VARDO_INS_IOPT(insgetmrestart_, inssetmrestart_)
VARDO_INS_IOPT(insgetiblkfa_, inssetiblkfa_)
VARDO_INS_IOPT(insgetiblkel_, inssetiblkel_)
VARDO_INS_IOPT(insgetnorempts_, inssetnorempts_)
VARDO_INS_IOPT(insgetnoremconspts_, inssetnoremconspts_)
VARDO_INS_IOPT(insgetivolonly_, inssetivolonly_)
VARDO_INS_IOPT(insgetcheck_, inssetcheck_)
VARDO_INS_IOPT(insgetisrfonly_, inssetisrfonly_)
VARDO_INS_IOPT(insgetdebug_, inssetdebug_)
VARDO_INS_IOPT(insgeticart_, insseticart_)
VARDO_INS_IOPT(insgetaddsliver_, inssetaddsliver_)
VARDO_INS_IOPT(insgetremsliver_, inssetremsliver_)
VARDO_INS_IOPT(insgetnoremline_, inssetnoremline_)
VARDO_INS_IOPT(blinsgetivol_, blinssetivol_)
VARDO_INS_IOPT(blinsgetdebug_, blinssetdebug_)
VARDO_INS_IOPT(blinsgetevalnor_, blinssetevalnor_)
VARDO_INS_IOPT(insgetmdomn_, inssetmdomn_)
VARDO_INS_ROPT(insgethtar2_, inssethtar2_)
VARDO_INS_ROPT(insgetangm_, inssetangm_)
VARDO_INS_ROPT(insgetdotm_, inssetqdotm_)
VARDO_INS_ROPT(insgetqfmax_, inssetqfmax_)
VARDO_INS_ROPT(insgetqemax_, inssetqemax_)
VARDO_INS_ROPT(insgetgeoapp_, inssetgeoapp_)
VARDO_INS_ROPT(insgetangsliver_, inssetangsliver_)
VARDO_INS_ROPT(insgetremhtar_, inssetremhtar_)
#undef VARDO_INS_IOPT
#undef VARDO_INS_ROPT

// ---------------------------------------------------------------------------------------------
// Records handed to the operator
// ---------------------------------------------------------------------------------------------

// Free tetrahedron slots a caller lends the operator (the volume insertion): the dead slots
// free[0 .. nfree - 1] below nelem, which the new tetrahedra take from the end before the operator
// appends any, each slot leaving the list as it is taken; made[0 .. nmade - 1] lists the numbers of
// the tetrahedra one call made, in the order made (the operator clears it on entry; room for mmade,
// at least the capacity of new faces of the work record, CavCaps::loc).
struct TetSlots {
  int* free = nullptr;
  int nfree = 0;
  int* made = nullptr;
  int nmade = 0, mmade = 0;
};

// The caller's mesh. Counts are read and written here (nelem, nface grow in step 3); the caller
// copies them back to its own record. `mesh` is the handle of the global edge table.
struct CavMesh {
  msh* mesh = nullptr;
  int ndimn = 3, nnode = 4, nbcoi = 6, nbcor = 5;
  int melem = 0, mface = 0, npoin = 0, nbpoi = 0;
  int nelem = 0, nface = 0;
  double* coord = nullptr;
  int* intmat = nullptr;
  int* esuel = nullptr;
  int* bface = nullptr;
  int* fsufa = nullptr;
  int* lfasu = nullptr;
  int* lpoib = nullptr;
  int* bconi = nullptr;
  double* bconr = nullptr;
  double* met = nullptr;  // 6 per vertex
  double* velem = nullptr;
  double* helem = nullptr;
  double* vele1 = nullptr;
  double* facare = nullptr;
  double* facqua = nullptr;
  int* pmark = nullptr;
  int* lface = nullptr;
  int* lelem = nullptr;
  int imark = 0;
  int* srfflag = nullptr;  // per surface reference: 1 blocked (null: none blocked)
  int* poiflag = nullptr;  // per vertex: non-zero constrained (null: none)
  int* coltet = nullptr;
  TetSlots* slots = nullptr;  // null: new tetrahedra are appended after nelem

  Cols<double> xyz() const { return {coord, ndimn}; }
  Cols<int> tets() const { return {intmat, nnode}; }
  Cols<int> vois() const { return {esuel, nnode}; }
  Cols<int> tris() const { return {bface, nnode}; }
  Cols<int> fsu() const { return {fsufa, nnode}; }
};

// The measures a cavity reduction took of new tetrahedra (a, b, c, apex) of one apex that passed its
// tests: 6V, quality and squared height, the bits qualtet0_ gives under criterion 1 on the same
// coordinates and metric, with the cavity tetrahedron the face (a, b, c) was taken from. A fixed
// table on the ordered triple, open addressing; an entry past its room is not kept (its lookup
// misses). start() forgets every entry at the cost of a stamp, so a call clears nothing.
class ApexMeasures {
 public:
  static constexpr int kEntries = 2048;  // entries kept for one apex
  ApexMeasures();
  ApexMeasures(const ApexMeasures&) = delete;
  ApexMeasures& operator=(const ApexMeasures&) = delete;

  // Forgets every entry; the next ones are of new tetrahedra with apex `apex`.
  void start(int apex);
  int apex() const { return apex_; }
  // Keeps the measures of (a, b, c, apex) taken from face (a, b, c) of cavity tetrahedron t (the
  // first entry of a triple stays).
  void add(int a, int b, int c, int t, double vol, double qua, double hgt) {
    if (n_ >= kEntries) return;
    for (unsigned s = home(a, b, c);; ++s) {
      s &= kSlots - 1;
      if (slot_stamp_[s] != stamp_) {
        slot_stamp_[s] = stamp_;
        slot_entry_[s] = n_;
        int* k = &key_[4 * std::size_t(n_)];
        k[0] = a, k[1] = b, k[2] = c, k[3] = t;
        double* r = &meas_[3 * std::size_t(n_)];
        r[0] = vol, r[1] = qua, r[2] = hgt;
        ++n_;
        return;
      }
      const int* k = &key_[4 * std::size_t(slot_entry_[s])];
      if (k[0] == a && k[1] == b && k[2] == c) return;
    }
  }
  // The entry of (a, b, c, apex): 6V, quality and squared height (3 doubles), its tetrahedron in
  // *t when t is given; nullptr when none is kept.
  const double* find(int a, int b, int c, int* t = nullptr) const {
    if (n_ == 0) return nullptr;
    for (unsigned s = home(a, b, c);; ++s) {
      s &= kSlots - 1;
      if (slot_stamp_[s] != stamp_) return nullptr;
      const int e = slot_entry_[s];
      const int* k = &key_[4 * std::size_t(e)];
      if (k[0] == a && k[1] == b && k[2] == c) {
        if (t != nullptr) *t = k[3];
        return &meas_[3 * std::size_t(e)];
      }
    }
  }

 private:
  static constexpr unsigned kSlots = 2 * kEntries;  // a power of two
  static unsigned home(int a, int b, int c) {
    return (unsigned(a) * 2654435761u ^ unsigned(b) * 2246822519u ^ unsigned(c) * 3266489917u) >> 8;
  }
  int apex_ = 0, n_ = 0;
  unsigned stamp_ = 1;  // the slots start at 0
  std::unique_ptr<unsigned[]> slot_stamp_;  // the stamp of the start that filled the slot
  std::unique_ptr<int[]> slot_entry_;       // entry number of the slot
  std::unique_ptr<int[]> key_;              // a, b, c, t per entry
  std::unique_ptr<double[]> meas_;          // 6V, quality, squared height per entry
};

// The cavity: tetrahedra and boundary triangles, with counts and capacities.
struct CavLists {
  int mesup = 0, nesup = 0;
  int* elsup = nullptr;  // 1-based: elsup[0] is entry 1
  int mfsup = 0, nfsup = 0;
  int* fasup = nullptr;
  // Set by a caller whose tetrahedron list is, unchanged and in the same order, the outcome of a
  // successful inccavvol_ for the same point and options on the same mesh: the next inccavvol_
  // takes the volume tests of the hull faces as passed (it still checks the domains, marks the
  // cavity and collects its boundary triangles). Ignored in debug mode; every inccavvol_ clears it.
  bool hull_tested = false;
  // Set by a caller whose reduction of this cavity for the same point kept the measures of the new
  // tetrahedra it passed, on the present coordinates and metric: the operator's quality checks, and
  // under criterion 1 the measures it stores for its new tetrahedra, take a tetrahedron's measures
  // from it when its vertices come in the same order (the same bits). Ignored in debug mode; the
  // operator clears it.
  const ApexMeasures* measured = nullptr;
  // The vertex metric logarithms of the tetrahedron quality, kept by a caller that runs many
  // cavities on one mesh (null: none); only the swaps' face tests read it.
  MetLogMemo* logs = nullptr;
};

// Capacities of the fixed work lists.
inline constexpr int kMLoc = 8192;     // local faces of the surface cavity, new faces
inline constexpr int kMComp = 500;     // surface components
inline constexpr int kMBuck = 4096;    // buckets of the local edge hash
inline constexpr int kMHRec = 16384;   // records and links of the local edge hash
inline constexpr int kMENeg = 150000;  // negative faces of step 1
inline constexpr int kMEdCh = 20000;   // each edge-change list of step 2
inline constexpr int kMRidge = 1000;   // line edges between starred components
inline constexpr int kMPair = 2000;    // poor (triangle, edge) pairs of the growth
inline constexpr int kMShell = 5000;   // tetrahedra of one edge shell of the growth
inline constexpr int kMQueue = 20000;  // faces queued by the component walk
inline constexpr int kMStack = 1024;   // stack of the connectivity check
inline constexpr int kMEdNm = 64;      // non-manifold edges of one re-meshing
inline constexpr int kMFaNm = 256;     // triangle records of those edges
inline constexpr int kMWalk = 2056;    // triangles of one walk around a vertex in step 3
inline constexpr int kMHull = 1024;    // hull faces of a cavity re-meshed without the surface steps
inline constexpr int kMEdOcc = 64;     // occurrences of one new-face edge in the repeated-vertex check

// The surface cavity edge table's records, numbered from 1. An edge record: its two vertices, the
// number of its faces with itfnew 0, the number of all its faces, its first face record and the
// next edge record of its bucket (0 ends a list). A face record: the fanew position, the local
// edge in that face and the next face record of the edge.
class EdgeRecs {
 public:
  explicit EdgeRecs(int* d) : c_(d, 6) {}
  int& a(int r) const { return c_(1, r); }
  int& b(int r) const { return c_(2, r); }
  int& nplain(int r) const { return c_(3, r); }
  int& nfaces(int r) const { return c_(4, r); }
  int& first(int r) const { return c_(5, r); }
  int& next(int r) const { return c_(6, r); }

 private:
  Cols<int> c_;
};
class FaceRecs {
 public:
  explicit FaceRecs(int* d) : c_(d, 3) {}
  int& pos(int l) const { return c_(1, l); }
  int& edge(int l) const { return c_(2, l); }
  int& next(int l) const { return c_(3, l); }

 private:
  Cols<int> c_;
};

// The capacities of the lists of a cavity work record: the defaults above for the operator's own
// record, those of a local work record (kernel/cavity/am_locvol_sel.hpp), or those a caller's work
// store gives (kernel/cavity/am_genins_full.hpp). Each list checks its own.
struct CavCaps {
  int loc = kMLoc;       // local faces of the surface cavity, new faces, kept measures
  int eneg = kMENeg;     // negative faces of step 1
  int remed = kMEdCh;    // edges removed by step 2
  int added = kMEdCh;    // edges added by step 2
  int typed = kMEdCh;    // edges retyped by step 2
  int ridge = kMRidge;   // line edges between starred components
  int ednm = kMEdNm;     // non-manifold edges of one re-meshing
  int fanm = kMFaNm;     // triangle records of those edges
  int comp = kMComp;     // surface components
  int buck = kMBuck;     // buckets of the local edge hash
  int hrec = kMHRec;     // edge records and face records of the local edge hash
  int pair = kMPair;     // poor (triangle, edge) pairs of the growth
  int shell = kMShell;   // tetrahedra of one edge shell of the growth
  int queue = kMQueue;   // faces queued by the component walk
  int stack = kMStack;   // stack of the connectivity check
  int walk = kMWalk;     // triangles of one walk around a vertex in step 3
  int ver = kMEdOcc;     // occurrences of one edge checked for a repeated opposite vertex
  int ridp1 = 0;         // line edges through the vertex kept in ridp1 (none kept: 0)
  // Every capacity 0: a record with no list.
  static constexpr CavCaps none() { return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
};

// The rules by which the steps on a caller's work store (kernel/cavity/am_genins_full.hpp) differ
// from the operator's own; all off on the operator's own record.
struct CavRules {
  // Step 1: with mdomn 0 the initial cavity must lie in one domain for a boundary vertex too.
  bool domains_always = false;
  // Components: with iblsrf 1 a face retypes its component only by a constrained surface (2) or
  // by holding the vertex (1), the seed's own type standing otherwise; a constrained face holding
  // the vertex marks the component as holding it.
  bool seed_typed = false;
  // New-face topology: 2^floor(log2 n) buckets for n new faces (n a power of two: half of it),
  // at most the bucket capacity.
  bool floor_buckets = false;
  // The twins of the drivers: an interior vertex keeps the caller's nfsup, and the entry report
  // prints the non-manifold switch.
  bool keep_nfsup = false;
  // A record made for one call: the new tetrahedra are measured without the metric-logarithm memo
  // (the same values), which the record would otherwise fill at every call.
  bool no_logs = false;
  // Step 2 of the surface-only operator (adpsurf2s_): no growth of the surface cavity, a kept
  // triangle holding the vertex is not measured, the capacity messages name the point and the
  // need, and a code of the edge typing ends the step.
  bool surface_only = false;
};

// A work list: its entries, owned by the record or lying in storage the caller owns.
template <class T>
class WorkList {
 public:
  T* get() const { return p_; }
  T& operator[](std::size_t i) const { return p_[i]; }
  // n entries of the record's own (left uninitialised).
  void own(std::size_t n) {
    own_ = std::make_unique_for_overwrite<T[]>(n);
    p_ = own_.get();
  }
  // The entries at p, which the caller keeps alive while the record uses them.
  void view(T* p) {
    own_.reset();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
  std::unique_ptr<T[]> own_;
};

// The work lists of one caller (several MB), allocated once, never on the stack, or lying in a work
// store the caller owns (kernel/cavity/am_genins_full.hpp). The lists are left uninitialised:
// every call writes what it reads; each is bounded by its capacity in `caps`.
struct CavWork {
  explicit CavWork(int nnode = 4, const CavCaps& caps = CavCaps{});
  // A record that owns no list: its owner points each list it uses into its own storage
  // (kernel/cavity/am_genins_full.hpp) and sets the capacities; the other lists stay empty.
  struct Unowned {};
  explicit CavWork(Unowned);
  int nnode;
  CavCaps caps;
  CavRules rules;
  // local surface
  int nfacel = 0, nfacip = 0;
  WorkList<int> faloc, fvoloc, refloc, icomp, lfacip;
  // new faces
  int nfnew = 0, nfnews = 0;
  WorkList<int> fanew, fvonew, itype, itfnew, marks;
  // components
  int ncomp = 0;
  WorkList<int> typcomp, germ, ipcomp;
  // local edge hash: bucket heads, edge records and face records (EdgeRecs, FaceRecs)
  int nbuck = 0, nrec = 0, nlink = 0;
  WorkList<int> heads, hrec, hlink;
  // step 3 results
  WorkList<int> bfnew, elnew;
  // step 1 negative faces (t, k)
  WorkList<int> neg;
  // step 2 edge-change lists, records (i1, i2, type, reference)
  int nrem = 0, ntyp = 0, nadd = 0, nridge = 0;
  WorkList<int> remed, typed, added, ridge;
  // step 2 growth, component walk and connectivity
  WorkList<int> pairs, shell, queue, stack;
  // step 3 non-manifold lists and walk
  WorkList<int> ednm, fanm, walk;
  // the new-face topology check: the faces of one edge and their vertices opposite it
  WorkList<int> lver, lfer;
  // the numbers of the line edges between starred components through the vertex (kept only when
  // the list is given, caps.ridp1 of them)
  int nridp1 = 0;
  WorkList<int> ridp1;
  // The measures the tetrahedron quality check of step 2 took of the new tetrahedra (face, ipoi1),
  // in the order of fanew: their vertices (4 each) and 6V, quality and squared height (3 each).
  // Step 2 clears them on entry; the operator stores them for the tetrahedra step 3 makes alike.
  int nkept = 0;
  WorkList<int> kept_tet;
  WorkList<double> kept_meas;
  // The measures the caller's reduction took (CavLists::measured), for the length of one call.
  const ApexMeasures* given = nullptr;
  // The hull-edge table of an interior cavity re-meshed directly: 4 kMHull open-addressing slots
  // (a record number or 0) and up to 3 kMHull records of 5 (the two vertices, the number of hull
  // faces on the edge, its first two faces as 4 fanew position + local edge).
  WorkList<int> hull_slots, hull_edges;
  // The vertex metric logarithms of the tetrahedron quality (qualtet0vq_), for the callers that
  // pass them on; sized at its first use.
  MetLogMemo tetlogs{12};
  // The generic volume swap's measures of the (face, apex) tetrahedra of one call (kernel/swap):
  // open-addressing slots of the four vertices in order, the call's stamp, the measure's flag, 6V
  // and quality, and the bound it was measured to (a quality worse than it may be cut short there).
  // Allocated by the swap at its first call; the stamp of the call marks live slots.
  struct MeasureSlot {
    int v[4];
    int stamp;
    int flag;
    double vol, qua, qdecided;
  };
  std::unique_ptr<MeasureSlot[]> swap_memo;
  int swap_memo_stamp = 0, swap_memo_used = 0;

  EdgeRecs erec() const { return EdgeRecs(hrec.get()); }
  FaceRecs frec() const { return FaceRecs(hlink.get()); }
  Cols<int> cfaloc() const { return {faloc.get(), nnode}; }
  Cols<int> cfvoloc() const { return {fvoloc.get(), nnode}; }
  Cols<int> cfanew() const { return {fanew.get(), nnode}; }
  Cols<int> cfvonew() const { return {fvonew.get(), nnode}; }
};

// Whether the triangle tri (three vertices) of normal n turns against the stored normal of one of
// its surface points (a dot product in space of zero or less); `nsurf`, when given, receives the
// number of its surface points. A record without boundary points has none.
bool against_stored_normals(const CavMesh& m, const int* tri, const double* n, int* nsurf = nullptr);

// ---------------------------------------------------------------------------------------------
// The operator
// ---------------------------------------------------------------------------------------------

// The vertex operator. iinfo: 7 integers, rinfo: 3 doubles (see the entries below); ifull = 1 with
// ierro = 1 when melem or mface is too small (iinfo(5), iinfo(6): what the ball needs).
//   iinfo(1), (2), (7): boundary, interior and flagged points the ball removes (step 2);
//   iinfo(3), (4): tetrahedra and boundary triangles deleted (step 3).
void insmetgen_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc,
                const int* lfexc, CavLists& cav, CavWork& w, int& ifull, int* iinfo, double* rinfo,
                int& ierro);
// The same with the edge inputs of step 2: the non-manifold permission (0 forbids removing
// non-manifold edges), the capacity and count of the caller's removed-edge list and its pairs.
void insmetgen0_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc,
                 const int* lfexc, int nmperm, int medg, int nedg, const int* edges, CavLists& cav,
                 CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro);

// Full check of the debug mode: neighbour links of every tetrahedron, internal faces, and the edge
// table around ipoi1. ierro 1 at the first fault.
void chkmshfull_(int ipoi1, CavMesh& m, int& ierro);

// ---------------------------------------------------------------------------------------------
// The three steps (called by the operator; also usable alone)
// ---------------------------------------------------------------------------------------------

// Step 1: volume cavity correction. Codes 0, 8, 52, 81, 100, 103, 104, 105, 200, 1000, 1001, 1003.
void inccavvol_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavMesh& m, CavLists& cav,
                CavWork& w, int& ierro);

// Step 1 of the surface-only operator: inccavvol_ without options, domain check or restarts. Every
// boundary triangle met outside the surface cavity takes the volume test; icol as the option; at
// most six growth passes. An empty volume cavity is first built from the shells of the edges two
// triangles of the surface cavity share (the cavity may stay empty: code 0). Codes 0, 8, 52, 100,
// 200, 1000, 1001, or the shell walk's code after "  ## ERROR: GETNEGFACS: ADDSHELL: FAILS ON ".
void inccavvols_(int ipoin, int icol, double htar2, CavMesh& m, CavLists& cav, CavWork& w, int& ierro);
// The pieces of inccavvols_ on their own, the negative faces in neg (capacity mneg, printed in the
// capacity message with code 100). getnegfacs_: the initial cavity and the first pass, nneg set to 0
// at entry. addface0s_: the first-pass examination of the four faces of cavity tetrahedron t (codes
// 0, 52, 100, 1000); addfaces_: the growth through tetrahedron e behind a negative face (codes 0,
// 52, 100, 1001). idebug 1 traces each face tested with its volume and flag.
void getnegfacs_(int ipoin, int icol, double htar2, CavMesh& m, CavLists& cav, Cols<int> neg, int mneg, int& nneg,
                 int& ierro);
void addface0s_(int idebug, int ipoin, int icol, double htar2, int t, CavMesh& m, CavLists& cav, Cols<int> neg,
                int mneg, int& nneg, int& ierro);
void addfaces_(int idebug, int ipoin, int icol, double htar2, int e, CavMesh& m, CavLists& cav, Cols<int> neg,
               int mneg, int& nneg, int& ierro);

// Step 2: surface cavity correction; irestart 1 when step 1 must run again.
void adpsurf2_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
               int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
               int* iinfo, double* rinfo, int& ierro, int& ifull);

// Step 2 of the surface-only operator: adpsurf2_ without options, restarts or growth of the surface
// cavity; the triangles past nfsup0 stay blocked (53 when one would be kept through the volume),
// the quality bounds are off when not positive; the new faces' connectivity is checked and no
// non-manifold edge is removed.
void adpsurf2s_(int ipoin, double htar2, double qfmax, double qemax, int iblsrf, int nfsup0, CavMesh& m,
                CavLists& cav, CavWork& w, int* iinfo, double* rinfo, int& ierro, int& ifull);

// The surface-only cavity operator: the ball of ipoin replaces the cavity given by its boundary
// triangles (and tetrahedra, possibly none), each step run once (inccavvols_, adpsurf2s_,
// inscavity_), the new elements measured with icrit and htar2. Code 500 for an empty surface
// cavity; otherwise the steps' codes, the mesh unchanged on a refusal. lpoin (null: none) gets
// ipoin at ipoin on success.
void insmetgens_(CavMesh& m, int ipoin, int icrit, double htar2, double qfmax, double qemax, int iblsrf, int icol,
                 int* lpoin, CavLists& cav, CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro);

// Step 3: re-meshing. ierro 0 or 1.
void inscavity_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int* iinfo, int& ierro, int& ifull);
// The two-face case of step 3 (two new faces, one from the surface): the second face's exterior
// tetrahedron takes the first face as a new boundary triangle; the cavity is deleted. ierro 0 or 1.
void cav3done0_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int& ierro);
// Pass 5 of step 3: the new tetrahedra (face, ipoi1) on the new faces that are neither new
// triangles nor through ipoi1 (none in a mesh without tetrahedra), appended in the order of fanew;
// a face from a cavity tetrahedron takes its orientation and domain, a kept triangle those of its
// cavity side (chkitfielem_); the faces through ipoi1 and the new triangles beside a face inherit
// its tetrahedron in w.elnew. ierro 1 with its lines when a kept internal triangle has no single
// cavity side. Needs w.bfnew and w.elnew cleared (pass 4).
void chkte2fanei_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int& ierro);
// Pass 9 of step 3: each internal triangle among the first nfnews new faces (itfnew 1) is linked
// to the two new tetrahedra on its sides (owner: the one it faces out of). ierro 1 (with the
// failure report) when one is left without them. Needs w.bfnew and w.elnew of the passes before.
void insitface_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int& ierro);
// The walk of setextedg_ around vertex c through the surface cavity (faloc, fvoloc of the work
// record), from faloc position g, first in direction 1, then from g in direction 2, across the
// edges through c. It leaves the cavity where fvoloc is not positive: at an edge through ipoi1 that
// is the exit (iexit 1, h the fvoloc value there: the negated outside triangle); a non-zero-free
// exit of 0 or a leave elsewhere ends that direction, a return to g ends both (iexit 0, h 0).
// More than mwalk triangles visited stops the run. ierro 1 with its lines when g < 1 or a walked
// triangle lacks c.
void fndedgvoi_(int ipoi1, int c, int g, Cols<const int> faloc, Cols<const int> fvoloc, int mwalk, int& iexit,
                int& h, int& ierro);
// The triangle across edge (a, b) from the new face k among the new triangles: the bfnew of the
// first face record of the edge, in the surface cavity edge table of w, whose fanew position is
// not k and has a triangle; 0 when none. found 0 when the edge is not in the table.
int am_fndvoihash_(int a, int b, int k, const CavWork& w, int& found);
// The list of new triangles on edge (a, b): t0 first, then the bfnew of every face record of the
// edge whose fanew position is not k and has a triangle. ierro 1 when the edge is not in the
// table, t0 < 1, or the list would exceed mlist; nlist its length.
void am_statvoihash_(int a, int b, int k, int t0, const CavWork& w, int mlist, int* list, int& nlist, int& ierro);

// The rim-edge links of new triangle bfnew(k) (new face k) across its edge (a, b) of global type
// `type`: the triangle across it outside the cavity (the walk of fndedgvoi_ for an edge through
// ipoi1, the surface cavity edge table for one in the cavity) or 0 for an open rim edge, linked
// both ways. ierro 1 with its lines when face k is internal or the edge is not found.
void setextedg_(int ipoi1, int k, int a, int b, int type, CavMesh& m, CavWork& w, int& ierro);
// The non-manifold edges (type 2 in the global table) of the local surface: one w.ednm record
// (a, b, last triangle record) per edge and one w.fanm record (triangle, local edge, previous
// record) per triangle of its ring (shellhe_); nednm, nfanm their counts. ierro 1 with its line when
// a list is full or a ring cannot be walked.
void recordnmedge_(CavMesh& m, CavWork& w, int& nednm, int& nfanm, int& ierro);
// Appends triangle t with local edge le to the record of edge (a, b) in either order, opening a new
// edge record when there is none. ierro 1 with "  ## ERROR: ADDNMEDGE: INCREASE MEDNM " or
// "... MFANM " when a list is full.
void addnmedge_(int a, int b, int t, int le, CavWork& w, int& nednm, int& nfanm, int& ierro);
// Rebuilds the triangle cycle of each of the nednm recorded edges from its live triangles (each
// once, with a fresh mark): each triangle's slot of the edge gets minus the one kept before it, the
// first minus the last; an edge left with one triangle gets an open slot (0). imark rises by nednm.
void updatenmedge_(CavMesh& m, CavWork& w, int nednm);

// Makes the tetrahedra t1 and t2 (0: none) neighbours across their face (a, b, ipoi1); ierro 1
// with a message when one of them lacks a vertex off that face.
void setintfac_(int a, int b, int ipoi1, int t1, int t2, Cols<const int> intmat, Cols<int> esuel, int& ierro);

// ---------------------------------------------------------------------------------------------
// The operations of step 1. The negative-face list `neg` holds pairs (tetrahedron, local face), count
// nneg, capacity mneg (the step uses the record's caps.eneg); the cavity members carry the mark m.imark.
// ---------------------------------------------------------------------------------------------

// The four faces of tetrahedron t of the initial cavity. Codes 0, 52, 100, 103, 1000.
void addface0_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, int t, CavMesh& m, CavLists& cav,
               Cols<int> neg, int mneg, int& nneg, int& ierro);
// Adds tetrahedron e (behind a negative face) to the cavity and examines its faces. Codes 0, 52,
// 100, 104, 105, 1001.
void addface_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, int e, CavMesh& m, CavLists& cav,
              Cols<int> neg, int mneg, int& nneg, int& ierro);
// The first pass: a fresh mark on the initial cavity, then addface0_ on each live tetrahedron.
void getnegfac_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavMesh& m, CavLists& cav,
                Cols<int> neg, int mneg, int& nneg, int& ierro);

// ---------------------------------------------------------------------------------------------
// Checks of the new faces of a surface cavity (the step-2 lists of the work record or any other
// list of faces: three vertices per face, in the order they are joined to ipoi1)
// ---------------------------------------------------------------------------------------------

// Connectivity of the type-1 faces among faces 1..n through their neighbours: code 14 when one is
// not reached from the last of them. marks: n integers of work; stack: mstack integers of work, a
// walk beyond them ends the run.
void chkcavconn_(int n, Cols<const int> fvonew, const int* itype, int* marks, int mstack, int* stack, int& ierro);
// Neighbours of the new faces through the local edge hash of w (w.nbuck: buckets used) and the
// closure of the new surface. Codes 0, 10, 91, 93, 102.
void cavtopo_(int ipoi1, int nesup, int nfnew, Cols<const int> fanew, Cols<int> fvonew, const int* itfnew, CavWork& w,
              int& ierro);
// The vertices of the cavity (tetrahedra, then triangles) that the new ball removes: boundary,
// interior, flagged and line points. Code 12 (nb = ni = 0) when a corner, a line end, or a line
// point while ipoi1 is a surface point would go. pmark is left at m.imark.
void cavrempts_(int ipoi1, CavMesh& m, int nfnew, Cols<const int> fanew, const CavLists& cav, int& nb, int& ni,
                int& nc, int& nl, int& ierro);
// Worst quality of the tetrahedra (face, ipoi1) of the faces not of type 1 and without ipoi1:
// code 31 (value in rinfo(3)) above qemax.
void cavqltyvol_(int ipoi1, const CavMesh& m, int nfnew, Cols<const int> fanew, const int* itype, double qemax,
                 double* rinfo, double& worst, int& ierro);
// Worst quality of the type-1 faces: code 30 (value in rinfo(2)) above qfmax.
void cavqltysrf_(const CavMesh& m, int nfnew, Cols<const int> fanew, const int* itype, double qfmax, double* rinfo,
                 double& worst, int& ierro);

// ---------------------------------------------------------------------------------------------
// Surface cavity edges (the local surface, components and edge-change lists of the work record)
// ---------------------------------------------------------------------------------------------

// Components of the local surface and their types (0 keep, 1 star, 2 constrained); local faces
// beyond nfree are blocked. Codes 0, 113, 114, 502 (502 sets debug to 1); iblsrf 0 ends the run.
void am_cavcomps_(int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, int nfree, CavMesh& m,
                  const CavLists& cav, CavWork& w, int& ierro);
// The older form, without blocked faces. Codes 0, 111, 112, 501.
void am_cavcomp_(int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, CavMesh& m, const CavLists& cav,
                 CavWork& w, int& ierro);
// Grows a surface cavity whose star would be poor (neighbouring triangles, then the shells of their
// edges); irestart 1 when it grew. kind: the boundary-point type of ipoi1 (1 inside). A new star
// triangle is poor when its largest angle reaches angm, when it is degenerate, or when it turns
// against the triangle it replaces; where that triangle leans 72 degrees or more off the stored
// normal of one of its surface points and the triangle across is in the cavity already, when it
// turns against the stored normals of its own surface points instead. A turn of less than 120
// degrees in space is no fold when the two triangles lie on the same side in the unit space of
// ipoi1's metric and the new one keeps within some 75 degrees of the stored normal of each of its
// surface points (the tilt of thin triangles on a curved wall). Codes 0, 40, 106, 108, 109, 110,
// 1002.
void addedge_(int ipoi1, int kind, int icol, int nedg, const int* edges, double angm, CavMesh& m, CavLists& cav,
              CavWork& w, int& irestart, int& ierro, int debug);
// Line edges between starred components, and the edges through ipoi1 they continue re-typed
// (recorded in the type-change list). A missing edge or a full list ends the run.
void extedgtype_(int ipoi1, const CavMesh& m, CavWork& w, int& ierro);
// Non-manifold test (89) and removal of the caller's edges (93) and of the edges inside starred
// components (101) into the removed list; a failure puts back what it removed.
void remcavedge_(msh* mesh, int nmperm, int nedg, const int* edges, CavWork& w, int& ierro);
// Enters the edges of the new surface (added list) and continues the removed lines to ipoi1.
// Codes 0, 11, 92 (the table restored from the three lists).
void newcavedge_(int ipoi1, CavMesh& m, CavWork& w, int& ierro);
// Puts the table back: removes the added records, re-adds the removed ones, restores the former
// types. Records of 4 integers. ierr: the table's code of the first failure (1 for a missing edge).
void rescavedge_(msh* mesh, int ipoi1, int nrem, const int* remed, int ntyp, const int* typed, int nadd,
                 const int* added, int& ierr);
// "cavity: nfacel ", "cavity: nfnew  " and the dumps "locsurf.meshb" (components as references,
// ipoi1 as corner) and "locsurf.new.meshb" (types as references) of the surface cavity in the work
// record.
void debug_cav_(int ipoi1, const CavMesh& m, const CavWork& w);

// ---------------------------------------------------------------------------------------------
// Edge services of the re-meshing
// ---------------------------------------------------------------------------------------------

// Slot 1..3 of edge (a, b) in triangle t (3 for (t1, t2), 1 for (t2, t3), 2 for (t3, t1)); 0 with
// a message when absent.
int getvoyedg_(const int* t, const int* e);
// First slot 1..4 of T whose vertex is not a vertex of f; 0 with a message.
int getvoyfac_(const int* T, const int* f);
// Slot 1..4 of V holding t; 0 with a message.
int getvoyele_(const int* V, int t);
// The side of an internal triangle lying in the cavity: t1, t2 or 0.
int chkitfielem_(int imark, Vec1<const int> lelem, int t1, int t2);

// ---------------------------------------------------------------------------------------------
// Ridge and cavity-edge predicates
// ---------------------------------------------------------------------------------------------

// (isridge_ and isridgedbg_ are in kernel/topo/am_toponm.hpp.)
// 1 when both are boundary points and the table holds the edge (any type).
int issrfedge_(msh* mesh, Vec1<const int> lpoib, int ip1, int ip2);
// Position of the first pair equal to (ip1, ip2) in either order, 0 when absent.
int getiline0_(int ip1, int ip2, int nedge, const int* edges);
// Re-meshes a chain of line edges as the ball of p; code 118 when the output is full.
void adapline_(int p, int nedge, const int* edges, int imark, Vec1<int> pmark, int mlnew, int& nlnew,
               int* lnew, int& ierr);


// ---------------------------------------------------------------------------------------------
// Quality previews of a cavity
// ---------------------------------------------------------------------------------------------

// Largest quality of the tetrahedra (face, ipoi1) over the faces of the listed tetrahedra whose
// neighbour is a tetrahedron without the mark `mark` in lelem; icrit is set to 1. code 1 when one
// of them is inverted or flagged, else 0 (qworst 0 when no face qualifies).
void quaselvo0_(int& icrit, int nlist, const int* list, int mark, const CavMesh& m, int ipoi1, double& qworst,
                int& code);
// Step 1 on the cavity, then the preview of the corrected cavity. code 500 for an empty cavity,
// else the code of step 1 or of the preview.
void optquacav_(const int* insiopt, const double* insropt, int ipoi1, CavMesh& m, CavLists& cav, CavWork& w,
                double& qworst, int& code);

// ---------------------------------------------------------------------------------------------
// Older forms and debug printers, called by no one
// ---------------------------------------------------------------------------------------------

// The role of edge (a, b) in a re-meshed surface cavity, from the local edge hash of the work
// record: 1 a boundary edge of the new patch, 0 an inner edge, 2 non-manifold; ierr 1 when absent
// or held by no surface-derived face.
void am_cavedgtyp_(int a, int b, int nfnews, const CavWork& w, int& type, int& ierr);
// Class of the candidate triangle (tri): 1 largest angle at least angm, 2 degenerate, 3 normal
// against `ref`, else 0.
int testedge_(Cols<const double> coord, const double* ref, const int* tri, double angm);
// Type of the first ridge met walking around vertex ip from triangle face1 to face2 over triangles
// whose reference is in refs (traced).
int findridge_(const CavMesh& m, int nref, const int* refs, int ip, int face1, int face2);
// The same operator as insmetgen0_.
void insmetgen00_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc,
                  const int* lfexc, int nmperm, int medg, int nedg, const int* edges, CavLists& cav,
                  CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro);
// Size printers of the one-array variant of the operator's work lists.
void insmetgenwork_(int n);
void insmetgentest_();
// Debug lines of one tetrahedron or triangle (only when t <= count).
void dbgwrtet_(std::string_view label, int count, int t, Cols<const int> tets, Cols<const int> neigh);
void dbgwrfac_(std::string_view label, int count, int f, Cols<const int> tris, Cols<const int> neigh);
