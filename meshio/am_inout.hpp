// Kernel-callable readers and writers of metrics, solutions, directions, mesh files and edge sets,
// the final mesh and its metric, iteration-numbered files, and the user metric hooks.
//
// Every routine opens one GMF file through meshio/gmflib.hpp and closes it before it returns. Names
// come as string views (the kernel's name with its length); a working copy holds at most 2055
// characters with the ending tried, and a longer name is refused (readers: status 0; writers: the
// "cannot create" line). The form of a file (ASCII or binary, mesh or solution) is decided by the
// ending of its name only. Arrays are column views in the kernel's layouts, entities numbered from
// 1; `met` holds m11, m12, m13, m22, m23, m33 per vertex while files hold m11, m21, m22, m31, m32,
// m33, and an isotropic size h of a file becomes 1/max(h*h, 1e-20) on the diagonal.
//
// Readers set `status` to 0 when they start and to 1 when the file was read through with valid
// values (gmfredsoli_ alone uses 0 for success). Writers print their header line and write the
// file; a file that cannot be created prints "  ## ERROR: CANNOT CREATE FILE " and a line naming
// it with the system's reason. Every writer returns true when its file (each of its files) was
// written through and closed, false otherwise, after "  ## ERROR: CANNOT WRITE FILE <name>:
// <reason>" when the write itself failed (a full disk). The caller decides: the run's output step
// ends the run on false, a caller of a debug file prints a warning and goes on
// (gmf_debug_unwritten).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "support/cols.hpp"

struct msh;

// ---------------------------------------------------------------------------------------------
// File version of the writers: 2 while the estimated size stays within 1.5 GiB (inclusive), else 3.
// Mesh estimate 28 nv + 20 nt + 16 nf bytes; solution estimate 8 n k bytes.
int GetFilVer(int nv, int nt, int nf);
int GetFilVerSol(int n, int k);

// The warning of a caller whose debug file `name` could not be written (the writer has named the
// reason): "  ## WARNING: VARDO.A: DEBUG FILE <name> NOT WRITTEN, THE RUN GOES ON ".
void gmf_debug_unwritten(std::string_view name);

// Text files of the kernel's listings: opened with `mode`, null after the "cannot create" lines;
// closed by finish_text, false after the "cannot write" warning when a line did not reach the file.
namespace inout {
std::FILE* open_text(const std::string& name, const char* mode);
bool finish_text(std::FILE* f, const std::string& name);
}  // namespace inout

// ---------------------------------------------------------------------------------------------
// Readers.

// The run's metric: `name` as it is when it ends in ".sol" or ".solb", else name.sol, then
// name.solb. SolAtVertices must hold npoin lines; file line k goes to vertex lpoin[k]. A first
// field of type 1 is an isotropic size, of type 3 a symmetric matrix; any other type, a size that
// is not positive (NaN included), a matrix that is not finite and positive definite, or a vertex
// number outside 1..npoin gives status 0. With `mesh` given, a file whose dimension differs from
// mesh->dim gives status 0 after a line saying both dimensions. `threads` above 1: the lines are
// read at once and taken on that many threads of a pool (from 20,000 lines a thread), with the
// same tensors and messages.
void gmfreadmetname2_(std::string_view name, const msh* mesh, int npoin, Vec1<const int> lpoin,
                      Cols<double> met, int& status, int threads = 1);
// The direction field (6 reals per line as they stand), same name rule and checks of counts.
void gmfreaddirname2_(std::string_view name, const msh* mesh, int npoin, Vec1<const int> lpoin,
                      Cols<double> dir, int& status);
// The driver's forms: a status other than 1 prints "  ## ERROR: INVALID INPUT METRIC FILE %s \n"
// (or DIRECTION) and ends the run with code 11.
void vardoa_readInputMetric(std::string_view name, const msh* mesh, int npoin, Vec1<const int> lpoin,
                            Cols<double> met, int threads = 1);
void vardoa_readInputDirection(std::string_view name, int npoin, Vec1<const int> lpoin, Cols<double> dir);

