/*
 * Remeshes a planar triangulation along four edges of a graph, guided by a scalar field. For each
 * edge it walks the mesh from one end to the field level of the other, placing vertices at tenths
 * of the difference. It then traces the level line through each such vertex, resamples it into a
 * column of a line table, and joins neighbouring columns with triangles or quadrilaterals. The
 * Remesher shares the record's arrays but keeps its own counts and stamp, so store() must run
 * before calls that take the record. Columns and elements outlive one graph edge, so edge order
 * affects the result.
 */
#include "kernel/generate/zub_reeb_road.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/zub_reeb.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/surface/am_srftess.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_lines.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// Also the capacity of the neighbour lists that walk() gathers round one vertex.
constexpr int kReebMax = 512;      // vertices and edges of the graph
constexpr int kLineCol = 1024;     // entries of one column of the line table
constexpr int kLineCols = 256;     // columns of the line table
constexpr int kLineNodes = 1200;   // nodes of one ordered line
constexpr int kSamples = 256;      // samples of a resampled line
constexpr int kZoneRows = 200000;  // triangles and quadrilaterals of a run
// One-based numbers into the graph's edge list; the 8 is why read_graph() refuses a graph with
// fewer edges.
constexpr int kReebEdges[4] = {8, 7, 7, 5};

// The iso-line view of the record; the counts are copied back by store().
IsoMesh iso_view(msh& m, StampCounter& counter) {
  IsoMesh v;
  v.ldface = 4, v.mpoin = m.npmax, v.mboun = m.nbpmax;
  v.npoin = m.npoin, v.nboun = m.nbpoi, v.nface = m.nface;
  v.coord = m.coord, v.lpoib = m.lpoib, v.lpoin = m.lpoin, v.bconi = m.bconi, v.bconr = m.bconr;
  v.bface = m.bface, v.fsufa = m.fsufa, v.lfasu = m.lfasu, v.base = m.base, v.pmark = m.pmark;
  v.lface = m.lface, v.field = m.field, v.counter = &counter;
  return v;
}
void store(const IsoMesh& v, const StampCounter& counter, msh& m) {
  m.npoin = v.npoin, m.nbpoi = v.nboun, m.nface = v.nface, m.stamp = counter.value;
}

// A zero is taken as "no number to print", so callers whose offending value may itself be zero
// pass -1 instead.
[[noreturn]] void graph_error(const char* what, long long a = 0) {
  if (a != 0)
    kprint("  ## ERROR: REEB: ", kReebGraphFile, ": ", what, a);
  else
    kprint("  ## ERROR: REEB: ", kReebGraphFile, ": ", what);
  vardoa_ioerror_();
}

// The remesher's state: the record, its iso-line view, the point filter and the work lists.
class Remesher {
 public:
  // The view keeps the address of counter_, so counter_ has to stay declared before v_: members
  // are initialised in declaration order.
  explicit Remesher(msh& m) : m_(m), counter_(m.stamp), v_(iso_view(m, counter_)) {}
  void run();

 private:
  double f(int p) const { return v_.field[p - 1]; }
  const double* x(int p) const { return v_.coord + std::size_t(p - 1) * 3; }
  void read_graph();
  std::vector<int> walk(int e, int s, int t);
  int insert_on_edge(int c, int q, int face, double target);
  void fill_columns(const std::vector<int>& path, std::vector<int>& first);
  void mesh_zones(const std::vector<int>& path, int ncol);
  void write_edge(int e, int ncol);

