// Step 2 of the cavity operator: the surface cavity correction, with the surface cavity edges
// (components, growth by edge shells, line edges, the changes of the global edge table and their
// restoration) and the checks of the new faces (closure, connectivity, removed points, qualities).
#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "support/vardoa_msh.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_local.hpp"
#include "kernel/cavity/am_genloc.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

using namespace genins;

namespace {

// Unit normal of (a, b, c) (gnorfaeps_): flag 1 and the zero vector when the cross product vanishes.
void unit_normal(const CavMesh& m, int a, int b, int c, double* n, int& flag) {
  const int tri[3] = {a, b, c};
  gnorfaeps_(m.npoin, Cols<const double>(m.coord, m.ndimn), tri, n, flag);
}

// Unit normal of (a, b, c) (gnorfa_), the zero vector for a degenerate triangle.
void face_normal(const CavMesh& m, int a, int b, int c, double* n) {
  const int tri[3] = {a, b, c};
  gnorfa_(m.npoin, Cols<const double>(m.coord, m.ndimn), tri, n);
}

double max_angle(const CavMesh& m, int a, int b, int c) {
  double ang[3];
  int fl;
  trisli_(Cols<const double>(m.coord, m.ndimn), a, b, c, ang, fl);
  return std::fmax(ang[0], std::fmax(ang[1], ang[2]));
}

bool in_pairs(int nedg, const int* edges, int a, int b) {
  for (int i = 0; i < nedg; ++i)
    if ((edges[2 * i] == a && edges[2 * i + 1] == b) || (edges[2 * i] == b && edges[2 * i + 1] == a)) return true;
  return false;
}


int bptype(const CavMesh& m, int v) {
  const int b = m.lpoib[v - 1];
  return b > 0 ? m.bconi[std::size_t(b - 1) * m.nbcoi + 3] : -1;  // -1: not a boundary point
}
// The stored normal of surface point v, null for any other point or when the record has no
// boundary points.
const double* stored_normal(const CavMesh& m, int v) {
  if (m.lpoib == nullptr || m.bconi == nullptr || m.bconr == nullptr || bptype(m, v) != 2) return nullptr;
  return &m.bconr[std::size_t(m.lpoib[v - 1] - 1) * m.nbcor + 2];
}

// The least cosine between the unit normal n of the triangle tri (three vertices) and the stored
// normals of its surface points, 2 when it has none; nsurf receives their number.
double least_stored_cosine(const CavMesh& m, const int* tri, const double* n, int& nsurf) {
  double least = 2.0;
  nsurf = 0;
  for (int i = 0; i < 3; ++i) {
    const double* nv = stored_normal(m, tri[i]);
    if (nv == nullptr) continue;
    ++nsurf;
    least = std::min(least, n[0] * nv[0] + n[1] * nv[1] + n[2] * nv[2]);
  }
  return least;
}

// The cosine between a triangle's unit normal and a stored normal of its surface points below
// which the triangle leans off the surface it stands for (about 72 degrees).
constexpr double kLeanCosine = 0.3;

// Whether the triangle (a, b, c) of unit normal n leans off its surface: a triangle thin across a
// fine direction of the metric on a curved wall takes the tilt of its long edges' sag over its
// small height, and its normal no longer tells on which side of the wall a triangle lies.
bool leans_off_surface(const CavMesh& m, int a, int b, int c, const double* n) {
  const int tri[3] = {a, b, c};
  int nsp = 0;
  return least_stored_cosine(m, tri, n, nsp) < kLeanCosine;
}

// Whether the triangle (a, b, c) of unit normal n turns the same way as the stored normal of each of
// its surface points (false when it has none).
bool along_surface(const CavMesh& m, int a, int b, int c, const double* n) {
  const int tri[3] = {a, b, c};
  int nsp = 0;
  return least_stored_cosine(m, tri, n, nsp) > 0.0 && nsp > 0;
}

// The cosine of the normals of a new triangle and of the star triangle it replaces below which the
// new triangle folds whatever the metric says.
constexpr double kSpaceFoldCosine = -0.5;

// The cosine between a new triangle's unit normal and a stored normal of its surface points below
// which the triangle stands across the wall (about 75 degrees) rather than lying along it.
constexpr double kAlongWallCosine = 0.25;

// Whether the triangle (a, b, c) of unit normal n lies along the wall its stored normals give: it
// has a surface point, and it keeps a cosine of kAlongWallCosine or more with the stored normal of
// each. Two such triangles standing across the wall on either side of a long chord fold back on
// each other in space, which the next cycle's ridge detection reads as a ridge.
bool lies_along_wall(const CavMesh& m, int a, int b, int c, const double* n) {
  const int tri[3] = {a, b, c};
  int nsp = 0;
  return least_stored_cosine(m, tri, n, nsp) >= kAlongWallCosine && nsp > 0;
}

// Whether the unit normals nf and nt turn against each other in the unit space of the metric at
// point v (normals map by the inverse square root of the metric, so their dot products go by its
// adjugate); in space when the record has no metric or v's is not positive definite. Two
// triangles in one plane turn against each other in both spaces or in neither.
bool turn_against_in_metric(const CavMesh& m, int v, const double* nf, const double* nt) {
  const double space = nf[0] * nt[0] + nf[1] * nt[1] + nf[2] * nt[2];
  if (m.met == nullptr) return space < 0.0;
  const double* mv = Cols<const double>(m.met, 6).col(v);
  double w[6];
  metadj_(mv, w);
  if (!(mv[0] > 0.0 && w[5] > 0.0 && mv[0] * w[0] + mv[1] * w[1] + mv[2] * w[2] > 0.0)) return space < 0.0;
  return tumv3_(nf, w, nt) < 0.0;
}

// The height of a tetrahedron over a kept boundary triangle, as a share of the triangle's longest
// edge, at or below which the tetrahedron is flat whatever the volume test says: the test's
// round-off guard weighs 6V against the terms of its own determinant, and on a face in an axis plane
// whose points a CAD kernel left a few units in the last place off it (1e-16 where 0 is meant)
// every term carries one of those small coordinates, so a tetrahedron of four points of the face
// passes for a sound one. Made so, it joins two triangles of the face as its own faces, and the
// splits of the face's edges around it fail ever after (their cavities take in a tetrahedron no
// point of the face can see), leaving long wall edges that the volume lays slivers on.
constexpr double kFlatOverKept = 1e-10;

// Whether ipoi1 lies in the plane of the kept triangle (p, q, r) but for round-off: its height over
// the triangle (6V over twice the triangle's area, v6 positive) is at most kFlatOverKept times the
// triangle's longest edge.
bool flat_over_kept(const CavMesh& m, int p, int q, int r, double v6) {
  const Cols<const double> x = m.xyz();
  double e[3][3];
  for (int c = 1; c <= 3; ++c) {
    e[0][c - 1] = x(c, q) - x(c, p);
    e[1][c - 1] = x(c, r) - x(c, p);
    e[2][c - 1] = x(c, r) - x(c, q);
  }
  const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                       e[0][0] * e[1][1] - e[0][1] * e[1][0]};
  double l2 = 0.0;
  for (const auto& d : e) l2 = std::fmax(l2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return !(v6 > kFlatOverKept * std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * l2));
}

int srfflag(const CavMesh& m, int ref) { return m.srfflag != nullptr ? m.srfflag[ref - 1] : 0; }
int poiflag(const CavMesh& m, int v) { return m.poiflag != nullptr ? m.poiflag[v - 1] : 0; }
int ctype(const CavWork& w, int k) { return w.typcomp[w.icomp[k - 1] - 1]; }
void fnd(msh* mesh, int a, int b, int& found, int& type) { glofndhashefr_(mesh, a < b ? a : b, a < b ? b : a, found, type); }

