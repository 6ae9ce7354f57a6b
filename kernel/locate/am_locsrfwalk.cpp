/*
 * Finds the triangle of a background surface nearest to a point, starting from a germ triangle.
 * Apart from am_surloc01_, which runs its own stack search, the searches use a Walk under
 * different WalkKind switches: the germ is checked, pass() measures candidates around a vertex or
 * triangle, walk() moves across sides and round vertices while the distance drops, and copy_out()
 * hands over the best. The remaining functions pick a better germ or the next face of a path. The
 * stamp array and its counter are shared with the ball builders, so the order in which stamps are
 * taken matters.
 */
#include "kernel/locate/am_locsrfwalk.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kEarlyStopDist = 1e-10;
// A point whose distance to a side is at most this share of the side's length lies on the side
// (round-off of the foot and of the local coordinates, some 1e-15 of the side).
constexpr double kOnSideShare = 1e-12;


// Stored reads rface; Computed derives the normal from the vertex positions, at the cost of a
// cross product and a root per triangle.
enum class NormalSource { Stored, Computed };
enum class Candidates { Ball, Neighbourhood };

// The switches that tell the walks apart. The constants below and older_kind fill the leading
// fields by position, so a field inserted among them shifts the values after it; new ones belong
// at the end, with a default that keeps the present walks as they are.
struct WalkKind {
  NormalSource nsrc;
  bool normal_test;     // candidate sets test the point's normal
  bool zero_normal_off; // a zero point normal switches the test off (else dot > 0 strictly)
  double dotmin;        // threshold of the test
  bool early_stop;      // stop in a candidate pass at icase 0 or a distance below 1e-10
  Candidates cands;
  bool side_ref_test;   // a side step onto another reference fails
  const char* wrong_germ;
  const char* ball_fails;
  bool side_normal_test = false;   // a side step also tests the neighbour's normal
  bool retry_by_distance = false;  // the retries take the germ's other vertices nearest first
  bool face_traces = false;        // the debug traces name each candidate as " testing face "
  bool border_ok = false;          // a point on a side towards another reference is on its surface
};

// A line or corner point lies on the border of its surface: its foot on the surface is on a side
// towards another one, found with round-off on the far side of it. The walk ends there with success
// rather than with the flag of a point beyond the border.
constexpr WalkKind kWalk0{NormalSource::Stored, true, true, 0.1, false, Candidates::Ball, true,
                          "  ## ERROR: AM_SURLOC1: WRONG INITIAL SURFACE ",
                          "  ## ERROR:  AM_SURLOC1: BALLFRI FAILS ", false, false, false, true};
// A zero point normal does not lift the test here: its dot products are 0, none exceeds the
// threshold 0, and the walk ends with ierro 1.
constexpr WalkKind kWalk1{NormalSource::Computed, true, false, 0.0, true, Candidates::Ball, true,
                          "  ## ERROR: AM_SURLOC1: WRONG INITIAL SURFACE ",
                          "  ## ERROR:  AM_SURLOC1: BALLFRI FAILS "};
constexpr WalkKind kWalk1q0{NormalSource::Computed, true, false, 0.0, true, Candidates::Neighbourhood, true,
                            "  ## ERROR: AM_SURLOC1: WRONG INITIAL SURFACE ",
                            "  ## ERROR:  AM_SURLOC1: BALLFRI FAILS "};
// References still filter the candidate sets, but a side step may cross onto another reference.
// The threshold is idle because normal_test is off.
constexpr WalkKind kWalkPlain{NormalSource::Stored, false, true, -1.0, true, Candidates::Ball, false,
                              "  ## ERROR: AM_SURLOC: WRONG INITIAL SURFACE ",
                              "  ## ERROR:  AM_SURLOC: BALLFR FAILS "};

// The measurement of one triangle. f = 0 means nothing was found. icase tells where the foot lies:
// 0 inside, 1 to 3 on that vertex, 11 to 13 on side icase - 10.
struct Found {
  int f = 0;
  double d = kDistUnset;
  double bary[3] = {0, 0, 0};
  double copro[3] = {0, 0, 0};
  int icase = 0;
};

// The state of one walk.
class Walk {
 public:
  Walk(const LocSurface& s, const WalkKind& k, StampCounter& counter, Vec1<int> stamp, const double* coop,
       const double* normal, int iref, int idebug)
      : s_(s), k_(k), counter_(counter), stamp_(stamp), coop_(coop), normal_(normal), iref_(iref),
        idebug_(idebug) {
    dotmin_ = k.dotmin;
    // A zero normal gives dot products of 0, which a threshold of 0.1 would refuse throughout;
    // lowered to -1, the threshold lets them pass.
    if (k.normal_test && k.zero_normal_off && normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 0.0)
      dotmin_ = -1.0;
  }

