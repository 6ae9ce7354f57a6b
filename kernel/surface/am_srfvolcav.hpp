// The volume cavity that goes with a surface cavity, and the building blocks that enlarge a volume
// cavity: the shell of an edge, the ball of a vertex, and their surface counterparts.
//
// When a boundary point is inserted or moved, the boundary triangles of its surface cavity are
// replaced by a fan around the point; every tetrahedron that holds an edge interior to that surface
// cavity loses the edge and must be rebuilt too. These routines list those tetrahedra for the
// cavity operator.
//
// Arrays are caller-owned 1-based columns: `bface` (entry 4 the owning tetrahedron), `fsufa`
// (entries 1..3 the triangle across each local edge, negative for the next triangle of a
// non-manifold chain; entry 4 the second tetrahedron of an internal-surface triangle), `intmat`,
// `esuel`. Triangle and tetrahedron stamps share one counter with the caller: a triangle belongs
// to the surface cavity while its stamp equals the counter's value on entry. Local edge k of a
// triangle joins its vertices (2,3), (3,1), (1,2) for k = 1, 2, 3.
#pragma once
#include "kernel/cavity/am_addshell.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Capacities of the local walks.
inline constexpr int kSrfVolBall = 1024;    // tetrahedra (and boundary triangles met) of one ball
inline constexpr int kSrfVolSrfBall = 4096; // boundary triangles of one surface walk

// The volume cavity of the surface cavity lfac(1..nfac), whose triangles carry the stamp
// counter.value in fstamp: no tetrahedron without tetrahedra (nelem < 1) or without triangles; one
// triangle gives its owner and its second tetrahedron (those that are not 0); otherwise the union of
// the shells of the edges interior to the surface cavity, each taken from its lower-numbered
// triangle, every tetrahedron once. ierr 0; 1 when a shell walk fails (reported; the shells added
// so far stay listed). A volume cavity that would exceed mesup ends the run (code 13) after its
// report.
void am_srf2volcav_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                    Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp, int nfac,
                    Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup, int& ierr);

// am_srf2volcav_ for the surface operators, with the new point `ip` (not read); a failure adds the
// line " ** ERROR: am_srf2volcav FAILED IN delselfa ".
void srfvolcav_(int ip, int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp, int nfac,
                Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup, int& ierr);

// addshell_, the shell of an edge, lies with the cavity operator (kernel/cavity/am_addshell.hpp).

// The volume cavity of a surface cavity by addshell_: stamps the listed triangles itself, takes one
// triangle as am_srf2volcav_ does, and follows only positive triangle neighbours. ierr: 0, or the
// code of the failing addshell_ (reported).
void am_shellcavvol_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                     Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp, int nfac,
                     Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup, int& ierr);

// Appends to esup the tetrahedra around vertex ip, from the germ tetrahedron `germ`, that are not
// listed yet; nothing without tetrahedra or with a germ that is not positive. ierr 0; the walk's
// code (reported) when the ball cannot be listed; 1 (reported) when the volume cavity would exceed
// mesup (the list then holds the tetrahedra appended before).
void addball_(int ip, int germ, int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa,
              Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp,
              Vec1<int> tstamp, int mesup, int& nesup, Vec1<int> esup, int& ierr);

// Appends to lfac the boundary triangles around ip (from the germ triangle `germ`) whose stamp is
// not `imark`, stamping them with imark. ierr 0; the walk's code (list unchanged); 2 when lfac
// would exceed mfac (nfac == mfac, the triangles appended before stay listed).
void addballfr_(int ip, int germ, Cols<const int> bface, Cols<const int> fsufa, int imark, Vec1<int> fstamp,
                int mfac, int& nfac, Vec1<int> lfac, int& ierr);

// Appends to lfac the boundary triangles around the edge (ip1, ip2) found in the walk around ip1
// from the germ triangle `germ` whose stamp is not `imark`, stamping them with imark. ierr: the
// walk's code (the triangles it listed are used); 2 when lfac would exceed mfac (nfac == mfac).
void addshellfr_(int ip1, int ip2, int germ, Cols<const int> bface, Cols<const int> fsufa, int imark,
                 Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac, int& ierr);

// Raises the stamp counter and stamps every positive entry of lfac(1..nfac) with the new value.
void am_marksrfcav_(StampCounter& counter, Vec1<int> fstamp, int nfac, Vec1<const int> lfac);
