// Vertex balls and edge shells of the partitioner library.
#include "parallel/geo_topo.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What a ball walk needs to know of its element kind.
struct BallKind {
  const char* name;         // "Geo_GetVertexBall3d"
  const char* dynName;      // "Geo_GetVertexBallDynamic3d"
  const char* germKind;     // "tetra"
  const char* neighKind;    // "tetra"
  int width, nodes, spare;  // row width, vertices per element, entries to spare
};

// In the edge and triangle kinds a row is one integer wider than the vertices, and that last
// integer is never read here. The same width applies to the element table and the neighbour table.
constexpr BallKind kBall1d{"Geo_GetVertexBall1d", "Geo_GetVertexBallDynamic1d", "bdry edge", "edge", 3, 2, 2};
constexpr BallKind kBall2d{"Geo_GetVertexBall2d", "Geo_GetVertexBallDynamic2d", "triangle", "triangle", 4, 3, 3};
constexpr BallKind kBall3d{"Geo_GetVertexBall3d", "Geo_GetVertexBallDynamic3d", "tetra", "tetra", 4, 4, 4};

// The limit is tested on the doubled capacity: 32000 may still grow to 64000, while 40000 is
// refused because it would become 80000.
constexpr int kMaxList = 64000;

// Local edge of the tetrahedron joining local vertices i and j, and the faces (opposite vertices)
// that contain local edge e: e2f[2e] and e2f[2e + 1].
constexpr int kEdgeOf[4][4] = {{-1, 0, 1, 2}, {0, -1, 3, 4}, {1, 3, -1, 5}, {2, 4, 5, -1}};
// A face has the index of the vertex opposite to it, which is also its slot in the neighbour row.
// Edge 1 joins local vertices 0 and 2, so its faces are 1 and 3.
constexpr int e2f[12] = {3, 2, 1, 3, 2, 1, 3, 0, 0, 2, 1, 0};

// The product is taken in 64 bits because four times an element number passes the range of int
// from 536870912 on.
const int32_t* row(const int32_t* a, int width, int e) { return a + std::int64_t(width) * e; }

int position(const int32_t* r, int nodes, int v) {
  for (int j = 0; j < nodes; ++j)
    if (r[j] == v) return j;
  return -1;
}

// "[a b c]" with the element's vertices.
std::string bracket(const int32_t* r, int nodes) {
  // Four 32-bit numbers of at most 11 characters, with brackets, spaces and the final zero, take
  // 50 bytes, so n stays below the buffer size and the subtractions cannot wrap.
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "[%lld", (long long)r[0]);
  for (int j = 1; j < nodes; ++j) n += std::snprintf(buf + n, sizeof buf - std::size_t(n), " %lld", (long long)r[j]);
  std::snprintf(buf + n, sizeof buf - std::size_t(n), "]");
  return buf;
}

// Clears what an abandoned walk marked, so that a new walk with the same stamp does not take those
// elements for visited. The marks become 0, not their earlier values, hence a stamp must not be 0.
void reset_marks(int64_t* marks, const int32_t* list, int n) {
  for (int i = 0; i < n; ++i) marks[list[i]] = 0;
}

