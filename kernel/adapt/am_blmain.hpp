// The boundary-layer driver of the adaptation run.
#pragma once

struct msh;

// Returns at once when no boundary layer is requested (iopt(40) below 1); the layer generation is
// not part of this build, so a run that asks for layers ends with code 13.
void am_blmain_(msh& m);
