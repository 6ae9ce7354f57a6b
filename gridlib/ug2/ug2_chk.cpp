// Checks of 2-D grids: the boundary-edge chain (node references, duplicates, links, objects and
// their orientation, open curves), the triangle-grid chain (neighbours with their orientation),
// and the area and largest-angle checks of triangles.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Edges of embedded curves, which may be open.
bool may_be_open(int flag) {
  // Flags 3 and 4 count only when positive, while 5, 6, 105 and 106 count with either sign: -5
  // passes here, -3 does not.
  const int m = std::abs(flag);
  return flag == 3 || flag == 4 || m == 5 || m == 6 || m == 105 || m == 106;
}

// Twice the signed area and the size (larger extent) of triangle e.
void area_and_size(const int* iniel, const double* x, int e, double* a2, double* size) {
  // Numbering starts at 1, so triangle e holds its nodes at 3 * e to 3 * e + 2 and node v its
  // coordinates at 2 * v and 2 * v + 1. The area is positive when the nodes run counter-clockwise.
  const int n0 = iniel[3 * e], n1 = iniel[3 * e + 1], n2 = iniel[3 * e + 2];
  const double x0 = x[2 * n0], y0 = x[2 * n0 + 1], x1 = x[2 * n1], y1 = x[2 * n1 + 1], x2 = x[2 * n2],
               y2 = x[2 * n2 + 1];
  *a2 = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  *size = std::max(std::max({x0, x1, x2}) - std::min({x0, x1, x2}), std::max({y0, y1, y2}) - std::min({y0, y1, y2}));
}

}  // namespace

// Out-of-range nodes are reported before unused ones. With mark_flag set the codes are 200210 and
// 200211 instead of 210 and 211, and ierribe is filled; it is not cleared here, so entries that
// are not written keep the caller's values.
int ug2_chkbn(int mark_flag, int mmsg, int nbedge, int nnode, const int* inibe, int* node_work, int* ierribe) {
  if (mmsg == 2) ug3::message("Checking B-Nodes   : Nodes             =%10i", nnode);
  // 1 means not yet referenced; the edge loop turns it to 0 for each valid node it meets.
  for (int v = 1; v <= nnode; ++v) node_work[v] = 1;
  bool bad = false;
  for (int e = 1; e <= nbedge; ++e)
    for (int k = 0; k < 2; ++k) {
      const int v = inibe[2 * e + k];
      if (v > nnode || v < 1) {
        bad = true;
        if (!mark_flag) break;
        ierribe[e] = -1;
      } else {
        node_work[v] = 0;
      }
    }
  if (bad)
    return mark_flag ? ug3::fail(200210, "boundary edge found with a node that is not specified")
                     : ug3::fail(210, "boundary edge found with a node that is not specified");
  if (mmsg == 2) ug3::message("Checking B-Nodes   : All faces reference included nodes");
  int unused = 0;
  for (int v = 1; v <= nnode; ++v)
    if (node_work[v] == 1) ++unused;
  if (!unused) {
    if (mmsg == 2) ug3::message("Checking B-Nodes   : All nodes on boundary");
    return 0;
  }
  // The meaning of ierribe changes with this code: for 200210 it holds -1 at each bad edge, for
  // 200211 it is a list of unused node numbers starting at index 1.
  const int code = mark_flag ? 200211 : 211;
  if (mark_flag) {
    // ierribe is indexed by edge elsewhere, so the list stops at nbedge entries even if more nodes
    // are unused.
    const int room = std::min(nnode, nbedge);
    for (int v = 1, n = 0; v <= nnode && n < room; ++v)
      if (node_work[v] == 1) ierribe[++n] = v;
  }
  ug3::error("*** ERROR %i : found nodes that are not included in boundary edge connectivity ***", code);
  ug3::error("*** edge grid may have an extra or duplicate node ***");
  return code;
}

