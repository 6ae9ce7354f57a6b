// Text dump of the solution values along the feature lines of a mesh.
#pragma once

struct msh;

// Text dump of the solution values along the feature lines of the record's edge table: one file
// "edgesol.<n>.dat" per line (n from 0, open lines first), one text line per point (coordinates,
// then the record's solution values); a closed line repeats its first point. Returns 1.
int gmf_edgesol(msh* mesh);
