// Releases a bin record and its arrays.
#include "gridlib/otb/otb_lines.hpp"

void otb_free(OTB_Struct* otb) {
  if (!otb) return;
  ug_free(otb->lsrch);
  ug_free(otb->lnode);
  ug_free(otb->lbin);
  ug_free(otb->tolbin);
  ug_free(otb->dxbin);
  ug_free(otb->x0bin);
  ug_free(otb);
}
