// Delaunay cavities of a point seeded from a vertex ball or an edge shell, the length check of one
// edge that builds them, and the flagging of the tetrahedra around the edges whose metric length
// leaves [0.5, 2] (a wider interface zone for a later pass of the domain split).
//
// A cavity starts with the whole seed (the ball or the shell) and grows breadth-first through
// face neighbours not yet examined, each live one taken when the point lies in its circumsphere in
// the metric (delcrit_). Every routine stamps the tetrahedra it examines in `tetmark` with fresh
// values of `counter`.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The most tetrahedra a cavity of am_chklenitf_ holds.
inline constexpr int kItfCavity = 8192;

// The cavity of point p (metric mp) seeded from the ball of vertex ip found from tetrahedron germ:
// cav(1..ncav), capacity mcav; `work` receives the ball positions (mcav entries). iflag 0 on
// success, 1 when the cavity reached its capacity (cav holds the first mcav tetrahedra), 2 when the
// germ does not hold ip.
void delpoivo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<int> tetmark, StampCounter& counter, const double* p, const double* mp, int ip, int germ,
               int mcav, int& ncav, Vec1<int> cav, Vec1<int> work, int& iflag);

// The same cavity seeded from the shell of the edge (ip1, ip2) found from tetrahedron germ; iflag 2
// when the germ does not hold the edge.
void deledgvo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<int> tetmark, StampCounter& counter, const double* p, const double* mp, int ip1, int ip2,
               int germ, int mcav, int& ncav, Vec1<int> cav, Vec1<int> work, int& iflag);

// The metric length (getlenedg_, mode 1) of the edge (ip1, ip2) of tetrahedron germ against the
// window [lmin, lmax]. Inside it returns 0 and leaves ncav at 0. Longer than lmax it returns 1 with
// the cavity of the edge's midpoint (coordinates and metric values averaged) seeded from the
// shell; shorter than lmin it returns -1 with that cavity seeded from the ball of ip1. The cavity
// holds at most min(mcav, kItfCavity) tetrahedra; iflag as for delpoivo_.
int am_chklenitf_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
                  Vec1<int> tetmark, StampCounter& counter, int ip1, int ip2, int germ, double lmin, double lmax,
                  int mcav, int& ncav, Vec1<int> cav, Vec1<int> work, int& iflag);

// Lists the edges (getedge3_elf_: ledge 2 x medge, lelem medge, head npoin) and sets coltet to 1 on
// every tetrahedron of the balls of both ends of an edge whose metric length is not strictly
// between 0.5 and 2, 0 elsewhere; prints the flagged count with the number of tetrahedra. `ball`
// and `bpos` (room mball) are work of the ball walk. ierr 1 when the edge list is full (nothing is
// flagged) or a ball walk fails (the tetrahedra it reached are flagged), else 0.
void am_delcavitf_(int npoin, int nface, int nelem, Cols<const double> coord, Cols<const double> met,
                   Cols<const int> bface, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> coltet, int medge,
                   Cols<int> ledge, Vec1<int> lelem, Vec1<int> head, Vec1<int> tetmark, StampCounter& counter,
                   int mball, Vec1<int> ball, Vec1<int> bpos, int& ierr);