// Walks breadth first from the germ, with `ball` as both result and queue: entries before `taken`
// are expanded, those up to `found` still wait. Returns the count, 0 when the lists are too small,
// or Geo_WalkError. On success the marks keep the stamp, so the next walk needs a different one.
int vertex_ball(const BallKind& k, int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                int64_t* marks, int capacity, int32_t* ball, int32_t* pos) {
  if (ball == nullptr || pos == nullptr) {
    std::fprintf(stderr, "  ## ERROR %s: ball and position arrays are not provided !!!!\n", k.name);
    return Geo_WalkError;
  }
  // The first turn of the loop writes before room is checked: the germ and up to three neighbours
  // of a tetrahedron, 4 entries in all.
  if (capacity < 4) {
    std::fprintf(stderr, "  ## ERROR %s: initial ball array size must be greater than 4 !!!!\n", k.name);
    return Geo_WalkError;
  }
  if (germ < 1) {
    if (k.nodes == 4)
      std::fprintf(stderr, "  ## ERROR %s: vertex %lld germ is not privided: Grm = %lld !!!!\n", k.name, (long long)v,
                   (long long)germ);
    else
      std::fprintf(stderr, "  ## ERROR %s: vertex germ is not privided !!!!\n", k.name);
    return Geo_WalkError;
  }
  const int p0 = position(row(elem, k.width, germ), k.nodes, v);
  if (p0 < 0) {
    std::fprintf(stderr, "  ## ERROR %s: the germ does not contain the vertex !!!!\n", k.name);
    std::fprintf(stderr, "  Vertex %lld has for germ %s %lld = %s\n", (long long)v, k.germKind, (long long)germ,
                 bracket(row(elem, k.width, germ), k.nodes).c_str());
    return Geo_WalkError;
  }
  ball[0] = germ;
  pos[0] = p0;
  marks[germ] = stamp;
  int found = 1;
  for (int taken = 0; taken < found;) {
    const int t = ball[taken], p = pos[taken];
    ++taken;
    const int32_t* nb = row(neigh, k.width, t);
    for (int j = 0; j < k.nodes; ++j) {
      const int n = nb[j];
      // Neighbour j lies across the face opposite vertex j, so the one at j == p is across the
      // face without v and would lead out of the ball. The sign must be tested before n indexes
      // the marks.
      if (j == p || n <= 0 || marks[n] == stamp) continue;
      const int q = position(row(elem, k.width, n), k.nodes, v);
      if (q < 0) {
        std::fprintf(stderr, "  ## ERROR %s: the valid neighbor does not contain the vertex !!!!\n", k.name);
        std::fprintf(stderr, "  Vertex %lld has for valid neighbor %s %lld = %s\n", (long long)v, k.neighKind,
                     (long long)n, bracket(row(elem, k.width, n), k.nodes).c_str());
        reset_marks(marks, ball, found);
        return Geo_WalkError;
      }
      // Marking on discovery, not on expansion, keeps an element reached from two neighbours from
      // being listed twice.
      marks[n] = stamp;
      ball[found] = n;
      pos[found] = q;
      ++found;
    }
    // One expansion adds at most nodes - 1 entries, so this margin leaves room for the next. The
    // test also applies after the last expansion: with capacity 64, a ball of 59 tetrahedra is
    // returned and one of 60 gives 0.
    if (taken >= capacity || found + k.spare >= capacity) {
      reset_marks(marks, ball, found);
      return 0;
    }
  }
  return found;
}

// Doubles both lists to twice the capacity; false (message printed) beyond 64000 entries or when
// the memory cannot be had.
bool grow_lists(const char* name, const char* what, int* capacity, int32_t** a, int32_t** b) {
  const int cap = 2 * *capacity;
  if (cap > kMaxList) {
    std::fprintf(stderr, "  ## ERROR %s: %s maximal size exceeded (>64000)\n", name, what);
    return false;
  }
  // Both lists must come from the malloc family, and pointers the caller copied earlier may dangle
  // after this call.
  auto* na = static_cast<int32_t*>(std::realloc(*a, sizeof(int32_t) * std::size_t(cap)));
  if (na == nullptr) {
    std::fprintf(stderr, "  ## ERROR %s: cannot grow the %s to %d entries\n", name, what, cap);
    return false;
  }
  *a = na;
  // The first list is already stored by now, since its old block may be gone. If this second
  // allocation fails, the caller still holds two valid lists of at least the unchanged capacity.
  auto* nb = static_cast<int32_t*>(std::realloc(*b, sizeof(int32_t) * std::size_t(cap)));
  if (nb == nullptr) {
    std::fprintf(stderr, "  ## ERROR %s: cannot grow the %s to %d entries\n", name, what, cap);
    return false;
  }
  *b = nb;
  *capacity = cap;
  return true;
}