  Found best;
  bool accepted = false;  // a candidate pass accepted something
  bool stopped = false;   // a candidate pass stopped early
  int nvoi_status = 0;

  void face_normal(int f, double* n) const {
    if (k_.nsrc == NormalSource::Stored) {
      for (int i = 0; i < 3; ++i) n[i] = s_.rface(i + 1, f);
    } else {
      surfwalk_face_normal(s_.coord, s_.faces.col(f), n);
    }
  }

  // Measures triangle f into c.
  void measure(int f, Found& c) const {
    double n[3];
    face_normal(f, n);
    int ans = 0;
    c.f = f;
    c.icase = 0;
    c.bary[0] = c.bary[1] = c.bary[2] = 0.0;
    for (int i = 0; i < 3; ++i) c.copro[i] = coop_[i];
    isinface2loc_(3, s_.npoin, s_.coord.data(), s_.faces.col(f), n, coop_, c.d, c.bary, c.copro, ans, c.icase);
    if (idebug_ == 1) kprint(" dist ", c.d, "icase ", c.icase, "ans ", ans);
  }

  // Collects the candidates around `centre` from `start` (a ball) or around `start` (a
  // neighbourhood) and measures them. Returns false when the ball cannot be built.
  bool pass(int centre, int start) {
    int list[kSurlocBallCap], aux[kSurlocBallCap];
    int n = 0, ierr = 0;
    // accepted speaks of this pass alone, whereas best runs on through all passes of the walk; a
    // pass therefore accepts a triangle only if it beats what earlier passes found.
    accepted = false;
    if (k_.cands == Candidates::Ball) {
      ballfr_(s_.faces, s_.fsufa, stamp_, counter_, centre, start, kSurlocBallCap, n, Vec1<int>(list),
              Vec1<int>(aux), ierr);
      if (ierr != 0) {
        kprint(k_.ball_fails, centre);
        return false;
      }
    } else {
      // This set grows from the triangle, so centre plays no part in it, and a non-zero status is
      // kept for the caller instead of failing the pass.
      ballnvoi_(s_.faces, s_.fsufa, stamp_, counter_, start, kSurlocNvoiLevel, kSurlocBallCap, n,
                Vec1<int>(list), Vec1<int>(aux), ierr);
      nvoi_status = ierr;
    }
    if (idebug_ == 1) kprint(" starting point is ", centre, start, " nfsup ", n);
    for (int j = 0; j < n; ++j) {
      const int f = list[j];
      if (s_.faces(1, f) <= 0) continue;
      if (iref_ >= 1 && s_.lfasu[f] != iref_) continue;
      if (k_.normal_test) {
        double fn[3];
        face_normal(f, fn);
        const double dot = dot3(normal_, fn);
        if (idebug_ == 1) {
          if (k_.face_traces)
            kprint(" testing face ", f, " dot ", dot);
          else
            kprint(" candidate ", f, " iref ", iref_, " lfasu ", s_.lfasu[f], " dot ", dot);
        }
        // The negated form also refuses a NaN product.
        if (!(dot > dotmin_)) continue;
      }
      Found c;
      measure(f, c);
      if (c.d < best.d) {
        best = c;
        accepted = true;
        // The rest of the list stays unmeasured: the first improving triangle that holds the foot
        // inside ends the whole walk, without comparison with later ones.
        if (k_.early_stop && (c.icase == 0 || c.d < kEarlyStopDist)) {
          stopped = true;
          return true;
        }
      }
    }
    return true;
  }

  // True when the point lies on side `side` of the measured triangle c, to round-off.
  bool on_side(const Found& c, int side) const {
    const int* t = s_.faces.col(c.f);
    const double* a = s_.coord.col(t[kTriEdge[side - 1][0] - 1]);
    const double* b = s_.coord.col(t[kTriEdge[side - 1][1] - 1]);
    const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // The foot lies on this side, so c.d is the distance to the side, and the bound scales with
    // its length: a side of length 2 allows 2e-12.
    return c.d <= kOnSideShare * std::sqrt(dot3(e, e));
  }

  // True when the ball of `v` around `start` holds a triangle of reference iref.
  bool ball_has_ref(int v, int start) {
    int list[kSurlocBallCap], aux[kSurlocBallCap];
    int n = 0, ierr = 0;
    ballfr_(s_.faces, s_.fsufa, stamp_, counter_, v, start, kSurlocBallCap, n, Vec1<int>(list), Vec1<int>(aux),
            ierr);
    if (ierr != 0) return false;
    for (int j = 0; j < n; ++j)
      if (s_.lfasu[list[j]] == iref_) return true;
    return false;
  }

