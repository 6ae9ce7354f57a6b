/*
 * Re-connects the shells of edges that run slantwise between the two point layers of one layer.
 * am_swapbllay_ indexes the interface faces in a hash table, fills `upper` from `lower`, then
 * hands the tetrahedron behind each live interface face to LayerSwap. There the shell of a
 * candidate edge is tried as a cavity from the two opposite corners, and the better corner goes to
 * the insertion callback only if it raises the smallest height. Insertions alter the mesh while
 * the loops run, so vertices are read afresh and dead entries skipped.
 */
#include "kernel/layers/am_swapbllay.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/layers/am_bltstcav.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/uti_tool.hpp"

namespace {

// The interface faces keyed on their sorted vertices, the face index stored after them (items of
// type 1: the table keeps no items of type 0).
class ItfTable {
 public:
  // A failed creation leaves a null pointer, which ok() reports and the destructor skips.
  explicit ItfTable(int n) {
    int ierr = 0;
    utif_newhybridhashtable_(&table_, std::max(n, 1), 4 * std::max(n, 1), ierr);
    if (ierr != 0) table_ = nullptr;
  }
  ~ItfTable() {
    int ierr = 0;
    if (table_ != nullptr) utif_freehybridhashtable_(&table_, ierr);
  }
  // The destructor frees the table, so a copy would free it twice.
  ItfTable(const ItfTable&) = delete;
  ItfTable& operator=(const ItfTable&) = delete;
  bool ok() const { return table_ != nullptr; }
  bool add(int a, int b, int c, int k) {
    // The arguments are copies, so the caller's face keeps its order. Orientation and first vertex
    // drop out: (7, 3, 5) and (5, 7, 3) give the same key. The face index k travels with the item
    // but is not part of the key.
    utif_isort3_(a, b, c);
    const int item[4] = {a, b, c, k};
    int ierr = 0;
    utif_addhybridhashtab_(&table_, kType, 4, 3, item, ierr);
    return ierr == 0;
  }
  // The index of the face (a, b, c), 0 when it is not in the table; of the faces added with the
  // same vertices, the last.
  int find(int a, int b, int c) {
    utif_isort3_(a, b, c);
    const int key[3] = {a, b, c};
    int item[4] = {0, 0, 0, 0}, found = 0, ierr = 0;
    utif_hybridhashtabfind_(&table_, kType, 4, 3, key, found, item, ierr);
    // 0 can stand for a miss because faces are numbered from 1.
    return found == 1 && ierr == 0 ? item[3] : 0;
  }

 private:
  static constexpr int kType = 1;
  HybridHashTable* table_ = nullptr;
};

// Also turns away the 0 and -1 that set_upper leaves for a missing or ambiguous partner.
bool vertex(const BlSwapLayers& lay, int p) { return p >= 1 && p <= lay.npoin; }

// Step 2: the upper partner of every vertex below the current point layer.
void set_upper(const BlSwapLayers& lay, int colour) {
  // Clearing takes a pass of its own: a value left from before would make the first claim below
  // look like a second one and give -1.
  for (int i = 1; i <= lay.npoin; ++i)
    if (lay.colpoi[i] == colour && vertex(lay, lay.lower[i])) lay.upper[lay.lower[i]] = 0;
  for (int i = 1; i <= lay.npoin; ++i) {
    if (lay.colpoi[i] != colour || !vertex(lay, lay.lower[i])) continue;
    int& u = lay.upper[lay.lower[i]];
    // A lower vertex claimed twice has no single partner: if 12 and then 15 both stand on 4,
    // upper[4] goes from 0 to 12 to -1, and a third claim leaves it at -1.
    u = u == 0 ? i : -1;
  }
}

// One instance serves all edges of a pass, so the buffers are allocated once; their contents hold
// only until the next shell is gathered.
struct Shell {
  std::vector<int> tets = std::vector<int>(kBlSwapShellCap), edges = std::vector<int>(kBlSwapShellCap);
  int n = 0, open = 0, ierr = 0;
  int sidetet[2] = {0, 0}, sidefac[2] = {0, 0};
};

class LayerSwap {
 public:
  LayerSwap(const BlSwapLayers& lay, const BlCavityInsert& insert, ItfTable& table)
      : lay_(lay), insert_(insert), table_(table), colour_(lay.reflay[lay.clayer]) {}

