// Conversions of the mesh for a look or a hand-over: a quadratic (P2) surface mesh whose mid-edge
// nodes follow the surface normals, and a Gmsh file. Each returns true when its file was written
// through and closed, false after the "CANNOT CREATE FILE" or "CANNOT WRITE FILE" lines.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// out = t x (v x t) rescaled to the length of v (0 when t x (v x t) is 0); returns |t x (v x t)|.
double c_gettang(const double* v, const double* t, double* out);
// Whether surface i is flagged: flags(1) for i = 1, else flags(map(i - 1)); both from 1.
bool isPlaneSurface(int i, Vec1<const int> flags, Vec1<const int> map);

// TrianglesP2 over the closed surface: the surface vertices numbered in order of first use, then
// one node per edge shared by its two triangles, placed on the cubic through the end tangents when
// both ends are surface points (type 2, normals in bconr entries 3-5), else at the midpoint. An
// open edge keeps a node of its own. A neighbour that does not share the edge is reported and
// nothing is written.
bool gmfwrtp2_(std::string_view name, int ndimn, int npoin, int nface, Cols<const double> coord,
               Vec1<const int> lpoib, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int unused,
               Cols<const int> bconi, Cols<const double> bconr);
// Gmsh 2.0 ASCII: the name cut at ".mesh" and ended by ".msh" (unchanged without ".mesh"); every
// vertex, every tetrahedron (coltet) and every triangle (lfasu) as stored.
bool gmfwrtmshgeogmsh_(int unused, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                       Cols<const double> coord, int unused2, Cols<const int> intmat, int unused3, Cols<const int> bface,
                       int unused4, Vec1<const int> lfasu, int unused5, int unused6, int unused7, int unused8,
                       Vec1<const int> coltet);

// Kept parts of a boundary-layer mesh: renum gives each vertex its number in the part (0: not
// kept); kept vertices carry their old number as reference. Metrics are 6 kernel doubles per
// vertex, written in the file's order.
// Vertices, live Tetrahedra and every triangle renumbered; then "blmesh.part1.met.solb" (metric)
// and "blmesh.part1.solb" (the scalar) over the kept vertices.
bool gmfwrtblmshpart1_(std::string_view name, int ndimn, int npoin, int nkept, int nelem, int nface,
                       Cols<const double> coord, Vec1<const int> renum, Vec1<const double> scalar,
                       Cols<const int> intmat, int unused, Vec1<const int> tetrefs, Cols<const int> tris, int unused2,
                       Vec1<const int> trirefs, Cols<const double> met);
// The live tetrahedra above nelem0; the live triangles above nface0 or of a flagged reference, a
// reference e >= offset whose flag at e - offset is not 1 written as e - offset.
bool gmfwrtblmshpart12_(std::string_view name, int ndimn, int npoin, int nkept, int nelem, int nelem0, int nface,
                        int nface0, Cols<const double> coord, Vec1<const int> renum, Cols<const int> intmat,
                        int unused, Vec1<const int> tetrefs, Cols<const int> tris, int unused2,
                        Vec1<const int> trirefs, Vec1<const int> rflags, int offset);
// The listed vertices (old numbers in their new order), the flagged triangles renumbered, then
// "blmesh.part2.solb" with their metric.
bool gmfwrtblmshpart2_(std::string_view name, int ndimn, int npoin, int nkept, int nface, int unused,
                       Cols<const double> coord, Vec1<const int> renum, Vec1<const int> vlist, int unused2,
                       Cols<const int> tris, Vec1<const int> trirefs, Vec1<const int> tflags, Cols<const double> met);

// A local patch: every vertex; the live tetrahedra (reference 0) with their boundary faces, or
// without tetrahedra every triangle; the surface-boundary edges of all triangles (reference 0);
// Corners with the vertices above nold, those created since nold was taken.
bool gmfwrtmshloc_(std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface,
                   Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                   Cols<const int> fsufa, Vec1<const int> lfasu);
// The same over the live tetrahedra whose mask entry is 0 and their boundary faces.
bool gmfwrtmshloc2_(std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface,
                    Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> mask,
                    Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu);
// A compacted copy: the vertices of the live tetrahedra renumbered in increasing old order, the
// live tetrahedra and their boundary faces in new numbers, the surface-boundary edges of those
// faces, then Corners (type 0) and RequiredVertices (type 1) of the kept boundary points. Without
// tetrahedra: no vertex and every triangle in its old numbers.
bool gmfwrtmshtas_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                   Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi, int unused);

// The triangles within `nlevel` edge rings of triangle `start`, start first: their count in n
// (room for `cap`) and in `status` 0 or the collector's error code. The topology library above
// provides it: it registers its collector once (am_register_face_rings in kernel/topo).
using FaceRingsFn = void (*)(Cols<const int> bface, Cols<const int> fsufa, int start, int nlevel, int cap, int& n,
                             Vec1<int> list, int& status);
// Registers the collector gmfwrtdebugsurf_ calls (null unregisters).
void register_face_rings(FaceRingsFn fn);
// Every vertex, and every triangle with its first vertex set to 0 unless it lies within nlevel
// rings of `start`. Without a registered collector nothing is written and the writer says so.
bool gmfwrtdebugsurf_(int unused, std::string_view name, int ndimn, int npoin, int nface, Cols<const double> coord,
                      Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nlevel, int start);
