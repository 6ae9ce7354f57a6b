// Local patches of the mesh data base: balls of a vertex, shells of an edge, surface balls of a
// boundary vertex, rotational fans, non-manifold triangle chains, edges around a vertex, the edge
// lists of the whole mesh and the point-to-point adjacency built from them.
//
// Every routine reads caller-owned column arrays (entities numbered from 1, one column per entity)
// and writes its results into caller-owned lists with their capacities. The walks mark what they
// visit with visit stamps (see StampCounter) that are never cleared between walks.
#pragma once
#include <climits>
#include <cstddef>

#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"

struct msh;

// The counter of the visit stamps, shared by the stamp arrays that are used with it.
//
// A walk takes one or two fresh values from the counter and writes them into the stamp slots of the
// elements it examines; a slot equal to the current value means "seen by this walk". Slots are never
// cleared between walks: since the counter only grows, no older value can equal a newer stamp.
// Before the counter would pass the largest 32-bit value, take() clears every attached stamp array
// (over the live count it is attached with) and restarts from 0, so that a wrap never makes an old
// mark look new. Attach every stamp array that is used with this counter; a counter with no array
// attached that has to wrap is an internal error. The compactions reset the counter to 1 after
// clearing the arrays themselves.
class StampCounter {
 public:
  StampCounter() = default;
  explicit StampCounter(int v) : value(v) {}

  int value = 0;

  // Registers a stamp array whose live slots are 1..*count (the count is read at wrap time).
  void attach(int* slots, const int* count);
  void detach_all() { narr_ = 0; }

  // Takes k consecutive fresh values and returns the first one; the counter is left at the last.
  int take(int k) {
    if (value > INT_MAX - k) wrap();
    const int first = value + 1;
    value += k;
    return first;
  }
  // One fresh value.
  int fresh() { return take(1); }

 private:
  void wrap();
  static constexpr int kMaxArrays = 4;
  int* arr_[kMaxArrays] = {};
  const int* cnt_[kMaxArrays] = {};
  int narr_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Ball of a vertex (tetrahedra around a vertex).

// The tetrahedra containing `ip`, grown breadth-first from `germ` across the faces through `ip`.
// ierr 0 on success; 1 for a germ that is not positive, a germ without the vertex, or a full list
// (then nesup == mesup and the lists hold the first tetrahedra of the walk).
void ball3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter,
            int ip, int germ, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos, int& ierr);

// The same ball collected into a hashed set (no stamps, no positions). `link` is work (mesup).
void ball3nm_(Cols<const int> intmat, Cols<const int> esuel, int ip, int germ, int mesup, int& nesup,
              Vec1<int> esup, Vec1<int> link, int& ierr);

// Position 1..4 of `ip` in the four vertices `tet`, 0 when absent.
int findintmatpos_(const int* tet, int ip);
// Position (1 to 3) of vertex ip in boundary triangle f, 0 when absent.
inline int tri_vertex_pos(Cols<const int> bface, int f, int ip) {
  for (int i = 1; i <= 3; ++i)
    if (bface(i, f) == ip) return i;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Shell of an edge.

// The tetrahedra around the edge (ip1, ip2) from a germ that holds it; `open` 1 for a boundary edge,
// with the two boundary sides as (tetrahedron, local face) in sidetet/sidefac. ierr 0 or 1.
void shell3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter,
             int ip1, int ip2, int germ, int mesue, int& nesue, Vec1<int> esue, Vec1<int> ledg,
             int& ierr, int iprt, int& open, int* sidetet, int* sidefac);

// The shell across internal surfaces; nside counts the non-positive faces met.
void shell3nmmc_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                 Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter, int ip1, int ip2,
                 int germ, int mesue, int& nesue, Vec1<int> esue, Vec1<int> ledg, int& ierr, int iprt,
                 int& nside);

// Whether the edge touches a boundary or internal-surface triangle (ibdry 1, with that triangle).
void isbdryed_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter,
               int ip1, int ip2, int ie, int& ibdry, int& iface, int& ierr);

// ---------------------------------------------------------------------------------------------
// Surface ball of a boundary vertex.

