// Boundary-surface checks (node references, corner angles, connectivity and closure, dihedral
// angles, the largest corner angle) and the check chain run before layers are grown.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

// Tests a triangulated boundary surface for faults and strings the tests into chains. With
// mark_flag 0 a single check stops at the first fault; otherwise it records the faults in ierribf.
// ug3_chkbsurf0 and ug3_chkbsurf3 allocate their own work arrays, while ug3_chkbsurf works in
// arrays from its caller and may also change flags. Both ug3_chkbsurf and ug3_chkbsurf0 check node
// numbers first, because later steps use them as indices, and build the neighbour table before the
// checks that walk it. Angle limits are compared as signed squared cosines, not degrees.
int ug3_chkbn(int mark_flag, int mmsg, int nbface, int nnode, const int* inibf, int* node_work, int* ierribf) {
  if (mmsg == 2) ug3::message("Checking B-Nodes   : Nodes             =%10i", nnode);
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  // A 1 means not yet referenced. Each valid corner sets its node to 0, so what is still 1 after
  // the loop is an unused node.
  std::fill(node_work + 1, node_work + std::max(nnode, 0) + 1, 1);
  auto in_range = [nnode](int n) { return n >= 1 && n <= nnode; };
  int kind = 0;
  for (int f = 1; f <= nbface; ++f) {
    int a = inibf[3 * f], b = inibf[3 * f + 1], c = inibf[3 * f + 2];
    int face_kind = 0;
    for (int n : {a, b, c}) {
      if (in_range(n))
        node_work[n] = 0;
      else
        face_kind = 1;
    }
    // Overrides the out-of-range kind, so a face with nodes 0, 0, 5 is reported for its
    // duplicates.
    if (a == b || a == c || b == c) face_kind = 2;
    if (!face_kind) continue;
    if (!mark_flag) {
      return face_kind == 1 ? ug3::fail(331, "boundary face found with a node that is not specified")
                            : ug3::fail(326, "boundary surface face found that contains duplicate nodes");
    }
    ierribf[f] = -1;
    // When marking, the scan goes on and the last bad face decides which code is returned.
    kind = face_kind;
  }
  if (kind == 1) return ug3::fail(200314, "boundary face found with a node that is not specified");
  if (kind == 2) {
    // node_work changes meaning here: 1 now stands for a repeated node. The second loop then marks
    // each face that touches such a node, not just the face that repeats it.
    std::fill(node_work + 1, node_work + nnode + 1, 0);
    for (int f = 1; f <= nbface; ++f) {
      if (ierribf[f] != -1) continue;
      int a = inibf[3 * f], b = inibf[3 * f + 1], c = inibf[3 * f + 2];
      // For nodes 4, 9, 9 neither test on a holds, so b, which is 9, is the repeated one.
      int repeated = (a == b || a == c) ? a : b;
      if (in_range(repeated)) node_work[repeated] = 1;
    }
    for (int f = 1; f <= nbface; ++f)
      for (int k = 0; k < 3; ++k) {
        int n = inibf[3 * f + k];
        if (in_range(n) && node_work[n] == 1) ierribf[f] = -1;
      }
    return ug3::fail(200319, "boundary surface face found that contains duplicate nodes");
  }
  if (mmsg == 2) ug_message("Checking B-Nodes   : All faces reference included nodes");
  // A mark_flag of 2 accepts nodes that no face uses.
  if (mark_flag == 2) return 0;
  int unused = 0;
  for (int i = 1; i <= nnode; ++i) {
    if (node_work[i] != 1) continue;
    if (!mark_flag) return ug3::fail(318, "found nodes that are not included in boundary surface connectivity");
    // From here ierribf holds node numbers packed from index 1, not face marks. It has room for
    // nbface of them, so a longer list is cut off there.
    if (unused < nbface) ierribf[++unused] = i;
    else break;
  }
  if (unused > 0) return ug3::fail(200312, "found nodes that are not included in boundary surface connectivity");
  if (mmsg == 2) ug_message("Checking B-Nodes   : All nodes on boundary");
  return 0;
}

