/*
 * Locates the points of volume, surface and line meshes in background tetrahedra, triangles and
 * edges, with a distance for points that lie off them. Each of the three drivers builds edge
 * neighbours, resets the shared FullLocation, then alternates an exhaustive seed search with flood
 * until no seed is left, and prints statistics. In flood, s_pushfull_ queues neighbours and a
 * lambda from the driver locates each one, starting at the entity held by its source. A point
 * placed at a distance may be queued again when a nearer source turns up. The neighbour rows and
 * connected marks must therefore exist before the first flood.
 */
#include "kernel/locate/am_findbkfull.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/locate/am_findbk.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/am_bbox.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Stands for a distance not known yet; searches start from it and keep whatever is smaller.
constexpr double kFullFar = 1e30;

// Compressed rows of the vertices joined by an edge of the listed elements (the flood's
// neighbours): offsets(p) .. offsets(p + 1) - 1 index nbrs.
struct Neighbours {
  std::vector<int> offsets, nbrs;
};

// The neighbour rows over the nedge edges of `ledge`.
Neighbours edge_neighbours(int np, int nedge, Cols<const int> ledge) {
  Neighbours n;
  n.offsets.assign(std::size_t(np) + 2, 0);
  // An edge enters the rows of both its ends, hence two slots per edge. The extra one keeps the
  // array non-empty when there are no edges.
  n.nbrs.assign(2 * std::size_t(std::max(nedge, 0)) + 1, 0);
  std::vector<int> work(std::size_t(np) + 1);
  int ntot = 0, ierr = 0;
  am_psupoin_(np + 1, np, nedge, int(n.nbrs.size()), ntot, ledge, Vec1<int>(n.offsets.data()), Vec1<int>(n.nbrs.data()),
              Vec1<int>(work.data()), ierr);
  if (ierr != 0) vardoa_internalexit_();
  return n;
}

Neighbours neighbours(int np, int nface, Cols<const int> bface, int ne, Cols<const int> intmat) {
  // Six edges per tetrahedron and three per triangle, counted as if none were shared, bound the
  // number of distinct edges. Two tetrahedra without triangles give 13 slots for at most 12 edges.
  const int medge = 6 * std::max(ne, 0) + 3 * std::max(nface, 0) + 1;
  std::vector<int> ledge(2 * std::size_t(medge)), head(std::size_t(np) + 1), count(std::size_t(np) + 1);
  int nedge = 0, ierr = 0;
  getedge3_el_(np, nface, ne, medge, nedge, bface, intmat, Cols<int>(ledge.data(), 2), Vec1<int>(head.data()),
               Vec1<int>(count.data()), ierr);
  if (ierr != 0) vardoa_internalexit_();
  kprint(" nedge ", nedge);
  return edge_neighbours(np, nedge, Cols<const int>(ledge.data(), 2));
}

// Keeps in each row only the neighbours for which `keep` holds.
template <class Keep>
void filter_neighbours(Neighbours& n, int np, Keep&& keep) {
  const Vec1<int> off(n.offsets.data()), nbrs(n.nbrs.data());
  int out = 1;
  for (int p = 1; p <= np; ++p) {
    // The row's old limits are read before off[p] is overwritten, and off[p + 1] still holds its
    // old value at this point. The write position never passes the read position, so the rows
    // shrink in place. With rows {2, 3} and {1} and vertex 2 rejected, offsets 1, 3, 4 become 1,
    // 2, 3.
    const int from = off[p], to = off[p + 1];
    off[p] = out;
    for (int i = from; i < to; ++i)
      if (keep(nbrs[i])) nbrs[out++] = nbrs[i];
  }
  off[np + 1] = out;
}

void grow_box(double box[6], const double* x) {
  // The bounds alternate as minimum and maximum per axis, the order am_inbox_ reads. The caller
  // starts from an inverted box (kFullFar, -kFullFar) so that the first point sets both bounds.
  for (int c = 0; c < 3; ++c) box[2 * c] = std::min(box[2 * c], x[c]), box[2 * c + 1] = std::max(box[2 * c + 1], x[c]);
}

