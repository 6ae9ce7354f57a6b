// Boundary edges of a 2-D grid: the edges of a triangulation, the edges around each node, the
// edge neighbours with duplicate, multiple-connection and direction faults (turning reversed edges
// when allowed), the boundary objects and their orientation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug2/ug2_nodemap.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

// Called twice: with *nbedge of 0 it only counts, so the caller can size inibe, and with a nonzero
// value it fills. Both calls visit the sides in the same order and so agree on the numbers.
void ug2_inibe(int nelem, int* nbedge, int* ieliel, const int* iniel, int* inibe) {
  const bool fill = *nbedge != 0;
  int n = 0;
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 3; ++k) {
      // A positive entry is a neighbouring triangle, so the side is interior. Zero or a negative
      // entry is a boundary side, which lets a later call find the sides it has already numbered.
      if (ieliel[3 * e + k] > 0) continue;
      ++n;
      if (!fill) continue;
      // The negated edge number links the triangle's side to its boundary edge.
      ieliel[3 * e + k] = -n;
      // Side k lies opposite corner k and runs in the triangle's own order: k = 0 gives corners 1
      // and 2, k = 1 gives 2 and 0, k = 2 gives 0 and 1.
      inibe[2 * n] = iniel[3 * e + (k + 1) % 3];
      inibe[2 * n + 1] = iniel[3 * e + (k + 2) % 3];
    }
  *nbedge = n;
}

// Lists each edge at both of its nodes. The edges of node v then stand in ibein from jbein[v] up
// to, but not including, jbein[v + 1], as the search below reads them.
int ug2_ibein(int nbedge, int* mibein, int nnode, int* nbein, const int* inibe, int** ibein, int* jbein) {
  auto nodes = [&](int e, auto&& visit) {
    visit(inibe[2 * e]);
    visit(inibe[2 * e + 1]);
  };
  if (ug2::node_map(nbedge, nnode, mibein, false, nbein, ibein, jbein, nodes, [](int) { return true; }) !=
      ug2::Grown::ok)
    return ug3::fail(100203, "unable to allocate required memory");
  return 0;
}