// Older metric readers: file line k to vertex k. The name is the first word of "vardo.inp.file"
// (gmfreadmet_, gmfreadmetsurf_), name.solb (gmfreadmetname_) or the name as given (gmfreadmet2_,
// which also refuses NaN and infinite values). gmfreadmetsurf_ reads as many lines as the file
// holds, at most npoin (the array's capacity).
void gmfreadmet_(int ndim, int npoin, Cols<double> met, int& status);
void gmfreadmetsurf_(int ndim, int npoin, Cols<double> met, int& status);
void gmfreadmetname_(std::string_view name, int ndim, int npoin, Cols<double> met, int& status);
void gmfreadmet2_(std::string_view name, int ndim, int npoin, Cols<double> met, int& status);
// Background metric: the name as it is when it ends in ".sol"/".solb", else its stem (without a
// ".mesh"/".meshb" ending) followed by ".solb", then ".sol"; file line k to vertex lpoin[k].
void gmfreadmet2full_(std::string_view name, const msh* mesh, int npoin, Vec1<const int> lpoin,
                      Cols<double> met, int& status);

// Mesh counts and plain tetrahedral meshes: `name` as it is when it ends in ".mesh"/".meshb", else
// name.meshb, then name.mesh; the xmple_ forms use the name as given.
void gmfmeshsize_(std::string_view name, int& nvert, int& ntet, int& ntri, int& status);
void gmfreadmesh_(std::string_view name, int unused, int nvert, int ntet, int ntri, Cols<double> coord,
                  Cols<int> intmat, Cols<int> tri, Vec1<int> triref, int& status);
void xmple_gmfmeshsize_(std::string_view name, int& nvert, int& ntet, int& ntri, int& status);
void xmple_gmfreadmesh_(std::string_view name, int unused, int nvert, int ntet, int ntri,
                        Cols<double> coord, Cols<int> intmat, Cols<int> tri, Vec1<int> triref,
                        int& status);


// Target positions of marked vertices, from the file named first in "vardo.inp.file": line k with
// marker[k] = r (1..nrec) sets record r's 3rd entry to 1, increments `counter`, stores it in the
// record's 4th entry and the position at that place of `targets` (room for nrec entries). Lines
// beyond nmark are refused (status 0); a file of fewer lines covers only its points and says how
// many.
void gmfreaddisp_(int nmark, Vec1<const int> marker, Cols<int> records, int nrec, int& counter,
                  Cols<double> targets, int& status);

// Merge of "blmesh.part1.meshb" (layer mesh; triangles of reference 10000 or more are the
// interface) and "blmesh.part2.o.meshb" (the rest; its interface vertices carry the reference of the
// first part's matching vertex). nvert, ntet, ntri are outputs; mpoin, melem, mface capacities
// (sums beyond them stop the run, code 13). Labels from "blmesh.part1.solb" when it fits.
void mergblmesh_(int ndim, int mpoin, int melem, int mface, int& nvert, int& ntet, int& ntri, Cols<double> coord,
                 Vec1<int> labels, Cols<int> tets, Vec1<int> tetref, Cols<int> tris, Vec1<int> triref, int& status);

// A solution of nsol reals per vertex from "<name>.<iteration>.solb".
void gmfreadsol_(std::string_view name, int ndim, int iteration, int nsol, int npoin, Cols<double> sol,
                 int& status);


// ---------------------------------------------------------------------------------------------
// Metric and solution writers (3-D unless ndim is 2). Metric writers use GetFilVerSol(npoin, 6);
// the other writers write version 2.
bool gmfwrtmet_(std::string_view name, int ndim, int npoin, Cols<const double> met);
bool gmfwrtmet2d_(std::string_view name, int npoin, Cols<const double> met2);
// The metric writer of gmfwrtmet_ with the tensor of each vertex k (1..npoin) given by
// tensor(k, m), m receiving the 6 values m11 m12 m13 m22 m23 m33 (the log-metric writer
// gmfwrtmetlog_ of the metric construction uses it).
bool gmfwrtmetfn_(std::string_view name, int ndim, int npoin, const std::function<void(int, double*)>& tensor);
bool gmfwrtmethmin_(std::string_view name, int ndim, int npoin, Cols<const double> met);