// With mark_flag 0 a bad corner gives -1 and no error message, and ierribf may be null.
// ug3_chkbsurf stops only on codes above 0 and so carries on after a -1, while ug3_chkbsurf0 stops
// on any nonzero code. Limits of 180 and 0 together switch the check off.
int ug3_chkbq(int mark_flag, int mmsg, int nbface, const int* inibf, int* ierribf, const double* x, double angmax,
              double angmin) {
  if (angmax == 180 && angmin == 0) return 0;
  if (mmsg == 2) ug3::message("Checking B-Quality : B-Faces           =%10i", nbface);
  // With no lower limit smin is 1, the top of the range of a squared cosine, so that no corner
  // counts as too small.
  const double smax = ug3::ssq_cos(angmax), smin = angmin > 0 ? ug3::ssq_cos(angmin) : 1.0;
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  bool large = false, small = false;
  for (int f = 1; f <= nbface; ++f) {
    double w1, w2, w3, wmin;
    ug3_face_ang_w(inibf[3 * f], inibf[3 * f + 1], inibf[3 * f + 2], &w1, &w2, &w3, &wmin, x);
    // The signed squared cosine falls as the angle grows, so wmin belongs to the largest corner.
    // With angmax 120 smax is -0.25, and a 150 degree corner at -0.75 is too large. With angmin 30
    // smin is 0.75, and a 10 degree corner at about 0.97 is too small.
    bool too_large = smax > wmin, too_small = smin < std::max(std::max(w1, w2), w3);
    if (!too_large && !too_small) continue;
    if (!mark_flag) return -1;
    ierribf[f] = -1;
    large = large || too_large;
    small = small || too_small;
  }
  if (large) {
    ug3::fail(200302, "face angle is too large for at least one boundary face");
    ug_error_message("*** to disable this check use option angqbf=180 ***");
  }
  if (small) {
    ug3::fail(200302, "face angle is too small for at least one boundary face");
    ug_error_message("*** this could be intentional with high-aspect-ratio boundary faces ***");
    ug_error_message("*** to disable this check use option angqbfmin=0 ***");
  }
  if (large || small) return 200302;
  if (mmsg == 2) ug_message("Checking B-Quality : B-Quality OK");
  return 0;
}

// First checks that each neighbour link is returned by the other face, then, for a closed surface,
// that no edge is open. A wrong link ends the check at once even when marking, with just that pair
// marked.
int ug3_chkb(int closed, int mark_flag, int mmsg, int nbface, const int* ibcibf, const int* ibfibf,
             const int* inibf, int* ierribf) {
  if (mmsg == 2) ug3::message("Checking           : B-Faces           =%10i", nbface);
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0) continue;
      int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
      bool back = false;
      // Neighbours must run along their shared edge in opposite directions. If f is 1, 2, 3 and k
      // is 0, the edge goes from 2 to 3, so g must hold 3 followed by 2 and name f in the slot
      // opposite. This catches a one-sided link as well as a flipped face.
      for (int v = 0; v < 3 && !back; ++v)
        back = ibfibf[3 * g + v] == f && inibf[3 * g + (v + 1) % 3] == b && inibf[3 * g + (v + 2) % 3] == a;
      if (back) continue;
      if (!mark_flag) return ug3::fail(304, "boundary face connectivity is wrong");
      ierribf[f] = ierribf[g] = -1;
      return ug3::fail(200301, "boundary face connectivity is wrong");
    }
  if (closed) {
    bool open = false;
    for (int f = 1; f <= nbface; ++f) {
      // Transparent faces may have open edges even when the surface has to be closed.
      if (ibcibf && ug3_transparent_flag(ibcibf[f])) continue;
      if (ibfibf[3 * f] != 0 && ibfibf[3 * f + 1] != 0 && ibfibf[3 * f + 2] != 0) continue;
      if (!mark_flag) return ug3::fail(305, "boundary faces found without neighbor(s)");
      ierribf[f] = -1;
      open = true;
    }
    if (open) {
      ug3::fail(200308, "boundary faces found without neighbor(s)");
      ug_error_message("*** there may be extra boundary faces unconnected ***");
      ug_error_message("*** or partially connected to surface ***");
      ug_error_message("*** there may be a hole in the boundary surface ***");
      return 200308;
    }
  }
  if (mmsg == 2) ug_message("Checking           : Connectivity OK");
  return 0;
}