// Each retry walks again from the germ with the same stamp, which works because the walk clears
// its marks before returning 0. The doubling ends the loop: from 1000 entries it tries up to
// 64000, then fails.
int dynamic_ball(const BallKind& k, int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                 int64_t* marks, int* capacity, int32_t** ball, int32_t** pos) {
  for (;;) {
    const int n = vertex_ball(k, v, germ, stamp, elem, neigh, marks, *capacity, *ball, *pos);
    if (n != 0) return n;
    if (!grow_lists(k.dynName, "ball", capacity, ball, pos)) return Geo_WalkError;
  }
}

void edge_message(const char* what, const char* kind, int a, int b, int t, const int32_t* tets) {
  std::fprintf(stderr, "  ## ERROR Geo_GetEdgeShell3d: %s !!!!\n", what);
  std::fprintf(stderr, "  Edge [%lld %lld] has for %s tetra %lld = %s\n", (long long)a, (long long)b, kind,
               (long long)t, bracket(row(tets, 4, t), 4).c_str());
}

// Local edge (a, b) of tetrahedron t, -1 when it does not contain it.
int local_edge(const int32_t* tets, int t, int a, int b) {
  // The table is symmetric, so the order of a and b does not matter: in tetrahedron [7 9 4 2],
  // edge (4, 7) has positions 2 and 0 and is local edge 1.
  const int i = position(row(tets, 4, t), 4, a), j = position(row(tets, 4, t), 4, b);
  return i < 0 || j < 0 || i == j ? -1 : kEdgeOf[i][j];
}

}  // namespace

int Geo_GetVertexBall1d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh, int64_t* marks,
                        int capacity, int32_t* ball, int32_t* pos) {
  return vertex_ball(kBall1d, v, germ, stamp, elem, neigh, marks, capacity, ball, pos);
}
int Geo_GetVertexBall2d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh, int64_t* marks,
                        int capacity, int32_t* ball, int32_t* pos) {
  return vertex_ball(kBall2d, v, germ, stamp, elem, neigh, marks, capacity, ball, pos);
}
int Geo_GetVertexBall3d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh, int64_t* marks,
                        int capacity, int32_t* ball, int32_t* pos) {
  return vertex_ball(kBall3d, v, germ, stamp, elem, neigh, marks, capacity, ball, pos);
}

// The lists stay the caller's to free; they and `capacity` may have changed even when the call
// fails.
int Geo_GetVertexBallDynamic1d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                               int64_t* marks, int* capacity, int32_t** ball, int32_t** pos) {
  return dynamic_ball(kBall1d, v, germ, stamp, elem, neigh, marks, capacity, ball, pos);
}
int Geo_GetVertexBallDynamic2d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                               int64_t* marks, int* capacity, int32_t** ball, int32_t** pos) {
  return dynamic_ball(kBall2d, v, germ, stamp, elem, neigh, marks, capacity, ball, pos);
}
int Geo_GetVertexBallDynamic3d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                               int64_t* marks, int* capacity, int32_t** ball, int32_t** pos) {
  return dynamic_ball(kBall3d, v, germ, stamp, elem, neigh, marks, capacity, ball, pos);
}

