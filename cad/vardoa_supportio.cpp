/*
 * Writes the cubic support to mesh files in three forms. Each writer creates the file first and
 * stops if that fails, then turns the Bezier control points into points on the curves
 * (am_p3bez2p3lag_ or am_p3bez2p2lag_) in local copies, so the caller's coordinates stay as they
 * are. The vertices go out before the elements that refer to them, and the result is that of
 * finish(). Numbers count from 1, while the copies are flat arrays where point i starts at 3(i -
 * 1).
 */
#include "cad/vardoa_supportio.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cad/vardoa_flatsupport.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

namespace {

using inout::GmfFile;

// The header line every support writer prints, then the file created (3-D, the version of its
// counts). False, with the message printed, when it cannot be created.
bool open_support(GmfFile& f, std::string_view name, int ndimn, int m, int ntri) {
  const std::string n(inout::trimmed(name));
  kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d, mface=%d  \n", n.c_str(), ndimn, m, ntri);
  std::fflush(stdout);
  // The file is 3-D whatever ndimn says, which is used for the printed line only; copy_of supplies
  // the z of a 2-D support.
  return inout::create(f, n, GetFilVer(m, 0, ntri), 3);
}

// The coordinates of points 1..n of `coord` (3 per point; a 2-D array gets z = 0) in room for `cap`
// points, the rest zero.
std::vector<double> copy_of(Cols<const double> coord, int n, int cap) {
  // Room for at least one point, so data() has storage behind it even for an empty support. With
  // two rows per point, point 2 fills out[3] and out[4], and out[5] stays 0.
  std::vector<double> out(3 * std::size_t(std::max(cap, 1)), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= std::min(coord.ld(), 3); ++k) out[3 * std::size_t(i - 1) + std::size_t(k - 1)] = coord(k, i);
  return out;
}

// The cubic Lagrange positions of the support's points.
std::vector<double> lagrange_p3(int m, int nedge, int ntri, Cols<const double> coord, Cols<const int> edges,
                                Cols<const int> enodes, Cols<const int> tris, Cols<const int> tnodes) {
  // Two copies are needed: the conversion reads the control points from in while it writes to out,
  // so a point already moved is not read back as a control point. Points it does not write keep
  // their input position.
  std::vector<double> out = copy_of(coord, m, m);
  std::vector<int> mark(std::size_t(std::max(m, 1)), 0);
  int stamp = 0;
  const std::vector<double> in = copy_of(coord, m, m);
  am_p3bez2p3lag_(m, nedge, ntri, Cols<const double>(in.data(), 3), edges, enodes, tris, tnodes,
                  Cols<double>(out.data(), 3), stamp, Vec1<int>(mark.data()));
  return out;
}

void put_p3_triangles(GmfFile& f, int ntri, Cols<const int> tris, Cols<const int> tnodes, Vec1<const int> trirefs) {
  GmfSetKwd(f.h(), GmfTrianglesP3, std::max(ntri, 0));
  // Three vertices, seven nodes and one reference make the 11 values of a line.
  std::int64_t line[11];
  for (int t = 1; t <= ntri; ++t) {
    int k = 0;
    for (int j = 1; j <= 3; ++j) line[k++] = tris(j, t);
    for (int j = 1; j <= 7; ++j) line[k++] = tnodes(j, t);
    line[k++] = trirefs[t];
    GmfSetLinVal(f.h(), GmfTrianglesP3, line, k, nullptr, 0, nullptr, 0);
  }
}

}  // namespace

bool gmfwrtmshp3_(std::string_view name, int ndimn, int m, int nedge, int ntri, Cols<const double> coord,
                  Cols<const int> edges, Cols<const int> enodes, Vec1<const int>, Cols<const int> tris,
                  Cols<const int> tnodes, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_support(f, name, ndimn, m, ntri)) return false;
  const std::vector<double> lag = lagrange_p3(m, nedge, ntri, coord, edges, enodes, tris, tnodes);
  inout::put_vertices(f, m, Cols<const double>(lag.data(), 3), [](int) { return 0; });
  put_p3_triangles(f, ntri, tris, tnodes, trirefs);
  return f.finish();
}