// Slot 0 of an edge's links names the neighbour across its second node and slot 1 the one across
// its first. A link is valid when the neighbour links back through the same node: for e = (1,2)
// and f = (2,3), slot 0 of e is f, slot 1 of f is e, and both give node 2.
int ug2_chkb(int open_flag, int mark_flag, int mmsg, int nbedge, const int* ibcibe, const int* ibeibe,
             const int* inibe, int* ierribe) {
  if (mmsg == 2) ug3::message("Checking           : B-Edges           =%10i", nbedge);
  if (nbedge >= 1) {
    bool bad = false;
    for (int e = 1; e <= nbedge && !(bad && !mark_flag); ++e)
      for (int slot = 0; slot < 2; ++slot) {
        const int f = ibeibe[2 * e + slot];
        // Zero or negative means no neighbour at this end; that is left to the open-curve test
        // below.
        if (f <= 0) continue;
        const int shared = inibe[2 * e + (slot == 0 ? 1 : 0)];
        // Stays -1 when f does not link back to e. No node has that number, so the comparison then
        // fails.
        int implied = -1;
        if (ibeibe[2 * f] == e)
          implied = inibe[2 * f + 1];
        else if (ibeibe[2 * f + 1] == e)
          implied = inibe[2 * f];
        if (implied != shared) {
          bad = true;
          // This leaves only the slot loop; the condition of the outer loop then ends the search
          // at the first fault.
          if (!mark_flag) break;
          ierribe[e] = ierribe[f] = -1;
        }
      }
    if (bad)
      return mark_flag ? ug3::fail(200200, "boundary edge connectivity is not valid")
                       : ug3::fail(203, "boundary edge connectivity is not valid");
    if (open_flag == 1) {
      bool open = false;
      for (int e = 1; e <= nbedge; ++e) {
        if (ibeibe[2 * e] > 0 && ibeibe[2 * e + 1] > 0) continue;
        // Without ibcibe no edge is exempt, so a loose end on any curve is an error.
        if (ibcibe && may_be_open(ibcibe[e])) continue;
        // Written whatever mark_flag says, so ierribe must be a valid array whenever open_flag is
        // 1.
        ierribe[e] = -1;
        open = true;
      }
      if (open)
        return mark_flag ? ug3::fail(200213, "open boundary curve found") : ug3::fail(209, "open boundary curve found");
    }
  }
  if (mmsg == 2) ug3::message("Checking           : Connectivity OK");
  return 0;
}

// Builds the tables that ug2_chkb needs from the bare edge list, then runs it. The steps form a
// short-circuit chain in which the first nonzero result skips the rest and is returned. ug2_chkbn
// has to come first, because the later tables are indexed by the node numbers it has
// range-checked.
int ug2_chkbedge(int mmsg, int open_flag, int mark_flag, int mmconn, int reorder, int nbedge, int nnode,
                 const int* ibcibe, int* inibe, int* ierribe, const double* x) {
  int err = 0;
  // A negative count is taken as zero, so the conversion to an unsigned size cannot wrap to a huge
  // request.
  const std::size_t ne = std::size_t(std::max(nbedge, 0)), nn = std::size_t(std::max(nnode, 0));
  auto* ibeibe = static_cast<int*>(ug_malloc(&err, (2 * ne + 2) * sizeof(int)));
  auto* iboibe = static_cast<int*>(ug_malloc(&err, (ne + 1) * sizeof(int)));
  auto* jbein = static_cast<int*>(ug_malloc(&err, (nn + 2) * sizeof(int)));
  auto* work = static_cast<int*>(ug_malloc(&err, (ne + 1) * sizeof(int)));
  auto* node_work = static_cast<int*>(ug_malloc(&err, (nn + 1) * sizeof(int)));
  // Starts null with capacity 0 and goes to ug2_ibein by address together with mibein; this
  // function frees whatever it points to at the end.
  int* ibein = nullptr;
  int mibein = 0, nbein = 0, nbo = 0;
  int result = 0;
  if (err > 0) {
    result = ug3::fail(100206, "unable to allocate required memory");
  } else if (!(result = ug2_chkbn(mark_flag, mmsg, nbedge, nnode, inibe, node_work, ierribe)) &&
             !(result = ug2_ibein(nbedge, &mibein, nnode, &nbein, inibe, &ibein, jbein)) &&
             !(result = ug2_ibeibe(mark_flag, mmsg, mmconn, reorder, nbedge, 2, ibein, inibe, jbein, work, ibeibe,
                                   ierribe, x))) {
    ug2_iboibe(mmsg, nbedge, &nbo, ibeibe, iboibe);
    // Needs coordinates, so it is skipped when x is null. Its outcome does not affect the result.
    if (x && nbedge >= 1) ug2_ibor(mmsg, nbedge, nbo, nnode, ibeibe, ibein, iboibe, inibe, jbein, x);
    result = ug2_chkb(open_flag, mark_flag, mmsg, nbedge, ibcibe, ibeibe, inibe, ierribe);
  }
  ug_free(ibeibe);
  ug_free(iboibe);
  ug_free(jbein);
  ug_free(work);
  ug_free(node_work);
  ug_free(ibein);
  return result;
}