  // Walk from the best triangle after the first pass; `curv` is the vertex whose ball (or the
  // neighbourhood's first vertex) gave the current candidates. Writes ierro.
  void walk(int curv, int& ierro) {
    // A step that goes on has either lowered the best distance or moved to the candidates of
    // another vertex, and if these bring nothing nearer the next round ends the walk. The bound is
    // a backstop: one step per triangle with a little room.
    const long long bound = (long long)s_.nface + 2;
    for (long long step = 0;; ++step) {
      if (stopped) return;  // early stop of a candidate pass: ierro as it stands
      if (step > bound) {
        kprint("  ## ERROR: AM_SURLOC: TOO MANY STEPS ", step);
        ierro = 1;
        return;
      }
      const int ic = best.icase;
      if (ic == 0) {
        ierro = 0;
        return;
      }
      if (ic >= 11 && ic <= 13) {
        const int g = s_.fsufa(ic - 10, best.f);
        // Case 12 is a foot on side 2, so g is the neighbour there. An open edge or a dead
        // neighbour ends the walk on the best triangle, and for the ball walks ierro is then still
        // 0.
        if (g < 1 || g > s_.nface || s_.faces(1, g) <= 0) return;  // no neighbour: ierro as it stands
        if (k_.side_ref_test && iref_ >= 1 && s_.lfasu[g] != iref_) {
          // Success here needs border_ok and a point on the side itself; a point that lies beyond
          // the border gets 1, with the best triangle still reported.
          ierro = k_.border_ok && on_side(best, ic - 10) ? 0 : 1;
          return;
        }
        if (k_.side_normal_test) {
          double fn[3];
          face_normal(g, fn);
          // A neighbour that fails the normal test is no failure of the walk: the foot on the
          // present side is the answer.
          if (!(dot3(normal_, fn) > dotmin_)) {
            ierro = 0;
            return;
          }
        }
        Found c;
        measure(g, c);
        // No gain across the side, so the present triangle is a local minimum. Equal distances
        // stop here too, which keeps two triangles sharing the foot from passing the walk back and
        // forth.
        if (!(c.d < best.d)) {
          ierro = 0;
          return;
        }
        best = c;
        if (c.icase == 0) {
          ierro = 0;
          return;
        }
        continue;
      }
      if (ic >= 1 && ic <= 3) {
        const int v = s_.faces(ic, best.f);
        // The candidates gathered for this vertex were measured already, and searching them again
        // could bring nothing nearer, so the walk ends.
        if (v == curv) {
          ierro = 0;
          return;
        }
        curv = v;
        if (!pass(v, best.f)) {
          ierro = 1;
          return;
        }
        if (k_.cands == Candidates::Neighbourhood) ierro = nvoi_status;
        continue;
      }
      // A case code the walk does not know (left by a reversed triangle): stop here.
      ierro = 1;
      return;
    }
  }

 private:
  // References and bare pointers: surface, kind, counter, point and normal belong to the caller
  // and have to outlive the walk.
  const LocSurface& s_;
  const WalkKind& k_;
  StampCounter& counter_;
  Vec1<int> stamp_;
  const double* coop_;
  const double* normal_;
  int iref_;
  int idebug_;
  double dotmin_ = 0.0;
};

void copy_out(const Found& b, int& ifclo, double* bary, double* copro, double& dist) {
  ifclo = b.f;
  dist = b.d;
  // With nothing found, bary and copro stay as the caller passed them; ifclo 0 is the sign to
  // test.
  if (b.f != 0) {
    for (int i = 0; i < 3; ++i) {
      bary[i] = b.bary[i];
      copro[i] = b.copro[i];
    }
  }
}

bool germ_ok(const LocSurface& s, const WalkKind& k, int ifage, bool silent_below_one) {
  // The range is tested before faces is read. A number above nface is reported in either mode; one
  // below 1 is refused without a message when silent_below_one is set.
  if (ifage < 1 || ifage > s.nface) {
    if (!silent_below_one || ifage > s.nface) kprint(k.wrong_germ, ifage);
    return false;
  }
  if (s.faces(1, ifage) <= 0) {
    kprint(k.wrong_germ, ifage);
    return false;
  }
  return true;
}

