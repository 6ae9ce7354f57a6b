// Subdomain file pairs of the domain split and the gathering of pieces by global vertex ids.
//
// A piece d under a base name is a pair of binary GMF files "<base>.<d>.meshb" / "<base>.<d>.solb"
// in one vertex order: the i-th vertex line and the i-th metric line are local vertex i. A vertex
// reference is the vertex's global id (0: none); every triangle whose reference is at or above the
// interface reference is a face between pieces, written by both pieces with opposite orientations.
// The gather glues pieces back by their ids: a face two listed pieces carry disappears, a face only
// one carries stays with its reference and the ids of its vertices.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/cols.hpp"

struct msh;

// The file names of piece d under `base`.
std::string dzp_meshname(std::string_view base, int d);
std::string dzp_solname(std::string_view base, int d);

// What a piece carries beyond its elements, in the numbering of the mesh being cut: the lines
// that lie inside one surface (a seam, a ridge of one reference: two vertices from 1, the line
// reference), which the triangles' references do not give back, and the required vertices; and
// the positions of the input's corners (sorted), which keep their place through every pass.
struct PieceFeatures {
  std::vector<std::array<int, 3>> lines;
  std::vector<int> required;
  std::vector<std::array<double, 3>> corners;
  bool empty() const { return lines.empty() && required.empty() && corners.empty(); }
};

// The triangles of the user's surfaces that lie between two tetrahedra (a surface between two
// materials, or one inside a domain) and that a split left between two pieces. No worker may
// remesh such a triangle from one side alone: both pieces hold it as a face between pieces (frozen
// in their workers, its tetrahedra left to a later pass like those of any cut), and a gather that
// joins its two sides writes it back as the surface's triangle with the surface's reference. A
// triangle is known by the global ids of its three vertices (sorted), which a frozen face keeps.
struct HeldFaces {
  using Key = std::array<int, 3>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::size_t(std::uint64_t(unsigned(k[0])) * 0x9e3779b97f4a7c15ULL ^
                         std::uint64_t(unsigned(k[1])) * 0xc2b2ae3d27d4eb4fULL ^ std::uint64_t(unsigned(k[2])));
    }
  };
  std::unordered_map<Key, int, KeyHash> refs;  // the surface reference of each
  // The feature lines along their sides (the ridges and lines that the pieces, which hold the
  // faces frozen, do not list): the line reference by the global ids of the two ends (smaller
  // first), given back by the gather that writes a face of the side again.
  std::map<std::pair<int, int>, int> lines;
  static Key key(int a, int b, int c);
  // The surface reference of the triangle of global ids a, b, c (any order); 0 when not held.
  int find(int a, int b, int c) const;
};

// The positions of the corners of a mesh record (its boundary points of a corner type), sorted.
std::vector<std::array<double, 3>> dzp_recordcorners(const msh& m);

// The features of a mesh record: the feature edges of its edge table with a non-zero line
// reference that are sides of live triangles and whose triangles below `realBelow` (the surfaces
// of the user's mesh, not the faces between pieces) are of one reference, and the boundary points
// of a required type. The feature edges without a line reference (the ridges the reading found by
// angle) are listed with the reference `unnamed` when it is not 0, else left out.
PieceFeatures dzp_recordfeatures(const msh& m, int realBelow, int unnamed = 0);

// Writes one pair per distinct value of `coltet` (increasing), the tetrahedra grouped by piece.
// Vertices of faces between pieces that have no id get the next ids of `gidcount` (the counter is
// left at the last id given); an id already given is kept. A triangle of an internal surface is
// written once per piece that holds one of its tetrahedra, and its vertices get ids when its two
// tetrahedra lie in different pieces. `stamp` and `pmark` are the caller's mark counter and marks
// (raised three times per piece), `lpoin` receives local numbers. Each tetrahedron is written with
// its domain reference `tetref[t - 1]` (0-based), or with its piece number when `tetref` is null.
// With `verbose` 1 prints one line per piece on standard error. The ids are given piece after
// piece; the pairs are then written on `threads` threads of a pool, up to 16 pairs at a time, each
// group appearing whole under its names or not at all. With `features`, a piece's mesh file also
// lists as "Edges" the feature lines that are sides of the triangles it writes, as
// "RequiredVertices" its required vertices and as "Corners" its vertices at a corner's position.
// With `held`, a triangle of an internal surface whose two tetrahedra lie in different pieces is
// written in both as a face between pieces (reference `itfref`, oriented out of each piece) and
// entered in `held` with its surface reference; without, it is written in both pieces as the
// surface's triangle.
// Returns false after the line naming a file that could not be created or written (its group and
// the later pieces are not written).
bool gmfwrtmshsplit_(int verbose, msh* mesh, std::string_view base, int& gidcount, int itfref, int ndim, int npoin,
                     int nelem, int nface, Cols<const double> coord, Vec1<const int> lpoib, Vec1<int> colpoi,
                     Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> coltet,
                     Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int& stamp, Vec1<int> pmark,
                     Vec1<int> lpoin, int nbpoi, Cols<const int> bconi, Cols<const double> bconr,
                     const int* tetref = nullptr, int threads = 1, const PieceFeatures* features = nullptr,
                     HeldFaces* held = nullptr);

