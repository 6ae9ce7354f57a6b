// The options data file of the library edition: periodic conditions between surface or line
// references and the boundary-layer settings, read from a keyword file into a ZubOptions record.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "include/vardoa.h"
#include "metric/vardoa_source.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// The file being parsed: its name for the messages (null: "the options file"), its size, and
// whether a count in it was refused (the parse then stops).
struct DataFile {
  const char* path = nullptr;
  // Stays 0 without a file or when fstat fails. read_list holds a declared count against the room
  // this size gives.
  long long bytes = 0;
  // Goes from false to true and is not reset: the word loops test it, so one refusal ends the
  // block and then the whole parse.
  bool refused = false;
  explicit DataFile(std::FILE* f, const char* name = nullptr) : path(name) {
    struct stat st {};
    if (f && fstat(fileno(f), &st) == 0) bytes = (long long)st.st_size;
  }
};

// The line (from 1) of a position of the file; the file position is kept.
int line_at(std::FILE* f, long pos) {
  const long here = std::ftell(f);
  std::rewind(f);
  int line = 1;
  for (long i = 0; i < pos; ++i) {
    const int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  std::clearerr(f);
  std::fseek(f, here, SEEK_SET);
  return line;
}

void read_list(std::FILE* f, DataFile& d, int* declared, int* count, int** list);
void parse_bl(int verbose, std::FILE* f, DataFile& d, ZubOptions* o);
void parse_perio(int verbose, std::FILE* f, int kind, DataFile& d, ZubOptions* o);

// Room for 2055 characters and the closing zero. The "%2055s" formats repeat this number, so they
// have to change together with it.
constexpr int kWordRoom = 2056;
constexpr double kPi = 3.141592653589793;

template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}

// Reads one blank-separated word (at most kWordRoom - 1 characters); false at the end of the file,
// and false with the file refused after a line naming it and the line when the word is longer (it
// would be read as two words).
bool read_word(std::FILE* f, DataFile& d, char* word) {
  if (std::fscanf(f, "%2055s", word) != 1) return false;
  // The next character tells a whole word from a cut one. A blank or the end of the file means
  // whole, and the blank goes back; with 2056 letters in a row the scan stops after 2055 and this
  // reads one more letter, so the word is refused.
  const int c = std::getc(f);
  if (c == EOF || std::isspace(c)) {
    if (c != EOF) std::ungetc(c, f);
    return true;
  }
  std::printf("  ## ERROR: %s LINE %d: A WORD LONGER THAN THE %d CHARACTERS A WORD OF THIS FILE HOLDS \n",
              d.path ? d.path : "OPTIONS FILE", line_at(f, std::ftell(f)), kWordRoom - 1);
  d.refused = true;
  return false;
}

// The comparison is exact, so callers lower-case the word first; b is an optional second spelling.
bool same(const char* word, const char* a, const char* b = nullptr) {
  return std::strcmp(word, a) == 0 || (b && std::strcmp(word, b) == 0);
}

// The first word of a line, lower-cased, into `first` (empty for a blank line).
void first_word(const char* line, char* first) {
  first[0] = '\0';
  if (std::sscanf(line, "%2055s", first) != 1) first[0] = '\0';
  zub_convert2lower(first);
}

bool end_of_block(const char* first) {
  // The kind of block is not looked at: the end word of a surface block also closes a line block,
  // and the other way round.
  return same(first, "endperiodicline", "ednperiodiclines") || same(first, "endperiodicsurface", "ednperiodicsurfaces");
}

// The first word comes without its leading blanks, so an indented '#' line is skipped too.
bool condition_line(const char* first) { return first[0] != '\0' && first[0] != '#'; }

// A counted list of the boundary-layer block: read, then printed under its label.
void bl_list(std::FILE* f, DataFile& d, const char* label, int* count, int** list) {
  // The declared number is dropped here; the record keeps the count of values really stored, which
  // can be smaller.
  int declared = 0;
  read_list(f, d, &declared, count, list);
  if (!d.refused) zub_printIntList(label, *count, *list);
}

}  // namespace

