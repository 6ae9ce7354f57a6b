// The kernel's view of a freshly read mesh: linking of tetrahedra and boundary triangles, checks of
// the input, internal surfaces and surface components, boundary edges and point germs.
//
// Arrays are caller-owned 1-based column views (`intmat`, `esuel`, `bface`, `fsufa` have 4 entries
// per entity); nothing here allocates except the reading-chain driver `link_fresh_mesh`. Numbers
// given in the arguments are checked against the capacities they index: bad input ends the run
// through the invalid-data exit (code 14) rather than writing out of bounds.
#pragma once
#include "support/cols.hpp"

#include <functional>
#include <vector>

// How the input file numbers what its reader renumbered: the mesh record's lpoin (file vertex ->
// run vertex) and leold (run tetrahedron -> file line). The checks of the reading stage name
// vertices and tetrahedra through it, so that a user finds them in the file; a check given none
// (every check once the adaptation has changed the mesh) keeps the run's numbers. The reader keeps
// no file numbering of the triangles (repeated ones are dropped, the others sorted): with a file
// numbering a triangle is named by its vertices.
struct FileNumbering {
  const int* lpoin = nullptr;  // file vertex v -> its number in the run (npoin entries)
  int npoin = 0;
  const int* leold = nullptr;  // tetrahedron of the run -> its line in the file (nelem entries)
  int nelem = 0;
  bool known() const { return lpoin != nullptr || leold != nullptr; }
  // The file's numbers of the run's vertices v[0..n-1] (n <= 8), in place, in one pass over lpoin;
  // a vertex the file does not number keeps its own. A message costs one pass: no inverse is kept.
  void vertices(int* v, int n) const;
  int vertex(int v) const {
    vertices(&v, 1);
    return v;
  }
  int tet(int t) const { return leold != nullptr && t >= 1 && t <= nelem ? leold[t - 1] : t; }
};

// ---------------------------------------------------------------------------------------------
// Face linking and element neighbours
// ---------------------------------------------------------------------------------------------

// Tetrahedron neighbours from a face hash keyed by the vertex sum. head: mhead entries (at least
// 3 * number of vertices); link: mlink entries (at least 4 * nelem). esuel gets the neighbour across
// each face or 0; nfree = number of faces left at 0.
void invois_(int mhead, int nelem, int mlink, Cols<const int> intmat, Cols<int> esuel, Vec1<int> head,
             Vec1<int> link, int& nfree);

// Boundary triangles to tetrahedra: writes -f into esuel, the owner into bface(4, f), the second
// tetrahedron of an internal triangle into fsufa(4, f) (the lower-numbered one), and turns a triangle
// bounding one tetrahedron so that it faces out. link: mlink entries (at least nface). A missing
// boundary triangle is named in the file's numbering when `file` is given. `threads` above 1: the
// faces are looked up among the triangles on that many threads of a pool (from 20,000 tetrahedra a
// thread), then taken in order as with one thread (the same links, counts and messages).
void tetofa_(int mhead, int nelem, int nface, int mlink, Cols<const int> intmat, Cols<int> esuel,
             Cols<int> bface, Cols<int> fsufa, Vec1<int> head, Vec1<int> link, int& nmiss, int& nreor,
             int& nint, int& nunat, const FileNumbering* file = nullptr, int threads = 1);

// Drops the triangles whose owner is 0, keeping the order of the others; map(f) = new number of f
// (0 for a dropped one); the negative entries of esuel are renumbered.
void cmpdisface_(int& nface, int nelem, Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, Vec1<int> map,
                 Cols<int> esuel);

// Triangle neighbours across edges (no non-manifold chains): fsufa(k, f) = the triangle across
// edge k or 0. head: mhead entries (at least 2 * number of vertices); link: mlink entries (at least
// 3 * nface). nopen = number of sides left at 0.
void invoif_(int mhead, int mlink, int nface, Cols<const int> bface, Cols<int> fsufa, Vec1<int> head,
             Vec1<int> link, int& nopen);

// 1 when face k1 of ie1 and face k2 of ie2 have the same three vertices, else 0.
int cmpfac_(Cols<const int> intmat, int k1, int ie1, int k2, int ie2);
// Smallest of entries 2..4 of rec when kind is 1, else entry 1.
int famin_(int kind, const int* rec);
// Lists the faces of the hash chain starting at face code `code`.
void declink_(int code, Vec1<const int> link, Cols<const int> intmat);
// Prints what the data base knows of vertex ip.
void prtvinfo_(int ip, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> bconr);

