// Debug mesh writers of the kernel: surface and background patches, volume and edge meshes, local
// patches of the operators (balls, shells, cavities), and the step hooks.
//
// Every writer prints its header line, opens one GMF file (dimension 3; version 2 unless said
// otherwise), writes each keyword with the exact number of lines that follow it and closes the
// file before it returns. A file that cannot be created prints "  ## ERROR: CANNOT CREATE FILE "
// and a line naming it with the system's reason, a write that fails on the way (a full disk)
// "  ## WARNING: CANNOT WRITE FILE <name>: <reason>"; the writer then returns false (true when its
// file was written through) and its caller warns and goes on (gmf_debug_unwritten of
// meshio/am_inout.hpp). Names come as string views; the ending selects the binary or ASCII form.
//
// Patches are written without renumbering: all npoin vertices of the mesh first (reference 0),
// extra points after them (npoin + 1, ...), then the listed elements with their own vertex numbers.
// "abs" below: vertex numbers of listed elements are written as absolute values, so that elements
// the cavity operator marked by a negated vertex still show. Lists hold element numbers from 1.
// Triangle arrays hold the three vertices first (their leading dimension is the view's); tetrahedra
// four vertices; edges two vertices first.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// ---------------------------------------------------------------------------------------------
// Surface and background writers: Vertices npoin (reference 0) and Triangles nface with their
// reference, plus what each adds. Header "  % Output <name> Mesh ndimn=.., mpoin=..,  mface=..  ".
bool gmfwrtmshsurfref_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> refs);
// The triangles' 4th integer as their reference.
bool gmfwrtmshsurf_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                    Cols<const int> tris);
// As gmfwrtmshsurfref_ with `ivert` as the one corner.
bool gmfwrtmshsurfref2_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                        Cols<const int> tris, Vec1<const int> refs, int ivert);
// Only the listed triangles whose number and first vertex are positive, in list order.
bool gmfwrtmshfrosurf_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> refs, int nlist, Vec1<const int> list);
// Vertices with their references; the stamp is advanced and the vertices of every live triangle
// stamped; the normals (3 per vertex) of the stamped vertices as Normals / NormalAtVertices.
bool gmfwrtmshblsurfref_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                         Vec1<const int> vref, Cols<const double> vnor, int& stamp, Vec1<int> marks,
                         Cols<const int> tris, Vec1<const int> refs);
// Edges of two lists of (triangle, local edge 1..3) pairs (local edge k is opposite vertex k),
// list 1 with reference 1, list 2 with reference 2.
bool gmfwrtmshsurflen_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> refs, int n1, int n2, Cols<const int> pairs1,
                       Cols<const int> pairs2);
// TrianglesP2 in dimension ndim: `mid` holds three node numbers per triangle, those of the edges
// (1,2), (2,3), (3,1) in that order.
bool gmfwrtmshp2_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                  Cols<const int> tris, Cols<const int> mid, Vec1<const int> refs);
// The point p as vertex npoin + 1 (required); with ncor > 0 an edge from it to list[1] (reference
// 100); the listed vertices as Corners.
bool gmfwrtmshbak_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                   Cols<const int> tris, Vec1<const int> refs, const double* p, int ncor, Vec1<const int> list);
// As gmfwrtmshbak_ with Tetrahedra ntet (reference 0) after the triangles.
bool gmfwrtmshvbak_(std::string_view name, int ndim, int npoin, int nface, int ntet, Cols<const double> coord,
                    Cols<const int> tris, Vec1<const int> refs, Cols<const int> tets, const double* p, int ncor,
                    Vec1<const int> list);
// nedge edges with their references, the two points as vertices npoin + 1, npoin + 2 joined by
// one more edge and required.
bool gmfwrtmshedgbak_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                      Cols<const int> edges, Vec1<const int> erefs, const double* p1, const double* p2);
// Points p, q and p + n as vertices npoin + 1..3; p required, q corner, edge (p, p + n).
bool gmfwrtmshbakfndnrm_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                         Cols<const int> tris, Vec1<const int> refs, const double* p, const double* n,
                         const double* q);
