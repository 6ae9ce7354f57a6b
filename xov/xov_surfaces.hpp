// Surface meshes and cut planes of a display object's volume mesh.
//
// Cut entities: the entities of a kind (of the four volume kinds of a degree, or of each reference
// of a kind) with nodes on both sides of a plane (a, b, c, d): a vertex is on the positive side when
// a x + b y + c z - d > 0, on the negative side otherwise (on the plane included). An entity with a
// node outside 1..NbrVer is passed over.
//
// Surfaces: the faces of exactly one entity of a set become new triangles and quadrilaterals, each
// in the node order of the element's local face (so outward), with a link of three ints (the
// element's type code, its number, its local face from 0). A face that is an existing surface entity
// k of the degree is not made again: record k of triLink / quaLink (when given; record 0 unused)
// receives the element, its face and, for the one-kind and per-reference forms, the orientation
// words that xov_GetSurfaceSolutionFromVolumeSolution reads. New elements come kind by kind, element
// by element, face by face. triSiz / quaSiz are the nodes per new element (0 when none).
//
// Every operation returns 0, or 2 with its message in status; a failure leaves the object and the
// array outputs as they were. Every array returned is allocated with malloc and belongs to the caller.
#pragma once

#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"

int xov_GetVolumeMeshCutEntitiesByTyp(XovObject* object, const double* plane, int typ, int* nbrCutEnt,
                                      int** lstCutEnt, char* status);
// deg 1..4: tetrahedra, pyramids, prisms, hexahedra of that degree; lstCutTyp the kind of each.
int xov_GetVolumeMeshCutEntities(XovObject* object, const double* plane, int deg, int* nbrCutEnt, int** lstCutEnt,
                                 int** lstCutTyp, char* status);
// nbrCutEnt[m] and lstCutEnt[m] for reference lstRef[m] (ascending).
int xov_GetVolumeMeshCutEntitiesByTypAndRef(XovObject* object, const double* plane, int typ, int* nbrRef,
                                            int** lstRef, int** nbrCutEnt, int*** lstCutEnt, char* status);

int xov_GetSurfaceMeshFromVolumeMeshByTyp(XovObject* object, int typ, int* nbrTri, int** triNod, int** triLnk,
                                          XovFaceLink* triLink, int* triSiz, int* nbrQua, int** quaNod, int** quaLnk,
                                          XovFaceLink* quaLink, int* quaSiz, char* status);
int xov_GetSurfaceMeshFromVolumeMesh(XovObject* object, int deg, int* nbrTri, int** triNod, int** triLnk,
                                     XovFaceLink* triLink, int* triSiz, int* nbrQua, int** quaNod, int** quaLnk,
                                     XovFaceLink* quaLink, int* quaSiz, char* status);
// The surface of each reference domain of kind typ on its own (a face between two domains in both);
// `reserved` is set to 0.
int xov_GetSurfaceMeshFromVolumeMeshByTypAndRef(XovObject* object, int typ, int* nbrRef, int* reserved, int** lstRef,
                                                int** nbrTri, int*** triNod, int*** triLnk, XovFaceLink* triLink,
                                                int* triSiz, int** nbrQua, int*** quaNod, int*** quaLnk,
                                                XovFaceLink* quaLink, int* quaSiz, char* status);
// The surface of a list of entities (of kind typ, or of kind lstCutTyp[i]), all of one degree.
int xov_GetSurfaceMeshFromCutPlaneVolumeByTyp(XovObject* object, int typ, int nbrCutEnt, const int* lstCutEnt,
                                              int* nbrTri, int** triNod, int** triLnk, int* triSiz, int* nbrQua,
                                              int** quaNod, int** quaLnk, int* quaSiz, char* status);
int xov_GetSurfaceMeshFromCutPlaneVolume(XovObject* object, int nbrCutEnt, const int* lstCutEnt,
                                         const int* lstCutTyp, int* nbrTri, int** triNod, int** triLnk, int* triSiz,
                                         int* nbrQua, int** quaNod, int** quaLnk, int* quaSiz, char* status);
