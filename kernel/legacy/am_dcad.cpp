/*
 * Turns a referenced surface triangulation into points, lines and surface loops, and writes them
 * to files on request. The extraction first checks the live triangles, then classifies each vertex
 * the first time a triangle reaches it, walking the lines that leave a corner as soon as that
 * corner is found. For the surfaces, cor2lin_ must run before linesurf_: it hides a corner number
 * in the type entry of each corner, and linesurf_ goes from line to line through these numbers.
 * The types must be restored before the files are written, and also on the error paths after the
 * numbering.
 */
#include "kernel/legacy/am_dcad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/legacy/am_fio.hpp"
#include "meshio/am_inout_bak.hpp"
#include "meshio/am_inout_dbg2.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kMref = 1000;  // reference pairs at one vertex

// One line: the head text, then the n values of `at(1..n)`.
template <class At>
void print_list(const char* head, int n, At&& at) {
  KLine l;
  l.text(head);
  for (int i = 1; i <= n; ++i) l.integer(at(i));
  l.flush_line();
}

// The corner number of the boundary point of vertex v while cor2lin_ numbering stands, 0 when v is
// no corner.
int corner_of(Cols<const int> bconi, Vec1<const int> lpoib, int v) {
  const int t = bconi(kDpType, lpoib[v]);
  return t < 0 ? -t : 0;
}

// Corners back to type 0.
void unnumber_corners(int nboun, Cols<int> bconi) {
  // Only numbered corners are negative, so -7 becomes 0 while line points (1) and surface points
  // (2) keep their type.
  for (int i = 1; i <= nboun; ++i) bconi(kDpType, i) = std::max(bconi(kDpType, i), 0);
}

// The sign goes on the line number alone; the end-points are printed in stored order, even for a
// line followed backwards.
void print_line_record(Cols<const int> dlin, Vec1<const int> lplin, int l, int sign) {
  kprint("  LINE  ", sign * l, dlin(1, l), dlin(2, l), dlin(3, l), dlin(4, l));
  kprint("  END-POINTS ", lplin[dlin(kDlFirst, l)], lplin[dlin(kDlLast, l)]);
}

}  // namespace

void cor2lin_(int nboun, Cols<int> bconi, Vec1<const int> lpoib, int nline, Cols<const int> dlin,
              Vec1<const int> lplin, int mcor1, int mcor2, int& ncor, int& ncorlin, Cols<int> lcor,
              Vec1<int> corlin, int& ierr) {
  ierr = 0;
  ncor = 0;
  ncorlin = 0;
  for (int i = 1; i <= nboun; ++i) {
    // Line points and surface points have a non-zero type and get no number. An error return
    // leaves the corners numbered so far negative, and am_dcad_ resets them.
    if (bconi(kDpType, i) != 0) continue;
    if (ncor + 1 > mcor1) {
      kprint("  ## ERROR: COR2LIN: INCREASE MCOR1 ", mcor1);
      ierr = 1;
      return;
    }
    ++ncor;
    bconi(kDpType, i) = -ncor;
    lcor(1, ncor) = i;
    lcor(2, ncor) = 0;
    lcor(3, ncor) = 0;
  }
  if (ncor == 0) return;
  const Cols<const int> bc = bconi;
  // The ends of every line, first vertex then last; a non-corner end (next to an open edge) has no
  // group and is left to the loop walk to refuse.
  auto for_each_end = [&](auto&& use) {
    for (int l = 1; l <= nline; ++l)
      for (const int pos : {dlin(kDlFirst, l), dlin(kDlLast, l)})
        if (const int c = corner_of(bc, lpoib, lplin[pos]); c > 0) use(l, c);
  };
  // First of two passes over the same ends: this one only counts, so that each corner's group can
  // be given its exact place in corlin before anything is stored.
  for_each_end([&](int, int c) { ++lcor(2, c); });
  int total = 0;
  // Counts become start positions: counts 3 and 2 give starts 1 and 4 and a total of 5. Entry 3 is
  // cleared because the second pass uses it as the fill count.
  for (int c = 1; c <= ncor; ++c) {
    const int n = lcor(2, c);
    lcor(2, c) = total + 1;
    lcor(3, c) = 0;
    total += n;
  }
  // Checked before the first write to corlin, so an overflow leaves that array untouched.
  if (total > mcor2) {
    kprint("  ## ERROR: COR2LIN: INCREASE MCOR2 ", mcor2);
    kprint("  NEEDED ", total);
    ierr = 1;
    return;
  }
  ncorlin = total;
  // The next free place of a corner is its start plus what it already holds. A line whose two ends
  // are the same corner is entered there twice.
  for_each_end([&](int l, int c) { corlin[lcor(2, c) + lcor(3, c)++] = l; });
  // The fill count becomes the last position: start 4 with 2 entries ends at 5. A corner without
  // lines gets a last position one below its start, which linesurf_ recognises as an empty group.
  for (int c = 1; c <= ncor; ++c) lcor(3, c) = lcor(2, c) + lcor(3, c) - 1;
  for (int c = 1; c <= ncor; ++c) {
    KLine out;
    out.text(" line from ");
    out.integer(lcor(1, c));
    out.text(" = ");
    for (int k = lcor(2, c); k <= lcor(3, c); ++k) out.integer(corlin[k]);
    out.flush_line();
  }
}

