// The adaptation run of a mesh whose boundary triangles may be curved (quadratic): the twin of
// am_lpadap_ that am_mainp2_ calls. With iopt(70) positive (curved mode) every pass remeshes the
// boundary with the curved surface loop and compacts with the curved compaction, keeping the
// mid-edge nodes of the boundary triangles up to date, and the run ends with the validity check of
// the curved triangles and the curved mesh "curved.meshb" with its metric "curved.solb".
#pragma once
#include <string_view>

#include "kernel/adapt/am_lpadap.hpp"

struct msh;

// The curved data of the boundary beside the mesh record: the mid-edge nodes (3 per boundary
// triangle, slot 1 the node of edge (v1, v2), 2 of (v2, v3), 3 of (v3, v1); room for m.nfamax
// triangles), present on entry in curved mode; the numbers of high-order nodes per boundary face and
// per line edge, and the number of edges of the curved output (written by the run).
struct CurvedBoundary {
  int* bfaho = nullptr;
  int nhoface = 0;
  int nhoedge = 0;
  int nlinedge = 0;
};

// The run. Its roads, tested in this order: optimisation only (iopt(84) > 0; the banner, the
// background copy only on a straight boundary, the optimiser of curved boundaries); reference lines
// (iopt(111) = 1); cubic support (iopt(115) = 1: the banner, "meshp3.meshb", "meshp2.meshb" and
// "meshp3c.meshb", then a return; too little room for the support ends the run with code 5 before
// anything is written); iso-lines (iopt(120) = 1: the run ends); otherwise the metric stage
// (am_lpadapmet_ in its curved form) and the remeshing stage: without surface and volume
// adaptation the statistics of the unchanged mesh, else the banner " THIS CALL TO INIBAK", the
// background copy (in curved mode the record's background-volume block must be sized for the mesh
// with its nodes: else the run ends, code 13) and the passes of lpadap::unit_passes (each pass the curved surface loop in curved
// mode, am_unitmsh_ otherwise; the layer steps always straight, after which the triangles of a
// curved run get fresh straight mid-edge nodes). Then the interface metric restored,
// iopt(70) = 2 printing " skip iopt(70)", and in curved mode " outputing p2 mesh  ", the validity
// check of the curved triangles and the curved output. Curved mode without mid-edge nodes, or with
// a live triangle whose node is not a point of the mesh (named), ends the run (code 13); curved triangles found invalid end it with code 8 after the output is written; an
// output that cannot be written ends it with code 14.
void am_lpadap_p2_(msh& m, std::string_view name, AdaptRun& run, CurvedBoundary& p2);

// The curved output: every open edge of the live boundary triangles (no neighbour across it) with
// its mid-edge node and the reference 1, then "curved.meshb" (dimension 2, degree 2: the points'
// x and y, TrianglesP2 with their surface references, EdgesP2) and "curved.solb" (xx, xy, yy of
// usrmet1). Returns 1 when both files were written.
int am_wrtcurved_(msh& m, CurvedBoundary& p2);
