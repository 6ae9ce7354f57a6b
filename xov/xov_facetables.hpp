// Faces of the volume families of the display interface: which element nodes lie on each face, for
// degrees 1 to 10, listed in the face family's own node order; and the record that ties a surface
// entity to the face of a volume element it comes from.
#pragma once

// A surface entity's origin: the volume field (or volume type) it belongs to, the element, the
// local face and three orientation words (posTri for a triangle: three indices 0 to 2; posQua for a
// quadrilateral: two flags and a rotation 0 to 3).
struct XovFaceLink {
  int VolTyp;
  int VolEnt;
  int VolFac;
  int Ori0;
  int Ori1;
  int Ori2;
};
using XovFaceOrigin = XovFaceLink;

// Family (xov_detail::Family) and degree (1..10) of a volume entity type code; false for another.
bool xov_VolumeTypeFamily(int type, int& fam, int& degree);

// Element node positions (from 0, in the element's order of its degree) of face `face` of family
// fam (xov_detail::kTet, kPyr, kPrism, kHex) at degree 1..10, and their count; null outside.
const int* xov_FaceNodes(int fam, int degree, int face, int* count);

// Entity type code of a solution type 100..127's family at a degree 1..10; 0 otherwise.
int xov_SolTyp2EntTyp(int solutionType, int degree);

// Node count and node list of face `face` of volume type `type`; 0, or 2 with
// "Type %d is not handled in GetEntityFaces ! \n" in status.
int xov_GetIthEntityTypLocalId(int type, int face, int* nodeCount, int* nodes, char* status);

// Surface fields drawn from scalar volume fields given node by node (one value per element at degree
// 0). The result, allocated with malloc and owned by the caller, holds (surfaceCount + 1) blocks of
// the surface kind's node count, block 0 and any block no record fills zeroed. Each fault (degree,
// face lookup, orientation words, an element below 1 or above the given count) writes its message
// on standard error and into status, and returns null.
//
// createdFaces: three integers per surface entity from 0 (unused, element, local face), the face's
// own node order. volumeEntityCount, when not negative, is the volume field's element count.
double* xov_GetCreatedSurfaceSolutionFromVolumeSolution(int degree, int solutionType, const double* volumeValues,
                                                        int surfaceType, int surfaceCount, const int* createdFaces,
                                                        char* status, int volumeEntityCount = -1);
// faces: records from 1, each matched to the volume field whose id is its VolTyp; volumeEntityCounts,
// when given, holds each field's element count.
double* xov_GetSurfaceSolutionFromVolumeSolution(int degree, const int* solutionTypes, double* const* volumeValues,
                                                 const int* volumeIds, int volumeCount, int surfaceType,
                                                 int surfaceCount, const XovFaceOrigin* faces, char* status,
                                                 const int* volumeEntityCounts = nullptr);
