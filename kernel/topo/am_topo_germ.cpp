// Point germs and the boundary and reference edges of a surface.
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_local.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <utility>

using namespace topo_local;

namespace {

// The germ routines below call this on every corner of an element before they store any of them,
// so a bad number is reported before the element has written to the germ array.
void check_vertex(const char* routine, int v, int nmax, int e) {
  if (v < 1 || v > nmax) bad_input(routine, "INVALID VERTEX NUMBER IN ELEMENT ", e, v);
}

void clear(Vec1<int> a, int n) {
  for (int i = 1; i <= n; ++i) a[i] = 0;
}

// A germ is simply the last element stored for a point: each call overwrites what an earlier
// tetrahedron left at its four vertices.
void tet_germs(const char* routine, int npoin, Cols<const int> intmat, int ie, Vec1<int> base) {
  for (int k = 1; k <= 4; ++k) check_vertex(routine, intmat(k, ie), npoin, ie);
  for (int k = 1; k <= 4; ++k) base[intmat(k, ie)] = ie;
}

}  // namespace

// Nothing is cleared here, so a point of no live tetrahedron keeps its old entry. The loop
// ascends, so each other point ends with its highest-numbered live tetrahedron.
void setbase_(int npoin, int nelem, Cols<const int> intmat, Vec1<int> base) {
  for (int ie = 1; ie <= nelem; ++ie)
    if (intmat(1, ie) > 0) tet_germs("SETBASE", npoin, intmat, ie, base);
}

// List order decides which tetrahedron a shared point keeps. Entries below 1 are skipped, but
// there is no upper test, so the list must not name a column beyond intmat.
void setbaseesup_(int npoin, Cols<const int> intmat, int nlist, Vec1<const int> list, Vec1<int> base) {
  for (int i = 1; i <= nlist; ++i) {
    const int ie = list[i];
    if (ie >= 1 && intmat(1, ie) > 0) tet_germs("SETBASEESUP", npoin, intmat, ie, base);
  }
}

void setbaseesupfr_(int npoin, Cols<const int> bface, Cols<const int> intmat, Cols<const int> esuel, int nlist,
                    Vec1<const int> list, Vec1<int> fbase) {
  for (int i = 1; i <= nlist; ++i) {
    const int ie = list[i];
    if (ie < 1 || intmat(1, ie) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      // Triangles are stored negated among the neighbours: an entry of -7 gives triangle 7, while
      // a neighbour tetrahedron 12 gives -12 and is passed over, as is 0.
      const int f = -esuel(k, ie);
      if (f <= 0) continue;
      for (int j = 1; j <= 3; ++j) check_vertex("SETBASEESUPFR", bface(j, f), npoin, f);
      for (int j = 1; j <= 3; ++j) fbase[bface(j, f)] = f;
    }
  }
}

// The two germ arrays are indexed differently: base by vertex number, fbase by the boundary slot
// lpoib[v]. Neither is cleared, so points met only in skipped tetrahedra keep their former
// entries.
void blsetbase_(int npoin, Vec1<const int> domflag, int nelem, Cols<const int> intmat, Cols<const int> esuel,
                Vec1<const int> coltet, Cols<const int> bface, Vec1<const int> lpoib, Vec1<int> base,
                Vec1<int> fbase) {
  for (int ie = 1; ie <= nelem; ++ie) {
    if (intmat(1, ie) <= 0 || domflag[coltet[ie]] == 2) continue;
    for (int k = 1; k <= 4; ++k) {
      const int f = -esuel(k, ie);
      if (f <= 0) continue;
      for (int j = 1; j <= 3; ++j) {
        const int v = bface(j, f);
        check_vertex("BLSETBASE", v, npoin, f);
        if (lpoib[v] > 0) fbase[lpoib[v]] = f;
      }
    }
    tet_germs("BLSETBASE", npoin, intmat, ie, base);
  }
}

// nclear is both the length cleared and the largest vertex number accepted, so fbase needs an
// entry for every vertex, not just for boundary points.
void setbasefr_(int nclear, int nface, Cols<const int> bface, Vec1<int> fbase) {
  clear(fbase, nclear);
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int j = 1; j <= 3; ++j) check_vertex("SETBASEFR", bface(j, f), nclear, f);
    for (int j = 1; j <= 3; ++j) fbase[bface(j, f)] = f;
  }
}

// Unlike setbasefr_, the germs are held per boundary slot, so nclear bounds lpoib values here and
// not vertex numbers.
void setfbase_(int nclear, int nface, Vec1<const int> lpoib, Cols<const int> bface, Vec1<int> fbase) {
  clear(fbase, nclear);
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int ib = lpoib[bface(j, f)];
      if (ib < 1) continue;  // not a boundary point: no slot
      if (ib > nclear) bad_input("SETFBASE", "BOUNDARY POINT BEYOND THE GERM ARRAY ", f, ib);
      fbase[ib] = f;
    }
  }
}