namespace {

// A view of the caller's arrays that owns nothing. Its methods are const but write through the
// pointers, so the helpers below change the caller's edges and links.
struct EdgeLinks {
  const int* ibein;
  const int* jbein;
  int* inibe;
  int* ibeibe;
  int first(int e) const { return inibe[2 * e]; }
  int second(int e) const { return inibe[2 * e + 1]; }
  // The neighbour at the edge's second node; prev is the one at its first node. Zero means no
  // neighbour, which works because edges are numbered from 1.
  int& next(int e) const { return ibeibe[2 * e]; }
  int& prev(int e) const { return ibeibe[2 * e + 1]; }
  // Includes the edge from which the node was reached, so a plain interior node of a curve gives 2
  // and a free end gives 1.
  int count(int v) const { return jbein[v + 1] - jbein[v]; }
  template <class F>
  void at(int v, F&& f) const {
    for (int p = jbein[v]; p < jbein[v + 1]; ++p) f(ibein[p]);
  }
  void mark_at(int v, int* ierribe) const {
    at(v, [&](int f) { ierribe[f] = -1; });
  }
  // Sets both directions together, so that next and prev stay each other's inverse.
  void link(int e, int f) const {
    next(e) = f;
    prev(f) = e;
  }
};

// Step 4 of the neighbour search: links at nodes the simple pass left, with its fault state.
int general_links(const EdgeLinks& L, int mark_flag, int mmconn, int reorder, int nbedge, int xflag, const int* work,
                  int* ierribe, const double* x, bool* reversed) {
  // Holds the latest fault: in marking mode the loop goes on, and a later fault replaces the
  // number of an earlier one.
  int state = 0;
  // Set once a branch has been chosen by angle. Such a choice depends on the edge directions, so
  // it can't be combined with turning edges.
  bool turned = false;
  for (int e = 1; e <= nbedge; ++e) {
    const int p = L.second(e);
    // Edges of open chains have negative work. Only edges of the same kind as e are counted, so an
    // open chain that touches a closed curve doesn't make it multiply connected.
    const bool open = work[e] < 0;
    // in starts at 1 for e itself, which ends at p.
    int out = 0, in = 1, only_out = 0;
    L.at(p, [&](int f) {
      if (f == e || (work[f] < 0) != open) return;
      if (L.first(f) == p) ++out, only_out = f;
      if (L.second(f) == p) ++in;
    });
    const int t = out + in;
    // More than two edges of one kind meet at p. This is a fault for mmconn 0; with mmconn 1 and
    // xflag 2 it is resolved by angle, provided the count is even and as many edges leave as
    // arrive.
    if (t > 2) {
      if (mmconn == 0) {
        state = 2;
      } else if (mmconn == 1 && xflag == 2) {
        if (t % 2)
          state = 1;
        else if (out != in)
          state = 3;
        else if (*reversed)
          state = 4;
        else {
          const double ax = x[2 * p] - x[2 * L.first(e)], ay = x[2 * p + 1] - x[2 * L.first(e) + 1];
          const double la = std::sqrt(ax * ax + ay * ay);
          // Below the smallest possible score of -3, so the first candidate is accepted.
          double best = -4;
          int pick = 0;
          L.at(p, [&](int f) {
            if (f == e || L.second(f) == p) return;
            const int q = L.second(f);
            const double bx = x[2 * p] - x[2 * q], by = x[2 * p + 1] - x[2 * q + 1];
            const double lb = std::sqrt(bx * bx + by * by);
            const double c = la > 0 && lb > 0 ? (ax * bx + ay * by) / (la * lb) : 0;
            // The sign of the cross product tells on which side of e the candidate leaves.
            const double s = bx * ay - by * ax;
            // Maps the full turn to one falling scale from 1 to -3, so the leftmost continuation
            // wins. If e runs east into p, an edge going north scores 0, one going straight on
            // scores -1 and one going south scores -2.
            const double v = s >= 0 ? c : -2 - c;
            if (v >= best) best = v, pick = f;
          });
          turned = true;
          // The chosen edge already follows another one, and linking it again would break that
          // pair.
          if (pick && L.prev(pick) && L.prev(pick) != e)
            state = 4;
          else if (pick)
            L.link(e, pick);
        }
      } else if (*reversed) {
        state = 4;
      }
    } else {
      if (out == 1) L.link(e, only_out);
      // Two edges end at p, so one of them runs backwards. That is only noted here; the turning is
      // done by reorient_edges if the whole search ends without a fault.
      if (in == 2) {
        if (reorder != 1)
          state = 5;
        else if (turned)
          state = 4;
        else
          *reversed = true;
      }
    }
    // once a fault was found (marking mode) every later edge marks the edges at its end node too
    if (state) {
      // Without marking the first fault ends the search, with one code for all kinds.
      if (!mark_flag) return ug3::fail(204, "boundary edge ordering is wrong");
      L.mark_at(p, ierribe);
    }
  }
  switch (state) {
    case 1: return ug3::fail(200201, "multiply connected boundary edge connectivity is wrong");
    case 2: return ug3::fail(200202, "multiply connected boundary edges found");
    case 3:
    case 4:
      ug3::error("*** ERROR %i : boundary edges not ordered correctly ***", state == 3 ? 200214 : 200215);
      ug3::error("*** multiply connected boundary edges can not be reordered ***");
      return state == 3 ? 200214 : 200215;
    case 5: return ug3::fail(200216, "boundary edges not ordered correctly");
    default: return 0;
  }
}

// Step 5: links by far nodes, then a walk along each curve that turns the edges running against
// its first edge.
int reorient_edges(const EdgeLinks& L, int mark_flag, int mmsg, int nbedge, int* work, int* ierribe) {
  // Here 1 means that an edge is left through its second node and 0 through its first. The links
  // are rebuilt from nothing, because the earlier ones relied on the edge directions.
  std::fill(work + 1, work + nbedge + 1, 1);
  std::fill(L.ibeibe, L.ibeibe + 2 * nbedge + 2, 0);
  int fault = 0;  // 1 several neighbours, 2 none
  for (int e = 1; e <= nbedge; ++e) {
    const int w0 = work[e];
    const int f = w0 == 1 ? L.second(e) : L.first(e);
    int n = 0, count = 0;
    L.at(f, [&](int g) {
      if (g == e) return;
      if (++count == 1)
        n = g;
      else if (mark_flag)
        ierribe[g] = -1;
    });
    // More than one other edge at the node leaves the continuation open. In marking mode the loop
    // goes on, so further edges of this kind get marked too.
    if (count >= 2) {
      if (!mark_flag) return ug3::fail(205, "duplicate boundary edges found");
      fault = 1;
      continue;
    }
    if (count == 0) {
      if (!mark_flag) return ug3::fail(206, "duplicate boundary edges found");
      ierribe[e] = -1;
      fault = 2;
      if (e == nbedge) break;
      continue;
    }
    // If n starts at f it runs on from e. Otherwise it also ends at f, so e goes into its next
    // slot and n must later be left through its first node.
    if (L.first(n) == f) {
      L.prev(n) = e;
    } else {
      L.next(n) = e;
      work[n] = 0;
    }
    if (w0 == 1)
      L.next(e) = n;
    else
      L.prev(e) = n;
  }
  if (fault == 1) {
    ug3::error("*** ERROR 200203 : boundary edges not ordered correctly ***");
    ug3::error("*** multiply connected boundary edges can not be reordered ***");
    return 200203;
  }
  if (fault == 2) return ug3::fail(200204, "reordered boundary edge found without neighbor");
  if (mmsg == 2) ug3::message("Re-ordering B-Edges: B-Edges           =%10i", nbedge);
  // From here on work is a visited flag for the walk.
  std::fill(work + 1, work + nbedge + 1, 0);
  int turned = 0, lowest = 1;
  // Each round takes the lowest unvisited edge as the start of a new curve, and its direction
  // decides for the whole curve. lowest only moves forward, so finding the starts costs one pass
  // in total.
  for (int rep = 0; rep < (nbedge + 1) / 2; ++rep) {
    while (lowest <= nbedge && work[lowest]) ++lowest;
    if (lowest > nbedge) break;
    const int s = lowest;
    work[s] = 1;
    int c = s, steps = 0;
    for (int n = L.next(c); n && n != s; c = n, n = L.next(c)) {
      // A curve can't have more edges than the grid, so a longer walk is caught in a loop that
      // misses its start.
      if (++steps > nbedge) {
        if (!mark_flag) return ug3::fail(208, "boundary edge connectivity is not valid");
        ierribe[n] = ierribe[s] = -1;
        return ug3::fail(200206, "boundary edge connectivity is not valid");
      }
      work[n] = 1;
      // n points back at c, so it runs against the walk. For edges A-B, C-B and C-A, edge 2
      // becomes B-C, and after its links are swapped the loop's next step goes on to edge 3. ibein
      // and jbein remain valid, because a turned edge keeps its two nodes.
      if (L.next(n) == c) {
        std::swap(L.inibe[2 * n], L.inibe[2 * n + 1]);
        std::swap(L.next(n), L.prev(n));
        ++turned;
      } else if (L.prev(n) != c) {
        if (!mark_flag) return ug3::fail(207, "boundary edge connectivity is not valid");
        ierribe[n] = ierribe[c] = -1;
        return ug3::fail(200205, "boundary edge connectivity is not valid");
      }
    }
  }
  if (mmsg == 2) ug3::message("Re-ordering B-Edges: Re-ordered B-Edges=%10i", turned);
  return 0;
}

}  // namespace