void walk_normal_core(const WalkKind& k, const LocSurface& s, StampCounter& counter, Vec1<int> stamp,
                      const double* coop, const double* normal, int iref, int ifage, int& ifclo, double* bary,
                      double* copro, double& dist, int idebug, int& ierro, bool nearest_first) {
  ierro = 0;
  ifclo = 0;
  dist = kDistUnset;
  if (idebug == 1) kprint(" am_surloc0 ", " ifage ", ifage);
  if (!germ_ok(s, k, ifage, true)) {
    ierro = 1;
    return;
  }
  Walk w(s, k, counter, stamp, coop, normal, iref, idebug);
  const int* t = s.faces.col(ifage);
  int first = t[0];
  if (nearest_first) {
    int iloc = 1, ip = t[0];
    am_ipclo_(3, 0, coop, 0, s.coord.data(), t, iloc, ip);
    first = ip;
  }
  int centre = first;
  if (k.cands == Candidates::Neighbourhood) {
    if (!w.pass(centre, ifage)) {
      ierro = 1;
      copy_out(w.best, ifclo, bary, copro, dist);
      return;
    }
    ierro = w.nvoi_status;
  } else {
    int order[3] = {first, t[1], t[2]};
    if (k.retry_by_distance) {
      int loc[3] = {0, 1, 2};
      double d2[3];
      for (int i = 0; i < 3; ++i) {
        const double* q = s.coord.col(t[i]);
        d2[i] = (q[0] - coop[0]) * (q[0] - coop[0]) + (q[1] - coop[1]) * (q[1] - coop[1]) +
                (q[2] - coop[2]) * (q[2] - coop[2]);
      }
      // Equal distances keep the germ's own order. Squared distances 4, 1, 9 give loc = 1, 0, 2,
      // so the tries start from the second vertex, then take the first, then the third.
      std::stable_sort(loc, loc + 3, [&](int a, int b) { return d2[a] < d2[b]; });
      for (int i = 0; i < 3; ++i) order[i] = t[loc[i]];
    }
    for (int attempt = 1; attempt <= 3; ++attempt) {
      centre = order[attempt - 1];
      if (!w.pass(centre, ifage)) {
        ierro = 1;
        copy_out(w.best, ifclo, bary, copro, dist);
        return;
      }
      // The next vertex is tried only when this ball yielded nothing, for example because the
      // reference and normal tests refused all its triangles.
      if (w.accepted) break;
    }
  }
  if (w.best.f == 0) {
    ierro = 1;
    copy_out(w.best, ifclo, bary, copro, dist);
    return;
  }
  // centre must be the vertex of the pass that succeeded: walk() takes its ball as searched and
  // stops on meeting that vertex again.
  w.walk(centre, ierro);
  copy_out(w.best, ifclo, bary, copro, dist);
}

// The debug mesh "germ.meshb": the whole surface with the point, its normal and the nearest point
// found (the point itself when nothing was found).
void germ_mesh_normal(const LocSurface& s, const double* coop, const double* normal, int ifclo,
                      const double* copro) {
  if (!gmfwrtmshbakfndnrm_("germ.meshb", 3, s.npoin, s.nface, s.coord, s.faces, s.lfasu, coop, normal,
                           ifclo != 0 ? copro : coop))
    gmf_debug_unwritten("germ.meshb");
}

// The walks with a normal test; with the debug switch, the mesh after a failure (`every_end`: after
// every end).
void walk_normal(const WalkKind& k, const LocSurface& s, StampCounter& counter, Vec1<int> stamp,
                 const double* coop, const double* normal, int iref, int ifage, int& ifclo, double* bary,
                 double* copro, double& dist, int idebug, int& ierro, bool nearest_first, bool every_end) {
  walk_normal_core(k, s, counter, stamp, coop, normal, iref, ifage, ifclo, bary, copro, dist, idebug, ierro,
                   nearest_first);
  if (idebug != 1 || (!every_end && ierro == 0)) return;
  kprint(" ierro ", ierro, " normal ", normal[0], normal[1], normal[2]);
  if (every_end) kprint(" ifclo ", ifclo, " distance ", dist);
  germ_mesh_normal(s, coop, normal, ifclo, copro);
}

}  // namespace

// The normal follows the order of the vertices by the right-hand rule: (0,0,0), (1,0,0), (0,1,0)
// give (0,0,1). A triangle without area gets the zero vector instead of a division by zero, and
// walks with threshold 0 then pass it over.
void surfwalk_face_normal(Cols<const double> coord, const int* tri, double* n) {
  const double* a = coord.col(tri[0]);
  const double* b = coord.col(tri[1]);
  const double* c = coord.col(tri[2]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
  const double l = std::sqrt(dot3(n, n));
  if (l > 0.0) {
    n[0] /= l;
    n[1] /= l;
    n[2] /= l;
  } else {
    n[0] = n[1] = n[2] = 0.0;
  }
}

void am_surloc0_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                 const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                 double& dist, int idebug, int& ierro) {
  walk_normal(kWalk0, s, counter, stamp, coop, normal, iref, ifage, ifclo, bary, copro, dist, idebug, ierro,
              true, false);
}

namespace {

// The walk of the older forms: the caller's (or the usual) threshold also on the side steps, an
// early stop in the candidate passes, retries nearest vertex first.
WalkKind older_kind(double dotmin, bool zero_normal_off) {
  WalkKind k{NormalSource::Stored, true, zero_normal_off, dotmin, true, Candidates::Ball, true,
             "  ## ERROR: AM_SURLOC: WRONG INITIAL SURFACE ", "  ## ERROR:  AM_SURLOC: BALLFRI FAILS "};
  k.side_normal_test = true;
  k.retry_by_distance = true;
  k.face_traces = true;
  return k;
}

void older_failure_traces(int ierro, int ip, double dist, int ifclo) {
  kprint(" ierro = ", ierro);
  kprint("  ip-ini ", ip);
  kprint("  large distance found ", dist);
  kprint("  closer face ", ifclo);
}

}  // namespace