// Puts the table back from the edge-change lists of the work record; the lists are emptied when
// the restoration went through.
int restore(msh* mesh, int ipoi1, CavWork& w) {
  int ierr = 0;
  rescavedge_(mesh, ipoi1, w.nrem, w.remed.get(), w.ntyp, w.typed.get(), w.nadd, w.added.get(), ierr);
  if (ierr == 0) w.nadd = w.nrem = w.ntyp = 0;
  return ierr;
}

// Removes edge (a, b) from the table into the removed list; false on failure (code set).
bool remove_edge(msh* mesh, CavWork& w, int a, int b, int code, int& ierro) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  int rec[4] = {0, 0, 0, 0}, found = 0, ierr = 0;
  if (code == 93) {
    glovfndhashefr_(mesh, lo, hi, found, rec);
    if (found == 0) {
      kprint(" ## ERROR: MISSING AN EDGE ! ", lo, hi);
      ierro = 93;
      return false;
    }
  }
  gloremhashefr_(mesh, lo, hi, rec, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: ADPSURF2: CANNOT REMOVE ", ierr);
    kprint("  EDGE ", lo, hi);
    ierro = code;
    return false;
  }
  if (w.nrem >= w.caps.remed) {
    kprint("  ## ERROR: REMCAEDG: INCREAS MREMED ", w.caps.remed);
    kline("  RE-COMPILATION NEEDED ");
    stop();
  }
  int* r = &w.remed[4 * w.nrem++];
  r[0] = lo;
  r[1] = hi;
  r[2] = rec[2];
  r[3] = rec[3];
  return true;
}

void add_edge(msh* mesh, CavWork& w, int lo, int hi, int type, int ref, const char* what, int v1, int v2) {
  const int rec[4] = {lo, hi, type, ref};
  int ierr = 0;
  glovaddhashefr_(mesh, rec, ierr);
  if (ierr != 0) {
    kprint("  ERROR: NEWCAVEDGE FULL HASH TAB ", ierr);
    kprint(what, v1, v2);
    stop();
  }
  if (w.nadd >= w.caps.added) {
    kprint("  ## ERROR: NEWCAVEDGE: INCREASE MADDED ", w.caps.added);
    kline("  RE-COMPILATION NEEDED ");
    stop();
  }
  int* r = &w.added[4 * w.nadd++];
  r[0] = lo;
  r[1] = hi;
  r[2] = type;
  r[3] = ref;
}

// Appends a new face; false (code 117) when the list is full.
bool new_face(CavWork& w, int a, int b, int c, int tag, int owner, int type, int itf, int& ierro) {
  if (w.nfnew >= w.caps.loc) {
    ierro = 117;
    return false;
  }
  const int k = ++w.nfnew;
  Cols<int> fn = w.cfanew(), fo = w.cfvonew();
  fn(1, k) = a;
  fn(2, k) = b;
  fn(3, k) = c;
  fn(4, k) = tag;
  fo(4, k) = owner;
  w.itype[k - 1] = type;
  w.itfnew[k - 1] = itf;
  return true;
}

// The component walk of both forms (older: no blocked faces, codes 111, 112, 501).
void components(bool older, int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, int nfree, CavMesh& m,
                const CavLists& cav, CavWork& w, int& ierro) {
  Cols<const int> fl = w.cfaloc(), fv = w.cfvoloc();
  Vec1<int> lface(m.lface);
  const int mk = m.imark;
  for (int i = 0; i < nfexc; ++i)
    if (lface[lfexc[i]] == mk) lface[lfexc[i]] = mk + 1;
  auto inexc = [&](int F) { return lface[fl(4, F)] == mk + 1; };
  int seed = 0;
  w.ncomp = 0;
  ierro = 0;
  for (int ic = 1; ierro == 0; ++ic) {
    int s = seed + 1;
    while (s <= w.nfacel && w.icomp[s - 1] != 0) ++s;
    if (s > w.nfacel) break;
    if (ic > w.caps.comp) {
      if (!older) {
        kprint(" mcomp ", w.caps.comp);
        kprint(" nfsup ", cav.nfsup);
      }
      ierro = older ? 111 : 113;
      break;
    }
    if (iblsrf == 0 && !older) {
      kprint(" iblsrf ", 0);
      stop();
    }
    seed = s;
    w.ncomp = ic;
    w.germ[ic - 1] = s;
    w.icomp[s - 1] = ic;
    int& typ = w.typcomp[ic - 1];
    int& ipc = w.ipcomp[ic - 1];
    ipc = (fl(1, s) == ipoi1 || fl(2, s) == ipoi1 || fl(3, s) == ipoi1) ? 1 : 0;
    typ = (iblsrf == 1 && srfflag(m, w.refloc[s - 1]) == 1) ? 2 : inexc(s) ? 1 : (!older && s > nfree) ? 2 : 0;
    int qh = 0, qt = 0;
    w.queue[qt++] = s;
    const bool seed_typed = w.rules.seed_typed && !older && iblsrf == 1;
    while (qh < qt && ierro == 0) {
      const int F = w.queue[qh++];
      for (int i = 1; i <= 3; ++i) {
        if (seed_typed) {
          if (fl(i, F) == ipoi1) {
            typ = 1;
            ipc = 1;
          }
          if (srfflag(m, w.refloc[F - 1]) == 1) typ = 2;
        } else if (iblsrf == 1 && srfflag(m, w.refloc[F - 1]) == 1) {
          typ = 2;
        } else {
          if (fl(i, F) == ipoi1) {
            typ = 1;
            ipc = 1;
          }
          if (inexc(F))
            typ = 1;
          else if (!older && F > nfree)
            typ = 2;
        }
        const int nb = fv(i, F);
        if (nb <= 0 || w.refloc[nb - 1] != w.refloc[F - 1] || (!older && nb > nfree)) continue;
        const int a = fl(kEdge[i - 1][0], F), b = fl(kEdge[i - 1][1], F);
        const int ta = bptype(m, a), tb = bptype(m, b);
        if (ta >= 0 && tb >= 0 && ta != 2 && tb != 2) {
          int found = 0, type = 0;
          fnd(m.mesh, a, b, found, type);
          if (found == 0) {
            kprint("  ## ERROR: ISRIDGEDBG: CANNOT FIND BDY EDGE ", a, b);
            kline("  GLOBAL HASH TAB IS INCOMPLETE ");
            kprint("  ## ERROR :AM_GENINS: INSERTING POINT ", ipoi1);
            debug = 1;
            ierro = older ? 501 : 502;
            break;
          }
          if (type != 0) continue;
        }
        if (w.icomp[nb - 1] == 0) {
          if (qt >= w.caps.queue) {
            ierro = older ? 112 : 114;
            break;
          }
          w.icomp[nb - 1] = ic;
          w.queue[qt++] = nb;
        }
      }
    }
  }
  for (int i = 0; i < nfexc; ++i)
    if (lface[lfexc[i]] == mk + 1) lface[lfexc[i]] = mk;
  if (debug) {
    if (!older) kline(" type 0 = keep the face => volume ");
    kline(" type 1 = star the domain ");
    kline(" type 2 = constrained => check volume unless connected to ipoi1 ");
    for (int c = 1; c <= w.ncomp; ++c)
      kprint(" connex component", c, " type ", w.typcomp[c - 1], " germ ", w.germ[c - 1]);
  }
}

}  // namespace

bool against_stored_normals(const CavMesh& m, const int* tri, const double* n, int* nsurf) {
  int count = 0;
  const bool against = least_stored_cosine(m, tri, n, count) <= 0.0;
  if (nsurf != nullptr) *nsurf = count;
  return against;
}

