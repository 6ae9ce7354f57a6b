// Private helpers of the cavity operator's source files.
#pragma once
#include "support/vardoa_msh.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"

#include <string_view>

namespace genins {

// The edge-table view of the caller's mesh record (an empty view when there is none).
inline SurfMesh srfmesh(const CavMesh& m) { return m.mesh != nullptr ? surf_mesh_of(*m.mesh) : SurfMesh{}; }

// The local numbering: faces of a tetrahedron, edges of a triangle.
inline constexpr const auto& kFace = kTetFace;
inline constexpr const auto& kEdge = kTriEdge;

// Volume test of (a, b, c, d): 6V and the flag of the cavity test (0 passes).
void voltest(const CavMesh& m, int a, int b, int c, int d, double htar2, double& vol, int& flag, double& h2);
// Its flag alone, with 6V (voltetflag_: the squared height only when a target asks for it).
inline int volume_flag(const CavMesh& m, int a, int b, int c, int d, double htar2, double& vol) {
  const Cols<const double> xyz(m.coord, m.ndimn);
  return voltetflag_(xyz.col(a), xyz.col(b), xyz.col(c), xyz.col(d), htar2, vol);
}
inline bool negative(const CavMesh& m, int a, int b, int c, int d, double htar2) {
  double v;
  return volume_flag(m, a, b, c, d, htar2, v) != 0;
}

// The checks of step 2 on a kept boundary triangle (P, Q, R) through the cavity's vertex: 6 when
// its largest angle reaches angm, 7 when it has no normal, 8 when its two normals differ by more
// than dotm allows; else 0.
int kept_through_code(const CavMesh& m, int P, int Q, int R, double angm, double dotm, int debug);
// The geometric approximation check of step 2 over the first n faces (those of itype 1 or 2 when
// itype is given): 35 when a face's normal meets the stored normal of one of its surface points at
// geoapp or less, 34 when a face has no surface point; else 0.
int kept_geoapp_code(const CavMesh& m, double geoapp, int n, Cols<const int> faces, const int* itype);

// Debug dump of a surface cavity: the local faces (references: their components) to old_name, the
// new faces (references: their types) to new_name, all vertices of the mesh in each. A corner > 0
// (the cavity's vertex) is marked in the first file.
void write_local_surface(const CavMesh& m, const CavWork& w, std::string_view old_name, std::string_view new_name,
                         int corner = 0);

// Ends the run after an internal inconsistency (code 13).
[[noreturn]] void stop();

// The local edge hash over the new faces: bucket count for n faces (a power of two, at most kMBuck).
void hash_init(CavWork& w, int n);
// Adds edge (a, b) of face `face`, local edge `edge`, counting flag-0 faces; ierr 102 when full.
void hash_add(CavWork& w, int a, int b, int face, int edge, int flag, int& ierr);
// Record of edge (a, b) in either order, 0 when absent.
int hash_find(const CavWork& w, int a, int b);

// The tetrahedra one operator call makes, in the order made: appended after nelem0, or, when the
// caller lends free slots (CavMesh::slots), the slots' list of those made. While the call runs a
// tetrahedron made in a lent slot carries minus its rank (1, 2, ...) in lelem, which no stamp
// equals; release() gives them lelem 0, as an appended one has.
struct NewTets {
  CavMesh& m;
  int nelem0;
  int count() const { return m.slots != nullptr ? m.slots->nmade : m.nelem - nelem0; }
  int operator[](int i) const { return m.slots != nullptr ? m.slots->made[i] : nelem0 + 1 + i; }
  // The rank (0, 1, ...) of tetrahedron t among them, -1 when t is not one of them.
  int rank(int t) const {
    if (m.slots == nullptr) return t > nelem0 && t <= m.nelem ? t - nelem0 - 1 : -1;
    return t >= 1 && t <= m.nelem && m.lelem[t - 1] < 0 ? -m.lelem[t - 1] - 1 : -1;
  }
  void release() const {
    if (m.slots == nullptr) return;
    for (int i = 0; i < m.slots->nmade; ++i) m.lelem[m.slots->made[i] - 1] = 0;
  }
};

// The slot of a new tetrahedron, its lelem set (0, or minus its rank in a lent slot): the last lent
// free slot when there is one (and room in the list of those made), else nelem + 1 (nelem grows).
// A lent slot that is live is an internal error (its line printed, the run ends, code 13).
int take_tet(CavMesh& m);

// The new tetrahedra of a ball just made whose links the check of chkvoi_ is sure to pass, each
// face between two of them shown once: a tetrahedron with four distinct vertices and four distinct
// tetrahedron neighbours (1..nelem), across each face a neighbour whose first link back to it comes
// with the same three vertices. need (one integer of work per new tetrahedron, by rank) ends 0 for
// a tetrahedron so shown, 1 for one left to chkvoi_ (any other case).
void ball_links_shown(int nelem, Cols<const int> intmat, Cols<const int> esuel, const NewTets& made, int* need);

}  // namespace genins