bool gmfwrtsol_(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol);
bool gmfwrtvec_(std::string_view name, int ndim, int npoin, Cols<const double> vec);
bool gmfwrtyplus_(std::string_view name, int ndim, int npoin, Cols<const double> met, double scale);
bool gmfwrtgeoapp_(std::string_view name, int ndim, int npoin, Vec1<const int> lpoib, Cols<const double> bconr);
bool gmfwrtelsol_(std::string_view name, int ndim, int nsol, int nelem, Cols<const double> sol);
bool gmfwrtfasol_(std::string_view name, int ndim, int nsol, int nface, Cols<const double> sol);
bool gmfwrtsole_(std::string_view name, int ndim, int nsol, int nelem, Cols<const double> sol);
bool gmfwrtsolcfd_(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol,
                   int iteration, double time);
bool gmfwrtsolfull_(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol,
                    int iteration, double time);
bool gmfwrtsolmov_(std::string_view name, int ndim, int npoin, Cols<const double> coord, Vec1<const int> partner);
bool gmfwrtsolmov2_(std::string_view name, int ndim, int npoin, Cols<const double> coord, Vec1<const int> partner);
bool gmfwrtsolmov3_(std::string_view name, int ndim, Cols<const int> records, int npoin,
                    Cols<const double> coord, Vec1<const int> recidx, Cols<const double> targets);
bool gmfwrtsoli_(std::string_view name, int ndim, int nsol, int npoin, Cols<const int> isol);
bool gmfwrtisol_(std::string_view name, int ndim, int nsol, int npoin, Cols<const int> isol);
// Reads a one-value-per-vertex file back into integers (truncated); status 0 success, 1 failure.
void gmfredsoli_(std::string_view name, int ndim, int npoin, Vec1<int> isol, int& status);

// Edge and line writers (version 2, vertices with reference 0).
bool gmfwrtedg_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                Cols<const int> edges, Vec1<const int> eref);
bool gmfwrtedgint2_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                    Cols<const int> edges, Vec1<const int> eref);
bool gmfwrtedgnoref_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                     Cols<const int> edges);
bool gmfwrtedg3_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                 Cols<const int> edges, Vec1<const int> eref);
bool gmfwrtedgiref_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                    int& stamp, Vec1<int> vstamp, Cols<const int> edges, Vec1<const int> eref, int nref,
                    Vec1<const int> refs);
bool gmfwrtlin_(std::string_view name, int ndim, int npoin, int nlist, Cols<const double> coord,
                Vec1<const int> list);
bool gmfwrt2lin_(std::string_view name, int ndim, int npoin, int na, int nb, Cols<const double> coord,
                 Vec1<const int> la, Vec1<const int> lb);
bool gmfwrtlin2_(std::string_view name, int ndim, int npoin, int ntri, int nlist, Cols<const double> coord,
                 Cols<const int> tri, Vec1<const int> triref, Vec1<const int> list);
bool gmfwrtedg2_(std::string_view name, int ndim, int npoin, int nedge, int ntri, Cols<const int> tri,
                 Vec1<const int> triref, Cols<const double> coord, Cols<const int> edges,
                 Vec1<const double> evalue);
// name.mesh and name.sol: one tetrahedron with four points and the metrics of its vertices
// (metric records of 36 doubles, the first 6 the metric). The metric file is written even when the
// mesh file cannot be; true when both were written through.
bool gmfwrtheight_(std::string_view name, int ndim, int npoin, const int* tet, Cols<const double> coord,
                   Cols<const double> metrec, const double* points);

// The record's CAD bytes as the ByteFlow keyword of an open mesh file, when a model is linked
// (" cadbytes %d bytes %p " first): 1 when written, else 0 and nothing written.
int gmfwrtcadbytes_(int64_t handle, const msh* mesh);

// ---------------------------------------------------------------------------------------------
// Final mesh and geometry-tagged mesh writers. `mesh` may be null (no feature edges, no CAD bytes);
// its global edge table gives the Edges and its CAD fields the ByteFlow. `domtab` holds per domain
// the reference the domain had in the input (entry 1); a live tetrahedron whose domain lies outside
// 1..ndom is written with reference 0 and counted in a warning. The live tetrahedra and the live
// triangles (first vertex positive) are written, a deleted slot never.
bool gmfwrtmshgeo2final_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                         Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> intmat,
                         Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
                         Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Cols<const double> bconr,
                         Vec1<const int> colpoi, Vec1<const int> coltet, Cols<const int> domtab, int ndom);
bool gmfwrtmshgeo_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                   Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi);
bool gmfwrtmshgeo2col_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                       Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                       Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Vec1<const int> colpoi,
                       Vec1<const int> coltet);