  msh& m_;
  StampCounter counter_;
  IsoMesh v_;
  IsoFilter filter_;
  IsoEdges iso_;
  std::vector<int> stack_;
  double eps_ = 0.0;
  std::vector<int> insiopt_ = std::vector<int>(500, 0);
  std::vector<double> insropt_ = std::vector<double>(500, 0.0);
  int nv_ = 0, ne_ = 0;
  // Two integers per record: vrec_ holds a mesh vertex and a code, erec_ two positions in vrec_.
  // Getting from an edge end to the mesh therefore takes two lookups, vr(1, er(k, e)).
  std::vector<int> vrec_ = std::vector<int>(2 * kReebMax, 0), erec_ = std::vector<int>(2 * kReebMax, 0);
  std::vector<int> lines_;  // kLineCols columns of kLineCol entries
  // Four integers per element. Both lists grow over the whole run and are not emptied between
  // graph edges.
  std::vector<int> tris_, quads_;
  int ntri_ = 0, nquad_ = 0;
  // A later Reeb edge whose walk meets the vertices of an earlier one (edge 7 walked twice, two
  // edges between the same vertices) takes the level line of such a vertex as first resampled, and
  // the zone between two such vertices is meshed once in the run: the run's mesh holds every zone
  // once, with one set of line nodes.
  std::map<int, std::vector<int>> column_of_;  // path vertex -> its column (count, then nodes)
  std::set<std::pair<int, int>> zoned_;        // consecutive path vertices whose zone is meshed
};

// The checks run in dependency order: vertices are tested against the mesh before f() reads their
// field values, and edge ends against the vertex list before run() uses them as indices.
void Remesher::read_graph() {
  kline("  reading reeb-graph ");
  // The open is a probe for a clear message; the handle is closed at once and the reader gets the
  // file by name.
  if (std::FILE* fp = vardoa_openread(kReebGraphFile, "r"))
    std::fclose(fp);
  else
    graph_error("CANNOT OPEN THE REEB GRAPH ");
  read_reebgraph_(kReebGraphFile, kReebMax, nv_, kReebMax, ne_, Cols<int>(vrec_.data(), 2), Cols<int>(erec_.data(), 2));
  if (nv_ < 1) graph_error("NO VALID REEB GRAPH ");
  if (ne_ < 8) graph_error("FEWER THAN 8 REEB EDGES: ", ne_ > 0 ? ne_ : -1);
  const Cols<const int> vr(vrec_.data(), 2), er(erec_.data(), 2);
  for (int i = 1; i <= nv_; ++i)
    if (vr(1, i) < 1 || vr(1, i) > v_.npoin) graph_error("REEB VERTEX OUTSIDE THE MESH: ", vr(1, i) != 0 ? vr(1, i) : -1);
  for (int e = 1; e <= ne_; ++e)
    for (int k = 1; k <= 2; ++k)
      if (er(k, e) < 1 || er(k, e) > nv_) graph_error("REEB EDGE END OUTSIDE THE VERTEX LIST IN EDGE ", e);
  kprint(" reeb vertex ", nv_);
  kprint(" reeb edge   ", ne_);
  for (int i = 1; i <= nv_; ++i) kprint(" rpoin ", vr(1, i), vr(2, i), f(vr(1, i)));
  for (int e = 1; e <= ne_; ++e) kprint(" redge ", er(1, e), er(2, e));
}

