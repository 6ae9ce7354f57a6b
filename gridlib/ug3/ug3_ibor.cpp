// Connected boundary objects, the external object and the orientation of every object towards
// the domain.
#include <algorithm>
#include <vector>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

int ug3_iboibf(int mmsg, int nbface, int* nbo, const int* ibfibf, int* list, int* iboibf) {
  if (!iboibf) return 0;
  // Both callbacks accept everything, so the neighbour links alone decide which faces form one
  // object.
  const int count = ug3::number_pieces(
      nbface, ibfibf, list, iboibf, 0, [](int) { return true; }, [](int, int, int, int) { return true; });
  *nbo = count;
  if (mmsg == 2) ug3::message("Boundary Objects   : Objects           =%10i", count);
  return 0;
}

namespace {

void fully_connected_lines() {
  ug_error_message("*** boundary faces found without neighbor(s) ***");
  ug_error_message("*** there may be extra boundary faces unconnected ***");
  ug_error_message("*** or partially connected to surface ***");
  ug_error_message("*** there may be a hole in the boundary surface ***");
}

}  // namespace

// Works in three steps: find a usable extreme node for each object, flip the objects that face
// away from the domain, then, for mode 1 or less, move the external object to number 1 and check
// that it is closed. ierribf is written only when mark_flag is set, and may be null otherwise.
int ug3_ibor(int orient_flag, int mark_flag, int mmsg, int mode, int nbface, int nbo, const int* ibcibf,
             int* ibfibf, int* iboibf, int* ierribf, int* inibf, int* irfibf, const double* x) {
  if (orient_flag == 0 || !iboibf || nbface < 1) return 0;
  // bounding box of the surface (transparent source faces of flag 3 left out)
  double lo[3] = {x[3], x[4], x[5]}, hi[3] = {x[3], x[4], x[5]};
  for (int f = 1; f <= nbface; ++f) {
    if (ibcibf && ibcibf[f] == 3) continue;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) {
        double v = x[3 * inibf[3 * f + k] + c];
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
      }
  }
  // per object: transparent faces, and its extreme node and face in each of the six directions
  // (x min, x max, y min, ...), found in one pass over the faces in order
  std::vector<char> has_transparent(nbo + 1, 0), all_transparent(nbo + 1, 1);
  std::vector<double> best(std::size_t(nbo + 1) * 6);
  std::vector<int> best_node(std::size_t(nbo + 1) * 6, 0), best_face(std::size_t(nbo + 1) * 6, 0);
  // Each search starts from the opposite side of the box and compares strictly, so an object lying
  // flat at x = lo[0] finds no x max node: best_node stays 0 there and that direction is skipped
  // later.
  for (int o = 1; o <= nbo; ++o)
    for (int d = 0; d < 6; ++d) best[6 * o + d] = d % 2 == 0 ? hi[d / 2] : lo[d / 2];
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (o < 1 || o > nbo) continue;
    bool t = ibcibf && ug3_transparent_flag(ibcibf[f]);
    if (t) has_transparent[o] = 1;
    else all_transparent[o] = 0;
    for (int k = 0; k < 3; ++k) {
      int n = inibf[3 * f + k];
      for (int d = 0; d < 6; ++d) {
        double v = x[3 * n + d / 2];
        double& b = best[6 * o + d];
        if (d % 2 == 0 ? v < b : v > b) {
          b = v;
          best_node[6 * o + d] = n;
          best_face[6 * o + d] = f;
        }
      }
    }
  }
  int external = 0;
  std::vector<char> flip(nbo + 1, 0);
  for (int o = 1; o <= nbo; ++o) {
    // An object with even one transparent face is neither flipped nor taken as external.
    if (ibcibf && has_transparent[o]) continue;
    bool done = false;
    for (int d = 0; d < 6 && !done; ++d) {
      int n = best_node[6 * o + d];
      if (n == 0) continue;
      int start = best_face[6 * o + d];
      double bv[3];
      if (ug3_bv_ls(&start, n, nbface, ibfibf, inibf, bv, nullptr, x) != 0) continue;
      done = true;
      bool at_max = d % 2 == 1;
      double extreme = at_max ? hi[d / 2] : lo[d / 2];
      bool is_external = mode <= 1 && best[6 * o + d] == extreme;
      if (is_external) external = o;
      // c is the component of the returned vector along the searched axis. The external object
      // must point inwards and the others outwards, towards the domain: at x max with c = 0.8 the
      // external object is flipped and an inner one is kept.
      double c = bv[d / 2];
      if (is_external)
        flip[o] = (at_max && c > 0) || (!at_max && c < 0);
      else
        flip[o] = (at_max && c < 0) || (!at_max && c > 0);
    }
    // This failure comes before the swaps below, so the connectivity is still as the caller passed
    // it.
    if (!done) return ug3::fail(312, "unable to check boundary object face ordering");
  }
  if (external && mmsg == 2) ug3::message("Boundary Objects   : External Object   =%10i", external);
  for (int o = 1; o <= nbo; ++o)
    if (flip[o] && mmsg == 2) ug3::message("Boundary Objects   : Re-Ordered Object =%10i", o);
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (o < 1 || o > nbo || !flip[o]) continue;
    // Exchanging local nodes 1 and 2 reverses the face. Neighbour entries and edge bits belong to
    // the edge opposite each node, so they must be exchanged too: irfibf 3 (bits 0 and 1) becomes
    // 5 (bits 0 and 2).
    std::swap(inibf[3 * f + 1], inibf[3 * f + 2]);
    std::swap(ibfibf[3 * f + 1], ibfibf[3 * f + 2]);
    if (irfibf) {
      int r = irfibf[f], b1 = (r >> 1) & 1, b2 = (r >> 2) & 1;
      irfibf[f] = (r & ~6) | (b1 << 2) | (b2 << 1);
    }
  }
  auto clear_marks = [&]() {
    if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  };
  // With mode 2 or more no object was tested as external, so each one considered was turned
  // outwards and the object numbers stay as they are.
  if (mode >= 2) {
    clear_marks();
    return 0;
  }
  // This branch ends in an error on every path. It looks for the reason: a wholly transparent
  // object touching the bounding box, searched in the order x min, x max, y min and so on.
  if (!external) {
    if (!ibcibf) return ug3::fail(307, "unable to find an external boundary");
    int sheet = 0;
    for (int c = 0; c < 3 && !sheet; ++c)
      for (int side = 0; side < 2 && !sheet; ++side) {
        double extreme = side == 0 ? lo[c] : hi[c];
        for (int f = 1; f <= nbface && !sheet; ++f) {
          int o = iboibf[f];
          if (o < 1 || o > nbo || !all_transparent[o]) continue;
          for (int k = 0; k < 3; ++k)
            if (x[3 * inibf[3 * f + k] + c] == extreme) sheet = o;
        }
      }
    if (!sheet) return ug3::fail(307, "unable to find an external boundary");
    clear_marks();
    bool open = false;
    for (int f = 1; f <= nbface; ++f) {
      if (iboibf[f] != sheet) continue;
      bool free_edge = ibfibf[3 * f] < 1 || ibfibf[3 * f + 1] < 1 || ibfibf[3 * f + 2] < 1;
      if (!free_edge) continue;
      // Without marks the first free edge settles the result; with marks the loop goes on so that
      // every open face of the sheet gets -1.
      if (!mark_flag) return ug3::fail(333, "unable to find an external boundary");
      ierribf[f] = -1;
      open = true;
    }
    if (open) {
      ug3::fail(200317, "boundary surface for external object is not fully connected");
      fully_connected_lines();
      return 200317;
    }
    if (!mark_flag) return ug3::fail(328, "external boundary object has transparent/embedded faces");
    for (int f = 1; f <= nbface; ++f) ierribf[f] = iboibf[f] == sheet ? -1 : 0;
    return ug3::fail(200318, "external boundary object has transparent/embedded faces");
  }
  // Swaps the numbers 1 and external, so with external 3 the faces of object 3 become 1 and those
  // of object 1 become 3. The closedness check below relies on 1 being the external object.
  for (int f = 1; f <= nbface; ++f) {
    if (iboibf[f] == external) iboibf[f] = 1;
    else if (iboibf[f] == 1) iboibf[f] = external;
  }
  clear_marks();
  bool open = false;
  for (int f = 1; f <= nbface; ++f) {
    if (iboibf[f] != 1) continue;
    if (ibfibf[3 * f] >= 1 && ibfibf[3 * f + 1] >= 1 && ibfibf[3 * f + 2] >= 1) continue;
    if (!mark_flag) return ug3::fail(327, "boundary surface for external object is not fully connected");
    ierribf[f] = -1;
    open = true;
  }
  if (open) {
    ug3::fail(200317, "boundary surface for external object is not fully connected");
    fully_connected_lines();
    return 200317;
  }
  return 0;
}