// Boundary triangles around `ip` from a germ triangle, across manifold edges and non-manifold
// chains. ierr 0; 1 (bad germ, full list, deleted neighbour, broken chain); 2 (chain over 128).
void ballfr_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp, StampCounter& counter,
             int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& ierr);

// The same walk that treats non-manifold edges as walls (full list: nfsup == mfsup + 1).
void ballfri_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp, StampCounter& counter,
              int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& ierr);

// The surface ball restricted to one smooth patch: no chains, and an edge is crossed only towards a
// triangle of the same surface reference across an edge that is not a feature edge (the test on
// boundary points that are not plain surface points, typed in the mesh's global edge table: isridge_).
void ballfrcon_(msh* mesh, Vec1<const int> lpoib, Cols<const int> bconi,
                Vec1<const int> lfasu, Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp,
                StampCounter& counter, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup,
                Vec1<int> ipos, int& ierr);

// The surface ball of ballfr_ in a hashed set (no stamps, no positions); 101 for a full set.
void ballfr_nm_(Cols<const int> bface, Cols<const int> fsufa, int ip, int germ, int mesup, int& n,
                Vec1<int> fsup, Vec1<int> link, int& ierr);

// Distinct surface references around a boundary vertex, each with the first triangle carrying it.
void srfspoin_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int ip, int germ,
               int mref, int& nref, Vec1<int> lref, Vec1<int> lfac, int& ierr);

// Distinct surface references around the boundary edge (ip1, ip2). More references than `mref` end
// the call with ierr 2 and nref == mref.
void srfsedge_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
               StampCounter& counter, Vec1<int> stamp, int ip1, int ip2, int germ, int mref,
               int& nref, Vec1<int> lref, Vec1<int> lfac, int& ierr);

// Position 1..3 of `ip` in the triangle `tri` (ierr 0), or 0 with ierr 1.
int getpoinface_(const int* tri, int ip, int& ierr);

// ---------------------------------------------------------------------------------------------
// Triangle rings and non-manifold chains.

// Triangles through edge k of triangle `ifac`, the triangle first. status 0, 1 (broken chain), 2.
void shellhe_(Cols<const int> bface, Cols<const int> fsufa, int ifac, int k, int mlist, int& nlist,
              Vec1<int> list, int& status);

// Triangles within `nring` edge rings of `ifac`, breadth-first, with their rings (0 for ifac).
void ballnvoi_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp, StampCounter& counter,
               int ifac, int nring, int mlist, int& nlist, Vec1<int> list, Vec1<int> ring,
               int& status);

// Registers ballnvoi_ as the triangle-ring collector of the surface debug dump (gmfwrtdebugsurf_
// of meshio, which sits below this library). Call once before such a dump.
void am_register_face_rings();

// ---------------------------------------------------------------------------------------------
// Multi-component shells and balls (crossing internal surfaces).

void shell3mc_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
               Cols<const int> esuel, Vec1<int> fstamp, Vec1<int> tstamp, StampCounter& counter,
               int ip1, int ip2, int gface, int gtet, int mesue, int& nesue, Vec1<int> esue,
               Vec1<int> ledg, int mfac, int& nfac, Vec1<int> lfac, int& ierr, int& isurf);

void ball3mc_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
              Cols<const int> esuel, Vec1<int> fstamp, Vec1<int> tstamp, StampCounter& counter,
              int ip, int gface, int gtet, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos,
              int mfac, int& nfac, Vec1<int> lfac, Vec1<int> fpos, int& ierr);

// Ridge edges at `ip` among the triangles `lfac` (isridgedbg_ on the mesh's global edge table); edges
// (other, ip). An edge missing from the table is reported and sets ierr 1; more than medg edges:
// nedg medg + 1.
void lineedge_(msh* mesh, Cols<const int> bconi, Vec1<const int> lpoib,
               Cols<const int> bface, int ip, int nfac, Vec1<const int> lfac, int medg, int& nedg,
               Cols<int> ledg, int& ierr);