// An empty pair for piece d (no keyword); false after the line naming the file not created.
bool gmfresetdom_(std::string_view base, int d);

// The interface-face table of a gather: records (three node numbers, matched flag, next record)
// numbered from 1, chained from buckets of the node sum.
struct ItfFaces {
  struct Rec {
    int a, b, c, matched, next;
  };
  int mask = 0;
  std::vector<int> heads;
  std::vector<Rec> recs{Rec{0, 0, 0, 0, 0}};  // record 0 unused
  explicit ItfFaces(int expected);
  int count() const { return int(recs.size()) - 1; }
};
// Inserts the face (a, b, c), or marks the stored face of the same three nodes (any order) as
// matched; returns its record number.
int add_itf(ItfFaces& t, int a, int b, int c);
// The record of the face (a, b, c), 0 when absent.
int find_itf(const ItfFaces& t, int a, int b, int c);

// The references of the input's lines between surfaces, by the surface references of the
// triangles at their edges (increasing, each as often as it is met: two surfaces, or three and more
// where a surface between materials meets the boundary). A set met along lines of one reference
// gives it (`bySet`); a set met along lines of several (the two arcs of one circle, joined end to
// end) keeps the input's edges of each (`several`: their ends and references), by which each line
// of the output between its corners takes the reference of the input's line it lies on.
struct SurfaceLineRefs {
  struct Edge {
    std::array<double, 3> a{}, b{};
    int ref = 0;
    bool operator==(const Edge&) const = default;
  };
  std::map<std::vector<int>, int> bySet;
  std::map<std::vector<int>, std::vector<Edge>> several;
  bool operator==(const SurfaceLineRefs&) const = default;
};

// The line references of a mesh's edges (rows of `edges`: two vertices from 1, a reference) by the
// surface references of the `nface` triangles (rows of 3 vertices, references `lfasu`) at each; an
// edge between two triangles of one reference gives none. The edges of a set whose edges carry
// different references are kept with the positions `coord` (ld 3) of their ends.
SurfaceLineRefs dzp_surfacelinerefs(int nedge, const int* edges, int nface, Cols<const int> bface,
                                    Vec1<const int> lfasu, Cols<const double> coord);

// A piece's vertices and tetrahedra as its file holds them, and its metric (file order) when
// read, which a gather takes in place of reading them again.
struct PieceBlocks {
  std::vector<double> xyz;  // 3 per vertex
  std::vector<int> ref;     // per vertex: its global id (0 for none)
  std::vector<int> tets;    // 5 per tetrahedron: 4 vertices from 1, the reference
  std::vector<double> met;  // 6 per vertex, or none (the gather reads the file's)
};
// A piece a gather takes in part: the tetrahedra flagged in `tets` (one flag per tetrahedron, in
// file order) are the ones taken when `take` is set, the ones left out otherwise. The vertices that
// only left-out tetrahedra use and the triangles that are faces of left-out tetrahedra are left out
// with them. `ids` gives vertices (from 1, file order) the global ids of a cut made since the
// piece was written, by which the gather joins them to the pieces on its other side. The faces
// between the tetrahedra taken and those left out become triangles of reference `cut`, oriented
// out of the tetrahedra taken: a part taken is closed with them (`cut` 0, a surface of the part),
// and at or above the interface reference they are faces between pieces, joined to the pieces
// that hold what was left out (a triangle of the piece on such a face gives way to it). `blocks`
// (when not null) are the piece's own.
struct PiecePart {
  std::vector<char> tets;
  bool take = false;
  std::vector<std::pair<int, int>> ids;
  int cut = 0;
  const PieceBlocks* blocks = nullptr;
};
using PieceParts = std::map<int, PiecePart>;  // by piece number