// Debug dump of the local surface (references: components) and of the new faces (references:
// their types), all vertices of the mesh in each.
void genins::write_local_surface(const CavMesh& m, const CavWork& w, std::string_view old_name,
                                 std::string_view new_name, int corner) {
  const Cols<const double> xyz = m.xyz();
  const Cols<const int> old_faces(w.faloc.get(), w.nnode), new_faces(w.fanew.get(), w.nnode);
  const Vec1<const int> comp(w.icomp.get());
  const bool old_written = corner > 0
                               ? gmfwrtmshsurfref2_(old_name, m.ndimn, m.npoin, w.nfacel, xyz, old_faces, comp, corner)
                               : gmfwrtmshsurfref_(old_name, m.ndimn, m.npoin, w.nfacel, xyz, old_faces, comp);
  if (!old_written) gmf_debug_unwritten(old_name);
  if (!gmfwrtmshsurfref_(new_name, m.ndimn, m.npoin, w.nfnew, xyz, new_faces, Vec1<const int>(w.itype.get())))
    gmf_debug_unwritten(new_name);
}

int genins::kept_through_code(const CavMesh& m, int P, int Q, int R, double angm, double dotm, int debug) {
  if (max_angle(m, P, Q, R) >= angm) return 6;
  double n1[3], n2[3];
  int deg;
  unit_normal(m, P, Q, R, n2, deg);
  if (deg != 0) return 7;
  face_normal(m, P, Q, R, n1);
  const double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  if (debug) kprint(" dot ", dot, "dotm ", dotm);
  return dot < dotm ? 8 : 0;
}

int genins::kept_geoapp_code(const CavMesh& m, double geoapp, int n, Cols<const int> faces, const int* itype) {
  double dmin = 1.0;
  for (int k = 1; k <= n; ++k) {
    if (itype != nullptr && itype[k - 1] != 1 && itype[k - 1] != 2) continue;
    double nr3[3];
    int deg;
    unit_normal(m, faces(1, k), faces(2, k), faces(3, k), nr3, deg);
    int nsp = 0;
    for (int i = 1; i <= 3; ++i) {
      const int v = faces(i, k);
      if (bptype(m, v) != 2) continue;
      ++nsp;
      const double* nr = &m.bconr[std::size_t(m.lpoib[v - 1] - 1) * m.nbcor + 2];
      const double d = nr3[0] * nr[0] + nr3[1] * nr[1] + nr3[2] * nr[2];
      dmin = std::fmin(dmin, d);
      if (d <= geoapp) return 35;
    }
    if (nsp == 0) return 34;
  }
  return dmin <= geoapp ? 35 : 0;
}

void debug_cav_(int ipoi1, const CavMesh& m, const CavWork& w) {
  kprint("cavity: nfacel ", w.nfacel);
  kprint("cavity: nfnew  ", w.nfnew);
  write_local_surface(m, w, "locsurf.meshb", "locsurf.new.meshb", ipoi1);
}

void rescavedge_(msh* mesh, int ipoi1, int nrem, const int* remed, int ntyp, const int* typed, int nadd,
                 const int* added, int& ierr) {
  ierr = 0;
  for (int i = 0; i < nadd; ++i) {
    int rec[4];
    const int* r = &added[4 * i];
    gloremhashefr_(mesh, r[0], r[1], rec, ierr);
    if (ierr != 0) {
      kprint("  ERROR: RESCAVEDGE: CANNOT REMOVE EDGE", ierr);
      kprint("  IPOI1 ", ipoi1);
      kprint("  EDGE ", r[0], r[1]);
      return;
    }
  }
  for (int i = 0; i < nrem; ++i) {
    const int* r = &remed[4 * i];
    glovaddhashefr_(mesh, r, ierr);
    if (ierr != 0) {
      kprint("  ERROR: RESCAVEDGE: CANNOT ADD EDGE ", ierr);
      kprint("  IPOI1 ", ipoi1);
      kprint("  EDGE ", r[0], r[1]);
      return;
    }
  }
  for (int i = 0; i < ntyp; ++i) {
    const int* r = &typed[4 * i];
    int found = 0;
    glotyphashefr_(mesh, r[0], r[1], found, r[2]);
    if (found == 0) {
      kline("  ERROR: RESCAVEDGE: CHANGE TYPE OF EDGE ");
      kprint("  IPOI1 ", ipoi1);
      kprint("  EDGE ", r[0], r[1]);
      ierr = 1;
      return;
    }
  }
}

void am_cavcomps_(int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, int nfree, CavMesh& m,
                  const CavLists& cav, CavWork& w, int& ierro) {
  components(false, debug, ipoi1, nfexc, lfexc, iblsrf, nfree, m, cav, w, ierro);
}

void am_cavcomp_(int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, CavMesh& m, const CavLists& cav,
                 CavWork& w, int& ierro) {
  components(true, debug, ipoi1, nfexc, lfexc, iblsrf, 0, m, cav, w, ierro);
}

