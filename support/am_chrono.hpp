// Run and stage timers (wall, user and system time accumulated over start/stop pairs), their
// duration printers, the kernel's timer handles, and the memory probes.
#pragma once
#include <sys/resource.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>

struct ChronoRecord {
  double wallStart = 0, wallStop = 0, wallTotal = 0;
  struct timeval scratch {};
  struct rusage usage {};
  double userStart = 0, userStop = 0, userTotal = 0;  // start/stop in microseconds, total in seconds
  double sysStart = 0, sysStop = 0, sysTotal = 0;
  double spare = 0;
  double lastInterval = 0;
  int32_t stopCount = 0;
};

// mode 0 resets, 1 starts, 2 stops; any other mode does nothing.
void chrono(int mode, ChronoRecord* r);
void initTime(ChronoRecord* r);
double getTime(const ChronoRecord* r);

// Duration formats. Family A: every timer line. Family B: the compact form.
int fprintsec(FILE* f, double s);
int sprintsec(char* buf, double s);  // buf holds at least 64 characters
int fprintsec1(FILE* f, double s);
int sprintsec1(char* buf, double s);

int printTime(const ChronoRecord* r);
int fprintTimef(FILE* f, const ChronoRecord* r);
int printUserTime(const ChronoRecord* r);
int fprintUserTimef(FILE* f, const ChronoRecord* r);
int printSysTime(const ChronoRecord* r);
int fprintSysTimef(FILE* f, const ChronoRecord* r);
int printRealTime(const ChronoRecord* r);
int fprintRealTimef(FILE* f, const ChronoRecord* r);
int printChrono(const ChronoRecord* r);
int fprintChronof(FILE* f, const ChronoRecord* r);

// Kernel-callable timers behind an opaque 8-byte handle.
extern "C" {
void fchrono2_(const int* code, int64_t* handle);
void fchrono2_gettimes_(const int64_t* handle, double* t);
void fchrono2_prttimes_(const int64_t* handle, char* text, int* len, long hidden);
void fprinttime2_(const char* label, const int64_t* handle, long hidden);

// Older kernel timer hooks: they take their arguments and do nothing.
void fchrono_(...);
void fprinttime_(...);
void finittime_(...);
void fprintusertime_(...);
void fprintsystime_(...);
void fprintrealtime_(...);
void fgetTime_(...);

void am_printmemory_();
}

// Memory and processor probes, in bytes.
int64_t getMemorySize();
int64_t getPeakRSS();
int64_t getCurrentRSS();
int64_t getCurrentRSSFrom(const char* statm_path);  // the same probe on another file
// The processors the process may run on (its affinity mask; the online processors when the mask
// cannot be read).
int GetNumberOfCores();