// The caller's dotmin is used as given, on candidates and on side steps. A zero normal does not
// lift it: with dotmin 0.1 such a call finds nothing.
void am_surloc00_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ip,
                  const double* normal, int iref, int ifage, double dotmin, int& ifclo, double* bary,
                  double* copro, double& dist, int idebug, int& ierro) {
  const WalkKind k = older_kind(dotmin, false);
  walk_normal_core(k, s, counter, stamp, coop, normal, iref, ifage, ifclo, bary, copro, dist, idebug, ierro,
                   true);
  if (idebug != 1 || ierro == 0) return;
  older_failure_traces(ierro, ip, dist, ifclo);
  kprint(" ierro ", ierro, " normal ", normal[0], normal[1], normal[2]);
  germ_mesh_normal(s, coop, normal, ifclo, copro);
  for (int i = 0; i < 3; ++i) copro[i] = coop[i];
}

void am_surloc0old_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ip,
                    const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                    double& dist, int idebug, int& ierro) {
  const WalkKind k = older_kind(0.1, true);
  ierro = 0;
  ifclo = 0;
  dist = kDistUnset;
  if (idebug == 1) kprint(" **** entering :  am_surloc0 ");
  // One walk from `germ`; its result replaces the outputs only when strictly nearer.
  auto walk_from = [&](int germ) {
    int f = 0, e = 0;
    double d = kDistUnset, b[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    walk_normal_core(k, s, counter, stamp, coop, normal, iref, germ, f, b, c, d, idebug, e, true);
    // A failed walk counts as well if its triangle is nearer, so the outputs belong to the nearest
    // walk, while ierro is the status of the last one.
    if (f != 0 && d < dist) {
      ifclo = f;
      dist = d;
      for (int i = 0; i < 3; ++i) {
        bary[i] = b[i];
        copro[i] = c[i];
      }
    }
    return e;
  };
  ierro = walk_from(ifage);
  // Every walk from the germ list failed: the list becomes once the triangles within three sides of
  // the best triangle (of the germ when nothing was found). A germ that is not a live triangle has
  // no neighbourhood.
  const int centre = ifclo != 0 ? ifclo : ifage;
  if (ierro != 0 && centre >= 1 && centre <= s.nface && s.faces(1, centre) > 0) {
    int list[kSurlocBallCap], ring[kSurlocBallCap];
    int n = 0, status = 0;
    ballnvoi_(s.faces, s.fsufa, stamp, counter, centre, 3, kSurlocBallCap, n, Vec1<int>(list), Vec1<int>(ring),
              status);
    for (int j = 0; j < n; ++j) {
      if (s.faces(1, list[j]) <= 0) continue;
      ierro = walk_from(list[j]);
      if (ierro == 0) break;
    }
  }
  if (idebug != 1) return;
  if (ierro != 0) older_failure_traces(ierro, ip, dist, ifclo);
  kprint(" **** leaving am_surloc0 ");
  bystep_();
}

// Holds several open triangles on a stack, expands those that improve the distance, and goes on
// over sides without a direct neighbour through shellhe_ and ballfr_nm_. A germ that fails the
// reference or normal test is first replaced by a nearby triangle that passes both. ierro 2 means
// that no such triangle was found, 1 a bad germ or nothing measured.
void am_surloc01_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                  const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                  double& dist, int /*idebug: this form traces nothing*/, int& ierro) {
  ierro = 0;
  ifclo = 0;
  dist = kDistUnset;
  if (!germ_ok(s, kWalk0, ifage, true)) {
    ierro = 1;
    return;
  }
  const bool zero = normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 0.0;
  const double dotmin = zero ? -1.0 : 0.1;
  auto face_dot = [&](int f) {
    const double fn[3] = {s.rface(1, f), s.rface(2, f), s.rface(3, f)};
    return dot3(normal, fn);
  };
  auto ref_ok = [&](int f) { return iref < 1 || s.lfasu[f] == iref; };
  int seed = ifage;
  if (!ref_ok(ifage) || !(face_dot(ifage) > dotmin)) {
    // The first triangle, breadth first and at most five sides away, that the germ should have been.
    seed = 0;
    int list[kSurlocGuessCap], ring[kSurlocGuessCap];
    for (int level = 1; level <= 5 && seed == 0; ++level) {
      int n = 0, status = 0;
      ballnvoi_(s.faces, s.fsufa, stamp, counter, ifage, level, kSurlocGuessCap, n, Vec1<int>(list),
                Vec1<int>(ring), status);
      for (int j = 0; j < n && seed == 0; ++j) {
        const int f = list[j];
        if (s.faces(1, f) > 0 && ref_ok(f) && face_dot(f) > dotmin) seed = f;
      }
    }
    if (seed == 0) {
      ierro = 2;
      return;
    }
  }
  const double zero3[3] = {0, 0, 0};
  // Serves for its measure() alone, which does not look at the point normal, so zero3 is enough;
  // tracing is off.
  const Walk measurer(s, kWalk0, counter, stamp, coop, zero3, iref, 0);
  // Taken after the ballnvoi_ calls, which are given the same array. The helpers of the loop
  // below, shellhe_ and ballfr_nm_, do not receive it; one that marked it would overwrite entries
  // and let triangles be stacked again.
  const int st = counter.fresh();
  int stack[kSurlocGuessCap];
  int nst = 0;
  auto push = [&](int f) {
    // Marked when stacked, so a triangle is measured at most once. When the stack is full the
    // triangle is dropped unmarked and may come back from another neighbour.
    if (f < 1 || f > s.nface || s.faces(1, f) <= 0 || stamp[f] == st || nst >= kSurlocGuessCap) return;
    stamp[f] = st;
    stack[nst++] = f;
  };
  // The vertices whose balls were pushed (a vertex met again pushes nothing new).
  int vdone[kSurlocGuessCap];
  int nvdone = 0;
  int list[kSurlocGuessCap], link[kSurlocGuessCap];
  Found best;
  push(seed);
  while (nst > 0) {
    const int f = stack[--nst];
    if (!ref_ok(f)) continue;
    const double fn[3] = {s.rface(1, f), s.rface(2, f), s.rface(3, f)};
    if (!(dot3(normal, fn) >= dotmin)) continue;
    double pd = 0.0;
    distface2loc_(3, s.npoin, s.coord.data(), s.faces.col(f), fn, coop, pd);
    // The skip saves the full measurement, and relies on pd being no larger than the distance
    // measure() would find.
    if (pd > best.d) continue;
    Found c;
    measurer.measure(f, c);
    if (c.d <= kEarlyStopDist) {
      if (c.d < best.d) best = c;
      break;
    }
    if (!(c.d < best.d)) continue;
    best = c;
    if (c.icase >= 11 && c.icase <= 13) {
      const int side = c.icase - 10;
      const int g = s.fsufa(side, f);
      if (g >= 1) {
        push(g);
      } else {
        int n = 0, status = 0;
        shellhe_(s.faces, s.fsufa, f, side, kSurlocGuessCap, n, Vec1<int>(list), status);
        for (int j = 0; j < n; ++j) push(list[j]);
      }
    } else if (c.icase >= 1 && c.icase <= 3) {
      const int v = s.faces(c.icase, f);
      if (std::find(vdone, vdone + nvdone, v) != vdone + nvdone) continue;
      // Once vdone is full, further vertices are not recorded and their balls may be built again;
      // push() refuses what is stamped, so this costs time and does not change the result.
      if (nvdone < kSurlocGuessCap) vdone[nvdone++] = v;
      int n = 0, ierr = 0;
      ballfr_nm_(s.faces, s.fsufa, v, f, kSurlocGuessCap, n, Vec1<int>(list), Vec1<int>(link), ierr);
      for (int j = 0; j < n; ++j) push(list[j]);
    }
  }
  if (best.f == 0) ierro = 1;
  copy_out(best, ifclo, bary, copro, dist);
}

