// GMF mesh and solution files: ASCII (".mesh", ".sol") and binary (".meshb", ".solb"), versions 1
// to 4, dimension 2 and 3. A file is opened into a handle (a signed 64-bit integer, 0 on failure);
// keywords are indexed at opening, then read or written line by line (GmfGetLin / GmfSetLin) or a
// whole range at a time (GmfGetBlock / GmfSetBlock). Every call returns 1 on success and 0 on
// failure; the library never ends the process and keeps no global mutable state.
//
// Variadic calls keep the classic calling shape. Their arguments must have the exact types given
// below (int32 / int64 by the file version, float / double by the real width); the library reads
// no more arguments than the keyword's line format asks for and writes no more than one value per
// pointer, and it checks every fixed limit (fields, values per line, line and token lengths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Modes of GmfOpenMesh.
enum { GmfRead = 1, GmfWrite = 2 };

// Caller types of the block calls; 5 to 8 are vectors of k values of type code - 4.
enum {
  GmfFloat = 1,
  GmfDouble = 2,
  GmfInt = 3,
  GmfLong = 4,
  GmfFloatVec = 5,
  GmfDoubleVec = 6,
  GmfIntVec = 7,
  GmfLongVec = 8,
  GmfArgTab = 100
};

// Solution field types.
enum { GmfSca = 1, GmfVec = 2, GmfSymMat = 3, GmfMat = 4 };

// Keyword kinds of a record.
enum { GmfKwdAbsent = 0, GmfKwdInfo = 1, GmfKwdRegular = 2, GmfKwdSolution = 3 };

// Limits.
constexpr int GmfMaxKwd = 199;          // usable codes 1..199
constexpr int GmfMaxTyp = 1000;         // fields of a solution keyword
constexpr int GmfMaxVal = 9000;         // values of one expanded line
constexpr int GmfStrSiz = 1024;         // file names (length + 7 below this) and ASCII tokens
constexpr int GmfStrLen = 256;          // a string value: 255 characters and a terminating zero
constexpr std::int64_t GmfBlkLin = 10000;  // lines per block of the block calls