// Splits the mesh edge c-q at the level target and returns the new vertex. The caller guarantees
// that target lies strictly between the two field values, which keeps the divisor below nonzero
// and the point inside the edge. The vertex is recorded first, then located, then built into the
// triangulation through a cavity.
int Remesher::insert_on_edge(int c, int q, int face, double target) {
  if (v_.npoin + 1 > v_.mpoin || v_.nboun + 1 > v_.mboun) {
    kprint("  ## ERROR: REEB: INCREASE MPOIN OR MBOUN ", v_.mpoin, v_.mboun);
    vardoa_internalexit_();
  }
  // Weight of c in the linear interpolation. With f(c) = 2, f(q) = 4 and target 2.5, w = (2.5 - 4)
  // / (2 - 4) = 0.75, so the point lies a quarter of the way from c to q.
  const double w = (target - f(q)) / (f(c) - f(q));
  const int p = ++v_.npoin, ib = ++v_.nboun;
  for (int d = 0; d < 3; ++d) v_.coord[std::size_t(p - 1) * 3 + std::size_t(d)] = w * x(c)[d] + (1.0 - w) * x(q)[d];
  const Cols<const int> bface(v_.bface, 4);
  // The field takes the target itself rather than an interpolated value, so rounding does not
  // shift the level from which walk() continues. The base stays 0 until the new triangles exist.
  v_.lpoib[p - 1] = ib, v_.lpoin[p - 1] = c, v_.field[p - 1] = target, v_.base[p - 1] = 0, v_.pmark[p - 1] = 0;
  const int ib1 = v_.lpoib[bface(1, face) - 1];
  int* bi = v_.bconi + std::size_t(ib - 1) * 6;
  bi[0] = p, bi[1] = 0, bi[2] = 0, bi[3] = 2, bi[4] = v_.lfasu[face - 1];
  bi[5] = ib1 > 0 ? v_.bconi[std::size_t(ib1 - 1) * 6 + 5] : 0;
  double* br = v_.bconr + std::size_t(ib - 1) * 5;
  br[0] = br[1] = br[2] = br[3] = 0.0, br[4] = 1.0;
  int ierr = 0;
  inspoifilter_(3, 11, 6, filter_.mocta, filter_.nocta, v_.npoin, p, v_.coord, filter_.locta.data(),
                filter_.bocta.data(), ierr);

  // The fixed normal relies on the mesh lying in z = 0, which zub_reebroad_ checks.
  const double up[3] = {0.0, 0.0, 1.0};
  const LocSurface surf{v_.npoin, v_.nface, Cols<const double>(v_.coord, 3), Cols<const int>(v_.bface, 4),
                        Vec1<const int>(v_.lfasu), Cols<const int>(v_.fsufa, 4), Cols<const double>(nullptr, 3)};
  int host = 0, lerr = 0;
  double bary[3] = {}, copro[3] = {}, dist = 0.0;
  // The search starts from the triangle kept in base for c, an end of the split edge and so next
  // to the new point.
  am_surloc1_(surf, counter_, Vec1<int>(v_.lface), x(p), up, bi[4], v_.base[c - 1], host, bary, copro, dist, 0, lerr);
  if (lerr != 0 || host < 1) {
    kprint("  iface ", v_.base[c - 1], " ipger ", c, v_.npoin, "nface ", v_.nface);
    kprint("  *** internal: reeb: ## ERROR: CANNOT LOCALIZE VERTEX ", p);
    vardoa_internalexit_();
  }
  // The point lies on an edge, so its smallest barycentric coordinate tells which one. For (0.25,
  // 0, 0.75) the first test gives k = 2 and the second leaves it; ties go to the lower number.
  int k = bary[0] <= bary[1] ? 1 : 2;
  if (bary[2] < bary[0] && bary[2] < bary[1]) k = 3;
  const int a = bface(kTriEdge[k - 1][0], host), b = bface(kTriEdge[k - 1][1], host);
  // The ridge test and the cavity mesh below read the record, which does not yet count the new
  // vertex.
  store(v_, counter_, m_);
  if (isridge_(&m_, 6, Vec1<const int>(v_.lpoib), Cols<const int>(v_.bconi, 6), a, b) != 0) {
    kprint(" *** internal: reeb: inserting a point on a line .... TODO  ", p);
    vardoa_internalexit_();
  }
  CavMesh cm = cavmesh_of(m_);
  // The cavity starts from the triangles on both sides of the edge, or from the host alone when it
  // has no neighbour there.
  int cav[2] = {host, v_.fsufa[std::size_t(host - 1) * 4 + std::size_t(k - 1)]};
  const int ncav = cav[1] > 0 ? 2 : 1;
  std::vector<int> fasup(kMLoc), tets(8);
  std::copy(cav, cav + ncav, fasup.begin());
  CavLists cl{0, 0, tets.data(), kMLoc, ncav, fasup.data()};
  CavWork work;
  int ifull = 0, code = 0, iinfo[7] = {};
  double rinfo[3] = {};
  const int nface0 = cm.nface;
  // Raised to the larger stamp here and copied back the same way after the insertion, so neither
  // counter falls behind marks made under the other.
  cm.imark = std::max(cm.imark, counter_.value);
  insmetgen_(cm, insiopt_.data(), insropt_.data(), p, ncav, cav, cl, work, ifull, iinfo, rinfo, code);
  counter_.value = std::max(counter_.value, cm.imark);
  if (code != 0 || ifull != 0) {
    kprint(" *** reeb: internal error insertion TODO ", code);
    vardoa_internalexit_();
  }
  m_.nface = cm.nface, m_.nelem = cm.nelem;
  v_.nface = cm.nface;
  // walk() starts its next fan from base, so the corners of the appended triangles, the new vertex
  // among them, are given a live triangle. Entries with a nonpositive first vertex are deleted
  // ones.
  for (int g = nface0 + 1; g <= v_.nface; ++g)
    if (bface(1, g) > 0)
      for (int j = 1; j <= 3; ++j) v_.base[bface(j, g) - 1] = g;
  return p;
}