// Finds pairs of faces that fold together more sharply than the limit. An angle of 0 switches the
// check off. work is scratch for nbface faces and holds the edges still to be tested.
int ug3_chkbda(int mark_flag, int mmsg, int nbface, const int* ibfibf, const int* inibf, int* work, double angle,
               int* ierribf, const double* x) {
  if (angle == 0) return 0;
  if (mmsg == 2) ug3::message("Checking D-Angles  : B-Faces           =%10i", nbface);
  const double s = ug3::ssq_cos(angle);
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  // Bits 0 to 2 stand for the three edges of a face, so 7 means all are still to be tested.
  std::fill(work + 1, work + nbface + 1, 7);
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    int bits = work[f];
    work[f] = 0;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (!(bits & (1 << k)) || g <= 0) continue;
      int a = inibf[3 * f + (k + 1) % 3], d = inibf[3 * f + (k + 2) % 3];
      int q = 0;
      for (int v = 0; v < 3; ++v) {
        int n = inibf[3 * g + v];
        if (n != a && n != d) q = n;
        // Drops the shared edge from the list of g, so the pair is not tested again from the other
        // side. If f sits in slot 2 of g, a 7 in work[g] becomes 3.
        if (ibfibf[3 * g + v] == f) work[g] &= ~(1 << v);
      }
      ug3::V3 pp = ug3::node(x, inibf[3 * f + k]), pa = ug3::node(x, a), pd = ug3::node(x, d);
      ug3::V3 e = pd - pa, n1 = ug3::cross(pa - pp, e), n2 = ug3::cross(ug3::node(x, q) - pa, e);
      double dd = ug3::dot(n1, n2);
      // The first part holds for a fold sharper than the limit, the second when g folds to the
      // side n1 points to. With p (0, -1, 0), a (1, 0, 0), d (-1, 0, 0) and q (0, -1, 0.1), n1 is
      // (0, 0, 2), n2 is (0, -0.2, -2) and the triple product is -0.8, so this fold of about 6
      // degrees fails a limit of 10. With q at height -0.1 the sign turns and the pair passes.
      if (!(dd * std::fabs(dd) < -s * ug3::norm2(n1) * ug3::norm2(n2) && ug3::dot(ug3::cross(n1, n2), e) < 0))
        continue;
      if (!mark_flag) return ug3::fail(332, "dihedral angle between adjacent boundary faces too small");
      ierribf[f] = ierribf[g] = -1;
      bad = true;
    }
  }
  if (bad) return ug3::fail(200300, "dihedral angle between adjacent boundary faces too small");
  if (mmsg == 2) ug_message("Checking D-Angles  : Angles OK");
  return 0;
}

