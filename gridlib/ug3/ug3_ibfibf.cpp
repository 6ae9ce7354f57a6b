// The face-neighbour map of a boundary surface: duplicate faces, edges shared by more than two
// faces (paired by rotation round the edge), re-orientation of inconsistently ordered faces, and
// the neighbour map of embedded surfaces.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

bool ug3_transparent_flag(int flag) {
  int m = flag < 0 ? -flag : flag;
  return m == 3 || m == 4 || m == 5 || m == 6 || m == 105 || m == 106;
}

namespace {

bool transparent(const int* ibcibf, int f) { return ibcibf && ug3_transparent_flag(ibcibf[f]); }

// Swaps local nodes p and q of face f with the data tied to them.
void flip_face(int f, int p, int q, int* inibf, int* ibfibf, int* ibf_triple, int* irfibf) {
  // Entry k of the neighbour arrays belongs to the edge opposite local node k, so nodes and
  // entries must move together.
  std::swap(inibf[3 * f + p], inibf[3 * f + q]);
  std::swap(ibfibf[3 * f + p], ibfibf[3 * f + q]);
  if (ibf_triple) std::swap(ibf_triple[3 * f + p], ibf_triple[3 * f + q]);
  if (irfibf) {
    // Bits p and q trade places for the same reason: with p = 0 and q = 1, binary 001 becomes 010.
    int r = irfibf[f], bp = (r >> p) & 1, bq = (r >> q) & 1;
    r &= ~((1 << p) | (1 << q));
    irfibf[f] = r | (bp << q) | (bq << p);
  }
}

// The walk that gives every face reached the orientation of the face it is reached from; faces
// still to continue from wait on the stack. 0, or the face pair at fault in *pf, *ff.
bool reorient(int nbface, int* inibf, int* ibfibf, int* ibf_triple, int* irfibf, int* stack, int* visited,
              int* pf, int* ff) {
  std::fill(visited, visited + nbface + 1, 0);
  // The first face of each connected part keeps its order and sets that of the whole part. The
  // cursor never moves back, because a visited face stays visited; faces without links are passed
  // over. A face is pushed once at most, so stack needs nbface + 1 entries.
  int seed_cursor = 1, top = 0;
  auto has_link = [&](int f) {
    for (int k = 0; k < 3; ++k)
      if (ibfibf[3 * f + k] > 0) return true;
    return false;
  };
  while (true) {
    if (top == 0) {
      while (seed_cursor <= nbface && (visited[seed_cursor] || !has_link(seed_cursor))) ++seed_cursor;
      if (seed_cursor > nbface) return true;
      visited[seed_cursor] = 1;
      stack[++top] = seed_cursor;
    }
    int p = stack[top], j = -1;
    for (int k = 0; k < 3 && j < 0; ++k) {
      int g = ibfibf[3 * p + k];
      if (g > 0 && !visited[g]) j = k;
    }
    if (j < 0) {
      --top;
      continue;
    }
    int f = ibfibf[3 * p + j];
    // Two faces agree when they run their shared edge in opposite directions. With p = (1, 2, 3)
    // and j = 0 the edge starts at a = 2; a neighbour (4, 2, 3) also has 2 after its node 4, so it
    // is flipped to (4, 3, 2).
    int a = inibf[3 * p + (j + 1) % 3];
    int i = -1;
    for (int k = 0; k < 3; ++k)
      if (ibfibf[3 * f + k] == p) i = k;
    // A neighbour that does not point back to p gives no edge to compare, so the walk stops; faces
    // flipped so far stay flipped.
    if (i < 0) {
      *pf = p;
      *ff = f;
      return false;
    }
    visited[f] = 1;
    if (inibf[3 * f + (i + 1) % 3] == a) flip_face(f, (i + 1) % 3, (i + 2) % 3, inibf, ibfibf, ibf_triple, irfibf);
    stack[++top] = f;
  }
}

}  // namespace