// Border edges (open or non-manifold) at `ip` among the triangles `lfac`; edges (other, ip).
void line3mc_(int ip, Cols<const int> bface, Cols<const int> fsufa, int nfac, Vec1<const int> lfac,
              int medg, int& nedg, Cols<int> ledg, int& ierr);

// ---------------------------------------------------------------------------------------------
// Edges around a vertex.

void edge3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> tstamp,
            StampCounter& counter, int ip, int germ, int mesup, int& nesup, Vec1<int> esup,
            Vec1<int> ipos, int& nedg2, int& nbedg, int mhash, int& nedg, Vec1<int> lnei,
            Vec1<int> lflg, Vec1<int> ltet, int& ierr);

void edge3incomplete_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp,
                      Vec1<int> tstamp, StampCounter& counter, int ip, int germ, int mesup,
                      int& nesup, Vec1<int> esup, Vec1<int> ipos, int& nedg2, int& nbedg, int mhash,
                      int& nedg, Vec1<int> lnei, Vec1<int> lflg, Vec1<int> ltet, int& incomplete,
                      int& ierr);

// (edge3incompletelen_, the same list by metric length, is in kernel/quality/am_edgelen.hpp.)

void degre3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp, StampCounter& counter,
             int ip, int germ, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos, int& degree,
             int& nbedg, int& ierr);

void degre3s_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp, StampCounter& counter,
              int ip, int germ, int& degree, int& nbedg, int& ierr);

void edgefr_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> tstamp,
             StampCounter& counter, int ip, int germ, int mesup, int& nesup, Vec1<int> esup,
             Vec1<int> ipos, int& nbedg, int mbedg, int& nedg, Vec1<int> lnei, Vec1<int> ltet,
             int& ierr);

void edgefr2_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> pstamp, Vec1<int> fstamp,
              StampCounter& counter, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup,
              Vec1<int> fpos, int& nedg2, int mbedg, int& nedg, Vec1<int> lnei, Vec1<int> lfac,
              int& ierr);

void edgefr2nm_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp,
                StampCounter& counter, int ip, int germ, int mfac, int& nfac, Vec1<int> lfac,
                Vec1<int> fpos, int& nedg2, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos,
                int mbedg, int& nedg, Vec1<int> lnei, Vec1<int> lfacedg, int& ierr);

// Line edges at `ip` from `iedge`; ledge holds 4 integers per edge (two ends, then their links).
void edgehe_(Cols<const int> ledge, int iedge, int ip, int mlist, int& nlist, Vec1<int> list,
             int& ierr);

// ---------------------------------------------------------------------------------------------
// Rotational walks around a boundary vertex.

void ballfri_nm_(Cols<const int> bface, Cols<const int> fsufa, int ip, int germ, int mfsup,
                 int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& ierr);

void ballfri0_nm_(Cols<const int> bface, Cols<const int> fsufa, int ip, int germ, int mfsup,
                  int& nfsup, Vec1<int> fsup, int& ierr);

bool isopenline_(Cols<const int> bface, Cols<const int> fsufa, int nface, int ip, int ip2, int germ,
                 int& ierr);

// ---------------------------------------------------------------------------------------------
// Edge lists of the mesh by element scans (each edge once). ierr 1 when MEDGE is too small: nedge
// is then MEDGE + 1 and the list unfinished. getedge3_elvo_ also ends with ierr 1 when any shell
// walk of the call was cut short (its edge is then listed).

int numedge_(const int* tet, int a, int b);
int numedgf_(const int* tri, int a, int b);

void getedge3_elf_(int npoin, int nface, int nelem, int medge, int& nedge, Cols<const int> bface,
                   Cols<const int> intmat, Cols<int> ledge, Vec1<int> lelem, Vec1<int> head,
                   int& ierr);
void getedge3_el_(int npoin, int nface, int nelem, int medge, int& nedge, Cols<const int> bface,
                  Cols<const int> intmat, Cols<int> ledge, Vec1<int> head, Vec1<int> count,
                  int& ierr);
void getedge3_elvomrk_(int npoin, int nelem, int medge, int& nedge, Cols<const int> intmat,
                       Vec1<const int> mark, int imark, Cols<int> ledge, Vec1<int> head, int& ierr);