// Merges the pieces of `base` numbered `list` into "<out>.meshb" / "<out>.solb". Every triangle at
// or above `itfref` is an interface face; a tetrahedron keeps the reference its piece gives it (the
// user's domain, carried through every pass). A merge that leaves no interface face is a whole
// mesh: it gets the edges of the lines where its surfaces meet and the corners of those lines (a
// vertex where one line ends, or where other than two line edges meet), as the serial run writes
// its ridges, lines and corners; a line between two surfaces of a pair in `lineRefs` takes the
// reference given there (of a pair met along several lines, each stretch between corners that of
// the input's line nearest to its middle edge), any other a number above them all; the lines the pieces list (those
// inside one surface) are added to them, the vertices at a position of `corners` (sorted) are
// corners with theirs, and the pieces' required vertices are written once each.
// Returns false, with a line naming the file, when a listed piece is missing or unreadable or an
// output file cannot be written; nothing it wrote is then left under the output name (while the
// outputs are staged, an older pair under it stays as it was); `pieceUnread`, when given, then
// tells whether the file at fault was a piece rather than an output. A face between pieces that
// two listed pieces carry and that `held` names is written once, as its surface's triangle.
// The lines the pieces list with the reference `unnamed` (when not 0) are written without one,
// as the serial run writes the ridges it finds by angle. The pieces `parts` names are taken in
// part.
bool gmfwrtmshgather_(std::string_view base, std::string_view out, int n, const int* list, int gidcount, int itfref,
                      const SurfaceLineRefs* lineRefs = nullptr,
                      const std::vector<std::array<double, 3>>* corners = nullptr, bool* pieceUnread = nullptr,
                      const HeldFaces* held = nullptr, int unnamed = 0, const PieceParts* parts = nullptr);

// The same merge into the mesh record: vertices with their references in `colpoi`, metrics in
// `usrmet1` (kernel order), triangles (fourth word 0) with their references in `lfasu`, tetrahedra
// with the references their pieces give them in `coltet`; capacities exactly the merged counts (0 without a
// vertex), with cleared work arrays `vedge` (per tetrahedron), `pmark` and `lpoin` (per vertex).
// The vertices come in Hilbert order. Then the tetrahedra and the triangles are sorted by their first vertex and linked
// (face neighbours, boundary triangles, surface adjacency). false, with the line naming the file,
// as for the gather (the record then holds nothing to use). The vertex order's codes and the links
// are computed on `threads` threads of a pool when above 1 (the result is the same). With
// `features`, the lines and required vertices the pieces list come back there in the record's
// numbering, each once.
// With `raw` the work stops once the elements are read: they stay in the pieces' order, unlinked
// (`esuel` and `fsufa` 0), for a caller that only measures them. With `numbered` the tetrahedra
// carry in `coltet`, in place of their references, their number in the order the pieces list
// them (the listed pieces in turn, each in file order, from 1), and every vertex keeps its global
// id, not only those on a face between pieces that stays; its surface adjacency (`fsufa`) is not
// built.
enum class GatherForm { partition, raw, numbered };
// The faces `held` names come back as for the gather to files; the pieces `parts` names are taken
// in part.
bool dzp_gather(std::string_view base, msh& mesh, int n, const int* list, int gidcount, int itfref, int threads = 1,
                PieceFeatures* features = nullptr, GatherForm form = GatherForm::partition,
                const HeldFaces* held = nullptr, const PieceParts* parts = nullptr);

// The vertex references (the global ids, 0 for none) of piece d of `base`, in its vertex order;
// false, with the line naming the file, when it cannot be read.
bool dzp_pieceids(std::string_view base, int d, std::vector<int>& ids);

// The same routine as gmfwrtmshsplit_, with the arguments of the hybrid elements (pyramids, prisms,
// hexahedra and quadrilaterals, a count and a list each), which it does not read: same pieces.
bool gmfwrtmshsplithyb_(int verbose, msh* mesh, std::string_view base, int& gidcount, int itfref, int ndim, int npoin,
                        int nelem, int nface, Cols<const double> coord, Vec1<const int> lpoib, Vec1<int> colpoi,
                        Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> coltet,
                        Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int npyr,
                        const int* pyrel, int npri, const int* priel, int nhex, const int* hexel, int nquad,
                        const int* quael, int& stamp, Vec1<int> pmark, Vec1<int> lpoin, int nbpoi,
                        Cols<const int> bconi, Cols<const double> bconr);

// Writes the gather's id table (entries 1..n-1: id, interface flag, coordinates) to "gid.txt".
void dump_gid(int n, const double* xyz, const int* entries);

// The number of ids gmfwrtmshsplit_ will give the mesh cut by `coltet`: vertices without id on a
// face between two pieces or on an internal-surface triangle between two pieces, each once.
// `pmark` is work (one per vertex, cleared here).
int dzp_countnewids(int npoin, int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel,
                    Vec1<const int> coltet, Cols<const int> bface, Vec1<const int> colpoi, Vec1<int> pmark);