void ug3_ibfe(int a, int b, int c, int n, int* v, int* g, const int* vlist, const int* glist, const int* inibf,
              const double* x) {
  if (n == 1) {
    *v = vlist[1];
    *g = glist[1];
    return;
  }
  // The score falls steadily from 1 to -3 as a candidate turns about edge a-b from the current
  // face, starting toward its normal n0: the cosine serves for the first half turn and -2 minus
  // the cosine for the second. A face at 90 degrees scores 0, one at 270 scores -2, so the largest
  // score is the first face met.
  ug3::V3 pa = ug3::node(x, a), pc = ug3::node(x, c);
  ug3::V3 e = ug3::node(x, b) - pa, n0 = ug3::cross(e, pc - pa);
  double best = -4.0;
  int chosen = 0;
  for (int m = 1; m <= n; ++m) {
    int face = glist[m] < 0 ? -glist[m] : glist[m];
    ug3::V3 pp = ug3::node(x, inibf[3 * face + vlist[m]]);
    // A third node at the same place as c would score 1 and win at angle zero.
    if (pp.x == pc.x && pp.y == pc.y && pp.z == pc.z) continue;
    ug3::V3 w = pp - pa, nm = ug3::cross(e, w);
    double d = ug3::dot(n0, nm) / (std::sqrt(ug3::norm2(nm)) * std::sqrt(ug3::norm2(n0)));
    if (ug3::dot(w, n0) < 0) d = -2.0 - d;
    // A candidate of zero area gives NaN, which fails this test and is passed over.
    if (d > best) {
      best = d;
      chosen = m;
    }
  }
  if (chosen == 0) chosen = 1;  // every candidate coincides with the current face
  *v = vlist[chosen];
  *g = glist[chosen];
}