void addedge_(int ipoi1, int kind, int icol, int nedg, const int* edges, double angm, CavMesh& m, CavLists& cav,
              CavWork& w, int& irestart, int& ierro, int debug) {
  Cols<const int> fl = w.cfaloc(), fv = w.cfvoloc();
  Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
  Vec1<int> lface(m.lface), lelem(m.lelem), fasup(cav.fasup), elsup(cav.elsup);
  Vec1<const int> lfasu(m.lfasu), coltet(m.coltet);
  const int mk = m.imark;
  int np = 0;
  const int nf0 = cav.nfsup;
  irestart = 0;
  ierro = 0;
  for (int k = 1; k <= nf0; ++k) {
    if (ctype(w, k) != 1) continue;
    double nf[3];
    face_normal(m, fl(1, k), fl(2, k), fl(3, k), nf);
    const bool leans = leans_off_surface(m, fl(1, k), fl(2, k), fl(3, k), nf);
    for (int j = 1; j <= 3; ++j) {
      const int a = fl(kEdge[j - 1][0], k), b = fl(kEdge[j - 1][1], k);
      if (a == ipoi1 || b == ipoi1) continue;
      const int nb = fv(j, k);
      if (nb < 1 && kind != 2 && in_pairs(nedg, edges, a, b)) continue;
      if (nb >= 1 && ctype(w, nb) != 0 && ctype(w, nb) != 2) continue;
      int cls = 0;
      if (max_angle(m, a, b, ipoi1) >= angm) {
        cls = 1;
      } else {
        double nt[3];
        int deg;
        unit_normal(m, a, b, ipoi1, nt, deg);
        if (deg != 0)
          cls = 2;
        else if (leans && nb >= 1)
          // A star triangle that leans off its surface, with the triangle across already in the
          // cavity (growth cannot help there): the new triangle folds when it turns against the
          // stored normals of its surface points rather than against the leaning triangle.
          cls = along_surface(m, a, b, ipoi1, nt) ? 0 : 3;
        else if (const double c = nf[0] * nt[0] + nf[1] * nt[1] + nf[2] * nt[2];
                 c < 0.0 && (c < kSpaceFoldCosine || turn_against_in_metric(m, ipoi1, nf, nt) ||
                             !lies_along_wall(m, a, b, ipoi1, nt)))
          // A triangle thin across a fine direction of the metric on a curved wall takes the tilt
          // of its long edges' sag over its small height: a new triangle whose normal keeps a
          // cosine of kSpaceFoldCosine or more with the star triangle's in space, lies on the same
          // side as it in the unit space of the new point's metric and lies along the wall its
          // surface points' stored normals give shows that tilt, not a fold.
          cls = 3;
      }
      if (debug) {
        kprint(" addedge face ", a, b, ipoi1);
        kprint("addit ", cls);
      }
      if (cls != 0) {
        if (np >= w.caps.pair) {
          ierro = 106;
          return;
        }
        w.pairs[2 * np] = fl(4, k);
        w.pairs[2 * np + 1] = j;
        ++np;
      }
    }
  }
  for (int p = 0; p < np; ++p) {
    const int f = w.pairs[2 * p], j = w.pairs[2 * p + 1];
    const int g = fs(j, f);
    if (g < 1 || lfasu[g] != lfasu[f]) {
      ierro = 40;
      return;
    }
    if (lface[g] == mk) continue;
    if (cav.nfsup + 1 > cav.mfsup) {
      ierro = 106;
      return;
    }
    lface[g] = mk;
    fasup[++cav.nfsup] = g;
    for (int i = 1; i <= 3; ++i) {
      const int h = fs(i, g);
      const int a = bf(kEdge[i - 1][0], g), b = bf(kEdge[i - 1][1], g);
      if (h <= 0 || lface[h] == mk || a == ipoi1 || b == ipoi1) continue;
      if (max_angle(m, a, b, ipoi1) >= angm) {
        if (np >= w.caps.pair) {
          ierro = 108;
          return;
        }
        w.pairs[2 * np] = g;
        w.pairs[2 * np + 1] = i;
        ++np;
      }
    }
  }
  if (np > 0) irestart = 1;
  if (np == 0 || cav.nesup <= 0) return;
  static constexpr int kEd3[6][4] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4},
                                     {1, 4, 2, 3}, {2, 4, 3, 1}, {3, 4, 1, 2}};
  for (int q = nf0 + 1; q <= cav.nfsup; ++q) {
    const int f = fasup[q];
    const int t = bf(4, f);
    if (t < 1) continue;
    const int dom = coltet[t];
    for (int i = 1; i <= 3; ++i) {
      const int h = fs(i, f);
      if (h <= 0 || lfasu[h] != lfasu[f] || lface[h] != mk) continue;
      const int a = bf(kEdge[i - 1][0], f), b = bf(kEdge[i - 1][1], f);
      int le = 0;
      for (int e = 0; e < 6 && le == 0; ++e) {
        const int x = tm(kEd3[e][0], t), y = tm(kEd3[e][1], t);
        if ((x == a && y == b) || (x == b && y == a)) le = e + 1;
      }
      if (le == 0) {
        kprint("  ## ERROR: ADDEDGE: SHELL ", a, b);
        kprint("  NOT FOUND IN TET ", t);
        kprint("  TET ", t, tm(1, t), tm(2, t), tm(3, t), tm(4, t));
        continue;
      }
      int c = tm(kEd3[le - 1][2], t), d = tm(kEd3[le - 1][3], t);
      int ns = 0, f2 = 0, f1 = 0, iopen = 0, ierr = 0;
      shell3nm_(t, tm(kEd3[le - 1][0], t), tm(kEd3[le - 1][1], t), c, d, tm, vs, w.caps.shell, ns,
                Vec1<int>(w.shell.get()), f2, f1, iopen, ierr);
      if (ierr != 0) {
        ierro = 109;
        return;
      }
      if (iopen == 0) {
        kline("  ## WARNING: ADDEDGE: SURFACE PART REMOVED ");
        kprint("  IOPEN ", 0, " SHOULD BE 1");
      }
      for (int s = 1; s <= ns; ++s) {
        const int e = w.shell[s - 1];
        if (icol == 1 && coltet[e] != dom) {
          ierro = 1002;
          return;
        }
        if (lelem[e] != mk) {
          if (cav.nesup + 1 > cav.mesup) {
            cav.nesup = cav.mesup;
            ierro = 110;
            return;
          }
          lelem[e] = mk;
          elsup[++cav.nesup] = e;
        }
      }
    }
  }
}

void extedgtype_(int ipoi1, const CavMesh& m, CavWork& w, int& ierro) {
  Cols<const int> fl = w.cfaloc(), fv = w.cfvoloc();
  int nip = 0;
  w.nridge = w.nridp1 = 0;
  for (int k = 1; k <= w.nfacel; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int nb = fv(j, k);
      if (nb <= k) continue;
      const int c1 = w.icomp[k - 1], c2 = w.icomp[nb - 1];
      if (c1 == c2 || w.typcomp[c1 - 1] != 1 || w.typcomp[c2 - 1] != 1) continue;
      if (w.nridge >= w.caps.ridge) {
        kprint("  ## ERROR: EXTEDGTYP: INCREASE MRIDGE ", w.caps.ridge);
        kline("  RE-COMPILAITON NEEDED ");
        stop();
      }
      int* r = &w.ridge[4 * w.nridge++];
      r[0] = fl(kEdge[j - 1][0], k);
      r[1] = fl(kEdge[j - 1][1], k);
      r[2] = c1 < c2 ? c1 : c2;
      r[3] = c1 < c2 ? c2 : c1;
      if (r[0] != ipoi1 && r[1] != ipoi1) continue;
      ++nip;
      if (w.ridp1.get() == nullptr) continue;
      if (w.nridp1 >= w.caps.ridp1) {
        kprint("  ## ERROR: EXTEDGTYP: INCREASE MRIDP1 ", w.caps.ridp1);
        kline("  RE-COMPILATION NEEDED ");
        stop();
      }
      w.ridp1[w.nridp1++] = w.nridge;
    }
  for (int q = 0; q < w.nfacip; ++q) {
    const int k = w.lfacip[q];
    for (int j = 1; j <= 3; ++j) {
      const int nb = fv(j, k);
      if (!(nb < 1 || ctype(w, nb) == 2)) continue;
      const int a = fl(kEdge[j - 1][0], k), b = fl(kEdge[j - 1][1], k);
      if (a != ipoi1 && b != ipoi1) continue;
      int found = 0, type = 0;
      fnd(m.mesh, a, b, found, type);
      if (found == 0) {
        kline("  ## ERROR: EXTEDGTYPE: EDGE NOT FOUND ");
        kprint("  INSERTING IPOI1  ", ipoi1);
        kprint("  EDGE ", a, b);
        kprint("  BFACEL ", k, fl(1, k), fl(2, k), fl(3, k), fl(4, k));
        debug_cav_(ipoi1, m, w);
        stop();
      }
      if (type != 0 || nip <= 0) continue;
      const int wv = a == ipoi1 ? b : a;
      int line = -1;
      for (int r = 0; r < w.nridge && line < 0; ++r)
        if (w.ridge[4 * r] == wv || w.ridge[4 * r + 1] == wv) line = r;
      if (line < 0) continue;
      const int lo = a < b ? a : b, hi = a < b ? b : a;
      glotyphashefr_(m.mesh, lo, hi, found, 1);
      if (found == 0) {
        kline("  ## ERROR: EXTEDGTYPE: EDGE NOT FOUND ");
        kprint("  INSERTING IPOI1  ", ipoi1);
        kprint("  EDGE ", a, b);
        stop();
      }
      const int* lr = &w.ridge[4 * line];
      int ref = 0, f2 = 0;
      glofndrefefr_(m.mesh, lr[0] < lr[1] ? lr[0] : lr[1], lr[0] < lr[1] ? lr[1] : lr[0], f2, ref);
      glosetrefefr_(m.mesh, lo, hi, f2, ref);
      if (w.ntyp >= w.caps.typed) {
        kprint("  ## ERROR: EXTEDGTYPE: INCREASE mtyped ", w.caps.typed);
        kline("  RE-COMPILATION NEEDED ");
        stop();
      }
      int* r = &w.typed[4 * w.ntyp++];
      r[0] = lo;
      r[1] = hi;
      r[2] = 0;
      r[3] = 0;
    }
  }
  ierro = 0;
}