// Needs the lists from ug2_ibein for the same edges. With mark_flag 0 it returns at the first
// fault; otherwise it sets ierribe to -1 for suspect edges and returns a 200xxx code. Entries are
// set but not cleared here, so the caller must initialise ierribe.
int ug2_ibeibe(int mark_flag, int mmsg, int mmconn, int reorder, int nbedge, int xflag, const int* ibein, int* inibe,
               const int* jbein, int* work, int* ibeibe, int* ierribe, const double* x) {
  if (nbedge < 1) return 0;
  const EdgeLinks L{ibein, jbein, inibe, ibeibe};
  // 1. duplicates: another edge at e's start that also uses e's end
  bool dup = false;
  for (int e = 1; e <= nbedge; ++e) {
    const int a = L.first(e), b = L.second(e);
    for (int p = jbein[a]; p < jbein[a + 1]; ++p) {
      const int f = ibein[p];
      // Direction doesn't matter: edges 1-2 and 2-1 are duplicates as well.
      if (f == e || (L.first(f) != b && L.second(f) != b)) continue;
      if (!mark_flag) return ug3::fail(241, "duplicate boundary edges found");
      ierribe[e] = ierribe[f] = -1;
      dup = true;
    }
  }
  if (dup) return ug3::fail(200212, "duplicate boundary edges found");
  // 2. simple links at nodes of two edges
  std::fill(work, work + nbedge + 1, 0);
  std::fill(ibeibe, ibeibe + 2 * nbedge + 2, 0);
  int links = 0;
  for (int e = 1; e <= nbedge; ++e) {
    const int p = L.second(e);
    // Nodes with one edge or more than two are left to the steps below.
    if (L.count(p) != 2) continue;
    const int f = ibein[jbein[p]] == e ? ibein[jbein[p] + 1] : ibein[jbein[p]];
    // If f ends at p too, one of the two is reversed; the missing link keeps the count below
    // nbedge and leads on to step 4.
    if (f == e || L.first(f) != p) continue;
    L.link(e, f);
    ++links;
  }
  // Each edge has a successor, so the curves are closed and consistently directed, and the usual
  // case ends here.
  if (links >= nbedge) return 0;
  // 3. open chains: edges reached from an edge with a free node
  for (int e = 1; e <= nbedge; ++e)
    if (L.count(L.first(e)) == 1 || L.count(L.second(e)) == 1) work[e] = 1;
  // Spreads -1 from each free end along the links in both directions. The test for -1 ends the
  // walk on edges already done, and general_links then reads the sign as "part of an open chain".
  for (int e = 1; e <= nbedge; ++e) {
    if (work[e] != 1) continue;
    for (int c = e; c && work[c] != -1; c = L.next(c)) work[c] = -1;
    for (int c = L.prev(e); c && work[c] != -1; c = L.prev(c)) work[c] = -1;
  }
  // 4. general links
  bool reversed = false;
  if (int err = general_links(L, mark_flag, mmconn, reorder, nbedge, xflag, work, ierribe, x, &reversed)) return err;
  if (!reversed) return 0;
  // 5. re-orientation
  return reorient_edges(L, mark_flag, mmsg, nbedge, work, ierribe);
}

