/*
 * Measures wall time with gettimeofday and processor time with getrusage, and adds up the
 * intervals between start and stop calls in a ChronoRecord. The printers read only the accumulated
 * totals, so an interval shows up once it has been stopped. The `fchrono2_` routines offer the
 * same timers to kernels through an integer that holds the record's address, 0 meaning no record.
 * The remaining functions query the system for memory sizes and the processor count.
 */
#include "support/am_chrono.hpp"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

double wall_now(ChronoRecord* r) {
  gettimeofday(&r->scratch, nullptr);
  return double(r->scratch.tv_sec) + double(r->scratch.tv_usec) * 1e-6;
}

// RUSAGE_SELF sums over all threads of the process, so on several threads the user time can exceed
// the wall time. Results are in microseconds.
void usage_now(ChronoRecord* r, double& user, double& sys) {
  getrusage(RUSAGE_SELF, &r->usage);
  user = double(r->usage.ru_utime.tv_sec) * 1e6 + double(r->usage.ru_utime.tv_usec);
  sys = double(r->usage.ru_stime.tv_sec) * 1e6 + double(r->usage.ru_stime.tv_usec);
}

// Family A into a buffer of at least 64 characters.
int format_a(char* buf, std::size_t n, double s) {
  // The branch is chosen on the unrounded value, so 9.9996 still takes this one and prints as
  // 10.000s.
  if (s < 10) return std::snprintf(buf, n, "%4.3lfs", s);
  if (s < 60) return std::snprintf(buf, n, "%5.3lfs", s);
  if (s < 3600) {
    const int m = int(s / 60);
    // 75.5 seconds gives m = 1 and sec = 15, printed as 1m15s (75.500s).
    const int sec = int(std::trunc(s)) - 60 * m;
    const char* f = s < 100 ? "%dm%ds (%5.3lfs)" : s < 1000 ? "%dm%ds (%6.3lfs)" : "%dm%ds (%7.3lfs)";
    return std::snprintf(buf, n, f, m, sec, s);
  }
  // 3725.4 seconds gives 1h2m5s; the fraction is dropped.
  const long long h = (long long)(s / 3600);
  const int m = int((s - 3600.0 * double(h)) / 60);
  const int sec = int(s - 3600.0 * double(h) - 60.0 * m);
  return std::snprintf(buf, n, "%lldh%dm%ds", h, m, sec);
}

// Compact form: from 300 seconds on the decimals go, and from one hour on the seconds too. 754
// prints as 12mn34s and 7500 as 2h5mn.
int format_b(char* buf, std::size_t n, double s) {
  if (s < 10) return std::snprintf(buf, n, "%4.3lfs", s);
  if (s < 100) return std::snprintf(buf, n, "%5.3lfs", s);
  if (s < 300) return std::snprintf(buf, n, "%6.3lfs", s);
  if (s < 3600) {
    const int m = int(s / 60);
    return std::snprintf(buf, n, "%dmn%ds", m, int(s - 60.0 * m));
  }
  const long long h = (long long)(s / 3600);
  return std::snprintf(buf, n, "%lldh%dmn", h, int((s - 3600.0 * double(h)) / 60));
}

int put(FILE* f, int (*fmt)(char*, std::size_t, double), double s) {
  char b[96];
  fmt(b, sizeof b, s);
  return std::fprintf(f, "%s", b);
}

ChronoRecord* rec(const int64_t* handle) { return reinterpret_cast<ChronoRecord*>(*handle); }

}  // namespace

void chrono(int mode, ChronoRecord* r) {
  switch (mode) {
    case 0:
      r->wallStart = r->wallStop = r->wallTotal = 0;
      r->userStart = r->userStop = r->userTotal = 0;
      r->sysStart = r->sysStop = r->sysTotal = 0;
      r->spare = r->lastInterval = 0;
      r->stopCount = 0;
      break;
    case 1:
      // A start only overwrites the start values; totals change at the stop alone, so a timer can
      // be started again without losing earlier intervals.
      r->wallStart = wall_now(r);
      usage_now(r, r->userStart, r->sysStart);
      break;
    case 2:
      r->wallStop = wall_now(r);
      usage_now(r, r->userStop, r->sysStop);
      r->stopCount++;
      // The interval runs from the latest start, and a stop does not move that start. Each stop
      // therefore needs its own start, or the same span is added twice.
      r->lastInterval = r->wallStop - r->wallStart;
      r->wallTotal += r->lastInterval;
      // Processor times are held in microseconds and wall times in seconds; the factor brings the
      // totals to the same unit.
      r->userTotal += (r->userStop - r->userStart) * 1e-6;
      r->sysTotal += (r->sysStop - r->sysStart) * 1e-6;
      break;
    default:
      break;
  }
}

void initTime(ChronoRecord* r) { chrono(0, r); }
double getTime(const ChronoRecord* r) { return r->spare; }

int fprintsec(FILE* f, double s) { return put(f, format_a, s); }
int sprintsec(char* buf, double s) { return format_a(buf, 64, s); }
int fprintsec1(FILE* f, double s) { return put(f, format_b, s); }
int sprintsec1(char* buf, double s) { return format_b(buf, 64, s); }

