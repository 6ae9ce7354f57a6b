// Localisation of a point among the curved triangles of a planar mesh.
#include "kernel/curved/p2_surloc.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kernel/curved/p2_common.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Size of the local ball array in am_ginvp2eval_bktrk_; a vertex with more faces than this makes
// ballfr_mar0_ fail with code 1.
constexpr int kBallCap = 512;
constexpr int kShellCap = 128;

inline bool holds(Cols<const int> bface, int f, int v) {
  return bface(1, f) == v || bface(2, f) == v || bface(3, f) == v;
}

}  // namespace

// Collects the faces around `vertex` by spreading from `germ` across the edges that touch it.
// `ballf` receives the whole ball, `newf` just the faces whose mark is below `stamp0`, those the
// calling search has not queued yet. Both need room for `cap` entries. The faces reached keep this
// call's stamp, which has to exceed `stamp0` so that later calls see them as queued.
void ballfr_mar0_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> marks, StampCounter& counter, int stamp0,
                  int vertex, int germ, int cap, int& nnew, int& nball, int* newf, int* ballf, int& ierr) {
  nnew = 0;
  nball = 0;
  if (germ < 1) {
    ierr = 1;
    return;
  }
  if (!holds(bface, germ, vertex)) {
    kprint("  ## ERROR: BALLFR: FACE ", germ, " DOES NOT CONTAIN POINT ", vertex);
    kprint("  FACE  = [", bface(1, germ), bface(2, germ), bface(3, germ), "] num ", germ);
    ierr = 1;
    return;
  }
  auto full = [&]() {
    kprint("  ## WARNING: BALLFR: NUMBERS OF FACES SURR. ");
    kprint("  POINTS TOO LARGE");
    kprint("  INCREASE MFSUP, CURRENT VALUE ", cap);
    ierr = 1;
  };
  const int stamp = counter.fresh();
  if (cap < 1) {
    full();
    return;
  }
  ballf[nball++] = germ;
  // The old mark must be tested before the next line overwrites it. In the backtracking search the
  // germ is already marked, so it enters the ball but not the new faces.
  if (marks[germ] < stamp0) newf[nnew++] = germ;
  marks[germ] = stamp;
  // appends face r to the ball (and to the new faces); false when the ball is full
  auto take = [&](int r) {
    // Reads the mark left from before this call, so callers stamp r after `take`, not before.
    const bool fresh_face = marks[r] < stamp0;
    if (nball >= cap || (fresh_face && nnew >= cap)) return false;
    ballf[nball++] = r;
    if (fresh_face) newf[nnew++] = r;
    return true;
  };
  // `ballf` is also the work queue: `nball` grows while the loop runs, which ends when no face
  // adds a neighbour.
  for (int i = 0; i < nball; ++i) {
    const int g = ballf[i];
    for (int k = 1; k <= 3; ++k) {
      // Edge k lies opposite vertex k. If the vertex is the second one of g, edges 1 and 3 are
      // crossed and edge 2 is skipped.
      if (bface(k, g) == vertex) continue;  // the edge opposite the vertex
      const int h = fsufa(k, g);
      if (h == 0) continue;
      // A negative neighbour marks an edge shared by more than two faces; shellhe_ lists them and
      // those holding the vertex join the ball. Zero, handled above, is an open border.
      if (h < 0) {
        int list[kShellCap], nlist = 0, status = 0;
        shellhe_(bface, fsufa, g, k, kShellCap, nlist, Vec1<int>(list), status);
        if (status != 0) {
          kprint("  ## ERROR: BALLFR: NON-MANIFOLD EDGE FAILS ");
          ierr = status;
          return;
        }
        for (int j = 0; j < nlist; ++j) {
          const int r = list[j];
          if (marks[r] == stamp) continue;
          if (holds(bface, r, vertex) && !take(r)) {
            full();
            return;
          }
          marks[r] = stamp;
        }
        continue;
      }
      if (bface(1, h) <= 0) {
        kprint(" ## ERROR: BALLFR: VOIS DATA BASE FALSE:", " POINTER TO A DELETED FACE");
        kprint("  Face = [", bface(1, g), bface(2, g), bface(3, g), "], num ", g);
        kprint("  Voi  = [", fsufa(1, g), fsufa(2, g), fsufa(3, g), "]");
        kprint("  Face = [", bface(1, h), bface(2, h), bface(3, h), "], num ", h);
        kprint("  Voi  = [", fsufa(1, h), fsufa(2, h), fsufa(3, h), "]");
        ierr = 1;
        return;
      }
      if (marks[h] == stamp) continue;
      if (holds(bface, h, vertex) && !take(h)) {
        full();
        return;
      }
      marks[h] = stamp;
    }
  }
  ierr = 0;
}