// Keeps the smallest signed squared cosine of all corners and converts only that one to degrees. A
// largest corner of 120 degrees gives -0.25, then -0.5, then 120. Without faces wmin stays 1 and
// the result is 0.
double ug3_angmaxb(int nbface, const int* inibf, const double* x) {
  double wmin = 1.0;
  for (int f = 1; f <= nbface; ++f) {
    int n[3] = {inibf[3 * f], inibf[3 * f + 1], inibf[3 * f + 2]};
    for (int k = 0; k < 3; ++k) {
      ug3::V3 p = ug3::node(x, n[k]);
      ug3::V3 u = ug3::node(x, n[(k + 1) % 3]) - p, w = ug3::node(x, n[(k + 2) % 3]) - p;
      double d = ug3::dot(u, w);
      // A zero-length edge makes this 0 / 0. std::min returns its first argument when the second
      // is not a number, so wmin survives; swapping the arguments would let the bad value through.
      wmin = std::min(wmin, d * std::fabs(d) / (ug3::norm2(u) * ug3::norm2(w)));
    }
  }
  // The clamp keeps rounding from pushing the cosine outside the range std::acos accepts.
  double c = std::clamp(std::copysign(std::sqrt(std::fabs(wmin)), wmin), -1.0, 1.0);
  return std::acos(c) * 180.0 / std::acos(-1.0);
}

// Runs the chain in its own work arrays and leaves the flags in ibcibf alone. With mark_flag set,
// *ierribf receives a new array: after a failed check it is the caller's to free, and on success
// it is freed here and set to null. With mark_flag 0 *ierribf is not written.
int ug3_chkbsurf0(int mmsg, int closed, int mark_flag, int mmconn, int orient_mode, int reorder, double anglis,
                  double angqbf, double angqbfmin, double angrbfsd, int nbface, int nnode, const int* ibcibf,
                  int** ierribf, int* inibf, int* irfibf, const double* x) {
  int err = 0;
  // One entry more than there are faces, because index 0 is unused.
  const std::size_t faces = std::size_t(nbface + 1) * sizeof(int);
  int* ibfibf = static_cast<int*>(ug_malloc(&err, 3 * faces));
  int* stack = static_cast<int*>(ug_malloc(&err, faces));
  int* iboibf = static_cast<int*>(ug_malloc(&err, faces));
  int* flags = static_cast<int*>(ug_malloc(&err, faces));
  int* jbfin = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 2) * sizeof(int)));
  int* node_work = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 1) * sizeof(int)));
  int* marks = nullptr;
  if (mark_flag) {
    marks = static_cast<int*>(ug_calloc(&err, std::size_t(nbface + 1), sizeof(int)));
    *ierribf = marks;
  }
  int* ibfin = nullptr;
  // Captures by reference, since ibfin is still null here and gets its array later from ug3_ibfin.
  auto free_work = [&]() {
    ug_free(ibfibf);
    ug_free(stack);
    ug_free(iboibf);
    ug_free(flags);
    ug_free(jbfin);
    ug_free(node_work);
    ug_free(ibfin);
  };
  if (err > 0) {
    free_work();
    return err;
  }
  int mbfin = 0, nbfin = 0, nbo = 0;
  // Each step runs only while code is 0, so the first failure is the one returned and later checks
  // can rely on what earlier ones established.
  int code = ug3_chkbn(mark_flag, mmsg, nbface, nnode, inibf, node_work, marks);
  if (!code) code = ug3_chkbq(mark_flag, mmsg, nbface, inibf, marks, x, angqbf, angqbfmin);
  if (!code) code = ug3_ibfin(nbface, &mbfin, nnode, &nbfin, inibf, &ibfin, jbfin);
  if (!code)
    code = ug3_ibfibf(mark_flag, mmsg, mmconn, reorder, nbface, ibcibf, ibfin, inibf, irfibf, nullptr, jbfin, stack,
                      flags, ibfibf, marks, x);
  if (!code) code = ug3_iboibf(mmsg, nbface, &nbo, ibfibf, stack, iboibf);
  if (!code)
    code = ug3_ibor(closed, mark_flag, mmsg, orient_mode, nbface, nbo, ibcibf, ibfibf, iboibf, marks, inibf, irfibf,
                    x);
  // Passing 0 as embedded_type keeps this test on, since ug3_chkblis returns early for 1.
  if (!code) code = ug3_chkblis(mark_flag, 0, nbface, ibcibf, ibfibf, ibfin, anglis, marks, inibf, jbfin, x);
  if (!code) code = ug3_chkb(closed, mark_flag, mmsg, nbface, ibcibf, ibfibf, inibf, marks);
  if (!code) code = ug3_chkbc(mark_flag, nbface, nbo, ibcibf, ibfibf, iboibf, marks);
  if (!code) code = ug3_chkbda(mark_flag, mmsg, nbface, ibfibf, inibf, flags, angrbfsd, marks, x);
  free_work();
  if (code == 0 && mark_flag) {
    ug_free(marks);
    *ierribf = nullptr;
  }
  return code;
}

