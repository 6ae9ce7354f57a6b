// The layer data file: its word readers, its keywords and the reading loop, and the record's
// defaults and release.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/layers/am_blsub.hpp"
#include "library/vardoa_vrent.hpp"
#include "metric/vardoa_source.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// The bounds of the layer library's parameters that the data file sets ("nbl", and "dsdef" with
// "deldef"): a value beyond them is refused, not stored. A count of layers is at most the layers'
// largest, which a larger one would be cut down to.
constexpr int kVrentMaxLayers = kBlMaxLayers;
constexpr double kVrentMaxLength = 1e19;

// The next word delimited by white space into `word` (at most kVrentWord - 1 characters), the
// character after it left in the stream. 1 read, EOF when nothing is left; a longer word is read
// to its end, flagged in `fault` and refused with its message (EOF returned).
int read_word(std::FILE* file, char* word, VrentReadFault& fault) {
  int c = std::getc(file);
  while (c != EOF && std::isspace(c)) c = std::getc(file);
  if (c == EOF) return EOF;
  int n = 0;
  bool longer = false;
  while (c != EOF && !std::isspace(c)) {
    if (n < kVrentWord - 1)
      word[n++] = char(c);
    else
      longer = true;
    c = std::getc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  word[n] = '\0';
  if (longer) {
    std::fprintf(stderr, "\n -- A WORD OF %d CHARACTERS OR MORE IS NOT SUPPORTED: %.40s...", kVrentWord, word);
    fault.too_long = true;
    return EOF;
  }
  return 1;
}

// The word of a value: 0 read, 1 after its message.
int value_word(std::FILE* file, char* word, VrentReadFault& fault) {
  if (!word) {
    std::fprintf(stderr, "\n -- NULL pointer Wrd");
    return 1;
  }
  if (read_word(file, word, fault) == EOF) {
    if (!fault.too_long) std::fprintf(stderr, "\n -- End of file reached.");
    return 1;
  }
  return 0;
}

// A number ends at the end of its word, a line end, a blank or a point.
bool number_end(char c) { return c == '\0' || c == '\n' || c == ' ' || c == '.'; }

int read_int(std::FILE* file, char* word, int* out, VrentReadFault& fault) {
  if (value_word(file, word, fault)) return 1;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word, &end, 10);
  if (end == word || !number_end(*end)) {
    std::fprintf(stderr, "\n -- Invalid integer %s (unrecognized character=%c)", word, end == word ? word[0] : *end);
    return 1;
  }
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    std::fprintf(stderr, "\n -- Invalid integer %s (out of range)", word);
    return 1;
  }
  *out = int(v);
  return 0;
}

int read_double(std::FILE* file, char* word, double* out, VrentReadFault& fault) {
  if (value_word(file, word, fault)) return 1;
  char* end = nullptr;
  const double v = std::strtod(word, &end);
  if (end == word || !number_end(*end)) {
    std::fprintf(stderr, "\n -- Invalid double %s (unrecognized character=%c)", word, end == word ? word[0] : *end);
    return 1;
  }
  *out = v;
  return 0;
}

// A count and that many references into `list`. A count below 1 empties the list; a list cut
// short keeps the references read.
int read_list(std::FILE* file, char* word, VrentRefs& list, VrentReadFault& fault, const char* count_msg,
              const char* invalid_msg, const char* value_msg) {
  int n = 0;
  if (read_int(file, word, &n, fault)) {
    std::fprintf(stderr, count_msg, word);
    return -1;
  }
  std::free(list.ids);
  list.ids = nullptr;
  list.count = 0;
  if (n < 1) {
    std::fprintf(stderr, invalid_msg, n);
    return -1;
  }
  // no list is longer than its file can hold: refused before anything is allocated for it
  struct stat st {};
  const std::int64_t bytes = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
  if (n > vardoa_listroom(bytes)) {
    std::fprintf(stderr, "\n -- A LIST OF %d REFERENCES, MORE THAN A DATA FILE OF %lld BYTES CAN HOLD", n,
                 static_cast<long long>(bytes));
    return -1;
  }
  list.ids = static_cast<int*>(std::malloc(sizeof(int) * std::size_t(n)));
  if (!list.ids) {
    std::fprintf(stderr, "\n -- NOT ENOUGH MEMORY FOR %d REFERENCES IN DATA FILE", n);
    return -1;
  }
  for (int k = 0; k < n; ++k) {
    int v = 0;
    if (read_int(file, word, &v, fault)) {
      std::fprintf(stderr, value_msg, word);
      return -1;
    }
    list.ids[k] = v;
    list.count = k + 1;
  }
  return 0;
}