int ug3_ibfibf(int mark_flag, int mmsg, int mmconn, int reorder, int nbface, const int* ibcibf, const int* ibfin,
               int* inibf, int* irfibf, int* ibf_triple, const int* jbfin, int* stack, int* flags, int* ibfibf,
               int* ierribf, const double* x) {
  int err = 0, capacity = 100;
  int* vlist = static_cast<int*>(ug_malloc(&err, std::size_t(capacity) * sizeof(int)));
  int* glist = static_cast<int*>(ug_malloc(&err, std::size_t(capacity) * sizeof(int)));
  if (err > 0) {
    ug_free(vlist);
    ug_free(glist);
    return ug3::fail(100308, "unable to allocate required memory");
  }
  auto done = [&](int code) {
    ug_free(vlist);
    ug_free(glist);
    return code;
  };
  // A zero mark_flag returns at the first fault and leaves ierribf alone; otherwise faulty faces
  // are marked -1, the search goes on, and state picks the code at the end, the last fault found
  // deciding.
  if (mark_flag) std::fill(ierribf + 1, ierribf + std::max(nbface, 0) + 1, 0);
  std::fill(ibfibf, ibfibf + 3 * std::max(nbface, 0) + 3, 0);
  if (nbface < 1) return done(0);
  int state = 0, nmulti = 0;
  bool reorient_needed = false;
  for (int f = 1; f <= nbface; ++f) {
    bool tf = transparent(ibcibf, f);
    for (int k = 0; k < 3; ++k) {
      if (ibfibf[3 * f + k] != 0) continue;
      int c = inibf[3 * f + k], a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
      int n = 0, nrec = 0;
      bool inconsistent_edge = false, state2 = false;
      for (int j = jbfin[a]; j < jbfin[a + 1]; ++j) {
        int g = ibfin[j];
        if (g == f || transparent(ibcibf, g) != tf) continue;
        int ia = ug3::position(inibf, g, a), ib = ug3::position(inibf, g, b);
        if (ia < 0 || ib < 0) continue;
        int v = 3 - ia - ib;
        // An agreeing neighbour runs the edge from b to a, so b follows its off-edge node.
        bool consistent = inibf[3 * g + (v + 1) % 3] == b;
        if (!consistent) inconsistent_edge = true;
        if (inibf[3 * g + v] == c) {
          if (!mark_flag) return done(ug3::fail(330, "duplicate boundary face found"));
          ierribf[f] = ierribf[g] = -1;
          state = 4;
        }
        ++n;
        bool record = n == 1;
        if (n > 1) {
          bool tg = transparent(ibcibf, g);
          if (!mmconn) {
            if (!tg) {
              if (!mark_flag) return done(ug3::fail(308, "multiply connected boundary faces found"));
              ierribf[g] = -1;
              state2 = true;
            }
          } else if (!tg) {
            record = true;
          }
        }
        if (!record) continue;
        // The lists are used from index 1, so at nrec = 99 and capacity 100 both grow to 110. Each
        // pointer is renewed at once so that done frees the current blocks if the second growth
        // fails.
        if (nrec + 1 >= capacity) {
          int grown_capacity = nrec + 10 + 1;
          int e2 = 0;
          void* nv = ug_realloc(&e2, vlist, std::size_t(grown_capacity) * sizeof(int));
          if (nv) vlist = static_cast<int*>(nv);
          void* ng = e2 ? nullptr : ug_realloc(&e2, glist, std::size_t(grown_capacity) * sizeof(int));
          if (ng) glist = static_cast<int*>(ng);
          if (e2 > 0) return done(ug3::fail(100322, "unable to allocate required memory"));
          capacity = grown_capacity;
        }
        ++nrec;
        vlist[nrec] = v;
        // The sign holds the orientation; face numbers start at 1, so it is free for this.
        glist[nrec] = consistent ? g : -g;
      }
      if (tf) {
        if (irfibf) irfibf[f] = 7;
        if (n > 1) continue;
      }
      if (mmconn && n > 1) {
        // Faces round such an edge are joined in pairs, so the total, n others plus f, must be
        // even: n = 3 passes, n = 2 is a fault.
        if ((n + 1) % 2 == 1) {
          if (!mark_flag) return done(ug3::fail(309, "odd number of multiply connected boundary faces found"));
          ierribf[f] = -1;
          for (int m = 1; m <= nrec; ++m) ierribf[glist[m] < 0 ? -glist[m] : glist[m]] = -1;
          state = 3;
          continue;
        }
        // Only faces running the edge against f stay as partners, and the edge no longer asks for
        // re-ordering, because the pairing rests on the order given.
        inconsistent_edge = false;
        int kept = 0;
        for (int m = 1; m <= nrec; ++m)
          if (glist[m] > 0) {
            ++kept;
            vlist[kept] = vlist[m];
            glist[kept] = glist[m];
          }
        nrec = kept;
      }
      if (state2) {
        ierribf[f] = -1;
        state = 2;
      } else if (nrec == 1) {
        int g = glist[1] < 0 ? -glist[1] : glist[1], v = vlist[1];
        // Set on both sides, so the partner's turn skips this edge.
        ibfibf[3 * f + k] = g;
        ibfibf[3 * g + v] = f;
        // A partner running the edge the same way is accepted only if the later walk may re-order
        // it.
        if (glist[1] < 0 && !reorder) {
          if (!mark_flag) return done(ug3::fail(306, "unable to reorder boundary faces"));
          ierribf[g] = -1;
          state = 1;
        }
      } else if (nrec > 1) {
        ++nmulti;
        int v = 0, g = 0;
        ug3_ibfe(a, b, c, nrec, &v, &g, vlist, glist, inibf, x);
        g = g < 0 ? -g : g;
        ibfibf[3 * f + k] = g;
        ibfibf[3 * g + v] = f;
        if (irfibf) {
          // Bits are only added here, so irfibf must arrive initialised for faces that are not
          // transparent.
          irfibf[f] |= 1 << k;
          irfibf[g] |= 1 << v;
        }
      }
      if (inconsistent_edge) reorient_needed = true;
    }
  }
  done(0);
  // Faults end the work here, before reorient, the one step that changes inibf.
  switch (state) {
    case 1:
      return ug3::fail(200303, "boundary faces not ordered correctly");
    case 2:
      return ug3::fail(200309, "more than two boundary faces share an edge of simply connected surface");
    case 3:
      ug3::fail(200310, "multiply-connected boundary faces must be ordered consistently");
      ug_error_message("*** there may be extra boundary faces connected to surface ***");
      return 200310;
    case 4:
      return ug3::fail(200313, "duplicate boundary faces found");
    default:
      break;
  }
  if (reorient_needed) {
    if (mmsg == 2) ug3::message("Re-ordering B-Faces: B-Faces           =%10i", nbface);
    int pf = 0, ff = 0;
    if (!reorient(nbface, inibf, ibfibf, ibf_triple, irfibf, stack, flags, &pf, &ff)) {
      if (!mark_flag) return ug3::fail(336, "unable to reorder boundary faces");
      ierribf[pf] = ierribf[ff] = -1;
      if (nmulti > 0) return ug3::fail(200311, "unable to reorder boundary faces");
      ug3::fail(200315, "unable to reorder boundary faces");
      ug_error_message("*** multiply-connected boundary faces must be ordered consistently ***");
      return 200315;
    }
  }
  if (ibcibf) {
    // whether g runs f's edge k from a to b as f does (the node after a in g is b)
    auto runs_same = [&](int f, int k, int g) {
      int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
      int ia = ug3::position(inibf, g, a);
      return ia >= 0 && inibf[3 * g + (ia + 1) % 3] == b;
    };
    // Even after the walk a transparent pair may still run its edge the same way, as on a
    // one-sided strip; such links are cut on both sides.
    for (int f = 1; f <= nbface; ++f) {
      if (!transparent(ibcibf, f)) continue;
      for (int k = 0; k < 3; ++k) {
        int g = ibfibf[3 * f + k];
        if (g <= 0 || !runs_same(f, k, g)) continue;
        ibfibf[3 * f + k] = 0;
        for (int v = 0; v < 3; ++v)
          if (ibfibf[3 * g + v] == f) ibfibf[3 * g + v] = 0;
      }
    }
    // A link must also be held by the other face at the same edge, found by its nodes; one-way
    // links are dropped.
    for (int f = 1; f <= nbface; ++f) {
      if (!transparent(ibcibf, f)) continue;
      for (int k = 0; k < 3; ++k) {
        int g = ibfibf[3 * f + k];
        if (g <= 0) continue;
        int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
        int ia = ug3::position(inibf, g, a), ib = ug3::position(inibf, g, b);
        if (ia < 0 || ib < 0 || ibfibf[3 * g + (3 - ia - ib)] == 0) ibfibf[3 * f + k] = 0;
      }
    }
  }
  return 0;
}

