// The surface definition file "vardo.inp.qorm" of the older grid-generation tool: its sizing pass,
// its reader and the layout of the size-card file "qorm.inp.para".
//
// The file holds, in order: a title, the counts (dimension, npoli, nline, nsurf), the points, the
// lines (number, type, n, n points; a line of type 6 lists signed line numbers), the surfaces
// (number, type, m, m signed lines, 3 + 2 integers, 1 real, 2 domain numbers), the lines and points
// with special boundary conditions, the element-size groups of points, lines, surfaces and domains,
// the discrete surface faces, the background grid (elements, points, unknowns), the background
// sources, then an optional tail of generation options. Every section stands behind its title
// lines. Sections of surfaces, surface and domain sizes and discrete faces exist only when
// nsurf != 0.
//
// Every stop (a missing file, a capacity, a number out of its range, a bad option, an unreadable
// or missing value of the mandatory part) prints its lines and ends the run with code 13.
#pragma once

#include <memory>

#include "kernel/geometry/am_selfcross.hpp"
#include "kernel/legacy/am_fio.hpp"
#include "kernel/topo/am_subs.hpp"

// The fill and extent routines of the input under the names its code uses.
inline constexpr auto& rfilvc_s_ = rfilvc_;
inline constexpr auto& rmimxv1_s_ = rmimxv1_;

// Writes the layout of "qorm.inp.para" (fifteen lines) to unit 6, the standard output; other
// units hold nothing.
void wrt_qormparaform_(int unit);

// The sizing pass: opens "vardo.inp.qorm" (".n" added for run irun 1..9) on unit 40 when iopen is
// not 0 (else reads unit 40 from where it stands), reads every record, leaves the unit open and
// rewound, and gives the capacities npoli + 1000, nline + 200, nsurf + 100, 4 x the longest line
// (mtrsf), nfdsc + 101, npoib + 10, nsoub + 11, irans and the nemsh of the options tail (0 without
// it). A line of more than 25001 points or a surface of more than 25001 lines stops the run.
void arr_sizeqorm_(LegacyRoad& road, int irun, int& mpoli, int& mline, int& msurf, int& mtrsf, int& mfdsc,
                   int& irans, int& nemsh, int iopen, int& mpoib, int& msoub);

template <class T>
using QBuf = std::unique_ptr<T[]>;

// The options of the file's tail, with their defaults.
struct QormOptions {
  int nhref = 0;
  double cfacl = 1.0, cincr = double(2.2f);
  int nimpr = 2, isbop = 0;
  double sbfac = 0.0;
  int isbty = 1, isxop = 0, ivxop = 0;
  double ropt1 = double(0.8f), ropt2 = 0.0, ropt3 = 0.0, ropt4 = 0.0, ropt5 = 0.0;
  int imnor = 0, iout = 1;
  int nlref = 0;
  double angtol = 20.0, dmin = 0.0, dmax = 1.0e12, cincb = 1.5;
  int neltu = 0;
  double ridg1 = 50.0, rsiz1 = 0.0, ridg2 = 15.0, rsiz2 = 0.0;
  int iask = 0, icore = 0;
  double cunit = 0.0;
  int navce = 1, nemsh = 0;
};

// The definition as the reader stores it, in arrays it owns, sized once from the capacities
// (entries the file does not reach are left as allocated). Leading dimensions: cpoli and coorb
// ndimn, intmab nnodb, lwkeb nwkeb, unknb nunkb, sourb nvsou, rbcli 5, ibcsu, lbcol, lbcop and lfdsc
// 4, lsrev 3, jbcsu, ldosu and isoub 2, rperi 9, rsrev 7.
struct QormDef {
  // Shape and capacities (in).
  int ndimn = 3, nnodb = 4, nwkeb = 12, nunkb = 13, nvsou = 14;
  int mpoli = 0, mline = 0, msurf = 0, mstol = 0, mstos = 0, mdomn = 128, mfdsc = 0, meleb = 0, mpoib = 0,
      msoub = 0, mpdef = 0, msrev = 0;
  // Counts (out): nbcop, nbcol, nfdsc, nsoub, nperi and nsrev are the number of records plus one.
  int npoli = 0, nline = 0, nstol = 1, nbcop = 1, nbcol = 1, nsurf = 0, nstos = 1, nfdsc = 1, neleb = 0,
      npoib = 0, nsoub = 1, nperi = 1, nsrev = 1;
  QBuf<int> lplin, iplin, lbcop, lbcol, ibcli, ibcsu, lpsur, ipsur, jbcsu, ldosu, lfdsc, intmab, lwkeb, isoub,
      itper, lsrev;
  QBuf<double> cpoli, rbcli, rbcsu, coorb, unknb, sourb, dspoi, dslin, dssur, dsdom, rperi, rsrev;
  QormOptions opt;

  // Allocates every array from the capacities (mstol and mstos: 10 mpoli and 10 mline when left 0;
  // meleb 20 mpoib; mpdef and msrev msurf).
  void allocate();
};

// The reader: reads unit 40 (opened and rewound by the sizing pass) from its first line into q
// and closes it. lbcop is left as the caller set it where the file holds no record.
void inbound_(LegacyRoad& road, QormDef& q);