bool gmfwrtmshp3loc_(std::string_view name, int ndimn, int m, int nedge, int ntri, Cols<const double> coord,
                     Cols<const int> edges, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                     Cols<const int> tnodes, Vec1<const int> trirefs, const double* a, const double* b) {
  GmfFile f;
  if (!open_support(f, name, ndimn, m, ntri)) return false;
  std::vector<double> lag = lagrange_p3(m, nedge, ntri, coord, edges, enodes, tris, tnodes);
  // copy_of keeps room for one point even when m is 0; cutting back to exactly m points makes a
  // land at m + 1 and b at m + 2. With m = 10 the array then grows from 30 to 36 values and the
  // edge below joins 11 and 12.
  lag.resize(3 * std::size_t(m));
  lag.insert(lag.end(), {a[0], a[1], a[2], b[0], b[1], b[2]});
  inout::put_vertices(f, m + 2, Cols<const double>(lag.data(), 3), [](int) { return 0; });
  put_p3_triangles(f, ntri, tris, tnodes, trirefs);
  GmfSetKwd(f.h(), GmfEdgesP3, std::max(nedge, 0));
  for (int e = 1; e <= nedge; ++e) {
    const std::int64_t line[5] = {edges(1, e), edges(2, e), enodes(1, e), enodes(2, e), erefs[e]};
    GmfSetLinVal(f.h(), GmfEdgesP3, line, 5, nullptr, 0, nullptr, 0);
  }
  GmfSetKwd(f.h(), GmfEdges, 1);
  GmfSetLin(f.h(), GmfEdges, m + 1, m + 2, 1);
  GmfSetKwd(f.h(), GmfCorners, 2);
  GmfSetLin(f.h(), GmfCorners, m + 1);
  GmfSetLin(f.h(), GmfCorners, m + 2);
  return f.finish();
}

bool gmfwrtmshp3p2_(std::string_view name, int ndimn, int m, int np1, int nedge, int ntri, Cols<const double> coord,
                    Cols<const int> edges, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                    Cols<const int> tnodes, Vec1<const int> trirefs) {
  GmfFile f;
  if (!open_support(f, name, ndimn, m, ntri)) return false;
  // The new nodes are numbered after np1, so a value below m would put them over input vertices.
  // If np1 is above m, the points in between start at the zeros of copy_of.
  np1 = std::max(np1, m);
  // Room as if no side were shared: one node per line edge and three per triangle. np1 = 10 with 2
  // edges and 4 triangles gives 10 + 2 + 12 = 24 points.
  const int cap = np1 + std::max(nedge, 0) + 3 * std::max(ntri, 0);
  std::vector<double> out = copy_of(coord, m, cap);
  const std::vector<double> in = copy_of(coord, m, m);
  std::vector<int> mark(std::size_t(std::max(cap, 1)), 0), ednode(std::size_t(std::max(nedge, 1)), 0),
      trinode(3 * std::size_t(std::max(ntri, 1)), 0);
  int stamp = 0, np2 = np1;
  am_p3bez2p2lag_(nedge, ntri, Cols<const double>(in.data(), 3), edges, enodes, tris, tnodes, np1, np2,
                  Cols<double>(out.data(), 3), Vec1<int>(ednode.data()), Cols<int>(trinode.data(), 3), stamp,
                  Vec1<int>(mark.data()));
  // np2 is the last number in use after the conversion, so the spare room of cap is not written.
  inout::put_vertices(f, np2, Cols<const double>(out.data(), 3), [](int) { return 0; });
  GmfSetKwd(f.h(), GmfTrianglesP2, std::max(ntri, 0));
  for (int t = 1; t <= ntri; ++t) {
    const std::size_t n = 3 * std::size_t(t - 1);
    const std::int64_t line[7] = {tris(1, t), tris(2, t), tris(3, t), trinode[n], trinode[n + 1], trinode[n + 2],
                                  trirefs[t]};
    GmfSetLinVal(f.h(), GmfTrianglesP2, line, 7, nullptr, 0, nullptr, 0);
  }
  GmfSetKwd(f.h(), GmfEdgesP2, std::max(nedge, 0));
  for (int e = 1; e <= nedge; ++e) {
    // ednode is a vector read from 0, whereas edges and erefs count from 1, hence e - 1 for the
    // same edge.
    const std::int64_t line[4] = {edges(1, e), edges(2, e), ednode[std::size_t(e - 1)], erefs[e]};
    GmfSetLinVal(f.h(), GmfEdgesP2, line, 4, nullptr, 0, nullptr, 0);
  }
  return f.finish();
}
