// User size sources: the file named by "-source", its records and the table the mesh record holds.
//
// One source a line; the first word says what the line is ("surface", "volume", "library",
// "boundarylayer"; "#" starts a comment); the other parts are found by their keywords, matched as
// whole words, in any order:
//   surface 3 5-8 h 0.01                          size 0.01 on the boundary points of surfaces 3, 5..8
//   volume boundingbox 0 1 0 1 0 0.5 h 0.1        size 0.1 in the box, growing outside it
//   volume boundingbox 0 0 0 0.25 h 0.1 0.1 0.01  sizes along x, y, z in a ball of radius 0.25
//   library ./libsizes.so fun mysize              the function computes the metric at every point
//   library ./libsizes.so distfun mydist surface 4   ... from the distance to surface 4
#pragma once
#include <string>
#include <vector>

struct msh;

// The user functions of a library source. The metric (6 values in the order m11 m12 m13 m22 m23 m33)
// is zero on entry and filled by the function; the point comes last, by value.
using SourceMetricFn = void (*)(double* met, double x, double y, double z);
// The same from the distance d to the source's walls and its gradient (gx, gy, gz), by value.
using SourceDistanceFn = void (*)(double gx, double gy, double gz, double d, double* met, double x, double y,
                                  double z);

// Source kinds.
enum SourceKind : int {
  kSourceEmpty = 0,
  kSourceSurface = 1,
  kSourceVolume = 2,
  kSourceLayer = 3,
  kSourceLibMetric = 4,
  kSourceLibDistance = 5,
  kSourceEdgeDistance = -6,
};

struct SizeSource {
  int type = kSourceEmpty;
  int active = 0;  // 1 for a record filled from a line; 0 empty or refused
  int line = 0;    // its line in the source file (from 1; 0 for a record not read from one)
  int bbtype = 0;  // 0 whole domain, 1 box, 2 sphere
  double bb[6] = {0, 0, 0, 0, 0, 0};  // box xmin xmax ymin ymax zmin zmax; sphere centre, squared radius
  std::vector<int> ref;               // surface references (nref = ref.size())
  double h[3] = {0, 0, 0};
  // Library sources: the file as the user wrote it and the symbol names; the library is opened by
  // that path when the source is first evaluated (libstate 0 untried, 1 open, -1 failed: reported).
  std::string libname, funname, distname;
  void* lib = nullptr;
  int libstate = 0;
  SourceMetricFn fun = nullptr;
  SourceDistanceFn distfun = nullptr;
  // Distance sources: distance and gradient at each vertex of the distance mesh, whose nelem
  // tetrahedra (4 vertex numbers each) are borrowed from the background mesh.
  std::vector<double> dist, grad;
  int nelem = 0;
  const int* elem = nullptr;

  int nref() const { return int(ref.size()); }
};

// The longest size-source file the reader takes, in bytes: the memory the run may use over what the
// reader holds for a byte of the file (a record for each shortest source line, the references of a
// list). A longer file is refused at its open, before a byte is read, with the file code and the
// line "... CANNOT OPEN SOURCE FILE <name> : 1.5 GB, more than the 0.7 GB this reader holds ".
int64_t vardoa_sourcefilemost();

// The table of the mesh record (null when no source file was read).
SizeSource* vardoa_sources(msh* mesh);

// Reads the size-source file into the mesh record's table (nsrc, sources, released with the record).
// Null name or record: nothing. A file that cannot be opened or is a folder is reported with its
// name and reason and ends the run with code 14, as does a reference list longer than the file can
// hold (vardoa_listroom), named with its line. A library is named by its path, relative to the
// folder of the source file unless absolute; a bare name (no folder) is refused, not searched.
// Every line is taken whole or the file is refused with code 14 before anything is made of it, each
// faulty line named with the file, its number, the word and why: a first word that is no source
// type, a word no keyword of the line reads (a comma in a list, a word after a name, a keyword of
// another kind of line), a keyword given twice, a region of other than 4 or 6 numbers, sizes of
// other than 1 or 3 numbers or not positive, a surface or volume source without "h", a keyword
// without its name, a reference list on a library line without "distfun". A line is read whole,
// however long; comments, empty lines and boundary-layer lines are taken as they are.
void vardoa_readsource(const char* file, msh* mesh);

// The most entries a list read from a text file of `bytes` bytes may declare: what the file holds,
// and at least 2^20 (a few megabytes), since one word can denote a range. A list of a count beyond
// it is refused before anything is allocated for it.
int64_t vardoa_listroom(int64_t bytes);

// A record made empty / its reference list released.
void vardoa_inisource(SizeSource& s);
void vardoa_freesource(SizeSource& s);

// Opens the library of a library source (the path the reader resolved) and looks its functions up,
// once, with a line naming the library loaded; false when the library or the function the source
// needs is missing (reported on standard error, once).
bool vardoa_sourcelib(SizeSource& s);

// Loads the library of every library source of the mesh record's table (vardoa_sourcelib) before
// the run uses any: a library line the user wrote whose library cannot be used (its name refused,
// a file that is missing, no regular file or no library, a function it lacks, none named) would
// leave the run without the sizes it asks for, so each is named with the source file and its line
// and the run ends with code 14. Nothing for a null record or one without sources.
void vardoa_loadsourcelibs(const char* file, msh* mesh);

// ---- the parts of the reader, each over one line ----

// Keyword spans of a line (start, end, next), in the order volume, surface, boundarylayer,
// boundingbox, h, distfun, library, fun; -1 where a keyword is absent.
struct KeywordSpan {
  int start = -1, end = -1, next = -1;
};
inline constexpr int kSourceKeywords = 8;
int vardoa_splitkw(const std::string& line, KeywordSpan* spans);
int vardoa_nxtkw(int def, int n, int k, const KeywordSpan* spans);

// References of a list from `text` (up to `limit` characters): integers separated by blanks, a
// comma or a word ends it; a negative number -b after a stands for the range between a and b. The
// count saturates at INT32_MAX.
int vardoa_parsenlist(const char* text, int limit);
void vardoa_parselist(const char* text, int limit, int capacity, int& n, int* list);
// Region and sizes from `text` (up to `limit`); false on a count of numbers that makes no region or
// no sizes (the values then stay as they were: bbtype 0, sizes untouched).
bool vardoa_parsebb(const char* text, int limit, int& bbtype, double* bb);
bool vardoa_parseh(const char* text, int limit, double* h);
// One line of each kind into a record.
void vardoa_parsesurface(const std::string& line, SizeSource* s);
void vardoa_parsevolume(const std::string& line, SizeSource* s);
void vardoa_parselibrary(const std::string& line, SizeSource* s);
void vardoa_parseboundarylayer(const std::string& line, SizeSource* s);
