// The library's labelled progress lines with their one-time banner.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

struct MessageState {
  int initial_heading_flag = 1;
  // The value 999 means that no pass has been reported since the last reset, so the next one
  // counts as changed.
  int previous_pass = 999;
  int previous_nnode = 0;
  int previous_nelem = 0;
};
MessageState ms;

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it there on a definition.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off, never written past the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ug_message(text);
}

void banner(int pass) {
  const char* ruler = "VRENT3    : ------------------------------------------";
  char os[41], date[41], vdate[41], vnumber[41];
  vrent3_version(os, date, vdate, vnumber);
  if (pass != 0) ug_message(" ");
  if (pass != 0 && pass != 990) ug_cpu_message("");
  ug_message(ruler);
  ug_message("VRENT3    : VRENT3 LIBRARY");
  ug_message("VRENT3    : UNSTRUCTURED BOUNDARY-LAYER MESH GENERATOR");
  line("VRENT3    : Version Number %s", vnumber);
  line("VRENT3    : Version Date   %s", vdate);
  line("VRENT3    : Compile OS     %s", os);
  line("VRENT3    : Compile Date   %s", date);
  ug_message(ruler);
  if (pass != 0 && pass != 990) ug_cpu_message("");
}

}  // namespace

// Prints progress for a code made of a pass and a step, and stays quiet when nothing has changed.
// Code 23 is pass 2, step 3; code 2 is pass 2, step 0. The state lasts between calls, so the lines
// depend on the order of the calls.
void vrent3_message(int code, int count_a, int count_b) {
  // Only -999 arms the banner again; -998 clears the pass and the counts but leaves the banner as
  // it was.
  if (code == -999) ms.initial_heading_flag = 1;
  if (code == -999 || code == -998) {
    ms.previous_pass = 999;
    ms.previous_nnode = ms.previous_nelem = 0;
    ug_cpu_message("reset");
    return;
  }
  if (code == 999) {
    ms.previous_pass = 999;
    ug_cpu_message("reset");
  }
  if (code == 990) ms.previous_pass = 999;
  int pass = code, sub = 0;
  // Integer division truncates toward zero, so -1 stays pass -1 with step 0, and -10 also becomes
  // pass -1.
  if (code != 990 && code != 999 && code != 900 && code / 10 != 0) {
    pass = code / 10;
    sub = code % 10;
  }
  const bool changed = pass != ms.previous_pass;
  if (ms.initial_heading_flag == 1) {
    ms.initial_heading_flag = 0;
    banner(pass);
  }
  // Leaving here skips the update at the end, so the previous pass stays 999 and the next call
  // starts a new pass.
  if (pass == 990 || pass == 999) return;
  // The totals appear only if the closing call comes with no pass reported since the reset.
  if (pass == 0 && ms.previous_pass == 999) {
    line("VRENT3    : Nodes, TotalElems =%10i%10i", count_b, count_a);
    ug_message("VRENT3    : ---------------------------------------");
  }
  if (changed) {
    if (pass != 900) ug_cpu_message("");
    ug_message(" ");
    switch (pass) {
      case 0: ug_message("VRENT3    : DONE"); break;
      case 1: ug_message("VRENT3 SU: BL SETUP"); break;
      case 2: ug_message("VRENT3 MG: BL MESH GENERATION"); break;
      case 3: ug_message("VRENT3 MM: BL MESH MERGE"); break;
      case -1: ug_message("VRENT3 CK: BOUNDARY SURFACE CHECK"); break;
      case 900: ug_cpu_message("VRENT3    :"); break;
      default: break;
    }
    if (pass != 0 && pass != 900) ug_message(" ");
  }
  if (pass != 0 && pass != 900) {
    // A repeated line with unchanged counts is dropped, except for step 3 or on entering a pass.
    if (count_b != ms.previous_nnode || count_a != ms.previous_nelem || sub == 3 || changed) {
      if (pass == -1) line("VRENT3 CK: B-Nodes, B-Faces  =%10i%10i", count_b, count_a);
      else if (pass == 1) line("VRENT3 SU: B-Nodes, B-Faces  =%10i%10i", count_b, count_a);
      else if (pass == 2 && sub <= 1)
        line("VRENT3 MG: BL Nodes, BL Level=%10i%10i",
             (count_b - ms.previous_nnode) / std::max(count_a - ms.previous_nelem, 1), count_a);
      else if (pass == 2 && sub == 2) line("VRENT3 MV: Nodes, Tets       =%10i%10i", count_b, count_a);
      else if (pass == 2 && sub == 3) line("VRENT3 MC: BL Nodes          =%10i", count_b);
      else if (pass == 3 && sub <= 1) line("VRENT3 MM: Nodes, Tets       =%10i%10i", count_b, count_a);
      else if (pass == 3 && sub == 2) line("VRENT3 MM:        Pyramids   =          %10i", count_a);
      else if (pass == 3 && sub == 3) line("VRENT3 MM:        Prisms     =          %10i", count_a);
      else if (pass == 3 && sub == 4) line("VRENT3 MM:        Hexs       =          %10i", count_a);
      // These values are the base of the next difference. In pass 2, going from 1000 nodes at
      // level 2 to 1600 at level 4 prints 600 / 2 = 300 nodes per level. The divisor is at least
      // 1, so an unchanged level cannot divide by zero.
      ms.previous_nnode = count_b;
      ms.previous_nelem = count_a;
    }
  }
  ms.previous_pass = pass;
}