void linesurf_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nface,
               Cols<const int> bconi, Vec1<const int> lpoib, int nline, Cols<const int> dlin,
               Vec1<const int> lplin, int s, int l0, int f0, Cols<const int> lcor, Vec1<const int> corlin,
               int mloop, int& nloop, int* loop, int& ierr) {
  ierr = 1;
  nloop = 0;
  if (l0 < 1 || l0 > nline) {
    kprint("  ## ERROR: LINESURF: WRONG LINE ", l0);
    return;
  }
  if (f0 < 1 || f0 > nface) {
    kprint("  ## ERROR: LINESURF: WRONG FACE ", f0);
    return;
  }
  if (dlin(kDlRef1, l0) != s && dlin(kDlRef2, l0) != s) {
    kprint("  ## ERROR: LINESURF: WRONG INITIAL LINE ", l0);
    kprint("  FOR SURFACE ", s);
    kprint("  LINE ", dlin(1, l0), dlin(2, l0), dlin(3, l0), dlin(4, l0));
    return;
  }
  if (lfasu[f0] != s) {
    kprint("  ## ERROR: LINESURF: WRONG INITIAL TRIANGLE ");
    kprint("  FACE ", bface(1, f0), bface(2, f0), bface(3, f0), bface(4, f0));
    kprint("  ON SUR ", lfasu[f0]);
    kprint("  CURRENT SURFACE ", s);
    return;
  }
  auto points = [&](int d) {
    const int a = dlin(kDlFirst, d), b = dlin(kDlLast, d);
    print_list("  POINTS     ", b - a + 1, [&](int i) { return lplin[a + i - 1]; });
  };
  // d is the line being followed and k the vertex where the previous one ended; k means nothing
  // until one line is stored.
  int d = l0, k = 0;
  for (;;) {
    // m is the reference on the far side of the line: for references 2 and 5, surface 5 gives m =
    // 2 and surface 2 gives m = 5.
    const int m = dlin(kDlRef1, d) != s ? dlin(kDlRef1, d) : dlin(kDlRef2, d);
    const int o = lplin[dlin(kDlFirst, d)], n = lplin[dlin(kDlLast, d)];
    int sign = 0;
    // The first line has no predecessor to connect to, so its direction comes from the vertex
    // order of f0: +1 if the edge shared with surface m starts at the line's first vertex, -1 if
    // it ends there.
    if (nloop == 0) {
      // Edge j of the triangle runs from local vertex j % 3 + 1 to (j + 1) % 3 + 1.
      for (int j = 1; j <= 3 && sign == 0; ++j) {
        const int g = fsufa(j, f0);
        if (g < 1 || lfasu[g] != m) continue;
        if (bface(j % 3 + 1, f0) == o) sign = 1;
        else if (bface((j + 1) % 3 + 1, f0) == o) sign = -1;
      }
      if (sign == 0) {
        kprint("  ## ERROR: LINESURF: CANNOT CHOOSE SIGN ");
        kprint("  FACE ", bface(1, f0), bface(2, f0), bface(3, f0));
        kprint("  LINE  ", d, dlin(1, d), dlin(2, d), dlin(3, d), dlin(4, d));
        kprint("  END-POINTS ", o, n);
        points(d);
        return;
      }
    } else if (k == o) {
      // A later line must start where the previous one ended. A closed line has both ends at k and
      // is taken forwards, since this test comes first.
      sign = 1;
    } else if (k == n) {
      sign = -1;
    } else {
      kprint("  ## ERROR: LINESURF: CANNOT CHOOSE SIGN ");
      kprint("  LINE  ", d, dlin(1, d), dlin(2, d), dlin(3, d), dlin(4, d));
      kprint("  END-POINTS ", o, n);
      kprint("  PREVIOUS LINE FOR SURF ", s);
      for (int i = 0; i < nloop; ++i) print_line_record(dlin, lplin, std::abs(loop[i]), loop[i] < 0 ? -1 : 1);
      return;
    }
    // This also bounds the walk: a path that never comes back to l0 fills its room and leaves with
    // status 2.
    if (nloop + 1 > mloop) {
      ierr = 2;
      return;
    }
    loop[nloop++] = sign * d;
    kprint(" surf ", s, " -> line ", sign * d);
    const int e = sign == 1 ? n : o;
    const int c = corner_of(bconi, lpoib, e);
    // The loop can turn only at a numbered corner with listed lines; an end without a number has
    // no group to look in.
    if (c == 0 || lcor(3, c) < lcor(2, c)) {
      kprint("  ## ERROR: LINESURF: OPEN SURFACE ");
      return;
    }
    int next = 0;
    for (int i = lcor(2, c); i <= lcor(3, c) && next == 0; ++i) {
      const int l = corlin[i];
      const int r1 = dlin(kDlRef1, l), r2 = dlin(kDlRef2, l);
      // With s = 1 and m = 2, a line with references 1 and 2 is passed over and one with 1 and 3
      // is taken. This also rules out the line just followed, whose far side is m.
      if ((r1 == s && r2 != m) || (r2 == s && r1 != m)) next = l;
    }
    if (next == 0) {
      kprint("  ## ERROR: LINESURF: OPEN SURFACE ");
      return;
    }
    // Back at the starting line the loop is complete; l0 is already its first entry and is not
    // stored again.
    if (next == l0) break;
    k = e;
    d = next;
  }
  ierr = 0;
}

