// The processing order of the BL nodes: by how much the surface bends towards the growth
// direction, with the partner of a node on a periodic edge right after it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"


// Ranks the BL nodes by the mean slope of their edges along the growth direction, then regroups
// the ranking so that periodic partners are neighbours. iblord takes a rank to its node and
// iblmap2 a node to its rank, and the two must stay inverse to each other. vrent3_blorder sets
// both and has to run first. vrent3_blorder_ps then gets the partners from vrent3_jnbinb_ps, which
// walks the border loops of the two surfaces of a pair in opposite directions, and replaces the
// order only if the regrouped list is complete.
void vrent3_blorder(int nblf, int nblnb, int* iblord, const int* iniblf, int* iblmap2, const double* bvbl,
                    const double* xbl, double* work) {
  // The counter of each node lives in iblmap2 until the map is set.
  for (int n = 0; n <= nblnb; ++n) {
    work[n] = 0;
    iblmap2[n] = 0;
  }
  for (int f = 1; f <= nblf; ++f) {
    const int a = iniblf[3 * f], b = iniblf[3 * f + 1], c = iniblf[3 * f + 2];
    using ug3::node;
    const ug3::V3 xa = node(xbl, a), xb = node(xbl, b), xc = node(xbl, c);
    const ug3::V3 uab = ug3::unit(xb - xa), uac = ug3::unit(xc - xa), ubc = ug3::unit(xc - xb);
    // Each face adds two unit edges per node, both taken as leaving that node, which is why the
    // sign flips where a vector points into it. The sum is positive where the neighbours lie ahead
    // in the growth direction and near 0 on a flat surface.
    work[a] += dot(node(bvbl, a), uab) + dot(node(bvbl, a), uac);
    work[b] += -dot(node(bvbl, b), uab) + dot(node(bvbl, b), ubc);
    work[c] += -dot(node(bvbl, c), uac) - dot(node(bvbl, c), ubc);
    iblmap2[a] += 2;
    iblmap2[b] += 2;
    iblmap2[c] += 2;
  }
  double smax = -1.0, smin = 1.0;
  for (int n = 1; n <= nblnb; ++n) {
    iblord[n] = n;
    if (iblmap2[n] > 0) work[n] /= iblmap2[n];
    smax = std::max(smax, work[n]);
    smin = std::min(smin, work[n]);
  }
  // With a spread of 0.1 or less the plain node order set above is kept. This also keeps the
  // division by the spread in the bucket formula away from zero.
  if (std::fabs(smax - smin) > 0.1) {
    // Counting sort by bucket, node order kept within a bucket; the counts go in iblmap2.
    for (int n = 0; n <= nblnb; ++n) iblmap2[n] = 0;
    auto bucket = [&](int n) {
      // The largest value falls in bucket 1 and the smallest in nblnb. With nblnb 101, smax 0.5
      // and smin -0.5, a node with 0 lands in bucket 51.
      const int k = vrent3l::round_half(double(nblnb - 1) * (smax - work[n]) / (smax - smin)) + 1;
      return std::clamp(k, 1, nblnb);
    };
    for (int n = 1; n <= nblnb; ++n) ++iblmap2[bucket(n)];
    // Turns the counts into first positions: counts 2, 0, 3 become 1, 3, 3.
    int start = 1;
    for (int k = 1; k <= nblnb; ++k) {
      const int c = iblmap2[k];
      iblmap2[k] = start;
      start += c;
    }
    for (int n = 1; n <= nblnb; ++n) iblord[iblmap2[bucket(n)]++] = n;
  }
  // Overwrites the bucket positions, or the counters if nothing was sorted, with the rank of each
  // node.
  for (int k = 1; k <= nblnb; ++k) iblmap2[iblord[k]] = k;
}

