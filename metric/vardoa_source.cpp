#include "metric/vardoa_source.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_openread.hpp"

namespace {

enum Keyword : int { kwVolume, kwSurface, kwLayer, kwBox, kwH, kwDistfun, kwLibrary, kwFun };
constexpr const char* kKeywords[kSourceKeywords] = {"volume", "surface", "boundarylayer", "boundingbox",
                                                    "h",      "distfun", "library",       "fun"};

using SourceTable = std::vector<SizeSource>;

void release_table(msh* mesh) {
  auto* table = static_cast<SourceTable*>(mesh->sources);
  if (table)
    for (SizeSource& s : *table)
      if (s.lib) dlclose(s.lib);
  delete table;
  mesh->sources = nullptr;
  mesh->nsrc = 0;
  mesh->freesources = nullptr;
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Position of the first whole-word occurrence of `word` in `line`, -1 when none.
int find_word(const std::string& line, const char* word) {
  const std::size_t n = std::strlen(word);
  for (std::size_t p = line.find(word); p != std::string::npos; p = line.find(word, p + 1)) {
    const bool before = p == 0 || blank(line[p - 1]);
    const bool after = p + n >= line.size() || blank(line[p + n]);
    if (before && after) return int(p);
  }
  return -1;
}

// The first word of a text, empty when none.
std::string first_word(const char* text) {
  while (*text && blank(*text)) ++text;
  const char* end = text;
  while (*end && !blank(*end)) ++end;
  return std::string(text, end);
}

// The text of a keyword's value: from its end up to its limit (the next keyword).
struct Value {
  const char* text;
  int limit;
};
Value value_of(const std::string& line, const KeywordSpan& k) {
  return {line.c_str() + k.end, std::max(k.next - k.end, 0)};
}

// Up to `most` reals from `text`; the count read. The next keyword, a word, ends the numbers, so the
// limit is not needed (and a last line without its newline keeps its last digit).
int read_reals(const char* text, int most, double* out) {
  const char* p = text;
  int n = 0;
  while (n < most) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) break;
    out[n++] = v;
    p = end;
  }
  return n;
}

// Walks the integers of a list: f(value) for each, stopping as the reader stops.
template <class F>
void walk_list(const char* text, int limit, F f) {
  const char* p = text;
  while (true) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return;
    f(int(v));
    if (end - text >= limit) return;
    p = end;
  }
}

bool positive_sizes(const SizeSource& s) {
  for (double h : s.h)
    if (!(h > 0.0) || !std::isfinite(h)) return false;
  return true;
}

void parse_region_and_sizes(const std::string& line, SizeSource* s, const KeywordSpan* k) {
  if (k[kwSurface].start >= 0) {
    const Value v = value_of(line, k[kwSurface]);
    const int n = vardoa_parsenlist(v.text, v.limit);
    s->ref.assign(std::size_t(n), 0);
    int got = 0;
    if (n > 0) vardoa_parselist(v.text, v.limit, n, got, s->ref.data());
    s->ref.resize(std::size_t(got));
  }
  if (k[kwBox].start >= 0) {
    const Value v = value_of(line, k[kwBox]);
    if (!vardoa_parsebb(v.text, v.limit, s->bbtype, s->bb)) {
      std::string tail(line.c_str() + k[kwBox].end);
      if (!tail.empty() && tail.back() == '\n') tail.pop_back();
      std::printf(" ## ERROR: VARDOA_READSOURCE: INVALID BOUNDING BOX FOR SOURCE : %s \n", tail.c_str());
    }
  }
  if (k[kwH].start >= 0) {
    const Value v = value_of(line, k[kwH]);
    if (!vardoa_parseh(v.text, v.limit, s->h)) {
      std::string tail(line.c_str() + k[kwH].end);
      if (!tail.empty() && tail.back() == '\n') tail.pop_back();
      std::printf(" ## ERROR: VARDOA_READSOURCE: INVALID SIZE(S) FOR SOURCE : %s \n", tail.c_str());
    }
  }
  if (!positive_sizes(*s)) {
    // The evaluation divides by the squared sizes: a source without positive sizes acts nowhere.
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::printf(" ## ERROR: VARDOA_READSOURCE: SOURCE IGNORED, ITS SIZES MUST BE POSITIVE : %s \n", text.c_str());
    s->active = 0;
  }
}