// Searches for the curved triangle holding `point` by solving the inverse map face by face. A
// first pass tries the start face and the given cavity in order, without adding neighbours; after
// it, faces are popped from the top of the stack and push the neighbours their solution points to.
// `face`, `coor` and `found` describe the last face tried, not the nearest one, so they locate the
// point only when the search succeeded.
void am_ginvp2eval_bktrk_(const P2SurfMesh& m, int ndim, StampCounter& counter, Vec1<int> marks, int mstack,
                          int* stack, int maxit, int mcav, int& ncav, int* cav, const double* point, int& face,
                          double* coor, double* found, double nrm0, double eps, int allowance, int iverb,
                          InvP2Work& work, int& ierr) {
  if (iverb > 0) {
    kprint("----------------- am_ginvp2eval_bktrk START");
    kprint(" initial guess is ", face);
  }
  // A mark at or above `stamp0` means the face was already stacked in this search, so the marks
  // never need clearing.
  const int stamp0 = counter.fresh();
  double best = 1e30;
  ierr = 0;
  int nstack = 0, niter = 0, allow = allowance;
  // An overflow is recorded by letting a counter pass its capacity by one without writing the
  // entry. With mstack = 4 the fifth push leaves nstack = 5, reported as 9. The cavity test comes
  // last, so 6 wins over 9.
  auto exit_codes = [&]() {
    if (iverb > 0) kprint("ginvp2eval_bktrk niter = ", niter);
    if (nstack > mstack) ierr = 9;
    if (ncav > mcav) ierr = 6;
  };
  auto push = [&](int f) {
    if (nstack >= mstack) {
      ++nstack;
      return false;
    }
    stack[nstack++] = f;
    return true;
  };
  auto append_cav = [&](int f) {
    if (ncav >= mcav) {
      ++ncav;
      return false;
    }
    cav[ncav++] = f;
    return true;
  };
  if (!(nrm0 >= 0.0)) {
    kprint(" ## ginvp2eval_bktrk given wrong nrm0 : ", nrm0);
    ierr = 5;
    exit_codes();
    return;
  }
  // A number in range is taken as it stands and must be a live face; am_p2surloc2d_ checks that
  // beforehand.
  if (face < 1 || face > m.nbfac) {
    face = 0;
    for (int f = 1; f <= m.nbfac && face == 0; ++f)
      if (m.bface(1, f) > 0) face = f;
    if (face == 0) {
      kprint(" ## invp2eval was given an emtpy mesh !!! ");
      vardoa_internalexit_();
    }
  }
  {
    // Clamping leaves NaN as it is, hence the separate test after it. (2, -1, 0.5) becomes (1, 0,
    // 0.5) and then (2/3, 0, 1/3); all zeros become the centroid.
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      coor[i] = std::clamp(coor[i], 0.0, 1.0);
      if (std::isnan(coor[i])) coor[i] = 0.0;
      s += coor[i];
    }
    for (int i = 0; i < 3; ++i) coor[i] = s < kCurvedEps ? 1.0 / 3.0 : coor[i] / s;
  }
  marks[face] = stamp0;
  push(face);
  for (int i = 0; i < ncav; ++i) {
    const int f = cav[i];
    // Skips duplicates and the start face, which was marked just before this loop.
    if (f < 1 || f > m.nbfac || marks[f] >= stamp0) continue;
    marks[f] = stamp0;
    if (m.bface(1, f) <= 0) continue;
    if (!push(f)) {
      exit_codes();
      return;
    }
    if (iverb > 1) kprint(" to add . at .", f, nstack);
  }
  if (iverb > 1) {
    kprint(" initial stack is ");
    for (int i = 0; i < nstack; ++i) kprint(stack[i]);
  }
  // The direct pass reads the stack without popping it, so unless it succeeds the same faces come
  // up again afterwards, this time with their neighbours. With three faces, iterations 1 to 3 run
  // upwards and iteration 4 pops the third face again.
  bool direct = nstack > 1;
  int pos = 1;
  for (;;) {
    int f = 0;
    if (direct) {
      if (iverb > 1) kprint(" -> noaddrun phase with istac ", pos);
      if (pos > nstack) {
        direct = false;
      } else {
        f = stack[pos - 1];
        ++pos;
      }
    }
    if (!direct) f = stack[--nstack];
    ++niter;
    if (iverb > 1) {
      kprint("");
      kprint("");
      kprint(" ------------- Local optim on ", f, " at ", nstack + 1);
      kprint("");
      if (direct) kprint("noaddrun iteration");
      kprint(" start at bary ", coor[0], coor[1], coor[2]);
    }
    // start: the closest point of the straight triangle
    {
      double nor[3], bary[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}, copro[3], dd = 0.0;
      int ans = 0, icase = 0;
      gnorfa_(m.npoin, m.coord, m.bface.col(f), nor);
      const double p3[3] = {point[0], point[1], 0.0};
      isinface2loc_(0, 0, m.coord.data(), m.bface.col(f), nor, p3, dd, bary, copro, ans, icase);
      // Replaces the coordinates left by the previous face, which mean nothing in this one.
      std::copy(bary, bary + 3, coor);
    }
    double d2 = 1e30;
    const auto t0 = std::chrono::steady_clock::now();
    am_invp2eval_newton_(m.coord, ndim, m.bface.col(f), m.bfaho.col(f), point, found, d2, coor, iverb - 1, work, ierr);
    if (iverb > 1) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      kprint(" --------------- post call ", f, d2, secs, ierr);
    }
    best = std::min(best, d2);
    if (iverb > 1) {
      kprint(niter, f, d2, d2 / nrm0, coor[0], coor[1], coor[2]);
      kprint(" coords to be found ", point[0], point[1]);
      kprint(" coords so far ", found[0], found[1]);
      kprint(" u,v,w", coor[0], coor[1], coor[2]);
      kprint(coor[0] + 1e-12, 1.000000000001 - coor[0], coor[1] + 1e-12, 1.000000000001 - coor[1], coor[2] + 1e-12,
             1.000000000001 - coor[2]);
      kprint(" bface ", m.bface(1, f), m.bface(2, f), m.bface(3, f));
    }
    face = f;
    // Acceptance needs both a small residual and coordinates within 1e-12 of [0, 1]: -5e-13
    // passes, -2e-12 does not.
    bool inside = d2 / nrm0 < eps;
    for (int i = 0; i < 3; ++i) inside = inside && coor[i] + 1e-12 > 0.0 && coor[i] - 1e-12 < 1.0;
    if (inside) {
      if (iverb > 0) kprint(f, m.bface(1, f), m.bface(2, f), m.bface(3, f), d2 / nrm0);
      break;
    }
    // Tested after the acceptance, so a hit on the last permitted iteration still counts as
    // success.
    if (niter >= maxit) {
      ierr = 4;
      if (iverb > 0) kprint("MAX NUMBER OF ITS DONE");
      break;
    }
    if (direct) continue;
    bool vflag[3] = {false, false, false}, stop = false;
    for (int k = 1; k <= 3 && !stop; ++k) {
      const int a = kTriEdgeVerts[k - 1][0], b = kTriEdgeVerts[k - 1][1];
      if (iverb > 0) {
        kprint(" debug criterium ", std::fabs(coor[a] + coor[b]), 2.220446049250313e-15);
        kprint(" crit2 ", std::fabs(coor[k - 1]));
      }
      // An edge is examined when the solution lies on it, its opposite coordinate being zero to
      // 1e-12. At the corner (1, 0, 0) edges 2 and 3 qualify; a solution strictly inside the face
      // adds no neighbour.
      if (!(std::fabs(coor[a] + coor[b]) > 2.220446049250313e-15 && std::fabs(coor[k - 1]) <= 1e-12)) continue;
      if (iverb > 0) kprint(" Call for edge optimization");
      int type = -2;
      am_invp2evaledge_(m.coord, 2, m.bface.col(f), m.bfaho.col(f), k, point, found, coor, iverb - 1, type, ierr);
      if (iverb > 0) kprint(" DONE -> edge type ", type);
      if (ierr > 0) kprint(" error ! ", ierr);
      // The type picks the next faces: -1 the neighbour across edge k, a vertex number 1 to 3 the
      // whole ball of that vertex, while -2 and 0 add nothing.
      if (type == -2) continue;
      if (type == 0) {
        if (iverb > 0) kprint("Found point on edge ", m.bface(a + 1, f), m.bface(b + 1, f));
        continue;
      }
      if (type == -1) {
        const int n = m.fsufa(k, f);
        if (n <= 0) continue;
        if (iverb > 1) kprint(" Might add to stack:", n);
        if (marks[n] >= stamp0) continue;
        // The current counter value is at least `stamp0`, so the face is not stacked twice. A
        // later ballfr_mar0_ takes a fresh stamp and can still put it in a ball.
        marks[n] = counter.value;
        if (!push(n)) {
          stop = true;
          break;
        }
        if (iverb > 1) kprint("  -> added at ", nstack);
        if (allow >= 1) {
          if (iverb > 1) kprint("  -> grew cavity");
          --allow;
          if (!append_cav(n)) {
            stop = true;
            break;
          }
        }
        continue;
      }
      if (type != a + 1 && type != b + 1) {
        kprint(" BIG ERROR ITYPE DOES NOT MATCH AN EDGES NODES");
        vardoa_internalexit_();
      }
      // Both edges meeting at a corner can report the same vertex; its ball is gathered once per
      // face.
      if (vflag[type - 1]) continue;
      vflag[type - 1] = true;
      // New faces are written straight onto the free end of the stack, so the cap may not exceed
      // the room left. It also bounds the whole ball: with 3 free slots, a vertex of six faces
      // fails even if few of them are new.
      const int cap = std::min(kBallCap, mstack - nstack);
      int ballf[kBallCap], nnew = 0, nball = 0, berr = 0;
      ballfr_mar0_(m.bface, m.fsufa, marks, counter, stamp0, m.bface(type, f), f, cap, nnew, nball, stack + nstack,
                   ballf, berr);
      if (berr != 0) {
        ierr = berr;
        if (iverb > 1) kprint("ballfr called new nfsup = ", ncav, nball);
        if (iverb > 0) kprint("ballfr ierro = ", berr);
        stop = true;
        break;
      }
      ierr = 0;
      if (iverb > 1) kprint("ballfr called new nfsup = ", ncav, nball);
      const int first = nstack;
      nstack += nnew;
      // The cavity takes all the new faces of a ball or none. With 4 left and 6 new faces, the six
      // are searched but the cavity and the allowance stay unchanged.
      if (allow >= nnew) {
        allow -= nnew;
        for (int j = 0; j < nnew; ++j)
          if (!append_cav(stack[first + j])) {
            stop = true;
            break;
          }
      }
      if (nstack > mstack) stop = true;
    }
    if (stop) break;
    if (nstack == 0) {
      if (iverb > 0) {
        kprint("ginvp2eval_bktrkran out of faces to look at !!");
        kprint(" checked ", niter, " faces ");
        kprint(" bst distance", best);
      }
      ierr = 3;
      break;
    }
  }
  exit_codes();
}