  // Steps 4 to 11 for the edges of tetrahedron t.
  void edges_of(int t) {
    for (const auto& e : kTetEdge) {
      // Tested again before each edge, since an insertion made for an earlier edge can remove t or
      // change its vertices.
      if (lay_.intmat(1, t) <= 0) return;
      const int ip1 = lay_.intmat(e[0], t), ip2 = lay_.intmat(e[1], t);
      if (!vertex(lay_, ip1) || !vertex(lay_, ip2)) return;
      edge(t, ip1, ip2);
    }
  }

 private:
  void edge(int t, int ip1, int ip2) {
    const int c1 = lay_.colpoi[ip1], c2 = lay_.colpoi[ip2];
    // Edges within a point layer and extrusion edges are no diagonals. Where columns share a lower
    // vertex its upper is -1, so an extrusion edge can slip past this test; its ip4 is then -1 and
    // the vertex test below drops it.
    if (c1 == c2 || lay_.lower[ip2] == ip1 || lay_.upper[ip2] == ip1) return;
    if (lay_.trace) kprint("am_swapbllay : this edge is a candidate : ", ip1, ip2);
    int ip3 = 0, ip4 = 0;
    // Whichever end is higher, ip3 falls in the layer of ip2 and ip4 in that of ip1, and (ip3,
    // ip4) is the other diagonal. With ip1 = 12 above ip2 = 5, lower[12] = 4 and upper[5] = 13, it
    // is (4, 13).
    if (c1 > c2) {
      ip3 = lay_.lower[ip1], ip4 = lay_.upper[ip2];
    } else {
      ip4 = lay_.lower[ip2], ip3 = lay_.upper[ip1];
    }
    if (!vertex(lay_, ip3) || !vertex(lay_, ip4)) return;
    if (lay_.colpoi[ip3] != c2 || lay_.colpoi[ip4] != c1) {
      if (lay_.trace) kline("## TOFIX: ERROR am_swapbllay : inconsistent colpoi");
      return;
    }
    if (lay_.trace) kprint("Get shell elements of edge", ip1, ip2);
    shell_.n = 0;
    shell3_(lay_.intmat, lay_.esuel, lay_.tstamp, *lay_.counter, ip1, ip2, t, kBlSwapShellCap, shell_.n,
            Vec1<int>(shell_.tets.data()), Vec1<int>(shell_.edges.data()), shell_.ierr, 0, shell_.open, shell_.sidetet,
            shell_.sidefac);
    if (shell_.ierr != 0) {
      if (lay_.trace) kline("#ERROR am_swapbllay : shell3 failed.");
      if (lay_.trace) kprint("shell3 ierro", shell_.ierr);
      bystep_();
      return;  // an incomplete shell is never re-connected
    }
    // The smallest height of the present shell is the mark that a new connection has to beat.
    double hemin = 1e15;
    for (int i = 0; i < shell_.n; ++i) {
      const int s = shell_.tets[std::size_t(i)];
      if (lay_.intmat(1, s) <= 0) {
        if (lay_.trace) kline("#ERROR am_swapbllay : invalid tet in shell.");
        if (lay_.trace) kprint("invalid tet : ", lay_.intmat(1, s), lay_.intmat(2, s), lay_.intmat(3, s), lay_.intmat(4, s));
        if (lay_.trace) kprint("germ tet ielem", t);
        if (lay_.trace) kprint("germ tet : ", lay_.intmat(1, t), lay_.intmat(2, t), lay_.intmat(3, t), lay_.intmat(4, t));
        if (lay_.trace) kprint("shell3 ierro", shell_.ierr);
        bystep_();
        return;
      }
      // an edge on the interface (beside a column that did not grow) has tetrahedra beyond the
      // layer in its shell: only a shell inside the layer is re-connected
      if (lay_.coltet[s] != colour_) {
        if (lay_.trace) kline("am_swapbllay : the shell leaves the layer: no swap");
        return;
      }
      hemin = std::min(hemin, lay_.height[s]);
    }
    int cavfa[2] = {0, 0}, ncavfa = 0;
    // An open shell ends on two boundary faces, which esuel holds negated; both corner tests and
    // the insertion receive them. A closed shell passes none.
    if (shell_.open == 1)
      for (int j = 0; j < 2; ++j) cavfa[ncavfa++] = -lay_.esuel(shell_.sidefac[j], shell_.sidetet[j]);
    double h3 = 0.0, h4 = 0.0;
    int e3 = 0, e4 = 0, ntest = 0;
    am_bltstcav_(lay_.coord, lay_.lpoib, lay_.intmat, lay_.esuel, lay_.coltet, *lay_.counter, lay_.fstamp,
                 lay_.tstamp, lay_.colflg, ip3, shell_.n, shell_.tets.data(), ncavfa, cavfa, ntest, h3, e3);
    am_bltstcav_(lay_.coord, lay_.lpoib, lay_.intmat, lay_.esuel, lay_.coltet, *lay_.counter, lay_.fstamp,
                 lay_.tstamp, lay_.colflg, ip4, shell_.n, shell_.tets.data(), ncavfa, cavfa, ntest, h4, e4);
    if (lay_.trace) kprint("Initial hemin", hemin);
    if (lay_.trace) kprint("Test ip3: ierro", e3, " h", h3);
    if (lay_.trace) kprint("Test ip4: ierro", e4, " h", h4);
    if (e3 != kBlCavValid && e4 != kBlCavValid) return;
    // A valid corner beats an invalid one whatever the heights, and a tie goes to ip3. With hemin
    // 0.02, h3 0.05 and h4 0.08, both valid, ip4 is taken; were ip4 invalid, ip3 would be, since
    // 0.05 still exceeds 0.02.
    const bool take3 = e3 == kBlCavValid && (e4 != kBlCavValid || h3 >= h4);
    const int ipins = take3 ? ip3 : ip4;
    const double h = take3 ? h3 : h4;
    // The gain must be strict: at equal height a later tetrahedron could swap the diagonal back
    // for nothing.
    if (!(h > hemin)) {
      if (lay_.trace) kprint("hemin, hemin3, hemin4", hemin, h3, h4);
      if (lay_.trace) kline("DO NOT PERFORM THIS SWAP");
      return;
    }
    reconnect(ipins, ncavfa, cavfa);
  }

