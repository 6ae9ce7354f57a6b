/*
 * Derives connectivity tables from a CAD description of lines and surfaces, and passes boundary
 * conditions down from surfaces to lines to end points. caddastru_ drives the first part, calling
 * the list builders in order because they share scratch arrays. For the second, gtblin_ fills the
 * line triples (kind, value, body) that gtbenp_ reads, and gtbodylin_ does the same for
 * gtbodyendp_ with the body row alone. Composite lines, whose entries are signed line numbers, are
 * resolved by lineendpo_ wherever end points are needed. renubou_ stands apart and renumbers the
 * points of a face mesh.
 */
#include "kernel/legacy/am_fecad.hpp"

#include <algorithm>
#include <cstdlib>

#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Entry range [lo, hi] of the lines of surface s: for the incidence lists (leading lines of types 9
// and 10 left out) or for the boundary conditions (all lines).
void surface_lines(const CadStore& surfs, int s, bool leading, int& lo, int& hi) {
  const int t = surfs.type(s), n = surfs.size(s);
  lo = 1;
  hi = n;
  // These trailing entries are skipped in both modes, so a type 8 surface of 6 entries yields 1 to
  // 4. A type 9 surface of 7 yields 4 to 7 for the incidence lists and 1 to 7 for the conditions.
  if (t == 8) hi = n - 2;
  else if (t == 16 || t == 161 || t == 162 || t == 163) hi = n - 1;
  else if (!leading && t == 9) lo = 4;
  else if (!leading && t == 10) lo = 5;
}

// Calls use(s, l) for every line l of every surface s in order (sign dropped).
template <class Use>
void for_surface_lines(const CadStore& surfs, bool leading, Use&& use) {
  for (int s = 1; s <= surfs.count; ++s) {
    int lo = 0, hi = 0;
    surface_lines(surfs, s, leading, lo, hi);
    for (int i = lo; i <= hi; ++i) use(s, std::abs(surfs.entry(s, i)));
  }
}

// Pointer-and-list form of the items of n entities: count(add) calls add(entity, item) for every
// incidence, in the order of the list; twice (count, then fill). Past `cap` entries the three
// lines of `what` and the run stops.
template <class Walk>
void incidences(int n1, int cap, Vec1<int> list, Vec1<int> ptr, int& total, const char* what,
                const char* const* extra, int nextra, Walk&& walk) {
  // The items of entity e end up in list[ptr[e] + 1 .. ptr[e + 1]], so n1 is the entity count plus
  // one. Take 2 items for entity 1 and 1 for entity 2: the counts 0 2 1 sum to the starts 0 2 3,
  // filling moves them to 2 3 3, and the shift restores 0 2 3.
  ifilvc_s_(n1, ptr.data(), 0);
  walk([&](int e, int) { ++ptr[e + 1]; });
  for (int p = 2; p <= n1; ++p) ptr[p] += ptr[p - 1];
  // The count pass has written nothing to list, so the capacity test comes before the first store.
  // The walk must offer the same pairs in both passes.
  if (ptr[n1] > cap) {
    kline(what);
    kprintf("  needed: %10d\n", ptr[n1]);
    kprintf(" current: %10d\n", cap);
    for (int i = 0; i < nextra; ++i) kline(extra[i]);
    vardoa_internalexit_();
  }
  walk([&](int e, int item) { list[++ptr[e]] = item; });
  // Runs downwards, since going up would copy the first pointer over all the others.
  for (int p = n1; p >= 2; --p) ptr[p] = ptr[p - 1];
  ptr[1] = 0;
  total = ptr[n1];
}

