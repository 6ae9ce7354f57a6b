// The full compaction of a mesh whose boundary triangles are curved: the dead triangles and
// elements and the points nothing uses leave the arrays, the survivors keep their order, and every
// table holding their numbers follows, the mid-edge node table `bfaho` included.
#pragma once
#include "kernel/topo/am_mesh0_compact.hpp"
#include "support/cols.hpp"

struct msh;

// Compacts the data base `a` (its bface and fsufa with 4 rows) with the mid-edge nodes bfaho (3 per
// triangle) and one more per-point array `pextra` (null: none), both carried along. Kept points: the
// vertices of the live elements; without elements, the vertices and mid-edge nodes of the live
// triangles; with neither, the ends of the typed edges of the mesh's global edge table. A boundary
// point survives when its vertex is kept and is a vertex of a live triangle or required (bconi(4)
// negative), so the mid-edge nodes lose their boundary-point records (the nodes stay). Nothing is
// done (and nothing printed) when there is no element, triangle or edge.
//   A live triangle whose vertex or node is not kept prints its lines and ends the run (code 13)
//   after every triangle was checked; so does a vertex renumbered out of range or an edge table that
//   cannot be renumbered. A changed count of elements of positive colour ends the run (code 13),
//   a failed topology check after the compaction with code 8.
//   On return: lpoib rebuilt, lpoin the identity, the stamps pmark, lelem, lface cleared and the
//   counter at 1; the germs `base` rebuilt (setbase_ with elements; without elements each vertex of
//   a live triangle gets the last live triangle holding it); idebug > 0 prints
//   " ##   skip checktopo p2"; verbosity (iopt slot 71) >= 1 prints the counts.
void cmpmsh4_p2_(Vec1<const int> iopt, msh* mesh, int idebug, const TopoChecks& checks, int& npoin, int& nbpoi,
                 int& nelem, int& nface, const CompactArrays& a, Cols<int> bfaho, Vec1<int> pextra,
                 StampCounter& counter);

// The light compaction of a curved mesh, without the closing checks of the full one (no caller on
// the program's roads). The caller's lists first lose their dead entries (cmparray_ against the
// elements, mode 0, or the triangles, mode 1). Kept points: the vertices of the live elements;
// without elements the vertices and mid-edge nodes of the live triangles. Every boundary point of a
// kept vertex survives (the nodes' records too); one whose vertex is 0 prints
// "  ## ERROR: FASTMSH5: END-POINT DELETED ". The points move with coord, met, colpoi and bgerm of
// `a`, `pwork` being 0 at their new places; the global edge table follows. Elements carry coltet,
// velem, vele1 and helem; triangles bface(1..4), bfaho, fsufa(1..4), lfasu, farea and fqual. The
// plain lists and the pairs (count, the cell first) follow the new numbers of their cells (mode 0
// elements, 1 triangles), a dropped cell becoming 0. A vertex renumbered out of range or an edge
// table that cannot be renumbered ends the run (code 13) after its lines. On return lpoin is the
// identity, lelem and lface are cleared with the counter at 1, lpoib is rebuilt and the usage
// counters of memspace (null: none) are zero; the neighbours of the elements ("FASTMESH5"), the
// internal triangles and the edge table are checked, a fault calling the step hook (bystep_).
void fastmsh5_p2_(msh* mesh, int mode, int& npoin, int& npoib, int& nelem, int& nface, const CompactArrays& a,
                  Cols<int> bfaho, Vec1<int> pwork, StampCounter& counter, int npair1, Cols<int> pairs1, int npair2,
                  Cols<int> pairs2, int& nlist1, Vec1<int> list1, int& nlist2, Vec1<int> list2, int* memspace);
