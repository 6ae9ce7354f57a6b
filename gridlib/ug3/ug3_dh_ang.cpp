// Dihedral angles of the four element kinds and the checks built on them: the largest angle of a
// range of tetrahedra (also by group, with the longest edge relative to a node spacing), the
// largest-angle quality check, the connectivity check of a tetrahedral grid against its neighbour
// map and the sliver report.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_elem.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

using ug3::V3;

// Row [i][j] orders the local nodes of a tetrahedron as j, then i, then the other two; on the
// diagonal it is j, then the three nodes of the face opposite j. Each row is an even permutation
// of 0 to 3, for example [0][2] = {2, 0, 1, 3}, so the order of the trailing entries carries the
// orientation. The edge walk and the neighbour check both depend on that, so a row must not be
// reordered.
const int ug3_ielnmap[4][4][4] = {{{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 1, 3}, {3, 0, 2, 1}},
                                  {{0, 1, 2, 3}, {1, 2, 0, 3}, {2, 1, 3, 0}, {3, 1, 0, 2}},
                                  {{0, 2, 3, 1}, {1, 2, 0, 3}, {2, 3, 0, 1}, {3, 2, 1, 0}},
                                  {{0, 3, 1, 2}, {1, 3, 2, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}}};

namespace {

// The cosines of an element given by its node numbers, into the caller's pointers.
template <int N, int E>
void dh_cosines_out(int kind, const int (&n)[N], double* const (&out)[E], const double* x) {
  V3 p[N];
  for (int k = 0; k < N; ++k) p[k] = ug3::node(x, n[k]);
  // Twelve entries fit the largest kind, the hexahedron; the copy below hands out the first E, so
  // kind must be the one with N nodes and E edges.
  double c[12];
  ug3e::dihedral_cosines(kind, p, c);
  for (int e = 0; e < E; ++e) *out[e] = c[e];
}

// The signed squares rise with the angle, so the largest one stands for the largest angle and
// conversion to degrees can wait until a result is reported.
double dh_tet_max_ssq(const int* iniel, int e, const double* x) {
  V3 p[4];
  ug3e::load(ug3e::tet, iniel, e, x, p);
  return ug3e::tet_ssq_max(p);
}

// Number of tetrahedra around the edge (a, b) of e, walking across faces; 0 when the walk meets a
// face with no neighbour or does not come back within nelem steps.
int sliver_edge_count(int e, int a, int b, int nelem, const int* ieliel, const int* iniel) {
  int count = 0, cur = e;
  // The bound on steps ends the walk even if a damaged neighbour map leads it into a loop that
  // does not contain e.
  for (int step = 0; step <= nelem; ++step) {
    const int* row = iniel + 4 * std::size_t(cur);
    int la = -1, lb = -1;
    // The positions of a and b are looked up again in each element, because neighbours list their
    // shared nodes in different places.
    for (int k = 0; k < 4; ++k) {
      if (row[k] == a) la = k;
      if (row[k] == b) lb = k;
    }
    if (la < 0 || lb < 0) return 0;
    ++count;
    // Leaves through the face opposite the third node of the row, a face that contains the edge.
    // With a at 0 and b at 1 the row is {0, 1, 2, 3}, so the walk crosses the face opposite node
    // 2. As the rows and the elements keep one orientation, the next element leaves through its
    // other face at the edge and the walk does not turn back.
    const int next = ieliel[4 * std::size_t(cur) + ug3_ielnmap[lb][la][2]];
    if (next <= 0 || next > nelem) return 0;
    // The current element is counted before this test, so e itself is included: five tetrahedra
    // around the edge give 5.
    if (next == e) return count;
    cur = next;
  }
  return 0;
}

void sliver_edge_line(int which, int e, int la, int lb, int nelem, const int* ieliel, const int* iniel) {
  // the faces of e at the edge are those opposite its two other nodes
  int other[2], m = 0;
  for (int k = 0; k < 4; ++k)
    if (k != la && k != lb) other[m++] = k;
  // An entry of 0 or below means there is no neighbour across that face.
  const int n1 = ieliel[4 * std::size_t(e) + other[0]], n2 = ieliel[4 * std::size_t(e) + other[1]];
  if (n1 <= 0 && n2 <= 0) {
    ug3::message("Sliver Info        : Elements at Edge %i= B-Faces", which);
    return;
  }
  // With one face open the walk could not close around the edge, so it is not started.
  const int count = n1 <= 0 || n2 <= 0 ? 0
                                       : sliver_edge_count(e, iniel[4 * std::size_t(e) + la],
                                                          iniel[4 * std::size_t(e) + lb], nelem, ieliel, iniel);
  // A count of 0 also covers a walk that starts between two neighbours but meets the boundary
  // further round.
  if (count == 0)
    ug3::message("Sliver Info        : Elements at Edge %i= Field Elem/B-Face", which);
  else
    ug3::message("Sliver Info        : Elements at Edge %i=%10i", which, count);
}

}  // namespace

