// Compaction of the mesh data base: squeezes deleted tetrahedra and triangles (first vertex not
// positive), unused vertices and boundary points that left the boundary out of the arrays, keeping
// the relative order of every survivor, and renumbers every reference the data base holds
// (element vertices, neighbours, triangle links and owners, boundary-point vertices, the keys of
// the global edge table). Numbers held outside the data base are stale afterwards.
#pragma once
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"

// The arrays a compaction works on. Optional per-entity arrays (a null data pointer) are not
// carried. Stamp arrays of the mesh record are pmark (vertices), lelem (tetrahedra) and lface
// (triangles); they are cleared over the old counts on exit and the counter is set to 1.
struct CompactArrays {
  Cols<double> coord;  // 3 per vertex (its own leading dimension)
  Cols<int> intmat, esuel, bface, fsufa;  // 4 per entity
  Vec1<int> lfasu;
  Vec1<int> lpoib;
  Cols<int> bconi;      // 6 per boundary point
  Cols<double> bconr;   // 5 per boundary point
  Vec1<int> lpoin, pmark, lelem, lface;  // work, defined on exit
  Vec1<int> base;       // germs, rebuilt by the full compaction
  Vec1<int> colpoi, coltet;
  Cols<double> met;     // 6 per vertex
  Vec1<double> velem, vele1, helem;  // per tetrahedron
  Vec1<double> farea, fqual;         // per triangle
  Vec1<int> ledge;                   // per tetrahedron (full compaction only)
  Vec1<int> bgerm;                   // background germ per vertex
};

// Further arrays a compaction may carry: cmpmsh3_'s per-vertex ones, the per-tetrahedron integers
// of the older volume loop (fastmsh4_), and the per-vertex and per-triangle integers of the layer
// compaction (blcmpmsh4_). Values are moved with their entities, not renumbered.
struct CompactExtras {
  Cols<double> met2{nullptr, 6};  // a second 6 per vertex
  Vec1<double> pval;              // one double per vertex
  Vec1<int> tint1, tint2;         // integers per tetrahedron
  Vec1<int> pint[4];              // integers per vertex
  Vec1<int> fint;                 // integer per triangle
};

// The live tetrahedra of a positive colour (those of the boundary layers) among 1..nelem; 0 without
// colours.
int cmpmsh4_countlayer_(int nelem, const CompactArrays& a);
// The closing steps of a full compaction: the topology check (an invalid one ends the run), the
// count of the layer tetrahedra against c0, the count before (a change ends the run with code 13),
// and at verbosity 1 or more the sizes before and after.
void cmpmsh4_close_(const TopoChecks& checks, const CompactArrays& a, Vec1<const int> iopt, int c0, int np0, int nb0,
                    int nf0, int ne0, int npoin, int nboun, int nface, int nelem);

// Full compaction: checks the topology before and after (invalid-topology exit, code 8), keeps the
// boundary points whose vertex is used and lies on a live triangle or is required, rebuilds lpoib
// and the germs, prints the counts at verbosity (iopt slot 71) 1 or more. `efr` is the mesh's global
// edge table (null when there is none); `checks` are the per-element checks of the topology check.
void cmpmsh4_(Vec1<const int> iopt, Hash3Table* efr, const TopoChecks& checks, int& npoin, int& nboun,
              int& nelem, int& nface, const CompactArrays& a, StampCounter& counter);

// Fast compaction of the remeshing loops: neighbour checks of every tetrahedron before (a failure
// stops the run) and after (reported only), the internal-surface check before, boundary points kept
// by their vertex alone, germs left stale, nothing printed on success.
void fastmsh3_(Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a,
               StampCounter& counter);

// The two halves of a fast compaction, for the compactions that renumber lists of their own between
// them. The lines printed for faults of the data base handed in (null: not printed):
struct FastCompactMessages {
  const char* bad_pointer;  // a live triangle on a vertex no live tetrahedron uses (it is dropped)
  const char* lost_point;   // a boundary point without its vertex (it is dropped)
  const char* table;        // the edge table could not be renumbered
};
// Drops the unused vertices (those of no live tetrahedron, else of no live triangle, else of no
// typed edge of the table), their boundary points and the deleted elements, and renumbers the data
// base. On return lpoin, lelem and lface map the old vertex, tetrahedron and triangle numbers to the
// new ones (0: dropped). Returns the number of tetrahedron faces whose triangle was dropped (their
// link is 0 now).
// With tets_only the vertices of live tetrahedra alone are kept (none without tetrahedra).
int fastcmprenum_(const FastCompactMessages& msg, Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface,
                  const CompactArrays& a, bool tets_only = false, const CompactExtras* extra = nullptr);