// Fills jnbinb with the partner of each border node: positive when set from the first surface of a
// pair, negative when set from the second, 0 for none. Only edges whose neighbour on the first
// side is a generating face give partners.
int vrent3_jnbinb_ps(int nbface, int nnodeb, int nps, const int* ps_ids, const int* ibcibf, const int* idibf,
                     const int* ibfibf, const int* inibf, const int* ps_nodes, int* jnbinb) {
  // Edge k lies opposite corner k. It is a border when the neighbour is absent, is no tria of the
  // list, or has another surface ID.
  auto border = [&](int f, int k, int id) {
    const int g = ibfibf[3 * f + k];
    return g <= 0 || g > nbface || idibf[g] != id;
  };
  // 1. the largest loop of any pair
  int nmax = 0;
  for (int j = 0; j < nps; ++j)
    for (int side = 0; side < 2; ++side) {
      const int id = ps_ids[2 * j + side];
      int n = 0;
      for (int f = 1; f <= nbface; ++f)
        if (idibf[f] == id)
          for (int k = 0; k < 3; ++k) n += border(f, k, id);
      nmax = std::max(nmax, n);
    }
  int err = 0;
  // Room for the loops of both sides, counted from 1.
  const std::size_t ne = 2 * std::size_t(nmax) + 1;
  int* node_edge = static_cast<int*>(ug_malloc(&err, sizeof(int) * 2 * (std::size_t(nnodeb) + 1)));
  int* link = static_cast<int*>(ug_malloc(&err, sizeof(int) * 2 * ne));
  int* edge = static_cast<int*>(ug_malloc(&err, sizeof(int) * 2 * ne));
  int* flag = static_cast<int*>(ug_malloc(&err, sizeof(int) * ne));
  auto release = [&] {
    ug_free(node_edge);
    ug_free(link);
    ug_free(edge);
    ug_free(flag);
  };
  if (err) {
    release();
    return vrent3l::no_memory(102709);
  }
  // 2.
  for (int i = 0; i <= nnodeb; ++i) jnbinb[i] = 0;
  for (int i = 0; i < 2 * (nnodeb + 1); ++i) node_edge[i] = 0;
  // 3. pair by pair
  for (int j = 0; j < nps; ++j) {
    int count[2] = {0, 0};
    int ne_all = 0;
    for (int side = 0; side < 2; ++side) {
      const int id = ps_ids[2 * j + side];
      for (int f = 1; f <= nbface; ++f) {
        if (idibf[f] != id) continue;
        for (int k = 0; k < 3; ++k) {
          if (!border(f, k, id) || ne_all + 1 >= int(ne)) continue;
          const int g = ibfibf[3 * f + k];
          ++ne_all;
          edge[2 * ne_all] = inibf[3 * f + (k + 1) % 3];
          edge[2 * ne_all + 1] = inibf[3 * f + (k + 2) % 3];
          // The flag tells whether the face across the border grows layers. The walk below reads
          // it for edges of the first side only.
          flag[ne_all] = g > 0 && g <= nbface && vrent3l::generating(ibcibf[g]) ? 1 : 0;
          ++count[side];
        }
      }
    }
    const int np = count[0];
    const int pnode = ps_nodes[2 * j], cnode = ps_nodes[2 * j + 1];
    // Loops of different lengths or nodes off the surface: the pair gives no partners.
    if (np == 0 || count[1] != np || pnode < 1 || pnode > nnodeb || cnode < 1 || cnode > nnodeb) continue;
    int start_edge[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      const int lo = side == 0 ? 1 : np + 1, hi = lo + np - 1;
      // node_edge: the edge ending at the node, then the edge starting there.
      for (int e = lo; e <= hi; ++e) {
        // The slots 2n and 2n + 1 of node n are filled first, so that the links of each edge can
        // then be looked up through its two end nodes.
        node_edge[2 * edge[2 * e + 1]] = e;
        node_edge[2 * edge[2 * e] + 1] = e;
      }
      for (int e = lo; e <= hi; ++e) {
        link[2 * e] = node_edge[2 * edge[2 * e + 1] + 1];  // next
        link[2 * e + 1] = node_edge[2 * edge[2 * e]];      // previous
      }
      // The walk starts with the first side's edge ending at pnode and the second side's edge
      // starting at cnode. A start node that is off its loop gives 0 and the walk does not run.
      start_edge[side] = side == 0 ? node_edge[2 * pnode] : node_edge[2 * cnode + 1];
      // Only the entries used are reset, so the next loop finds zeros without clearing the whole
      // array.
      for (int e = lo; e <= hi; ++e) {
        node_edge[2 * edge[2 * e + 1]] = 0;
        node_edge[2 * edge[2 * e]] = 0;
        node_edge[2 * edge[2 * e + 1] + 1] = 0;
        node_edge[2 * edge[2 * e] + 1] = 0;
      }
    }
    int e = start_edge[0], f = start_edge[1];
    auto set_pair = [&](int p, int q) {
      // The first partner found stays, so a node shared by several pairs keeps the one from the
      // earliest pair.
      if (jnbinb[p] == 0) jnbinb[p] = q;
      if (jnbinb[q] == 0) jnbinb[q] = -p;
    };
    for (int step = 0; step < np && e > 0 && f > 0; ++step) {
      if (flag[e]) {
        // The loops run in opposite senses, so the start of e matches the end of f. With loops
        // 1-2-3 and 11-13-12 starting at 1 and 11, edge 3-1 meets 11-13 and gives 3 with 13 and 1
        // with 11. The next step gives 2 with 12.
        set_pair(edge[2 * e], edge[2 * f + 1]);
        set_pair(edge[2 * e + 1], edge[2 * f]);
      }
      e = link[2 * e];
      f = link[2 * f + 1];
    }
  }
  // 4.
  for (int i = 1; i <= nnodeb; ++i)
    if (jnbinb[i] == i) jnbinb[i] = 0;
  release();
  return 0;
}