// Step "link the tetrahedra and their triangles" of every mesh reader: invois_ then tetofa_ on work
// arrays of its own, with the reader's messages; a missing boundary triangle ends the run with
// code 8; unattached triangles are squeezed out through cmpdisface_ (map in lface, one per triangle).
struct LinkCounts {
  int nfree = 0, nmiss = 0, nreor = 0, nint = 0, nunat = 0;
};
// A face that three tetrahedra share (the third one overlaps the pair) ends the run with code 8
// after a line naming the face and the three tetrahedra. Messages name vertices and tetrahedra in
// the file's numbering when `file` is given. `threads` above 1: invois_ runs on that many threads
// of a pool, each on its own range of hash buckets (the links are the same).
void link_fresh_mesh(int npoin, int nelem, int& nface, Cols<const int> intmat, Cols<int> esuel,
                     Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, Vec1<int> lface, int verbosity,
                     LinkCounts& counts, const FileNumbering* file = nullptr, int threads = 1);

// ---------------------------------------------------------------------------------------------
// Orientation and topology checks
// ---------------------------------------------------------------------------------------------

// Measures every tetrahedron: vol(e) = |D| with D = 6 times its signed volume (0 for a deleted one);
// a tetrahedron whose D is not positive, with a sign beyond the rounding-error bound, counts as bad
// and with ireor = 1 gets its vertices 3 and 4 exchanged. Vertex numbers must lie in 1..npoin.
void chktetori_(int npoin, int nelem, Cols<const double> coord, Cols<int> intmat, Vec1<double> vol, int ireor,
                int& nreor, int& nbad);
// The same test for one tetrahedron: D and iunc = 1 when |D| lies below the bound.
void chkvoltet_(Cols<const double> coord, int a, int b, int c, int d, double& det, int& iunc);
// Same vertex set (isame) and same cyclic order of t2 relative to t1 (iori).
void chkfa2_(const int* t1, const int* t2, int& isame, int& iori);

// The per-element checks that checktopo_ runs. `neighbours` checks the links of one tetrahedron
// (default: the consistency check below); `surface_edges` checks one live triangle against the
// global edge table (skipped when empty). Each sets its flag to 1 on failure.
struct TopoChecks {
  std::function<void(int ie, int& ierr)> neighbours;
  std::function<void(int f, int& ierr)> surface_edges;
  int threads = 1;  // the threads of the links' first look, without `neighbours`
};
// Messages in the file's numbering when `file` is given.
void checktopo_(const TopoChecks& checks, int nface, int nelem, Vec1<const int> lpoib, Cols<const int> bface,
                Cols<const int> fsufa, Cols<const int> intmat, Cols<const int> esuel, int& ierr,
                const FileNumbering* file = nullptr);

// Consistency of the links of tetrahedron ie: a neighbour must hold ie across the same face, a
// triangle -f must be live, have the face's vertices and name ie as owner or second tetrahedron.
// Prints the failures with the caller's name (the tetrahedron and its neighbours in the file's
// numbering when `file` is given) and sets ierr to 1; does not end the run.
void check_tet_links(const char* caller, int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel,
                     Cols<const int> bface, Cols<const int> fsufa, int ie, int& ierr,
                     const FileNumbering* file = nullptr);

// Whether check_tet_links finds every live tetrahedron 1..nelem sound, printing nothing: callers
// run the per-tetrahedron check, which reports, only when it does not. `threads` above 1: looked
// at on that many threads of a pool.
bool all_tet_links_hold(int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                        Cols<const int> fsufa, int threads = 1);

// Step "orient the tetrahedra" of every mesh reader: chktetori_ with the reader's warning on
// tetrahedra of non-positive volume and, with `reorient` ("-orient-vol"), the count turned over.
// A mesh whose tetrahedra are all negative (the opposite orientation convention) is turned over as
// a whole after the warning, with the same count line. vol receives |6V| per tetrahedron. Returns
// the bad count (0 when the mesh was turned over as a whole). With `threads` above 1 a large mesh
// is measured on that many threads, with the same result; its vertex numbers must then be valid,
// as every reader has checked them by then.
int orient_fresh_mesh(int npoin, int nelem, Cols<const double> coord, Cols<int> intmat, Vec1<double> vol,
                      bool reorient, int threads = 1);
// Last step of every mesh reader: checktopo_; a failure ends the run with code 8 after the reader's line.
void check_fresh_mesh(const TopoChecks& checks, int nface, int nelem, Vec1<const int> lpoib, Cols<const int> bface,
                      Cols<const int> fsufa, Cols<const int> intmat, Cols<const int> esuel,
                      const FileNumbering* file = nullptr);

// ---------------------------------------------------------------------------------------------
// Internal faces and surface components
// ---------------------------------------------------------------------------------------------

inline constexpr int MCOMP = 100000;