extern "C" {

// Overwrites without freeing: a record that already owns lists must go through zub_freeOptions
// first, or they are lost.
void zub_iniOptions(ZubOptions* o) {
  if (!o) return;
  std::memset(o, 0, sizeof *o);
}

// Each pointer is null afterwards, so a second call does nothing more. The counts keep their old
// values; zub_iniOptions clears them.
void zub_freeOptions(ZubOptions* o) {
  if (!o) return;
  release(o->reserved1Arrays[0]), release(o->reserved1Arrays[1]);
  release(o->reserved2Arrays[0]), release(o->reserved2Arrays[1]);
  release(o->reserved3Arrays[0]), release(o->reserved3Arrays[1]);
  release(o->lineKeys), release(o->lineVectors);
  release(o->surfKeys), release(o->surfVectors);
  release(o->blRefs), release(o->blSymRefs);
}

int zub_convert2lower(char* s) {
  if (!s) return 0;
  int n = 0;
  // The cast matters for bytes above 127: tolower is not defined for a negative char.
  for (; s[n]; ++n) s[n] = char(std::tolower(static_cast<unsigned char>(s[n])));
  return n;
}

// When no number follows, the value is untouched and the file goes back to where it was, so the
// caller's loop can read the same text as a word. After "numberoflayers abc", "abc" is met again
// as a word of the block.
int zub_readInt(std::FILE* f, int* value) {
  if (!f || !value) return 0;
  const long at = std::ftell(f);
  if (std::fscanf(f, "%d", value) == 1) return 1;
  std::clearerr(f);
  std::fseek(f, at, SEEK_SET);
  return 0;
}

int zub_readDouble(std::FILE* f, double* value) {
  if (!f || !value) return 0;
  const long at = std::ftell(f);
  if (std::fscanf(f, "%lg", value) == 1) return 1;
  std::clearerr(f);
  std::fseek(f, at, SEEK_SET);
  return 0;
}

void zub_printIntList(const char* label, int count, const int* values) {
  if (label)
    std::printf(" %s[%d]   =  ", label, count);
  else
    std::printf(" nbint %d =  ", count);
  for (int i = 0; i < count && values; ++i) std::printf(" %d ", values[i]);
  std::printf("\n");
}

// Appends the values of one word to the list, starting at *count, which the caller must have set.
// "12" gives 12 and "3:6" gives 3, 4, 5, 6; "7:" and "7:x" give 7 alone; "abc" and the falling
// range "6:3" give nothing. Values past the capacity are dropped.
void zub_parseIntList(const char* word, int capacity, int* count, int* list) {
  if (!word || !count || !list) return;
  std::printf("  zub_parseIntList buf %s nbint %d \n", word, *count);
  char* next = nullptr;
  const long a = std::strtol(word, &next, 10);
  std::printf(" start %d nxt  = %p \n", int(a), static_cast<void*>(next));
  if (next == word) return;
  auto add = [&](long v) {
    if (*count < capacity) list[(*count)++] = int(v);
  };
  if (*next != ':' || next[1] == '\0') {
    add(a);
    return;
  }
  char* end = nullptr;
  const long b = std::strtol(next + 1, &end, 10);
  if (end == next + 1) {
    add(a);
    return;
  }
  // The capacity is tested here as well as in add, so that a huge range ends as soon as the list
  // is full.
  for (long v = a; v <= b && *count < capacity; ++v) add(v);
}

// Once a number is read, read_list frees what *list held, so *list must be null or come from
// malloc or calloc. The caller owns the new list. *declared is the number in the file, *count the
// number of values stored.
void zub_readIntArray(std::FILE* f, int* declared, int* count, int** list) {
  if (!declared || !count || !list) return;
  *declared = *count = 0;
  if (!f) return;
  DataFile d(f);
  read_list(f, d, declared, count, list);
}

// Reads one condition and appends it: three integers in keys and six doubles in vectors per
// condition. The number of fields converted, together with the type, picks the case: 6 fields and
// type 1 is a translation, 10 fields and type 2 a rotation.
void zub_readperiodicline(const char* line, int capacity, int* count, int* keys, double* vectors) {
  if (!line || !count || !keys || !vectors || line[0] == '#') return;
  int r1 = 0, r2 = 0, type = 0;
  double v[7] = {0, 0, 0, 0, 0, 0, 0};
  const int n = std::sscanf(line, "%d %d %d %lf %lf %lf %lf %lf %lf %lf", &r1, &r2, &type, &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6]);
  // A blank line or one that does not begin with a number is passed over without a message.
  if (n <= 0) return;
  auto store = [&](const double* vec, int nvec) {
    if (*count >= capacity) {
      std::printf("  ## ERROR: NOT ENOUGH SPACE TO STORE PERIODIC CONDITION \n");
      return;
    }
    const int c = (*count)++;
    keys[3 * c] = r1, keys[3 * c + 1] = r2, keys[3 * c + 2] = type;
    // A translation fills three of its six slots; parse_perio allocates them zeroed, so the other
    // three are 0 there.
    for (int k = 0; k < nvec; ++k) vectors[6 * c + k] = vec[k];
    std::printf("  condition %d : surfaces: %d %d type %d \n", c + 1, r1, r2, type);
  };
  if (n == 6 && type == 1) {
    store(v, 3);
  } else if (n == 6) {
    std::printf("  ## ERROR: READING PERIODIC SURFACE/LINE AT LINE\n");
    std::printf("  ARGUMENT FOR TRANSLATION SHOULD BE : ref1 ref2 1 tx ty tz  \n");
  } else if (n == 10 && type == 2) {
    // The rotation is stored as a point and an axis whose length is the angle in radians. For axis
    // 0 0 2 and 90 degrees, angle is 1.5708, len2 is 4 and s is 0.7854, so the stored axis is 0 0
    // 1.5708.
    const double angle = kPi * v[6] / 180.0;
    const double len2 = v[3] * v[3] + v[4] * v[4] + v[5] * v[5];
    // An axis of length zero would divide by zero below, and a zero angle would store a vector
    // without direction.
    if (len2 > 0 && angle != 0) {
      const double s = angle / std::sqrt(len2);
      const double rot[6] = {v[0], v[1], v[2], v[3] * s, v[4] * s, v[5] * s};
      store(rot, 6);
    } else {
      std::printf("  ## ERROR: READING PERIODIC SURFACE/LINE AT LINE\n");
      std::printf("  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS %lg ANGLE =IS %lg \n", len2, v[6]);
    }
  } else if (n == 10) {
    std::printf("  ## ERROR: READING PERIODIC SURFACE/LINE\n");
    std::printf("  ARGUMENT FOR TRANSLATION SHOULD BE : ref1 ref2 1 tx ty tz  \n");
  } else {
    std::printf("  ## ERROR: READING PERIODIC SURFACE/LINE\n");
    std::printf("  MISSING OR TOO MANY ARGUMENTS \n");
  }
}