// Keyword codes (the names of the keyword table with a Gmf prefix).
enum GmfKwdCod {
  GmfReserved0 = 0, GmfVersionFormatted = 1, GmfReserved2 = 2, GmfDimension = 3, GmfVertices = 4,
  GmfEdges = 5, GmfTriangles = 6, GmfQuadrilaterals = 7, GmfTetrahedra = 8, GmfPrisms = 9, GmfHexahedra = 10,
  GmfReserved11 = 11, GmfReserved12 = 12, GmfCorners = 13, GmfRidges = 14, GmfRequiredVertices = 15,
  GmfRequiredEdges = 16, GmfRequiredTriangles = 17, GmfRequiredQuadrilaterals = 18,
  GmfTangentAtEdgeVertices = 19, GmfNormalAtVertices = 20, GmfNormalAtTriangleVertices = 21,
  GmfNormalAtQuadrilateralVertices = 22, GmfAngleOfCornerBound = 23, GmfTrianglesP2 = 24, GmfEdgesP2 = 25,
  GmfSolAtPyramids = 26, GmfQuadrilateralsQ2 = 27, GmfISolAtPyramids = 28, GmfSubDomainFromGeom = 29,
  GmfTetrahedraP2 = 30, GmfFault_NearTri = 31, GmfFault_Inter = 32, GmfHexahedraQ2 = 33,
  GmfExtraVerticesAtEdges = 34, GmfExtraVerticesAtTriangles = 35, GmfExtraVerticesAtQuadrilaterals = 36,
  GmfExtraVerticesAtTetrahedra = 37, GmfExtraVerticesAtPrisms = 38, GmfExtraVerticesAtHexahedra = 39,
  GmfVerticesOnGeometricVertices = 40, GmfVerticesOnGeometricEdges = 41,
  GmfVerticesOnGeometricTriangles = 42, GmfVerticesOnGeometricQuadrilaterals = 43,
  GmfEdgesOnGeometricEdges = 44, GmfFault_FreeEdge = 45, GmfPolyhedra = 46, GmfPolygons = 47,
  GmfFault_Overlap = 48, GmfPyramids = 49, GmfBoundingBox = 50, GmfReserved51 = 51, GmfPrivateTable = 52,
  GmfFault_BadShape = 53, GmfEnd = 54, GmfTrianglesOnGeometricTriangles = 55,
  GmfTrianglesOnGeometricQuadrilaterals = 56, GmfQuadrilateralsOnGeometricTriangles = 57,
  GmfQuadrilateralsOnGeometricQuadrilaterals = 58, GmfTangents = 59, GmfNormals = 60,
  GmfTangentAtVertices = 61, GmfSolAtVertices = 62, GmfSolAtEdges = 63, GmfSolAtTriangles = 64,
  GmfSolAtQuadrilaterals = 65, GmfSolAtTetrahedra = 66, GmfSolAtPrisms = 67, GmfSolAtHexahedra = 68,
  GmfDSolAtVertices = 69, GmfISolAtVertices = 70, GmfISolAtEdges = 71, GmfISolAtTriangles = 72,
  GmfISolAtQuadrilaterals = 73, GmfISolAtTetrahedra = 74, GmfISolAtPrisms = 75, GmfISolAtHexahedra = 76,
  GmfIterations = 77, GmfTime = 78, GmfFault_SmallTri = 79, GmfCoarseHexahedra = 80, GmfComments = 81,
  GmfPeriodicVertices = 82, GmfPeriodicEdges = 83, GmfPeriodicTriangles = 84, GmfPeriodicQuadrilaterals = 85,
  GmfPrismsP2 = 86, GmfPyramidsP2 = 87, GmfQuadrilateralsQ3 = 88, GmfQuadrilateralsQ4 = 89,
  GmfTrianglesP3 = 90, GmfTrianglesP4 = 91, GmfEdgesP3 = 92, GmfEdgesP4 = 93, GmfIRefGroups = 94,
  GmfDRefGroups = 95, GmfTetrahedraP3 = 96, GmfTetrahedraP4 = 97, GmfHexahedraQ3 = 98, GmfHexahedraQ4 = 99,
  GmfPyramidsP3 = 100, GmfPyramidsP4 = 101, GmfPrismsP3 = 102, GmfPrismsP4 = 103, GmfHOSolAtEdgesP1 = 104,
  GmfHOSolAtEdgesP2 = 105, GmfHOSolAtEdgesP3 = 106, GmfHOSolAtTrianglesP1 = 107, GmfHOSolAtTrianglesP2 = 108,
  GmfHOSolAtTrianglesP3 = 109, GmfHOSolAtQuadrilateralsQ1 = 110, GmfHOSolAtQuadrilateralsQ2 = 111,
  GmfHOSolAtQuadrilateralsQ3 = 112, GmfHOSolAtTetrahedraP1 = 113, GmfHOSolAtTetrahedraP2 = 114,
  GmfHOSolAtTetrahedraP3 = 115, GmfHOSolAtPyramidsP1 = 116, GmfHOSolAtPyramidsP2 = 117,
  GmfHOSolAtPyramidsP3 = 118, GmfHOSolAtPrismsP1 = 119, GmfHOSolAtPrismsP2 = 120, GmfHOSolAtPrismsP3 = 121,
  GmfHOSolAtHexahedraQ1 = 122, GmfHOSolAtHexahedraQ2 = 123, GmfHOSolAtHexahedraQ3 = 124,
  GmfBezierBasis = 125, GmfByteFlow = 126, GmfEdgesP2Ordering = 127, GmfEdgesP3Ordering = 128,
  GmfTrianglesP2Ordering = 129, GmfTrianglesP3Ordering = 130, GmfQuadrilateralsQ2Ordering = 131,
  GmfQuadrilateralsQ3Ordering = 132, GmfTetrahedraP2Ordering = 133, GmfTetrahedraP3Ordering = 134,
  GmfPyramidsP2Ordering = 135, GmfPyramidsP3Ordering = 136, GmfPrismsP2Ordering = 137,
  GmfPrismsP3Ordering = 138, GmfHexahedraQ2Ordering = 139, GmfHexahedraQ3Ordering = 140,
  GmfEdgesP1Ordering = 141, GmfEdgesP4Ordering = 142, GmfTrianglesP1Ordering = 143,
  GmfTrianglesP4Ordering = 144, GmfQuadrilateralsQ1Ordering = 145, GmfQuadrilateralsQ4Ordering = 146,
  GmfTetrahedraP1Ordering = 147, GmfTetrahedraP4Ordering = 148, GmfPyramidsP1Ordering = 149,
  GmfPyramidsP4Ordering = 150, GmfPrismsP1Ordering = 151, GmfPrismsP4Ordering = 152,
  GmfHexahedraQ1Ordering = 153, GmfHexahedraQ4Ordering = 154, GmfFloatingPointPrecision = 155,
  GmfHOSolAtEdgesP4 = 156, GmfHOSolAtTrianglesP4 = 157, GmfHOSolAtQuadrilateralsQ4 = 158,
  GmfHOSolAtTetrahedraP4 = 159, GmfHOSolAtPyramidsP4 = 160, GmfHOSolAtPrismsP4 = 161,
  GmfHOSolAtHexahedraQ4 = 162, GmfHOSolAtEdgesP1NodesPositions = 163, GmfHOSolAtEdgesP2NodesPositions = 164,
  GmfHOSolAtEdgesP3NodesPositions = 165, GmfHOSolAtEdgesP4NodesPositions = 166,
  GmfHOSolAtTrianglesP1NodesPositions = 167, GmfHOSolAtTrianglesP2NodesPositions = 168,
  GmfHOSolAtTrianglesP3NodesPositions = 169, GmfHOSolAtTrianglesP4NodesPositions = 170,
  GmfHOSolAtQuadrilateralsQ1NodesPositions = 171, GmfHOSolAtQuadrilateralsQ2NodesPositions = 172,
  GmfHOSolAtQuadrilateralsQ3NodesPositions = 173, GmfHOSolAtQuadrilateralsQ4NodesPositions = 174,
  GmfHOSolAtTetrahedraP1NodesPositions = 175, GmfHOSolAtTetrahedraP2NodesPositions = 176,
  GmfHOSolAtTetrahedraP3NodesPositions = 177, GmfHOSolAtTetrahedraP4NodesPositions = 178,
  GmfHOSolAtPyramidsP1NodesPositions = 179, GmfHOSolAtPyramidsP2NodesPositions = 180,
  GmfHOSolAtPyramidsP3NodesPositions = 181, GmfHOSolAtPyramidsP4NodesPositions = 182,
  GmfHOSolAtPrismsP1NodesPositions = 183, GmfHOSolAtPrismsP2NodesPositions = 184,
  GmfHOSolAtPrismsP3NodesPositions = 185, GmfHOSolAtPrismsP4NodesPositions = 186,
  GmfHOSolAtHexahedraQ1NodesPositions = 187, GmfHOSolAtHexahedraQ2NodesPositions = 188,
  GmfHOSolAtHexahedraQ3NodesPositions = 189, GmfHOSolAtHexahedraQ4NodesPositions = 190,
  GmfEdgesReferenceElement = 191, GmfTriangleReferenceElement = 192, GmfQuadrilateralReferenceElement = 193,
  GmfTetrahedronReferenceElement = 194, GmfPyramidReferenceElement = 195, GmfPrismReferenceElement = 196,
  GmfHexahedronReferenceElement = 197, GmfBoundaryLayers = 198, GmfReferenceStrings = 199
};