int ug3_ibfibf2(int mark_flag, int mmsg, int mmconn, int reorder, int nbface, const int* ibcibf, int* inibf,
                int* irfibf, int* ibf_triple, int** ibfibf, int* ierribf, const double* x) {
  int nnodeb = 0;
  ug3_nnodeb(nbface, 0, &nnodeb, inibf, nullptr);
  int err = 0;
  // The caller owns this map through *ibfibf on return, on faults as well; a failed allocation
  // here is the one case that gives null.
  int* map = static_cast<int*>(ug_malloc(&err, std::size_t(3 * nbface + 3) * sizeof(int)));
  int* stack = static_cast<int*>(ug_malloc(&err, std::size_t(nbface + 1) * sizeof(int)));
  int* flags = static_cast<int*>(ug_malloc(&err, std::size_t(nbface + 1) * sizeof(int)));
  int* jbfin = static_cast<int*>(ug_malloc(&err, std::size_t(nnodeb + 2) * sizeof(int)));
  auto free_work = [&]() {
    ug_free(stack);
    ug_free(flags);
    ug_free(jbfin);
  };
  if (err > 0) {
    free_work();
    ug_free(map);
    *ibfibf = nullptr;
    return ug3::fail(100307, "unable to allocate required memory");
  }
  *ibfibf = map;
  int* ibfin = nullptr;
  int mbfin = 0, nbfin = 0;
  int code = ug3_ibfin(nbface, &mbfin, nnodeb, &nbfin, inibf, &ibfin, jbfin);
  if (code == 0)
    code = ug3_ibfibf(mark_flag, mmsg, mmconn, reorder, nbface, ibcibf, ibfin, inibf, irfibf, ibf_triple, jbfin,
                      stack, flags, map, ierribf, x);
  ug_free(ibfin);
  free_work();
  return code;
}