void ug3_iboibf_bl_int(int mmsg, int nbface, int* nbo, const int* ibcibf, int* ibfibf, int* list, int* iboibf) {
  if (!ibcibf) return;
  bool cut = false;
  for (int f = 1; f <= nbface; ++f) {
    // Links are cut between a BL-intersecting face and a neighbour whose flag is neither 0 nor
    // BL-intersecting.
    if (!ug3_bl_intersecting_flag(ibcibf[f])) continue;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0 || ibcibf[g] == 0 || ug3_bl_intersecting_flag(ibcibf[g])) continue;
      ibfibf[3 * f + k] = 0;
      // The link back from g must go too, or the numbering could still cross from g to f.
      for (int v = 0; v < 3; ++v)
        if (ibfibf[3 * g + v] == f) {
          ibfibf[3 * g + v] = 0;
          break;
        }
      cut = true;
    }
  }
  // Without a cut the present numbers still hold. After one, all faces are numbered afresh, and
  // object numbers kept from before no longer apply.
  if (!cut) return;
  *nbo = 0;
  std::fill(iboibf + 1, iboibf + nbface + 1, 0);
  ug3_iboibf(mmsg, nbface, nbo, ibfibf, list, iboibf);
}

// Builds the node-to-face map, the face neighbours, the objects and their orientation, each stage
// running only while code is 0. inibf may come back with faces flipped. The caller owns *iboibf,
// also after a failure, as free_work leaves it alone.
int ug3_iboibf0(int mmsg, int nbface, int* nbo, const int* ibcibf, int** iboibf, int* inibf, const double* x) {
  int nnodeb = 0;
  ug3_nnodeb(nbface, 0, &nnodeb, inibf, nullptr);
  int err = 0;
  const std::size_t faces = std::size_t(nbface + 1) * sizeof(int);
  int* objects = static_cast<int*>(ug_malloc(&err, faces));
  int* ibfibf = static_cast<int*>(ug_malloc(&err, 3 * faces));
  int* stack = static_cast<int*>(ug_malloc(&err, faces));
  int* flags = static_cast<int*>(ug_malloc(&err, faces));
  int* jbfin = static_cast<int*>(ug_malloc(&err, std::size_t(nnodeb + 2) * sizeof(int)));
  int* ibfin = nullptr;
  *iboibf = objects;
  auto free_work = [&]() {
    ug_free(ibfibf);
    ug_free(stack);
    ug_free(flags);
    ug_free(jbfin);
    ug_free(ibfin);
  };
  *nbo = 0;
  if (err > 0) {
    free_work();
    return ug3::fail(100334, "unable to allocate required memory");
  }
  int mbfin = 0, nbfin = 0;
  int code = ug3_ibfin(nbface, &mbfin, nnodeb, &nbfin, inibf, &ibfin, jbfin);
  if (!code)
    code = ug3_ibfibf(0, mmsg, 1, 0, nbface, ibcibf, ibfin, inibf, nullptr, nullptr, jbfin, stack, flags, ibfibf,
                      nullptr, x);
  if (!code) code = ug3_iboibf(mmsg, nbface, nbo, ibfibf, stack, objects);
  // Marks are off, hence the null ierribf; an open external object therefore gives 327 instead of
  // 200317.
  if (!code) code = ug3_ibor(1, 0, mmsg, 0, nbface, *nbo, ibcibf, ibfibf, objects, nullptr, inibf, nullptr, x);
  if (!code) ug3_iboibf_bl_int(mmsg, nbface, nbo, ibcibf, ibfibf, stack, objects);
  free_work();
  return code;
}