// Follows the steepest edges from s and returns the vertices found at ten equal field steps, s
// included. With f(s) = 1 and f(t) = 6 the step is 0.5 and the levels are 1.5, 2, up to 6. The
// walk ends on reaching the level of t, so the last vertex need not be t itself. A vertex without
// edges ends it early with the path so far.
std::vector<int> Remesher::walk(int e, int s, int t) {
  const double dv = (f(t) - f(s)) / 10.0, tol = std::fabs(dv) * 1e-6;
  std::vector<int> path{s};
  std::vector<int> fsup(kReebMax), fpos(kReebMax), lnei(kReebMax), lfac(kReebMax), tags(kReebMax);
  std::vector<double> keys(kReebMax);
  int c = s;
  for (;;) {
    double target = f(c) + dv;
    const bool last = std::fabs(target - f(t)) <= tol;
    // Uses the exact end value, so that rounding summed over ten steps cannot leave the walk just
    // short of or past t.
    if (last) target = f(t);
    for (int steps = 0;; ++steps) {
      // More moves than the mesh has vertices must have revisited one, so the level would not be
      // reached. The count restarts for each level.
      if (steps > v_.npoin) {
        kprint("  ## ERROR: REEB: THE WALK OF REEB EDGE ", e, " CANNOT REACH THE LEVEL ", target);
        vardoa_internalexit_();
      }
      int nfsup = 0, nedg2 = 0, nedg = 0, ierr = 0;
      edgefr2_(Cols<const int>(v_.bface, 4), Cols<const int>(v_.fsufa, 4), Vec1<int>(v_.pmark), Vec1<int>(v_.lface),
               counter_, c, v_.base[c - 1], kReebMax, nfsup, Vec1<int>(fsup.data()), Vec1<int>(fpos.data()), nedg2,
               kReebMax, nedg, Vec1<int>(lnei.data()), Vec1<int>(lfac.data()), ierr);
      if (nedg < 1) return path;
      for (int i = 0; i < nedg; ++i) {
        const int q = lnei[std::size_t(i)];
        const double* a = x(c);
        const double* b = x(q);
        const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                     (b[2] - a[2]) * (b[2] - a[2]));
        const double slope = len > 0.0 ? (f(q) - f(c)) / len : 0.0;
        // Edges along which the field changes against the walk, or not at all, get key 0. Going
        // down with dv = -0.5, a slope of -2 scores 2 and a slope of +3 scores 0.
        keys[std::size_t(i)] = dv * slope > 0.0 ? std::fabs(slope) : 0.0;
        tags[std::size_t(i)] = i + 1;
      }
      qsortri_(nedg, keys.data(), tags.data());
      // The tags carry one-based positions through the sort, so the last one leads back to the
      // neighbour and triangle of the chosen edge.
      const int pick = tags[std::size_t(nedg - 1)] - 1;
      const int q = lnei[std::size_t(pick)], face = lfac[std::size_t(pick)];
      // A vertex already on the level is reused, which avoids inserting a second point almost on
      // top of it.
      if (std::fabs(f(q) - target) <= tol) {
        path.push_back(q);
        if (last) return path;
        c = q;
        break;
      }
      if ((f(c) < target && target < f(q)) || (f(q) < target && target < f(c))) {
        const int p = insert_on_edge(c, q, face, target);
        path.push_back(p);
        if (last) return path;
        c = p;
        break;
      }
      // The level lies further on: q becomes the current vertex but does not enter the path.
      c = q;
    }
  }
}