// The composite owner of every line: the highest composite line listing it, -1 for a composite
// line listed by none, 0 otherwise.
void composite_owners(const CadStore& lines, Vec1<int> lcomp) {
  ifilvc_s_(lines.count, lcomp.data(), 0);
  // A later composite overwrites the owner set by an earlier one. A composite line receives -1 in
  // its own turn, and after that only a higher-numbered composite listing it can put an owner
  // there.
  for (int i = 1; i <= lines.count; ++i) {
    if (!lines.composite(i)) continue;
    for (int j = 1; j <= lines.size(i); ++j) lcomp[std::abs(lines.entry(i, j))] = i;
    lcomp[i] = -1;
  }
}

// Kind precedence of lines and points: whether the offered kind k replaces the current K.
bool line_replaces(int mode, int cur, int k) {
  // In mode 1 the lowest kind wins, except that 4 beats everything but -1, and -1 is final.
  // Starting from 10, the offers 3, 5, 4, 2, -1 leave 3, 3, 4, 4, -1.
  if (mode == 1) {
    if (cur == -1) return false;
    if (cur == 4) return k == -1;
    return k < cur || k == 4;
  }
  // In the other modes the highest kind wins and 6 is final, even against a larger one.
  return cur != 6 && k > cur;
}
// Under a final kind, and under 4 in mode 1, the value that came with it stays; otherwise equal
// kinds keep the larger value.
bool line_keeps_max(int mode, int cur) { return mode == 1 ? cur != -1 && cur != 4 : cur != 6; }

bool point_replaces(int mode, int cur, int k) {
  if (mode == 1) {
    if (cur == -1) return false;
    if (cur == 4) return k == -1;
    // Kind 6 wins over 3 in either order: it replaces 3 below, and here it refuses 3.
    if (cur == 6) return k == 4 || (k < 6 && k != 3);
    return k == 4 || k == 6 || k < cur;
  }
  if (cur == 6) return false;
  // Outside mode 1, kind 2 replaces anything but 6 and then holds against 3: the offers 5, 2, 3, 4
  // leave 5, 2, 2, 4.
  if (k == 2) return true;
  if (k == 3 && cur == 2) return false;
  return k > cur;
}

void offer_line(int mode, int* t, int k, int v) {
  if (line_replaces(mode, t[0], k)) {
    t[0] = k;
    t[1] = v;
  } else if (k == t[0] && line_keeps_max(mode, t[0])) {
    t[1] = std::max(t[1], v);
  }
}

// The special line records onto the lines (kind and value when `kinds`, and the body).
void apply_linbc(const CadStore& lines, Cols<int> blina, int nlinbc, Cols<const int> linbc, bool kinds) {
  // nlinbc is one past the last record, so a value of 1 means none; npoibc and nsrev are read the
  // same way.
  for (int r = 1; r < nlinbc; ++r) {
    const int l = linbc(1, r), k = linbc(2, r), v = linbc(3, r), b = linbc(4, r);
    auto set = [&](int x) {
      if (kinds) {
        blina(1, x) = k;
        blina(2, x) = v;
      }
      // A nonzero body is taken as it stands. Zero keeps a body already found and lifts the
      // untouched mark -2 to 0.
      blina(3, x) = b != 0 ? b : std::max(blina(3, x), 0);
    };
    set(l);
    if (lines.composite(l))
      for (int j = 1; j <= lines.size(l); ++j) set(std::abs(lines.entry(l, j)));
  }
}

// A composite line takes every triple entry (from `first`) its sub-lines share within [-10, 100].
void composite_agreement(const CadStore& lines, Cols<int> blina, int first) {
  for (int l = 1; l <= lines.count; ++l) {
    if (!lines.composite(l) || lines.size(l) < 1) continue;
    for (int e = first; e <= 3; ++e) {
      // The starting bounds set the accepted range: sub-lines all at 120 leave lo at 100 and hi at
      // 120, which counts as no agreement. Without agreement the composite keeps its own entry.
      int lo = 100, hi = -10;
      for (int j = 1; j <= lines.size(l); ++j) {
        const int x = blina(e, std::abs(lines.entry(l, j)));
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      if (lo == hi) blina(e, l) = lo;
    }
  }
}

// Bodies of 0 or below are marks, not numbers, and must not index bodkind.
int body_kind(Cols<const int> bodkind, int b) { return b >= 1 ? bodkind(1, b) : 0; }

void print_triples(const char* head, const char* what, int n, Cols<const int> t) {
  kline(head);
  for (int i = 1; i <= n; ++i) kprintf(" %s %6d b.c.= %5d%5d%5d\n", what, i, t(1, i), t(2, i), t(3, i));
}

}  // namespace

