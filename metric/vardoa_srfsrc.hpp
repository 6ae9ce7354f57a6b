// The surface size sources of a run: the metric of the surface vertices intersected with the size
// sources of the surface kinds after each run of the edge-based surface adaptation.
#pragma once

struct msh;

// Sets flag to 1 and count to the number of surface-vertex metrics the surface sources changed: 0
// for a record without size sources. A record holding sources is refused (this build reads none: a
// run given "-source" stops before its metric is prepared), with its line and code 13.
void vardoa_applysurfsrc_(msh* mesh, int& flag, int& count);