// The word after a keyword; reports a keyword that ends the line.
std::string name_after(const std::string& line, const KeywordSpan& k, const char* keyword) {
  std::string name = first_word(line.c_str() + k.end);
  if (name.empty()) std::printf(" ## ERROR: VARDOA_READSOURCE: NO NAME AFTER %s \n", keyword);
  return name;
}

// Reads the file line by line, each line whole with its newline (a long reference list is one
// line, never cut into pieces read as lines of their own), into f(line).
template <class F>
void each_line(std::FILE* f, F fn) {
  std::string line;
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
    line.push_back(char(c));
    if (c == '\n') {
      fn(line);
      line.clear();
    }
  }
  if (!line.empty()) fn(line);
}

bool is_keyword(const std::string& w) {
  for (const char* k : kKeywords)
    if (w == k) return true;
  return false;
}

// A word that is a whole finite real.
bool real_word(const std::string& w, double& v) {
  if (w.empty() || w.find('\0') != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(w.c_str(), &end);
  return end == w.c_str() + w.size() && std::isfinite(v);
}

// A word of a reference list: integers of int range, each but the first with its sign ("5", "-8",
// "5-8"), the whole word read.
bool list_word(const std::string& w) {
  if (w.empty() || w.find('\0') != std::string::npos) return false;
  const char* p = w.c_str();
  const char* last = p + w.size();
  bool first = true;
  while (p < last) {
    if (!first && *p != '-' && *p != '+') return false;
    if (*p == '+' || *p == '-') {
      if (p + 1 >= last || !std::isdigit(static_cast<unsigned char>(p[1]))) return false;
    } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
      return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v > INT_MAX || v < -INT_MAX) return false;
    p = end;
    first = false;
  }
  return true;
}

// Why a source line cannot be taken whole, "" when it can: every word of it is read by its
// keyword, every keyword has the values it takes, once. A comment, an empty line and a
// boundary-layer line (which defines nothing) are taken as they are.
std::string line_fault(const std::string& line) {
  std::vector<std::string> words;
  for (std::size_t p = 0; p < line.size();) {
    while (p < line.size() && blank(line[p])) ++p;
    std::size_t e = p;
    while (e < line.size() && !blank(line[e])) ++e;
    if (e > p) words.push_back(line.substr(p, e - p));
    p = e;
  }
  if (words.empty() || words[0][0] == '#' || words[0] == "boundarylayer") return "";
  const std::string kind = words[0];
  auto quoted = [](const std::string& w) {
    std::string q;
    for (char c : w) q += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return "\"" + q + "\"";
  };
  if (kind != "surface" && kind != "volume" && kind != "library")
    return "UNKNOWN SOURCE TYPE " + quoted(kind);
  const bool lib = kind == "library";
  int count[kSourceKeywords] = {0};
  bool seen[kSourceKeywords] = {false};
  auto index = [](const std::string& w) {
    for (int i = 0; i < kSourceKeywords; ++i)
      if (w == kKeywords[i]) return i;
    return -1;
  };
  int current = index(kind);
  seen[current] = true;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (is_keyword(w)) {
      const int k = index(w);
      const bool part = lib ? (k == kwDistfun || k == kwFun || k == kwSurface)
                            : (k == kwSurface || k == kwBox || k == kwH);
      if (!part) return quoted(w) + " IS NO PART OF A " + kind + " LINE";
      if (seen[k]) return quoted(w) + " IS GIVEN TWICE";
      current = k;
      seen[k] = true;
      continue;
    }
    double v = 0;
    switch (current) {
      case kwSurface:
        if (!list_word(w)) return quoted(w) + " AFTER surface IS NO REFERENCE (INTEGERS, RANGES a-b)";
        ++count[current];
        break;
      case kwBox:
      case kwH:
        if (!real_word(w, v)) return quoted(w) + " AFTER " + kKeywords[current] + " IS NOT A NUMBER";
        if (current == kwH && !(v > 0.0)) return "THE SIZE " + quoted(w) + " IS NOT POSITIVE";
        ++count[current];
        break;
      case kwLibrary:
      case kwDistfun:
      case kwFun:
        if (count[current] > 0)
          return quoted(w) + " FOLLOWS THE NAME AFTER " + kKeywords[current] + ", WHICH TAKES ONE";
        ++count[current];
        break;
      default:  // "volume": no value
        return quoted(w) + " FOLLOWS " + kKeywords[current] + ", WHICH TAKES NO VALUE";
    }
  }
  if (lib) {
    for (int k : {int(kwLibrary), int(kwDistfun), int(kwFun)})
      if (seen[k] && count[k] == 0) return std::string("NO NAME AFTER ") + kKeywords[k];
    if (seen[kwSurface] && !seen[kwDistfun])
      return "\"surface\" IS READ ON A library LINE ONLY WITH distfun: ITS REFERENCES WOULD BE DROPPED";
    return "";
  }
  if (seen[kwBox] && count[kwBox] != 4 && count[kwBox] != 6)
    return "INVALID BOUNDING BOX FOR SOURCE: " + std::to_string(count[kwBox]) +
           " NUMBER(S) AFTER boundingbox, WHERE 4 (A BALL) OR 6 (A BOX) ARE READ";
  if (!seen[kwH]) return "NO SIZES: A " + kind + " SOURCE NEEDS h";
  if (count[kwH] != 1 && count[kwH] != 3)
    return "INVALID SIZE(S) FOR SOURCE: " + std::to_string(count[kwH]) + " NUMBER(S) AFTER h, WHERE 1 OR 3 ARE READ";
  return "";
}

}  // namespace