// Surface components and their orientation: ledge(f) = component of f, ccomp(1..2, c) = (c, seed);
// every triangle reached is turned to agree with its component's seed; nturn = triangles turned;
// iflag = 1 when more than mcomp components were found.
void chkdomorie_(int nface, Cols<int> bface, Cols<int> fsufa, Vec1<const int> lfasu, int mstack, Vec1<int> stack,
                 int nsurf, Vec1<const int> tagsurf, int mcomp, int& ncomp, Cols<int> ccomp, Vec1<int> ledge,
                 int& nturn, int& iflag);
// One component of chkdomorie_ from a given seed and component number; returns the turned count.
void chkfaorien_(int iseed, int icomp, int nface, Cols<int> bface, Cols<int> fsufa, int mstack, Vec1<int> stack,
                 Vec1<int> ledge, int& nturn);

// Curved-surface forms: the turn of a triangle also turns its (degree + 2)(degree + 1)/2 - 3 curved
// nodes (nodes(., f)) through `flip` (degree, local edge whose vertices were exchanged, nodes out,
// nodes in); edges typed 2 (multi-connected) in the global edge table are not crossed.
using HoNodeFlip = std::function<void(int degree, int iedge, int* nodes_out, const int* nodes_in)>;
void chkdomorieho_(int degree, Cols<int> nodes, const std::function<int(int, int)>& edge_type, const HoNodeFlip& flip,
                   int nface, Cols<int> bface, Cols<int> fsufa, Vec1<const int> lfasu, int mstack, Vec1<int> stack,
                   int nsurf, Vec1<const int> tagsurf, int mcomp, int& ncomp, Cols<int> ccomp, Vec1<int> ledge,
                   int& nturn, int& iflag);
void chkfaorienho_(int degree, Cols<int> nodes, const std::function<int(int, int)>& edge_type, const HoNodeFlip& flip,
                   int iseed, int icomp, int nface, Cols<int> bface, Cols<int> fsufa, int mstack, Vec1<int> stack,
                   Vec1<int> ledge, int& nturn);

// Internal-surface triangles of the range ifirst..ilast: bface(4, f) must be the tetrahedron the
// triangle faces out of and fsufa(4, f) the one it faces into; swapped pairs are put right.
// Messages in the file's numbering when `file` is given (the check of the reading stage).
void chkitface_(int ifirst, int ilast, Cols<int> bface, Cols<int> fsufa, int nelem, Cols<const int> intmat,
                Cols<const int> esuel, int& ierr, const FileNumbering* file = nullptr);
void chkitfacelst_(int nlist, Vec1<const int> list, Cols<int> bface, Cols<int> fsufa, int nelem,
                   Cols<const int> intmat, Cols<const int> esuel, int& ierr);

// Type of edge (i1 < i2) in the global edge table, 0 when absent or untyped.
using EdgeTypeLookup = std::function<int(int i1, int i2)>;

// Surface patches: triangles joined across manifold edges of the same reference that are not typed
// edges of the global edge table. ierr 0, 1 (stack full) or 2 (more than mcomp components).
void subdomsrf_(const EdgeTypeLookup& edge_type, int nface, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, int mstack, Vec1<int> stack, int& ncall, int mcomp, int& ncomp,
                Cols<int> comp, Vec1<int> lcomp, int& ierr);
// The same against a caller's edge table (crosses an edge only when it is absent), ignoring references.
void hshdomsrf_(const std::function<bool(int i1, int i2)>& in_table, int nface, Cols<const int> bface,
                Cols<const int> fsufa, int mstack, Vec1<int> stack, int& ncall, int mcomp, int& ncomp,
                Cols<int> comp, Vec1<int> lcomp, int& ierr);
void rdgdomsrf_();
// Volume components across tetrahedron neighbours (triangles stop the flood).
void subdomvol_(int nelem, Cols<const int> intmat, Cols<const int> esuel, int mstack, Vec1<int> stack, int mcomp,
                int& ncomp, Cols<int> comp, Vec1<int> lcomp, int& ierr);
// Removes the internal triangles between two tetrahedra of the same domain and links the two.
void remintfac_(int nface, Cols<int> bface, Cols<const int> fsufa, int nelem, Cols<int> esuel,
                Vec1<const int> coltet, int& ierr);

// Triangle neighbours across edges with non-manifold chains, built by the driver's surface topology
// builder (vardoa_TopoSurf2) over the live triangles: fsufa(k, f) = the triangle across a manifold
// edge, 0 on an open edge, -g on an edge of more than two triangles (g the next triangle of the
// cyclic list). Returns the open and the multi-connected edges as vertex pairs (i1 < i2). A vertex
// outside 1..npoin is bad input; a hash that cannot be made ends the run with code 5.
void link_surface_edges(int npoin, int nface, Cols<const int> bface, Cols<int> fsufa, std::vector<int>& open_edges,
                        std::vector<int>& multi_edges);