void lineendpo_(const CadStore& lines, int iline, int& ip1, int& ip2) {
  if (!lines.composite(iline)) {
    ip1 = lines.entry(iline, 1);
    ip2 = lines.entry(iline, lines.size(iline));
    return;
  }
  // Down to the plain line at one end, the sign carrying the sense of every level above it (a
  // reversed composite is entered from its last entry, run backwards).
  auto descend = [&](int x, bool at_start) {
    // A chain of distinct composites cannot be longer than the number of lines, so reaching that
    // depth proves a cycle.
    for (int level = 0; lines.composite(std::abs(x)); ++level) {
      if (level >= lines.count) {
        kprint("  ## ERROR: LINEENDPO: COMPOSITE LINES LEAD BACK TO THEMSELVES FROM LINE ", iline);
        vardoa_internalexit_();
      }
      kprint(" sub-polyline for iline= ", iline);
      const int k = std::abs(x);
      const bool first = (x > 0) == at_start;
      const int y = lines.entry(k, first ? 1 : lines.size(k));
      x = x > 0 ? y : -y;
    }
    return x;
  };
  const int a = descend(lines.entry(iline, 1), true);
  const int b = descend(lines.entry(iline, lines.size(iline)), false);
  const int la = std::abs(a), lb = std::abs(b);
  // A negative sign means the plain line is run backwards, so its first and last entries change
  // places.
  ip1 = a > 0 ? lines.entry(la, 1) : lines.entry(la, lines.size(la));
  ip2 = b > 0 ? lines.entry(lb, lines.size(lb)) : lines.entry(lb, 1);
}

void idactli_(const CadStore& lines, const CadStore& surfs, Vec1<int> lactl, int nsrev, Cols<const int> srev,
              int& nactl) {
  ifilvc_s_(lines.count, lactl.data(), 0);
  auto mark = [&](int l, int v) {
    lactl[l] = v;
    if (lines.composite(l))
      for (int j = 1; j <= lines.size(l); ++j) lactl[std::abs(lines.entry(l, j))] = v;
  };
  // Three passes whose order decides: leading lines of types 9 and 10 get -1, then lines used by
  // the incidence ranges get 1 even over a -1. The srev records come last and touch only lines
  // still at 0.
  for (int s = 1; s <= surfs.count; ++s) {
    const int t = surfs.type(s);
    if (t != 9 && t != 10) continue;
    for (int i = 1; i <= (t == 9 ? 3 : 4); ++i) mark(std::abs(surfs.entry(s, i)), -1);
  }
  for_surface_lines(surfs, false, [&](int, int l) { mark(l, 1); });
  for (int r = 1; r < nsrev; ++r)
    if (srev(2, r) == 2 && lactl[srev(3, r)] == 0) lactl[srev(3, r)] = -1;
  iadcv_s_(lines.count, lactl.data(), lactl.data(), 1);
  imincv_s_(lines.count, lactl.data(), lactl.data(), 1);
  iadv_s_(lines.count, nactl, lactl.data());
  kprint(" exiting idactli: nline,nactl= ", lines.count, nactl);
}

void filisup_(int mlsup, int npol1, const CadStore& lines, Vec1<int> lsup1, Vec1<int> lsup2, int& nlsup) {
  // Each line is filed under both of its ends, so 10 lines need mlsup of at least 20. A closed
  // line appears twice under its single point.
  incidences(npol1, mlsup, lsup1, lsup2, nlsup, " please increase mlsup in sub filisup", nullptr, 0, [&](auto&& add) {
    for (int l = 1; l <= lines.count; ++l) {
      int p = 0, q = 0;
      lineendpo_(lines, l, p, q);
      add(p, l);
      add(q, l);
    }
  });
}