void am_surloc1_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                 const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                 double& dist, int idebug, int& ierro) {
  walk_normal(kWalk1, s, counter, stamp, coop, normal, iref, ifage, ifclo, bary, copro, dist, idebug, ierro,
              false, false);
}

// Takes one neighbourhood of the germ instead of vertex balls, so ierro can carry the status of
// ballnvoi_; with the debug switch the mesh is written on success too.
void am_surloc1q0_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                   const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                   double& dist, int idebug, int& ierro) {
  walk_normal(kWalk1q0, s, counter, stamp, coop, normal, iref, ifage, ifclo, bary, copro, dist, idebug, ierro,
              false, true);
}

namespace {
void surloc_plain(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ivert,
                  int iref, int ifage, int& ifclo, double* bary, double* copro, double& dist, int idebug,
                  int& ierro) {
  const WalkKind& k = kWalkPlain;
  ierro = 0;
  ifclo = 0;
  dist = kDistUnset;
  if (idebug == 1) kprint(" debugging : am_surloc : ", ivert, " ref = ", iref);
  if (!germ_ok(s, k, ifage, false)) {
    ierro = 1;
    return;
  }
  const double zero[3] = {0, 0, 0};
  Walk w(s, k, counter, stamp, coop, zero, iref, idebug);
  const int* t = s.faces.col(ifage);
  int centre = ivert;
  // With a reference given, ivert is ignored: the first germ vertex whose ball holds a triangle of
  // that reference becomes the centre, since a ball without one would leave no candidate.
  if (iref >= 1) {
    centre = 0;
    for (int i = 0; i < 3 && centre == 0; ++i)
      if (w.ball_has_ref(t[i], ifage)) centre = t[i];
    if (centre == 0) {
      ierro = 1;
      return;
    }
  } else if (centre != t[0] && centre != t[1] && centre != t[2]) {
    centre = t[0];  // a start vertex outside the germ cannot grow a ball from it
  }
  if (!w.pass(centre, ifage)) {
    ierro = 1;
    return;
  }
  if (w.best.f == 0) {
    ierro = 1;
    return;
  }
  w.walk(centre, ierro);
  copy_out(w.best, ifclo, bary, copro, dist);
}
}  // namespace