void setbasesurf_(int nvert, int nclear, int nelem, Cols<const int> elems, Vec1<int> germ) {
  clear(germ, nclear);
  for (int e = 1; e <= nelem; ++e) {
    if (elems(1, e) <= 0) continue;
    for (int j = 1; j <= nvert; ++j) check_vertex("SETBASESURF", elems(j, e), nclear, e);
    for (int j = 1; j <= nvert; ++j) germ[elems(j, e)] = e;
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The sum is taken in long long so that two large vertex numbers cannot overflow. With 10 buckets,
// {5, 9} gives 14 % 10 + 1 = 5; {6, 8} lands there too, which is why a lookup must still compare
// both ends.
int bucket(int i1, int i2, int nbucket) { return 1 + int(((long long)i1 + i2) % nbucket); }

// Finds {i1, i2} (i1 < i2) in its chain: edge number or 0.
int find_edge(int i1, int i2, Cols<const int> edges, int nbucket, Vec1<const int> heads, Cols<const int> links) {
  // A link holds an edge number in row 1 and the next link in row 2, with 0 ending the chain. The
  // heads must therefore be zero before the first insertion.
  for (int l = heads[bucket(i1, i2, nbucket)]; l != 0; l = links(2, l)) {
    const int e = links(1, l);
    if (edges(1, e) == i1 && edges(2, e) == i2) return e;
  }
  return 0;
}

void push_link(int i1, int i2, int iedge, int nbucket, int mlink, int& nlink, Vec1<int> heads, Cols<int> links) {
  if (nlink + 1 > mlink) {
    kprint("  ## ERROR: ADDBDRYEDG: FULL HASH TAB ");
    plain_stop();
  }
  ++nlink;
  const int b = bucket(i1, i2, nbucket);
  links(1, nlink) = iedge;
  links(2, nlink) = heads[b];
  heads[b] = nlink;
}

// Adds {i1, i2} with its reference unless present.
void add_edge(const char* routine, int i1, int i2, int ref, int medge, int& nedge, Cols<int> edges,
              Vec1<int> edgeref, int nbucket, int mlink, int& nlink, Vec1<int> heads, Cols<int> links) {
  // find_edge compares the ends in one order only, so they are put in ascending order before both
  // the search and the store.
  if (i1 > i2) std::swap(i1, i2);
  // A repeated edge is dropped along with its reference: the first one stored wins. Input edges
  // added before addrefedg_ thus keep their references, since that routine passes 0.
  if (find_edge(i1, i2, edges, nbucket, heads, links) != 0) return;
  if (nedge + 1 > medge) {
    kprint("  ## ERROR: ", routine, ": INCREASE MEDGE ", medge);
    kprint("  RE-COMPILATION NEEDED ");
    plain_stop();
  }
  ++nedge;
  edges(1, nedge) = i1;
  edges(2, nedge) = i2;
  edges(3, nedge) = 0;
  edges(4, nedge) = 0;
  edgeref[nedge] = ref;
  push_link(i1, i2, nedge, nbucket, mlink, nlink, heads, links);
}

// The bucket number is a remainder by nbucket, so zero has to be caught before any hashing.
void check_buckets(const char* routine, int nbucket) {
  if (nbucket < 1) bad_input(routine, "INVALID NUMBER OF BUCKETS ", nbucket);
}

}  // namespace

void chkopen_(int nface, Cols<const int> fsufa, int& count) {
  count = 0;
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k)
      if (fsufa(k, f) <= 0) ++count;
}

void cntlin_(int nface, Cols<const int> fsufa, Vec1<const int> lfasu, int& count) {
  count = 0;
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // An edge between two references is seen from both triangles but counted from the lower one.
      // With f = 3 and g = 8 it counts at 3; at 8 the neighbour 3 is not greater. An open side has
      // one triangle and always counts.
      if (g <= 0 || (g > f && lfasu[g] != lfasu[f])) ++count;
    }
}

void addinpedg_(int ninp, Cols<const int> inpedges, int medge, int& nedge, Cols<int> edges, Vec1<int> edgeref,
                int nbucket, int mlink, int& nlink, Vec1<int> heads, Cols<int> links) {
  check_buckets("ADDINPEDG", nbucket);
  for (int i = 1; i <= ninp; ++i) {
    const int a = inpedges(1, i), b = inpedges(2, i);
    if (a < 1 || b < 1) bad_input("ADDINPEDG", "INVALID VERTEX NUMBER IN EDGE ", i, std::min(a, b));
    add_edge("ADDINPEDG", a, b, inpedges(3, i), medge, nedge, edges, edgeref, nbucket, mlink, nlink, heads, links);
  }
}

