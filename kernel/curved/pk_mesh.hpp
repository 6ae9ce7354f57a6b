// The passes of the curved surface remesher that change the triangulation's points: the collapse of
// short curved edges. Every change goes through the curved cavity operator, so a refused operation
// leaves the mesh as it was; the passes never compact.
#pragma once
#include "kernel/curved/pk_swap.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "support/cols.hpp"

struct msh;

// The elements beside a curved surface (none on the planar road): their vertices and links, colours
// with the per-colour flags, and their stamps.
struct P2Vol {
  int nelem = 0;
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4};
  Vec1<const int> coltet{nullptr}, tagvol{nullptr};
  Vec1<int> tstamp{nullptr};
};

// What the point passes share besides the mesh: options, line selection, freeze flags, marks, the
// revisit lists, the counters and the growth budget.
struct P2PassCtl {
  msh* mesh = nullptr;            // the record of the global edge table
  const int* iopt = nullptr;      // slot 87: line adaptation
  int nline = 0;
  Vec1<const int> lineadap{nullptr};  // per line: 1 adapted
  Vec1<const int> srfflag{nullptr};   // per surface reference: not 0 frozen (null: none)
  Vec1<int> lpoin{nullptr};           // kept-point marks
  double qref = 1.0, qtol = 0.0;      // quality reference and tolerance factor (qtol > 0: check on)
  int idebug = 0;
  int istop = 0;                      // the loop's stop flag
  int* memspace = nullptr;            // the growth budget (null: none)
};

// The collapse pass over the short-edge list (pairs face, local edge), in list order. Of an edge
// whose ends are not both corners (type 0), the end of larger type goes; with equal types the end
// whose ball has the better worst quality stays (ties: the second end goes), the other order being
// tried once when the first fails (a ball touching an element of a colour not adapted, a refusal of
// the operator). Line edges collapse only with line adaptation on and their line selected; a plain
// edge between two line or corner points never. The ball of the removed point, with its constrained
// line edges when the edge is a line edge of type 2 or an open line edge (at most 128), is handed to
// proto_p2inser2d_ with the kept point; a ball on a frozen surface is left alone. A success marks
// the kept point, appends the new faces to both revisit lists (compacted first when full), counts
// one collapse and charges the budget with the faces made; the pass ends when the budget is
// exhausted or, after an operator call, when the stop flag is 1. A refusal counts per code.
// idebug > 0 prints the failure table " remsrfedgep2 errors insertion errors: ". `changed` is set to 1.
void remsrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const P2Vol& vol, P2PassCtl& ctl,
                   SrfEdgeLists& el, P2Revisit& rv, P2PassCounts& cnt, int& changed);