int parse_options(VrentOptions* o, char* word, std::FILE* file, VrentReadFault& fault) {
  auto is = [&](const char* k) { return std::strcmp(word, k) == 0; };
  // A value into `field`, with its message on a problem.
  const std::string keyword = word;  // the buffer is reused for the values
  // A value into `field` when it lies in [lo, hi] (a double also finite), with its message on a
  // problem; one out of range is refused naming the keyword and the value.
  auto integer = [&](int& field, const char* msg, int lo = INT_MIN, int hi = INT_MAX) {
    int v = 0;
    if (read_int(file, word, &v, fault)) {
      std::fprintf(stderr, msg, word);
      return -1;
    }
    if (v < lo || v > hi) {
      std::fprintf(stderr, "\n -- VRENT %s %s IS OUT OF ITS RANGE %d TO %d", keyword.c_str(), word, lo, hi);
      return -1;
    }
    field = v;
    return 0;
  };
  auto real = [&](double& field, const char* msg, double lo = -HUGE_VAL, double hi = HUGE_VAL, double also = NAN) {
    double v = 0;
    if (read_double(file, word, &v, fault)) {
      std::fprintf(stderr, msg, word);
      return -1;
    }
    if (!std::isfinite(v) || ((v < lo || v > hi) && v != also)) {
      if (!std::isfinite(v))
        std::fprintf(stderr, "\n -- VRENT %s %s IS NOT A FINITE NUMBER", keyword.c_str(), word);
      else
        std::fprintf(stderr, "\n -- VRENT %s %s IS OUT OF ITS RANGE %g TO %g", keyword.c_str(), word, lo, hi);
      return -1;
    }
    field = v;
    return 0;
  };
  if (is("numberoflayers") || is("maximalnumberoflayers"))
    // 0 layers would silently become the default count: at least one
    return integer(o->nbl, "\n -- PROBLEM WHILE READING VRENT NUMBER OF LAYERS. LAST READ: %s", 1, kVrentMaxLayers);
  if (is("initialspacing"))
    return real(o->dsdef, "\n -- PROBLEM WHILE READING VRENT INITIAL SPACING. LAST READ: %s", 0.0, kVrentMaxLength);
  if (is("toviblthickness"))
    return real(o->deldef, "\n -- PROBLEM WHILE READING VRENT BL THICKNESS. LAST READ: %s", -1.0, kVrentMaxLength);
  if (is("naskblthickness") || is("blthickness"))
    return real(o->thick_alt, "\n -- PROBLEM WHILE READING KSN-VRENT BL THICKNESS. LAST READ: %s");
  if (is("growthrate")) return real(o->cdfrbl, "\n -- PROBLEM WHILE READING VRENT GROWTH RATE. LAST READ: %s", 1.0, 3.0);
  if (is("maximalgrowthrate"))  // -1: the growth rate itself
    return real(o->cdfrblm, "\n -- PROBLEM WHILE READING VRENT MAXIMAL GROWTH RATE. LAST READ: %s", 1.001, 4.0, -1.0);
  if (is("growthrateacceleration"))
    return real(o->dcdfrbl, "\n -- PROBLEM WHILE READING VRENT GROWTH RATE ACCELERATION. LAST READ: %s", 1.0, 2.0);
  if (is("numberofconstantlayer") || is("numberofconstantlayers")) {
    const int r =
        integer(o->iblri, "\n -- PROBLEM WHILE READING VRENT NUMBER OF CONSTANT LAYERS. LAST READ: %s", INT_MIN, 1000);
    if (r == 0 && o->iblri < 1) o->iblri = 1;
    return r;
  }
  if (is("singleblreference")) return o->single_ref = 1, 0;
  if (is("manyblreferences")) return o->single_ref = 0, 0;
  if (is("singleblreferencevalue")) {
    o->single_ref = 1;
    int v = 0;
    const int r = integer(v, "\n -- PROBLEM WHILE READING VRENT BOUNDARY LAYER REFERENCE. LAST READ: %s");
    if (r == 0) o->single_ref_value = short(v);
    return r;
  }
  if (is("fullblvolchecking")) return o->mblchkv = 1, 0;
  if (is("limitedblvolchecking")) return o->mblchkv = 0, 0;
  if (is("localbltermination")) return o->mblend = 0, 0;
  if (is("globalbltermination")) return o->mblend = 1, 0;
  if (is("maximaldifferencebllevels")) {
    const int r = integer(o->nbldiff, "\n -- PROBLEM WHILE READING VRENT MAXIMAL DIFFERENCE IN BL LEVELS. LAST READ: %s");
    if (r == 0 && o->nbldiff < 1) o->nbldiff = 0;
    return r;
  }
  if (is("laminarboundarylayer")) return o->bl_kind_laminar = 1, 0;
  if (is("turbulentboundarylayer")) return o->bl_kind_turbulent = 1, 0;
  if (is("fulltetsboundarylayer")) return o->mblelc = 0, 0;
  if (is("hybrid1boundarylayer") || is("mixedelementsboundarylayer")) return o->mblelc = 1, 0;
  if (is("hybrid2boundarylayer")) return o->mblelc = 2, 0;
  if (is("maximalqualityratio"))
    return real(o->qual_ratio_max, "\n -- PROBLEM WHILE READING VRENT MAXIMAL QUALITY RATIO. LAST READ: %s");
  if (is("minimalheightratio"))
    return real(o->height_ratio_min, "\n -- PROBLEM WHILE READING VRENT MINIMAL HEIGHT RATIO. LAST READ: %s");
  if (is("minimallayersizeratio"))
    return real(o->layer_ratio_min, "\n -- PROBLEM WHILE READING VRENT MINIMAL HEIGHT RATIO. LAST READ: %s");
  if (is("metricstoppingcriteria")) return o->stop_metric = 1, 0;
  if (is("minnbrlaybeforemetricstopping"))
    return integer(o->min_layers_metric,
                   "\n -- PROBLEM WHILE READING VRENT MINIMAL NUMBER OF LAYERS BEFORE ACTIVATING METRIC STOPPING. "
                   "LAST READ: %s");
  if (is("maximalnormaldirectionaspectratio"))
    return real(o->cblmnr, "\n -- PROBLEM WHILE READING VRENT MAXIMAL NORMAL DIRECTION ASPECT RATIO. LAST READ: %s");
  if (is("boundingboxstoppingcriteria")) {
    o->stop_bbox = 1;
    for (double& b : o->bbox)
      if (real(b, "\n -- PROBLEM WHILE READING BOUNDING BOX STOPPING CRITERIA COORDINATES. LAST READ: %s")) return -1;
    return 0;
  }
  if (is("maximalnumberofmovingsteps"))
    return integer(o->move_steps_max, "\n -- PROBLEM WHILE READING VRENT MAXIMAL NUMBER OF MOVING STEPS. LAST READ: %s");
  if (is("meshdeformationminimalratio"))
    return real(o->mesh_move_min, "\n -- PROBLEM WHILE READING VRENT MESH DEFORMATION MINIMAL RATIO. LAST READ: %s");
  if (is("nomeshoptimization")) return o->mesh_optim = 0, 0;
  if (is("elasticityfrequency")) {
    const int r = integer(o->elast_freq, "\n -- PROBLEM WHILE READING ELASTICITY FREQUENCY. LAST READ: %s");
    if (r == 0 && o->elast_freq < 1) o->elast_freq = 10;
    return r;
  }
  if (is("writeblgerms")) return o->write_germs = 1, 0;
  if (is("angqbf")) return real(o->angqbf, "\n -- PROBLEM WHILE READING VRENT ANGQBF. LAST READ: %s");
  if (is("blreference"))
    return read_list(file, word, o->bl_refs, fault, "\n -- PROBLEM WHILE READING NUMBER OF BL REFERENCES. LAST READ: %s",
                     "\n -- INVALID NUMBER OF BL REFERENCES IN DATA FILE %d",
                     "\n -- PROBLEM WHILE READING BL REFERENCES INDEX. LAST READ: %s");
  if (is("blsymmetryreference"))
    return read_list(file, word, o->sym_refs, fault,
                     "\n -- PROBLEM WHILE READING NUMBER OF BL SYMMETRY REFERENCES. LAST READ: %s",
                     "\n -- INVALID NUMBER OF BL SYMMETRY REFERENCES IN DATA FILE %d",
                     "\n -- PROBLEM WHILE READING BL SYMMETRY REFERENCES INDEX. LAST READ: %s");
  if (is("blimprintreference"))
    return read_list(file, word, o->imprint_refs, fault,
                     "\n -- PROBLEM WHILE READING NUMBER OF BL IMPRINT REFERENCES. LAST READ: %s",
                     "\n -- INVALID NUMBER OF BL IMPRINT REFERENCES IN DATA FILE %d",
                     "\n -- PROBLEM WHILE READING BL IMPRINT REFERENCES INDEX. LAST READ: %s");
  if (is("blperiodicimprintreference"))
    return read_list(file, word, o->periodic_refs, fault,
                     "\n -- PROBLEM WHILE READING NUMBER OF BL PERIODIC IMPRINT REFERENCES. LAST READ: %s",
                     "\n -- INVALID NUMBER OF BL PERIODIC IMPRINT REFERENCES IN DATA FILE %d",
                     "\n -- PROBLEM WHILE READING BL PERIODIC IMPRINT REFERENCES INDEX. LAST READ: %s");
  return 1;
}