// Numbers the curves from 1 in the order of their lowest edge, using the links from ug2_ibeibe.
void ug2_iboibe(int mmsg, int nbedge, int* nbo, const int* ibeibe, int* iboibe) {
  std::fill(iboibe, iboibe + std::max(nbedge, 0) + 1, 0);
  int n = 0;
  for (int s = 1; s <= nbedge; ++s) {
    if (iboibe[s]) continue;
    iboibe[s] = ++n;
    // Follows the successors until the curve closes or ends.
    int c = ibeibe[2 * s];
    while (c && c != s && !iboibe[c]) iboibe[c] = n, c = ibeibe[2 * c];
    // Back at the start means a closed curve, fully numbered. Otherwise s may lie in the middle of
    // an open chain, and the part before it is reached through the predecessors.
    if (c == s) continue;
    for (c = ibeibe[2 * s + 1]; c && c != s && !iboibe[c]; c = ibeibe[2 * c + 1]) iboibe[c] = n;
  }
  *nbo = n;
  if (mmsg == 2) ug3::message("Boundary Objects   : Objects           =%10i", n);
}

// Expects the objects from ug2_iboibe and consistently directed edges within each object, since an
// object is turned as a whole. It changes iboibe, inibe and ibeibe in place.
void ug2_ibor(int mmsg, int nbedge, int nbo, int nnode, int* ibeibe, const int* ibein, int* iboibe, int* inibe,
              const int* jbein, const double* x) {
  if (nbedge < 1 || nbo < 1) {
    if (mmsg == 2) ug3::message("Boundary Objects   : External Object   =%10i", 0);
    return;
  }
  // 1-2. the grid's box and the first object whose box (over its edges' first nodes) equals it
  double gx0 = x[2], gx1 = x[2], gy0 = x[3], gy1 = x[3];
  for (int v = 2; v <= nnode; ++v) {
    gx0 = std::min(gx0, x[2 * v]), gx1 = std::max(gx1, x[2 * v]);
    gy0 = std::min(gy0, x[2 * v + 1]), gy1 = std::max(gy1, x[2 * v + 1]);
  }
  // Four values per object, in the order lowest x, highest x, lowest y, highest y.
  std::vector<double> box(4 * std::size_t(nbo + 1));
  std::vector<char> seen(nbo + 1, 0);
  for (int e = 1; e <= nbedge; ++e) {
    const int o = iboibe[e];
    if (o < 1 || o > nbo) continue;
    const double px = x[2 * inibe[2 * e]], py = x[2 * inibe[2 * e] + 1];
    double* b = &box[4 * std::size_t(o)];
    if (!seen[o]) {
      seen[o] = 1, b[0] = b[1] = px, b[2] = b[3] = py;
    } else {
      b[0] = std::min(b[0], px), b[1] = std::max(b[1], px), b[2] = std::min(b[2], py), b[3] = std::max(b[3], py);
    }
  }
  int external = 0;
  for (int o = 1; o <= nbo && !external; ++o) {
    const double* b = &box[4 * std::size_t(o)];
    // Exact comparison works because both boxes are made of unchanged copies of the same node
    // coordinates.
    if (seen[o] && b[0] == gx0 && b[1] == gx1 && b[2] == gy0 && b[3] == gy1) external = o;
  }
  // 3. the external object becomes object 1
  if (external >= 2)
    for (int e = 1; e <= nbedge; ++e) {
      // Moves the external object to the front and keeps the order of the others: with external 3,
      // objects 1, 2, 3, 4 become 2, 3, 1, 4.
      if (iboibe[e] == external)
        iboibe[e] = 1;
      else if (iboibe[e] < external)
        ++iboibe[e];
    }
  // 4. edges by object, then each object's direction at its leftmost node
  std::vector<int> start(nbo + 2, 0), order(nbedge + 1);
  for (int e = 1; e <= nbedge; ++e)
    if (iboibe[e] >= 1 && iboibe[e] <= nbo) ++start[iboibe[e]];
  // Turns the counts into first positions in order. Sizes 2 and 3 give starts 1, 3 and 6, so
  // object o takes start[o] to start[o + 1] - 1, and the extra last entry closes the final object.
  for (int o = 1, pos = 1; o <= nbo + 1; ++o) {
    const int c = o <= nbo ? start[o] : 0;
    start[o] = pos;
    pos += c;
  }
  {
    // A copy is advanced while sorting, because start is needed unchanged below.
    std::vector<int> fill(start);
    for (int e = 1; e <= nbedge; ++e)
      if (iboibe[e] >= 1 && iboibe[e] <= nbo) order[fill[iboibe[e]]++] = e;
  }
  int raw = 1;  // an object with no rising or falling edge at its leftmost node keeps the one before
  for (int o = 1; o <= nbo; ++o) {
    int left = 0;
    for (int p = start[o]; p < start[o + 1]; ++p)
      for (int k = 0; k < 2; ++k) {
        const int v = inibe[2 * order[p] + k];
        // On equal x the node visited last wins.
        if (!left || x[2 * v] <= x[2 * left]) left = v;
      }
    if (!left) continue;
    double best = 0;
    int found = 0;
    for (int p = jbein[left]; p < jbein[left + 1]; ++p) {
      const int e = ibein[p];
      const int a = inibe[2 * e], b = inibe[2 * e + 1];
      const double dx = x[2 * b] - x[2 * a], dy = x[2 * b + 1] - x[2 * a + 1];
      const double len = std::sqrt(dx * dx + dy * dy);
      if (len <= 0) continue;
      // The share of the edge that points down: 1 for straight down, -1 for straight up. The
      // steepest edge at the leftmost node decides, and a counterclockwise curve runs down there.
      // In the unit square 0,0 1,0 1,1 0,1 the edge from 0,1 to 0,0 gives 1.
      const double v = -dy / len;
      if (std::fabs(v) > 0 && std::fabs(v) > best) best = std::fabs(v), found = v < 0 ? -1 : 1;
    }
    if (found) raw = found;
    // The external object is to run counterclockwise and the others clockwise. If no external
    // object was found, the counterclockwise rule applies to every object.
    const int sign = external && o != 1 ? -raw : raw;
    if (sign < 0) {
      for (int p = start[o]; p < start[o + 1]; ++p) {
        const int e = order[p];
        // Nodes and links are swapped together, so that next still belongs to the second node.
        std::swap(inibe[2 * e], inibe[2 * e + 1]);
        std::swap(ibeibe[2 * e], ibeibe[2 * e + 1]);
      }
      if (mmsg == 2) ug3::message("Boundary Objects   : Re-Ordered Object =%10i", o);
    }
  }
  if (mmsg == 2) ug3::message("Boundary Objects   : External Object   =%10i", external);
}