// Fills one table column per path vertex. first holds the one-based number of the vertex's first
// level-line edge, or 0 if none was traced. Columns are handled in path order because each is
// aligned with the one before it.
void Remesher::fill_columns(const std::vector<int>& path, std::vector<int>& first) {
  const int npath = std::min(int(path.size()), kLineCols);
  std::vector<int> nodes(kLineNodes + 1), ledg(kLineNodes + 1), mark(std::size_t(iso_.nedge) + 1, 0),
      out(kSamples + 2), work(kLineCol);
  std::vector<double> arc(kLineNodes + 1);
  const Cols<const int> edges(iso_.edges.data(), 4);
  for (int i = 1; i <= npath; ++i) {
    int* col = &lines_[std::size_t(i - 1) * kLineCol];
    const int pv = path[std::size_t(i - 1)], a = first[std::size_t(i - 1)];
    kprint(" npiso ", i, " iedge ", a);
    // The column of path vertex i: its level line as an earlier Reeb edge resampled it, or resampled
    // now (false: the single vertex).
    const auto known = column_of_.find(pv);
    auto resampled = [&]() {
      // Copying the saved nodes, instead of resampling, makes zones from different graph edges
      // share the same vertices.
      if (known != column_of_.end()) {
        std::copy(known->second.begin(), known->second.end(), col);
        return true;
      }
      if (a < 1) return false;
      int m = 0, closed = 0;
      reeb_getline_(edges, 1, Vec1<int>(mark.data()), a, kLineNodes, m, Vec1<int>(nodes.data()),
                    Vec1<int>(ledg.data()), closed);
      // The starting edge may lie in the middle of an open line, so the line is followed again
      // from the last edge reached.
      if (closed == 0 && m >= 1)
        reeb_getline_(edges, 1, Vec1<int>(mark.data()), ledg[std::size_t(std::min(m, kLineNodes) - 1)], kLineNodes, m,
                      Vec1<int>(nodes.data()), Vec1<int>(ledg.data()), closed);
      if (m + 1 > kLineNodes || m < 2) {
        kprint("  ## ERROR: REEB: LEVEL LINE OF PATH VERTEX ", i, " HAS ", m, " NODES ");
        return false;
      }
      // Repeats the first node at the end so that the line closes: 5, 8, 9 becomes 5, 8, 9, 5 with
      // m = 4. The test above reserves the extra slot.
      if (closed == 1 || nodes[0] != nodes[std::size_t(m - 1)]) nodes[std::size_t(m)] = nodes[0], ++m;
      int nout = 0, ierr = 0;
      reeb_sublineunif_(v_, kSamples, m, Vec1<const int>(nodes.data()), Vec1<double>(arc.data()), i, nout,
                        Vec1<int>(out.data()), ierr);
      if (ierr != 0) return false;
      // The triangle from the path's start to the first two samples shows the direction of the
      // line: unless its normal points to +z the samples are stored reversed, giving the columns a
      // common sense of turn.
      const int tri[3] = {path[0], out[0], out[1]};
      double nor[3];
      gnorfa_(0, Cols<const double>(v_.coord, 3), tri, nor);
      col[0] = nout;
      for (int k = 1; k <= nout; ++k) col[k] = nor[2] > 0.0 ? out[std::size_t(k - 1)] : out[std::size_t(nout - k)];
      return true;
    };
    // The fallback column is not saved, so a later graph edge meeting this vertex traces its line
    // again.
    if (!resampled()) {
      col[0] = 1, col[1] = pv;
      continue;
    }
    if (i >= 2) {
      const int* prev = &lines_[std::size_t(i - 2) * kLineCol];
      if (prev[0] > 1 && col[0] > 1) reorder_iso_(Cols<const double>(v_.coord, 3), prev, col, work.data());
    }
    // Saved after the alignment with the previous column, so later edges start from the order used
    // in the zones meshed here. When they realign their copy, the saved one is untouched.
    if (known == column_of_.end()) column_of_.emplace(pv, std::vector<int>(col, col + col[0] + 1));
  }
}

// Hands over two columns at a time, so that a single zone can be left out when an earlier edge has
// meshed it.
void Remesher::mesh_zones(const std::vector<int>& path, int ncol) {
  int again = 0;
  for (int i = 1; i < ncol; ++i) {
    // The key is the pair in walking order; insertion reports false when it is already present.
    if (!zoned_.insert({path[std::size_t(i - 1)], path[std::size_t(i)]}).second) {
      ++again;
      continue;
    }
    zub_reebzones_(lines_.data() + std::size_t(i - 1) * kLineCol, kLineCol, 2, kZoneRows, ntri_, tris_, nquad_,
                   quads_);
  }
  if (again > 0) kprint("  zones meshed by an earlier reeb edge, kept once ", again);
}