// Points p, q as vertices npoin + 1, npoin + 2; p required, both corners.
bool gmfwrtmshbakfnd_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> refs, const double* p, const double* q);
// The point last (required); only the listed triangles, reference 10000, each printed.
bool gmfwrtmshbak2_(std::string_view name, int ndim, int npoin, int nface, Cols<const double> coord,
                    Cols<const int> tris, int unused, const double* p, int nlist, Vec1<const int> list);

// ---------------------------------------------------------------------------------------------
// Volume and edge meshes. Version by the size rule (GetFilVer) on the counts each one names.
// Vertices m; Triangles ntri reference 0; Tetrahedra ntet reference 0.
bool gmfwrtmsh_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                Cols<const int> tets, Cols<const int> tris);
// Vertices m; Triangles ntri with their reference; Tetrahedra ntet reference 0.
bool gmfwrtmsh2_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Cols<const int> tris, Vec1<const int> trirefs);
// Vertex, tetrahedron and triangle references.
bool gmfwrtmsh3_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Vec1<const int> vrefs, Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris,
                 Vec1<const int> trirefs);
// As gmfwrtmsh2_ with Normals m (3 per vertex) and NormalAtVertices (i, i).
bool gmfwrtmsh4_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Cols<const int> tris, Vec1<const int> trirefs, Cols<const double> normals);
// Triangles reference 0, Tetrahedra with their reference.
bool gmfwrtmsh5_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris);
// Triangles and Tetrahedra with their references (gmfwrtmsh63_: triangles of 3 integers, which
// the view's leading dimension carries).
bool gmfwrtmsh6_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs);
bool gmfwrtmsh63_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                  Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs);
// As gmfwrtmsh2_ with Edges nedge (two integers each), reference 0.
bool gmfwrtmsh32_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                  Cols<const int> tets, Cols<const int> tris, Vec1<const int> trirefs, int nedge,
                  Cols<const int> edges);
// As gmfwrtmsh6_ with the new vertices npold + 1..m as Corners.
bool gmfwrtmsh_cor_(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
                    Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris, Vec1<const int> trirefs);
// Tetrahedra with reference 0 when their value is > 0, else 1 (NaN included).
bool gmfwrtmshneg_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                   Cols<const int> tets, Vec1<const double> values);
// Mixed mesh: Triangles, Quadrilaterals with their references; Tetrahedra, Pyramids, Prisms,
// Hexahedra with reference 0.
bool gmfwrthybmsh_(std::string_view name, int ndimn, int m, int ntet, int ntri, int nquad, int npyr, int npri,
                   int nhex, Cols<const double> coord, Cols<const int> tets, Cols<const int> tris,
                   Vec1<const int> trirefs, Cols<const int> quads, Vec1<const int> quadrefs, Cols<const int> pyrs,
                   Cols<const int> pris, Cols<const int> hexs);
// The tetrahedra of non-zero colour (reference: the colour) and their faces on the boundary
// (esuel -f: reference lfasu(f)) or against an uncoloured tetrahedron (reference 10000).
bool gmfwrtmsh8_(std::string_view name, int ndimn, int m, int ntet, int ntri, Cols<const double> coord,
                 Cols<const int> tets, Cols<const int> esuel, Vec1<const int> colour, int unused, Vec1<const int> lfasu);
// The faces of the tetrahedra whose three vertices carry `colour` (reference 1; a face of two
// such tetrahedra twice).
bool gmfwrtmshtopoitf_(std::string_view name, int ndimn, int m, int ntet, int ntri, int colour,
                       Cols<const double> coord, Vec1<const int> vcolour, Cols<const int> tets);
// New points npold + 1..m as Corners and joined to their origin by Edges; triangles of reference
// `isel` only when isel >= 1. Dimension ndimn. gmfwrtmsh_edg_ite_ writes "<name>.<iteration>.meshb";
// gmfwrtmsh_edg_l_ writes the links instead (6 integers per vertex: (i, entry k, k - 1) for each
// non-zero entry k of 1..4).
bool gmfwrtmsh_edg_ite_(std::string_view name, int iteration, int ndimn, int m, int npold, int ntet, int ntri,
                        Cols<const double> coord, Vec1<const int> origin, Cols<const int> tets, Vec1<const int> tetrefs,
                        Cols<const int> tris, Vec1<const int> trirefs, int isel);