void am_dcad_(const LineQuery& q, int npoin, int nface, Cols<const double> coord, Vec1<int> lpoib, int mboun,
              int& nboun, Cols<int> bconi, int mline, int& nline, int& ntplin, Cols<int> dlin, Vec1<int> lplin,
              int isurrec, int& nsurf, int& ntsur2, Cols<int> psur2, Vec1<int> dsur2, int medge, Cols<int> dsur,
              int& ierr) {
  ierr = 1;
  nboun = 0;
  nline = 0;
  ntplin = 0;
  nsurf = 0;
  // A checking pass ahead of any table write: it finds the highest reference, which sizes the use
  // of dsur, and stops on bad input before a point is numbered.
  for (int f = 1; f <= nface; ++f) {
    if (q.bface(1, f) <= 0) continue;
    // The per-surface tables start at reference 1.
    if (q.lfasu[f] < 1) {
      kprint("  ## ERROR: AM_DCAD: TRIANGLE ", f, " HAS REFERENCE ", q.lfasu[f]);
      kprint("  REFERENCES MUST BE AT LEAST 1 ");
      return;
    }
    nsurf = std::max(nsurf, q.lfasu[f]);
    // a coordinate that is not a number would go into both files as it is
    for (int k = 1; k <= 3; ++k) {
      const int p = q.bface(k, f);
      const double* x = coord.col(p);
      if (std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2])) continue;
      kprint("  ## ERROR: AM_DCAD: VERTEX ", p, " OF TRIANGLE ", f, " HAS A COORDINATE THAT IS NOT FINITE ");
      return;
    }
  }
  if (nsurf > medge) {
    kprint("  ## ERROR: AM_DCAD: INCREASE MEDGE ", medge);
    kprint("  MUST BE AT LEAD > nsurf ", nsurf);
    return;
  }
  for (int s = 1; s <= nsurf; ++s) dsur(1, s) = dsur(2, s) = 0;
  // Zero means not met yet; the classification below relies on it to handle each vertex once, from
  // the first live triangle that holds it.
  std::fill(lpoib.data(), lpoib.data() + npoin, 0);

  std::vector<int> lref(2 * kMref);
  int nsp = 0, nlp = 0, ncp = 0;
  for (int f = 1; f <= nface; ++f) {
    if (q.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = q.bface(k, f);
      if (lpoib[p] != 0) continue;
      if (nboun + 1 > mboun) {
        kprint("  ## ERROR: AM_DCAD: INCREASE mboun", mboun);
        return;
      }
      ++nboun;
      lpoib[p] = nboun;
      bconi(kDpVertex, nboun) = p;
      int nref = 0, qerr = 0;
      depline_(q, p, f, kMref, nref, lref.data(), qerr);
      bconi(2, nboun) = 0;
      bconi(3, nboun) = 0;
      if (nref == 0) {
        bconi(kDpType, nboun) = 2;
        bconi(kDpTag, nboun) = q.lfasu[f];
        ++nsp;
        continue;
      }
      // Tag 0 stands for no line yet. It is filled once all lines are known, and a zero left after
      // that is an error.
      bconi(kDpType, nboun) = nref == 1 ? 1 : 0;
      bconi(kDpTag, nboun) = 0;
      if (nref == 1) {
        ++nlp;
        continue;
      }
      ++ncp;
      for (int r = 0; r < nref; ++r) {
        const int r1 = lref[std::size_t(2 * r)], r2 = lref[std::size_t(2 * r + 1)];
        bool known = false;
        // A line is met from both its ends but stored once: if the line between corners 4 and 9
        // was walked from 4, then at 9 the same reference pair and the matching last vertex mark
        // it as known.
        for (int l = 1; l <= nline && !known; ++l)
          known = dlin(kDlRef1, l) == r1 && dlin(kDlRef2, l) == r2 &&
                  (lplin[dlin(kDlFirst, l)] == p || lplin[dlin(kDlLast, l)] == p);
        if (known) continue;
        kprint(" line ", r1, r2, " does not exist ");
        int iscor = 0;
        iscorner_(q, p, f, r1, r2, iscor, qerr);
        if (qerr != 0) {
          kprint("  ## ERROR: AM_DCAD: ISCORNER FAILS ", qerr);
          kprint("  POINT ", p, " FACE ", f);
        }
        if (iscor == 0) continue;
        if (nline + 1 > mline) {
          kprint("  ## ERROR: AM_DCAD: INCREASE MLINE ", mline);
          kprint("  RE-COMPILATION NEEDED ");
          return;
        }
        // Lines are packed without gaps: if the last one ends at position 12, this one starts at
        // 13.
        const int first = nline == 0 ? 1 : dlin(kDlLast, nline) + 1;
        // lplin shares the capacity mboun with the points, but consecutive lines repeat their
        // common corners, so it can fill up first. A line needs at least its two ends.
        const int room = mboun - ntplin;
        if (room < 2) {
          kprint("  ## ERROR: AM_DCAD: INCREASE MBOUN ", mboun);
          kprint("  RE-COMPILATION NEEDED ");
          return;
        }
        int nplin = 0;
        // The walk writes straight into the free tail of lplin. nline and ntplin are raised only
        // after it succeeds, so a failed walk adds no line to the counts.
        getline_(q, p, f, r1, r2, room, nplin, lplin.data() + (first - 1), qerr, false);
        if (qerr == 2) {
          kprint("  ## ERROR: AM_DCAD: INCREASE MBOUN ", mboun);
          kprint("  RE-COMPILATION NEEDED ");
          return;
        }
        if (qerr != 0) {
          kprint("  ## ERROR: AM_DCAD: GETLINE FAILS ", qerr);
          kprint("  POINT ", p, " FACE ", f);
          kprint("  SURFS ", r1, r2);
          return;
        }
        // The line face: the triangle holding the line's first edge, which the walk's first step
        // found (the same scan from the same germ).
        int inext = 0, lface = 0;
        nextpoint_(q, p, 0, f, r1, r2, inext, lface, qerr);
        ++nline;
        ntplin += nplin;
        dlin(kDlFirst, nline) = first;
        dlin(kDlLast, nline) = ntplin;
        dlin(kDlRef1, nline) = r1;
        dlin(kDlRef2, nline) = r2;
        kprint("  line  ", nline, first, ntplin, r1, r2);
        kprint("  nplin ", nplin);
        kprint(" end-point ", lplin[first], lplin[ntplin]);
        print_list(" points    ", nplin, [&](int i) { return lplin[first + i - 1]; });
        kprint(" face      ", lface);
        // Both surfaces along the line need a starting triangle of their own. lface can carry only
        // one of the two references, so the other triangle is looked for among its neighbours. A
        // surface keeps the first line found for it.
        for (const int r : {r1, r2}) {
          if (dsur(1, r) != 0) continue;
          int g = 0;
          if (lface >= 1 && q.lfasu[lface] == r) {
            g = lface;
          } else if (lface >= 1) {
            // Across the first edge first, then any edge neighbour carrying r.
            for (int j = 1; j <= 3 && g == 0; ++j) {
              const int h = q.fsufa(j, lface);
              const int a = q.bface(j % 3 + 1, lface), b = q.bface((j + 1) % 3 + 1, lface);
              if (h >= 1 && q.lfasu[h] == r && (a == p || b == p) && (a == inext || b == inext)) g = h;
            }
            for (int j = 1; j <= 3 && g == 0; ++j) {
              const int h = q.fsufa(j, lface);
              if (h >= 1 && q.lfasu[h] == r) g = h;
            }
          }
          if (g == 0) {
            kprint("  ## ERROR: AM_DCAD: WRONG LINE DATA ");
            if (lface >= 1)
              kprint("  FACE ", q.bface(1, lface), q.bface(2, lface), q.bface(3, lface), " surf ", q.lfasu[lface]);
            return;
          }
          dsur(1, r) = nline;
          dsur(2, r) = g;
        }
      }
    }
  }

  for (int l = 1; l <= nline; ++l)
    for (int i = dlin(kDlFirst, l); i <= dlin(kDlLast, l); ++i) bconi(kDpTag, lpoib[lplin[i]]) = l;
  bool undefined = false;
  // Lines are started only at corners, so a ring of line points without any corner is never walked
  // and its points still have tag 0 here.
  for (int i = 1; i <= nboun; ++i)
    if (bconi(kDpTag, i) == 0) {
      kprint("  POINT ", bconi(kDpVertex, i), " ON AN UNDEFINED LINE ! ");
      undefined = true;
    }
  if (undefined) {
    kprint("  ## ERROR: AM_DCAD: SOME LINES ARE UNDEFINED ! ");
    kprint("  => LOOP LINES ARE NOT CURRENTLY HANDLED ");
    kprint("  => SPLIT LINES USING CAD");
    return;
  }
  // Each new point raised exactly one of the three counters, so their sum must match nboun.
  if (nsp + nlp + ncp != nboun) {
    kprint("  ## ERROR: AM_DCAD: WRONG COUNT OF SURFACE POINTS ");
    kprint("  nboun ", nboun);
    kprint("  end-points + lines pts + surf. pts  = ", nsp + nlp + ncp);
    return;
  }
  auto summary = [&] {
    kprint("           ");
    kprint("  am_dcad: ", nboun, " boundary points");
    kprint("           ", nsp, " inside surfaces ");
    kprint("           ", nlp, " on lines ");
    kprint("           ", ncp, " end-points ");
    kprint("           ", nline, " lines");
  };
  if (isurrec == 0) {
    nsurf = 0;
    ntsur2 = 0;
    summary();
    kprint("  am_dcad: no surface CAD recovery ");
    ierr = 0;
    return;
  }

  std::vector<int> lcor(3 * std::size_t{kDcadMcor1}), corlin(std::size_t{kDcadMcor2});
  int ncor = 0, ncorlin = 0, cerr = 0;
  // A read-only view of the same table: it shows linesurf_ the negative corner numbers and, after
  // the reset, shows the writers the plain types.
  const Cols<const int> bc = bconi;
  cor2lin_(nboun, bconi, lpoib, nline, dlin, lplin, kDcadMcor1, kDcadMcor2, ncor, ncorlin,
           Cols<int>(lcor.data(), 3), Vec1<int>(corlin.data()), cerr);
  if (cerr != 0) {
    unnumber_corners(nboun, bconi);
    return;
  }
  ntsur2 = 0;
  // Every reference from 1 to nsurf needs a line here. If only 1 and 3 are in use, dsur(1, 2) is
  // still 0 and linesurf_ refuses it as a wrong line.
  for (int s = 1; s <= nsurf; ++s) {
    kprint("  surface ", s, " starting line ", dsur(1, s), " face ", dsur(2, s));
    // Loops are packed in dsur2 like the lines in lplin: after a loop ending at 7 the next starts
    // at 8. With mline = 10 it then has room for 3 entries.
    const int first = s == 1 ? 1 : psur2(2, s - 1) + 1;
    const int room = mline - first + 1;
    if (room < 2) {
      kprint("  ## ERROR: AM_DCAD: INCREASE MLINE ", mline);
      kprint("  RE-COMPILATION NEEDED (array dsur2)");
      unnumber_corners(nboun, bconi);
      return;
    }
    int nloop = 0, lerr = 0;
    linesurf_(q.bface, q.fsufa, q.lfasu, nface, bc, lpoib, nline, dlin, lplin, s, dsur(1, s), dsur(2, s),
              Cols<const int>(lcor.data(), 3), Vec1<const int>(corlin.data()), room, nloop,
              dsur2.data() + (first - 1), lerr);
    // linesurf_ returns 2 without a message, so the reason is printed here; for its other failures
    // it has already printed one.
    if (lerr == 2) {
      kprint("  ## ERROR: AM_DCAD: INCREASE MLINE ", mline);
      kprint("  RE-COMPILATION NEEDED (array dsur2)");
    }
    if (lerr != 0) {
      unnumber_corners(nboun, bconi);
      return;
    }
    psur2(1, s) = first;
    psur2(2, s) = first + nloop - 1;
    ntsur2 = psur2(2, s);
    kprint("  surface  ", s, psur2(1, s), psur2(2, s));
    print_list("  lines    ", nloop, [&](int i) { return dsur2[first + i - 1]; });
  }
  // Must come before the writers, which are handed bc and would otherwise get negative types for
  // the corners.
  unnumber_corners(nboun, bconi);

  // The two files go together: neither is written through a link planted under its name, and the
  // mesh just written goes again when the description cannot be written.
  if (fio_refuse_link("d_cad.meshb", "AM_DCAD") || fio_refuse_link("d_cad.qorm", "AM_DCAD")) return;
  if (!gmfwrtsurf_("d_cad.meshb", 0, nboun, nface, bc, lpoib, coord, q.bface, q.lfasu, 0, 0, 0)) return;
  if (!gmfwrtqorm_(nboun, nline, nsurf, coord, bc, lpoib, dlin, lplin, nsurf, psur2, dsur2, nface, q.bface,
                   q.lfasu)) {
    kprint("  ## ERROR: CANNOT CREATE FILE ");
    kprint("  d_cad.qorm");
    std::remove("d_cad.meshb");  // written just now, of no use without its description
    return;
  }
  summary();
  kprint("           ", nsurf, " surfaces   ");
  // Status 1 has stood since the start, so success is reported only once both files are written.
  ierr = 0;
}
