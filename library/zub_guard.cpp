#include "library/zub_local.hpp"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_io.hpp"
#include "driver/vardoa_parser.hpp"
#include "meshio/run_files.hpp"
#include "support/fatal.hpp"

namespace {

// The caller's floating-point control word, restored on every way out of a call.
struct FpModes {
#if defined(__SSE__) || defined(__x86_64__)
  unsigned saved = _mm_getcsr();
  // Flush-to-zero and denormals-are-zero, as the program runs.
  FpModes() { _mm_setcsr(saved | 0x8040u); }
  ~FpModes() { _mm_setcsr(saved); }
#endif
};

// One library call under the return point; `fatal` prints the lines of a fatal end.
int guarded(const std::function<int()>& body, int normal, const std::function<void(int, FatalCause)>& fatal) {
  FpModes modes;
  int result = normal;
  FatalCause cause = FatalCause::code_message;
  const int code = vardoa_guarded([&] { result = body(); }, &cause);
  std::fflush(stdout);
  if (code == 0) return result;
  if (!vardoa_isfatal(code)) return normal;
  const int c = code < 0 ? -code : code;
  fatal(c, cause);
  return c;
}

}  // namespace

int zub_guarded(const std::function<int()>& body, int normal, void (*fatal)(int)) {
  return guarded(body, normal, [fatal](int c, FatalCause cause) {
    if (fatal)
      fatal(c);
    else
      vardoa_fatalend(c, cause);
  });
}

int zub_guarded(const std::function<int()>& body, int normal, void (*fatal)(int, FatalCause)) {
  return guarded(body, normal, [fatal](int c, FatalCause cause) {
    if (fatal)
      fatal(c, cause);
    else
      vardoa_fatalend(c, cause);
  });
}

int zub_handlecode(int code) { return code == 5 ? 2 : code; }

void zub_logfatal(int code, FatalCause cause) {
  // The lines above it say what was at fault; this one the cause the code was raised for.
  const std::string words = vardoa_fatalwords(code, cause);
  if (words.empty())
    std::printf("\n  ## ERROR: ZUB API: THE CALL STOPPED WITH CODE %d \n", zub_handlecode(code));
  else
    std::printf("\n  ## ERROR: ZUB API: THE CALL STOPPED WITH CODE %d: %s \n", zub_handlecode(code), words.c_str());
  std::fflush(stdout);
}

bool zub_parse(std::optional<ParserRecord>& rec, const char* options, const char* call,
               std::initializer_list<const char*> files) {
  try {
    rec.emplace(options, call, files);
    return true;
  } catch (const FatalExit& e) {
    // a parse that ends as a run ends normally leaves no record to run the call on
    if (e.code != 15 && e.code != -15 && vardoa_isfatal(e.code)) throw;
    rec.reset();
  }
  std::printf("\n  ## ERROR: ZUB API: THE OPTION STRING IS REFUSED, THE CALL CHANGES NOTHING \n");
  std::fflush(stdout);
  return false;
}

ParserRecord::ParserRecord(const char* text, const char* call, std::initializer_list<const char*> files) {
  // The string parser starts from the defaults itself. A string refused ends the parse by the
  // run's return point: what it had taken is freed here, the record not being made.
  try {
    if (text && call)
      vardoa_ParseString(&p, text, call, files);
    else if (text)
      vardoa_ParseString(&p, text);
    else
      vardoa_IniParser(&p);
  } catch (...) {
    vardoa_FreeParser(&p);
    throw;
  }
}

ParserRecord::~ParserRecord() { vardoa_FreeParser(&p); }

bool zub_launchwords(int n, char** words, Parser& o) {
  int unknown = -1;
  vardoa_ParserOfLaunch(n, words, &o, &unknown);
  vardoa_errorParser(&o);
  vardoa_refuseUnknownOption(words, unknown);
  return o.in != nullptr;
}

std::string zub_logreadfile(const char* logfile, int n, char** words, std::initializer_list<const char*> fixed) {
  if (!logfile || !*logfile) return {};
  auto same = [&](const std::string& name) { return run_files_same_file(name, logfile); };
  for (const char* name : fixed)
    if (same(name)) return name;
  std::string base;
  for (int i = 1; i + 1 < n; ++i) {
    if (!words[i + 1] || !vardoa_optionReadsFile(words[i])) continue;
    const std::string w = words[i + 1];
    for (const std::string& name : vardoa_readnames(w, vardoa_readsbeside(words[i])))
      if (same(name)) return name;
    if (std::strcmp(words[i], "-in") == 0 && base.empty()) base = vardoa_inputBase(w.c_str());
  }
  for (const std::string& side : vardoa_sidefiles(base))
    if (same(side)) return side;
  return {};
}

RunInputs::RunInputs(const Parser& p) { vardoa_guardinputs(p); }

RunInputs::~RunInputs() {
  run_files_keep_existing(false);
  run_files_clear_inputs();
}

std::recursive_mutex& zub_runlock() {
  static std::recursive_mutex lock;
  return lock;
}

LogRedirect::LogRedirect(const char* n) : name(n) {
  if (name) vardoa_setlogfile(name, &out, &err);
}

LogRedirect::~LogRedirect() {
  if (name) vardoa_restoreIO(name, out, err);
}