void remcavedge_(msh* mesh, int nmperm, int nedg, const int* edges, CavWork& w, int& ierro) {
  Cols<const int> fl = w.cfaloc(), fv = w.cfvoloc();
  ierro = 0;
  w.nrem = 0;
  // a failed removal puts back what this routine removed
  auto undo = [&]() {
    int ierr = 0;
    rescavedge_(mesh, 0, w.nrem, w.remed.get(), 0, nullptr, 0, nullptr, ierr);
    if (ierr == 0) w.nrem = 0;
  };
  for (int k = 1; k <= w.nfacel; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int nb = fv(j, k);
      if (nb <= k || ctype(w, k) != 1 || ctype(w, nb) != 1) continue;
      int found = 0, type = 0;
      fnd(mesh, fl(kEdge[j - 1][0], k), fl(kEdge[j - 1][1], k), found, type);
      if (found != 0 && type == 2 && nmperm == 0) {
        kline(" *** info removing non manifold edge ");
        ierro = 89;
        return;
      }
    }
  for (int i = 0; i < nedg; ++i)
    if (!remove_edge(mesh, w, edges[2 * i], edges[2 * i + 1], 93, ierro)) return undo();
  for (int k = 1; k <= w.nfacel; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int nb = fv(j, k);
      if (nb <= k || ctype(w, k) != 1 || ctype(w, nb) != 1) continue;
      if (!remove_edge(mesh, w, fl(kEdge[j - 1][0], k), fl(kEdge[j - 1][1], k), 101, ierro)) return undo();
    }
}

// Asks the memory ahead for the table entries newcavedge_ looks up first: the heads of the chains of
// the new edges inside the new surface part (stage 1) or, those heads read, their first items
// (stage 2). Changes nothing.
static void prefetch_new_edges(const CavMesh& m, const CavWork& w, int stage) {
  const Hash3Table* table = hashefr_table(m.mesh);
  if (table == nullptr) return;
  Cols<const int> fn = w.cfanew(), fo = w.cfvonew();
  for (int i = 1; i <= w.nfnews; ++i) {
    if (w.itype[i - 1] != 1) continue;
    for (int j = 1; j <= 3; ++j) {
      const int h = fo(j, i);
      if (!(i < h && h <= w.nfnews && w.itype[h - 1] == 1)) continue;
      const int a = fn(kEdge[j - 1][0], i), b = fn(kEdge[j - 1][1], i);
      vardoa_prefetchHash3Table(table, a < b ? a : b, a < b ? b : a, stage);
    }
  }
}

void newcavedge_(int ipoi1, CavMesh& m, CavWork& w, int& ierro) {
  Cols<const int> fn = w.cfanew(), fo = w.cfvonew();
  ierro = 0;
  prefetch_new_edges(m, w, 2);
  for (int i = 1; i <= w.nfnews; ++i) {
    if (w.itype[i - 1] != 1) continue;
    for (int j = 1; j <= 3; ++j) {
      const int h = fo(j, i);
      if (!(i < h && h <= w.nfnews && w.itype[h - 1] == 1)) continue;
      const int a = fn(kEdge[j - 1][0], i), b = fn(kEdge[j - 1][1], i);
      int found = 0, type = 0;
      fnd(m.mesh, a, b, found, type);
      if (found != 0) {
        restore(m.mesh, ipoi1, w);
        ierro = 11;
        return;
      }
      const int ta = bptype(m, a), tb = bptype(m, b);
      if (ta >= 0 && tb >= 0 && ta < 2 && tb < 2) {
        if (w.icomp[fn(4, i) - 1] != w.icomp[fn(4, h) - 1]) continue;
        const int r = hash_find(w, a, b);
        int cnt = 0;
        if (r != 0)
          for (int l = w.erec().first(r); l != 0; l = w.frec().next(l))
            if (w.frec().pos(l) <= w.nfnews) ++cnt;
        if (cnt > 2) continue;
      }
      add_edge(m.mesh, w, a < b ? a : b, a < b ? b : a, 0, 0, "  POINT ", a, b);
    }
  }
  if (w.nrem == 0) return;
  Vec1<int> pmark(m.pmark);
  const int mk = m.imark;
  for (int i = 0; i < w.nrem; ++i) {
    const int* r = &w.remed[4 * i];
    if (r[2] == 0) continue;
    pmark[r[0]] = mk;
    pmark[r[1]] = mk;
  }
  for (int i = 0; i < w.nrem; ++i) {
    const int* r = &w.remed[4 * i];
    if (r[2] == 0) continue;
    ++pmark[r[0]];
    ++pmark[r[1]];
  }
  for (int i = 0; i < w.nrem && ierro == 0; ++i) {
    const int* r = &w.remed[4 * i];
    if (r[2] == 0) continue;
    for (int e = 0; e < 2 && ierro == 0; ++e) {
      const int v = r[e];
      if (v == ipoi1 || pmark[v] != mk + 1) continue;
      const int lo = v < ipoi1 ? v : ipoi1, hi = v < ipoi1 ? ipoi1 : v;
      int found = 0, type = 0;
      fnd(m.mesh, lo, hi, found, type);
      if (found != 0) {
        bool retyped = false;
        for (int q = 0; q < w.ntyp && !retyped; ++q)
          retyped = (w.typed[4 * q] == lo && w.typed[4 * q + 1] == hi);
        if (!retyped) {
          ierro = 92;
        }
        continue;
      }
      add_edge(m.mesh, w, lo, hi, r[2], r[3], "  POINTS ", v, ipoi1);
    }
  }
  for (int i = 0; i < w.nrem; ++i) {
    const int* r = &w.remed[4 * i];
    if (r[2] == 0) continue;
    pmark[r[0]] = mk;
    pmark[r[1]] = mk;
  }
  if (ierro != 0) restore(m.mesh, ipoi1, w);
}

void cavtopo_(int ipoi1, int nesup, int nfnew, Cols<const int> fanew, Cols<int> fvonew, const int* itfnew, CavWork& w,
              int& ierro) {
  Cols<const int> fn = fanew;
  Cols<int> fo = fvonew;
  const int n = nfnew;
  for (int k = 1; k <= n; ++k) fo(1, k) = fo(2, k) = fo(3, k) = 0;
  hash_init(w, n);
  ierro = 0;
  for (int k = 1; k <= n; ++k)
    for (int j = 1; j <= 3; ++j) {
      int ierr = 0;
      hash_add(w, fn(kEdge[j - 1][0], k), fn(kEdge[j - 1][1], k), k, j, itfnew[k - 1], ierr);
      if (ierr != 0) {
        ierro = 102;
        return;
      }
    }
  const bool vol = nesup > 0;
  for (int r = 1; r <= w.nrec; ++r) {
    if (vol && w.erec().nplain(r) > 2) {
      ierro = 10;
      return;
    }
  }
  auto link = [&](int l1, int l2) {
    const int f1 = w.frec().pos(l1), e1 = w.frec().edge(l1);
    const int f2 = w.frec().pos(l2), e2 = w.frec().edge(l2);
    fo(e1, f1) = f2;
    fo(e2, f2) = f1;
  };
  for (int r = 1; r <= w.nrec; ++r) {
    const EdgeRecs e = w.erec();
    const int l1 = e.first(r);
    if (e.nfaces(r) == 1) {
      if (vol && e.a(r) != ipoi1 && e.b(r) != ipoi1) {
        ierro = 91;
        return;
      }
    } else if (e.nfaces(r) == 2) {
      link(l1, w.frec().next(l1));
    } else {
      int z[2] = {0, 0}, nz = 0, fz[2] = {0, 0}, nfz = 0;
      for (int l = l1; l != 0; l = w.frec().next(l)) {
        if (itfnew[w.frec().pos(l) - 1] == 0) {
          if (nz < 2) z[nz] = l;
          ++nz;
        } else {
          if (nfz < 2) fz[nfz] = l;
          ++nfz;
        }
      }
      if (e.nplain(r) == 2) link(z[0], z[1]);
      if (nfz >= 2) link(fz[0], fz[1]);
    }
  }
  if (vol)
    for (int k = 1; k <= n; ++k) {
      if (itfnew[k - 1] != 0) continue;
      if (fo(1, k) == 0 || fo(2, k) == 0 || fo(3, k) == 0) {
        kline("  ## ERROR: CAVTOPO: OPENED CAVITY NOT DETECTED ");
        kprint(" FACE ", fn(1, k), fn(2, k), fn(3, k));
        kprint(" VOIS ", fo(1, k), fo(2, k), fo(3, k));
        ierro = 10;
        return;
      }
    }
  for (int r = 1; r <= w.nrec; ++r) {
    const EdgeRecs er = w.erec();
    if (er.nfaces(r) < 2 || er.nfaces(r) == er.nplain(r)) continue;
    int no = 0;
    for (int l = er.first(r); l != 0; l = w.frec().next(l)) {
      const int f = w.frec().pos(l), e = w.frec().edge(l);
      const int v = fn(e, f);
      for (int q = 0; q < no; ++q)
        if (w.lver[q] == v) {
          ierro = 93;
          return;
        }
      if (no >= w.caps.ver) {  // more faces on one edge than the check holds
        ierro = 102;
        return;
      }
      w.lfer[no] = f;
      w.lver[no++] = v;
    }
  }
}