// Skips the comments from `word` on (a word beginning with "#": the rest of its line, up to 254
// characters): 0 with the next word lower-cased, -1 at the end of the file.
int skip_comments(std::FILE* file, char* word, VrentReadFault& fault) {
  while (word[0] == '#') {
    char line[256];
    if (!std::fgets(line, 255, file)) line[0] = '\0';
    if (read_word(file, word, fault) == EOF) {
      if (!fault.too_long) std::printf("  -- End of file reached with a comment.");
      return -1;
    }
    Set2Lower(word);
  }
  return 0;
}

// The next keyword, lower-cased, comments skipped: 0, or -1 when nothing more is read (a last word
// ended by the end of the file, without a line end, is read as every other).
int read_keyword(std::FILE* file, char* word, VrentReadFault& fault) {
  if (read_word(file, word, fault) == EOF) return -1;
  Set2Lower(word);
  return skip_comments(file, word, fault);
}

void free_refs(VrentRefs& r) {
  std::free(r.ids);
  r.ids = nullptr;
  r.count = 0;
}

}  // namespace

void vardoa_alloczubblmoptions(VrentOptions* options) {
  if (options) *options = VrentOptions{};
}

int vardoa_freeVrentOptions(VrentOptions* options) {
  if (!options) return 0;
  std::free(options->surf_bcflag);
  options->surf_bcflag = nullptr;
  options->nsurf = 0;
  free_refs(options->bl_refs);
  free_refs(options->sym_refs);
  free_refs(options->imprint_refs);
  free_refs(options->periodic_refs);
  return 0;
}