// Finds a start face, then hands over to am_ginvp2eval_bktrk_. With a positive allowance and a
// live `face`, the caller's guess is used directly; otherwise the straight-sided mesh is searched
// first. An empty mesh ends the run.
void am_p2surloc2d_(const P2SurfMesh& m, StampCounter& counter, Vec1<int> marks, int mstack, int* stack, int mcav,
                    int& ncav, int* cav, const double* point, int& face, double* coor, double& dist, int iverb,
                    int allowance, InvP2Work& work, int& ierr) {
  dist = 1e30;
  ierr = 0;
  bool prelocate = allowance < 1;
  if (face < 1 || face > m.nbfac || m.bface(1, face) <= 0) {
    face = 0;
    for (int f = 1; f <= m.nbfac && face == 0; ++f)
      if (m.bface(1, f) > 0) face = f;
    if (face == 0) {
      kprint(" ## empty mesh caught by am_p2surloc");
      vardoa_internalexit_();
    }
    prelocate = true;
  }
  coor[0] = coor[1] = coor[2] = 1.0 / 3.0;
  if (prelocate) {
    if (iverb > 2) kprint(" dbg isurf in p2loc ", m.lfasu[face]);
    double nor[3];
    gnorfa_(m.npoin, m.coord, m.bface.col(face), nor);
    const LocSurface s{m.npoin, m.nbfac, m.coord, m.bface, m.lfasu, m.fsufa, Cols<const double>()};
    const double p3[3] = {point[0], point[1], 0.0};
    int ifclo = 0, lerr = 0;
    double bary[3], copro[3], d = 0.0;
    am_surloc1_(s, counter, marks, p3, nor, m.lfasu[face], face, ifclo, bary, copro, d, 0, lerr);
    // A failed straight search is not an error: the walk then starts from `face` and the centroid.
    if (lerr > 0 || ifclo < 1) {
      if (iverb > 0) kprint(" am_surloc1 error ", lerr);
      coor[0] = coor[1] = coor[2] = 1.0 / 3.0;
    } else {
      face = ifclo;
      std::copy(bary, bary + 3, coor);
    }
    if (iverb > 0) kprint(" in am_p2surloc, am_surloc1 gives ", face);
  }
  double found[2] = {0, 0};
  // With a norm of 1 the residual is compared with kCurvedEps unscaled. The limit of 10 iterations
  // includes the direct pass, so a start face and nine other cavity faces use it up before any
  // neighbour is tried.
  am_ginvp2eval_bktrk_(m, 2, counter, marks, mstack, stack, 10, mcav, ncav, cav, point, face, coor, found, 1.0,
                       kCurvedEps, allowance, iverb, work, ierr);
  // Also computed after a failure, when it is the distance to the point reached on the last face
  // tried.
  dist = std::sqrt((point[0] - found[0]) * (point[0] - found[0]) + (point[1] - found[1]) * (point[1] - found[1]));
  if (ierr > 0 && iverb > 0) kprint(" bktrk error ", ierr);
}