void addrefedg_(int nface, int medge, int& nedge, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, Cols<int> edges, Vec1<int> edgeref, int nbucket, int mlink, int& nlink,
                Vec1<int> heads, Cols<int> links) {
  check_buckets("ADDREFEDG", nbucket);
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // This is the same test as in cntlin_, so on the same tables that count is an upper limit on
      // the edges added here; those already in the table add nothing.
      if (!(g <= 0 || (g > f && lfasu[f] != lfasu[g]))) continue;
      const int a = bface(kTriEdge[k - 1][0], f), b = bface(kTriEdge[k - 1][1], f);
      if (a < 1 || b < 1) bad_input("ADDREFEDG", "INVALID VERTEX NUMBER IN TRIANGLE ", f, std::min(a, b));
      add_edge("ADDREFEDG", a, b, 0, medge, nedge, edges, edgeref, nbucket, mlink, nlink, heads, links);
    }
}

// Builds, for each vertex, the list of its edges packed in flat: count the ends, turn counts into
// starts, fill, then restore the starts. For edges {1, 2} and {2, 3}, the counts 1, 2, 1 give
// starts 1, 2, 4 and flat = 1, 1, 2, 2. Row 6 of bconi keeps the list lengths. Boundary points
// must have distinct slots in lpoib, as the counts are kept per slot.
void setlp2edge_(int npoin, int nbpoi, int nedge, Vec1<const int> lpoib, Cols<int> bconi, Cols<const int> edges,
                 int mflat, Vec1<int> start, Vec1<int> flat) {
  // With no points or no edges, start, flat and the counts in bconi are left as they were.
  if (npoin <= 0 || nedge <= 0) return;
  if ((long long)mflat < 2LL * nedge) bad_input("SETLP2EDGE", "EDGE LIST TOO SMALL ", mflat, 2LL * nedge);
  for (int ib = 1; ib <= nbpoi; ++ib) bconi(6, ib) = 0;
  auto point_of = [&](int v, int e) {
    if (v < 1 || v > npoin || lpoib[v] < 1 || lpoib[v] > nbpoi)
      bad_input("SETLP2EDGE", "EDGE END IS NOT A BOUNDARY POINT ", e, v);
    return lpoib[v];
  };
  for (int e = 1; e <= nedge; ++e) {
    bconi(6, point_of(edges(1, e), e)) += 1;
    bconi(6, point_of(edges(2, e), e)) += 1;
  }
  auto count = [&](int v) { return lpoib[v] > 0 ? bconi(6, lpoib[v]) : 0; };
  start[1] = 1;
  for (int v = 2; v <= npoin; ++v) start[v] = start[v - 1] + count(v - 1);
  for (int e = 1; e <= nedge; ++e) {
    const int a = edges(1, e), b = edges(2, e);
    // start[v] serves as the write position during the fill and ends just past the list of v; in
    // the example above it reads 2, 4, 5. Subtracting the counts afterwards brings back 1, 2, 4.
    flat[start[a]++] = e;
    flat[start[b]++] = e;
  }
  for (int v = 1; v <= npoin; ++v) start[v] -= count(v);
}

// Answers 1 or 0, not the edge number. The key must be the one given to addbdryedg_, since it
// alone selects the chain; the ends may come in either order.
int fndbdryedg_(int key, int i1, int i2, Cols<const int> edges, int nbucket, Vec1<const int> heads,
                Cols<const int> links) {
  if (nbucket < 1 || key < 0) return 0;
  for (int l = heads[1 + key % nbucket]; l != 0; l = links(2, l)) {
    const int e = links(1, l);
    if ((edges(1, e) == i1 && edges(2, e) == i2) || (edges(1, e) == i2 && edges(2, e) == i1)) return 1;
  }
  return 0;
}

// Only the edge number is linked, with no search for a duplicate. The ends are read from edges at
// lookup. A key equal to the sum of the ends reaches the same chain as bucket.
void addbdryedg_(int key, int iedge, int nbucket, int mlink, int& nlink, Vec1<int> heads, Cols<int> links) {
  check_buckets("ADDBDRYEDG", nbucket);
  if (key < 0) bad_input("ADDBDRYEDG", "INVALID KEY ", key);
  if (nlink + 1 > mlink) {
    kprint("  ## ERROR: ADDBDRYEDG: FULL HASH TAB ");
    plain_stop();
  }
  ++nlink;
  const int b = 1 + key % nbucket;
  links(1, nlink) = iedge;
  links(2, nlink) = heads[b];
  heads[b] = nlink;
}