// The file must stand just after the block's opening word. Kind 1 fills the line conditions, any
// other value the surface conditions.
void zub_parsePERIO(int verbose, std::FILE* f, int kind, ZubOptions* o) {
  DataFile d(f);
  parse_perio(verbose, f, kind, d, o);
}

void zub_parseBL(int verbose, std::FILE* f, ZubOptions* o) {
  DataFile d(f);
  parse_bl(verbose, f, d, o);
}

// Returns 1 when the file was parsed to its end, 0 when it cannot be opened or was refused. The
// record is cleared without being freed, so it must own no lists on entry; on success its lists
// belong to the caller. With a null out the file is parsed for its messages only.
int zub_parsedata(const char* path, ZubOptions* out) {
  if (!path) return 0;
  // The file is only read.
  std::FILE* f = vardoa_openread(path, "r");
  if (!f) return 0;
  ZubOptions local;
  ZubOptions* o = out ? out : &local;
  zub_iniOptions(o);
  DataFile d(f, path);
  char word[kWordRoom];
  while (!d.refused && read_word(f, d, word)) {
    zub_convert2lower(word);
    if (same(word, "boundarylayer")) {
      std::printf("  parsing: boundarylayer \n");
      parse_bl(1, f, d, o);
    } else if (same(word, "periodicsurface", "periodicsurfaces")) {
      std::printf("  parsing: periodicsurface \n");
      parse_perio(1, f, 0, d, o);
    } else if (same(word, "periodicline", "periodiclines")) {
      std::printf("  parsing: periodicline \n");
      parse_perio(1, f, 1, d, o);
    } else if (same(word, "surfaceparameter", "surfaceparameters")) {
      // Only announced: the words that follow come back to this loop and, unless they are key
      // words themselves, end in the warning below.
      std::printf("  parsing: surfaceparameter \n");
    } else if (same(word, "lineparameter", "lineparameters")) {
      std::printf("  parsing: lineparameter \n");
    } else if (same(word, "domainparameter", "domainparameters")) {
      std::printf("  parsing: domainparameter \n");
    } else {
      std::printf("  ## WARNING: IGNORING KEY WORD/VALUE %s \n", word);
    }
  }
  std::fclose(f);
  if (d.refused) {
    // A file that asks for more than it holds gives nothing.
    zub_freeOptions(o);
    // Needed after the free, which leaves the counts as they were beside null lists.
    zub_iniOptions(o);
    return 0;
  }
  if (!out) zub_freeOptions(&local);
  return 1;
}

}  // extern "C"

