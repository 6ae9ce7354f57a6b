// Tools of the volume loop whose collapses run the cavity operator on a work record of their own:
// the sizing of that record, the operator's entry on it, the early rejection of a collapse cavity by
// its boundary faces, the enlargement of a cavity by the balls of the vertices too close to its
// centre, the germ search of a new point along its links, and the compaction of the candidate
// points a point filter kept.
#pragma once
#include <memory>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_locwk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// ---- the work record -------------------------------------------------------------------------------

// The sizing rule of a local work record of base size b: a hash size c that is not positive becomes
// the smallest power of two not below 32 b; the four sizes (words) are 252 b + 16, 320 b, 352 b and
// 288 b + c; caps (16 entries) receives the list capacities in record order (mfacel, mneg, mfvoi,
// mednm, mfanm, mfsul, mremed, madded, mtyped, mlist, mneg2, merng, mernl, mver, mstack, mridp1):
// 32b, 32b, 4b, 4b, 4b, 16b x 5, 32b, 4b x 5.
inline constexpr int kLocWkBase = 20000;
void deflocwksize_(int& size1, int& size2, int& size3, int& size4, int& c, int b, int* caps);

// One caller's work record of the collapse operator: the local record of the cavity operator and
// its three arrays (kernel/cavity/am_genins_locwk.hpp), owned by the record, shared with nobody and
// sized by the rule above (base kLocWkBase; size: nlocwk, nwksrf, nwknew, nwkhsh; hash: mhash), the
// capacities at the head of the record. `cav` is the work of the caller's own cavity steps
// (inccavvol_ and the cavity choosers on it): their face list lies at the bottom of the record's
// stack with capacity mneg, as the operator's step 1 has it; it owns no other list.
struct LocWork {
  LocWork();
  int size[4] = {};
  int hash = 0;
  int caps[16] = {};
  std::unique_ptr<int[]> rec, srf, nw, hsh;
  CavWork cav;
  LocWkRecord op;  // the operator's cut of the arrays, checked again when they or their capacities change
};

// The cavity operator on the caller's record: insmetgen_locwk_ (kernel/cavity/am_genins_locwk.hpp)
// with the record's four arrays, so that every caller runs the one local-record operator with its
// layout checks. ipoi re-meshes the cavity `cav`; ispace 1 (with ierro 1) when a list of the record
// or the mesh capacities are full, so that the caller can compact and try again; iinfo, rinfo as
// insmetgen_.
void insmetgen_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi, CavLists& cav, LocWork& w,
                      int& ispace, int* iinfo, double* rinfo, int& ierro);

// ---- collapse cavities -----------------------------------------------------------------------------

// Answer 0 when every boundary face (no neighbour) of the listed tetrahedra that does not hold ip
// forms a valid tetrahedron with ip (positive and not numerically flat), 52 at the first that does
// not. A list entry that is not positive is reported and skipped.
void fastrejsurf_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, int ip, int n,
                  Vec1<const int> list, int& answer);

// What the enlargement reads and stamps.
struct RemSelMesh {
  Cols<const double> coord;
  Cols<const int> intmat, esuel;
  Cols<const double> met;
  Vec1<const int> flag1, flag2;  // per vertex: a non-zero entry in either keeps the vertex
  Vec1<const int> nocross;       // per tetrahedron: non-zero, never crossed
  Vec1<int> vstamp, tstamp;      // per vertex and per tetrahedron, on `counter`
  StampCounter* counter = nullptr;
};
// The ball work of one enlargement (kRemSelBall tetrahedra), allocated once by the caller.
inline constexpr int kRemSelBall = 16384;
struct RemSelWork {
  RemSelWork();
  std::unique_ptr<int[]> ball, pos;
};

// Enlarges the cavity list(1..n) (capacity mlist) of centre ip: every vertex J of a face between the
// cavity and a tetrahedron outside it (not marked not-to-cross), other than ip and not flagged, at
// metric length at most 0.71 from ip brings its ball in; an addition after which a boundary face of
// the cavity not holding ip no longer forms a valid tetrahedron with ip is undone (count back, its
// tetrahedra stamped 0). Sweeps over the entries added by the previous sweep until one adds nothing.
// The list entries carry the counter's last value on return. ierr 1 when the list or a ball is full
// (the list then holds every entry appended so far, stamped), else 0.
void remselvo_(RemSelMesh& m, RemSelWork& w, int ip, int mlist, int& n, Vec1<int> list, int& ierr);

