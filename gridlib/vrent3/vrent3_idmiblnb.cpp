// The surface-ID index of every BL node.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_idmiblnb(int nblnb, int* idmiblnb, const int* idminb, const int* inbiblnb) {
  for (int b = 1; b <= nblnb; ++b) idmiblnb[b] = idminb[inbiblnb[b]];
}