void am_surloc_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ivert,
                int iref, int ifage, int& ifclo, double* bary, double* copro, double& dist, int idebug,
                int& ierro) {
  surloc_plain(s, counter, stamp, coop, ivert, iref, ifage, ifclo, bary, copro, dist, idebug, ierro);
  if (idebug != 1) return;
  // the surface with the point and its nearest point (the point itself when nothing was found)
  if (!gmfwrtmshbakfnd_("germ.meshb", 3, s.npoin, s.nface, s.coord, s.faces, s.lfasu, coop, ifclo != 0 ? copro : coop))
    gmf_debug_unwritten("germ.meshb");
}

// Guesses by normal alone: among the triangles round the three germ vertices, the one with the
// largest dot product. The first of equals wins, and the germ itself stays the guess when none
// beats -1.
void am_guesssurloc1_(const LocSurface& s, const double* normal, int iref, int ifage, int& iguess, int& ierro) {
  iguess = ifage;
  ierro = 0;
  if (ifage < 1 || ifage > s.nface) {
    ierro = 1;
    return;
  }
  double best = -1.0;
  int list[kSurlocGuessCap], link[kSurlocGuessCap];
  for (int i = 1; i <= 3; ++i) {
    const int v = s.faces(i, ifage);
    int n = 0, ierr = 0;
    ballfr_nm_(s.faces, s.fsufa, v, ifage, kSurlocGuessCap, n, Vec1<int>(list), Vec1<int>(link), ierr);
    if (ierr != 0) kprint("  ** internal : ballfr_nm fails in am_guesssurloc1 ", v, ifage);
    ierro = ierr;
    for (int j = 0; j < n; ++j) {
      const int f = list[j];
      if (iref >= 1 && s.lfasu[f] != iref) continue;
      const double fn[3] = {s.rface(1, f), s.rface(2, f), s.rface(3, f)};
      const double dot = dot3(normal, fn);
      if (dot > best) {
        best = dot;
        iguess = f;
      }
    }
  }
}

void am_guesssurloc2_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                      const double* normal, int iref, int ifage, int& iguess, int& ierro) {
  iguess = ifage;
  ierro = 0;
  if (ifage < 1 || ifage > s.nface) {
    ierro = 1;
    return;
  }
  // The germ has all three vertices and so turns up in all three balls, and its neighbours can
  // turn up in two; the stamp keeps them from being measured again.
  const int st = counter.take(1);
  double bestdot = -1.0, bestd = 1e30;
  int list[kSurlocGuessCap], link[kSurlocGuessCap];
  for (int i = 1; i <= 3; ++i) {
    const int v = s.faces(i, ifage);
    int n = 0, ierr = 0;
    ballfr_nm_(s.faces, s.fsufa, v, ifage, kSurlocGuessCap, n, Vec1<int>(list), Vec1<int>(link), ierr);
    if (ierr != 0) {
      kprint("  ** internal : ballfr_nm fails in am_guesssurloc0 ", v);
      ierro = ierr;
      return;
    }
    for (int j = 0; j < n; ++j) {
      const int f = list[j];
      if (stamp[f] == st) continue;
      if (iref >= 1 && s.lfasu[f] != iref) continue;
      stamp[f] = st;
      const double fn[3] = {s.rface(1, f), s.rface(2, f), s.rface(3, f)};
      const double dot = dot3(normal, fn);
      // The threshold follows the triangle held at present: after one with dot 0.9, 0.891
      // suffices. At the start it is -0.99, so nearly opposite triangles are refused.
      if (!(dot >= 0.99 * bestdot)) continue;  // the distance cannot make it the guess
      double d = kDistUnset, bary[3], copro[3];
      int ans = 0, icase = 0;
      isinface2loc_(3, s.npoin, s.coord.data(), s.faces.col(f), fn, coop, d, bary, copro, ans, icase);
      if (d < bestd) {
        bestdot = dot;
        bestd = d;
        iguess = f;
      }
    }
  }
}

