/*
 * Lists the edges around a vertex that are short in the metric, by handing the shared vertex walk
 * a length test that it applies to each far vertex v.
 */
#include "kernel/quality/am_edgelen.hpp"

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm_walk.hpp"

void edge3incompletelen_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp,
                         Vec1<int> tstamp, StampCounter& counter, Cols<const double> coord,
                         Cols<const double> met, int ip, int germ, int mesup, int& nesup,
                         Vec1<int> esup, Vec1<int> ipos, int& nshort, int& nbedg, int medg, int& nedg,
                         Vec1<int> lnei, Vec1<int> lflg, Vec1<int> ltet, int& incomplete, int& ierr) {
  edge3walk(intmat, esuel, pstamp, tstamp, counter, ip, germ, mesup, nesup, esup, ipos, nshort, nbedg, medg, nedg,
            lnei, lflg, ltet, incomplete, ierr, [&](int v) {
              // True keeps the edge: a length of exactly 0.7 is kept, and through the negated
              // comparison so is one that is not a number.
              return !(getlenedg3_(coord.col(ip), met.col(ip), coord.col(v), met.col(v), 1) > 0.7);
            });
}