void Remesher::write_edge(int e, int ncol) {
  // The table holds the lines of edge e, whereas the element lists hold the zones of the run so
  // far. The second call passes zero element counts.
  const Cols<const int> lines(lines_.data(), kLineCol);
  const Cols<const int> tris(tris_.data(), 4), quads(quads_.data(), 4);
  gmfwrttriquad_("reeb", 3, e, v_.npoin, ntri_, nquad_, Cols<const double>(v_.coord, 3), ncol, lines, tris, quads);
  gmfwrttriquad_("reeb", 2, e, v_.npoin, 0, 0, Cols<const double>(v_.coord, 3), ncol, lines, tris, quads);
}

void Remesher::run() {
  int nstart = v_.npoin;
  (void)nstart;
  iso_.clear();
  double box[6];
  zub_inifilter_(v_, filter_, box);
  zub_setgerms_(v_);
  // Tolerance relative to the longest side of the bounding box: for a box of 2 by 1 by 0 it is
  // 2e-5.
  eps_ = 1e-5 * std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  inssetopt_(0, insiopt_.data(), insropt_.data());
  read_graph();
  const Cols<const int> vr(vrec_.data(), 2), er(erec_.data(), 2);
  for (int i = 1; i <= nv_; ++i)
    if (vr(2, i) != 0 && vr(2, i) != 2 && f(vr(1, i)) >= 4.0) zub_getisomsh_(v_, vr(1, i), eps_, iso_, filter_, stack_);
  gmfwrtmshreeb_("reeb-graph.meshb", 2, v_.npoin, v_.nface, Cols<const double>(v_.coord, 3),
                 Cols<const int>(v_.bface, 4), 0, nv_, ne_, vr, er);
  lines_.assign(std::size_t(kLineCols) * kLineCol, 0);
  int ncol = 0;
  for (const int e : kReebEdges) {
    int a = er(1, e), b = er(2, e);
    // When just one end has code 1, the walk finishes there. Direction matters because
    // zub_reebzones_ builds a fan from a single node to a line, not from a line to a single node.
    if (vr(2, a) == 1 && vr(2, b) != 1) std::swap(a, b);
    const int s = vr(1, a), t = vr(1, b);
    kline("  --------------------------");
    kline("  ***** REMESHING REEB EDGE ");
    kprint("  ", s);
    kprint("  ", t);
    kline("  --------------------------");
    const std::vector<int> path = walk(e, s, t);
    store(v_, counter_, m_);
    gmfwrtmshgeo3_(&m_, "dbg-reeb.meshb", 3, v_.npoin, 0, v_.nface, Cols<const double>(v_.coord, 3),
                   Cols<const int>(m_.intmat, 4), Vec1<const int>(m_.coltet), Cols<const int>(v_.bface, 4),
                   Vec1<const int>(v_.lfasu));
    kprint(" meshing is0-values ", f(s), f(t));
    // Edge numbering restarts for each graph edge, so the numbers in first are valid for this pass
    // alone.
    iso_.clear();
    ncol = std::min(int(path.size()), kLineCols);
    std::vector<int> first(std::size_t(ncol), 0);
    for (int i = 1; i <= ncol; ++i) {
      const int before = iso_.nedge;
      if (column_of_.count(path[std::size_t(i - 1)]) == 0)
        zub_getisomsh_(v_, path[std::size_t(i - 1)], eps_, iso_, filter_, stack_);
      // Edges are appended, so a line that takes the count from 40 to 65 starts at edge 41. Zero
      // means that nothing was added, as for a vertex whose column is already saved.
      first[std::size_t(i - 1)] = iso_.nedge > before ? before + 1 : 0;
    }
    if (iso_.nedge > 0) am_topoline_(v_.npoin, iso_.nedge, iso_.edges.data());
    std::fill(lines_.begin(), lines_.end(), 0);
    fill_columns(path, first);
    mesh_zones(path, ncol);
    write_edge(e, ncol);
  }
  // The elements are those of all four passes, but the lines and ncol are those of the last one.
  const Cols<const int> lines(lines_.data(), kLineCol);
  gmfwrttriquad_("reeb.mesh", 3, 0, v_.npoin, ntri_, nquad_, Cols<const double>(v_.coord, 3), ncol, lines,
                 Cols<const int>(tris_.data(), 4), Cols<const int>(quads_.data(), 4));
  // One spare entry keeps the array nonempty when the last pass traced no edges.
  std::vector<int> zero(std::size_t(iso_.nedge) + 1, 0);
  gmfwrtedg_("iso.meshb", 2, v_.npoin, iso_.nedge, Cols<const double>(v_.coord, 3),
             Cols<const int>(iso_.edges.data(), 4), Vec1<const int>(zero.data()));
  store(v_, counter_, m_);
}

}  // namespace