  // Step 11: the interface faces on the boundary of the shell, then the insertion.
  void reconnect(int ipins, int ncavfa, const int* cavfa) {
    int insiopt[kInsIoptLen] = {}, one = 1, zero = 0;
    double insropt[kInsRoptLen] = {}, noapp = -1.0;
    inssetopt_(0, insiopt, insropt);
    // Marks the shell without clearing tstamp. The stamp is drawn after the two corner tests,
    // which are given the same counter and stamps.
    const int s = lay_.counter->fresh();
    for (int i = 0; i < shell_.n; ++i) lay_.tstamp[shell_.tets[std::size_t(i)]] = s;
    int nitf = 0;
    for (int i = 0; i < shell_.n; ++i) {
      const int t = shell_.tets[std::size_t(i)];
      for (int f = 1; f <= 4; ++f) {
        const int u = lay_.esuel(f, t);
        // The order of the tests matters: a boundary link is no subscript for tstamp, and a colour
        // below 1 none for colflg. What remains is a face whose outer tetrahedron is not in the
        // shell and has a colour flagged 1.
        if (u <= 0 || lay_.tstamp[u] == s || lay_.coltet[u] < 1 || lay_.colflg[lay_.coltet[u]] != 1) continue;
        if (lay_.trace) kline(" ..... a bfabo face must be added to the list ");
        const int k = table_.find(lay_.intmat(kTetFace[f - 1][0], t), lay_.intmat(kTetFace[f - 1][1], t),
                                  lay_.intmat(kTetFace[f - 1][2], t));
        if (k == 0) {
          if (lay_.trace) kline(" hash table issue, cannot find the bfabo id ");
          continue;
        }
        // The insertion has not been called yet, so giving up here leaves the shell connected as
        // it was.
        if (nitf == kBlSwapItfCap) {
          kprint("  ## WARNING: AM_SWAPBLLAY: MORE THAN ", kBlSwapItfCap,
                 " INTERFACE FACES ON THE CAVITY: SWAP NOT PERFORMED ");
          return;
        }
        itf_[std::size_t(nitf++)] = k;
      }
    }
    insseticol_(0, insiopt, insropt, one);
    inssetngwstp_(0, insiopt, insropt, zero);
    inssetgeoapp_(0, insiopt, insropt, noapp);
    blinssetivol_(0, insiopt, insropt, one);
    // The cavity only borrows: its pointers lead into shell_, itf_ and arrays of this call, so
    // they must not be used once this call has returned.
    BlLayerCavity cav;
    cav.ipins = ipins, cav.clayer = lay_.clayer, cav.colour = colour_;
    cav.ncav = shell_.n, cav.cav = shell_.tets.data(), cav.cavedge = shell_.edges.data();
    cav.ncavfa = ncavfa, cav.cavfa = cavfa;
    cav.nitf = nitf, cav.itf = itf_.data();
    cav.capacity = kBlSwapInsertCap;
    cav.insiopt = insiopt, cav.insropt = insropt;
    const int ierro = insert_(cav);
    // the faces the insertion made replace those of the same vertices for the later shells
    if (ierro == 0 && lay_.nitface_now != nullptr) {
      // With known_ at 100 and a count of 104 after the insertion, faces 101 to 104 are entered,
      // less the dead ones. Without this a later shell would get the index of a replaced face, or
      // none. After a failed insertion known_ stays, and the next success covers the gap.
      for (int k = known_ + 1; k <= *lay_.nitface_now; ++k)
        if (lay_.itffa(1, k) > 0) table_.add(lay_.itffa(1, k), lay_.itffa(2, k), lay_.itffa(3, k), k);
      known_ = std::max(known_, *lay_.nitface_now);
    }
    if (lay_.trace) kprint("ipins ", ipins, " nesup ", shell_.n);
    if (lay_.trace) kprint("insblcavity done. ierro", ierro);
  }