// Clears the maps and stamps over the old counts, sets the counter to 1 and rebuilds lpoib over
// the new counts.
void fastcmpreset_(int np0, int ne0, int nf0, int npoin, int nboun, const CompactArrays& a, StampCounter& counter);

// The fast compaction of the older volume loop: fastmsh3_ without the internal-surface check, its
// entry neighbour check ("FASTSH4 IN") reported only, and a caller-held tetrahedron number `itet`
// that is replaced by its new number when it is positive and not above the new tetrahedron count
// (left as it is otherwise).
void fastmsh4_(Hash3Table* efr, int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a,
               StampCounter& counter, int& itet, const CompactExtras* extra = nullptr);

// The older compactions on the caller's vertex marks: every vertex v to keep has lpoin(v) = v. A
// live element on another vertex prints the form's error lines (its vertex entry then takes the
// mark); cmpmsh_ and cmpmsh2_ end the run (code 13) once every element is checked, cmpmsh3_ at the
// first such vertex; a fault of the entry neighbour check ends the run after the checks too.
// Boundary points stay with their marked vertex; the edge table is not touched; the germs `base`
// are rebuilt; the counts are printed whatever the verbosity. What each form carries:
//   cmpmsh_   coord; intmat, esuel; bface, fsufa, lfasu (pmark is not cleared);
//   cmpmsh2_  as cmpmsh_ with met, and pmark cleared;
//   cmpmsh3_  as cmpmsh2_ with colpoi, bgerm and the two arrays of `extra` per vertex, coltet,
//             velem, vele1 and helem per tetrahedron, farea and fqual per triangle.
// Arrays of `a` that a form does not carry are not read.
void cmpmsh_(int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a, StampCounter& counter);
void cmpmsh2_(int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a, StampCounter& counter);
void cmpmsh3_(int& npoin, int& nboun, int& nelem, int& nface, const CompactArrays& a, const CompactExtras& extra,
              StampCounter& counter);

// Steps shared by the compactions built on these arrays (the curved mesh's included).
namespace compact_steps {

// Whether an optional array is carried.
template <class T>
bool has(const Vec1<T>& v) {
  return v.data() != nullptr;
}
template <class T>
bool has(const Cols<T>& c) {
  return c.data() != nullptr;
}

// Keeps the vertices of the live tetrahedra of 1..ne0: lpoin(v) = v.
void keep_tet_vertices(int ne0, const CompactArrays& a);

// Moves boundary point `from` to `to`: its bconi row, and its bconr row when carried.
void copy_bpoint(const CompactArrays& a, int from, int to);

// The full compaction's boundary marks: each required boundary point (bconi(4) negative) of a vertex
// in 1..np0 tags its vertex in lpoib (-1) and reports the vertex when lpoin does not keep it.
void tag_required_points(int nb0, int np0, const CompactArrays& a);
// The full compaction's boundary points: those of a kept vertex (lpoin(v) = v) tagged in lpoib (-1)
// move down in order and lpoib(v) takes their new number; one without a vertex is reported. Returns
// their count.
int keep_tagged_points(int nb0, int np0, const CompactArrays& a);

// Packs the live tetrahedra of 1..ne0 in order with what they carry (ledge when with_ledge, the
// per-tetrahedron arrays of `extra`); lelem takes their new numbers (0: deleted). Returns their count.
int compact_tets(int ne0, const CompactArrays& a, bool with_ledge, const CompactExtras* extra = nullptr);

// Packs the entities of 1..n0 whose first entry of `cells` is positive, in order: map takes their
// new numbers (0: deleted) and move(from, to) moves each one that changes place. Returns their count.
template <class Move>
int pack_live(int n0, Cols<int> cells, Vec1<int> map, Move move) {
  int m = 0;
  for (int k = 1; k <= n0; ++k) {
    if (cells(1, k) <= 0) {
      map[k] = 0;
      continue;
    }
    ++m;
    map[k] = m;
    if (m != k) move(k, m);
  }
  return m;
}

// Packs the live triangles of 1..nf0 in order with what they carry; lface takes their new numbers
// (0: deleted), and also(from, to) moves what the caller carries more. Returns their count.
template <class Also>
int compact_faces(int nf0, const CompactArrays& a, Also also) {
  return pack_live(nf0, a.bface, a.lface, [&](int j, int t) {
    for (int k = 1; k <= 4; ++k) {
      a.bface(k, t) = a.bface(k, j);
      a.fsufa(k, t) = a.fsufa(k, j);
    }
    also(j, t);
    if (has(a.lfasu)) a.lfasu[t] = a.lfasu[j];
    if (has(a.farea)) a.farea[t] = a.farea[j];
    if (has(a.fqual)) a.fqual[t] = a.fqual[j];
  });
}

}  // namespace compact_steps