// Gives signed squares, not the cosines that the variants taking node numbers return. The outputs
// follow the order 12, 13, 23, 14, 24, 34, which the opposite pairs in ug3_sliver_info also use.
void ug3_dh_ang_w(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
                  double x4, double y4, double z4, double* s12, double* s13, double* s23, double* s14, double* s24,
                  double* s34) {
  const V3 p[4] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}};
  double s[6];
  ug3e::tet_ssq(p, s);
  *s12 = s[0];
  *s13 = s[1];
  *s23 = s[2];
  *s14 = s[3];
  *s24 = s[4];
  *s34 = s[5];
}

void ug3_tet_dh_ang_w(int n1, int n2, int n3, int n4, double* c1, double* c2, double* c3, double* c4, double* c5,
                      double* c6, const double* x) {
  dh_cosines_out(ug3e::tet, {n1, n2, n3, n4}, {c1, c2, c3, c4, c5, c6}, x);
}

void ug3_pyramid_dh_ang_w(int n1, int n2, int n3, int n4, int n5, double* c1, double* c2, double* c3, double* c4,
                          double* c5, double* c6, double* c7, double* c8, const double* x) {
  dh_cosines_out(ug3e::pyramid, {n1, n2, n3, n4, n5}, {c1, c2, c3, c4, c5, c6, c7, c8}, x);
}

void ug3_prism_dh_ang_w(int n1, int n2, int n3, int n4, int n5, int n6, double* c1, double* c2, double* c3,
                        double* c4, double* c5, double* c6, double* c7, double* c8, double* c9, const double* x) {
  dh_cosines_out(ug3e::prism, {n1, n2, n3, n4, n5, n6}, {c1, c2, c3, c4, c5, c6, c7, c8, c9}, x);
}

void ug3_hex_dh_ang_w(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, double* c1, double* c2,
                      double* c3, double* c4, double* c5, double* c6, double* c7, double* c8, double* c9,
                      double* c10, double* c11, double* c12, const double* x) {
  dh_cosines_out(ug3e::hex, {n1, n2, n3, n4, n5, n6, n7, n8}, {c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12}, x);
}

double ug3_angmax(int first, int last, const int* iniel, const double* x) {
  // An empty range gives 0, a value ug3_chkq would take as no limit.
  if (first > last) return 0.0;
  double s = -1.0;
  // Element 0 is skipped because the arrays are 1-based.
  for (int e = std::max(first, 1); e <= last; ++e) s = std::max(s, dh_tet_max_ssq(iniel, e, x));
  return ug3e::ssq_degrees(s);
}

// Handles groups 0 and 1 and ignores elements with another group number. A null df leaves both
// length outputs untouched; a group without elements gives 0.
void ug3_angmax2(int nelem, const int* iniel, const int* group, double* angmax0, double* angmax1, double* lenmax0,
                 double* lenmax1, const double* df, const double* x) {
  double* ang[2] = {angmax0, angmax1};
  double* len[2] = {lenmax0, lenmax1};
  for (int g = 0; g < 2; ++g) {
    double s = -1.0, ratio = 0.0;
    bool any = false;
    V3 p[4];
    for (int e = 1; e <= nelem; ++e) {
      if (group[e] != g) continue;
      any = true;
      ug3e::load(ug3e::tet, iniel, e, x, p);
      s = std::max(s, ug3e::tet_ssq_max(p));
      if (!df) continue;
      for (int k = 0; k < 6; ++k) {
        const int* ed = ug3e::edges[ug3e::tet][k];
        const int a = iniel[4 * std::size_t(e) + ed[0]], b = iniel[4 * std::size_t(e) + ed[1]];
        const double l2 = ug3::norm2(p[ed[1]] - p[ed[0]]), d = df[a] + df[b];
        // Works on squares so that one root at the end is enough. An edge of length 3 between
        // spacings 1 and 2 gives 9 / 9 = 1 here and 2 after the final step, its length over the
        // mean spacing 1.5. An edge of positive length with no spacing counts as infinite.
        if (l2 > 0) ratio = std::max(ratio, d > 0 ? l2 / (d * d) : HUGE_VAL);
      }
    }
    *ang[g] = any ? ug3e::ssq_degrees(s) : 0.0;
    if (df) *len[g] = 2.0 * std::sqrt(ratio);
  }
}

