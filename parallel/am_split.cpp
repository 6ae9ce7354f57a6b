/*
 * Splits an element mesh into domains of balanced work and keeps the log files for it in a small
 * table keyed by unit number. spl_advfr_ grows domains with an advancing front around pre-assigned
 * ones, spl_chksvrdo_ fills empty domains and flags badly shaped ones, spl_avspltsd_ hands
 * detached pieces to neighbours, and optisubd_ moves elements between domains, calling
 * spl_cleansbd_ after every second step. They all work on ldomn, the domain number of each
 * element, indexed from 1. A unit must be opened with opensubdio_ before spl_advfr_ or optisubd_
 * runs, since both fail without their log.
 */
#include "parallel/am_split.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "kernel/topo/am_elsup.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// ---- the table of open log units -----------------------------------------------------------
struct UnitTable {
  static constexpr int kUnits = 32;
  std::mutex lock;
  // unit[i] means something only while file[i] is not null; a null file marks a free slot,
  // whatever number is left in unit.
  std::array<int, kUnits> unit{};
  std::array<std::FILE*, kUnits> file{};
};

// A function-local static is built on first use under the language's own guard, so start-up order
// does not matter and two threads cannot build it twice.
UnitTable& units() {
  static UnitTable table;
  return table;
}

// One line, printf rules, to a log file (and to standard output when `echo`).
void lput(std::FILE* log, bool echo, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void lput(std::FILE* log, bool echo, const char* fmt, ...) {
  // Formatted once into a buffer, as both outputs need the same text and an argument list can be
  // walked only once. Text beyond 1023 characters is cut off.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (log != nullptr) std::fputs(buf, log);
  if (echo) std::fputs(buf, stdout);
}

// Reports on standard error, because the log that would take the message is the one that is
// missing. Callers turn the null result into kSplitFailed.
std::FILE* log_or_fail(int lunit, const char* routine) {
  std::FILE* log = subdio_file(lunit);
  if (log == nullptr) {
    std::fprintf(stderr, " error in %s: log unit %d is not open\n ==> stopped\n", routine, lunit);
  }
  return log;
}

// Ten values a line after the heading, integers in 12 columns.
void log_ints(std::FILE* log, const char* head, Vec1<const int> v, int n) {
  std::fputs(head, log);
  for (int d = 1; d <= n; ++d) {
    std::fprintf(log, "%12d", v[d]);
    // The test d < n avoids an empty line after a full last row: 20 values give one break after
    // the tenth and the closing one after the loop.
    if (d % 10 == 0 && d < n) std::fputs("\n", log);
  }
  std::fputs("\n", log);
}

void log_reals(std::FILE* log, const char* head, Vec1<const double> v, int n) {
  std::fputs(head, log);
  for (int d = 1; d <= n; ++d) {
    std::fprintf(log, "%12.4E", v[d]);
    if (d % 10 == 0 && d < n) std::fputs("\n", log);
  }
  std::fputs("\n", log);
}

// Whether every element's domain lies in 1 .. ndomn; otherwise the line naming the first that
// does not.
bool domains_in_range(const char* routine, int nelem, int ndomn, Vec1<const int> ldomn) {
  // Domain numbers serve as indices into the per-domain arrays, so a single value outside the
  // range has to end the calling routine.
  for (int e = 1; e <= nelem; ++e) {
    if (ldomn[e] < 1 || ldomn[e] > ndomn) {
      std::fprintf(stderr, " error in %s: element %d has domain %d, not in 1 ..%d\n ==> stopped\n", routine, e,
                   ldomn[e], ndomn);
      return false;
    }
  }
  return true;
}

// Whether every vertex lies in 1 .. npoin and every neighbour at most nelem (when given);
// otherwise the line naming the first element at fault.
bool elements_in_range(const char* routine, int nnode, int nelem, int npoin, Cols<const int> intmat,
                       const Cols<const int>* neigh) {
  for (int e = 1; e <= nelem; ++e) {
    for (int k = 1; k <= nnode; ++k) {
      // npoin = 0 switches the vertex test off and keeps intmat unread, which lets spl_chksvrdo_
      // pass an empty table when it wants only the neighbours checked.
      if (npoin > 0 && (intmat(k, e) < 1 || intmat(k, e) > npoin)) {
        std::fprintf(stderr, " error in %s: vertex %d of element %d is %d, not in 1 ..%d\n ==> stopped\n", routine, k, e,
                     intmat(k, e), npoin);
        return false;
      }
      // Neighbours have no lower limit here: values below 1 stand for a boundary face in the
      // routines that follow.
      if (neigh != nullptr && (*neigh)(k, e) > nelem) {
        std::fprintf(stderr, " error in %s: neighbour %d of element %d is %d, above %d\n ==> stopped\n", routine, k, e,
                     (*neigh)(k, e), nelem);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int opensubdio_(const int* record, const char* name) {
  const int unit = record[0];
  std::printf(" io = %d\n name %s\n", unit, name);
  UnitTable& t = units();
  std::lock_guard<std::mutex> hold(t.lock);
  int slot = -1;
  for (int i = 0; i < UnitTable::kUnits; ++i) {
    // Opening a unit again replaces its file. The old file is closed before the new one is tried,
    // so a failure further down leaves the unit closed.
    if (t.file[std::size_t(i)] != nullptr && t.unit[std::size_t(i)] == unit) {
      std::fclose(t.file[std::size_t(i)]);
      t.file[std::size_t(i)] = nullptr;
    }
    // Tested after the closing above, so the slot just vacated can be taken and a unit can be
    // reopened even when the table is full.
    if (t.file[std::size_t(i)] == nullptr && slot < 0) slot = i;
  }
  if (slot < 0) {
    std::fprintf(stderr, " error in opensubdio: %d log units are open already\n ==> stopped\n", UnitTable::kUnits);
    return kSplitFailed;
  }
  // the log is the run's own file: never written through a link, nor over a file the run reads
  // (refused after its own line)
  std::FILE* f = run_files_open_own(name, "OPENSUBDIO");
  if (f == nullptr) {
    if (!run_files_refused(name))
      std::fprintf(stderr, " error in opensubdio: could not open file %s\n ==> stopped\n", name);
    return kSplitFailed;
  }
  t.unit[std::size_t(slot)] = unit;
  t.file[std::size_t(slot)] = f;
  return 0;
}

void closesubdio_(int unit) {
  UnitTable& t = units();
  std::lock_guard<std::mutex> hold(t.lock);
  // The whole table is scanned, and a unit that is not open is passed over without a message.
  for (int i = 0; i < UnitTable::kUnits; ++i) {
    if (t.file[std::size_t(i)] != nullptr && t.unit[std::size_t(i)] == unit) {
      std::fclose(t.file[std::size_t(i)]);
      t.file[std::size_t(i)] = nullptr;
    }
  }
}

// Only the lookup is under the lock. The pointer handed back stays usable until the unit is closed
// or reopened, so users of a log must be done with it before that happens.
std::FILE* subdio_file(int unit) {
  UnitTable& t = units();
  std::lock_guard<std::mutex> hold(t.lock);
  for (int i = 0; i < UnitTable::kUnits; ++i)
    if (t.file[std::size_t(i)] != nullptr && t.unit[std::size_t(i)] == unit) return t.file[std::size_t(i)];
  return nullptr;
}

void am_splitmesh_() {}

// ==== splitter ===================================================================================

namespace {

// Frees every element the tries assigned (the pre-assigned ones hold 1 .. ndobl).
void undo_tries(int nelem, int ndobl, Vec1<int> ldomn) {
  for (int e = 1; e <= nelem; ++e)
    if (ldomn[e] > ndobl) ldomn[e] = 0;
}

}  // namespace

// Advancing front: a domain takes the free elements around one front point after another until the
// total work reaches its target, then the next domain starts from the points left on the front. A
// try that ends with too many or too few domains is repeated with a corrected target, and after a
// failed series another of five starting points is used. On an error after the tries have begun,
// the elements they took are freed again.
int spl_advfr_(int lunit, int, int nnode, int, int, int nelem, int npoin, int mlist, int, Cols<const int> intmat,
               Vec1<const int> esup1, Vec1<const int> esup2, Vec1<int> ldomn, Vec1<int> lpmark, Vec1<int> lfront, int,
               int& ndomn, int& ndobl, int& nelbl, Vec1<const double> cppdo, Cols<const double>,
               Vec1<const double> welem, double) {
  std::FILE* log = log_or_fail(lunit, "spl_advfr");
  if (log == nullptr) return kSplitFailed;
  if (!elements_in_range("spl_advfr", nnode, nelem, npoin, intmat, nullptr)) return kSplitFailed;
  // ndomn is overwritten by every try, so the number asked for is kept here and written back on
  // each exit after the tries begin.
  const int nreq = ndomn;

  // Preparation.
  nelbl = 0;
  ndobl = 0;
  double wkebl = 0, wktot = 0;
  for (int e = 1; e <= nelem; ++e) {
    if (ldomn[e] < 0) {
      lput(log, false, " error in spl_advfr: element %d has domain %d\n ==> stopped\n", e, ldomn[e]);
      return kSplitFailed;
    }
    if (ldomn[e] != 0) {
      ++nelbl;
      // ndobl is the highest pre-assigned number, not a count: with domains 1 and 4 in use it is
      // 4, and the new domains start at 5.
      ndobl = std::max(ndobl, ldomn[e]);
      wkebl += welem[e];
    }
    wktot += welem[e];
  }
  std::printf(" wktot = %12.4E\n", wktot);
  if (nelbl == nelem) {
    lput(log, false,
         " WARNING: in spl_advfr: no free elements left\n          ==> all elements assigned to linelets ?\n"
         "          ==> exited\n");
    return 0;
  }
  // At least one domain must be left for the free elements; nfree below is a divisor and would
  // otherwise be zero or negative.
  if (nreq <= ndobl) {
    lput(log, true,
         " error in spl_advfr: the number of domains asked for does not exceed the linelet/bl domains\n"
         " ndomn,ndobl= %10d%10d\n ==> stopped\n",
         nreq, ndobl);
    return kSplitFailed;
  }
  lput(log, false, " nr. of linelet/bl domains : ndobl= %10d\n", ndobl);
  lput(log, false, " nr. of linelet/bl elements: nelbl= %10d\n", nelbl);
  lput(log, false, " total  linelet/bl work    : wkebl= %12.4E\n", wkebl);
  const int nfree = nreq - ndobl;
  // neavd serves the log and the detection of oscillating tries; growth itself is stopped by work
  // alone. 900 free elements for 9 free domains give 900 / 9 + 1 = 101.
  int neavd = std::max(10, (nelem - nelbl) / nfree + 1);
  double wkavd = (wktot - wkebl) / nfree;
  lput(log, false, " neavd= %10d\n wkavd= %12.4E\n", neavd, wkavd);
  double power = 0;
  for (int d = ndobl + 1; d <= nreq; ++d) power += cppdo[d];
  // Work per unit of processor power: 900 of free work and powers 1, 1 and 2 give 225, hence
  // shares of 225, 225 and 450. The floor of 1 keeps a power sum of 0 from becoming the divisor.
  wkavd = (wktot - wkebl) / std::max(1.0, power);
  lput(log, false, " after taking processor-power into consideration:\n cppdo,wkavd= %12.4E%12.4E\n", power, wkavd);
  // Rebuilt from the same products that form the targets, because it caps the cumulative target of
  // every domain after the first new one.
  wktot = wkebl;
  for (int d = ndobl + 1; d <= nreq; ++d) wktot += cppdo[d] * wkavd;
  lput(log, false, " after re-adding: wktot= %12.4E\n", wktot);

  // lfront is filled from index 1 up to mlist, so the test comes before the increment. On false
  // the caller leaves through overflow().
  auto append = [&](int& npdom, int p) {
    if (npdom >= mlist) return false;
    lfront[++npdom] = p;
    return true;
  };
  auto overflow = [&]() {
    lput(log, true, " error in spl_advfr: front list too small\n mlist,npoin= %10d%10d\n ==> stopped\n", mlist, npoin);
    undo_tries(nelem, ndobl, ldomn);
    ndomn = nreq;
    return kSplitFailed;
  };

  for (int istap = 1; istap <= 5; ++istap) {
    std::printf(" istap %d\n", istap);
    // Starting points are spread over the numbering: npoin = 100 gives 1, 21, 41, 61 and 81. The
    // product is formed in 64 bits, as 4 * npoin can pass the int range. neavd and wkavd are not
    // reset, so a new start goes on with the aims the last one reached.
    const int ipoi0 = int(std::clamp<int64_t>(int64_t(istap - 1) * npoin / 5 + 1, 1, std::max(npoin, 1)));
    int idelta = 0;
    int seed = ipoi0;
    if (ndobl > 0) {
      seed = 0;
      for (int p = ipoi0; p <= npoin && seed == 0; ++p) {
        bool free = false, fixed = false;
        for (int i = esup2[p] + 1; i <= esup2[p + 1]; ++i) {
          const int d = ldomn[esup1[i]];
          // Elements above ndobl were taken by an earlier try and are freed by the next reset, so
          // they count as free. A seed that touches both sorts lets the first new domain grow off
          // the pre-assigned region.
          if (d == 0 || d > ndobl) free = true;
          else fixed = true;
        }
        if (free && fixed) seed = p;
      }
      if (seed == 0) {
        lput(log, true, " could not find a starting point between\n ipoi0,npoin= %10d%10d\n", ipoi0, npoin);
        continue;
      }
    }
    lput(log, true, " starting with ipoi0= %10d\n", seed);

    for (int ntry = 1;; ++ntry) {
      lput(log, true, " ntry= %10d\n", ntry);
      // Reset.
      for (int p = 1; p <= npoin; ++p) lpmark[p] = -1;
      // Marks of points: -1 is finished or without free elements, 0 is open and not waiting, 1 is
      // waiting in the front. All were just set to -1, so only the points of free elements are
      // opened here.
      for (int e = 1; e <= nelem; ++e) {
        if (ldomn[e] != 0 && ldomn[e] <= ndobl) continue;
        ldomn[e] = 0;
        for (int k = 1; k <= nnode; ++k) lpmark[intmat(k, e)] = 0;
      }
      int idomn = ndobl + 1;
      ndomn = idomn;
      // Count, work and target are cumulative and include the pre-assigned share; they run on from
      // one domain to the next instead of starting again at 0.
      int nedom = nelbl;
      double wkdom = wkebl;
      double wkdo1 = wkavd * cppdo[idomn] + wkebl;
      lput(log, true, " ndomn,nedo1,wkdom,wkdo1= %10d%10d%12.4E%12.4E\n", idomn, neavd + nelbl, wkdom, wkdo1);
      int npdom = 1;
      lfront[1] = seed;
      lpmark[seed] = seed;
      int ipos = 1, ip = seed;
      int nedomLast = nedom;
      // A domain whose target is met when it begins is closed at once: growing it could not
      // change anything.
      bool beganFull = wkdom >= wkdo1;
      int cursor = 1;  // no point below it has mark 0 when the front runs dry
      // grow takes the free elements around ip, next picks the following waiting point, complete
      // closes a domain and sets the next target, compact rebuilds the front, and evaluate ends
      // the try. When no point is waiting, next hands over to compact, which falls back on an open
      // point of the mesh once the front is dry.
      enum class Step { grow, next, complete, compact, evaluate };
      Step step = beganFull ? Step::complete : Step::grow;
      while (step != Step::evaluate) {
        switch (step) {
          case Step::grow: {
            bool full = false;
            for (int i = esup2[ip] + 1; i <= esup2[ip + 1] && !full; ++i) {
              const int e = esup1[i];
              if (ldomn[e] == 0) {
                ldomn[e] = idomn;
                ++nedom;
                wkdom += welem[e];
                for (int k = 1; k <= nnode; ++k) {
                  const int v = intmat(k, e);
                  // Only points with mark 0 enter, so between two compactions a point joins the
                  // front once, however many of its elements are taken.
                  if (lpmark[v] != 0) continue;
                  lpmark[v] = 1;
                  if (!append(npdom, v)) return overflow();
                }
              }
              // The element that reaches the target is still included: with a target of 100 and 97
              // reached, an element of weight 5 ends the domain at 102.
              full = wkdom >= wkdo1;
            }
            // All elements around ip are taken now, so it needs no other visit. When the target
            // stopped the loop, free elements may remain, and the mark is left so that compact
            // keeps the point.
            if (!full) lpmark[ip] = -1;
            step = wkdom < wkdo1 ? Step::next : Step::complete;
            break;
          }
          case Step::next: {
            step = Step::compact;
            // New points are appended behind ipos, so nothing before it can be waiting. Taking
            // them in list order makes the domain grow layer by layer.
            for (int q = ipos + 1; q <= npdom; ++q) {
              if (lpmark[lfront[q]] == 1) {
                ipos = q;
                ip = lfront[q];
                step = Step::grow;
                break;
              }
            }
            break;
          }
          case Step::complete: {
            // Nothing was added since the last closing, so the domain stays open and the search
            // for elements goes on. A domain whose target was met at its start is the exception
            // and is closed without elements; spl_chksvrdo_ gives an element to such a domain.
            if (nedom == nedomLast && !beganFull) {
              step = Step::compact;
              break;
            }
            lput(log, true, " ndomn/nedom/npdom/wkdom=%8d%10d%10d%12.4E\n", idomn, nedom, npdom, wkdom);
            nedomLast = nedom;
            if (nedom == nelem) {
              step = Step::evaluate;
              break;
            }
            // A number past nreq means that elements are left over with no domain to take them;
            // the evaluation then raises the aims.
            ++idomn;
            ndomn = idomn;
            if (idomn > nreq) {
              step = Step::evaluate;
              break;
            }
            // The target builds on the work really reached, so an overshoot is not taken from the
            // next domain: 102 reached and a share of 100 give 202, or wktot if that is less.
            wkdo1 = std::min(wkavd * cppdo[idomn] + wkdom, wktot);
            const int nedo1 = std::min(neavd + nedom, nelem);
            lput(log, false, " nedo1,wkdo1=%10d%12.4E\n", nedo1, wkdo1);
            beganFull = wkdom >= wkdo1;
            step = beganFull ? Step::complete : Step::compact;
            break;
          }
          case Step::compact: {
            // A point stands once in the kept part (its first place): a later copy would never
            // be visited, as growth resumes after the kept entries.
            int nkept = 0;
            for (int q = 1; q <= npdom; ++q) {
              const int p = lfront[q];
              if (lpmark[p] == -1 || lpmark[p] == -2) continue;
              lpmark[p] = -2;
              lfront[++nkept] = p;
            }
            // Back to 0 so that elements of the next growth can append these points again behind
            // the kept entries; with any other mark grow would pass over them.
            for (int q = 1; q <= nkept; ++q) lpmark[lfront[q]] = 0;
            if (nkept > 0) {
              npdom = nkept;
              ip = lfront[1];
              ipos = nkept;
              step = Step::grow;
              break;
            }
            while (cursor <= npoin && lpmark[cursor] != 0) ++cursor;
            if (cursor > npoin) {
              lput(log, false, " no points left ==> exiting with:\n ndomn/nedom/npdom/wkdom=%8d%10d%10d%12.4E\n",
                   idomn, nedom, npdom, wkdom);
              step = Step::evaluate;
              break;
            }
            // A dry front with open points left can occur when the free elements fall into
            // separate parts. The current domain goes on there and may end up in several pieces,
            // which spl_avspltsd_ looks for.
            npdom = 1;
            lfront[1] = cursor;
            ip = cursor;
            ipos = 1;
            step = Step::grow;
            break;
          }
          case Step::evaluate:
            break;
        }
      }

      // Evaluate the try.
      lput(log, false, " nelem,nedom=%10d%10d\n ndomn,ntry =%10d%10d\n", nelem, nedom, idomn, ntry);
      // Bounds the series for one starting point, as the corrections below may neither succeed nor
      // return exactly to an earlier aim.
      if (ntry > 20) break;
      if (idomn > nreq) {
        // Spreads what was left over evenly on the domains, with at least 1 as the step: 60
        // elements left and 8 domains raise neavd by 7.
        const int dne = std::max(1, int((nelem - nedom) / nreq));
        const double dwk = std::max(1.0, (wktot - wkdom) / nreq);
        const int nold = neavd;
        const double wold = wkavd;
        neavd += dne;
        wkavd += dwk;
        // A raise that exactly cancels the last lowering would return to an aim already tried, and
        // the series would swing between the two.
        if (ntry > 1 && dne == -idelta) {
          lput(log, false, " could not complete a valid subdivision\n ==> jumped to next starting point\n");
          break;
        }
        idelta = dne;
        lput(log, false,
             " run out of domains\n ==> increased neavd to neavd=%10d\n                old value was=%10d\n"
             " ==> increased wkavd to wkavd=%12.4E\n                old value was=%12.4E\n",
             neavd, nold, wkavd, wold);
        continue;
      }
      if (idomn == nreq) {
        // The number of domains is right, but the try counts only if no element is left with
        // domain 0.
        int nfre = 0;
        for (int e = 1; e <= nelem; ++e) nfre += ldomn[e] == 0;
        if (nfre > 0) {
          lput(log, false, " error in spl_advfr:\n nr. of elements with unassigned domain= %10d\n ==> stopped\n", nfre);
          undo_tries(nelem, ndobl, ldomn);
          ndomn = nreq;
          return kSplitFailed;
        }
        ndomn = nreq;
        return 0;
      }
      const double wold = wkavd;
      // Lowered in the ratio of domains reached to domains wanted, and by at least 1: 8 of 10 with
      // an aim of 200 gives 160, while 9 of 10 with an aim of 5 gives 4 and not 4.5.
      wkavd = std::min(idomn * wkavd / nreq, wkavd - 1.0);
      // No floor here: the aim starts at 10 elements at least, but the domains asked for may need
      // fewer, and a floor would end as an oscillation the tries that the lowered work completes.
      const int nnew = std::min(int(int64_t(neavd) * idomn / nreq), neavd - 1);
      const int change = nnew - neavd;
      const int nold = neavd;
      neavd = nnew;
      if (change == -idelta) {
        lput(log, false, " could not complete a valid subdivision\n ==> jumped to next starting point\n");
        break;
      }
      idelta = change;
      lput(log, false,
           " to few domains\n ==> decreased neavd to neavd=%10d\n                old value was=%10d\n"
           " ==> decreased wkavd to wkavd=%12.4E\n                old value was=%12.4E\n",
           neavd, nold, wkavd, wold);
    }
  }
  lput(log, false, " error in spl_advfr: could not find a valid split\n ==> stopped\n");
  // The domains of the last try are still in ldomn here; freeing them gives the caller back the
  // array as it came in.
  undo_tries(nelem, ndobl, ldomn);
  ndomn = nreq;
  return kSplitFailed;
}

// ==== shape check, contiguity repair, clean-up ===================================================

int spl_chksvrdo_(int nfael, int, int nelem, int ndomn, Cols<const int> neigh, Vec1<int> ldomn, Vec1<int> nedom,
                  Vec1<int> nbfac, Vec1<int> lflag, int ndom0, int* npass) {
  // This also protects the averages below, which divide by ndomn - ndom0.
  if (ndomn <= ndom0) {
    std::fprintf(stderr, " error in sub spl_chksvrdo: no free domain\n ndomn,ndom0= %10d%10d\n ==> stopped\n", ndomn,
                 ndom0);
    return kSplitFailed;
  }
  // Domain numbers index nedom and neighbours index ldomn, so both are checked before the first
  // count.
  if (!domains_in_range("sub spl_chksvrdo", nelem, ndomn, ldomn)) return kSplitFailed;
  if (!elements_in_range("sub spl_chksvrdo", nfael, nelem, 0, Cols<const int>(), &neigh)) return kSplitFailed;
  // Empty domains: each receives one element, then the counts are made again.
  for (int ipass = 1;; ++ipass) {
    if (ipass == 20) {
      std::fprintf(stderr, " error in sub spl_chksvrdo, could not converge\n in ipass= %10d passes ==> stopped\n",
                   ipass);
      return kSplitFailed;
    }
    if (npass != nullptr) *npass = ipass;
    for (int d = 1; d <= ndomn; ++d) nedom[d] = 0;
    for (int e = 1; e <= nelem; ++e) ++nedom[ldomn[e]];
    bool filled = false;
    int cursor = 1;
    // An empty domain gets the first element whose domain has more than one. The cursor need not
    // go back within a pass: the counts of donors only fall and a filled domain holds exactly 1,
    // so an element passed over stays unusable. Domains up to ndom0 are filled and drawn from like
    // the others.
    for (int d = 1; d <= ndomn; ++d) {
      if (nedom[d] != 0) continue;
      while (cursor <= nelem && nedom[ldomn[cursor]] <= 1) ++cursor;
      if (cursor > nelem) {
        std::fprintf(stderr, " error in sub spl_chksvrdo:\n found no free elements\n to add to domain %10d\n ==> stopped\n",
                     d);
        return kSplitFailed;
      }
      --nedom[ldomn[cursor]];
      ldomn[cursor] = d;
      nedom[d] = 1;
      filled = true;
    }
    // The loop is left only after a pass that filled nothing, so nedom agrees with ldomn and holds
    // no zero, which the divisions below rely on.
    if (!filled) break;
  }
  for (int d = 1; d <= ndomn; ++d) nbfac[d] = 0;
  for (int e = 1; e <= nelem; ++e) {
    for (int j = 1; j <= nfael; ++j) {
      const int n = neigh(j, e);
      // Counts boundary faces and faces between two domains; one of the latter is counted once for
      // each side.
      if (n <= 0 || ldomn[n] != ldomn[e]) ++nbfac[ldomn[e]];
    }
  }
  const int nf = ndomn - ndom0;
  int rmax = 0;
  int64_t rsum = 0, nsum = 0;
  for (int d = ndom0 + 1; d <= ndomn; ++d) {
    // Faces per element in thousandths: 60 faces on 100 elements give 600. The product is formed
    // in 64 bits because 1000 * nbfac can pass the int range.
    const int r = int(int64_t(1000) * nbfac[d] / nedom[d]);
    rmax = std::max(rmax, r);
    rsum += r;
    nsum += nedom[d];
  }
  const int ravg = int(rsum / nf), neavg = int(nsum / nf);
  std::fprintf(stderr, " max/average face/element ratio=%10d%10d\n ratio= %8.3f\n", rmax, ravg,
               ravg > 0 ? double(rmax) / double(ravg) : 0.0);
  // The factors keep their single-precision values, and the truncation below depends on it: an
  // average ratio of 1000 times 1.3f gives 1299, not 1300.
  const double fac = nfael == 3 ? double(1.3f) : double(1.6f);
  const int limit = int(ravg * fac), nelim = int(neavg * double(0.8f));
  for (int d = 1; d <= ndomn; ++d) {
    lflag[d] = 0;
    if (d <= ndom0) continue;
    const int r = int(int64_t(1000) * nbfac[d] / nedom[d]);
    // Flags only a domain that is both ragged and large enough. With tetrahedra and averages of
    // 600 and 100 elements it takes a ratio above 960 and more than 80 elements. spl_avspltsd_
    // reads the flag and cuts such a domain.
    if (r > limit && nedom[d] > nelim) lflag[d] = 1;
  }
  return 0;
}

namespace {

constexpr int kPieces = 10002;  // the piece ends a domain may hold (msplt)

void too_many_pieces() {
  std::fprintf(stderr,
               " error in spl_avspltsd: running out of msplt\n ==> possible reasons:\n 1) wrong/corrupted input data\n"
               " 2) unsuitable domain splitting technique\n ==> try other domain splitting technique\n ==> stopped\n");
}

}  // namespace

// Finds the pieces of each free domain by walking over face neighbours, keeps the largest and
// gives the rest to adjoining domains. It returns after the first domain it changed, with irepar =
// 1, since lgrup, lgptr and the flags then no longer match ldomn; a new call is needed to treat
// the remaining domains.
int spl_avspltsd_(int nfael, int ndom0, int, int, int nelem, int ndomn, int ngptr, Cols<const int> neigh,
                  Vec1<int> ldomn, Vec1<int> nedom, Vec1<int> nbfac, Vec1<int> lflag, Vec1<int> lmark, Vec1<int> lgrup,
                  Vec1<int> lgptr, Vec1<int> lvisit, int mhele, Vec1<int> lfro1, Vec1<int> lfro2, int& irepar) {
  irepar = 0;
  if (spl_chksvrdo_(nfael, 0, nelem, ndomn, neigh, ldomn, nedom, nbfac, lflag, ndom0) != 0) return kSplitFailed;
  int nesup = 0;
  fielsup_(1, nelem, 0, ngptr, nelem, ldomn.data(), lgrup.data(), lgptr.data(), nesup);
  // lmark is -1 outside the domain being walked, 0 for its unvisited and 1 for its visited
  // elements. Each domain is put back to -1 before the next, since only neighbours with -1 can
  // receive a piece.
  for (int e = 1; e <= nelem; ++e) lmark[e] = -1;
  std::array<int, kPieces + 1> ends{};  // ends[i]: length of the visit list at the end of piece i
  for (int d = ndom0 + 1; d <= ndomn; ++d) {
    const int first = lgptr[d] + 1, last = lgptr[d + 1], n = last - first + 1;
    if (n < 1) continue;
    for (int i = first; i <= last; ++i) lmark[lgrup[i]] = 0;
    // A flagged domain is cut once about half of it is visited; n + 1 cannot be reached, so the
    // others are not cut. With n = 100 the limit is 51: the cut comes at 52 elements or more, and
    // the 48 left at most cannot reach it again.
    const int nedo2 = lflag[d] == 1 ? n / 2 + 1 : n + 1;
    const int seed = lgrup[first];
    lmark[seed] = 1;
    int nvisit = 1, ncur = 1, necol = 1, nsplt = 0, cursor = first;
    lvisit[1] = seed;
    lfro1[1] = seed;
    Vec1<int> cur = lfro1, nxt = lfro2;
    for (;;) {
      int nnxt = 0;
      for (int ih = 1; ih <= ncur; ++ih) {
        const int e = cur[ih];
        for (int j = 1; j <= nfael; ++j) {
          const int f = neigh(j, e);
          if (f <= 0 || lmark[f] != 0) continue;
          lmark[f] = 1;
          nxt[++nnxt] = f;
          lvisit[++nvisit] = f;
        }
        // Tested after each element, which adds at most nfael entries, so the margin of 10 stops
        // the walk before the list is full.
        if (nnxt > mhele - 10) {
          std::fprintf(stderr,
                       " error in sub spl_avspltsd:\n please increase mhele\n ihele,nhele= %10d%10d\n ==> stopped\n", ih,
                       ncur);
          return kSplitFailed;
        }
      }
      necol += nnxt;
      // The cut falls at the end of a whole layer. ends keeps running lengths of the visit list,
      // so the size of a piece is the difference of two consecutive entries.
      if (necol > nedo2) {
        std::fprintf(stderr, " necol,nedo2,nsplt= %10d%10d%10d\n", necol, nedo2, nsplt);
        if (nsplt > kPieces - 1) {
          too_many_pieces();
          return kSplitFailed;
        }
        ends[std::size_t(++nsplt)] = nvisit;
        necol = 0;
        std::fprintf(stderr, " artificially split domain nr.%10d\n", d);
      }
      if (nvisit >= n) break;
      // The front is dry though elements remain, so the domain is not connected. The piece ends
      // here and the walk starts again from the first unvisited element; cur is refilled directly,
      // which is why the swap below is bypassed.
      if (nnxt == 0) {
        while (cursor <= last && lmark[lgrup[cursor]] != 0) ++cursor;
        if (cursor > last) {
          std::fprintf(stderr, " error in spl_avspltsd:\n could not find a new starting element\n");
          return kSplitFailed;
        }
        if (nsplt > kPieces - 1) {
          too_many_pieces();
          return kSplitFailed;
        }
        ends[std::size_t(++nsplt)] = nvisit;
        const int s = lgrup[cursor];
        lmark[s] = 1;
        lvisit[++nvisit] = s;
        cur[1] = s;
        ncur = 1;
        continue;
      }
      std::swap(cur, nxt);
      ncur = nnxt;
    }
    std::fprintf(stderr, " domain nr.%10d is contiguous\n", d);
    auto finish = [&] {
      for (int i = first; i <= last; ++i) lmark[lgrup[i]] = -1;
    };
    if (nsplt == 0) {
      finish();
      continue;
    }
    if (nsplt > kPieces - 1) {
      too_many_pieces();
      return kSplitFailed;
    }
    // The last piece was left open by the walk; it ends where the domain ends.
    ends[std::size_t(++nsplt)] = n;
    int big = 1, bigsize = ends[1];
    for (int i = 2; i <= nsplt; ++i) {
      const int size = ends[std::size_t(i)] - ends[std::size_t(i - 1)];
      if (size > bigsize) {
        big = i;
        bigsize = size;
      }
    }
    // Small remnants are tolerated: with 96 of 100 elements in the largest piece the domain stays
    // as it is, with 90 of 100 the other 10 are to be moved.
    if (double(bigsize) / double(n) > 0.95) {
      finish();
      continue;
    }
    std::fprintf(stderr, " repartitioned non-contiguous domain nr.%10d\n", d);
    // The other pieces, in visit order, at the front of the visit list.
    const int b0 = big == 1 ? 0 : ends[std::size_t(big - 1)], b1 = ends[std::size_t(big)];
    // Pieces ending at 30, 80 and 100 make the second the largest, so b0 = 30 and b1 = 80, and the
    // 50 elements at positions 1..30 and 81..100 are listed. The list can be packed in place
    // because nlist does not pass i.
    int nlist = 0;
    for (int i = 1; i <= n; ++i)
      if (i <= b0 || i > b1) lvisit[++nlist] = lvisit[i];
    int moved = 0;
    for (int sweep = 1; sweep <= 40 && nlist > 0; ++sweep) {
      for (int j = 1; j <= nfael; ++j) {
        for (int i = 1; i <= nlist; ++i) {
          const int e = lvisit[i];
          if (lmark[e] != 1) continue;
          const int f = neigh(j, e);
          // A receiver must carry -1, so it lies outside this domain or has already left it, and
          // must belong to a free domain. As each moved element turns to -1 itself, a piece is
          // taken from its rim inwards, over several sweeps if needed.
          if (f <= 0 || lmark[f] != -1 || ldomn[f] <= ndom0) continue;
          --nedom[ldomn[e]];
          ldomn[e] = ldomn[f];
          ++nedom[ldomn[e]];
          lmark[e] = -1;
          ++moved;
        }
      }
      // Elements still marked 1 have found no receiver yet and stay for the next sweep, in the
      // same order.
      int keep = 0;
      for (int i = 1; i <= nlist; ++i)
        if (lmark[lvisit[i]] == 1) lvisit[++keep] = lvisit[i];
      nlist = keep;
    }
    finish();
    // A domain from which nothing could be moved stays as it is; the walk goes on, so that the
    // caller's repair loop ends.
    if (moved > 0) {
      irepar = 1;
      return 0;
    }
  }
  std::fprintf(stderr, " all subdomains are contiguous\n");
  return 0;
}

// Reassigns elements that stick out into other domains, judging by their face neighbours alone. A
// change takes effect at once, so later elements of the sweep see it, and nedom and wkdom are kept
// in step.
void spl_cleansbd_(int nfael, int, int nelem, int, int ndom0, Cols<const int> neigh, Vec1<int> ldomn,
                   Vec1<const double> welem, Vec1<int> nedom, Vec1<double> wkdom, int& nmove) {
  nmove = 0;
  for (int sweep = 1; sweep <= 2; ++sweep) {
    int moves = 0;
    for (int e = 1; e <= nelem; ++e) {
      const int d = ldomn[e];
      // Pre-assigned elements stay, and so do those of a domain with no more than nfael elements,
      // so that the clean-up cannot empty a domain.
      if (d <= ndom0 || nedom[d] <= nfael) continue;
      int nb = 0, nf = 0;
      int L[4] = {0, 0, 0, 0};
      bool touchesFixed = false;
      for (int j = 1; j <= nfael; ++j) {
        const int n = neigh(j, e);
        if (n < 1) {
          ++nb;
          continue;
        }
        const int g = ldomn[n];
        // One neighbour in a pre-assigned domain is enough to leave the element where it is.
        if (g <= ndom0) {
          touchesFixed = true;
          break;
        }
        if (g != d) L[nf++] = g;
      }
      if (touchesFixed) continue;
      int target = 0;
      // A triangle with one foreign neighbour moves only if its other two sides are boundary, and
      // two foreign neighbours must agree. With three, a pair wins and otherwise the first: 4, 6,
      // 6 gives 6 and 4, 5, 6 gives 4.
      if (nfael == 3) {
        if (nf == 1 && nb == 2) target = L[0];
        else if (nf == 2 && L[0] == L[1]) target = L[0];
        else if (nf == 3) target = L[1] == L[2] ? L[1] : L[0];
      } else {
        // A tetrahedron with three foreign neighbours needs two that agree, whereas with four it
        // moves in any case: 5, 7, 7, 9 gives 7 and 5, 7, 8, 9 gives 9. Taking the last entry also
        // covers agreement of the last two.
        if (nf == 1 && nb == 3) target = L[0];
        else if (nf == 2 && nb == 2 && L[0] == L[1]) target = L[0];
        else if (nf == 3) {
          if (L[0] == L[1] || L[0] == L[2]) target = L[0];
          else if (L[1] == L[2]) target = L[1];
        } else if (nf == 4) {
          if (L[0] == L[1] || L[0] == L[2] || L[0] == L[3]) target = L[0];
          else if (L[1] == L[2] || L[1] == L[3]) target = L[1];
          else target = L[3];
        }
      }
      if (target == 0) continue;
      ldomn[e] = target;
      ++nedom[target];
      wkdom[target] += welem[e];
      --nedom[d];
      wkdom[d] -= welem[e];
      ++moves;
    }
    // Holds the moves of the latest sweep, not a sum: 0 at the end says that the second sweep
    // moved nothing, even if the first one did.
    nmove = moves;
  }
}

// ==== balancing =================================================================================

namespace {

// Counts and works per domain from the domain array.
void recount(int nelem, int ndomn, Vec1<const int> ldomn, Vec1<const double> welem, Vec1<int> nedom,
             Vec1<double> wkdom) {
  for (int d = 1; d <= ndomn; ++d) {
    nedom[d] = 0;
    wkdom[d] = 0;
  }
  for (int e = 1; e <= nelem; ++e) {
    ++nedom[ldomn[e]];
    wkdom[ldomn[e]] += welem[e];
  }
}

// An integer key from a work difference, kept well inside the int range.
int key_of(double diff) {
  // Converting a double outside the int range is undefined, hence the clamp; 1e9 also leaves room
  // for the foreign count added later. The fraction is dropped, so a difference below 1 gives key
  // 0.
  constexpr double kMax = 1.0e9;
  return int(std::clamp(diff, -kMax, kMax));
}

}  // namespace

// Balances work by diffusion: each migration step sorts the elements so that those of domains much
// lighter than a neighbour come first, and lets these draw in foreign elements around a chosen
// vertex. Running out of passes or of moves also returns 0, so iconv has to be read: it is 1 only
// when the tolerance was met. niter counts the migration steps.
int optisubd_(int lunit, int nnode, int, int nelem, int, int npoin, int, int ndomn, Vec1<const int> esup1,
              Vec1<const int> esup2, Cols<const int> intmat, Cols<const int> neigh, Vec1<const double> welem,
              Vec1<int> ldomn, Vec1<int> nedom, int ndom0, int, int& iconv, int& niter, Vec1<int> lpmark,
              Vec1<int> lkey, Vec1<int> lcent, Vec1<int> lorder, Vec1<int> llist, int iswitch, Vec1<double> wkdom,
              Vec1<const double> cppdo, Vec1<double> wspare) {
  iconv = 0;
  niter = 0;
  std::FILE* log = log_or_fail(lunit, "sub optisubd");
  if (log == nullptr) return kSplitFailed;
  if (ndomn <= ndom0) {
    lput(log, false, " error in sub optisubd: no free domain\n ndomn,ndom0= %10d%10d\n ==> stopped\n", ndomn, ndom0);
    std::fprintf(stderr, " error in sub optisubd: no free domain\n ==> stopped\n");
    return kSplitFailed;
  }
  if (!domains_in_range("sub optisubd", nelem, ndomn, ldomn) ||
      !elements_in_range("sub optisubd", nnode, nelem, npoin, intmat, &neigh))
    return kSplitFailed;
  for (int d = 1; d <= ndomn; ++d) wspare[d] = 0;

  // Set-up.
  for (int p = 1; p <= npoin; ++p) lpmark[p] = 0;
  // Marks the vertices of boundary faces. Face j lies opposite vertex j, so its vertices are all
  // the others of the element.
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= nnode; ++j)
      if (neigh(j, e) < 1)
        for (int k = 1; k <= nnode; ++k)
          if (k != j) lpmark[intmat(k, e)] = 1;
  double wemin = 0, wemax = 0;
  for (int e = 1; e <= nelem; ++e) {
    wemin = e == 1 ? welem[e] : std::min(wemin, welem[e]);
    wemax = e == 1 ? welem[e] : std::max(wemax, welem[e]);
  }
  // Weights that lie 100 or more apart set the flag, and the migration then does not stop at keys
  // of 10 and above.
  const int ivari = wemax - wemin >= 100.0 ? 1 : 0;
  lput(log, false, " in optisubd: wemin,wemax= %12.4E%12.4E\n ivari= %12d\n ivari=0 ==> usual\n ivari=1 ==> difficult\n",
       wemin, wemax, ivari);
  recount(nelem, ndomn, ldomn, welem, nedom, wkdom);
  if (iswitch == 1) {
    // Each interface face is charged once, to the domain with the lower number, as extra elements
    // of the same weight: a tetrahedron of weight 3 adds 4 to nedom and 12 to wkdom. nedom is no
    // plain count after this.
    const int charge = nnode == 3 ? 2 : 4;
    for (int e = 1; e <= nelem; ++e) {
      const int d = ldomn[e];
      for (int j = 1; j <= nnode; ++j) {
        const int n = neigh(j, e);
        if (n > 0 && ldomn[n] > d) {
          nedom[d] += charge;
          wkdom[d] += charge * welem[e];
        }
      }
    }
  }
  log_reals(log, " wdomn= ", wkdom, ndomn);
  int64_t netot = 0;
  double wktot = 0;
  // Dividing by the processor power makes the loads comparable: work 200 on power 2 equals work
  // 100 on power 1. Pre-assigned domains are left out here and in both totals.
  for (int d = ndom0 + 1; d <= ndomn; ++d) {
    wkdom[d] /= cppdo[d];
    netot += nedom[d];
    wktot += wkdom[d];
  }
  lput(log, false, " after considering compute-power factor:\n nelem,netot,wktot=%12d%12lld%12.4E\n", nelem,
       static_cast<long long>(netot), wktot);
  log_reals(log, " wdomn= ", wkdom, ndomn);
  const int nf = ndomn - ndom0;
  double wkavd = wktot / nf;
  const int neavd = int(netot / nf);
  const double scale = 1.0 / wkavd;
  // First bands, one square root either way: an average of 100 gives 90 and 110. In the migration
  // a domain gives elements only above wmigv and takes them only below wmagv; the element bands go
  // to the log alone.
  const int s = int(std::sqrt(double(neavd)));
  int nmigv = std::max(2, neavd - s), nmagv = neavd + s;
  double wmigv = std::max(2.0, wkavd - std::sqrt(wkavd)), wmagv = wkavd + std::sqrt(wkavd);
  int ipps2 = 0;

  auto finish = [&] {
    log_ints(log, " ldomn=", nedom, ndomn);
    log_reals(log, " wdomn=", wkdom, ndomn);
    std::fflush(log);
  };

  // The search for the key range reads lkey[1], so an empty mesh has to leave before it.
  if (nelem < 1) {  // nothing to move
    finish();
    return 0;
  }
  for (int ipass = 1; ipass <= 6; ++ipass) {
    // Statistics.
    int dnmin = 0, dnmax = 0;
    double dwmin = 0, dwmax = 0, navg = 0, wavg = 0;
    // The extremes start from 0, so dwmin <= 0 <= dwmax, and a 0 says that no free domain lies on
    // that side of the average.
    for (int d = ndom0 + 1; d <= ndomn; ++d) {
      dnmin = std::min(dnmin, nedom[d] - neavd);
      dnmax = std::max(dnmax, nedom[d] - neavd);
      dwmin = std::min(dwmin, wkdom[d] - wkavd);
      dwmax = std::max(dwmax, wkdom[d] - wkavd);
      navg += std::fabs(double(nedom[d] - neavd));
      wavg += std::fabs(wkdom[d] - wkavd);
    }
    navg /= nf;
    wavg /= nf;
    lput(log, false,
         " subdivision statistics:\n desired number of elements       neavd=%12d\n"
         " minimum number of elements nemin-neavd=%12d\n maximum number of elements nemax-neavd=%12d\n"
         "                    average discrepancy=%12.4E\n desired work                     wkavd=%12.4E\n"
         " minimum work               wkmin-wkavd=%12.4E\n maximum work               wkmax-wkavd=%12.4E\n"
         "                    average discrepancy=%12.4E\n",
         neavd, dnmin, dnmax, navg, wkavd, dwmin, dwmax, wavg);
    // No free domain lies below the average while one exceeds it by more than 1, so the aim itself
    // is shifted by 1. A shift uses up one of the six passes.
    if (dwmin == 0 && dwmax > 1.0) {
      wkavd += 1.0;
      continue;
    }
    if (dwmin < 0 && dwmax == 0) {
      wkavd -= 1.0;
      continue;
    }
    const double extreme = std::max(std::fabs(dwmin), std::fabs(dwmax));
    // With fewer than 32 domains the single worst deviation counts in the early passes; otherwise
    // it is the average discrepancy or the largest surplus, whichever is greater. A value of 15 on
    // an average of 1000 gives 0.015 and lies within the 0.02.
    double rfmax = ndomn < 32 && ipass < 2 * ndomn ? extreme : std::max(wavg, std::fabs(dwmax));
    rfmax *= scale;
    const bool within = rfmax < 0.02 || extreme <= 7.0;
    if (within) {
      lput(log, false, " nemin-neavd=%12d\n nemax-neavd=%12d\n wkmin-wkavd=%12.4E\n wkmax-wkavd=%12.4E\n ==> less than tolerance\n",
           std::abs(dnmin), std::abs(dnmax), std::fabs(dwmin), std::fabs(dwmax));
      // ipps2 = 0 means that no migration has run since the last clean-up. The first pass does not
      // exit, and a good result between a migration and its clean-up is migrated once more.
      if (ipps2 == 0 && ipass >= 2) {
        iconv = 1;
        lput(log, false, " ==> exited\n");
        finish();
        return 0;
      }
      lput(log, false, " but ipps2,ipass= %12d%12d\n ==> did not exit\n", ipps2, ipass);
    } else {
      lput(log, false, " rfmax,toler= %12.4E%12.4E\n wkmin,wkmax= %12.4E%12.4E\n", rfmax, 0.02, std::fabs(dwmin),
           std::fabs(dwmax));
    }

    // Migration step: bands.
    ++niter;
    lput(log, false, " iiter= %12d\n iemin,iemax= %12d%12d\n      vkmin,vkmax= %12.4E%12.4E\n", niter, neavd + dnmin,
         neavd + dnmax, wkavd + dwmin, wkavd + dwmax);
    const int ndiff = std::max(10, std::max(std::abs(dnmin), std::abs(dnmax)));
    const double wdiff = std::max(10.0, extreme);
    // The old limits take part in each max and min, so the bands only narrow. Around 1000 the
    // first work band is about 968 to 1032; a worst deviation of 40 makes it 980 to 1020.
    nmigv = std::max(nmigv, neavd - ndiff / 2);
    nmagv = std::min(nmagv, neavd + ndiff / 2);
    wmigv = std::max(wmigv, wkavd - wdiff / 2);
    wmagv = std::min(wmagv, wkavd + wdiff / 2);
    lput(log, false, " nmigv,nmagv,neavd=%12d%12d%12d\n wmigv,wmagv,wkavd=%12.4E%12.4E%12.4E\n", nmigv, nmagv, neavd,
         wmigv, wmagv, wkavd);

    // Keys: the largest work difference across an interface face, and that face.
    for (int e = 1; e <= nelem; ++e) {
      lkey[e] = 0;
      lcent[e] = 0;
      llist[e] = 0;
      const int d = ldomn[e];
      int face = 0;
      for (int j = 1; j <= nnode; ++j) {
        const int n = neigh(j, e);
        if (n <= 0 || ldomn[n] == d) continue;
        // Negative when the element's own domain is the lighter one: 80 against 130 gives -50.
        // Sorting by increasing key puts such elements first.
        const double diff = wkdom[d] - wkdom[ldomn[n]];
        if (std::fabs(diff) > std::abs(lkey[e])) {
          lkey[e] = key_of(diff);
          face = j;
        }
      }
      if (lkey[e] != 0) lcent[e] = face;  // the face for now, its centre below
    }
    // Centres: the vertex of the face with the fewest foreign elements around it (twice as many
    // counted at the boundary); the key grows by the centre's foreign count.
    int ntrel = 0;
    for (int e = 1; e <= nelem; ++e)
      if (lkey[e] != 0) llist[++ntrel] = e;
    lput(log, false, " after icmpresp: nelem,ntrel= %12d%12d\n", nelem, ntrel);
    for (int i = 1; i <= ntrel; ++i) {
      const int e = llist[i], face = lcent[e], d = ldomn[e];
      int best = 0, bestScore = 0, bestCount = 0;
      for (int k = 1; k <= nnode; ++k) {
        if (k == face) continue;
        const int v = intmat(k, e);
        int count = 0;
        for (int q = esup2[v] + 1; q <= esup2[v + 1]; ++q) count += ldomn[esup1[q]] != d;
        const int score = lpmark[v] == 1 ? 2 * count : count;
        if (best == 0 || score < bestScore) {
          best = v;
          bestScore = score;
          bestCount = count;
        }
      }
      lcent[e] = best;
      // Among equal differences the centre with fewer foreign elements comes first: -50 with 3 of
      // them becomes -47, with 8 it becomes -42.
      lkey[e] = key_of(double(lkey[e]) + bestCount);
    }

    // Order by increasing key (a counting sort; equal keys keep their element order).
    int kmin = lkey[1], kmax = lkey[1];
    for (int e = 2; e <= nelem; ++e) {
      kmin = std::min(kmin, lkey[e]);
      kmax = std::max(kmax, lkey[e]);
    }
    lput(log, false, " nfmin,nfmax (1)=%12d%12d\n", kmin, kmax);
    // Elements off the interfaces have key 0, so the minimum can be positive only if every single
    // element got an interface key.
    if (kmin > 0) {
      lput(log, false, " error, nfmin=%12d\n ==> stopped\n", kmin);
      std::fprintf(stderr, " error in sub optisubd: nfmin=%d\n ==> stopped\n", kmin);
      finish();
      return kSplitFailed;
    }
    if (nelem < 3) {
      // Too few elements for buckets: insertion sort.
      for (int e = 1; e <= nelem; ++e) {
        int i = e - 1;
        while (i >= 1 && lkey[lorder[i]] > lkey[e]) {
          lorder[i + 1] = lorder[i];
          --i;
        }
        lorder[i + 1] = e;
      }
    } else {
      // The offsets need one entry more than there are buckets. With nelem = 11, half is 4, the
      // keys run from -4 to 4 and 10 entries are enough. Keys beyond the limits become equal and
      // fall back on element order.
      if (int64_t(kmax) - kmin + 2 >= nelem) {
        // The buckets live in a list of nelem entries: keys in -half .. half always fit.
        const int half = (nelem - 3) / 2;
        for (int e = 1; e <= nelem; ++e) lkey[e] = std::clamp(lkey[e], -half, half);
        kmin = std::max(kmin, -half);
        kmax = std::min(kmax, half);
        lput(log, false, " nfmin,nfmax (2)=%12d%12d\n", kmin, kmax);
      }
      const int nbuck = kmax - kmin + 1;
      for (int b = 1; b <= nbuck + 1; ++b) llist[b] = 0;
      // Counts go one bucket further up, so after the summation an entry holds the number of
      // elements with smaller keys. Keys 0, -2, 0, -1, 0, 0 give offsets 0, 1 and 2 for -2, -1 and
      // 0, and the order 2, 4, 1, 3, 5, 6.
      for (int e = 1; e <= nelem; ++e) ++llist[lkey[e] - kmin + 2];
      for (int b = 2; b <= nbuck + 1; ++b) llist[b] += llist[b - 1];
      for (int e = 1; e <= nelem; ++e) lorder[++llist[lkey[e] - kmin + 1]] = e;
    }

    // Migration.
    int nswi1 = 0;
    for (int i = 1; i <= nelem; ++i) {
      const int e = lorder[i];
      // The first element without a centre ends the walk, so interface elements sorted behind it
      // draw nothing in in this pass.
      if (lcent[e] == 0) break;
      if (ivari == 0 && lkey[e] >= 10) break;
      // Read afresh, because the element may have been drawn into another domain since its key was
      // made.
      const int d = ldomn[e];
      if (d <= ndom0 || !(wkdom[d] < wmagv)) continue;
      const int c = lcent[e];
      // Every element around the centre is a candidate until the domain reaches its upper limit.
      // Works are updated with each transfer, so both limits are tested against the current state.
      for (int q = esup2[c] + 1; q <= esup2[c + 1] && wkdom[d] < wmagv; ++q) {
        const int f = esup1[q], g = ldomn[f];
        if (g == d || g <= ndom0 || !(wkdom[g] > wmigv)) continue;
        ldomn[f] = d;
        ++nedom[d];
        wkdom[d] += welem[f];
        --nedom[g];
        wkdom[g] -= welem[f];
        lkey[f] = 0;
        lkey[e] = 0;
        ++nswi1;
      }
    }
    lput(log, false, " ipass,nswi1=%12d%12d\n", ipass, nswi1);

    // Clean-up after every second step.
    ++ipps2;
    if (ipps2 == 2) {
      int nswi2 = 0;
      spl_cleansbd_(nnode, 0, nelem, 0, ndom0, neigh, ldomn, welem, nedom, wkdom, nswi2);
      ipps2 = 0;
      lput(log, false, " ipass,nswi2=%12d%12d\n", ipass, nswi2);
      // Neither the last migration nor the clean-up reported a move, so the passes end early with
      // iconv still 0.
      if (nswi1 == 0 && nswi2 == 0) break;
    }
  }
  // Reached after the last pass or when nothing moved: the division is kept as it stands, and the
  // tolerance is not tested again.
  finish();
  return 0;
}