int ReadInteger2(std::FILE* file, char* word, int* out) {
  VrentReadFault fault;
  return read_int(file, word, out, fault);
}

int ReadDouble2(std::FILE* file, char* word, double* out) {
  VrentReadFault fault;
  return read_double(file, word, out, fault);
}

int Set2Lower(char* word) {
  for (char* c = word; c && *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
  return 1;
}

int ReadComments(std::FILE* file, char* word) {
  if (!file || !word) return 1;
  VrentReadFault fault;
  const int r = skip_comments(file, word, fault);
  return fault.too_long ? 1 : r;
}

int ReadKeyword(std::FILE* file, char* word) {
  if (!file || !word) return 1;
  VrentReadFault fault;
  const int r = read_keyword(file, word, fault);
  return fault.too_long ? 1 : r;
}

int vardoa_ParseVrentOptions(VrentOptions* options, char* word, std::FILE* file) {
  if (!options || !word || !file) return 1;
  VrentReadFault fault;
  return parse_options(options, word, file, fault);
}

int vardoa_ParseVrentDataFile(const char* name, VrentOptions* options) {
  std::printf("\n  -- Parse Vrent data file");
  if (!options) return 1;
  if (name && std::strlen(name) >= std::size_t(kVrentWord)) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n -- THE NAME OF THE VRENT DATA FILE HAS %d CHARACTERS OR MORE: %.40s...\n", kVrentWord,
                 name);
    return 2;
  }
  // a file named and missing is an error; only without a name the working directory's
  // "DEFAULT.vrent" is tried, and its absence leaves the defaults
  const bool named = name && *name;
  const char* used = named ? name : "DEFAULT.vrent";
  auto refuse = [&](const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n -- VRENT DATA FILE %s REFUSED: %s\n", used, why);
    return 2;
  };
  // only a regular file is read: a device never ends and a pipe blocks its open
  std::FILE* file = vardoa_openread(used, "r");
  if (!file) {
    const int e = errno;
    if (e == EINVAL || e == EISDIR) return refuse("NOT A REGULAR FILE");
    if (named) return refuse(std::strerror(e));
    std::printf(" -- NO PARAMETER FILE FOUND FOR VRENT MODULE. USE DEFAULT VALUES");
    return 1;
  }
  std::printf("  %%%% %s OPENED\n", used);
  char word[kVrentWord];
  VrentReadFault fault;
  // every word is a keyword with its values: an unknown word or a value refused ends the reading
  int problem = 0;  // 1 unknown keyword, -1 a value refused
  char unknown[kVrentWord] = "";  // the keyword in hand
  while (!std::feof(file) && !fault.too_long) {
    if (read_keyword(file, word, fault) != 0) break;
    std::snprintf(unknown, sizeof unknown, "%s", word);
    problem = parse_options(options, word, file, fault);
    if (problem != 0) break;
  }
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "\n -- UNABLE TO CLOSE FILE %s\n", used);
    return 1;
  }
  if (fault.too_long) return refuse(("A WORD OF " + std::to_string(kVrentWord) + " CHARACTERS OR MORE").c_str());
  if (problem == 1) return refuse((std::string("UNKNOWN KEYWORD ") + unknown).c_str());
  if (problem != 0) return refuse((std::string("THE VALUE OF ") + unknown).c_str());
  if (options->imprint_refs.count > 0) {
    VrentRefs& s = options->sym_refs;
    const VrentRefs& i = options->imprint_refs;
    const int n = s.count + i.count;
    int* both = static_cast<int*>(std::realloc(s.ids, sizeof(int) * std::size_t(n)));
    if (!both) {
      std::fprintf(stderr, "\n -- NOT ENOUGH MEMORY FOR THE SYMMETRY REFERENCES OF %s\n", used);
      return 1;
    }
    std::memcpy(both + s.count, i.ids, sizeof(int) * std::size_t(i.count));
    s.ids = both;
    s.count = n;
    free_refs(options->imprint_refs);
  }
  return 0;
}
