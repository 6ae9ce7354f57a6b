// The older mono-normal layer insertion: one new point along the normal of every single-normal
// point of a layer front, through the cavity operator, with its initial cavity taken from the ball
// of its base point; the germs and the colours of the new layer kept up to date. No run calls it.
//
// Layer arrays: colpoi(p) the layer of point p (0 outside the layers), coltet(t) the layer of a
// layer tetrahedron (0 outside: the operator's domain word, so a run without layers gives every
// tetrahedron 0), blprv/blnxt the points below and above p, colfac(f) the colour of the layer
// tetrahedron behind boundary triangle f (0 for a new one). A tetrahedron between layer L and L + 1
// carries L.
#pragma once

#include "kernel/cavity/am_genins.hpp"
#include "kernel/legacy/am_blgerm.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Capacities of one insertion.
inline constexpr int kMonoMesup = 60000;  // cavity tetrahedra
inline constexpr int kMonoMfsup = 300;    // cavity faces handed to the operator

// What am_insmono_ works on: the operator's view of the mesh (its counts read and written; the
// point count grows by the created points) and its work record, the caller's operator options
// (copied; the insertion sets the angle bound 180, the normal bound -1 and 10 restarts on the
// copy), the capacities of points and boundary points, the germs, the per-point numbering lpoin,
// the wall flags (per surface reference from 1: 1 carries layers), the germ flags per colour
// (colflag[c] for colour c from 0: 2 keeps the tetrahedra of colour c from being germs), and the
// stamps of tetrahedra and triangles with their counter.
struct InsMonoMesh {
  CavMesh* cav = nullptr;
  CavWork* work = nullptr;
  const int* insiopt = nullptr;
  const double* insropt = nullptr;
  int mpoin = 0, mboun = 0;
  Vec1<int> base, fbase, lpoin;
  Vec1<const int> wall;
  const int* colflag = nullptr;
  Vec1<int> tstamp, fstamp;
  StampCounter* counter = nullptr;
  int mball = kBlGermBall;
};

// The layer: the mode (1: mono only, the second pass skips points with several normals), the
// layer number ilay (its front at colpoi ilay, the new points at ilay + 1), hlay(k) the height of
// layer k; the candidates (ncand columns of ldc: word 1 the base point, 3 its normal count, 4 the
// normal, ldc the done mark: 0 open, 2 inserted); the normal table (columns of ldn: word 1 the
// surface word, non-zero when the new point stays on the boundary; 2 the point already numbered for
// the normal, 0 none; 4 and 5 exclusion marks); blnor (3 per normal), hnor (written), hnorfac;
// ptnor(p) the normal p was inserted along.
struct InsMonoLayer {
  int mode = 1, ilay = 1;
  Vec1<const double> hlay;
  int ldc = 5, ncand = 0;
  Cols<int> cand;
  Cols<int> nortab;
  Cols<const double> blnor;
  Vec1<double> hnor;
  Vec1<const double> hnorfac;
  Vec1<int> blnxt, blprv, colpoi, colfac, ptnor;
};

// Inserts the layer: the germs, then the points already numbered (first pass), then the points it
// creates at 1.2 times their height and moves down to it (second pass); per sweep the line " n
// inserted  m rejected ". A point whose creation is refused gives its number back; a point whose
// final placement is refused goes back to where its creation left it, in the mesh, and stays open.
void am_insmono_(InsMonoMesh& m, InsMonoLayer& l);

// The germs after an insertion (tetrahedra nelem0 + 1 .. nelem, triangles nface0 + 1 .. nface,
// their colfac 0; a new triangle with a vertex that is not a boundary point ends the run, code 13,
// after its lines); with mode 0 then the ball of ip (capacity mball) coloured: a tetrahedron of
// three lower and one upper vertex takes ilay and, standing on its column, colours the rest of its
// prism; one of one lower and three upper whose three other faces lead to layer tetrahedra takes
// ilay; every coloured tetrahedron gives its colour to its boundary triangles. A failed ball walk
// ends the run (code 13).
void updatebasemono_(int ilay, int mode, const BlColour& c, int nelem0, int nelem, int nface0, int nface, int ip,
                     Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase, Cols<const int> bface, Vec1<int> colfac,
                     StampCounter& counter, Vec1<int> tstamp, int mball, int& nball, Vec1<int> ball, Vec1<int> pos);

// ---------------------------------------------------------------------------------------------
// Colouring of the layer tetrahedra (c.blcol is colpoi). None is called by a run.

// The second and third tetrahedra of the prism column whose bottom tetrahedron t1 has its upper
// vertex at local index iup: nothing when all or none of the base points lead to it; with
// c.debug 1 the lines " tet1 ", " col1 ", " prv1 ", " nxt1 ", " ip1-3,ipu ".
void blcolortetnxt_(const BlColour& c, int ilay, int t1, int iup);
// The second tetrahedron t2 over the base points ip1..ip3 (two vertices in each layer) and the
// third beyond it (one and three); t2 comes back as the third when that step is reached.
void blcolortet2nxt_(const BlColour& c, int& t2, int ip1, int ip2, int ip3, int ilay);
// The edge tetrahedron t: two vertices of layer ilay under the two of ilay + 1; its trace lines at
// every call.
void blcoloredgtet_(const BlColour& c, int ilay, int t);
// t against the edge (e1, e2): every vertex in a layer, those of ilay the edge's ends, those of
// ilay + 1 above them.
void blcoloredgtet2_(const BlColour& c, int ilay, int t, int e1, int e2);