// The keyword table: per code 0..199 its name, count format ("i" counted, "" information keyword)
// and line format before expansion.
extern const char* const GmfKwdFmt[GmfMaxKwd + 1][3];

// Procedure called by the block calls with (begin, end, user pointer).
using GmfBlockProc = void (*)(std::int64_t, std::int64_t, void*);

// Reading: GmfOpenMesh(name, GmfRead, int* version, int* dimension).
// Writing: GmfOpenMesh(name, GmfWrite, int version, int dimension).
// The form is chosen by the ending of the name: ".meshb" / ".solb" binary, ".mesh" / ".sol" ASCII.
std::int64_t GmfOpenMesh(const char* name, int mode, ...);
int GmfCloseMesh(std::int64_t handle);

// Line count of a keyword (0 when absent). A solution keyword takes int* nfields, int* values per
// line, int* field types (room for nfields entries), and for an "hr" keyword int* degree, int* nodes.
std::int64_t GmfStatKwd(std::int64_t handle, int code, ...);
int GmfGotoKwd(std::int64_t handle, int code);
// Reading: true when the binary file holds a record whose code is not in the table, which the
// reading steps over, with the first one ("code <n>") and its byte offset. A text file with a word
// that is neither a keyword nor a number where a keyword or a value should stand (after the header,
// outside the lines of a keyword of string values, before "End") does not open at all: a damaged
// keyword name would drop its section without a word.
bool GmfUnknownKwd(std::int64_t handle, std::string& word, std::int64_t& byte);
// For a text file `name` that does not open for that reason: true with the word and its byte offset.
bool GmfUnknownWord(const char* name, std::string& word, std::int64_t& byte);

