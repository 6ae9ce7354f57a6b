// What the edge operators of the surface adaptation share: the mesh as they see it, their counters,
// the lists of the triangles they create, the point tests and size sources they consult, their work
// lists, and the fast compaction that renumbers all of it in the middle of a pass.
//
// Every operator changes the mesh only through the cavity operator (insmetgen0_), so the volume
// mesh stays valid at every step; a refusal leaves the mesh as it was.
#pragma once
#include <memory>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "support/cols.hpp"

struct SrfEdgeMesh;

// The size sources of the surfaces: intersects met (6 values, in and out) with every surface size
// source of surface isurf at the point xyz.
using SrfSizeSource = void (*)(msh* mesh, int isurf, const double* xyz, double* met);

// The proximity tests of a new boundary point p (a null test accepts every point):
//   boundary: p against the feature edges of the triangles list(1..n) (true: p may be inserted);
//   cavity:   the metric distance of p to the border vertices of its surface cavity lfac(1..n);
//   line:     the metric distance of line point p to the ends of the n line edges (pairs).
struct SrfPointFilters {
  bool (*boundary)(const SrfEdgeMesh& m, int p, int n, const int* list) = nullptr;
  bool (*cavity)(SrfEdgeMesh& m, int p, int n, const int* lfac) = nullptr;
  bool (*line)(const SrfEdgeMesh& m, int p, int n, const int* edges) = nullptr;
};

// The mesh of the edge operators. `cav` holds the arrays, the counts (changed by every operation),
// the element capacities, the marks pmark, lelem, lface with the running mark imark and the domain
// colour of each tetrahedron; its srfflag (per surface reference, non-zero: locked; null: none) marks
// the surfaces no operation may change.
struct SrfEdgeMesh {
  CavMesh cav;
  int mpoin = 0, mboun = 0;      // point and boundary-point capacities
  const int* iopt = nullptr;     // kernel options (slots 71, 85, 86, 87, 89, 93 are read)
  const double* dopt = nullptr;  // (slots 80 and 84: the chord and geometric-approximation tolerances)
  Vec1<int> lpoin{nullptr};      // per point: its own number once it keeps or gets a ball
  Vec1<int> base{nullptr};       // per point: a live boundary triangle that holds it
  Vec1<int> colpoi{nullptr};     // per point colour, 0 for a new point (null: none)
  Vec1<int> gerbk{nullptr};      // per point: its background tetrahedron (null: none)
  Vec1<int> bakref{nullptr};     // per point: reference of its background triangle (null: none)
  int nline = 0;
  Vec1<const int> lineadap{nullptr};  // per line: 1 adapted
  Vec1<const int> tagvol{nullptr};    // per domain: 1 adapted
  double hbound = -1.0;               // squared height bound of the new tetrahedra (not positive: none)
  int* memspace = nullptr;            // the growth budget (kernel/cavity/am_cavbudget.hpp)
  CompactArrays comp;                 // what the fast compaction moves and renumbers
  SrfPlaceBack place;                 // the background surface and lines (place.srf is required)
  const VolBack* vol = nullptr;       // the background volume of the Steiner points (null: none)
  SrfSizeSource sizes = nullptr;      // the surface size sources (null: none)
  SrfPointFilters filters;
  // The relative chord tolerance the splits close on (not positive: none): they then take only the
  // curved-wall edges whose chord, against the stored normals of its ends, sags beyond it, and take
  // them even where the new point comes near a feature or a vertex of its cavity.
  double chord_eps = 0.0;

  SrfBoundary boundary() const;
  SrfFan fan() const;
  // Boundary type of vertex v (bconi entry 4; -1 for a vertex that is not a boundary point).
  int type_of(int v) const;
};

// Counters of one operator, the caller's, accumulated across calls.
struct SrfOpCounts {
  int done = 0;           // points removed by the collapses, inserted by the splits
  int changes = 0;        // changes of the cycle (one per operation)
  int rejected = 0;       // refused edges that count
  int ncode = 0;          // entries of bycode
  int* bycode = nullptr;  // refusals per cavity-operator error code 1..ncode (null: not kept)
  void reject_code(int code) {
    if (bycode != nullptr && code >= 1 && code <= ncode) ++bycode[code - 1];
  }
};

// The two lists of the triangles the operators create (the first restricts the next length pass),
// each of capacity the triangle capacity cav.mface.
struct SrfFront {
  int n1 = 0;
  int* l1 = nullptr;
  int n2 = 0;
  int* l2 = nullptr;
};

// Capacity of the balls, shells and cavities of one operation.
inline constexpr int kSrfOpList = 50000;
// Capacity of the line edges at a point.
inline constexpr int kSrfOpLines = 128;