void chkcavconn_(int n, Cols<const int> fvonew, const int* itype, int* marks, int mstack, int* stack, int& ierro) {
  Cols<const int> fo = fvonew;
  ierro = 0;
  int start = 0;
  for (int k = 1; k <= n; ++k) {
    marks[k - 1] = 0;
    if (itype[k - 1] == 1) start = k;
  }
  if (start == 0) return;
  int sp = 0;
  stack[sp++] = start;
  marks[start - 1] = 1;
  while (sp > 0) {
    const int f = stack[--sp];
    for (int j = 1; j <= 3; ++j) {
      const int g = fo(j, f);
      if (g < 1 || g > n || marks[g - 1] != 0) continue;
      if (sp >= mstack) {
        kprint("  ## ERROR: CHLCAVCONN: INCREASE MSTACK ", mstack);
        kline("  RE-COMPILATION NEEDED ");
        stop();
      }
      marks[g - 1] = 1;
      stack[sp++] = g;
    }
  }
  for (int k = 1; k <= n; ++k)
    if (itype[k - 1] == 1 && marks[k - 1] == 0) {
      ierro = 14;
      return;
    }
}

void cavrempts_(int ipoi1, CavMesh& m, int nfnew, Cols<const int> fanew, const CavLists& cav, int& nb, int& ni,
                int& nc, int& nl, int& ierro) {
  Cols<const int> bf = m.tris(), tm = m.tets();
  Vec1<int> pmark(m.pmark);
  Vec1<const int> elsup(cav.elsup), fasup(cav.fasup);
  const int mk = m.imark, kept = mk + 1;
  const int ibou1 = m.lpoib[ipoi1 - 1];
  const int kind = ibou1 > 0 ? bptype(m, ipoi1) : 0;
  ierro = 0;
  nb = ni = nc = nl = 0;
  for (int k = 1; k <= nfnew; ++k)
    for (int i = 1; i <= 3; ++i) pmark[fanew(i, k)] = kept;
  bool bad = false;
  auto count = [&](int v) {
    if (v == ipoi1 || pmark[v] == kept) return;
    pmark[v] = kept;
    if (poiflag(m, v) != 0) ++nc;
    const int t = bptype(m, v);
    if (t < 0) {
      ++ni;
      return;
    }
    ++nb;
    if (t < 1 || (t == 1 && kind == 2)) bad = true;
    if (t == 1) ++nl;
  };
  for (int i = 1; i <= cav.nesup && !bad; ++i)
    for (int j = 1; j <= 4; ++j) count(tm(j, elsup[i]));
  for (int i = 1; i <= cav.nfsup && !bad; ++i)
    for (int j = 1; j <= 3; ++j) count(bf(j, fasup[i]));
  // every mark raised here goes back to the current value
  for (int k = 1; k <= nfnew; ++k)
    for (int i = 1; i <= 3; ++i) pmark[fanew(i, k)] = mk;
  for (int i = 1; i <= cav.nesup; ++i)
    for (int j = 1; j <= 4; ++j)
      if (pmark[tm(j, elsup[i])] == kept) pmark[tm(j, elsup[i])] = mk;
  for (int i = 1; i <= cav.nfsup; ++i)
    for (int j = 1; j <= 3; ++j)
      if (pmark[bf(j, fasup[i])] == kept) pmark[bf(j, fasup[i])] = mk;
  if (bad) {
    nb = ni = 0;
    ierro = 12;
  }
}

namespace {

// cavqltyvol_, with the measures of the tetrahedra kept in `keep` when it is given.
void vol_quality(int ipoi1, const CavMesh& m, int nfnew, Cols<const int> fanew, const int* itype, double qemax,
                 double* rinfo, double& worst, int& ierro, CavWork* keep) {
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  ierro = 0;
  worst = 0.0;
  for (int k = 1; k <= nfnew; ++k) {
    if (itype[k - 1] == 1) continue;
    if (fanew(1, k) == ipoi1 || fanew(2, k) == ipoi1 || fanew(3, k) == ipoi1) continue;
    double v = 0.0, q = 0.0, h = 0.0;
    const ApexMeasures* given = keep != nullptr ? keep->given : nullptr;
    if (const double* r = given != nullptr ? given->find(fanew(1, k), fanew(3, k), fanew(2, k)) : nullptr) {
      v = r[0], q = r[1], h = r[2];
    } else {
      int flag;
      qualtet0_(fanew(1, k), fanew(3, k), fanew(2, k), ipoi1, xyz, met, v, q, h, flag, 1, -1.0);
    }
    worst = std::fmax(worst, q);
    if (keep != nullptr && keep->kept_tet.get() != nullptr && keep->nkept < keep->caps.loc) {
      const int n = keep->nkept++;
      int* t = &keep->kept_tet[4 * std::size_t(n)];
      t[0] = fanew(1, k), t[1] = fanew(3, k), t[2] = fanew(2, k), t[3] = ipoi1;
      double* r = &keep->kept_meas[3 * std::size_t(n)];
      r[0] = v, r[1] = q, r[2] = h;
    }
  }
  if (worst > qemax) {
    rinfo[2] = worst;
    ierro = 31;
  }
}

}  // namespace

void cavqltyvol_(int ipoi1, const CavMesh& m, int nfnew, Cols<const int> fanew, const int* itype, double qemax,
                 double* rinfo, double& worst, int& ierro) {
  vol_quality(ipoi1, m, nfnew, fanew, itype, qemax, rinfo, worst, ierro, nullptr);
}

void cavqltysrf_(const CavMesh& m, int nfnew, Cols<const int> fanew, const int* itype, double qfmax, double* rinfo,
                 double& worst, int& ierro) {
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  ierro = 0;
  worst = 0.0;
  for (int k = 1; k <= nfnew; ++k) {
    if (itype[k - 1] != 1) continue;
    double area, q;
    qualfa0_(fanew(1, k), fanew(2, k), fanew(3, k), xyz, met, area, q, 1);
    worst = std::fmax(worst, q);
  }
  if (worst > qfmax) {
    rinfo[1] = worst;
    ierro = 30;
  }
}