  const BlSwapLayers& lay_;
  const BlCavityInsert& insert_;
  ItfTable& table_;
  const int colour_;
  // Its initialiser reads lay_, so it has to stay declared after that member.
  int known_ = lay_.nitface;  // the faces in the table
  Shell shell_;
  std::vector<int> itf_ = std::vector<int>(kBlSwapItfCap);
};

}  // namespace

void am_swapbllay_(const BlSwapLayers& lay, const BlCavityInsert& insert) {
  const int nitface = lay.nitface;
  if (nitface <= 0) return;
  // Both table failures return before set_upper, so the mesh and `upper` stay as they came.
  ItfTable table(nitface);
  if (!table.ok()) {
    kline("  ## ERROR: AM_SWAPBLLAY: THE INTERFACE-FACE TABLE COULD NOT BE MADE ");
    return;
  }
  for (int k = 1; k <= nitface; ++k)
    if (!table.add(lay.itffa(1, k), lay.itffa(2, k), lay.itffa(3, k), k)) {
      kline("  ## ERROR: AM_SWAPBLLAY: THE INTERFACE-FACE TABLE COULD NOT BE FILLED ");
      return;
    }
  const int colour = lay.reflay[lay.clayer];
  set_upper(lay, colour);
  LayerSwap swap(lay, insert, table);
  // The bound is the count at entry: faces added by insertions are not visited, which keeps the
  // pass finite. The tetrahedron is read when its face is reached, as earlier swaps may have
  // removed or replaced it.
  for (int k = 1; k <= nitface; ++k) {
    if (lay.itffa(1, k) <= 0) continue;
    const int t = lay.itffa(4, k);
    if (t <= 0 || lay.intmat(1, t) <= 0 || lay.coltet[t] != colour) continue;
    swap.edges_of(t);
  }
}
