// The layer elements and side faces of the merge, built layer by layer in BL numbering.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gridlib/vrent3/vrent3_merge_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

using vrent3l::element_data;
using vrent3l::element_width;
using vrent3l::id_data;

namespace {

// Grows all columns together, one layer per turn, and cuts each layer into tetrahedra that are
// then joined into pyramids, prisms and hexahedra where mblelc allows. top and bot hold each
// column's upper and lower node in the current layer and tie the steps together. Side faces are
// read off the same two arrays, so they match the elements. Finished layers go into the mesh
// arrays or to named data, and the boundary face lists are rebuilt last. The counts in dims must
// equal what is built, otherwise an error is returned.
int too_many() { return vrent3l::fail(2712, "number of BL merge elements exceeds the count of the dimensioning"); }

}  // namespace

// Expects iblstat to hold layer counts, iblord a processing order of the nodes 1 to nblnb, and the
// mesh arrays to have room for the new totals. The mesh is changed in place from the start, so
// after a nonzero return it is only partly rebuilt.
int vrent3_blmerge1(int mblelc, int mw_merged, int m_set_new_id, int nbld, int volbase, const VRENT3_BLM_Dims& dims,
                    int nblf, int nblnb, int* nqhex, VRENT3_Mesh_Struct* m, VRENT3_BLM_Work_Struct* w,
                    const VRENT3_BL_Struct* bl) {
  const int* iblstat = bl->iblstat;
  const int* iblord = bl->iblord;
  int* top = w->iblnbtop;
  int* bot = w->iblnbbot;
  int* kblord = w->kblord;
  const bool ids = w->idielc4 != nullptr;
  int* idiel = vrent3l::ipar("Set_Vol_ID_Flag") == 1 ? m->idiel : nullptr;  // grown by the driver only then
  const int nbface0 = m->nbface, nquad0 = m->nquad;
  const int ntet0 = m->ntet, npyr0 = m->npyr, nprism0 = m->nprism, nhex0 = m->nhex;
  const int nnew[4] = {dims.ntet_new, dims.npyr_new, dims.nprism_new, dims.nhex_new};
  int* conn[4] = {m->iniel, m->inipyr, m->iniprism, m->inihex};
  int* layer[4] = {w->inielc4, w->inielc5, w->inielc6, w->inielc8};
  int* layer_id[4] = {w->idielc4, w->idielc5, w->idielc6, w->idielc8};
  *nqhex = 0;

  // Preparation: order positions, columns at their feet, the input quads saved, room in front.
  for (int k = 1; k <= nblnb; ++k) kblord[iblord[k]] = k;
  for (int n = 1; n <= nblnb; ++n) top[n] = bot[n] = n;
  // Side triangles will be written from nbface0 + 1 on and side quads from the first slot of
  // iniqf, which are the places where the input quads and their flags lie now.
  for (int i = 1; i <= nquad0; ++i) {
    w->ibcqf0[i] = m->ibcibf[nbface0 + i];
    w->idqf0[i] = m->idibf[nbface0 + i];
    std::memcpy(w->iniqf0 + 4 * i, m->iniqf + 4 * i, 4 * sizeof(int));
  }
  if (mw_merged == 0) {
    const int nold[4] = {ntet0, npyr0, nprism0, nhex0};
    // New elements come before the old ones of their kind: with 30 new and 100 old, the old move
    // from 1-100 to 31-130. The ranges overlap, hence memmove.
    for (int kind = 0; kind < 4; ++kind)
      if (nnew[kind] > 0 && nold[kind] > 0)
        std::memmove(conn[kind] + std::size_t(element_width[kind]) * (nnew[kind] + 1), conn[kind] + element_width[kind],
                     sizeof(int) * element_width[kind] * std::size_t(nold[kind]));
    if (idiel) {
      // tetrahedra, pyramids, prisms, hexahedra: each kind's outer IDs move past all new ones so far
      std::size_t from = 0, shift = 0;
      std::size_t start[4];
      for (int kind = 0; kind < 4; ++kind) {
        start[kind] = from;
        from += nold[kind];
      }
      // All blocks move upwards in one shared array, so the last kind goes first; otherwise a
      // block would overwrite the next one before it moved. With 5 new tetrahedra and 2 new
      // pyramids, the old pyramid IDs shift by 7.
      for (int kind = 3; kind >= 0; --kind) {
        shift = 0;
        for (int j = 0; j <= kind; ++j) shift += nnew[j];
        if (nold[kind] > 0 && shift > 0)
          std::memmove(idiel + start[kind] + shift + 1, idiel + start[kind] + 1, sizeof(int) * nold[kind]);
      }
    }
  }
  // where the new elements of each kind go in the element arrays and in idiel
  int stored[4] = {0, 0, 0, 0};
  std::size_t id_start[4];
  {
    const int nold[4] = {ntet0, npyr0, nprism0, nhex0};
    std::size_t at = 0;
    for (int kind = 0; kind < 4; ++kind) {
      id_start[kind] = at;
      at += std::size_t(nnew[kind]) + nold[kind];
    }
  }

  // The foot of column n keeps number n; nodes above it are numbered from nblnb + 1 in the order
  // they are made.
  int counter = nblnb;
  int ntria = 0, nsq = 0;  // side triangles and side quads so far
  // These carry over from one side edge to the next, and from layer to layer: an edge with no
  // bordering face takes the flag and ID of the last edge that had one.
  int side_flag = 0, side_id = 0;
  bool have_side = false;
  int offset = 0;
  if (m_set_new_id) offset = ug_max_int(1, nbface0, m->idibf);
  int made = 1;
  // A layer that makes no tetrahedra means that no column advanced, so the loop ends before nbld.
  for (int L = 1; L <= nbld && made > 0; ++L) {
    made = 0;
    int n4 = 0, n5 = 0, n6 = 0, n8 = 0;
    const int vid = volbase + L;
    // ieliblf has two slots per BL face for this layer: the first and second tetrahedron, with the
    // second slot turned negative when a third one arrives. So 0, positive and negative in the
    // second slot tell one, two and three tetrahedra apart.
    if (mblelc) std::fill(w->ieliblf, w->ieliblf + 2 * (std::size_t(nblf) + 1), 0);
    // Advance the columns one node at a time in the processing order.
    for (int k = 1; k <= nblnb; ++k) {
      const int n = iblord[k];
      // A count of 4 lets the column grow in layers 1, 2 and 3. A finished column gets bot equal
      // to top, which later steps read as not advancing.
      if (L >= iblstat[n]) {
        bot[n] = top[n];
        continue;
      }
      const int fresh = ++counter, old = top[n];
      bot[n] = old;
      // Has to be set before the next column is handled: neighbours earlier in the order
      // contribute their new node and later ones their old node. For a face advancing a, b, c this
      // gives (a0 b0 c0 a1), (b0 c0 a1 b1) and (c0 a1 b1 c1), up to orientation, which fill the
      // prism exactly. Two faces sharing an edge see the same order and so cut it along the same
      // diagonal.
      top[n] = fresh;
      vrent3l::walk_around(n, w->iblfiblnb[n], nblf, w->iblfiblf, w->iniblf, [&](int f, int a, int b) {
        if (n4 >= 3 * nblf) return;
        ++n4;
        int* t = w->inielc4 + 4 * n4;
        t[0] = old;
        t[1] = top[a];
        t[2] = top[b];
        t[3] = fresh;
        if (ids) w->idielc4[n4] = vid;
        if (mblelc) {
          int* e = w->ieliblf + 2 * f;
          if (e[0] == 0) e[0] = n4;
          else if (e[1] == 0) e[1] = n4;
          else e[1] = -n4;
        }
      });
    }
    // Taken before the combination, which lowers n4 and could leave 0 in a layer made wholly of
    // prisms.
    made = n4;

    // Side faces along the border of the layer region.
    for (int s = 1; s <= w->nblise; ++s) {
      const int P = w->iblise[2 * s], Q = w->iblise[2 * s + 1];
      const int g = w->ibfiblise[s];
      if (g != 0) {
        side_flag = m->ibcibf[g];
        side_id = m->idibf[g] + offset;
        have_side = true;
      }
      // An edge sweeps a quad when both ends advance, a triangle when one does, and nothing when
      // neither does.
      const bool p_up = top[P] != bot[P], q_up = top[Q] != bot[Q];
      if (!p_up && !q_up) continue;
      int flag = side_flag, id = side_id;
      if (!have_side) {
        // no bordering face met yet: a plain boundary face with the ID of the layer's own face
        flag = 1;
        id = m->idibf[w->ibfiblf[w->iblfiblnb[P]]] + offset;
      }
      auto tria = [&](int a, int b, int c) {
        // A false result leaves the arrays untouched and becomes an error after the cases below.
        if (ntria >= dims.ntria_new) return false;
        const int f = nbface0 + ++ntria;
        m->inibf[3 * f] = a;
        m->inibf[3 * f + 1] = b;
        m->inibf[3 * f + 2] = c;
        m->ibcibf[f] = flag;
        m->idibf[f] = id;
        if (m->iqibf) m->iqibf[f] = 0;
        return true;
      };
      const int bP = bot[P], tP = top[P], bQ = bot[Q], tQ = top[Q];
      bool ok = true;
      if (!p_up) {
        ok = tria(bP, bQ, tQ);
      } else if (!q_up) {
        ok = tria(bP, bQ, tP);
      } else if (mblelc) {
        if (nsq >= dims.nquad_new) {
          ok = false;
        } else {
          ++nsq;
          int* q = m->iniqf + 4 * nsq;
          q[0] = bP;
          q[1] = bQ;
          q[2] = tQ;
          q[3] = tP;
          // Quad flags are parked behind the room reserved for all side triangles, because the
          // final number of triangles is not known yet.
          m->ibcibf[nbface0 + dims.ntria_new + nsq] = flag;
          m->idibf[nbface0 + dims.ntria_new + nsq] = id;
        }
      } else if (kblord[P] < kblord[Q]) {
        // The diagonal must be the one the tetrahedra use. If P advances first, its tetrahedron
        // joins the new top of P to the old node of Q, so the cut runs tP-bQ; otherwise it runs
        // bP-tQ.
        ok = tria(bP, bQ, tP) && tria(tP, bQ, tQ);
      } else {
        ok = tria(bP, bQ, tQ) && tria(bP, tQ, tP);
      }
      if (!ok) return vrent3l::fail(2712, "number of BL merge side faces exceeds the count of the dimensioning");
    }

    // Combination into pyramids and prisms.
    if (mblelc && n4 > 0) {
      int kept = 0;
      for (int k = 1; k <= nblnb; ++k) {
        const int n = iblord[k];
        if (top[n] == bot[n]) continue;
        int status = 0;
        // Each face is met from several of its nodes but handled once: every case leaves e[0] at 0
        // or below, and the next visit returns on t1 <= 0.
        vrent3l::walk_around(n, w->iblfiblnb[n], nblf, w->iblfiblf, w->iniblf, [&](int f, int, int) {
          int* e = w->ieliblf + 2 * f;
          const int t1 = e[0], t2 = e[1];
          if (t1 <= 0 || status) return;
          const int* a = w->inielc4 + 4 * t1;
          if (t2 == 0) {
            // Node numbers are positive, so a negative first node can mark the tetrahedra to keep;
            // those absorbed into a pyramid or prism stay positive and are dropped below.
            w->inielc4[4 * t1] = -a[0];  // kept: marked, compacted after the walk
            e[0] = 0;
          } else if (t2 < 0) {
            if (n6 >= nblf) return void(status = 1);
            // the advancing node of t1 and the two nodes after it in f
            const int* v = w->iniblf + 3 * f;
            // The first tetrahedron was made before its neighbours advanced, so its first three
            // nodes are the prism's base. j finds the base node that advanced first, so that p[3],
            // p[4] and p[5] lie above p[0], p[1] and p[2].
            int j = 0;
            while (j < 3 && bot[v[j]] != a[0]) ++j;
            int* p = w->inielc6 + 6 * ++n6;
            p[0] = a[0];
            p[1] = a[1];
            p[2] = a[2];
            p[3] = a[3];
            p[4] = top[v[(j + 1) % 3]];
            p[5] = top[v[(j + 2) % 3]];
            if (w->idielc6) w->idielc6[n6] = vid;
            // Links the face to its prism, and iblfelc6 links back; the hexahedron step finds the
            // partner's prism through this negative value.
            e[0] = -n6;
            e[1] = 0;
            w->iblfelc6[n6] = f;
          } else {
            if (n5 >= nblf) return void(status = 1);
            const int* b = w->inielc4 + 4 * t2;
            int* p = w->inielc5 + 5 * ++n5;
            // True when the second column to advance comes just before the first in the face's
            // cycle. Both branches give the same layout: p[3] above p[0], p[4] above p[1], and the
            // column that stood still as apex p[2].
            if (a[3] == b[1]) {
              p[0] = a[2];
              p[1] = a[0];
              p[2] = a[1];
              p[3] = b[3];
              p[4] = a[3];
            } else {
              p[0] = a[0];
              p[1] = a[1];
              p[2] = a[2];
              p[3] = a[3];
              p[4] = b[3];
            }
            if (w->idielc5) w->idielc5[n5] = vid;
            e[0] = e[1] = 0;
          }
        });
        if (status) return too_many();
      }
      // Closes the gaps in place; kept never exceeds t, so no tetrahedron is overwritten before it
      // has been read.
      for (int t = 1; t <= n4; ++t) {
        if (w->inielc4[4 * t] >= 0) continue;
        ++kept;
        w->inielc4[4 * t] = -w->inielc4[4 * t];
        if (kept == t) continue;
        std::memmove(w->inielc4 + 4 * kept, w->inielc4 + 4 * t, 4 * sizeof(int));
        if (ids) w->idielc4[kept] = w->idielc4[t];
      }
      n4 = kept;
    }

    // Hexahedra over paired triangles.
    if (dims.nhex_new != 0 && n6 > 0) {
      int keep6 = 0;
      for (int p = 1; p <= n6; ++p) {
        // 0 here means that this prism was already used as the partner of an earlier one; it is
        // neither kept nor combined again.
        const int f = w->iblfelc6[p];
        const int bf = w->ibfiblf[f];
        const int q = f && m->iqibf ? std::abs(m->iqibf[bf]) : 0;
        int r = 0, g = 0;
        if (q != 0) {
          for (int k = 0; k < 3 && !g; ++k) {
            const int h = w->iblfiblf[3 * f + k];
            if (h > 0 && std::abs(m->iqibf[w->ibfiblf[h]]) == q) g = h;
          }
          if (!g) return vrent3l::fail(2700, "unable to find matching tria-pair for quad face during BL merge");
          // r stays 0 when the partner face has no prism in this layer, for instance because one
          // of its columns ended; the prism then remains a prism.
          if (w->ieliblf[2 * g] < 0) r = -w->ieliblf[2 * g];
        }
        if (r == 0 || w->iblfelc6[r] == 0) {
          if (f != 0) {
            ++keep6;
            if (keep6 != p) {
              std::memmove(w->inielc6 + 6 * keep6, w->inielc6 + 6 * p, 6 * sizeof(int));
              if (w->idielc6) w->idielc6[keep6] = w->idielc6[p];
            }
            w->iblfelc6[keep6] = f;
            // Compaction moves the prism, so the face's link must follow, or a later partner would
            // read the wrong slot.
            w->ieliblf[2 * f] = -keep6;
          }
          continue;
        }
        const int* pp = w->inielc6 + 6 * p;
        const int* rr = w->inielc6 + 6 * r;
        // the shared edge, run by p as s1 -> s2
        int i1 = -1, j2 = -1;
        // Neighbouring faces run their common edge in opposite directions, so a match is s1, s2 in
        // one base and s2, s1 in the other. j2 is then the other prism's node off that edge.
        for (int i = 0; i < 3 && i1 < 0; ++i) {
          const int s1 = pp[i], s2 = pp[(i + 1) % 3];
          for (int j = 0; j < 3; ++j)
            if (rr[j] == s2 && rr[(j + 1) % 3] == s1) {
              i1 = i;
              j2 = (j + 2) % 3;
            }
        }
        if (i1 < 0) return vrent3l::fail(2700, "unable to find matching tria-pair for quad face during BL merge");
        if (n8 >= nblf) return too_many();
        const int is2 = (i1 + 1) % 3, ix = (i1 + 2) % 3;
        int* h = w->inielc8 + 8 * ++n8;
        // The base goes round as s2, the outer node of p, s1, the outer node of r; entries 4 to 7
        // repeat this on the upper side, three places further on in each prism.
        h[0] = pp[is2];
        h[1] = pp[ix];
        h[2] = pp[i1];
        h[3] = rr[j2];
        h[4] = pp[3 + is2];
        h[5] = pp[3 + ix];
        h[6] = pp[3 + i1];
        h[7] = rr[3 + j2];
        if (w->idielc8) w->idielc8[n8] = vid;
        // A negative value marks a base pair that carries a hexahedron. Pairing tests use the
        // absolute value, so later layers still find the partner.
        m->iqibf[bf] = -q;
        m->iqibf[w->ibfiblf[g]] = -q;
        w->ieliblf[2 * f] = w->ieliblf[2 * f + 1] = 0;
        w->ieliblf[2 * g] = w->ieliblf[2 * g + 1] = 0;
        w->iblfelc6[p] = 0;
        w->iblfelc6[r] = 0;
        // Only first-layer hexahedra stand on boundary triangles, so this counts the base quads
        // that will replace triangle pairs.
        if (L == 1) ++*nqhex;
      }
      n6 = keep6;
    }

    // Store the layer.
    const int nlayer[4] = {n4, n5, n6, n8};
    for (int kind = 0; kind < 4; ++kind) {
      const int n = nlayer[kind];
      if (n == 0) continue;
      // Tested before the copy, since a surplus would run into the old elements placed behind the
      // new ones.
      if (stored[kind] + n > nnew[kind]) return too_many();
      if (mw_merged == 0) {
        std::memcpy(conn[kind] + std::size_t(element_width[kind]) * (stored[kind] + 1),
                    layer[kind] + element_width[kind], sizeof(int) * element_width[kind] * std::size_t(n));
        if (idiel)
          for (int i = 1; i <= n; ++i)
            idiel[id_start[kind] + stored[kind] + i] = layer_id[kind] ? layer_id[kind][i] : vid;
      } else {
        const int wd = element_width[kind];
        if (int err = ug_save_int_data(element_data[kind], wd, n, n, layer[kind] + wd)) return err;
        if (layer_id[kind])
          if (int err = ug_save_int_data(id_data[kind], 1, n, n, layer_id[kind] + 1)) return err;
      }
      stored[kind] += n;
    }
  }
  if (mw_merged == 1)
    for (int kind = 0; kind < 4; ++kind) {
      if (nnew[kind] == 0) continue;
      if (int err = ug_save_int_data(element_data[kind], element_width[kind], 0, 0, layer[kind])) return err;
      if (layer_id[kind])
        if (int err = ug_save_int_data(id_data[kind], 1, 0, 0, layer_id[kind])) return err;
    }

  // Faces: kept input triangles, side triangles; input quads, base quads, side quads.
  const int nq0 = nquad0, nqh = *nqhex;
  // Side quads were written from slot 1; they must move behind the input and base quads before
  // those slots are filled.
  if (nsq > 0 && nq0 + nqh > 0)
    std::memmove(m->iniqf + 4 * (std::size_t(nq0 + nqh) + 1), m->iniqf + 4, sizeof(int) * 4 * std::size_t(nsq));
  // The final quad flags share ibcibf and idibf with the triangles, whose number is about to
  // change, so they are gathered here before the triangles are compacted.
  std::vector<int> qflag(std::size_t(nq0 + nqh + nsq) + 1), qid(std::size_t(nq0 + nqh + nsq) + 1);
  for (int i = 1; i <= nq0; ++i) {
    qflag[i] = w->ibcqf0[i];
    qid[i] = w->idqf0[i];
    std::memcpy(m->iniqf + 4 * i, w->iniqf0 + 4 * i, 4 * sizeof(int));
  }
  for (int i = 1; i <= nsq; ++i) {
    qflag[nq0 + nqh + i] = m->ibcibf[nbface0 + dims.ntria_new + i];
    qid[nq0 + nqh + i] = m->idibf[nbface0 + dims.ntria_new + i];
  }
  std::fill(w->jbfwk, w->jbfwk + nbface0 + 1, 0);  // removed triangles
  if (nqh > 0) {
    int nb = 0;
    for (int i = 1; i <= nblf && nb < nqh; ++i) {
      const int f = w->ibfiblf[i];
      // Only faces marked by a hexahedron become quads; jbfwk keeps the second triangle of a pair
      // from starting another one.
      if (m->iqibf[f] >= 0 || w->jbfwk[f]) continue;
      int j = -1;
      for (int k = 0; k < 3 && j < 0; ++k) {
        const int g = w->ibfibf[3 * f + k];
        if (g > 0 && g != f && !w->jbfwk[g] && std::abs(m->iqibf[g]) == std::abs(m->iqibf[f]) &&
            vrent3l::generating(m->ibcibf[g]))
          j = k;
      }
      if (j < 0) return vrent3l::fail(2701, "unable to find matching tria-par for quad face during BL merge");
      const int g = w->ibfibf[3 * f + j];
      const int* v = m->inibf + 3 * f;
      const int a = v[(j + 1) % 3], b = v[(j + 2) % 3];
      int u = 0;
      for (int k = 0; k < 3; ++k)
        if (m->inibf[3 * g + k] != a && m->inibf[3 * g + k] != b) u = m->inibf[3 * g + k];
      ++nb;
      int* q = m->iniqf + 4 * (nq0 + nb);
      // Runs from one end of the shared edge over f's outer node to the other end and then to g's
      // outer node, so the quad keeps f's orientation.
      q[0] = v[(j + 2) % 3];
      q[1] = v[j];
      q[2] = v[(j + 1) % 3];
      q[3] = u;
      qflag[nq0 + nb] = m->ibcibf[f];
      qid[nq0 + nb] = m->idibf[f];
      w->jbfwk[f] = w->jbfwk[g] = 1;
    }
    if (nb != nqh) return vrent3l::fail(2701, "unable to find matching tria-par for quad face during BL merge");
  }
  int nt = 0;
  // Packs the triangles downwards: with 10 input faces, 3 and 4 removed and 2 side triangles
  // added, faces 5-10 become 3-8 and the side triangles 9 and 10.
  for (int f = 1; f <= nbface0 + ntria; ++f) {
    if (f <= nbface0 && w->jbfwk[f]) continue;
    ++nt;
    if (nt == f) continue;
    std::memcpy(m->inibf + 3 * nt, m->inibf + 3 * f, 3 * sizeof(int));
    m->ibcibf[nt] = m->ibcibf[f];
    m->idibf[nt] = m->idibf[f];
    if (m->iqibf) m->iqibf[nt] = m->iqibf[f];
  }
  // Quad flags follow directly after the last triangle, so this has to wait until nt is final.
  for (int i = 1; i <= nq0 + nqh + nsq; ++i) {
    m->ibcibf[nt + i] = qflag[i];
    m->idibf[nt + i] = qid[i];
  }
  m->nbface = nt;
  m->nquad = nq0 + nqh + nsq;
  // Too few faces are an error as well: side quad flags were placed using ntria_new, and old
  // elements were shifted by the announced counts, so a shortfall would leave unfilled slots.
  if (ntria != dims.ntria_new || nsq != dims.nquad_new)
    return vrent3l::fail(2712, "number of BL merge side faces differs from the count of the dimensioning");
  for (int kind = 0; kind < 4; ++kind)
    if (stored[kind] != nnew[kind])
      return vrent3l::fail(2712, "number of BL merge elements differs from the count of the dimensioning");
  return 0;
}