bool gmfwrtmshgeo2_(std::string_view name, int npoin, int nelem, int nface, Cols<const double> coord,
                    Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> esuel,
                    Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nboun,
                    Cols<const int> bconi);
bool gmfwrtmshgeo4_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                    Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int nboun,
                    Cols<const int> bconi, int nedge, Cols<const int> edges, Vec1<const int> eref);
// The other dumps of the family (Vertices, Tetrahedra only when nelem > 0, Triangles only when
// nface > 0, dimension 3 unless said otherwise; "edge table" = the record's feature edges).
// Triangles with their 2nd and 3rd vertices exchanged; otherwise the general dump.
bool gmfwrtmshgeoinvfac_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                         Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                         Vec1<const int> lfasu, int nboun, Cols<const int> bconi);
// The mesh with the polyline `list` (n >= 1 vertices) as Edges and Corners.
bool gmfwrtmshgeoline_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                       Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int n,
                       Vec1<const int> list);
// As gmfwrtmshgeo4_ with three more points and the triangle (npoin+1, npoin+2, npoin+3), ref 10000.
bool gmfwrtmshnorfa_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                     Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu, int nboun,
                     Cols<const int> bconi, int nedge, Cols<const int> edges, Vec1<const int> eref, const double* p1,
                     const double* p2, const double* p3);
// Live elements, edge table, type-0 Corners and the marked new vertices (nold+1..npoin) as required.
bool gmfwrtmshpoi_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nold, int nelem, int nface,
                   Cols<const double> coord, Vec1<const int> mark, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi);
// Vertices tagged by boundary-point type, edge table, Normals of the boundary points (bconr 3..5).
bool gmfwrtmshbkg_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                   Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Cols<const double> bconr);
// coord holds npoin vertices then one projected point per boundary point; Normals = projection moves.
bool gmfwrtmshgeoproj_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                       Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                       int nboun, Cols<const int> bconi);
bool gmfwrtmshcad_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                   Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                   int nedge, Cols<const int> edges, Vec1<const int> eref, int nboun, Cols<const int> bconi,
                   Cols<const double> bconr);
bool gmfwrtmshgeo3_(const msh* mesh, std::string_view name, int ndimn, int npoin, int nelem, int nface,
                    Cols<const double> coord, Cols<const int> intmat, Vec1<const int> coltet, Cols<const int> bface,
                    Vec1<const int> lfasu);
// Mixed mesh of the boundary-layer library: volume references written minus 1, pyramids as
// 1, 4, 5, 2, 3.
bool gmfwrtmshgeovrent_(const msh* mesh, std::string_view name, int ndimn, int npoin, int ntet, int npyr, int npri,
                        int nhex, int ntri, int nquad, Cols<const double> coord, Vec1<const int> vref,
                        Cols<const int> tet, Vec1<const int> tetref, Cols<const int> pyr, Vec1<const int> pyrref,
                        Cols<const int> pri, Vec1<const int> priref, Cols<const int> hex, Vec1<const int> hexref,
                        Cols<const int> tri, Vec1<const int> triref, Cols<const int> quad, Vec1<const int> quadref);
bool gmfwrtmshgeo2collight_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                            Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                            Vec1<const int> coltet);
bool gmfwrtmshgeo2coldbg_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                          Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface, Cols<const int> fsufa,
                          Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Vec1<const int> colpoi,
                          Vec1<const int> coltet);
// Live tetrahedra of non-zero colour, and (with bface) their faces on the boundary or against an
// uncoloured neighbour.
bool gmfwrtmshgeo3col_(std::string_view name, int ndimn, int npoin, int nelem, int nface, Cols<const double> coord,
                       Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Vec1<const int> lfasu,
                       Vec1<const int> colpoi, Vec1<const int> colour);
// Orders two records by their first int32 (for qsort): 1, 0 or -1.
int cmp_int2(const void* a, const void* b);

