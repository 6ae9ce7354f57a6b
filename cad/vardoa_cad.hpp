// The CAD link of the run. This build carries no CAD reader: the capability check says so and the
// run takes the road without a CAD model.
#pragma once

// Whether the CAD reader is part of the program: 0 in this build.
int vardoa_CheckEgadsLib();