SizeSource* vardoa_sources(msh* mesh) {
  if (!mesh || !mesh->sources) return nullptr;
  return static_cast<SourceTable*>(mesh->sources)->data();
}

void vardoa_inisource(SizeSource& s) { s = SizeSource{}; }

void vardoa_freesource(SizeSource& s) { std::vector<int>().swap(s.ref); }

int vardoa_splitkw(const std::string& line, KeywordSpan* k) {
  const int last = int(line.size()) - 1;
  for (int i = 0; i < kSourceKeywords; ++i) {
    k[i].start = find_word(line, kKeywords[i]);
    k[i].end = k[i].start >= 0 ? k[i].start + int(std::strlen(kKeywords[i])) : -1;
  }
  for (int i = 0; i < kSourceKeywords; ++i) k[i].next = k[i].start >= 0 ? vardoa_nxtkw(last, kSourceKeywords, i, k) : -1;
  return last;
}

int vardoa_nxtkw(int def, int n, int k, const KeywordSpan* spans) {
  int next = def;
  for (int i = 0; i < n; ++i)
    if (i != k && spans[i].start >= spans[k].end && spans[i].start < next) next = spans[i].start;
  return next;
}

int vardoa_parsenlist(const char* text, int limit) {
  int64_t count = 0, prev = 0;
  walk_list(text, limit, [&](int v) {
    const int64_t a = std::abs(int64_t(v));
    count += v >= 0 ? 1 : std::abs(prev - a);
    count = std::min<int64_t>(count, INT_MAX);
    prev = a;
  });
  return int(count);
}

int64_t vardoa_listroom(int64_t bytes) { return std::max<int64_t>(bytes, int64_t(1) << 20); }

void vardoa_parselist(const char* text, int limit, int capacity, int& n, int* list) {
  n = 0;
  int prev = 0;
  auto put = [&](int v) {
    if (n < capacity) list[n++] = v;
  };
  walk_list(text, limit, [&](int v) {
    if (v >= 0) {
      put(v);
    } else {
      // A range: the numbers between the previous one and b, the previous one being listed already
      // (8-5 gives 8, 5, 6, 7; 5-8 gives 5, 6, 7, 8).
      const int b = -v;
      if (b > prev)
        for (int i = prev + 1; i <= b; ++i) put(i);
      else
        for (int i = b; i < prev; ++i) put(i);
    }
    prev = std::abs(v);
  });
}