int printTime(const ChronoRecord* r) { return fprintTimef(stdout, r); }
// Processor time, user plus system, in the compact form; the wall time is not part of it.
int fprintTimef(FILE* f, const ChronoRecord* r) { return fprintsec1(f, r->userTotal + r->sysTotal); }
int printUserTime(const ChronoRecord* r) { return fprintUserTimef(stdout, r); }
int fprintUserTimef(FILE* f, const ChronoRecord* r) { return fprintsec(f, r->userTotal); }
int printSysTime(const ChronoRecord* r) { return fprintSysTimef(stdout, r); }
int fprintSysTimef(FILE* f, const ChronoRecord* r) { return fprintsec(f, r->sysTotal); }
int printRealTime(const ChronoRecord* r) { return fprintRealTimef(stdout, r); }
int fprintRealTimef(FILE* f, const ChronoRecord* r) { return fprintsec(f, r->wallTotal); }
int printChrono(const ChronoRecord* r) { return fprintChronof(stdout, r); }

int fprintChronof(FILE* f, const ChronoRecord* r) {
  char w[96], u[96], s[96];
  format_a(w, sizeof w, r->wallTotal);
  format_a(u, sizeof u, r->userTotal);
  format_a(s, sizeof s, r->sysTotal);
  return std::fprintf(f, "  real %s \t user %s \t sys  %s\n", w, u, s);
}

extern "C" {

// Code -2 creates and resets a record, -1 deletes it, and 0 to 2 are passed on as chrono modes.
// After -1 the handle is spent and needs a new -2 before further use.
void fchrono2_(const int* code, int64_t* handle) {
  if (*code == -2) {
    auto* r = new (std::nothrow) ChronoRecord();
    // If the allocation fails the handle becomes 0, which the other timer calls ignore.
    if (r) chrono(0, r);
    *handle = reinterpret_cast<int64_t>(r);
    return;
  }
  if (*handle == 0) return;
  if (*code == -1) {
    delete rec(handle);
    return;
  }
  if (*code >= 0 && *code <= 2) chrono(*code, rec(handle));
}

void fchrono2_gettimes_(const int64_t* handle, double* t) {
  if (*handle == 0) return;
  const ChronoRecord* r = rec(handle);
  t[0] = r->wallTotal;
  t[1] = r->userTotal;
  t[2] = r->sysTotal;
}

// `hidden` is the size of `text`, as Fortran passes it for a character argument. With a zero
// handle or no room, neither `text` nor `len` is written.
void fchrono2_prttimes_(const int64_t* handle, char* text, int* len, long hidden) {
  if (*handle == 0 || hidden <= 0) return;
  const ChronoRecord* r = rec(handle);
  char w[64], u[64], s[64], line[256];
  format_a(w, sizeof w, r->wallTotal);
  format_a(u, sizeof u, r->userTotal);
  format_a(s, sizeof s, r->sysTotal);
  int n = std::snprintf(line, sizeof line, " real %s usr %s sys %s", w, u, s);
  if (n < 0) n = 0;
  // snprintf returns the length the full text would have had, so it is cut to what `line` really
  // holds.
  if (n >= int(sizeof line)) n = int(sizeof line) - 1;
  // Leaves room for the terminator: with hidden = 20 at most 19 characters are copied.
  if (n > hidden - 1) n = int(hidden - 1);
  std::memcpy(text, line, std::size_t(n));
  text[n] = '\0';
  *len = n;
}

void fprinttime2_(const char* label, const int64_t* handle, long hidden) {
  char lab[520];
  // The label comes with a length and need not be terminated, so it is copied, cut at 519
  // characters, and terminated here.
  const std::size_t n = hidden < 0 ? 0 : std::size_t(hidden) > 519 ? 519 : std::size_t(hidden);
  std::memcpy(lab, label, n);
  lab[n] = '\0';
  if (*handle == 0) return;
  const ChronoRecord* r = rec(handle);
  char w[96], u[96], s[96];
  format_a(w, sizeof w, r->wallTotal);
  format_a(u, sizeof u, r->userTotal);
  format_a(s, sizeof s, r->sysTotal);
  std::printf("%s  real %s\t user %s\t sys  %s\n", lab, w, u, s);
  std::fflush(stdout);
}

void fchrono_(...) {}
void fprinttime_(...) {}
void finittime_(...) {}
void fprintusertime_(...) {}
void fprintsystime_(...) {}
void fprintrealtime_(...) {}
void fgetTime_(...) {}

void am_printmemory_() {
  // Two to the power -30, turning bytes into units of 1073741824 bytes.
  const double g = 9.313225746154785e-10;
  std::printf("  memory used %3.3lf Gb peak %3.3lf  MAX RAM AVAILABLE %3.3lf Go.\n",
              double(uint64_t(getCurrentRSS())) * g, double(uint64_t(getPeakRSS())) * g,
              double(uint64_t(getMemorySize())) * g);
  std::fflush(stdout);
}
}

int64_t getMemorySize() { return int64_t(sysconf(_SC_PHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE)); }

int64_t getPeakRSS() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  // Linux reports ru_maxrss in kilobytes.
  return int64_t(u.ru_maxrss) * 1024;
}

int64_t getCurrentRSSFrom(const char* statm_path) {
  FILE* f = std::fopen(statm_path, "r");
  if (!f) return 0;
  long pages = 0;
  // The first field, the total program size, is skipped and not counted by fscanf; the second is
  // the resident size in pages. Success therefore returns 1.
  const int got = std::fscanf(f, "%*s%ld", &pages);
  std::fclose(f);
  if (got != 1) return 0;
  return int64_t(pages) * int64_t(sysconf(_SC_PAGESIZE));
}

int64_t getCurrentRSS() { return getCurrentRSSFrom("/proc/self/statm"); }

int GetNumberOfCores() {
  // The processors this process may run on (its affinity, as taskset or a batch system sets it),
  // not every processor of the machine: more threads than that only wait for each other.
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than the fixed-size set, and the online count
  // then serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return int(sysconf(_SC_NPROCESSORS_ONLN));
}