// The nearest live triangle of `s` to p (brute force): its number (0 when none) and distance.
int nearest_triangle(const LocSurface& s, const double* p, double& best) {
  best = kFullFar;
  int found = 0;
  for (int f = 1; f <= s.nface; ++f) {
    if (s.faces(1, f) <= 0) continue;
    double d = 0, bary[3], foot[3];
    int ans = 0, icase = 0;
    isinface2loc_(0, 0, s.coord.col(1), s.faces.col(f), s.rface.col(f), p, d, bary, foot, ans, icase);
    // The strict comparison keeps the lowest-numbered triangle among equally near ones. If no
    // triangle is live, best stays at kFullFar and 0 is returned.
    if (d < best) best = d, found = f;
  }
  return found;
}

// The flood of one seed: s_pushfull_ from each located point, each queued point located by
// `locate` from the seed of its source. The queue holds first..last on entry (seed 0: start from
// the points queued already). `label` names the back entity in the line of a bad queue entry.
template <class Locate>
void flood(int seed, int np, Vec1<const int> connected, Vec1<const int> offsets, Vec1<const int> nbrs,
           Vec1<int> sources, int stamp, FullLocation& r, const char* who, const char* label, Locate&& locate, int& first,
           int& last) {
  // cur is the point whose neighbours are pushed next. With seed 0 the first push is skipped and
  // the loop goes straight to the entries the caller queued.
  int cur = seed;
  for (;;) {
    // A point whose locate call found nothing still has no seed and pushes nothing; without this
    // test s_pushfull_ would print its internal message for it.
    if (cur > 0 && connected[cur] > 0 && r.seeds[cur] > 0)
      s_pushfull_(r.mstack, cur, connected, r.seeds, r.dist, sources, stamp, r.qstamp, 0, 0, offsets, nbrs, first, last,
                  r.queue);
    if (first > last) return;
    const int q = r.queue[first++];
    if (q < 1 || q > np) {
      kprint("  ## ERROR: ", who, ": WRONG POINT IN STACK ", q);
      kprint(label, 0);
      vardoa_internalexit_();
    }
    // Cleared before locating, so that a nearer source found later can queue the point again.
    r.qstamp[q] = 0;
    // The start is read when the point leaves the queue, not when it entered, so it reflects the
    // latest source and that source's latest location.
    const int start = sources[q] > 0 ? r.seeds[sources[q]] : 0;
    if (start <= 0) {
      kprint("  ## ERROR: ", who, ": A SEED IN STACK NOT INITIALIZED ");
      kprint("  POINT ", q);
      kprint("  BACK-MESH TET ", start);
      vardoa_internalexit_();
    }
    locate(q, start);
    cur = q;
  }
}

}  // namespace