void fisusup_(int mssup, int npoli, const CadStore& lines, const CadStore& surfs, Vec1<int> mark, Vec1<int> list,
              Vec1<int> lcomp, Vec1<int> ssup1, Vec1<int> ssup2, int& nssup, int dbugf) {
  composite_owners(lines, lcomp);
  ifilvc_s_(npoli, mark.data(), 0);
  incidences(npoli + 1, mssup, ssup1, ssup2, nssup, " please increase mssup in sub fisusup", nullptr, 0,
             [&](auto&& add) {
               for (int s = 1; s <= surfs.count; ++s) {
                 int nmarked = 0;
                 // Files the surface under the two ends of l unless mark shows that this surface
                 // already reached them; list remembers which marks were set.
                 auto ends = [&](int l) {
                   int p[2];
                   lineendpo_(lines, l, p[0], p[1]);
                   for (const int x : p) {
                     if (mark[x] != 0) continue;
                     mark[x] = 1;
                     list[++nmarked] = x;
                     add(x, s);
                   }
                 };
                 int lo = 0, hi = 0;
                 surface_lines(surfs, s, false, lo, hi);
                 for (int i = lo; i <= hi; ++i) {
                   const int l = std::abs(surfs.entry(s, i));
                   ends(l);
                   // A composite line also brings in the ends of its sub-lines, and a sub-line
                   // those of its owner.
                   if (lcomp[l] < 0)
                     for (int j = 1; j <= lines.size(l); ++j) ends(std::abs(lines.entry(l, j)));
                   else if (lcomp[l] > 0)
                     ends(lcomp[l]);
                 }
                 // Without this reset the next surface would miss shared points, and the fill pass
                 // would disagree with the count pass.
                 for (int k = 1; k <= nmarked; ++k) mark[list[k]] = 0;
               }
             });
  kprint(" nssup= ", nssup, " in fisusup");
  if (dbugf != 0)
    for (int k = 1; k <= nssup; ++k)
      if (ssup1[k] < 1 || ssup1[k] > surfs.count) kprint(" error in sub fisusup: ssup1( ", k, " )= ", ssup1[k]);
}

void fisusul_(const CadStore& lines, const CadStore& surfs, Vec1<int> lcomp, int mssul, Vec1<int> ssul1,
              Vec1<int> ssul2, int& nssul) {
  composite_owners(lines, lcomp);
  static const char* const extra[] = {" increase mpoli,mline,msurf in  qorm.inp.para",
                                      "                            or vardo.inp.para", " ==> stopped"};
  incidences(lines.count + 1, mssul, ssul1, ssul2, nssul, " please increase mssul in sub fisusul", extra, 3,
             [&](auto&& add) {
               // Unlike fisusup_, nothing filters repeats: a surface naming two sub-lines of one
               // composite is filed twice under that composite.
               for_surface_lines(surfs, false, [&](int s, int l) {
                 add(l, s);
                 if (lcomp[l] > 0) {
                   add(lcomp[l], s);
                 } else if (lcomp[l] < 0) {
                   for (int j = 1; j <= lines.size(l); ++j) add(std::abs(lines.entry(l, j)), s);
                 }
               });
             });
  kprint(" nssul= ", nssul, " in fisusul");
}

void ggfrmpli_(int npoli, const CadStore& lines, Vec1<const int> lactl, Vec1<int> lpfrm) {
  ifilvc_s_(npoli, lpfrm.data(), 0);
  int m = 0;
  for (int l = 1; l <= lines.count; ++l) {
    if (lines.composite(l) || lactl[l] != 1) continue;
    // End points are numbered by first use: lines running 5 to 9 and 9 to 2 give point 5 number 1,
    // point 9 number 2 and point 2 number 3.
    for (const int p : {lines.entry(l, 1), lines.entry(l, lines.size(l))})
      if (lpfrm[p] == 0) lpfrm[p] = ++m;
  }
}