// Turns a complete list of the edges of every live tetrahedron, numbered as a scan of the tetrahedra
// numbers them (getedge3_elvomrk_ over all of them, the mesh unchanged since), into the list
// getedge3_el_ makes of the same mesh: the same edges in the same order, each starting at the end
// that fewer elements hold (tetrahedra and live triangles), else at the lower number. That is the
// case when every live triangle lies on its live owner tetrahedron (its edges are then listed);
// returns false, leaving the list as it was, when one does not (the caller builds it anew).
bool getedge3_el_from_tets_(int npoin, int nface, int nelem, int nedge, Cols<const int> bface,
                            Cols<const int> intmat, Cols<int> ledge, Vec1<int> count);
void getedge3_elvo_(int npoin, int nelem, int medge, int& nedge, Vec1<const int> lpoib,
                    Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp,
                    StampCounter& counter, Cols<int> ledge, Vec1<int> head, int& ierr);
void getedge3_elvonobl_(int npoin, int nelem, int medge, int& nedge, Cols<const int> intmat,
                        Cols<const int> esuel, Vec1<const int> flag, Cols<int> ledge,
                        Vec1<int> head, int& ierr);
void getedgfr_fa_(int npoin, int nface, int medge, int& nedge, Cols<const int> bface,
                  Cols<int> ledge, Vec1<int> head, int& ierr);
void getedgfr_famrk_(int npoin, int nface, int medge, int& nedge, Cols<const int> bface, int imark,
                     Vec1<const int> mark, Cols<int> ledge, Vec1<int> head, int& ierr);

// One line per open edge of the boundary triangulation.
void am_closesurf_(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu);

// ---------------------------------------------------------------------------------------------
// Point-to-point adjacency in compressed rows.

void am_psupoin_(int nrow, int npoin, int nedge, int mlist, int& ntot, Cols<const int> ledge,
                 Vec1<int> rstart, Vec1<int> list, Vec1<int> work, int& ierr);
void am_psupoin_unsym_(int nrow, int npoin, int nedge, int mlist, int& ntot, Cols<const int> ledge,
                       Vec1<int> rstart, Vec1<int> list, Vec1<int> work, Vec1<const int> flag,
                       int& ierr);
void am_psurfpoin_(Cols<const int> elem, int nvert, int nhead, int nelem, Vec1<const int> map,
                   Vec1<const int> value, Vec1<int> head, int mnode, int& nnode, Vec1<int> nval,
                   Vec1<int> nnext, int& ierr);

// ---------------------------------------------------------------------------------------------
// Edge lists of the mesh by vertex walks (needs valid germs). Unlike an element scan, a full list is
// an error: ierr 1 with nedge == MEDGE (the first MEDGE edges listed).

void getedg3_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
              Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp, StampCounter& counter,
              Cols<int> ledge, int& ierr);
void getedg3nobl_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
                  Vec1<const int> blflag, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
                  StampCounter& counter, Cols<int> ledge, int& ierr);
void getedg32_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp, StampCounter& counter,
               Cols<int> ledge, Vec1<int> ltet, int& ierr);
void getedgfr_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<const int> lpoib, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
               StampCounter& counter, Cols<int> ledge, int& ierr);
void getedgfr2_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
                Vec1<const int> flag, Vec1<const int> map, Vec1<const int> base, Vec1<int> pstamp,
                Vec1<int> tstamp, StampCounter& counter, Cols<int> ledge, Vec1<int> ltet,
                int& ierr);

// ---- ridge predicates ----
// The edge's type when both ends are boundary points, neither a surface point, and the edge table
// holds it with a non-zero type; else 0.
int isridge_(msh* mesh, int nbcoi, Vec1<const int> lpoib, Cols<const int> bconi, int ip1, int ip2);
// As isridge_; ierr 1 (with the two-line report) when such an edge is missing from the table.
int isridgedbg_(msh* mesh, int nbcoi, Vec1<const int> lpoib, Cols<const int> bconi, int ip1, int ip2, int& ierr);