bool gmfwrtmsh_edg_(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
                    Vec1<const int> origin, Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris,
                    Vec1<const int> trirefs, int isel);
bool gmfwrtmsh_edg_l_(std::string_view name, int ndimn, int m, int npold, int ntet, int ntri, Cols<const double> coord,
                      Cols<const int> links, Cols<const int> tets, Vec1<const int> tetrefs, Cols<const int> tris,
                      Vec1<const int> trirefs, int isel);
// Quad-or-triangle records (changed in place: a repeated vertex is removed and the 4th entry set to
// 0) as Quadrilaterals and Triangles with their references.
bool gmfwrtquad_(std::string_view name, int ndimn, int m, int nrec, Cols<const double> coord, Cols<int> recs,
                 Vec1<const int> refs);
// "<name>.<iteration>.meshb": Quadrilaterals and Triangles (reference 1), the edges of each line
// (column: count n, then n vertices; reference the line's number) and the first vertex of every
// line that has one as Corners.
bool gmfwrttriquad_(std::string_view name, int ndimn, int iteration, int m, int ntri, int nquad,
                    Cols<const double> coord, int nline, Cols<const int> lines, Cols<const int> tris,
                    Cols<const int> quads);
// High-order surface in dimension ndimn: degree 1 Triangles and Edges; 2, 3, 4 TrianglesP2..P4
// (3, 7 or 12 node numbers per triangle, stored order) and EdgesP2..P4 (1, 2 or 3 per edge), each
// with its reference; any other degree the vertices only. The node views carry their counts as
// leading dimensions.
bool gmfwrtmshho_(std::string_view name, int ndimn, int degree, int m, int nedge, int ntri, Cols<const double> coord,
                  Cols<const int> edges, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                  Cols<const int> tnodes, Vec1<const int> trirefs);
// The control net of cubic triangles (7 nodes each, two per side then the centre) as three
// straight triangles per triangle: (7, 1, 2), (7, 3, 4), (7, 5, 6).
bool gmfwrtmshp3control_(std::string_view name, int ndimn, int m, int ntri, Cols<const double> coord,
                         Cols<const int> tris, Cols<const int> tnodes, Vec1<const int> trirefs);
// A Reeb graph read from a text file: nv (at most nvmax) pairs of a mesh vertex and a label ("Max"
// 2, "s" 1, "Min" 0, "r" -1; another label leaves the type as it was), then ne (at most nemax)
// pairs of positions in the vertex list. nv and ne are 0 after a missing or incomplete file or too
// many vertices; too many edges keeps nv and gives ne 0.
void read_reebgraph_(std::string_view name, int nvmax, int& nv, int nemax, int& ne, Cols<int> vrec, Cols<int> erec);
// The surface (triangles reference 0, dimension ndimn) with the Reeb vertices as Corners and each
// Reeb edge i as the Edges line between its two end vertices, reference i.
bool gmfwrtmshreeb_(std::string_view name, int ndimn, int m, int ntri, Cols<const double> coord, Cols<const int> tris,
                    int unused, int nv, int ne, Cols<const int> vrec, Cols<const int> erec);
// One line of a line table: prints " am_inout: dlin " with the four entries of its record `dlin`
// (first and last position in `lplin`, two references); Vertices npoin, reference 0; Edges joining
// the consecutive entries of `lplin` from the first to the last position, reference 0.
bool gmfwrt1lin_(std::string_view name, int unused, int npoin, Cols<const double> coord, const int* dlin,
                 const int* lplin);
// The layer columns of the forced layer mesher: Vertices m then the ntarget points of `targets`
// (reference 0); Triangles ntri of `tris` (three vertices and the reference, 4 per triangle); Edges
// nedge of `edges` (2 per edge), reference 0.
bool gmfwrtedgbl_(std::string_view name, int m, Cols<const double> coord, int ntarget, Cols<const double> targets,
                  int ntri, Cols<const int> tris, int nedge, Cols<const int> edges);