namespace {

// Goes over the block twice: once to count the condition lines, once to store them in arrays of
// that size. The references below let the same code fill the line or the surface side of the
// record.
void parse_perio(int verbose, std::FILE* f, int kind, DataFile& d, ZubOptions* o) {
  if (!f || !o) return;
  int& capacity = kind == 1 ? o->nlineCondMax : o->nsurfCondMax;
  int& count = kind == 1 ? o->nlineCond : o->nsurfCond;
  int*& keys = kind == 1 ? o->lineKeys : o->surfKeys;
  double*& vectors = kind == 1 ? o->lineVectors : o->surfVectors;
  std::string line;
  char first[kWordRoom];
  // This is just after the opening word, so the first line read is the rest of that word's own
  // line, normally blank and not counted.
  const long start = std::ftell(f);
  // First pass: the condition lines up to the end word (or the end of the file), each read whole:
  // a longer line than a line of the file holds is refused before anything is allocated.
  int n = 0;
  for (LineRead r; (r = vardoa_readline(f, line, std::size_t(kWordRoom - 1))) != LineRead::end;) {
    if (r == LineRead::too_long) {
      std::printf("  ## ERROR: %s LINE %d: LONGER THAN THE %d BYTES A LINE OF THIS FILE HOLDS \n",
                  d.path ? d.path : "OPTIONS FILE", line_at(f, std::ftell(f)), kWordRoom - 1);
      d.refused = true;
      return;
    }
    first_word(line.c_str(), first);
    if (end_of_block(first)) break;
    if (condition_line(first)) ++n;
  }
  if (verbose) std::printf(" Maximal number of periodic boundary conditions  %d \n", n);
  if (n == 0) {
    count = 0;
    return;
  }
  // An upper bound: a malformed line is counted but not stored, so three lines with one bad give
  // capacity 3 and count 2. A later block of the same kind replaces the earlier one.
  capacity = n;
  count = 0;
  release(keys), release(vectors);
  keys = static_cast<int*>(std::calloc(std::size_t(3) * std::size_t(n), sizeof(int)));
  vectors = static_cast<double*>(std::calloc(std::size_t(6) * std::size_t(n), sizeof(double)));
  // The first pass has already gone past the end word, so after a failed allocation the parse goes
  // on behind this block, with no conditions kept.
  if (!keys || !vectors) {
    release(keys), release(vectors);
    capacity = 0;
    return;
  }
  // The first pass may have run to the end of the file; the second has to start from the same
  // place and apply the same tests, or the capacity would not fit.
  std::clearerr(f);
  std::fseek(f, start, SEEK_SET);
  while (vardoa_readline(f, line, std::size_t(kWordRoom - 1)) == LineRead::line) {
    first_word(line.c_str(), first);
    if (end_of_block(first)) break;
    if (condition_line(first)) zub_readperiodicline(line.c_str(), capacity, &count, keys, vectors);
  }
}


// Reads a count, then words until that many values are stored. With "5 1:3 8 9" the count goes to
// 3, 4 and 5 and the reading stops. It can end with fewer values, at the end of the file or at a
// word that adds none.
void read_list(std::FILE* f, DataFile& d, int* declared, int* count, int** list) {
  *count = 0;
  *declared = 0;
  int n = 0;
  // Without a number the count is 0, but an earlier list stays allocated in the record.
  if (!zub_readInt(f, &n)) return;
  *declared = n;
  std::free(*list);
  *list = nullptr;
  // A count that is not positive lists nothing and reads no further word.
  if (n <= 0) return;
  // No list is longer than the file can hold: refused before anything is allocated.
  if (n > vardoa_listroom(d.bytes)) {
    std::printf("  ## ERROR: %s LINE %d: A LIST OF %d VALUES, MORE THAN A FILE OF %lld BYTES CAN HOLD \n",
                d.path ? d.path : "OPTIONS FILE", line_at(f, std::ftell(f)), n, d.bytes);
    d.refused = true;
    return;
  }
  *list = static_cast<int*>(std::calloc(std::size_t(n), sizeof(int)));
  if (!*list) return;
  char word[kWordRoom];
  for (;;) {
    const int before = *count;
    // Kept so that a word which is not a value can be given back.
    const long at = std::ftell(f);
    if (!read_word(f, d, word)) return;
    zub_parseIntList(word, n, count, *list);
    std::printf(" size %d-%d/%d : token %s \n", *count, before, n, word);
    if (*count == n) {
      std::printf(" mbint %d \n", n);
      return;
    }
    // The word added nothing, for instance the next key word after a list shorter than declared.
    // Going back before it lets the calling loop read it as a key word.
    if (*count == before) {
      std::printf("  ===> no progress \n");
      std::fseek(f, at, SEEK_SET);
      return;
    }
  }
}

// Reads key words and their values until the end word, the end of the file or a refusal. Values go
// straight into the record, so a repeated key word overwrites the earlier value. A zero verbose
// silences the progress lines only; lists and warnings are still printed.
void parse_bl(int verbose, std::FILE* f, DataFile& d, ZubOptions* o) {
  if (!f || !o) return;
  char word[kWordRoom];
  auto progress = [verbose](const char* what) {
    if (verbose) std::printf("     parsing: %s \n", what);
  };
  while (!d.refused && read_word(f, d, word)) {
    zub_convert2lower(word);
    if (same(word, "endboundarylayer")) return;
    if (same(word, "blreference", "blreferences")) {
      progress("blreference");
      bl_list(f, d, "BLReferences ", &o->nblRefs, &o->blRefs);
    } else if (same(word, "blsymmetryreference", "blsymmetryreferences")) {
      progress("blsymmetryreference");
      bl_list(f, d, "BLSymmetryReference ", &o->nblSymRefs, &o->blSymRefs);
    } else if (same(word, "numberoflayers", "numberoflayer")) {
      progress("numberoflayers");
      // The result is not looked at: without a number the field keeps its value, and the word
      // found there is read next by this loop.
      zub_readInt(f, &o->nlayers);
    } else if (same(word, "initialspacing")) {
      progress("initialspacing");
      zub_readDouble(f, &o->initialSpacing);
    } else if (same(word, "growthrate")) {
      progress("growthrate");
      zub_readDouble(f, &o->growthRate);
    } else if (same(word, "growthrateacceleration")) {
      progress("growthrateacceleration");
      zub_readDouble(f, &o->growthRateAcceleration);
    } else if (same(word, "numberofconstantlayer", "numberofconstantlayers")) {
      zub_readInt(f, &o->nconstLayers);
    } else {
      std::printf("  ## WARNING: IN BOUNDARY LAYER MODULE, OPTION/VALUE %s  IS IGNORED \n", word);
    }
  }
}

}  // namespace