bool vardoa_parsebb(const char* text, int, int& bbtype, double* bb) {
  bbtype = 0;
  double v[6];
  const int n = read_reals(text, 6, v);
  if (n == 6) {
    bbtype = 1;
    for (int i = 0; i < 6; ++i) bb[i] = v[i];
    return true;
  }
  if (n == 4) {
    bbtype = 2;
    bb[0] = v[0], bb[1] = v[1], bb[2] = v[2], bb[3] = v[3] * v[3];
    return true;
  }
  // Nothing but blanks to the end of the line: no region, no error.
  if (n != 0) return false;
  for (const char* p = text; *p; ++p)
    if (!blank(*p)) return false;
  return true;
}

bool vardoa_parseh(const char* text, int, double* h) {
  double v[3];
  const int n = read_reals(text, 3, v);
  if (n == 1) {
    h[0] = h[1] = h[2] = v[0];
    return true;
  }
  if (n == 3) {
    for (int i = 0; i < 3; ++i) h[i] = v[i];
    return true;
  }
  return false;
}

void vardoa_parsesurface(const std::string& line, SizeSource* s) {
  if (!s) return;
  KeywordSpan k[kSourceKeywords];
  vardoa_splitkw(line, k);
  s->type = kSourceSurface;
  s->active = 1;
  parse_region_and_sizes(line, s, k);
}

void vardoa_parsevolume(const std::string& line, SizeSource* s) {
  if (!s) return;
  KeywordSpan k[kSourceKeywords];
  vardoa_splitkw(line, k);
  s->type = kSourceVolume;
  s->active = 1;
  parse_region_and_sizes(line, s, k);
}

void vardoa_parselibrary(const std::string& line, SizeSource* s) {
  if (!s) return;
  KeywordSpan k[kSourceKeywords];
  vardoa_splitkw(line, k);
  s->type = kSourceLibMetric;
  s->active = 1;
  s->libname = name_after(line, k[kwLibrary], "library");
  std::printf(" library  name %s \n", s->libname.c_str());
  if (s->libname.empty()) s->active = 0;
  if (k[kwDistfun].start >= 0) {
    s->type = kSourceLibDistance;
    s->distname = name_after(line, k[kwDistfun], "distfun");
    std::printf(" function name %s \n", s->distname.c_str());
    if (s->distname.empty()) s->active = 0;
    if (k[kwSurface].start >= 0) {
      const Value v = value_of(line, k[kwSurface]);
      const int n = vardoa_parsenlist(v.text, v.limit);
      s->ref.assign(std::size_t(n), 0);
      int got = 0;
      if (n > 0) vardoa_parselist(v.text, v.limit, n, got, s->ref.data());
      s->ref.resize(std::size_t(got));
      std::printf(" number of references %d \n", s->nref());
    }
  }
  if (k[kwFun].start >= 0) {
    s->funname = name_after(line, k[kwFun], "fun");
    std::printf(" function name %s \n", s->funname.c_str());
    if (s->funname.empty() && s->type == kSourceLibMetric) s->active = 0;
  }
  std::printf(" source type %d \n", s->type);
}

void vardoa_parseboundarylayer(const std::string& line, SizeSource* s) {
  if (!s) return;
  KeywordSpan k[kSourceKeywords];
  vardoa_splitkw(line, k);
  s->type = kSourceLayer;
  s->active = 1;
}

