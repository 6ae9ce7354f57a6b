// Compactions of the volume operators: lists of tetrahedron numbers squeezed to their live
// entries, and the fast tetrahedron compaction that fills the slots freed by the operators with
// live tetrahedra taken from the end of the arrays.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// Keeps, in their order, the entries e of list(1..count) with 1 <= e <= n and element(1, e) > 0
// (element: nnode integers per entity); count becomes the number kept. Nothing when count <= 0.
void cmparray_(int nnode, int n, int& count, const int* element, int* list);

// Fast compaction: fills the free slots lfree(1..nfree) with the last live tetrahedra, moving their
// vertices, neighbours (and the links that point to them, boundary-triangle owners included),
// coltet, velem, vele1, helem (and `extra` when iextra > 0), setting the germs `base` of their
// vertices and lelem of the filled slot to 0; lowers nelem, renumbers the two lists (count, list),
// dropping dead entries, empties the free list and lowers the tetrahedron usage of memspace (null:
// none). Unread: mesh, ndimn, npoin, the two sizes, nface, coord, lfasu, imark. An inconsistent
// data base prints its internal-error lines and ends the run (code 13) once the compaction is done.
void cmprestetfast_(msh* mesh, int ndimn, int nnode, int npoin, int size1, int size2, int& nelem, int nface,
                    const double* coord, int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu,
                    int imark, int* lelem, int* coltet, int* base, double* velem, double* vele1, double* helem,
                    int& n1, int* list1, int& n2, int* list2, int iextra, int* extra, int& nfree, int* lfree,
                    int* memspace);

// Compactions of the elements created after the mark ntet0 (elements 1..ntet0 keep their numbers).
// cmprestet0_ fills the holes of ntet0 + 1 .. nelem with the last live elements, as cmprestetfast_
// does with those holes as its free list (a vacated slot H carries -l, l where H went). cmprestet_
// slides the live ones down in order and renumbers through lelem (the map, 0 for a deleted one;
// cleared on return over ntet0 + 1 .. nelem) every neighbour entry, both lists, the owners of the
// nface boundary triangles and `ielem`; the kept elements become the germs of their vertices, its
// line is printed and every kept element is checked (an inconsistent one ends the run, code 13).
// Both clean the lists of dead entries and lower the tetrahedron usage of memspace (null: none) by
// the number of holes. The mesh data (ndimn, npoin, coord, lfasu) are read by the check only.
void cmprestet0_(int nnode, int ntet0, int& nelem, int* intmat, int* esuel, int* bface, int* fsufa, int* lelem,
                 int* coltet, int* base, double* velem, double* vele1, double* helem, int& n1, int* list1, int& n2,
                 int* list2, int* memspace);
void cmprestet_(int ndimn, int nnode, int npoin, int& ielem, int ntet0, int& nelem, int nface, const double* coord,
                int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu, int* lelem, int* coltet, int* base,
                double* velem, double* vele1, double* helem, int& n1, int* list1, int& n2, int* list2,
                int* memspace);

// The same two routines over the cavity operator's mesh record (its counts and arrays; the lists
// one-based views).
inline void cmparray_(int n, int& count, Cols<const int> elem, Vec1<int> list) {
  cmparray_(elem.ld(), n, count, elem.data(), list.data());
}
// As cmparray_; `position` becomes the number of entries kept among its first `position` entries.
void cmparray1_(int n, int& position, int& count, Cols<const int> elem, Vec1<int> list);
// Keeps each live entry in 1..n of positions start + 1 .. end once (a fresh stamp of `stamp` in
// `marks`, which the counter wraps with), writes them from position 1 and sets end to their number.
// Nothing when end <= 0.
void cmparrayidx_(int n, int start, int& end, Cols<const int> elem, StampCounter& stamp, Vec1<int> marks,
                  Vec1<int> list);
inline void cmprestetfast_(CavMesh& m, Vec1<int> base, int& n1, Vec1<int> l1, int& n2, Vec1<int> l2, int iswitch,
                           Vec1<int> extra, int& nfree, Vec1<int> lfree, int* memspace) {
  cmprestetfast_(m.mesh, m.ndimn, m.nnode, m.npoin, 0, 0, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface,
                 m.fsufa, m.lfasu, m.imark, m.lelem, m.coltet, base.data(), m.velem, m.vele1, m.helem, n1, l1.data(),
                 n2, l2.data(), iswitch, extra.data(), nfree, lfree.data(), memspace);
}
