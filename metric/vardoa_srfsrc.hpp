// The surface size sources of a run: the metric of the surface vertices intersected with the size
// sources of the surface kinds after each run of the edge-based surface adaptation.
#pragma once

struct msh;

// The surface and library-metric sources (by reference) on every boundary point of the record's
// metric (usrmet1). flag 1 and count 0 (nothing done) without record or table; else flag 0 and
// count the number of corrections (a vertex changed by two sources counts twice).
void vardoa_applysurfsrc_(msh* mesh, int& flag, int& count);