// No header line. Vertices m + 1 (the point last); Edges nedge, reference 0; Corners 1: m + 1.
bool gmfwrtfindefr_(std::string_view name, int unused, int m, int nedge, Cols<const double> coord,
                    Cols<const int> edges, const double* point);
// Octants (11 integers: entry 11 the point count; boxes of 6 doubles xmin, xmax, ymin, ymax, zmin,
// zmax) as hexahedra after the mesh vertices; gmfwrtmshoct_ those holding points, gmfwrtmshocte_
// the empty ones. All mesh vertices are Corners.
bool gmfwrtmshoct_(std::string_view name, int ndimn, int m, Cols<const double> coord, int nocta,
                   Cols<const double> boxes, Cols<const int> octants);
bool gmfwrtmshocte_(std::string_view name, int ndimn, int m, Cols<const double> coord, int nocta,
                    Cols<const double> boxes, Cols<const int> octants);

// ---------------------------------------------------------------------------------------------
// Local-patch writers (version 2). Header lines start with three blanks unless said.
// The live tetrahedra holding the edge (va, vb) (size rule on m and ntet). The first argument is
// not read.
bool gmfwrtmshdebug_(int unused, std::string_view name, int ndimn, int m, int ntet, Cols<const double> coord,
                     Cols<const int> tets, int va, int vb);
// Listed triangles with lfasu; their sides between two corner or line points as Edges, with the
// line number (bconi entry 5) of the second end; no Edges keyword when there is none.
bool gmfwrtmshballfr_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> lfasu, Cols<const int> bconi, Vec1<const int> lpoib,
                      int nlist, Vec1<const int> list);
// Listed triangles with lfasu (gmfwrtmshballfrbl_ ignores its last two arguments).
bool gmfwrtmshlfa_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord, Cols<const int> tris,
                   Vec1<const int> lfasu, int nlist, Vec1<const int> list);
bool gmfwrtmshballfrbl_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                        Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list, int unused1,
                        int unused2);
// As gmfwrtmshlfa_ with the box corners (m + 1..m + 8) and its 12 sides (reference 1).
bool gmfwrtmshlfabox_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list,
                      const double* bmin, const double* bmax);
// All triangles with lfasu; the edge (va, vb); va as corner.
bool gmfwrtmshdbgoct_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> lfasu, int va, int vb);
// Prints the list and each triangle; listed triangles with lfasu; w as corner. bconi and lpoib are
// not read.
bool gmfwrtmshballfr2_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                       Cols<const int> tris, Vec1<const int> lfasu, Cols<const int> bconi, Vec1<const int> lpoib,
                       int nlist, Vec1<const int> list, int w);
// All nface triangles, reference 0.
bool gmfwrtmshshellfr_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                       Cols<const int> tris);
// Listed tetrahedra (abs), reference 0.
bool gmfwrtmshball_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                    int nlist, Vec1<const int> list);
// Listed tetrahedra (abs), reference 0; P as vertex m + 1 and corner; edge (w, m + 1).
bool gmfwrtmshballmov_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                       int nlist, Vec1<const int> list, int w, const double* p);
// The same with triangles.
bool gmfwrtmshballmovfr_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tris,
                         int nlist, Vec1<const int> list, int w, const double* p);
// As gmfwrtmshballmov_, the tetrahedra with their coltet reference.
bool gmfwrtmshballmovcol_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                          Vec1<const int> coltet, int nlist, Vec1<const int> list, int w, const double* p);
// Listed tetrahedra (abs, reference 0) and triangles (abs, lfasu); va, vb corners; edge (va, vb).
bool gmfwrtmshsteiner3_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                        Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list, int nlistf,
                        Vec1<const int> listf, int va, int vb);