// The star check of an addition to a cavity of centre ip: the entries nb+1..n of list, scanned from
// the last, that carry the counter's current value; at the first boundary face (neighbour not
// positive or not carrying it) that does not hold ip and does not form a valid tetrahedron with ip,
// the addition is undone: its entries stamped 0 and n set back to nb. Nothing when nb >= n. ierr 0.
void am_vredcavimc_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp,
                    const StampCounter& counter, int ip, int nb, int& n, Vec1<const int> list, int& ierr);

// Grows the Delaunay cavity list(1..n) (capacity mlist) of centre ip, sweep by sweep over the entries
// the previous sweep added: a neighbour joins when ip lies strictly inside its circumsphere, centre,
// radius and distance all measured in m (delcrit0_); a flat one never does. The list and vertex ip
// carry a fresh stamp. ierr 1 when the list is full (the entries appended so far kept, stamped).
void delselvo0_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, int ip, const double* m,
                Vec1<int> vstamp, Vec1<int> tstamp, StampCounter& counter, int mlist, int& n, Vec1<int> list,
                int& ierr);

// Appends to list(1..n) (capacity mlist) the tetrahedra of the ball of v (from its germ) that the
// list does not hold, in ball order; the list carries a fresh stamp. germ becomes the last ball
// tetrahedron examined. ierr: that of ball3_ (a ball of more than kRemSelBall tetrahedra: 1, its first
// ones appended), or 1 when the list is full (the count at the last append).
void addibaltet_(int v, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> tstamp, RemSelWork& w, int mlist, int& n, Vec1<int> list, int& ierr);
// The same with a ball of at most kBalTetCav tetrahedra: a ball that fails is reported (v, its germ
// and the germ's vertices) and leaves the list unchanged with ball3_'s error; a full list is reported
// with its capacity and gives ierr 1, the list holding what was appended, stamped. stamp: the value
// that marks the list.
inline constexpr int kBalTetCav = 1024;
void addbaltetcav_(int v, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                   Vec1<int> tstamp, RemSelWork& w, int& stamp, int mlist, int& n, Vec1<int> list, int& ierr);

// ---- relocation -----------------------------------------------------------------------------------

// Room for the vertices one relocation collects.
inline constexpr int kRelocCap = 256;
// Moves vertex ip to even out the metric lengths of its edges. The cavity cav of ip is grown from its
// germ base(ip) by the operator's first step (inccavvol_, options insiopt/insropt; its code returned
// as it is), then by at most 5 sweeps of neighbours whose every new tetrahedron with ip is valid and
// strictly better (quality under the options' criterion and height target) than the one on the face
// crossed. The vertices of the faces towards outside tetrahedra, at lengths L from ip, give the target
// x_ip + d (1.2 - L) / |d|_M (d = x_ip - x_v; -1 instead of 1.2 - L from L = 2 on) weighted by 1 / L,
// blended 0.8 with 0.2 of x_ip; it is taken when no collected vertex comes within 0.7 of it (in ip's
// metric). ierr 1, ip unmoved, when the cavity list is full, no vertex or more than kRelocCap are
// collected, or the move is refused. Marks: m.lelem and m.pmark with m.imark.
void lenselvo_(CavMesh& m, const int* insiopt, const double* insropt, CavWork& w, Vec1<const int> base, int ip,
               CavLists& cav, int& ierr);

// ---- new points ------------------------------------------------------------------------------------

// A starting tetrahedron for point ip without a germ: along the links link(ip), link(link(ip)), ...
// the first vertex g with a germ (the first link's germ is returned whether live or not, the later
// ones only when live); ig 0 when the chain ends without one (germ: the last germ seen, with a line
// saying so; so does a chain that cycles), ig = germ = 0 without a link. A vertex linked to itself is
// an inconsistency of the data base: its lines are printed and the run ends (code 13).
void findvolgerm_(int nelem, int ip, Vec1<const int> link, Vec1<const int> base, Cols<const int> intmat, int& ig,
                  int& germ);

// Compacts the candidates npoi0 + 1 .. npoi0 + n: those whose stamp pstamp equals `stamp` move down
// in order to npoi0 + 1, ... with their coordinates, metric, travelling integer and pair (ld 2);
// clear1 and clear2 are set to 0 and setone to 1 for each; the filter octants (ldoct integers each,
// nocta of them) renumber their points through map; n becomes the number kept and npoin the new
// vertex count; map is the identity on the kept range on return.
void cmpnewpoint_(int& n, Cols<int> pairs, int& npoin, int npoi0, Cols<double> coord, Cols<double> met,
                  Vec1<int> clear1, Vec1<int> map, Vec1<int> travel, Vec1<int> clear2, Vec1<int> setone, int stamp,
                  Vec1<const int> pstamp, int ldoct, int nocta, int* locta);