// With object_flag set, the node and connectivity checks are skipped and *iboibf receives the
// object number of each face; the caller must free that array even when the code is not 0. Without
// it *nbo ends as 0 and *iboibf as null. A failed allocation also leaves *iboibf null.
int ug3_chkbsurf3(int mmsg, int closed, int mmconn, int object_flag, int reorder, int nbface, int* nbo, int nnode,
                  const int* ibcibf, int** iboibf, int* inibf, const double* x) {
  int err = 0;
  const std::size_t faces = std::size_t(nbface + 1) * sizeof(int);
  int* ibfibf = static_cast<int*>(ug_malloc(&err, 3 * faces));
  int* stack = static_cast<int*>(ug_malloc(&err, faces));
  int* objects = static_cast<int*>(ug_malloc(&err, faces));
  int* flags = static_cast<int*>(ug_malloc(&err, faces));
  int* jbfin = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 2) * sizeof(int)));
  int* node_work = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 1) * sizeof(int)));
  int* ibfin = nullptr;
  // objects is left out of this list because it may be handed to the caller.
  auto free_work = [&]() {
    ug_free(ibfibf);
    ug_free(stack);
    ug_free(flags);
    ug_free(jbfin);
    ug_free(node_work);
    ug_free(ibfin);
  };
  *nbo = 0;
  *iboibf = nullptr;
  if (err > 0) {
    free_work();
    ug_free(objects);
    return ug3::fail(102017, "unable to allocate required memory");
  }
  int mbfin = 0, nbfin = 0;
  // Marking is off for the checks in this chain, which is why null can be passed for ierribf.
  int code = ibcibf ? ug3_chkbc0(0, nbface, ibcibf, nullptr) : 0;
  if (!code && !object_flag) code = ug3_chkbn(0, mmsg, nbface, nnode, inibf, node_work, nullptr);
  if (!code) code = ug3_ibfin(nbface, &mbfin, nnode, &nbfin, inibf, &ibfin, jbfin);
  if (!code)
    code = ug3_ibfibf(0, mmsg, mmconn, reorder, nbface, ibcibf, ibfin, inibf, nullptr, nullptr, jbfin, stack, flags,
                      ibfibf, nullptr, x);
  if (!code && !object_flag) code = ug3_chkb(closed, 0, mmsg, nbface, ibcibf, ibfibf, inibf, nullptr);
  if (!code) code = ug3_iboibf(mmsg, nbface, nbo, ibfibf, stack, objects);
  if (!code) code = ug3_ibor(closed, 0, mmsg, 0, nbface, *nbo, ibcibf, ibfibf, objects, nullptr, inibf, nullptr, x);
  if (!code && object_flag) ug3_iboibf_bl_int(mmsg, nbface, nbo, ibcibf, ibfibf, stack, objects);
  free_work();
  if (object_flag) {
    *iboibf = objects;
  } else {
    *nbo = 0;
    ug_free(objects);
  }
  return code;
}