// The work lists of the operators, allocated once by their caller (on the heap).
struct SrfEdgeWork {
  SrfEdgeWork();
  CavWork cav;
  SteinerWork steiner;
  std::unique_ptr<int[]> tball, tpos, fball, fpos;  // a volume ball or shell and its surface part
  std::unique_ptr<int[]> elsup, fasup;              // the cavity handed to the cavity operator
  std::unique_ptr<int[]> work;                      // scratch of the cavity reduction
  int lines[2 * kSrfOpLines] = {};                  // line edges at a point
};

namespace srfop {

// The mesh's running mark as a stamp counter over its three mark arrays; put back on destruction.
class Marks {
 public:
  explicit Marks(SrfEdgeMesh& m);
  ~Marks();
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;
  StampCounter& counter() { return sc_; }

 private:
  SrfEdgeMesh& m_;
  StampCounter sc_;
};

// The fast compaction of the operators: fastmsh5_ on the mesh with the short and long lists (pairs)
// and the two front lists renumbered, then the germ triangles `base` rebuilt.
void compact(SrfEdgeMesh& m, SrfEdgeLists& el, SrfFront& front);

// Appends the new triangles nface0+1..nface to both front lists (each compacted first when they
// would not fit) and makes them the germs of their vertices. false (with its line) when a list
// cannot hold them even after compaction: the triangles that fit are listed.
bool record_new_triangles(SrfEdgeMesh& m, int nface0, SrfFront& front);

// A wall edge longer in the metric than this even at the largest size the metric allows at its ends
// is too long in every direction of the metric: its length does not come from a fine direction
// alone (across the thin layer of an anisotropic metric, say).
inline constexpr double kWallLongEdge = 2.0 * kSrfLongEdge;

// The smallest eigenvalue of the metric at point ip (the inverse square of its largest size); false
// when the metric cannot be decomposed.
bool least_eigenvalue(const SrfEdgeMesh& m, int ip, double& lam);

// Whether the edge (a, b) is longer than kWallLongEdge at the largest size the metrics at its two
// ends allow (false when one of them cannot be decomposed).
bool long_at_largest_size(const SrfEdgeMesh& m, int a, int b);

// The squared height target of an operation at point ip over the tetrahedra tets(1..n): the
// smallest of the bound, their squared heights and methtar2_ of ip's metric when the bound is
// positive and n > 0; otherwise `keep` (the option's present value).
double height_target(const SrfEdgeMesh& m, int ip, int n, const int* tets, double keep);

// The normal of the end point ip of an edge seen from its triangle f: its own normal for a surface
// point, the normal of its surface side otherwise (zero without a mesh record or when that fails).
void end_normal(SrfEdgeMesh& m, int ip, int f, double* n);

// Places and projects the new point npoi1 (boundary record nbou1) of the edge (ip1, ip2) of triangle
// f at the fraction share of its metric length from ip1, as the edge split places a middle: iconi 1
// for a line edge of line lineref between surfaces isurf1 and isurf2, 2 for an edge inside surface
// isurf1; the end normals from end_normal. The new point then carries no mark, domain id or base and
// ip1's background element. false (its boundary record cleared) when the placement or the
// projection refuses it.
bool place_edge_point(SrfEdgeMesh& m, int ip1, int ip2, int f, int iconi, int isurf1, int isurf2, int lineref,
                      int npoi1, int nbou1, double share);

// The cavity lists of an operation: its volume ball w.tball(1..nesup) and surface ball
// w.fball(1..nfac) copied into w.elsup and w.fasup, which the cavity operator may change.
CavLists cavity_lists(SrfEdgeWork& w, int nesup, int nfac);

// What the cavity operator said of one operation.
struct SrfReconnect {
  int ifull = 0;  // 1: out of space
  int code = 0;   // its refusal code (0: done)
  int iinfo[7] = {};
  double rinfo[3] = {};
  CavLists cav;   // the cavity it grew (its tetrahedron and triangle lists, in the work arrays)
};

// The cavity operator (insmetgen0_) re-meshing the balls of an operation at point ipins (nesup and
// nfac as for cavity_lists) with iopen, the nedg line edges `edges` (pairs) as it takes them: the
// height target of height_target over the volume ball set first (at most hcap2 when positive), the
// operator's debugging off.
SrfReconnect reconnect(SrfEdgeMesh& m, SrfEdgeWork& w, int* iopt, double* ropt, int ipins, int nesup, int nfac,
                       int iopen, int nedg, const int* edges, double hcap2 = 0.0);

// Writes the metric (solname, null: none) and the mesh of a failed check, then ends the run (code 13).
[[noreturn]] void stop_with_dump(const SrfEdgeMesh& m, const char* solname, const char* meshname);

// After the point ipins took the place of iprem: the hash check of the triangles from nface0 + 1 on
// (none without a mesh record); a failed check prints both points and ipins' boundary record, then
// ends the run through stop_with_dump.
void check_reinsertion(SrfEdgeMesh& m, int ipins, int iprem, int nface0);

}  // namespace srfop