int vrent3_blorder_ps(int nbface, int nblnb, int nnodeb, int nps, const int* iblnbinb, int* iblord,
                      const int* ps_ids, const int* ibcibf, const int* idibf, const int* ibfibf, const int* inbiblnb,
                      const int* inibf, const int* ps_nodes, int* iblmap2) {
  if (nps <= 0) return 0;
  int err = 0;
  int* list = static_cast<int*>(ug_malloc(&err, sizeof(int) * (std::size_t(std::max(nnodeb, nblnb)) + 1)));
  int* jnbinb = static_cast<int*>(ug_malloc(&err, sizeof(int) * (std::size_t(nnodeb) + 1)));
  if (err) {
    ug_free(list);
    ug_free(jnbinb);
    return vrent3l::no_memory(102715);
  }
  err = vrent3_jnbinb_ps(nbface, nnodeb, nps, ps_ids, ibcibf, idibf, ibfibf, inibf, ps_nodes, jnbinb);
  if (err) {
    ug_free(list);
    ug_free(jnbinb);
    return err;
  }
  // A partner taken out of its own place is marked by a negative entry until the end, so that a
  // refused order can be put back as it was.
  int n_list = 0;
  bool ok = true;
  // Takes the nodes in rank order and puts each partner directly after its node. With order 3, 1,
  // 2 and partners 3 and 2, the list becomes 3, 2, 1, and the negated entry of 2 is skipped later.
  for (int k = 1; k <= nblnb && ok; ++k) {
    const int n = iblord[k];
    if (n <= 0) continue;
    if (n_list == nblnb) {
      ok = false;
      break;
    }
    list[++n_list] = n;
    const int p = std::abs(jnbinb[inbiblnb[n]]);
    if (p == 0) continue;
    const int m = iblnbinb[p];
    // A partner that is no BL node cannot be placed, so the order is refused.
    if (m <= 0 || n_list == nblnb) {
      ok = false;
      break;
    }
    list[++n_list] = m;
    const int pos = iblmap2[m];
    if (pos >= 1 && pos <= nblnb && iblord[pos] > 0) iblord[pos] = -iblord[pos];
  }
  // A partner listed twice adds an entry without removing one, so the count reveals it.
  if (n_list != nblnb) ok = false;
  for (int k = 1; k <= nblnb; ++k) iblord[k] = std::abs(iblord[k]);
  if (ok) {
    for (int k = 1; k <= nblnb; ++k) {
      iblord[k] = list[k];
      iblmap2[list[k]] = k;
    }
  }
  ug_free(list);
  ug_free(jnbinb);
  if (!ok) return vrent3l::fail(2708, "error modifying BL node quality re-ordering");
  return 0;
}