// Turns round the edge from the germ in both directions at once, so the shell starts with the germ
// but is not in rotational order. `bdyTet` and `bdyFac` need two entries each, and only as many
// are set as boundary faces are met.
int Geo_GetEdgeShell3d(int a, int b, int germ, int64_t stamp, const int32_t* tets, const int32_t* neigh,
                       int64_t* marks, int capacity, int32_t* shell, int32_t* ledges, int32_t* bdyTet,
                       int32_t* bdyFac) {
  if (shell == nullptr || ledges == nullptr || bdyTet == nullptr || bdyFac == nullptr) {
    std::fprintf(stderr, "  ## ERROR Geo_GetEdgeShell3d: shell and position arrays are not provided !!!!\n");
    return Geo_WalkError;
  }
  if (capacity < 4) {
    std::fprintf(stderr, "  ## ERROR Geo_GetEdgeShell3d: initial shell array size must be greater than 4 !!!!\n");
    return Geo_WalkError;
  }
  if (germ < 1) {
    std::fprintf(stderr, "  ## ERROR Geo_GetEdgeShell3d: edge germ is not privided !!!!\n");
    return Geo_WalkError;
  }
  const int e0 = local_edge(tets, germ, a, b);
  if (e0 < 0) {
    edge_message("the germ does not contain the edge", "germ", a, b, germ, tets);
    return Geo_WalkError;
  }
  shell[0] = germ;
  ledges[0] = e0;
  marks[germ] = stamp;
  int found = 1, nbdy = 0;
  for (int taken = 0; taken < found;) {
    const int t = shell[taken], le = ledges[taken];
    ++taken;
    for (int s = 0; s < 2; ++s) {
      const int f = e2f[2 * le + s];
      const int n = neigh[4 * std::int64_t(t) + f];
      // A negative neighbour is a boundary face stored as minus its number: -12 is reported as
      // face 12.
      if (n < 0) {
        // An open shell has two ends at most, so a third boundary face means the tables are
        // inconsistent.
        if (nbdy == 2) {
          std::fprintf(stderr, "  ## ERROR Geo_GetEdgeShell3d: wrong data base for edge [%lld %lld]!!!!\n",
                       (long long)a, (long long)b);
          reset_marks(marks, shell, found);
          return Geo_WalkError;
        }
        bdyTet[nbdy] = t;
        bdyFac[nbdy] = -n;
        ++nbdy;
        continue;
      }
      // A neighbour of 0 ends the walk on that side without being recorded as boundary. In a
      // closed shell the mark stops the two directions where they meet.
      if (n == 0 || marks[n] == stamp) continue;
      const int ln = local_edge(tets, n, a, b);
      if (ln < 0) {
        edge_message("a valid neighbor does not contain the shell edge", "valid neighbor", a, b, n, tets);
        reset_marks(marks, shell, found);
        return Geo_WalkError;
      }
      marks[n] = stamp;
      shell[found] = n;
      ledges[found] = ln;
      ++found;
    }
    // Each expansion adds at most two tetrahedra; with capacity 64 the largest shell returned has
    // 61.
    if (taken >= capacity || found + 2 >= capacity) {
      reset_marks(marks, shell, found);
      return 0;
    }
  }
  // The sign tells whether a boundary face was met: five tetrahedra give -5 with one and 5
  // without.
  return nbdy > 0 ? -found : found;
}

int Geo_GetEdgeShellDynamic3d(int a, int b, int germ, int64_t stamp, const int32_t* tets, const int32_t* neigh,
                              int64_t* marks, int* capacity, int32_t** shell, int32_t** ledges, int32_t* bdyTet,
                              int32_t* bdyFac) {
  for (;;) {
    const int n = Geo_GetEdgeShell3d(a, b, germ, stamp, tets, neigh, marks, *capacity, *shell, *ledges, bdyTet, bdyFac);
    // Negative counts of open shells leave here too; only 0 asks for longer lists.
    if (n != 0) return n;
    if (!grow_lists("Geo_GetEdgeShellDynamic3d", "shell", capacity, shell, ledges)) return Geo_WalkError;
  }
}

// Filters a ball already at hand, without neighbours or marks. The shell is complete only if the
// ball is the full one of a or b. It keeps the ball's order, and here 0 means that no tetrahedron
// holds the edge, not that the lists are short; boundary faces are not reported.
int Geo_GetEdgeShellFromBall3d(const int32_t* tets, int a, int b, int nball, const int32_t* ball, int capacity,
                               int32_t* shell, int32_t* ledges) {
  if (capacity < nball) {
    std::fprintf(stderr,
                 "  ## ERROR Geo_GetEdgeShellFromBall3d: the shell size %lld should be at least of the same of the "
                 "given ball %lld !!!",
                 (long long)capacity, (long long)nball);
    return Geo_WalkError;
  }
  int n = 0;
  for (int i = 0; i < nball; ++i) {
    const int le = local_edge(tets, ball[i], a, b);
    if (le < 0) continue;
    shell[n] = ball[i];
    ledges[n] = le;
    ++n;
  }
  return n;
}