void ug3_ibfibf0(int embedded_type, int nbface, int* ibcibf, const int* ibfin, const int* inibf, const int* jbfin,
                 int* list, int* flags, int* ibfibf) {
  // In flags, 1 is a face to start from, -1 one at an edge of more than two faces, 2 one already
  // reached and 0 the rest. When a face has both a free and a multiple edge, the last one looked
  // at decides.
  std::fill(flags, flags + std::max(nbface, 0) + 1, 0);
  std::fill(ibfibf, ibfibf + 3 * std::max(nbface, 0) + 3, 0);
  // the other faces holding the nodes a and b, called with each and its local edge
  auto others = [&](int f, int a, int b, auto&& visit) {
    for (int j = jbfin[a]; j < jbfin[a + 1]; ++j) {
      int g = ibfin[j];
      if (g == f) continue;
      int ia = ug3::position(inibf, g, a), ib = ug3::position(inibf, g, b);
      if (ia >= 0 && ib >= 0) visit(g, 3 - ia - ib);
    }
  };
  int free_edges = 0;
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      if (ibfibf[3 * f + k] != 0) continue;
      int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
      int n = 0, g1 = 0, v1 = 0;
      others(f, a, b, [&](int g, int v) {
        if (++n == 1) g1 = g, v1 = v;
      });
      if (n == 1) {
        ibfibf[3 * f + k] = g1;
        ibfibf[3 * g1 + v1] = f;
      } else if (n == 0) {
        flags[f] = 1;
        ++free_edges;
      } else {
        // The negative value keeps the flood from crossing this edge and marks it for the later
        // rounds.
        ibfibf[3 * f + k] = -nbface;
        flags[f] = -1;
      }
    }
  if (free_edges > 0) {
    // Each round turns at least one face to 2 and none goes back, so nbface rounds are enough.
    for (int round = 1; round <= nbface; ++round) {
      if (round > 1)
        for (int f = 1; f <= nbface; ++f) {
          if (flags[f] != -1) continue;
          for (int k = 0; k < 3; ++k) {
            if (ibfibf[3 * f + k] != -nbface) continue;
            int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
            bool lower = false;
            // Once all the other faces at one of its multiple edges are flagged 1 or 2, this face
            // becomes a start too: with three faces at an edge and two reached, the third follows.
            others(f, a, b, [&](int g, int) { lower = lower || flags[g] < 1; });
            if (!lower) {
              flags[f] = 1;
              break;
            }
          }
        }
      int seed = 0;
      for (int f = 1; f <= nbface && !seed; ++f)
        if (flags[f] == 1) seed = f;
      if (!seed) break;
      flags[seed] = 2;
      int head = 0, tail = 0;
      list[++tail] = seed;
      while (head < tail) {
        int f = list[++head];
        for (int k = 0; k < 3; ++k) {
          int g = ibfibf[3 * f + k];
          if (g > 0 && flags[g] != 2) {
            flags[g] = 2;
            list[++tail] = g;
          }
        }
      }
    }
    if (ibcibf) {
      // Each of these codes is one that ug3_transparent_flag accepts; the sign is kept, so -1 with
      // type 2 becomes -3.
      int c = embedded_type == 1 ? 5 : (embedded_type == 2 ? 3 : 6);
      for (int f = 1; f <= nbface; ++f)
        if (flags[f] > 0) ibcibf[f] = ibcibf[f] < 0 ? -c : c;
    }
  }
  // The placeholders are dropped, so the finished map holds 0 or a face number.
  for (int i = 3; i < 3 * nbface + 3; ++i)
    if (ibfibf[i] < 0) ibfibf[i] = 0;
}