// Tries the candidates in order and returns at the first one located. failures belongs to the
// caller and adds up over calls: beyond ten, a vertex that no tetrahedron holds is placed by its
// nearest boundary triangle instead of being skipped. If the scan ends with failures and no seed,
// the first remaining candidate is placed that way.
void findgermfull_(int first, int last, const FullVolumeMesh& m, const WalkMesh& back, const LocSurface& backsurf,
                   StampCounter&, Vec1<int>, const double box[6], Vec1<int> sources, FullLocation& r, int& failures,
                   int& seed, int& ierr) {
  seed = 0;
  ierr = 0;
  // A vertex with a boundary entry is never a seed here, though the flood can still reach and
  // locate it.
  auto candidate = [&](int v) { return m.base[v] > 0 && m.lpoib[v] == 0 && r.seeds[v] == 0; };
  // Places v by its nearest background boundary triangle.
  auto place_outside = [&](int v) {
    double d = kFullFar;
    const int f = nearest_triangle(backsurf, m.coord.col(v), d);
    if (f == 0) return false;
    r.btri[v] = f;
    r.dist[v] = d;
    // The fourth entry of the triangle serves as the tetrahedron from which neighbours will start.
    // Unless it is positive the vertex cannot be a seed, which the return value reports.
    r.seeds[v] = back.bface(4, f);
    sources[v] = v;
    return r.seeds[v] > 0;
  };
  bool failed = false;
  int outside = 0;
  for (int v = first; v <= last; ++v) {
    if (!candidate(v)) continue;
    const double* p = m.coord.col(v);
    if (!am_inbox_(p, box)) {
      ++outside;
      // outside counts within this call, so each call prints at most ten of these lines and then
      // one closing notice, while failures keeps growing across calls.
      if (outside <= 10) kprintf("  ## ERROR: FINDGERM: POINT %10d IS OUTSIDE BACKGROUD DOMAIN BOUNDING BOX ! \n", v);
      if (outside == 11) kline("  -- NO MORE ERRORS PRINTING ");
      ++failures;
      failed = true;
      continue;
    }
    int host = 0;
    for (int t = 1; t <= back.nelem && host == 0; ++t) {
      double w[4];
      int nneg = 0, neg[4];
      isinbaktet_(p, back.coord, back.intmat.col(t), w, nneg, neg);
      if (nneg == 0) host = t;
    }
    if (host > 0) {
      r.seeds[v] = host;
      // A seed is its own source. The entry also tells s_pushfull_ that the vertex has already
      // been reached.
      sources[v] = v;
      r.dist[v] = 0;
      r.btri[v] = 0;
      seed = v;
      ierr = 0;
      return;
    }
    kprint("  ## ERROR: FIND GERM: Q2 SEARCH FAILED ", v, m.lpoib[v]);
    r.seeds[v] = 0;
    ierr = 1;
    failed = true;
    // Points outside the bounding box have raised the same counter, so with ten of them the first
    // failed search already takes this branch.
    if (++failures > 10) {
      kline("  ## ERROR: TOO MANY Q2 SEARCHES FAILED ");
      kline("  DOMAINS MAY NOT BE OVERLAPPING .... ");
      if (place_outside(v)) {
        seed = v;
        ierr = 0;
        return;
      }
    }
  }
  // Each candidate either fails or ends the call, so no failure means that no candidate was left:
  // seed 0 with ierr 0 tells the caller to stop scanning.
  if (!failed) return;
  kline(" ## ERROR: TOO MANY Q2 SEARCHES FAILED ");
  kline(" DOMAINS MAY NOT OVERLAP .... ");
  for (int v = first; v <= last; ++v) {
    if (!candidate(v)) continue;
    if (place_outside(v)) {
      seed = v;
      ierr = 0;
    } else {
      ierr = 1;
    }
    // The loop ends at its first candidate, placed or not. If it could not be placed, ierr 1 makes
    // am_findbkfull_ end the run.
    return;
  }
  ierr = 0;
}