// ---------------------------------------------------------------------------------------------
// Iteration-numbered writers. The metric next to a mesh: a ".meshb" ending becomes ".solb", a
// ".mesh" ending ".sol", otherwise ".solb" is appended (".bl.solb", ".bl.sol" for the bl form).
bool gmfwrtmetite_(std::string_view name, int iteration, int ndimn, int npoin, Cols<const double> met);
bool gmfwrtmetitebl_(std::string_view name, int iteration, int ndimn, int npoin, Cols<const double> met);
bool gmfwrtsolite_(std::string_view name, int iteration, int ndimn, int netot, int npoin, Cols<const double> sol);
bool gmfwrtvecite_(std::string_view name, int iteration, int ndimn, int npoin, Cols<const double> vec);
bool gmfwrtsolitefull_(std::string_view prefix, int number, int iteration, int ndimn, int netot, int npoin,
                       Cols<const double> sol, int niter, double time);
bool gmfwrtfield_(std::string_view prefix, int kind, int iteration, int ndimn, int netot, int npoin,
                  Cols<const double> sol, int niter, double time);
bool gmfwrtmshgeo2ite_(const msh* mesh, std::string_view name, int iteration, int ndimn, int npoin, int nelem,
                       int nface, Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                       Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Vec1<const int> colpoi,
                       Vec1<const int> coltet);
bool gmfwrtmshgeo2itebl_(const msh* mesh, std::string_view name, int iteration, int ndimn, int npoin, int nelem,
                         int nface, Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                         Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Vec1<const int> colpoi,
                         Vec1<const int> coltet);
// `name` without its final ".meshb" or ".mesh" ending ("" in `ending` when it has none, else the
// ending cut): only the end of a name is its ending, a ".mesh" elsewhere (a folder's, "p.meshb/q")
// is part of the name, which every name made from it keeps whole.
std::string gmf_mesh_base(std::string_view name, std::string* ending = nullptr);
// The file names these writers build (exposed for their callers and tests); empty when the result
// would not fit a working copy.
std::string gmf_metite_name(std::string_view name, bool bl);
std::string gmf_mshite_name(std::string_view name, bool bl);
std::string gmf_solitefull_name(std::string_view prefix, int number, int iteration);
std::string gmf_field_name(std::string_view prefix, int kind, int iteration);

// ---------------------------------------------------------------------------------------------
// User metric hooks: open `lib` (the callers pass the library the user named with "-metric-hooks",
// or an empty name, which opens nothing), look the function up and call it on the kernel's arrays;
// an absent library or function changes nothing. The dimension is not handed
// on. The library is opened by an explicit path, never through the loader's search path: a bare
// name is the file of that name in the working directory ("./adap.so"), a name with a directory
// the path it is. The log names the file that was loaded; every routine closes the library after
// the call.
// The path a metric hook library is opened by: a bare name is the file of that name in the
// working directory ("./name"), a name with a directory the path it is.
std::string user_library_path(std::string_view name);
// Whether a library the user names (the user projection plug-in, a size source's library) is
// written as a path, a name with a '/': only such a name is loaded. A bare name would be searched
// for by the loader (its search path, then whatever the working folder holds), so it is refused.
bool user_library_named_by_path(std::string_view name);
// Loads the user library at `path` (lazy binding) through the one open of a file the run reads: a
// regular file only, refused at once when it is a pipe, a device, a directory or longer than the
// memory (a pipe would hold the loader until a writer comes). The loader then opens the path
// itself, so that the libraries the plug-in names beside it ("$ORIGIN") are found, and the file it
// mapped is compared with the one checked (device and inode) before any of its functions is
// looked up: another file put under the name in between is closed again. The handle (dlclose
// it), or null with `why` the reason in words: the refusal, the loader's own, or the file changed.
void* user_library_open(const std::string& path, std::string& why);
void hackmet_(std::string_view lib, int ndim, int& npoin, int& nelem, int& nface, double* coord, int* intmat,
              int* bface, int* lfasu, double* met);
void hackmetgrad_(std::string_view lib, int ndim, int& npoin, int& nelem, int& nface, double* coord,
                  int* intmat, int* bface, int* lfasu, double* met);
void hackhess_(std::string_view lib, int ndim, int& npoin, int& nelem, int& nface, double* coord, int* intmat,
               int* bface, int* lfasu, double* hess);
void hackmetsurf_(std::string_view lib, void* a0, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                  void* a7, void* a8);
void hackmetsurf2_(std::string_view lib, void* a0, void* a1, void* a2, void* a3, void* a4, void* a5,
                   void* a6, void* a7, void* a8, void* a9, void* a10);
void hacksol_(std::string_view lib, void* a0, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
              void* a7, void* a8);