bool vardoa_sourcelib(SizeSource& s) {
  if (s.libstate == 0) {
    s.libstate = -1;
    if (s.active != 1 || s.libname.empty()) return false;
    // The reader resolved the name against the source file's folder; a name without a folder is
    // never searched for.
    const std::string& path = s.libname;
    if (!user_library_named_by_path(path)) return false;
    // a regular file only (a pipe would hold the loader), the file loaded the one checked
    std::string why;
    s.lib = user_library_open(path, why);
    if (!s.lib) {
      std::fprintf(stderr, "  ## ERROR: LIBRARY SOURCE : %s : %s  \n", path.c_str(), why.c_str());
      return false;
    }
    std::printf("  %% LIBRARY SOURCE %s LOADED \n", path.c_str());
    auto symbol = [&](const std::string& name) -> void* {
      if (name.empty()) return nullptr;
      dlerror();
      void* f = dlsym(s.lib, name.c_str());
      if (!f) std::fprintf(stderr, "  ## ERROR: LIBRARY SOURCE : SYMBOL %s NOT FOUND IN %s  \n", name.c_str(), path.c_str());
      return f;
    };
    s.fun = reinterpret_cast<SourceMetricFn>(symbol(s.funname));
    if (s.type == kSourceLibDistance) s.distfun = reinterpret_cast<SourceDistanceFn>(symbol(s.distname));
    const bool ready = s.type == kSourceLibDistance ? s.distfun != nullptr : s.fun != nullptr;
    if (!ready && s.type == kSourceLibMetric && s.funname.empty())
      std::fprintf(stderr, "  ## ERROR: LIBRARY SOURCE : NO FUNCTION NAMED FOR %s  \n", path.c_str());
    s.libstate = ready ? 1 : -1;
  }
  return s.libstate == 1;
}

namespace {

// The folder part of a file name, with its final '/' ("" for a name without a folder).
std::string folder_of(const char* file) {
  const std::string f(file);
  const std::size_t slash = f.rfind('/');
  return slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
}

// The library of a library line as a path: absolute as written, relative to the source file's
// folder otherwise. A bare name is refused (empty result) with a line: it would name whatever the
// working folder or the loader's search path holds.
std::string library_path(const std::string& name, const char* file, int line) {
  if (name.empty()) return name;
  if (!user_library_named_by_path(name)) {
    std::printf("  ## ERROR: VARDOA_READSOURCE: %s LINE %d: LIBRARY %s IS NOT A PATH, WRITE ITS FOLDER (./%s) ; "
                "NOT LOADED \n",
                file, line, name.c_str(), name.c_str());
    return std::string();
  }
  if (name[0] == '/') return name;
  const std::string folder = folder_of(file);
  return folder + name;
}

}  // namespace

int64_t vardoa_sourcefilemost() {
  // a record for each of the shortest source lines ("volume h 1") and the references of a list
  // (vardoa_listroom: one for each byte), per byte of the file
  constexpr int64_t kShortestLine = 11;
  constexpr int64_t held = int64_t(sizeof(SizeSource)) / kShortestLine + 1 + int64_t(sizeof(int));
  return std::max<int64_t>(vardoa_readroom() / held, 1);
}

