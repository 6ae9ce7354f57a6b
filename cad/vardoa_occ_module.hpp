// The CAD module: the entry points of vardoa_occ.hpp built over OpenCASCADE live in a loadable
// module of their own ("libvardoa_occ.so"), so that a run that reads no CAD model neither maps nor
// initialises the kernel's libraries (about 23 MB of resident memory and 70 ms a process). The
// module exports one function, which hands out the table below; the program's entry points
// (cad/vardoa_occ_load.cpp) load the module on their first call and forward through the table.
#pragma once
#include "cad/vardoa_occ.hpp"

// Bumped whenever the table changes, so that a module of another build is refused.
inline constexpr int kVardoaOccTableVersion = 5;

struct VardoaOccTable {
  int version;
  decltype(&EG_hasKernel) hasKernel;
  decltype(&EG_revision) revision;
  decltype(&EG_open) open;
  decltype(&EG_close) close;
  decltype(&EG_loadModel) loadModel;
  decltype(&EG_importModel) importModel;
  decltype(&EG_loadProblem) loadProblem;
  decltype(&EG_getTopology) getTopology;
  decltype(&EG_getBodyTopos) getBodyTopos;
  decltype(&EG_getBoundingBox) getBoundingBox;
  decltype(&EG_getArea) getArea;
  decltype(&EG_faceProblem) faceProblem;
  decltype(&EG_evaluate) evaluate;
  decltype(&EG_invEvaluate) invEvaluate;
  decltype(&EG_invEvaluateGuess) invEvaluateGuess;
  decltype(&EG_arcLength) arcLength;
  decltype(&EG_curvature) curvature;
  decltype(&EG_relPosTs) relPosTs;
  decltype(&EG_getEdgeUV) getEdgeUV;
  decltype(&EG_attributeRet) attributeRet;
  decltype(&EG_getGeometry) getGeometry;
  decltype(&EG_free) free;
  decltype(&EG_sewFaces) sewFaces;
};

// The module's one exported name.
inline constexpr const char* kVardoaOccTableName = "vardoa_occ_table";
// The module's file name, looked for beside the program or the library only.
inline constexpr const char* kVardoaOccModuleName = "libvardoa_occ.so";
