// The front a boundary layer grows from: the wall triangles at layer 1, the interface between the
// last layer and the unlayered tetrahedra afterwards, with the neighbours of every front face.
#pragma once

#include "support/cols.hpp"

// The front: faces bfabo (4 per face: three vertices, then minus the wall triangle, or 0 for an
// interface face), their neighbours levoi (4 per face: the front face across side k, opposite
// vertex k, 0 when none; word 4 = 0) and tags fabref (the surface reference of a wall face; for an
// interface face 1 when its three vertices carry the point layer L, else 0). Capacity mfabo.
struct BlFrontView {
  int mfabo = 0;
  int& nfabo;
  Cols<int> bfabo, levoi;
  Vec1<int> fabref;
};

// The edges of the body surface of an interface front: bledg (the vertex pair in increasing
// order), bledtyp (0), fabedg (the edge of every side of every face); nbledg counts past mbledg.
struct BlEdgeView {
  int mbledg = 0;
  int& nbledg;
  Cols<int> bledg;
  Vec1<int> bledtyp;
  Cols<int> fabedg;
};

// The wall half: the live boundary triangles whose reference r has iblref(r) = 1, in order, with
// their orientation; neighbours across the sides on walls (the first wall triangle of the chain of
// a non-manifold edge, at most 64); bf2fabo(f) the front face of wall triangle f. A front longer
// than mfabo ends the run with code 13.
void blbodysrf_(int ld, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nref,
                Vec1<const int> iblref, BlFrontView front, Vec1<int> bf2fabo);

// The volume half after layer `last` (the front of layer last + 1): every face between a tetrahedron
// of layer `last` and one of no layer (laytet 0), once, seen from the layer side, then the
// neighbours and edges through a hash table of the face sides. A third face on one edge is reported
// ("  non manifold ") and leaves the links made so far; a face the layered side does not hold is
// reported ("  ## ERROR: BLBODYVOL: WRONG TOPOLOGY ") and not added. A front longer than mfabo, or
// a hash table that cannot be made or fed, ends the run with code 13.
void blbodyvol_(int last, int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> laytet,
                Vec1<const int> laypoi, BlFrontView front, BlEdgeView edges);

struct msh;
struct BlTables;

// The front of layer L into the tables: germs refreshed from the tetrahedra whose colour is not a
// layer colour (coltyp 2), then the wall half (L = 1) or the volume half after layer L - 1 (the
// layer of a tetrahedron from its colour: laytet of layer colour ndom0 + k is k), and the
// per-point tables of the extrusion cleared. A negative L prints its error and returns.
void am_blprep_(msh& m, BlTables& t, Vec1<const int> iblref, int nref, int L, Vec1<const int> coltyp, int ndom0);
