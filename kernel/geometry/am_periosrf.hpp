// Small helpers of the periodic-surface family.
#pragma once

// The factor 1/(12 sqrt(3)) = 0.048112522432468816 that turns a stored tetrahedron quality
// (unnormalised, 12 sqrt(3) for the regular tetrahedron) into its printed value.
void am_invquaelem_(double& value);