// Begins a keyword: (handle, code, line count), then for a solution keyword int nfields and
// const int* types, and for an "hr" keyword int degree and int nodes.
int GmfSetKwd(std::int64_t handle, int code, std::int64_t count, ...);

// One pointer per value of the expanded format (int32* or int64* for i by version, float* or
// double* for r by real width, char[256] for c; nothing for n); a solution keyword takes one
// pointer to an array of values-per-line reals.
int GmfGetLin(std::int64_t handle, int code, ...);
// One argument per value (int or int64_t for i by version, double for r, const char* for c); a
// solution keyword takes one pointer to an array of values-per-line floats or doubles.
int GmfSetLin(std::int64_t handle, int code, ...);

// Typed forms of the line calls: value j of the line, in expanded-format order, is taken from / put
// into the next entry of ints (i), reals (r) or strs (c, 256 bytes each); the counts are the
// capacities of the three arrays. Return 0 when a capacity is too small.
int GmfGetLinVal(std::int64_t handle, int code, std::int64_t* ints, int nints, double* reals,
                 int nreals, char (*strs)[GmfStrLen], int nstrs);
int GmfSetLinVal(std::int64_t handle, int code, const std::int64_t* ints, int nints,
                 const double* reals, int nreals, const char* const* strs, int nstrs);

// (handle, code, first, last, map type, map, procedure, [procedure argument], descriptors...):
// list form: per group a caller type (for 5..8 followed by the count k), then the group's place
// for the first and for the last line; table form: GmfArgTab, then int* types, int* counts,
// void** begins, void** ends.
int GmfGetBlock(std::int64_t handle, int code, std::int64_t first, std::int64_t last, int maptype,
                void* map, void* proc, ...);
int GmfSetBlock(std::int64_t handle, int code, std::int64_t first, std::int64_t last, int maptype,
                void* map, void* proc, ...);

int GmfSetHONodesOrdering(std::int64_t handle, int code, const int* callerNodes, const int* fileNodes);

// Byte flow: the returned buffer is allocated with malloc (the caller frees it); null when the file
// has none or it is inconsistent.
char* GmfReadByteFlow(std::int64_t handle, int* nbytes);
int GmfWriteByteFlow(std::int64_t handle, const char* bytes, int nbytes);

int GmfGetFloatPrecision(std::int64_t handle);
int GmfSetFloatPrecision(std::int64_t handle, int width);