// Volume driver: a vertex inside the background gets its tetrahedron and distance 0, one outside
// gets its nearest found boundary triangle in btri, the distance to it, and that triangle's
// tetrahedron as seed. The same counter supplies the queue stamp and serves the walks and surface
// searches.
void am_findbkfull_(const FullVolumeMesh& m, const WalkMesh& back, Vec1<int> tstamp, Vec1<int> fstamp,
                    StampCounter& counter, FullLocation& r, int& ierr) {
  ierr = 0;
  const int np = m.np;
  const Neighbours nb = neighbours(np, 0, Cols<const int>(nullptr, 4), m.ne, m.intmat);
  for (int v = 1; v <= np; ++v) m.base[v] = 0;
  setbase_(np, m.ne, m.intmat, m.base);
  double box[6];
  getbb_(back.npoin, back.coord, box);
  std::vector<int> source(std::size_t(np) + 1, 0);
  const Vec1<int> sources(source.data());
  for (int v = 1; v <= np; ++v) {
    r.seeds[v] = r.btri[v] = r.qstamp[v] = 0;
    r.dist[v] = kFullFar;
  }
  // One value marks waiting points for the whole run; flood resets a point's qstamp to 0 when it
  // leaves the queue.
  const int stamp = counter.fresh();
  const std::vector<double> normals = fullfacenormals_(back.nface, back.coord, back.bface);
  // The triangles share one reference, and the surface searches below ask for reference 0. surf is
  // given pointers to refs and normals, so both must live as long as it is used.
  std::vector<int> refs(std::size_t(std::max(back.nface, 1)), 1);
  LocSurface surf;
  surf.npoin = back.npoin;
  surf.nface = back.nface;
  surf.coord = back.coord;
  surf.faces = back.bface;
  surf.lfasu = Vec1<const int>(refs.data());
  surf.fsufa = back.fsufa;
  surf.rface = Cols<const double>(normals.data(), 3);
  WalkRandom rng;
  int failures = 0, scan = 1;
  for (;;) {
    int seed = 0, gerr = 0;
    findgermfull_(scan, np, m, back, surf, counter, fstamp, box, sources, r, failures, seed, gerr);
    if (gerr != 0) {
      kline("  ==> findgermfull fails ! ");
      vardoa_internalexit_();
    }
    if (seed == 0) break;
    kprint("  after germs ", seed, " itetb ", r.seeds[seed], " germ ", sources[seed]);
    int first = 1, last = 0;
    flood(seed, np, Vec1<const int>(m.base), Vec1<const int>(nb.offsets.data()), Vec1<const int>(nb.nbrs.data()), sources, stamp, r, "AM_FINDBKFULL", "  BACK-MESH TET ",
          [&](int q, int start) {
            int ielem = 0, iface = 0, werr = 0;
            double w[4];
            am_search2_(1, m.coord.col(q), start, back, tstamp, counter, rng, ielem, w, iface, werr);
            if (werr == 0) {
              r.dist[q] = 0;
              r.btri[q] = 0;
              r.seeds[q] = ielem;
              return;
            }
            // Even a failed walk can end in a tetrahedron. Keeping it gives the point a positive
            // seed, so the flood can continue from it when no triangle is found below.
            if (ielem > 0 && ielem != r.seeds[q]) r.seeds[q] = ielem;
            int ifclo = 0, serr = 0;
            double bary[3], foot[3], d = kFullFar;
            const double zero[3] = {0, 0, 0};
            // The surface search starts from the boundary triangle the walk reported. Without a
            // valid one it is not run, and ifclo stays 0.
            if (iface > 0 && iface <= back.nface)
              am_surloc0_(surf, counter, fstamp, m.coord.col(q), zero, 0, iface, ifclo, bary, foot, d, 0, serr);
            if (ifclo <= 0) {
              kprint(iface > 0 && m.lpoib[q] != 0 ? " ** internal : distance not initialized (surface) for "
                                                  : " ** internal : distance not initialized (volume) for ",
                     q);
              return;
            }
            // On a repeated visit a triangle that is no nearer leaves the recorded triangle and
            // distance as they were.
            if (d < r.dist[q]) {
              r.btri[q] = ifclo;
              r.dist[q] = d;
              r.seeds[q] = back.bface(4, ifclo);
            }
          },
          first, last);
    // The seed now has a positive seeds entry, so the next scan steps over it. Vertices that
    // failed before it are not scanned again, but the flood may have reached them.
    scan = seed;
  }
  // Statistics.
  int inside = 0, outside = 0, untreated = 0, bdryInside = 0, volOut = 0, bdryOut = 0, pv = 0, pb = 0;
  double dv = 0, db = 0;
  for (int v = 1; v <= np; ++v) {
    if (m.base[v] <= 0) {
      ++untreated;
      continue;
    }
    if (r.seeds[v] <= 0) {
      kprint(" ** internal : a connected point not treated !!! ", v, " seed ", r.seeds[v]);
      continue;
    }
    const bool bdry = m.lpoib[v] != 0;
    // Distance 0 is written only for points held by a tetrahedron or lying on the boundary, so it
    // separates inside from outside without a further test.
    if (r.dist[v] <= 0) {
      ++inside;
      bdryInside += bdry;
    } else {
      ++outside;
      if (bdry) {
        ++bdryOut;
        if (r.dist[v] > db) db = r.dist[v], pb = v;
      } else {
        ++volOut;
        if (r.dist[v] > dv) dv = r.dist[v], pv = v;
      }
    }
  }
  kprint("  ", inside, " points inside the domain ");
  kprint("  ", outside, " points outside the domain ");
  kprint("  ", untreated, " untreated un-connected point ");
  kprint("  ", bdryInside, " surface points inside ");
  if (outside > 0) {
    kprint("  ", volOut, " volume  points outside ");
    kprint("  ", bdryOut, " surface points outside  ");
  }
  if (db > 0) kprintf("  maximal distance for surface point / domain  %16.8f for point %10d\n", db, pb);
  if (dv > 0) kprintf("  maximal distance for volume  point / domain  %16.8f for point %10d\n", dv, pv);
}