// With object_flag 0 the object numbers are freed inside ug3_chkbsurf3, so iboibf comes back null
// and only the code matters.
int ug3_chkbsurf2(int mmsg, int closed, int mmconn, int reorder, int nbface, int nnode, const int* ibcibf, int* inibf,
                  const double* x) {
  int nbo = 0;
  int* iboibf = nullptr;
  int code = ug3_chkbsurf3(mmsg, closed, mmconn, 0, reorder, nbface, &nbo, nnode, ibcibf, &iboibf, inibf, x);
  ug_free(iboibf);
  return code;
}

// Runs the full chain and ends at the first code above 0. Two arrays change roles on the way.
// jbfin is the node-to-face map but also node scratch, so ug3_ibfin must run again after each
// scratch use before the map is read. group_work holds the layer-intersecting groups first and the
// object numbers later.
int ug3_chkbsurf(int closed, int mark_flag, int mmsg, int mmconn, int orient_mode, int hook1, int hook_switch,
                 int hook_mode, int embedded_type, int hook2, int hook3, int hook4, int output_switch, int nbface,
                 int* mbfin, int nnode, int min_plane_faces, int* large_angle, int* ibcibf, int* idibf, int* inibf,
                 int* irfibf, int* list, int** ibfin, int* group_work, int* jbfin, int* flags, int* ibfibf,
                 int* ierribf, void* p1, void* p2, void* p3, double* x, Ug3ChkbsurfHook hook, double anglis,
                 double angplane, double angsplit, double angqbf, double angqbf2, double angqbfmin, double hang1,
                 double angfeat1, double hang2, double angfeat2, double angrbfsd, double hang3, double hang4) {
  int nbfin = 0, nbo = 0, ngroup = 0;
  // jbfin serves as the node work until the node-to-face map is built again
  int code = ug3_chkbn(mark_flag, mmsg, nbface, nnode, inibf, jbfin, ierribf);
  if (code > 0) return code;
  code = ug3_chkbq(mark_flag, mmsg, nbface, inibf, ierribf, x, angqbf, angqbfmin);
  if (code > 0) return code;
  if ((code = ug3_ibfin(nbface, mbfin, nnode, &nbfin, inibf, ibfin, jbfin)) > 0) return code;
  // Patches are formed by surface ID further down, so the IDs are set first. ug3_idibf takes the
  // neighbour table, hence this early build of ibfibf, which is built again just after.
  if (embedded_type != 0) {
    ug3_ibfibf0(embedded_type, nbface, ibcibf, *ibfin, inibf, jbfin, list, flags, ibfibf);
    ug3_idibf(mmsg, embedded_type, nbface, ibcibf, ibfibf, idibf, angsplit, inibf, list, x);
  }
  code = ug3_ibfibf(mark_flag, mmsg, mmconn, 1, nbface, ibcibf, *ibfin, inibf, irfibf, nullptr, jbfin, list, flags,
                    ibfibf, ierribf, x);
  if (code > 0) return code;
  // ug3_setbcp hands out flag 2 to patches, and the next two take it back from IDs that bend too
  // much or run flat into other faces. Run earlier, those two would miss the new flags. With
  // embedded_type 0 all three return at once.
  ug3_setbcp(embedded_type, nbface, min_plane_faces, ibcibf, ibfibf, idibf, angplane, inibf, flags, list, x);
  ug3_chkbcp1(embedded_type, nbface, ibcibf, idibf, inibf, x, angplane);
  ug3_chkbcp2(embedded_type, nbface, ibcibf, ibfibf, idibf, inibf, angsplit, x);
  if ((code = ug3_chkbc0(mark_flag, nbface, ibcibf, ierribf)) > 0) return code;
  // Groups are numbered anew for each mode, because ug3_chkblisbc changes both the flags and the
  // group count.
  if (ibcibf)
    for (int mode = 1; mode <= 2; ++mode) {
      ug3_iblisibf(mode, nbface, &ngroup, ibcibf, ibfibf, idibf, list, group_work);
      ug3_chkblisbc(mode, nbface, &ngroup, nnode, ibcibf, jbfin, group_work, inibf, irfibf);
    }
  // ug3_chkblisbc has filled jbfin with node marks, so the map is rebuilt before ug3_chkblis walks
  // it.
  if ((code = ug3_ibfin(nbface, mbfin, nnode, &nbfin, inibf, ibfin, jbfin)) > 0) return code;
  code = ug3_chkblis(mark_flag, embedded_type, nbface, ibcibf, ibfibf, *ibfin, anglis, ierribf, inibf, jbfin, x);
  if (code > 0) return code;
  if ((code = ug3_chkb(closed, mark_flag, mmsg, nbface, ibcibf, ibfibf, inibf, ierribf)) > 0) return code;
  ug3_set_irfibf(nbface, ibfibf, idibf, inibf, irfibf, x, angfeat1, angfeat2);
  ug3_irfibf(nbface, nnode, ibcibf, ibfibf, idibf, inibf, irfibf, jbfin);
  // A positive hook_mode runs the hook only if some corner exceeds angqbf2, a negative one runs it
  // regardless and passes on the absolute value, and 0 switches it off. A value of -3 thus calls
  // the hook with 3 and no angle test.
  if (hook_switch && hook_mode != 0 && hook) {
    bool run = true;
    if (hook_mode > 0) {
      *large_angle = ug3_chkbq(0, mmsg, nbface, inibf, nullptr, x, angqbf2, 0.0);
      run = *large_angle != 0;
    } else {
      hook_mode = -hook_mode;
    }
    if (run) {
      code = hook(mmsg, 1, hook1, hook_mode, hook2, hook3, hook4, nbface, nnode, ibfibf, idibf, inibf, irfibf, nullptr,
                  group_work, nullptr, p1, p2, p3, x, hang1, hang2, hang3, hang4);
      if (code > 0) return code;
      // The hook was given the connectivity, IDs and coordinates to work on, so the values derived
      // from them are set again.
      ug3_set_irfibf(nbface, ibfibf, idibf, inibf, irfibf, x, angfeat1, angfeat2);
      ug3_irfibf(nbface, nnode, ibcibf, ibfibf, idibf, inibf, irfibf, jbfin);
    }
  }
  *large_angle = std::abs(ug3_chkbq(0, mmsg, nbface, inibf, nullptr, x, angqbf2, 0.0));
  // ug3_irfibf was given jbfin as well. No later step here takes jbfin, so this is the map the
  // caller gets back.
  if ((code = ug3_ibfin(nbface, mbfin, nnode, &nbfin, inibf, ibfin, jbfin)) > 0) return code;
  // Overwrites the layer-intersecting groups in group_work with object numbers, which ug3_ibor and
  // ug3_chkbc need next.
  ug3_iboibf(mmsg, nbface, &nbo, ibfibf, list, group_work);
  code = ug3_ibor(closed, mark_flag, mmsg, orient_mode, nbface, nbo, ibcibf, ibfibf, group_work, ierribf, inibf,
                  irfibf, x);
  if (code > 0) return code;
  if ((code = ug3_chkbc(mark_flag, nbface, nbo, ibcibf, ibfibf, group_work, ierribf)) > 0) return code;
  if ((code = ug3_chkbda(mark_flag, mmsg, nbface, ibfibf, inibf, flags, angrbfsd, ierribf, x)) > 0) return code;
  // Reached only when no check returned a code above 0, so a surface that fails a marked check is
  // not written.
  if (output_switch == 1) {
    char case_name[UG_PATH_SIZE] = "";
    ug_case_name(case_name);
    ug_case_name(case_name);
    std::string name = std::string(case_name) + ".BC";
    if (ug3_write_surf_grid_file(name.c_str(), mmsg, nnode, 0, nbface, ibcibf, idibf, nullptr, irfibf, inibf, x) > 0)
      return ug3::fail(313, "error writing BC SURF surface grid file");
  }
  return 0;
}