int ug3_iboibf2(int mmsg, int nbface, int* nobj, int* nff, int* nbli, int* ntransp, const int* ibcibf,
                const int* ibfibf, int* renumber, int* list, int* iboibf) {
  if (!iboibf) return 0;
  auto bli = [ibcibf](int f) { return ibcibf && ug3_bl_intersecting_flag(ibcibf[f]); };
  // Neighbours join only when both or neither are BL-intersecting, so such patches become objects
  // of their own without changing ibfibf as ug3_iboibf_bl_int does.
  const int count = ug3::number_pieces(
      nbface, ibfibf, list, iboibf, 0, [](int) { return true; },
      [&](int f, int, int g, int) { return bli(g) == bli(f); });
  // the kind of each object, told by its first face with a telling flag
  std::vector<int> kind(count + 1, -1);
  // Kind 1 stands for flag 0, 2 for BL-intersecting and 3 for the transparent flags listed. Kind
  // -1 stays if no face has such a flag or ibcibf is null.
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (kind[o] >= 0 || !ibcibf) continue;
    int v = ibcibf[f], m = v < 0 ? -v : v;
    if (v == 0) kind[o] = 1;
    else if (ug3_bl_intersecting_flag(v)) kind[o] = 2;
    else if (v == 3 || m == 5 || m == 6 || m == 105 || m == 106) kind[o] = 3;
  }
  int counts[4] = {0, 0, 0, 0};
  for (int o = 1; o <= count; ++o) ++counts[kind[o] < 0 ? 0 : kind[o]];
  // Numbers run group by group, keeping the old order inside a group: kinds 2, -1, 1, 2 for
  // objects 1 to 4 give the new numbers 3, 1, 2, 4.
  int next = 0;
  for (int k = 0; k < 4; ++k)
    for (int o = 1; o <= count; ++o)
      if ((kind[o] < 0 ? 0 : kind[o]) == k) renumber[o] = ++next;
  for (int f = 1; f <= nbface; ++f) iboibf[f] = renumber[iboibf[f]];
  *nobj = count;
  *nff = counts[1];
  *nbli = counts[2];
  *ntransp = counts[3];
  if (mmsg == 2) {
    ug3::message("Boundary Objects   : Total Objects     =%10i", count);
    ug3::message("                     FF Objects        =%10i", counts[1]);
    ug3::message("                     BL_int Objects    =%10i", counts[2]);
    ug3::message("                     TransparentObjects=%10i", counts[3]);
  }
  return 0;
}