// With mark_flag 0 the first bad element ends the check with -1 and marks is not touched.
// Otherwise each bad element gets the mark -1, the other marks keep their values, and the result
// is 317.
int ug3_chkq(double angmax, int first, int mark_flag, int mmsg, int last, const int* iniel, int* marks,
             const double* x) {
  // A limit of 0 switches the check off.
  if (angmax == 0) return 0;
  if (mmsg == 2) ug3::message("Checking Quality   : Elements          =%10i", last);
  const double t = ug3::ssq_cos(angmax);
  bool bad = false;
  for (int e = std::max(first, 1); e <= last; ++e) {
    // Compares the signed square with the limit directly, without an inverse cosine per element;
    // an angle exactly at the limit passes.
    if (!(dh_tet_max_ssq(iniel, e, x) + t > 0)) continue;
    if (!mark_flag) return -1;
    marks[e] = -1;
    bad = true;
  }
  if (!bad) {
    if (mmsg == 2) ug3::message("Checking Quality   : Quality OK");
    return 0;
  }
  return ug3::fail(317, "element found with dihedral angle above maximum allowable");
}

int ug3_chk(int need_neighbour, int vol_check, int mmsg, int nelem, int nnode, const int* ieliel, const int* iniel,
            const double* x, double vol_tol) {
  if (mmsg == 2) ug3::message("Checking           : Nodes, Elements   =%10i%10i", nnode, nelem);
  for (int e = 1; e <= nelem; ++e) {
    const int* row = iniel + 4 * std::size_t(e);
    for (int i = 0; i < 4; ++i) {
      const int n = ieliel[4 * std::size_t(e) + i];
      // A zero entry is an error only on request; negative entries are passed over in either case.
      if (n == 0 && need_neighbour) return ug3::fail(315, "element connectivity not valid");
      if (n <= 0) continue;
      const int* nrow = iniel + 4 * std::size_t(n);
      const int* nnbr = ieliel + 4 * std::size_t(n);
      int j = -1;
      // The range test comes before the neighbour's row is read; a number above nelem leaves j at
      // -1 and ends in 303.
      if (n <= nelem)
        for (int m = 0; m < 4; ++m)
          if (nnbr[m] == e) j = m;
      if (j < 0) return ug3::fail(303, "element connectivity not valid");
      // The diagonal row gives the three nodes of face i in order, after i itself.
      const int* face = ug3_ielnmap[i][i];
      int k = -1;
      for (int m = 0; m < 4; ++m)
        if (nrow[m] == row[face[1]]) k = m;
      if (k < 0) return ug3::fail(301, "element connectivity not valid");
      // Two elements see their common face in opposite directions, hence back[3] against face[2]
      // and back[2] against face[3]. Element {1, 2, 3, 4} with i = 0 has the face 2, 3, 4; a
      // neighbour {5, 2, 4, 3} has j = 0, k = 1 and passes, while {5, 2, 3, 4} gives 302.
      const int* back = ug3_ielnmap[k][j];
      if (row[face[2]] != nrow[back[3]] || row[face[3]] != nrow[back[2]])
        return ug3::fail(302, "element connectivity not valid");
    }
  }
  if (vol_check) {
    const int code = ug3_chkvol(mmsg, nelem, iniel, x, vol_tol);
    if (code) return code;
  }
  if (mmsg == 2) ug3::message("Checking           : Connectivity OK");
  return 0;
}

void ug3_sliver_info(double sliver_angle, double report_angle, int mmsg, int nelem, const int* ieliel,
                     const int* iniel, const double* x) {
  if (mmsg != 2) return;
  // Both limits become signed squares once, so the loop compares without converting each element's
  // angles.
  const double a = ug3e::degrees_ssq(sliver_angle), r = ug3e::degrees_ssq(report_angle);
  // pairs of opposite edges, as positions in the edge order of the signed squares
  static constexpr int pairs[3][2] = {{0, 5}, {1, 4}, {3, 2}};
  V3 p[4];
  for (int e = 1; e <= nelem; ++e) {
    ug3e::load(ug3e::tet, iniel, e, x, p);
    double s[6];
    ug3e::tet_ssq(p, s);
    const double smax = *std::max_element(s, s + 6);
    // The report limit is applied first, so a sliver whose largest angle does not exceed it is not
    // listed.
    if (!(smax > r)) continue;
    int pair = -1;
    // A sliver has both angles of one opposite pair above the limit; the first such pair is taken.
    // Large angles that share no pair make the element merely bad.
    for (int q = 0; q < 3 && pair < 0; ++q)
      if (s[pairs[q][0]] > a && s[pairs[q][1]] > a) pair = q;
    if (pair < 0) {
      ug3::message("Sliver Info        : Bad Elem Index    =%10i", e);
      ug3::message("Sliver Info        : Bad Max Angle     =%10g", ug3e::ssq_degrees(smax));
      continue;
    }
    ug3::message("Sliver Info        : Sliver Elem Index =%10i", e);
    ug3::message("Sliver Info        : Sliver Max Angle  =%10g", ug3e::ssq_degrees(smax));
    for (int w = 0; w < 2; ++w) {
      const auto& ed = ug3e::edges[ug3e::tet][pairs[pair][w]];
      sliver_edge_line(w + 1, e, ed[0], ed[1], nelem, ieliel, iniel);
    }
  }
}