// Looks for the next unlocated surface point of type 2 and its nearest triangle, and gives in next
// the entry to resume from. The point is returned even when no triangle qualified, with seeds 0;
// since next has moved on, the caller can skip it without meeting it again.
void findgermfullsrf_(int restricted, int start, const FullSurfaceMesh& m, const LocSurface& back, const double box[6],
                      Vec1<const int> connected, FullLocation& r, Vec1<int> seedcopy, int& next, int& seed) {
  seed = 0;
  next = m.nbpoi + 1;
  for (int b = std::max(start, 1); b <= m.nbpoi; ++b) {
    const int v = m.bconi(1, b);
    if (v < 1 || v > m.np || m.bconi(4, b) != 2 || connected[v] <= 0 || r.seeds[v] != 0) continue;
    const double* p = m.coord.col(v);
    if (!am_inbox_(p, box))
      kprintf("  ## WARNING: FINDGERMSURF: POINT %10d IS OUTSIDE BACKGROUD DOMAIN BOUNDING BOX ! \n", v);
    // The point's normal is taken from the third value of its bconr column onwards.
    const double* n = m.bconr.col(b) + 2;
    double dfwd = kFullFar, dinv = kFullFar;
    int ffwd = 0, finv = 0;
    for (int f = 1; f <= back.nface; ++f) {
      if (back.faces(1, f) <= 0) continue;
      if (restricted == 1 && back.lfasu[f] != m.bconi(5, b)) continue;
      double d = 0, bary[3], foot[3];
      int ans = 0, icase = 0;
      isinface2loc_(0, 0, back.coord.col(1), back.faces.col(f), back.rface.col(f), p, d, bary, foot, ans, icase);
      const double dot = dot3(n, back.rface.col(f));
      // Triangles are split by whether their normal agrees with the point's; one at a right angle
      // has dot 0 and competes on both sides.
      if (dot >= 0 && d < dfwd) dfwd = d, ffwd = f;
      if (dot <= 0 && d < dinv) dinv = d, finv = f;
    }
    int f = ffwd;
    double d = dfwd;
    // The agreeing side wins only when strictly nearer. With dfwd 0.02 and dinv 0.01 the opposed
    // triangle is taken at 0.01. If neither side found a triangle, f becomes 0.
    if (!(dfwd < dinv)) {
      kline("  ** warning : inverse distance lower that forward distance ");
      f = finv, d = dinv;
    }
    r.seeds[v] = seedcopy[v] = f;
    r.dist[v] = f > 0 ? d : kFullFar;
    seed = v;
    next = b + 1;
    return;
  }
}

// Runs the surface floods on state the caller has already reset: seeds, seedcopy and qstamp at 0,
// dist filled. It repeats seed search and flood until the boundary entries are used up, and keeps
// seedcopy equal to seeds at each point it places.
void am_findbkfullsrfsearch_(int restricted, const FullSurfaceMesh& m, const LocSurface& back, Vec1<int> stamp,
                             StampCounter& counter, Vec1<const int> offsets, Vec1<const int> nbrs, Vec1<int> sources,
                             const double box[6], Vec1<const int> connected, FullLocation& r, Vec1<int> seedcopy,
                             bool traced) {
  const int np = m.np;
  const int qst = counter.fresh();
  int start = 1;
  for (;;) {
    int seed = 0, next = 0;
    findgermfullsrf_(restricted, start, m, back, box, connected, r, seedcopy, next, seed);
    start = next;
    if (seed == 0) break;
    sources[seed] = seed;
    if (traced) kprint("  after germs ", seed, " ifacb ", r.seeds[seed], " germ ", sources[seed]);
    // No triangle qualified for this point. It is passed over, and a later flood may still reach
    // it from a neighbour.
    if (r.seeds[seed] <= 0) continue;
    int localized = 0, improved = 0, first = 1, last = 0;
    flood(seed, np, connected, offsets, nbrs, sources, qst, r, "AM_FINDBKFULLSRF", "  BACK-MESH FACE ",
          [&](int q, int from) {
            const int b = m.lpoib[q];
            // The reference is passed on only in restricted mode and for points of type 2; other
            // points search with 0.
            const int iref = restricted != 0 && b > 0 && m.bconi(4, b) == 2 ? m.bconi(5, b) : 0;
            const double zero[3] = {0, 0, 0};
            int ifclo = 0, serr = 0;
            double bary[3], foot[3], d = kFullFar;
            am_surloc0_(back, counter, stamp, m.coord.col(q), zero, iref, from, ifclo, bary, foot, d, 0, serr);
            if (traced) {
              kprint(" point ", q, " surloc0 ", ifclo, " d ", d, sources[q]);
              if (b > 0) kprint(" bconi ", m.bconi(1, b), m.bconi(2, b), m.bconi(3, b), m.bconi(4, b), m.bconi(5, b), m.bconi(6, b));
              bystep_();
            }
            if (ifclo <= 0) return;
            // A first location is accepted at any distance, while a repeated one must be nearer
            // than the recorded distance.
            if (r.seeds[q] == 0) {
              ++localized;
            } else if (d < r.dist[q]) {
              ++improved;
            } else {
              return;
            }
            r.seeds[q] = seedcopy[q] = ifclo;
            r.dist[q] = d;
          },
          first, last);
    kprint(" ififo ", first, " nstack ", last);
    kprint(localized, " surface points localized ", improved, " improved ");
  }
}