// The stages of step 2 up to its debug exit; debug may be switched on by the component walk.
static void surface_step(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc,
                         int nmperm, int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w,
                         int& irestart, int* iinfo, double* rinfo, int& ierro, int& ifull, int& debug) {
  ierro = 0;
  ifull = 0;
  irestart = 0;
  w.nfacel = w.nfnew = w.nfnews = w.nfacip = 0;
  w.nrem = w.ntyp = w.nadd = w.nridge = 0;
  w.ncomp = 0;
  const int ibou1 = m.lpoib[ipoi1 - 1];
  const int kind = ibou1 > 0 ? bptype(m, ipoi1) : 1;
  int nfree = 0;
  const double htar2 = at(insropt, InsRopt::htar2), angm = at(insropt, InsRopt::angm),
               dotm = at(insropt, InsRopt::dotm), qfmax = at(insropt, InsRopt::qfmax),
               qemax = at(insropt, InsRopt::qemax), geoapp = at(insropt, InsRopt::geoapp);
  Cols<int> fl = w.cfaloc(), fv = w.cfvoloc();
  Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
  Vec1<int> lface(m.lface), lelem(m.lelem), pmark(m.pmark), fasup(cav.fasup), elsup(cav.elsup);
  Vec1<const int> lfasu(m.lfasu);
  const int mk = m.imark;

  // Local surface.
  if (cav.nfsup > w.caps.loc) {
    ierro = 115;
    return;
  }
  for (int k = 1; k <= cav.nfsup; ++k) {
    const int f = fasup[k];
    for (int i = 1; i <= 3; ++i) {
      fl(i, k) = bf(i, f);
      if (bf(i, f) == ipoi1) w.lfacip[w.nfacip++] = k;
    }
    fl(4, k) = f;
    w.refloc[k - 1] = lfasu[f];
    w.icomp[k - 1] = 0;
    lface[f] = -k;
  }
  for (int k = 1; k <= cav.nfsup; ++k) {
    const int f = fasup[k];
    for (int j = 1; j <= 3; ++j) {
      const int g = fs(j, f);
      fv(j, k) = g < 1 ? 0 : lface[g] < 0 ? -lface[g] : -g;
    }
  }
  for (int k = 1; k <= cav.nfsup; ++k) lface[fasup[k]] = mk;
  w.nfacel = cav.nfsup;
  if (debug) {
    kprint(" local initial cavity for ipoi1 = ", ipoi1);
    if (!gmfwrtmshsurfref2_("locsurf0.meshb", m.ndimn, m.npoin, w.nfacel, m.xyz(),
                            Cols<const int>(w.faloc.get(), w.nnode), Vec1<const int>(w.refloc.get()), ipoi1))
      gmf_debug_unwritten("locsurf0.meshb");
    kline(" **** initial face in cavity ");
    for (int k = 1; k <= cav.nfsup; ++k) {
      const int f = fasup[k];
      kprint(f, bf(1, f), bf(2, f), bf(3, f), lfasu[f], fs(1, f), fs(2, f), fs(3, f), fs(4, f));
    }
    kline(" **** initial local-face in cavity ");
    for (int k = 1; k <= w.nfacel; ++k)
      kprint(" bfacel ", k, fl(1, k), fl(2, k), fl(3, k), fl(4, k), w.refloc[k - 1], fv(1, k), fv(2, k), fv(3, k));
  }

  // Free faces and components.
  const bool srf = w.rules.surface_only;
  nfree = at(insiopt, InsIopt::iblkfa) == 0 ? cav.nfsup : nfsup0;
  am_cavcomps_(debug, ipoi1, nfexc, lfexc, at(insiopt, InsIopt::iblsrf), nfree, m, cav, w, ierro);
  if (ierro != 0) return;
  for (int k = nfree + 1; k <= w.nfacel; ++k)
    if (ctype(w, k) == 0) {
      ierro = 53;
      return;
    }
  nfree = cav.nfsup;

  // Growth.
  if (!srf) {
    const int nfs_before = cav.nfsup;
    addedge_(ipoi1, kind, at(insiopt, InsIopt::icol), nedg, edges, angm, m, cav, w, irestart, ierro, debug);
    if (debug) kprint(" adpsurf2: addedge: ierro,restart ", ierro, irestart);
    if (ierro != 0) return;
    if (irestart == 1) {
      if (cav.nfsup == nfs_before) ierro = 2;
      return;
    }
  }

  // Faces of the surface part.
  const int nelem = m.nelem;
  for (int k = 1; k <= w.nfacel; ++k) {
    const int f = fl(4, k);
    const int t1 = bf(4, f), t2 = fs(4, f);
    const bool m1 = t1 >= 1 && lelem[t1] == mk, m2 = t2 >= 1 && lelem[t2] == mk;
    const int ct = t2 == 0 ? t1 : (m1 && m2) ? 0 : m1 ? t1 : t2;
    const int typ = ctype(w, k);
    const int P = fl(1, k), Q = fl(2, k), R = fl(3, k);
    const bool hasip = P == ipoi1 || Q == ipoi1 || R == ipoi1;
    auto orient_ok = [&](int code) -> bool {
      double v, h2;
      int flag;
      if (ct == t1 && ct != 0) {
        voltest(m, P, R, Q, ipoi1, htar2, v, flag, h2);
      } else if (ct == t2 && ct != 0) {
        voltest(m, P, Q, R, ipoi1, htar2, v, flag, h2);
      } else if (ct == t1) {  // no tetrahedron at all on this side
        voltest(m, P, R, Q, ipoi1, htar2, v, flag, h2);
      } else {
        kprint("  ## ERROR: AM_GENINS: INTERNAL ERROR ", ipoi1, ibou1);
        ierro = 82;
        return false;
      }
      // a kept boundary triangle in the plane of the point (code 5) makes a flat tetrahedron
      if (code == 5 && v > 0.0 && flag == 0 && flat_over_kept(m, P, Q, R, v)) flag = 1;
      if (!(v > 0.0) || flag != 0) {
        ierro = code;
        if (code == 9) rinfo[0] = h2;
        return false;
      }
      return true;
    };
    if (typ == 1) {
      for (int j = 1; j <= 3; ++j) {
        const int a = fl(kEdge[j - 1][0], k), b = fl(kEdge[j - 1][1], k);
        if (a == ipoi1 || b == ipoi1) continue;
        const int nb = fv(j, k);
        if (nb >= 1 && ctype(w, nb) == 1) continue;
        if (nb < 1 && kind != 2 && in_pairs(nedg, edges, a, b)) continue;
        if (fl(j, k) == ipoi1) {
          if (!new_face(w, P, Q, R, k, t1, 2, (t1 >= 1 && t2 >= 1 && m1 && m2) ? 1 : 0, ierro)) return;
          if (w.ncomp >= w.caps.comp) {
            ierro = 116;
            return;
          }
          const int c = ++w.ncomp;
          w.typcomp[c - 1] = 2;
          w.germ[c - 1] = k;
          w.ipcomp[c - 1] = 0;
          w.icomp[k - 1] = c;
          break;
        }
        int itf = 0;
        if (t1 >= 1 && t2 >= 1) {
          if (m1 && m2)
            itf = 1;
          else {
            ierro = 94;
            return;
          }
        }
        if (!new_face(w, a, b, ipoi1, k, t1, 1, itf, ierro)) return;
      }
    } else if (typ == 2) {
      int itf = 0;
      if (ct == 0 && nelem > 0) {
        itf = 1;
        if (!hasip) {
          ierro = 90;
          return;
        }
      }
      if (!new_face(w, P, Q, R, k, t1, 2, itf, ierro)) return;
      if (!hasip) {
        if (!orient_ok(5)) return;
      } else if (!srf) {
        ierro = kept_through_code(m, P, Q, R, angm, dotm, debug);
        if (ierro != 0) return;
      }
    } else {
      if (!new_face(w, P, Q, R, k, t1, 0, 0, ierro)) return;
      if (ct == 0 && nelem > 0) {
        ierro = 80;
        return;
      }
      if (!orient_ok(9)) return;
    }
  }

  if (debug) {
    kline(" **** initial face in cavity ");
    for (int k = 1; k <= w.nfacel; ++k) {
      const int f = fl(4, k);
      kprint(f, bf(1, f), bf(2, f), bf(3, f), " icomp = ", w.icomp[k - 1], " type ", ctype(w, k));
      if (bf(4, f) >= 1 && fs(4, f) >= 1) kprint(" tmarks = ", lelem[bf(4, f)], lelem[fs(4, f)]);
    }
  }

  // Triangle quality.
  if (qfmax > 0.0) {
    double worst = 0.0;
    cavqltysrf_(m, w.nfnew, w.cfanew(), w.itype.get(), qfmax, rinfo, worst, ierro);
    if (ierro != 0) return;
  }

  // Faces of the volume cavity.
  w.nfnews = w.nfnew;
  for (int i = 1; i <= cav.nesup; ++i) {
    const int t = elsup[i];
    if (tm(1, t) <= 0) continue;
    for (int j = 1; j <= 4; ++j) {
      const int e = vs(j, t);
      if (e <= 0 || lelem[e] == mk) continue;
      const int* f = kTetFaceOutward[j - 1];
      if (!new_face(w, tm(f[0], t), tm(f[1], t), tm(f[2], t), -t, -e, 0, 0, ierro))
        return;
    }
  }

  // Tetrahedron quality.
  if (qemax > 0.0) {
    double worst = 0.0;
    vol_quality(ipoi1, m, w.nfnew, w.cfanew(), w.itype.get(), qemax, rinfo, worst, ierro, &w);
    if (ierro != 0) return;
  }

  // Capacities.
  if (w.nfnew == 0 && nelem > 0) {
    ierro = 101;
    return;
  }
  if (nelem > 0 && nelem + w.nfnew > m.melem) {
    kprint("  ## ERROR: INSCAVITY: INCREASE MELEM ", m.melem);
    if (srf) kprint("  POINT ", ipoi1, "  NEEDED ", nelem + w.nfnew);
    iinfo[4] = w.nfnew;
    iinfo[5] = 0;
    ifull = 1;
    ierro = 1;
    return;
  }
  int ntri = 0;
  for (int k = 1; k <= w.nfnews; ++k) ntri += w.itype[k - 1] == 1 ? 1 : 0;
  if (m.nface + ntri > m.mface) {
    kprint("  ## ERROR: INSCAVITY: INCREASE MFACE ", m.mface);
    if (srf) kprint("  POINT ", ipoi1, "  NEEDED ", m.nface + ntri);
    iinfo[5] = ntri;
    iinfo[4] = 0;
    ifull = 1;
    ierro = 1;
    return;
  }

  // Geometric approximation.
  if (geoapp > 0.0 && ibou1 > 0) {
    ierro = kept_geoapp_code(m, geoapp, w.nfnews, w.cfanew(), w.itype.get());
    if (ierro != 0) return;
  }

  // Removed points.
  {
    int nb = 0, ni = 0, nc = 0, nl = 0;
    cavrempts_(ipoi1, m, w.nfnew, w.cfanew(), cav, nb, ni, nc, nl, ierro);
    iinfo[0] = nb;
    iinfo[1] = ni;
    iinfo[6] = nc;
    if (ierro != 0) return;
    const int norempts = at(insiopt, InsIopt::norempts);
    if (norempts == 1 && nb + ni > 0) {
      ierro = 36;
      return;
    }
    if (norempts >= 2 && (nb >= norempts || ni >= norempts)) {
      ierro = 37;
      return;
    }
    if (at(insiopt, InsIopt::noremconspts) == 1 && nc > 0) {
      ierro = 38;
      return;
    }
    if ((at(insiopt, InsIopt::isrfonly) == 1 || at(insiopt, InsIopt::noremline) == 1) && nl > 0) {
      ierro = 39;
      return;
    }
    if (debug) kprint("  cavtopo : nfnew ", w.nfnew, " nfnews ", w.nfnews);
  }

  // Topology and connectivity of the new faces.
  cavtopo_(ipoi1, cav.nesup, w.nfnew, w.cfanew(), w.cfvonew(), w.itfnew.get(), w, ierro);
  if (ierro != 0) return;
  prefetch_new_edges(m, w, 1);
  if (nmperm == 0) {
    chkcavconn_(w.nfnews, w.cfvonew(), w.itype.get(), w.marks.get(), w.caps.stack, w.stack.get(), ierro);
    if (ierro != 0) return;
  }

  // The global edge table.
  if (w.nfacip > 0) extedgtype_(ipoi1, m, w, ierro);
  if (srf && ierro != 0) return;  // the edge removal would clear the typing's code
  remcavedge_(m.mesh, nmperm, nedg, edges, w, ierro);
  if (ierro != 0) {
    restore(m.mesh, ipoi1, w);
    return;
  }
  newcavedge_(ipoi1, m, w, ierro);
  if (ierro != 0) {
    restore(m.mesh, ipoi1, w);
    return;
  }
}