// Listed tetrahedra (abs) with coltet.
bool gmfwrtmshballcol_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                       int nlist, Vec1<const int> list, Vec1<const int> coltet);
// Positive list entries only, with coltet; one normal coord(vb) - coord(va) at va.
bool gmfwrtmshballcolnor_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                          int nlist, Vec1<const int> list, Vec1<const int> coltet, int va, int vb);
// Listed tetrahedra, reference 1 when their value is 0 or less, else 0 (NaN included).
bool gmfwrtmshballcolv_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                        int nlist, Vec1<const int> list, Vec1<const double> values);
// nx points after the mesh vertices (corners); listed tetrahedra (triangles) with their rank;
// edge (va, vb).
bool gmfwrtmshballedg_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                       Cols<const int> tets, int nlist, Vec1<const int> list, int nx, Cols<const double> pts);
bool gmfwrtmshballfredg_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                         Cols<const int> tris, int nlist, Vec1<const int> list, int nx, Cols<const double> pts);
// Listed triangles (abs) with lfasu (gmfwrtmshballfrmovtyp_: with the reference given per list
// position); edge (va, vb); gmfwrtmshballfrmov_ also va, vb as corners.
bool gmfwrtmshballfrmov_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                         Cols<const int> tris, Vec1<const int> lfasu, int nlist, Vec1<const int> list);
bool gmfwrtmshballfrmovtyp_(std::string_view name, int ndimn, int m, Cols<const double> coord, int va, int vb,
                            Cols<const int> tris, Vec1<const int> lrefs, int nlist, Vec1<const int> list);
// The next vertex slot (coord column m + 1) as vertex m + 1 and corner; listed tetrahedra (abs):
// gmfwrtmshball2_ reference 0; gmfwrtmshball3_ their rank and the edge (va, m + 1);
// gmfwrtmshballbl_ reference 0 and the edges (m+1, vb, 0), (va, vb, 1), (va, m+1, 2).
bool gmfwrtmshball2_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                     int nlist, Vec1<const int> list);
bool gmfwrtmshball3_(std::string_view name, int ndimn, int m, int va, Cols<const double> coord, Cols<const int> tets,
                     int nlist, Vec1<const int> list);
bool gmfwrtmshballbl_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                      int nlist, Vec1<const int> list, int va, int vb);
// Cavity: mode 1 advances the stamp, marks the listed tetrahedra and writes all ntet with
// reference 1 (marked) or 0; another mode writes the listed ones, reference 0. P is vertex m + 1
// and the only corner.
bool gmfwrtmshcavity_(int mode, std::string_view name, int ndimn, int m, int ntet, Cols<const double> coord,
                      Cols<const int> tets, int& stamp, Vec1<int> marks, int nlist, Vec1<const int> list, int unused,
                      const double* p);
// Cavity with its boundary triangles: every tetrahedron (coltet, + 1000 when listed) and triangle
// (lfasu, + 10000 when listed); mode 1 writes unlisted ones with zero vertices.
bool gmfwrtmshcavity1_(int mode, std::string_view name, int ndimn, int m, int nface, int ntet,
                       Cols<const double> coord, Cols<const int> tris, Vec1<const int> lfasu, Cols<const int> tets,
                       Vec1<const int> coltet, int& stamp, Vec1<int> tmarks, Vec1<int> fmarks, int nlist,
                       Vec1<const int> list, int nlistf, Vec1<const int> listf, int unused, const double* p);
// Prism preview over the listed triangles: each distinct vertex v (at most 200; a 201st prints
// the capacity lines, writes nothing and returns false) with its normal number `nrmnum(j, k)` (vertex
// j of the k-th listed triangle) gives the point coord(v) + h * normal, joined to v by an edge.
bool gmfwrtptprism_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord, Cols<const int> tris,
                    Vec1<const int> lfasu, Cols<const int> nrmnum, Cols<const double> normals, double h, int& stamp,
                    Vec1<int> marks, int nlist, Vec1<const int> list);