// Surface driver: resets the location, floods over the triangle edges, then checks and counts the
// result per boundary entry. Vertices that no triangle connects are counted as untreated.
void am_findbkfullsrf_(int restricted, const FullSurfaceMesh& m, const LocSurface& back, Vec1<int> stamp,
                       StampCounter& counter, FullLocation& r, Vec1<int> seedcopy, int& ierr) {
  ierr = 0;
  const int np = m.np;
  const Neighbours nb = neighbours(np, m.nface, m.bface, 0, Cols<const int>(nullptr, 4));
  std::vector<int> conn(std::size_t(np) + 1, 0), source(std::size_t(np) + 1, 0);
  const Vec1<int> connected(conn.data()), sources(source.data());
  setbasesurf_(3, np, m.nface, m.bface, connected);
  // The box of the vertices of the live back triangles.
  double box[6] = {kFullFar, -kFullFar, kFullFar, -kFullFar, kFullFar, -kFullFar};
  for (int f = 1; f <= back.nface; ++f) {
    if (back.faces(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) grow_box(box, back.coord.col(back.faces(k, f)));
  }
  for (int v = 1; v <= np; ++v) {
    r.seeds[v] = seedcopy[v] = r.qstamp[v] = 0;
    r.dist[v] = m.lpoib[v] > 0 ? kFullFar : 0.0;
  }
  am_findbkfullsrfsearch_(restricted, m, back, stamp, counter, Vec1<const int>(nb.offsets.data()),
                          Vec1<const int>(nb.nbrs.data()), sources, box, connected, r, seedcopy, false);
  int on = 0, out = 0, untreated = 0, far = 0;
  double dmax = 0;
  bool dumped = false;
  for (int b = 1; b <= m.nbpoi; ++b) {
    const int v = m.bconi(1, b);
    if (v < 1 || v > np || connected[v] <= 0) {
      ++untreated;
      continue;
    }
    const int f = r.seeds[v];
    // The reference check below indexes lfasu by f, so a point without a triangle must leave the
    // loop here.
    if (f <= 0) {
      kprint(" ** internal : a connected point not treated !!! ", v, " seed ", f);
      continue;
    }
    if (m.bconi(4, b) == 2 && back.lfasu[f] != m.bconi(5, b)) {
      kprint(" invalid topo ! ", back.lfasu[f], m.bconi(5, b));
      // The back surface with the point, once per call (a later point would only overwrite it).
      if (!dumped && !gmfwrtmshbakfnd_("germ.meshb", 3, back.npoin, back.nface, back.coord, back.faces, back.lfasu,
                                       m.coord.col(v), m.coord.col(v)))
        gmf_debug_unwritten("germ.meshb");
      dumped = true;
    }
    // Rounding in the projection leaves tiny distances, so up to 1e-10 still counts as on the
    // surface.
    if (r.dist[v] <= 1e-10) {
      ++on;
    } else {
      ++out;
      if (r.dist[v] > dmax) dmax = r.dist[v], far = v;
    }
  }
  kprint("  ", on, " points on the surface ");
  kprint("  ", out, " surface points outside ");
  if (dmax > 0) kprintf("  maximal distance for surface point / domain  %16.8f for point %10d\n", dmax, far);
  kprint("  ", untreated, " untreated un-connected/volume point ");
}

// The line counterpart of findgermfullsrf_: it takes points of type 1, measures them against
// edges, and has no orientation to weigh. It too returns a point without an edge, with seeds 0.
void findgermfullefr_(int restricted, int start, const FullSurfaceMesh& m, const BackLines& back, const double box[6],
                      Vec1<const int> connected, FullLocation& r, int& next, int& seed) {
  seed = 0;
  next = m.nbpoi + 1;
  for (int b = std::max(start, 1); b <= m.nbpoi; ++b) {
    const int v = m.bconi(1, b);
    if (v < 1 || v > m.np || m.bconi(4, b) != 1 || connected[v] <= 0 || r.seeds[v] != 0) continue;
    const double* p = m.coord.col(v);
    if (!am_inbox_(p, box))
      kprintf("  ## WARNING: FINDGERMEFR: POINT %10d IS OUTSIDE BACKGROUD DOMAIN BOUNDING BOX ! \n", v);
    int best = 0;
    double dbest = kFullFar;
    for (int e = 1; e <= back.nedge; ++e) {
      const int* ed = back.inpoeb.col(e);
      if (ed[0] == ed[1]) continue;
      if (restricted == 1 && back.ledgb[e] != m.bconi(5, b)) continue;
      double d = kFullFar, w[2], foot[3];
      int ans = 0, iend = 0;
      isinedge2loc_(0, 0, back.coorb.col(1), ed, p, d, w, foot, ans, iend);
      if (d < dbest) {
        dbest = d, best = e;
        // A point this close is taken as lying on the edge, so the remaining edges are not
        // measured.
        if (d <= 1e-10) break;
      }
    }
    r.seeds[v] = best;
    r.dist[v] = best > 0 ? dbest : kFullFar;
    seed = v;
    next = b + 1;
    kprint(" ipoin ieclo, iedst    ", v, best, dbest);
    bystep_();
    return;
  }
}

// Line driver. With update above 0 the seeds given by the caller are kept, measured and used as
// the first sources; otherwise they are cleared. Points of type 0 are located when the flood
// reaches them but are never chosen as seeds.
void am_findbkfullefr_(int restricted, int update, const FullSurfaceMesh& m, int nedge, Cols<const int> edges,
                       const BackLines& back, StampCounter& counter, Vec1<int> emark, FullLocation& r, int& ierr) {
  ierr = 0;
  const int np = m.np;
  Neighbours nb = edge_neighbours(np, nedge, edges);
  // The connected marks: a live line edge through the vertex.
  std::vector<int> conn(std::size_t(np) + 1, 0), source(std::size_t(np) + 1, 0);
  const Vec1<int> connected(conn.data()), sources(source.data());
  for (int e = 1; e <= nedge; ++e) {
    const int a = edges(1, e), c = edges(2, e);
    if (a < 1 || c < 1 || a > np || c > np || a == c) continue;
    // The edge number serves as the mark; the code below only asks whether it is positive.
    connected[a] = connected[c] = e;
  }
  double box[6] = {kFullFar, -kFullFar, kFullFar, -kFullFar, kFullFar, -kFullFar};
  for (int e = 1; e <= back.nedge; ++e)
    if (back.inpoeb(1, e) != back.inpoeb(2, e))
      for (int k = 1; k <= 2; ++k) grow_box(box, back.coorb.col(back.inpoeb(k, e)));
  const int qst = counter.fresh();
  for (int v = 1; v <= np; ++v) {
    const int b = m.lpoib[v];
    const bool onLine = b > 0 && (m.bconi(4, b) == 0 || m.bconi(4, b) == 1);
    r.qstamp[v] = 0;
    r.dist[v] = onLine ? kFullFar : 0.0;
    if (update <= 0) r.seeds[v] = 0;
  }
  int first = 1, last = 0;
  if (update > 0) {
    kline(" update !!!!! version ! (verify provided germs ! ) ");
    for (int b = 1; b <= m.nbpoi; ++b) {
      const int v = m.bconi(1, b);
      if (v < 1 || v > np || r.seeds[v] == 0) continue;
      const int e = r.seeds[v];
      if (e < 1 || e > back.nedge) {
        kline("  ## WARNING: AM_FINDBKFULLEFR: INVALID SEED ON UPDATE MODE ! ");
        // Clearing the bad value makes the point an ordinary unlocated one, which the flood or the
        // seed search can still treat.
        r.seeds[v] = 0;
        continue;
      }
      double d = kFullFar, w[2], foot[3];
      int ans = 0, iend = 0;
      isinedge2loc_(0, 0, back.coorb.col(1), back.inpoeb.col(e), m.coord.col(v), d, w, foot, ans, iend);
      r.dist[v] = d;
      sources[v] = v;
    }
    // Vertices with a provided seed are removed from the rows for the whole run, so the flood
    // never queues them and their seeds stay as given. Their own rows remain, which lets them act
    // as sources.
    filter_neighbours(nb, np, [&](int q) { return r.seeds[q] == 0; });
    for (int v = 1; v <= np; ++v)
      if (r.seeds[v] > 0 && connected[v] > 0)
        s_pushfull_(r.mstack, v, connected, r.seeds, r.dist, sources, qst, r.qstamp, 0, 0,
                    Vec1<const int>(nb.offsets.data()), Vec1<const int>(nb.nbrs.data()), first, last, r.queue);
  }
  int start = 1;
  int seed = 0;
  for (;;) {
    int localized = 0, improved = 0;
    // The first pass has seed 0 and only drains what update mode queued. Without update the queue
    // is empty and flood returns at once.
    flood(seed, np, connected, Vec1<const int>(nb.offsets.data()), Vec1<const int>(nb.nbrs.data()), sources, qst, r, "AM_FINDBKFULLEFR", "  BACK-MESH FACE ",
          [&](int q, int from) {
            const int b = m.lpoib[q];
            const int iref = restricted == 1 && b > 0 && m.bconi(4, b) == 1 ? m.bconi(5, b) : 0;
            int iedge = 0, lerr = 0;
            double w[2], foot[3], d = kFullFar;
            am_linloc0_(back, counter, emark, m.coord.col(q), from, iref, iedge, w, foot, d, 0, lerr);
            if (iedge <= 0) return;
            if (r.seeds[q] == 0) {
              ++localized;
            } else if (d < r.dist[q]) {
              ++improved;
            } else {
              return;
            }
            r.seeds[q] = iedge;
            r.dist[q] = d;
          },
          first, last);
    if (seed > 0 || localized + improved > 0) kprint(localized, " line points localized ", improved, " improved ");
    first = 1, last = 0;
    // The next seed point; one whose search found no edge is passed over.
    for (;;) {
      int next = 0;
      findgermfullefr_(restricted, start, m, back, box, connected, r, next, seed);
      start = next;
      kprint(" ipoin ", seed);
      // Leaves with a usable seed or with 0 when the entries are used up. start moves on each
      // time, so a skipped point is not offered again.
      if (seed == 0 || r.seeds[seed] > 0) break;
      kprint("  ## invalid topological germ found => skipped ! ", r.seeds[seed]);
    }
    if (seed == 0) break;
    sources[seed] = seed;
  }
  int on = 0, out = 0, untreated = 0, far = 0;
  double dmax = 0;
  for (int b = 1; b <= m.nbpoi; ++b) {
    const int v = m.bconi(1, b);
    if (v < 1 || v > np || m.bconi(4, b) != 1 || connected[v] <= 0) {
      ++untreated;
      continue;
    }
    if (r.seeds[v] <= 0) {
      kprint(" ** internal : a connected point not treated !!! ", v, " seed ", r.seeds[v]);
      continue;
    }
    // Here any positive distance counts as outside, with no tolerance as in the surface
    // statistics.
    if (r.dist[v] <= 0) {
      ++on;
    } else {
      ++out;
      if (r.dist[v] > dmax) dmax = r.dist[v], far = v;
    }
  }
  kprint("  ", on, " points on line(s) ");
  kprint("  ", out, " line points outside ");
  if (dmax > 0) kprintf("  maximal distance for line point / domain  %16.8f for point %10d\n", dmax, far);
  kprint("  ", untreated, " untreated un-connected/volume/surface point ");
}

// Gives one unit normal per triangle, three values each. Triangles with first vertex 0 or below
// and those of zero area keep a zero vector, so numbering stays aligned with bface. A right
// triangle with legs 2 and 3 gives a cross product of length 6, which is divided down to 1.
std::vector<double> fullfacenormals_(int nface, Cols<const double> coord, Cols<const int> bface) {
  std::vector<double> n(3 * std::size_t(std::max(nface, 1)), 0.0);
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const double* a = coord.col(bface(1, f));
    const double* b = coord.col(bface(2, f));
    const double* c = coord.col(bface(3, f));
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double* w = &n[3 * std::size_t(f - 1)];
    crosprd_(w, u, v);
    const double l = std::sqrt(dot3(w, w));
    if (l > 0)
      for (int k = 0; k < 3; ++k) w[k] /= l;
  }
  return n;
}