void adpsurf2_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
               int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
               int* iinfo, double* rinfo, int& ierro, int& ifull) {
  int debug = at(insiopt, InsIopt::debug) == 1 ? 1 : 0;
  w.nkept = 0;
  surface_step(insiopt, insropt, ipoi1, nfexc, lfexc, nmperm, nedg, edges, nfsup0, m, cav, w, irestart, iinfo, rinfo,
               ierro, ifull, debug);
  if (debug) {
    Cols<const int> fn = w.cfanew(), fo = w.cfvonew();
    for (int c = 1; c <= w.ncomp; ++c)
      kprint(" connex component", c, " type ", w.typcomp[c - 1], " germ ", w.germ[c - 1]);
    kprint(" adpsurf2: ierro ", ierro, ipoi1);
    kprint(" nfacel ", w.nfacel, " nesup ", cav.nesup);
    kprint(" nfnew  ", w.nfnew, " surface ", w.nfnews);
    write_local_surface(m, w, "locsurf.meshb", "locsurf.new.meshb", ipoi1);
    auto list = [](const char* label, int n, const int* r) {
      for (int i = 0; i < n; ++i) kprint(label, r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]);
    };
    list("  REMOVE EDGE      ", w.nrem, w.remed.get());
    list("  TYP EDGE CHANGED ", w.ntyp, w.typed.get());
    list("  NEW EDGE ADDED   ", w.nadd, w.added.get());
    list(" LINE ", w.nridge, w.ridge.get());
    for (int k = 1; k <= w.nfnew; ++k)
      kprint(k, fn(1, k), fn(2, k), fn(3, k), fn(4, k), w.itype[k - 1], w.itfnew[k - 1], fo(1, k), fo(2, k), fo(3, k),
             fo(4, k));
    bystep_();
  }
}

void adpsurf2s_(int ipoin, double htar2, double qfmax, double qemax, int iblsrf, int nfsup0, CavMesh& m,
                CavLists& cav, CavWork& w, int* iinfo, double* rinfo, int& ierro, int& ifull) {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(0, iopt, ropt);
  inssethtar2_(0, iopt, ropt, htar2);
  inssetqfmax_(0, iopt, ropt, qfmax);
  inssetqemax_(0, iopt, ropt, qemax);
  inssetgeoapp_(0, iopt, ropt, 0.0);
  inssetiblsrf_(0, iopt, ropt, iblsrf);
  inssetiblkfa_(0, iopt, ropt, 1);
  inssetnorempts_(0, iopt, ropt, 0);
  inssetnoremconspts_(0, iopt, ropt, 0);
  inssetisrfonly_(0, iopt, ropt, 0);
  inssetnoremline_(0, iopt, ropt, 0);
  inssetdebug_(0, iopt, ropt, 0);
  const bool was = w.rules.surface_only;
  w.rules.surface_only = true;
  w.nkept = 0;
  int irestart = 0, debug = 0;
  surface_step(iopt, ropt, ipoin, 0, nullptr, 0, 0, nullptr, nfsup0, m, cav, w, irestart, iinfo, rinfo, ierro, ifull,
               debug);
  w.rules.surface_only = was;
}