// Looks round ivert alone and ranks by the distface2loc_ distance, without computing a foot. The
// order of the list matters, as the normal threshold moves with each accepted triangle.
void am_guesssurloc0_(const LocSurface& s, const double* coop, const double* normal, int iref, int ivert, int ifage,
                      int& iguess, int& ierro) {
  iguess = ifage;
  ierro = 0;
  if (ifage < 1 || ifage > s.nface || s.faces(1, ifage) <= 0) {
    ierro = 1;
    return;
  }
  int list[kSurlocGuessCap], link[kSurlocGuessCap];
  int n = 0, ierr = 0;
  ballfr_nm_(s.faces, s.fsufa, ivert, ifage, kSurlocGuessCap, n, Vec1<int>(list), Vec1<int>(link), ierr);
  if (ierr != 0) {
    kprint("  ** internal : ballfr_nm fails in am_guesssurloc0 ", ivert);
    ierro = ierr;
    return;
  }
  double bestdot = -1.0, bestd = 1e30;
  for (int j = 0; j < n; ++j) {
    const int f = list[j];
    if (iref >= 1 && s.lfasu[f] != iref) continue;
    const double fn[3] = {s.rface(1, f), s.rface(2, f), s.rface(3, f)};
    double d = 0.0;
    distface2loc_(3, s.npoin, s.coord.data(), s.faces.col(f), fn, coop, d);
    const double dot = dot3(normal, fn);
    if (dot >= 0.99 * bestdot && d < bestd) {
      bestdot = dot;
      bestd = d;
      iguess = f;
    }
  }
}

// Chooses the face a path steps to from iface, given the nneg sides in ineg. iface returns the new
// face, or a value below 1 when there is none; the stamps are read and not set, so marking visited
// faces is the caller's part.
void nextfac_(Cols<const int> fsufa, Vec1<const int> lfasu, int stampval, Vec1<const int> stamp, int iref, int nneg,
              const int* ineg, int& iface, int& ierro, std::uint64_t& rng) {
  ierro = 0;
  const int f = iface;
  auto stamped = [&](int g) { return stamp[g] == stampval; };
  auto side_ok = [&](int side) { return side >= 1 && side <= 3; };
  if (nneg == 1) {
    if (!side_ok(ineg[0])) {
      ierro = 1;
      iface = 0;
      return;
    }
    const int g = fsufa(ineg[0], f);
    if (g < 1) {
      iface = g;
      return;
    }
    // The condition takes in both tests: a stamped face, or one of another reference, gives 0.
    iface = stamped(g) || (iref >= 1 && lfasu[g] != iref) ? 0 : g;
    return;
  }
  if (nneg == 2) {
    if (!side_ok(ineg[0]) || !side_ok(ineg[1])) {
      ierro = 1;
      iface = 0;
      return;
    }
    // Uniform draw in [0, 1) from the caller's generator state (64-bit linear congruential step).
    rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
    // The upper 53 bits fit a double exactly and the factor is 2 to the power -53, so r stays
    // below 1 and pick is 0 or 1: r = 0.7 gives 1.
    const double r = double(rng >> 11) * (1.0 / 9007199254740992.0);
    const int pick = int(2.0 * r);  // 0 or 1
    const int g = fsufa(ineg[pick], f);
    if (g > 0 && !stamped(g) && (iref < 1 || lfasu[g] == iref)) {
      iface = g;
      return;
    }
    const int o = fsufa(ineg[1 - pick], f);
    iface = o < 1 ? o : stamped(o) ? 0 : o;
    return;
  }
  kprint(" ## ERROR: NEXTFAC: STRANGE CONFIGURATION ", nneg);
  ierro = 1;
  iface = 0;
}

// Looks for a triangle of reference iref that faces along dir. The dot product takes dir as given,
// so threshold is a cosine only for unit vectors. iref is compared as it stands, with no value
// that means any reference. ifound 0 covers both a bad start and a search without a match.
void am_findfagerm_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, double threshold, int istart,
                    int iref, const double* dir, int& ifound) {
  ifound = 0;
  if (istart < 1 || istart > s.nface || s.faces(1, istart) <= 0) return;
  int list[kSurlocGuessCap], ring[kSurlocGuessCap];
  // The neighbourhood grows one level at a time, so a match comes from the smallest one that holds
  // any.
  for (int level = 1; level <= 5; ++level) {
    int n = 0, status = 0;
    ballnvoi_(s.faces, s.fsufa, stamp, counter, istart, level, kSurlocGuessCap, n, Vec1<int>(list), Vec1<int>(ring),
              status);
    for (int j = 0; j < n; ++j) {
      const int f = list[j];
      if (s.faces(1, f) <= 0 || s.lfasu[f] != iref) continue;
      const double fn[3] = {s.rface(1, f), s.rface(2, f), s.rface(3, f)};
      if (dot3(fn, dir) > threshold) {
        ifound = f;
        return;
      }
    }
  }
}