// The surface step of the reading chain: edge links, typed open (1) and multi-connected (2) edges,
// components and their orientation, internal surfaces. `set_edge_type` records an edge in the
// global edge table (type set, or edge added with reference 0). result = open edges,
// multi-connected edges, triangles turned. Returns 1.
struct SurfaceTopo {
  int npoin = 0, nface = 0, nelem = 0;
  Cols<int> bface, fsufa;
  Vec1<const int> lfasu;
  Cols<const int> intmat, esuel;
  Vec1<int> ledge;  // component of each triangle (out)
  Vec1<int> lface;  // per-triangle work array, cleared
  int* nlface = nullptr;
  int nsurf = 0;
  Vec1<const int> tagsurf;
  Cols<int> ccomp;  // 2 x MCOMP
  int ncomp = 0;
  int verbosity = 1;
  bool subdomain = false;  // a subdomain of a domain split: no orientation pass
  std::function<void(int i1, int i2, int type)> set_edge_type;
  const FileNumbering* file = nullptr;  // the file's numbering for the messages, when it holds
};
int zub_toposurf(SurfaceTopo& mesh, int result[3]);
// The same for a curved surface of the given degree (orientation through chkdomorieho_).
int zub_toposurfho(SurfaceTopo& mesh, int degree, Cols<int> nodes, const EdgeTypeLookup& edge_type,
                   const HoNodeFlip& flip, int result[3]);

// ---------------------------------------------------------------------------------------------
// Point germs: each vertex gets the highest-numbered taken element that contains it
// ---------------------------------------------------------------------------------------------

// Every live tetrahedron (vertices in 1..npoin).
void setbase_(int npoin, int nelem, Cols<const int> intmat, Vec1<int> base);
// The listed tetrahedra whose first vertex is positive.
void setbaseesup_(int npoin, Cols<const int> intmat, int nlist, Vec1<const int> list, Vec1<int> base);
// The boundary triangles (-f in esuel) of the listed tetrahedra, into a per-vertex germ-face array.
void setbaseesupfr_(int npoin, Cols<const int> bface, Cols<const int> intmat, Cols<const int> esuel, int nlist,
                    Vec1<const int> list, Vec1<int> fbase);
// Live tetrahedra whose domain is not flagged 2, and their boundary triangles into a germ-face array
// indexed by boundary point.
void blsetbase_(int npoin, Vec1<const int> domflag, int nelem, Cols<const int> intmat, Cols<const int> esuel,
                Vec1<const int> coltet, Cols<const int> bface, Vec1<const int> lpoib, Vec1<int> base,
                Vec1<int> fbase);
// Every live triangle, into a per-vertex germ-face array cleared over nclear entries first.
void setbasefr_(int nclear, int nface, Cols<const int> bface, Vec1<int> fbase);
// Every live triangle, into a germ-face array indexed by boundary point (nclear entries cleared).
void setfbase_(int nclear, int nface, Vec1<const int> lpoib, Cols<const int> bface, Vec1<int> fbase);
// Every live element of a generic array of nvert vertices per element (nclear entries cleared).
void setbasesurf_(int nvert, int nclear, int nelem, Cols<const int> elems, Vec1<int> germ);

// ---------------------------------------------------------------------------------------------
// Boundary and reference edges of a surface
// ---------------------------------------------------------------------------------------------
// Edge list: 4 integers per edge (i1 < i2, 0, 0); one reference per edge; a chained hash of
// nbucket heads, heads[1 + (i1 + i2) mod nbucket], and link items of 2 integers (edge, next item).
// A full edge list or link list ends the run after its messages (internal error exit).

void chkopen_(int nface, Cols<const int> fsufa, int& count);
void cntlin_(int nface, Cols<const int> fsufa, Vec1<const int> lfasu, int& count);
void addinpedg_(int ninp, Cols<const int> inpedges, int medge, int& nedge, Cols<int> edges, Vec1<int> edgeref,
                int nbucket, int mlink, int& nlink, Vec1<int> heads, Cols<int> links);
void addrefedg_(int nface, int medge, int& nedge, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, Cols<int> edges, Vec1<int> edgeref, int nbucket, int mlink, int& nlink,
                Vec1<int> heads, Cols<int> links);
// Per-vertex runs of the edges: the edges of vertex v are flat(start(v) .. start(v) + n - 1) with
// n = bconi(6, lpoib(v)); flat holds mflat entries (at least 2 * nedge).
void setlp2edge_(int npoin, int nbpoi, int nedge, Vec1<const int> lpoib, Cols<int> bconi, Cols<const int> edges,
                 int mflat, Vec1<int> start, Vec1<int> flat);
int fndbdryedg_(int key, int i1, int i2, Cols<const int> edges, int nbucket, Vec1<const int> heads,
                Cols<const int> links);
void addbdryedg_(int key, int iedge, int nbucket, int mlink, int& nlink, Vec1<int> heads, Cols<int> links);