void caddastru_(int npoli, int npol1, int nline, int nlin1, int nstol, int nsurf, int nsur1, int nstos,
                const int* lindef, const int* linnext, int* lactl, const int* srfdef, const int* srfnext, int* lpfrm,
                int* lpinv, int* lcomp, int mlsup, int* lsup1, int* lsup2, int& nlsup, int mssup, int* ssup1,
                int* ssup2, int& nssup, int mssul, int* ssul1, int* ssul2, int& nssul, int /*msrev*/, int nsrev,
                const int* srev, const double* /*rsrev*/, int dbugf) {
  auto sizes = [&] {
    kprint(" npoli,npol1= ", npoli, npol1);
    kprint(" nline,nlin1,nstol= ", nline, nlin1, nstol);
    kprint(" nsurf,nsur1,nstos= ", nsurf, nsur1, nstos);
    kprint(" mlsup,mssup,mssul= ", mlsup, mssup, mssul);
  };
  if (dbugf != 0) {
    kprint(" entering caddastru: ");
    sizes();
  }
  const CadStore lines{nline, Vec1<const int>(lindef), Vec1<const int>(linnext)};
  const CadStore surfs{nsurf, Vec1<const int>(srfdef), Vec1<const int>(srfnext)};
  int nactl = 0;
  idactli_(lines, surfs, Vec1<int>(lactl), nsrev, Cols<const int>(srev, 3), nactl);
  filisup_(mlsup, npol1, lines, Vec1<int>(lsup1), Vec1<int>(lsup2), nlsup);
  // lpfrm and lpinv are mere scratch in this call; their final contents are written by ggfrmpli_
  // and the loop below, which therefore have to come later.
  fisusup_(mssup, npoli, lines, surfs, Vec1<int>(lpfrm), Vec1<int>(lpinv), Vec1<int>(lcomp), Vec1<int>(ssup1),
           Vec1<int>(ssup2), nssup, dbugf);
  fisusul_(lines, surfs, Vec1<int>(lcomp), mssul, Vec1<int>(ssul1), Vec1<int>(ssul2), nssul);
  ggfrmpli_(npoli, lines, Vec1<const int>(lactl), Vec1<int>(lpfrm));
  ifilvc_s_(npoli, lpinv, 0);
  // Inverts the numbering: if point 5 has number 1, the first slot of lpinv holds 5. Slots past
  // the highest number stay 0.
  for (int p = 1; p <= npoli; ++p)
    if (lpfrm[p - 1] > 0) lpinv[lpfrm[p - 1] - 1] = p;
  if (dbugf != 0) {
    kprint(" exiting caddastru: ");
    sizes();
    kprint(" nlsup,nssup,nssul= ", nlsup, nssup, nssul);
  }
}

// Merges an offered body b of kind kb into the current body c of kind kc. A negative c is still
// untouched and takes the larger of the two. Against body 0, a body of kind 6 yields and any other
// stays. Between two real bodies, kind 0 wins, then the lower kind, and a tie keeps c: body 3 of
// kind 2 replaces body 5 of kind 4.
void constrbod_(int b, int kb, int c, int kc, int& res) {
  if (c < 0) {
    res = std::max(b, c);
  } else if (c == 0) {
    res = b > 0 ? (kb == 6 ? 0 : b) : 0;
  } else if (b == 0) {
    res = kc == 6 ? 0 : c;
  } else if (b < 0) {
    res = c;
  } else if (kb == 0 && kc != 0) {
    res = b;
  } else if (kb != 0 && kc == 0) {
    res = c;
  } else {
    res = kb < kc ? b : c;
  }
}