// Neighbour k lies across the side opposite node k. Two triangles of equal orientation run along
// their common side in opposite directions: e = (1,2,3) and f = (4,3,2) share side 2-3, and with k
// = 0 and m = 0 the test finds a = 2 at f's last node and b = 3 at its middle one. Code 201 means
// there is no link back, 200 that the side does not match.
int ug2_chk(int mmsg, int area_mode, int nelem, int nnode, const int* ieliel, const int* iniel, const double* x,
            double tolerance) {
  if (mmsg == 2) ug3::message("Checking           : Nodes, Elements   =%10i%10i", nnode, nelem);
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 3; ++k) {
      const int f = ieliel[3 * e + k];
      if (f <= 0) continue;
      const int a = iniel[3 * e + (k + 1) % 3], b = iniel[3 * e + (k + 2) % 3];
      int m = -1;
      for (int j = 0; j < 3; ++j)
        if (ieliel[3 * f + j] == e) m = j;
      if (m < 0) return ug3::fail(201, "element connectivity is not valid");
      if (iniel[3 * f + (m + 2) % 3] != a || iniel[3 * f + (m + 1) % 3] != b)
        return ug3::fail(200, "element connectivity is not valid");
    }
  if (mmsg == 2) ug3::message("Checking           : Connectivity OK");
  // In other modes x is never read, so it may be null, as ug2_chkgrid passes it.
  if (area_mode != 1 && area_mode != 2) return 0;
  for (int e = 1; e <= nelem; ++e) {
    double a2, size;
    area_and_size(iniel, x, e, &a2, &size);
    // Mode 1 scales the tolerance by the squared size, which makes it independent of the grid's
    // units. Mode 2 tests the sign only, so a triangle of zero area passes.
    if (area_mode == 1 ? a2 < tolerance * size * size : a2 < 0)
      return ug3::fail(202, "found element with negative error");
  }
  if (mmsg == 2) ug3::message("Checking           : Area OK");
  return 0;
}

int ug2_chkgrid(int mmsg, int reorder, int nelem, int nnode, int* iniel) {
  int err = 0;
  const std::size_t ne = std::size_t(std::max(nelem, 0)), nn = std::size_t(std::max(nnode, 0));
  auto* ieliel = static_cast<int*>(ug_malloc(&err, (3 * ne + 3) * sizeof(int)));
  auto* stack = static_cast<int*>(ug_malloc(&err, (ne + 1) * sizeof(int)));
  auto* flags = static_cast<int*>(ug_malloc(&err, (ne + 1) * sizeof(int)));
  auto* jelin = static_cast<int*>(ug_malloc(&err, (nn + 2) * sizeof(int)));
  auto* ielin = static_cast<int*>(ug_malloc(&err, (7 * nn + 1) * sizeof(int)));
  // The capacity travels with the pointer, and ug2_ielin receives both by address so that it can
  // change them.
  int mielin = ielin ? 7 * nnode : 0, nelin = 0;
  // Captures by reference, so it frees the pointer ielin holds at the time of the call, not the
  // one first allocated.
  auto release = [&] {
    ug_free(ieliel);
    ug_free(stack);
    ug_free(flags);
    ug_free(jelin);
    ug_free(ielin);
  };
  if (err > 0) {
    release();
    return ug3::fail(100207, "unable to allocate required memory");
  }
  int result = ug2_ielin(1, nelem, &mielin, nnode, &nelin, iniel, nullptr, &ielin, jelin);
  if (!result) result = ug2_ieliel2(mmsg, reorder, nelem, ielin, iniel, jelin, stack, flags, ieliel);
  if (!result) result = ug2_chk(mmsg, 0, nelem, nnode, ieliel, iniel, nullptr, 0.0);
  release();
  return result;
}

