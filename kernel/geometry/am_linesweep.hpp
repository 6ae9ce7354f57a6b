// The sweeps of a line remeshing pass over the line-edge rows, with the periodic roles of the lines.
//
// Sweep 1 starts lines only from rows with a link that is not positive (an end of an open line);
// sweep 2 from any row (closed lines). A row whose mark is not below the pass's stamp belongs to a
// line already taken. A slave line (the second line of a periodic condition) is taken only once
// its master has been remeshed in the pass; until then it is postponed and the sweep is repeated
// from row 1. A sweep is also repeated after a line was abandoned. A repetition that would take no
// new line ends the sweep: in sweep 2 every slave still waiting is reported and left unchanged, so a
// slave whose master is never remeshed cannot hold the pass for ever.
//
// Periodic tables of the pass: `bline`, 4 int32 per line reference 1..nline (entry 1 the number of
// the line's condition, 0 none; entry 3 set to 1 once the line is remeshed, entry 4 the row its new
// vertex list can be walked from); `plini`, 3 int32 per condition (master reference, slave
// reference, type); `plinr`, 6 doubles per condition.
#pragma once

#include <vector>

#include "support/cols.hpp"

struct LinePerioTables {
  int nline = 0;  // line references 1..nline
  int ncond = 0;  // conditions 1..ncond
  Cols<int> bline{nullptr, 4};
  Cols<int> plini{nullptr, 3};
  Cols<double> plinr{nullptr, 6};
};

// Periodic role of a line in a pass.
enum class LineRole { Ordinary, Slave, Postponed };

// What the pass did with the line it was handed.
enum class LineOutcome { Taken, Abandoned };

// The role of the line of reference r; c receives its condition (0 for an ordinary line). A line
// that names a condition it is not part of is reported and treated as ordinary. tables may be null
// (no periodic line condition in the run).
LineRole am_lineperiorole_(const LinePerioTables* tables, int r, int& c);

// Reports the slaves left waiting at the end of a pass (one line per slave reference).
void am_linewaitreport_(const LinePerioTables& tables, std::vector<int>& slaves);

// Runs both sweeps. take(k, role, c) remeshes (or leaves) the line through row k with its role
// (Ordinary or Slave; c the condition of a slave) and stamps its rows; it returns Abandoned when the
// line's re-discretisation failed (the sweep then restarts from row 1). nrow is read at the start
// of each sweep (lines taken may add rows).
template <class Take>
void am_linesweeps_(const int& nrow, Cols<const int> ledge, Vec1<const int> marks, Vec1<const int> ledg1,
                    int stamp, const LinePerioTables* tables, Take&& take) {
  std::vector<int> waiting;
  for (int sweep = 1; sweep <= 2; ++sweep) {
    for (;;) {
      bool postponed = false, restart = false, progress = false;
      waiting.clear();
      const int n = nrow;
      for (int k = 1; k <= n && !restart; ++k) {
        if (marks[k] >= stamp) continue;
        if (sweep == 1 && ledge(3, k) > 0 && ledge(4, k) > 0) continue;
        int c = 0;
        const LineRole role = am_lineperiorole_(tables, ledg1[k], c);
        if (role == LineRole::Postponed) {
          postponed = true;
          waiting.push_back(ledg1[k]);
          continue;
        }
        const LineOutcome o = take(k, role, c);
        progress = progress || marks[k] >= stamp;
        restart = o == LineOutcome::Abandoned;
      }
      if (!postponed && !restart) break;
      if (!progress) {
        if (sweep == 2 && tables != nullptr) am_linewaitreport_(*tables, waiting);
        break;
      }
    }
  }
}