void gtblin_(const CadStore& lines, const CadStore& surfs, Cols<int> blina, int nlinbc, Cols<const int> linbc,
             Cols<const int> srfbc, int bcmode, int dbugf) {
  for (int l = 1; l <= lines.count; ++l) {
    // The start must lose to ordinary offers: 10 where the lowest kind wins, -1 where the highest
    // does.
    blina(1, l) = bcmode == 1 ? 10 : -1;
    blina(2, l) = 0;
    blina(3, l) = -2;
  }
  for_surface_lines(surfs, true, [&](int s, int l) {
    const int k = srfbc(1, s), v = srfbc(2, s), b = srfbc(3, s);
    auto offer = [&](int x) {
      offer_line(bcmode, blina.col(x), k, v);
      blina(3, x) = std::max(blina(3, x), b);
    };
    offer(l);
    if (lines.composite(l))
      for (int j = 1; j <= lines.size(l); ++j) offer(std::abs(lines.entry(l, j)));
  });
  // The special records overwrite what the surfaces offered. The agreement step follows them, so a
  // composite ends with the entry its sub-lines share even if a record gave it another.
  apply_linbc(lines, blina, nlinbc, linbc, true);
  composite_agreement(lines, blina, 1);
  if (dbugf > 0) print_triples(" exiting gtblin:", "iline=", lines.count, blina);
}

void gtbenp_(int npoli, const CadStore& lines, Cols<int> benpa, int npoibc, Cols<const int> poibc,
             Cols<const int> blina, int bcmode, int dbugf) {
  for (int p = 1; p <= npoli; ++p) {
    benpa(1, p) = bcmode == 1 ? 10 : -1;
    benpa(2, p) = 0;
    benpa(3, p) = -2;
  }
  for (int l = 1; l <= lines.count; ++l) {
    int e[2];
    lineendpo_(lines, l, e[0], e[1]);
    for (const int p : e) {
      // No larger value is sought here, unlike in offer_line. Between equal kinds the first line's
      // value stays, except for kind 2 outside mode 1, where the later line's value is taken.
      if (point_replaces(bcmode, benpa(1, p), blina(1, l))) {
        benpa(1, p) = blina(1, l);
        benpa(2, p) = blina(2, l);
      }
      benpa(3, p) = std::max(benpa(3, p), blina(3, l));
    }
  }
  for (int r = 1; r < npoibc; ++r) {
    const int p = poibc(1, r);
    // A point record replaces kind and value outright but can only raise the body.
    benpa(1, p) = poibc(2, r);
    benpa(2, p) = poibc(3, r);
    benpa(3, p) = std::max(benpa(3, p), poibc(4, r));
  }
  if (dbugf > 0) print_triples(" exiting gtbenp:", "ipoli=", npoli, benpa);
}

void gtbodylin_(const CadStore& lines, const CadStore& surfs, Cols<int> blina, int nlinbc, Cols<const int> linbc,
                Cols<const int> srfbc, Cols<const int> bodkind, int dbugf) {
  // Only the body row is reset and rebuilt; kinds and values already in blina stay as they are.
  for (int l = 1; l <= lines.count; ++l) blina(3, l) = -2;
  for_surface_lines(surfs, true, [&](int s, int l) {
    const int b = srfbc(3, s), kb = body_kind(bodkind, b);
    auto merge = [&](int x) {
      const int c = blina(3, x);
      constrbod_(b, kb, c, body_kind(bodkind, c), blina(3, x));
    };
    merge(l);
    if (lines.composite(l))
      for (int j = 1; j <= lines.size(l); ++j) merge(std::abs(lines.entry(l, j)));
  });
  apply_linbc(lines, blina, nlinbc, linbc, false);
  composite_agreement(lines, blina, 3);
  if (dbugf > 0) print_triples(" exiting gtbodylin:", "iline=", lines.count, blina);
}