// With ierrel given, all triangles are tested and the failing ones marked -1; without it the loop
// ends at the first failure. The limit grows with the squared size: for tolerance 0.01 and size
// 10, twice the area must reach 1.
int ug2_chkarea(int mmsg, int nelem, const int* iniel, int* ierrel, const double* x, double tolerance) {
  if (mmsg == 2) ug3::message("Checking           : Elements          =%10i", nelem);
  if (ierrel) std::fill(ierrel + 1, ierrel + std::max(nelem, 0) + 1, 0);
  bool bad = false;
  for (int e = 1; e <= nelem; ++e) {
    double a2, size;
    area_and_size(iniel, x, e, &a2, &size);
    if (tolerance * size * size > a2) {
      bad = true;
      if (!ierrel) break;
      ierrel[e] = -1;
    }
  }
  if (bad) {
    // An mmsg of -2 silences the message only; the caller still gets 227.
    if (mmsg != -2) ug3::fail(227, "found element with negative area");
    return 227;
  }
  if (mmsg == 2) ug3::message("Checking           : Area OK");
  return 0;
}

// The limit is in degrees, and 0 switches the check off. As in ug2_chkarea, a null ierrel means
// stop at the first failure.
int ug2_chkq(int mmsg, int nelem, const int* iniel, int* ierrel, const double* x, double angle) {
  if (angle == 0) return 0;
  if (mmsg == 2) ug3::message("Checking Max-Angle : Elements          =%10i", nelem);
  // The factor is pi / 4, so dividing by 45 turns degrees into radians. s is the squared cosine
  // with its sign kept, which still tells limits above 90 degrees from those below.
  const double c = std::cos(0.7853981633974483 * angle / 45), s = c * std::fabs(c);
  if (ierrel) std::fill(ierrel + 1, ierrel + std::max(nelem, 0) + 1, 0);
  // whether the corner at o, between the sides to a and b, is wider than the limit
  auto wide = [&](int o, int a, int b) {
    const double ux = x[2 * a] - x[2 * o], uy = x[2 * a + 1] - x[2 * o + 1];
    const double vx = x[2 * b] - x[2 * o], vy = x[2 * b + 1] - x[2 * o + 1];
    const double d = ux * vx + uy * vy;
    // Compares cosines without a square root, since t * |t| rises with t. For a limit of 120
    // degrees s is -0.25; a 150 degree corner between unit sides has d * |d| = -0.75, and -0.25 +
    // 0.75 > 0 marks it as wide. A right angle gives -0.25 and passes.
    return s * (ux * ux + uy * uy) * (vx * vx + vy * vy) - d * std::fabs(d) > 0;
  };
  auto length2 = [&](int a, int b) {
    const double dx = x[2 * b] - x[2 * a], dy = x[2 * b + 1] - x[2 * a + 1];
    return dx * dx + dy * dy;
  };
  bool bad = false;
  for (int e = 1; e <= nelem; ++e) {
    const int p = iniel[3 * e], q = iniel[3 * e + 1], r = iniel[3 * e + 2];
    // Coincident nodes need their own test: a side of zero length makes both terms in wide zero,
    // which would count as not wide.
    const bool fails = length2(p, q) == 0 || length2(q, r) == 0 || length2(r, p) == 0 || wide(r, p, q) ||
                       wide(p, q, r) || wide(q, p, r);
    if (!fails) continue;
    bad = true;
    if (!ierrel) break;
    ierrel[e] = -1;
  }
  if (bad) return ug3::fail(212, "found element with poor quality");
  if (mmsg == 2) ug3::message("Checking Max-Angle : All Angles       <=%10g", angle);
  return 0;
}