// The counts are running totals across calls, and the limit is tested for a whole zone before
// anything is added. A zone that would exceed it is reported and skipped, and later zones are
// still tried.
void zub_reebzones_(const int* lines, int ldcol, int ncol, int mrows, int& ntri, std::vector<int>& tris, int& nquad,
                    std::vector<int>& quads) {
  for (int i = 1; i < ncol; ++i) {
    const int* ca = lines + std::size_t(i - 1) * std::size_t(ldcol);
    const int* cb = lines + std::size_t(i) * std::size_t(ldcol);
    const int na = ca[0], nb = cb[0];
    if (na == 1 && nb > 1) {
      if (ntri + nb - 1 > mrows) {
        kprint("  ## ERROR: REEB: INCREASE THE TRIANGLE LIST ", mrows);
        continue;
      }
      for (int k = 1; k < nb; ++k) tris.insert(tris.end(), {ca[1], cb[k], cb[k + 1], 1}), ++ntri;
    } else if (na == nb && na > 1) {
      if (nquad + na - 1 > mrows) {
        kprint("  ## ERROR: REEB: INCREASE THE QUADRILATERAL LIST ", mrows);
        continue;
      }
      // Counter-clockwise like the fans: along the outer line, then back along the inner one.
      for (int k = 1; k < na; ++k) quads.insert(quads.end(), {ca[k], cb[k], cb[k + 1], ca[k + 1]}), ++nquad;
    } else if (na > 1 && nb != na) {
      kline("  ** internal: iso-lines have not the same number of nodes... todo ");
      kprint("  zone not meshed ", na, nb);
    }
  }
}

// Does not repeat the checks of zub_reebroad_, so a direct caller must supply a planar mesh with a
// field.
void zub_xtremisomsh_(msh& m) {
  Remesher r(m);
  r.run();
}

void zub_reebroad_(msh& m) {
  if (m.solsiz[2] < 1 || m.field == nullptr) {
    kline("  ## ERROR: REEB: THE ISO-LINE ROAD NEEDS A SCALAR FIELD (-sol) ");
    vardoa_invalidusage_();
  }
  if (m.nelem > 0) {
    kprint("  ## ERROR: REEB: THE ISO-LINE ROAD TAKES SURFACE MESHES ONLY: TETRAHEDRA ", m.nelem);
    vardoa_invalidusage_();
  }
  // The comparison is exact, so even a tiny z is refused. Point location and line orientation both
  // rely on the plane.
  for (int p = 1; p <= m.npoin; ++p)
    if (m.coord[std::size_t(p - 1) * 3 + 2] != 0.0) {
      kprint("  ## ERROR: REEB: THE ISO-LINE ROAD TAKES PLANAR MESHES IN Z = 0 ONLY: VERTEX ", p);
      vardoa_invalidusage_();
    }
  StampCounter counter(m.stamp);
  std::vector<int> lcrit(1024), kcrit(1024);
  int ncrit = 0;
  zub_xtremapoints_(4, m.npoin, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), counter,
                    Vec1<int>(m.base), Vec1<int>(m.pmark), Vec1<int>(m.lface), Vec1<const double>(m.field), -1.0,
                    1e30, 1024, ncrit, Vec1<int>(lcrit.data()), Vec1<int>(kcrit.data()));
  // Written back before the remesher copies the stamp: both use the same mark arrays, and an old
  // value could match marks just made.
  m.stamp = counter.value;
  zub_xtremisomsh_(m);
}
