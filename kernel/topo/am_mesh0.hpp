// The kernel's option arrays: `iopt` (integers) and `dopt` (doubles), kAmNopt slots each, numbered
// from 1 and owned by the mesh record. The driver fills both with -999 when it allocates them,
// calls am_setopt_ for the kernel defaults, then writes every option the user set. Kernel routines
// read slots by name (Iopt of kernel/topo/am_iopt.hpp, Dopt of kernel/topo/am_dopt.hpp); the
// settings that drivers change during a run have a setter and a getter each, all of the form
// (unused, iopt, dopt, value), the first argument never read.
#pragma once
#include <cstddef>

// Number of slots of each option array.
inline constexpr int kAmNopt = 500;
// What an option slot holds before am_setopt_ or the driver writes it.
inline constexpr int kAmOptUnset = -999;

// Writes the kernel defaults into iopt and dopt; iopt(1) = mode. coor(ldim, npoin): the extent
// stored in dopt(20) and dopt(81) is the largest coordinate range over points 1..npoin (rows 1 to
// min(3, ldim)), or -1 with fewer than 2 points. Slots without a default are left as they are.
// nopt is the length of both arrays: shorter than kAmNopt stops the run (exit code 13).
void am_setopt_(int ldim, int npoin, const double* coor, int nopt, int* iopt, double* dopt, int mode);

// dopt(20) = dopt(81) = hmax when 0 < hmax <= 1e30 (single precision); dopt(21) = dopt(82) = hmin
// when hmin > 0.
void am_setpar_(double hmin, double hmax, int unused1, int unused2, double* dopt);

// Writes into c[0] the byte size of the kernel's default integer as one digit: '4'. Nothing is
// written when c is null or length is 0.
void am_chkkindint_(char* c, std::size_t length = 1);

// ---- accessors ---------------------------------------------------------------------------------
// Integer settings.
void am_setverbosity_(int unused, int* iopt, double* dopt, int value);       // iopt(71)
void am_getverbosity_(int unused, const int* iopt, const double* dopt, int& value);
void am_setpropasrfmet_(int unused, int* iopt, double* dopt, int value);     // iopt(78)
void am_getpropasrfmet_(int unused, const int* iopt, const double* dopt, int& value);
void am_setadapsurf_(int unused, int* iopt, double* dopt, int value);        // iopt(80)
void am_getadapsurf_(int unused, const int* iopt, const double* dopt, int& value);
void am_setadapline_(int unused, int* iopt, double* dopt, int value);        // iopt(87)
void am_getadapline_(int unused, const int* iopt, const double* dopt, int& value);
void am_setvolswap_(int unused, int* iopt, double* dopt, int value);         // iopt(200)
void am_getvolswap_(int unused, const int* iopt, const double* dopt, int& value);
void am_setvolswapstra_(int unused, int* iopt, double* dopt, int value);     // iopt(201)
void am_getvolswapstra_(int unused, const int* iopt, const double* dopt, int& value);
void am_setvolsmoo_(int unused, int* iopt, double* dopt, int value);         // iopt(210)
void am_getvolsmoo_(int unused, const int* iopt, const double* dopt, int& value);
void am_setvolsmoostra_(int unused, int* iopt, double* dopt, int value);     // iopt(211)
void am_getvolsmoostra_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfswap_(int unused, int* iopt, double* dopt, int value);         // iopt(220)
void am_getsrfswap_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfswapstra_(int unused, int* iopt, double* dopt, int value);     // iopt(221)
void am_getsrfswapstra_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfswapscad_(int unused, int* iopt, double* dopt, int value);     // iopt(222)
void am_getsrfswapscad_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfinsgrad_(int unused, int* iopt, double* dopt, int value);      // iopt(223)
void am_getsrfinsgrad_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfprecadproj_(int unused, int* iopt, double* dopt, int value);   // iopt(224)
void am_getsrfprecadproj_(int unused, const int* iopt, const double* dopt, int& value);
void am_setvolreinsert_(int unused, int* iopt, double* dopt, int value);     // iopt(225)
void am_getvolreinsert_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfsmoo_(int unused, int* iopt, double* dopt, int value);         // iopt(230)
void am_getsrfsmoo_(int unused, const int* iopt, const double* dopt, int& value);
void am_setsrfsmoostra_(int unused, int* iopt, double* dopt, int value);     // iopt(231)
void am_getsrfsmoostra_(int unused, const int* iopt, const double* dopt, int& value);

// Real settings.
void am_setvolswapqunchk_(int unused, int* iopt, double* dopt, double value);   // dopt(200)
void am_getvolswapqunchk_(int unused, const int* iopt, const double* dopt, double& value);
void am_setvolsmooqunchk_(int unused, int* iopt, double* dopt, double value);   // dopt(210)
void am_getvolsmooqunchk_(int unused, const int* iopt, const double* dopt, double& value);
void am_setvolsmootolqua_(int unused, int* iopt, double* dopt, double value);   // dopt(211)
void am_getvolsmootolqua_(int unused, const int* iopt, const double* dopt, double& value);
void am_setsrfswapqunchk_(int unused, int* iopt, double* dopt, double value);   // dopt(220)
void am_getsrfswapqunchk_(int unused, const int* iopt, const double* dopt, double& value);
void am_setsrfsmooqunchk_(int unused, int* iopt, double* dopt, double value);   // dopt(230)
void am_getsrfsmooqunchk_(int unused, const int* iopt, const double* dopt, double& value);