void gtbodyendp_(int npoli, const CadStore& lines, Cols<int> benpa, int npoibc, Cols<const int> poibc,
                 Cols<const int> blina, Cols<const int> bodkind, int dbugf) {
  for (int p = 1; p <= npoli; ++p) benpa(3, p) = -2;
  for (int l = 1; l <= lines.count; ++l) {
    const int b = blina(3, l), kb = body_kind(bodkind, b);
    int e[2];
    lineendpo_(lines, l, e[0], e[1]);
    for (const int p : e) {
      const int c = benpa(3, p);
      constrbod_(b, kb, c, body_kind(bodkind, c), benpa(3, p));
    }
  }
  // Point records bypass constrbod_ and simply keep the larger body number.
  for (int r = 1; r < npoibc; ++r) benpa(3, poibc(1, r)) = std::max(benpa(3, poibc(1, r)), poibc(4, r));
  if (dbugf > 0) print_triples(" exiting gtbodyendp:", "ipoli=", npoli, benpa);
}

void filippn_(const CadStore& lines, Vec1<const int> lsup1, Vec1<const int> lsup2, int p1, int p2, int& line,
              int& ierr) {
  // Searching the lines at p1 is enough, because filisup_ files a line under both ends. Its lists
  // run in ascending line order, so of several lines joining the two points the lowest number is
  // returned.
  for (int k = lsup2[p1] + 1; k <= lsup2[p1 + 1]; ++k) {
    const int l = lsup1[k];
    int a = 0, b = 0;
    lineendpo_(lines, l, a, b);
    if ((a == p1 && b == p2) || (a == p2 && b == p1)) {
      line = l;
      ierr = 0;
      return;
    }
  }
  line = 0;
  ierr = 1;
}

void renubou_(int ndimn, int m, int nfix, int npoin, int nface, int nrec, Cols<int> faces, Cols<int> recs,
              Cols<int> fixed, Vec1<int> lpnew, Cols<double> coord, double* work, int& ierr) {
  ierr = 0;
  ifilvc_(npoin, lpnew.data(), 0);
  // Fixed points take the numbers 1 to nfix in their given order. The rest follow by local
  // position first, then by face: with point 3 fixed and faces (3, 1) and (1, 2), the points 3, 1,
  // 2 become 1, 2, 3.
  for (int i = 1; i <= nfix; ++i) {
    lpnew[fixed(1, i)] = i;
    fixed(1, i) = i;
  }
  int n = nfix;
  for (int k = 1; k <= m; ++k)
    for (int j = 1; j <= nface; ++j)
      if (int& x = lpnew[faces(k, j)]; x == 0) x = ++n;
  // A point left without a number (one that no face uses, beside a repeated fixed point that
  // makes the count come out right) would be written nowhere.
  bool unnumbered = false;
  for (int p = 1; p <= npoin && !unnumbered; ++p) unnumbered = lpnew[p] == 0;
  if (n != npoin || unnumbered) {
    kprint(" error in sub renubl, npnew.ne.npoin !");
    kprint(" npnew,npoin=", n, npoin);
    // On this return faces, recs and coord still carry the old numbering, while lpnew and the
    // first row of fixed have been rewritten.
    ierr = 1;
    return;
  }
  for (int j = 1; j <= nrec; ++j)
    for (int k = 1; k <= 3; ++k) recs(k, j) = lpnew[recs(k, j)];
  for (int j = 1; j <= nface; ++j)
    for (int k = 1; k <= m; ++k) faces(k, j) = lpnew[faces(k, j)];
  for (int d = 1; d <= ndimn; ++d) {
    // Each coordinate goes through work, which needs npoin entries, because moving values in place
    // would overwrite some not yet read.
    for (int p = 1; p <= npoin; ++p) work[lpnew[p] - 1] = coord(d, p);
    for (int p = 1; p <= npoin; ++p) coord(d, p) = work[p - 1];
  }
}