// Self-contained prism meshes of six points (3 doubles each, `pts`): gmfwrtprism1_ with three
// tetrahedra of local numbers (references 0, 1, 2); gmfwrtprism2_ with its fixed split and the two
// caps in a second file "quad.meshb"; gmfwrtprism11_ the six numbered vertices, four more points
// as one tetrahedron, and the prism's nine sides.
bool gmfwrtprism1_(std::string_view name, const double* pts, const int* tets);
bool gmfwrtprism11_(std::string_view name, Cols<const double> coord, const double* pts4, const int* verts);
bool gmfwrtprism2_(std::string_view name, const double* pts);
// One face of a prism: the vertices of three point records (9 integers each, the vertex first)
// extruded by h along their normals; triangle (a, b, c), the three rises and the upper sides.
// gmfwrtfaprismite_ writes "<name>.<iteration>.meshb" for any iteration (a name with no room left
// for the number is refused with the "cannot create" lines).
bool gmfwrtfaprism_(std::string_view name, int ndimn, int m, Cols<const double> coord, const int* recnum,
                    const int* nrmnum, Cols<const int> records, double h, Cols<const double> normals);
bool gmfwrtfaprismite_(std::string_view name, int iteration, int ndimn, int m, Cols<const double> coord,
                       const int* recnum, const int* nrmnum, Cols<const int> records, double h,
                       Cols<const double> normals);
// Segments against patches: P, P + tD, Q, Q + E, A, B after the mesh vertices and the edges between
// the pairs (references 0, 1, 2), with the listed triangles (lfasu) or tetrahedra (0).
bool gmfwrtmshlineline_(std::string_view name, int ndimn, int m, int nface, Cols<const double> coord,
                        Cols<const int> tris, Vec1<const int> lfasu, int unused1, int unused2, int nlist,
                        Vec1<const int> list, const double* P, const double* D, double t, const double* Q,
                        const double* E, const double* A, const double* B);
bool gmfwrtmshlineline2_(std::string_view name, int ndimn, int m, int mface, Cols<const double> coord,
                         Cols<const int> tets, int nlist, Vec1<const int> list, const double* P, const double* D,
                         double t, const double* Q, const double* E, const double* A, const double* B);
// A segment through a tetrahedron of four vertex numbers: 16 vertices of their own (P, Q; the four
// vertices; P + sD for six and for four parameters), the tetrahedron, the segment, the parameter
// points required and P, Q as corners.
bool gmfwrtmshintertet_(std::string_view name, int ndimn, int m, Cols<const double> coord, const int* verts,
                        const double* P, const double* Q, const double* D, const double* s6, const double* s4);
// Two tetrahedra k1, k2 with P, Q, R after the mesh vertices: edges (P, Q) and (Q, w), R corner.
bool gmfwrtmshlineface_(std::string_view name, int ndimn, int m, Cols<const double> coord, Cols<const int> tets,
                        int k1, int k2, const double* P, int unused1, int unused2, int w, const double* R,
                        const double* Q);
// Six vertices of their own: coord(w), P, the three vertices, coord(w) + t (P - coord(w)).
bool gmfwrtlineplane_(std::string_view name, int unused, Cols<const double> coord, int w, const double* P,
                      const int* verts, double t);
// The metric of m vertices and one extra tensor (6 doubles each, kernel order) as SolAtVertices.
bool gmfwrtmetmov_(std::string_view name, int ndimn, int m, Cols<const double> met, int unused, const double* extra);
// "array <name>  pointer @  is <address>".
void printia_(std::string_view name, const void* array);
// Waits for one character on standard input.
void pause_();

// ---------------------------------------------------------------------------------------------
// Step hooks: bystep_ returns at once; bystepcpt_ prints "  Press enter to continue " and reads
// one character when current == wanted.
void bystep_();
void bystepcpt_(int current, int wanted);

// The triangles of surface `surface` with their front marks: name cut at its first ".mesh", then
// "<name>.<surface>.meshb" with every vertex (its reference vref, null: 0), the triangles of that
// surface, the vertices first+1..npoin as corners and the normals of the nbp boundary points, and
// the metric of the vertices in "<name>.<surface>.solb" (not written when the mesh file could not be).
bool gmfwrtisurffr_(std::string_view name, int ndim, int npoin, int first, int nbp, int nface, Cols<const int> bconi,
                    Cols<const double> bconr, Cols<const double> coord, Vec1<const int> vref, Cols<const int> tris,
                    Vec1<const int> refs, Cols<const double> met, int surface);