void vardoa_readsource(const char* file, msh* mesh) {
  if (!file || !mesh) return;
  std::printf(" %%%%%% reading source %s \n", file);
  std::printf("\n reading sizes sources \n");
  // a regular file only: a pipe would block the open, a device never end; and no longer than the
  // table of its sources can be held in the memory the run may use, which a longer file would fill
  // before its end
  const int64_t most = vardoa_sourcefilemost();
  std::FILE* f = vardoa_openread(file, "r", most);
  struct stat st {};
  if (!f || fstat(fileno(f), &st) != 0) {
    const int e = errno;
    // The user named this file: a run without it would adapt to other sizes.
    std::printf("  ## ERROR: VARDOA_READSOURCE: CANNOT OPEN SOURCE FILE %s : %s \n", file,
                vardoa_openreadwhy(file, e, most).c_str());
    if (f) std::fclose(f);
    std::fflush(stdout);
    vardoa_ioerror_();
  }
  const int64_t room = vardoa_listroom(int64_t(st.st_size));
  std::printf("  %% %s OPENED \n", file);
  std::fflush(stdout);
  // First pass: count the source lines, report unknown ones, refuse a list beyond what the file
  // can hold before anything is allocated for it.
  int count = 0, lineno = 1;
  bool refused = false, faulty = false;
  each_line(f, [&](const std::string& line) {
    const int at = lineno;
    if (!line.empty() && line.back() == '\n') ++lineno;
    if (refused) return;
    const std::string w = first_word(line.c_str());
    if (w.empty()) {
      // a line whose words a leading NUL byte hides is no text: they would be passed over
      if (line.find('\0') != std::string::npos) {
        std::printf("  ## ERROR: VARDOA_READSOURCE: %s LINE %d: A NUL BYTE: THE LINE IS NO TEXT \n", file, at);
        faulty = true;
      }
      return;
    }
    // A line is taken whole or the file is refused: a word no keyword reads, a region or sizes
    // that are not whole would leave the run with other sizes than those the user wrote.
    if (const std::string why = line_fault(line); !why.empty()) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      for (char& c : text)
        if (!std::isprint(static_cast<unsigned char>(c)) && c != '\t') c = '?';
      if (w != "volume" && w != "surface" && w != "library" && w[0] != '#')
        std::printf(" ## ERROR: VARDOA_READSOURCE: UNKNOWN SOURCE TYPE : %s \n", w.c_str());
      std::printf("  ## ERROR: VARDOA_READSOURCE: %s LINE %d: %s : %s \n", file, at, why.c_str(), text.c_str());
      faulty = true;
      return;
    }
    if (w == "volume" || w == "surface" || w == "boundarylayer" || w == "library") {
      ++count;
      KeywordSpan k[kSourceKeywords];
      vardoa_splitkw(line, k);
      if (w != "boundarylayer" && k[kwSurface].start >= 0) {
        const Value v = value_of(line, k[kwSurface]);
        const int n = vardoa_parsenlist(v.text, v.limit);
        if (n > room) {
          std::string text(line);
          if (!text.empty() && text.back() == '\n') text.pop_back();
          std::printf("  ## ERROR: VARDOA_READSOURCE: %s LINE %d: %d REFERENCES, MORE THAN A FILE OF %lld BYTES "
                      "CAN HOLD : %s \n",
                      file, at, n, (long long)st.st_size, text.c_str());
          refused = true;
        }
      }
    }
  });
  if (faulty) {
    std::printf("  ## ERROR: VARDOA_READSOURCE: THE SOURCE FILE %s IS NOT TAKEN: NO SIZE OF IT IS USED, NOTHING IS "
                "DONE \n",
                file);
    refused = true;
  }
  if (refused) {
    std::fclose(f);
    std::fflush(stdout);
    vardoa_ioerror_();
  }
  std::printf("  %d source(s) defined \n", count);
  if (mesh->freesources) mesh->freesources(mesh);
  auto* table = new SourceTable(std::size_t(count));
  mesh->sources = table;
  mesh->nsrc = count;
  mesh->freesources = release_table;
  // Second pass: fill the records in line order; boundary-layer lines keep the last records empty.
  std::rewind(f);
  std::size_t at = 0;
  lineno = 1;
  each_line(f, [&](const std::string& line) {
    const int here = lineno;
    if (!line.empty() && line.back() == '\n') ++lineno;
    const std::string w = first_word(line.c_str());
    if (at >= table->size()) return;
    SizeSource* s = &(*table)[at];
    if (w == "surface") {
      vardoa_parsesurface(line, s);
    } else if (w == "volume") {
      vardoa_parsevolume(line, s);
    } else if (w == "library") {
      vardoa_parselibrary(line, s);
      s->line = here;
      s->libname = library_path(s->libname, file, here);
      if (s->libname.empty()) s->active = 0;
    } else {
      return;
    }
    ++at;
  });
  std::fclose(f);
  std::fflush(stdout);
}

void vardoa_loadsourcelibs(const char* file, msh* mesh) {
  if (!mesh || mesh->nsrc <= 0) return;
  SizeSource* table = vardoa_sources(mesh);
  if (!table) return;
  bool unusable = false;
  for (int i = 0; i < mesh->nsrc; ++i) {
    SizeSource& s = table[i];
    if (s.type != kSourceLibMetric && s.type != kSourceLibDistance) continue;
    std::fflush(stdout);
    if (vardoa_sourcelib(s)) continue;
    std::fflush(stderr);
    std::printf("  ## ERROR: VARDOA_READSOURCE: %s LINE %d: ITS LIBRARY IS NOT LOADED, THE RUN WOULD GO WITHOUT ITS "
                "SIZES \n",
                file ? file : "", s.line);
    unusable = true;
  }
  if (unusable) {
    std::fflush(stdout);
    vardoa_ioerror_();
  }
}
