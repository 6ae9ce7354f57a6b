// The steps shared by the builds of the geometric support (flat and cubic): the walk of the
// boundary lines, the line-edge table, the control points of the boundary edges and their
// distribution over the triangles, the interior control points and the final checks. Private to
// cad/.
#pragma once

#include <cmath>
#include <vector>

#include "cad/vardoa_flatsupport.hpp"
#include "kernel/geometry/am_line.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

struct HybridHashTable;

namespace support_local {

// The line edges by their vertex pair: records (smaller vertex, larger vertex, edge), key length 2,
// in a hybrid hash table (the form the sector normals read). Freed with the object.
class LineEdgeTable {
 public:
  LineEdgeTable(int nedg, Cols<const int> ledge);
  ~LineEdgeTable();
  LineEdgeTable(const LineEdgeTable&) = delete;
  LineEdgeTable& operator=(const LineEdgeTable&) = delete;
  int find(int a, int b) const;  // the line edge with these two vertices, 0 when none
  HybridHashTable** handle() { return &t_; }

 private:
  HybridHashTable* t_ = nullptr;
};

inline bool finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Appends point p (lpoib 0, mark 0); false when the point capacity is reached.
bool append_point(SupportBuild& sb, int& np, const double* p);
// The point at wa a + wb b.
inline void mix(const double* a, const double* b, double wa, double wb, double* p) {
  for (int i = 0; i < 3; ++i) p[i] = wa * a[i] + wb * b[i];
}

// Walks every line, open lines from their ends first, then the closed ones from their lowest edge,
// marking the line edges with s2 and recording in sb.elink, by point, the line edge through which
// the walk reached each point. visit(list, n) gets the ordered vertices list[1..n] of each line (a
// closed line repeats its first vertex) and returns false to stop the walk (a full point array).
template <class Visit>
bool walk_lines(SupportBuild& sb, int s2, std::vector<int>& list, const Visit& visit) {
  const int mlinp = sb.mpoib + 1;
  list.assign(std::size_t(mlinp) + 1, 0);
  const Vec1<int> linp(list.data());
  for (int pass = 0; pass < 2; ++pass)
    for (int e = 1; e <= sb.nedg; ++e) {
      if (sb.emark[e] == s2) continue;
      if (pass == 0 && sb.ledge(3, e) >= 1 && sb.ledge(4, e) >= 1) continue;
      int n = 0, iclos = 0;
      am_getline2_(sb.nedg, sb.ledge, s2, sb.emark, e, mlinp, n, linp, sb.elink, iclos);
      if (n > mlinp) {
        // More points on one line than boundary points: the line table is inconsistent.
        kprint("  ## ERROR: SUPPORT: LINE OF ", n, " POINTS, MORE THAN THE BOUNDARY POINTS ", sb.mpoib);
        vardoa_internalexit_();
      }
      if (!visit(linp, n)) return false;
    }
  return true;
}

// The line edge joining the consecutive line points a = L(i) and b = L(i + 1), found from the edge
// through which the walk reached b, then from the one of a; inconsistent tables print their lines
// and end the run (code 13).
int line_edge_between(const SupportBuild& sb, int a, int b);

// Appends the control points c1, c2 of line edge e and records them in ledgp3; false when the point
// capacity is reached.
bool add_line_points(SupportBuild& sb, int& np, int e, const double* c1, const double* c2);

// The capacity message of a build.
void capacity_error(const char* name, int mpoin, long long need, int& ierr);

// How a build places the two control points of a boundary edge (a, b) that is not a line edge (f0
// its first triangle).
class EdgeRule {
 public:
  virtual void edge_points(int a, int b, int f0, LineEdgeTable& table, double* ca, double* cb) = 0;
  // Told the number of boundary edges once the capacity test has passed.
  virtual void edges_listed(int) {}

 protected:
  ~EdgeRule() = default;
};

// The rest of a build once the line control points exist: the line-edge table (stamp s1 marks
// every point on a line edge), the boundary edge list, the capacity test, bfap3 cleared and norfa
// computed, the two control points of every boundary edge (from ledgp3 for a line edge, from the
// rule otherwise) given to every triangle around the edge, the interior control points and the
// checks. ierr 1 on a capacity failure or a full edge list (nothing written past the line control
// points then). name: the build's routine name in its messages. Returns true when patches were
// built (ierr 0 and at least one triangle).
bool finish_build(SupportBuild& sb, int& np, StampCounter& counter, int s1, const char* name, EdgeRule& rule,
                  int& ierr);

}  // namespace support_local
