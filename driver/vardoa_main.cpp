// The program entry: capability queries, integer-size check, the return point, the choice of the
// road and the end of every run with its message and exit status.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "cad/vardoa_cad.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_io.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "driver/vardoa_parallel.hpp"
#include "parallel/dzp.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"

namespace {

// Flush-to-zero (bit 15) and denormals-are-zero (bit 6), the other bits kept.
void set_fp_modes() {
#if defined(__SSE__) || defined(__x86_64__)
  _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

// The message lines of a fatal code, one printed line each; the code's own message has the cause
// code_message, the other rows are the closing lines of the causes a code is also raised for.
struct FatalText {
  int code;
  const char* lines[2];
  FatalCause cause = FatalCause::code_message;
};

constexpr FatalText kFatal[] = {
    {2, {"\n  ## FATAL ERROR: VARDOA: MEMORY EXCEPTION => RESIZE BUFFER ", "    RE-COMPILATION NEEDED "}},
    {5,
     {"\n  ## FATAL ERROR: VARDOA: NOT ENOUGH MEMORY OR ALLOCATION FAILURE EXCEPTIONS ",
      "  USE -imem OR -gmem OPTION TO INCREASE INITIAL MEMORY "}},
    {7,
     {"\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES ",
      "    TRIANGLE REFERENCES MUST BE >= 1 "}},
    {8, {"\n  ## FATAL ERROR: VARDOA: INITIAL OR CURRENT MESH HAS AN INCONSISTANT TOPOLOGY ", nullptr}},
    {9, {"\n  ## FATAL ERROR: VARDOA: INTERNAL FACES ARE IN THE INPUT MESH ", "    NOT CURRENTLY HANDLE IN VARDO.A"}},
    {10,
     {"\n  ## FATAL ERROR: VARDOA: MULTI-CONNECTED EDGES IN THE INPUT MESH ",
      "    NOT CURRENTLY HANDLE IN VARDO.A"}},
    {11, {"\n  ## FATAL ERROR: VARDOA: INVALID METRIC FILE ", nullptr}},
    {12, {"\n  ## FATAL ERROR: VARDOA: AUTOINTERSECTION DETECTED IN INPUT MESH", nullptr}},
    {13, {"\n  ## FATAL ERROR: VARDOA: INTERNAL ERROR ", nullptr}},
    {14,
     {"\n  ## FATAL ERROR: VARDOA: A MANDATORY INPUT FILE IS NOT FOUND ",
      "                            OR CONTAINS INVALID DATA "}},
    {15, {"\n  ## FATAL ERROR: VARDOA: INVALID USAGE OF VARDOA, SEE HELP ", nullptr}},
    {16, {"\n  ## FATAL ERROR: VARDOA IS NOT COMPILED CORRECTLY ", nullptr}},
    {14,
     {"\n  ## FATAL ERROR: VARDOA: AN OUTPUT FILE COULD NOT BE WRITTEN ",
      "                            NO INPUT FILE IS AT FAULT "},
     FatalCause::output_not_written},
    {7,
     {"\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES ",
      "    TRIANGLE REFERENCES MUST BE >= 1 AND NOT ABOVE THE LARGEST REFERENCE TAKEN "},
     FatalCause::reference_too_large},
    {14,
     {"\n  ## FATAL ERROR: VARDOA: A FILE THE RUN WROTE FOR ITSELF COULD NOT BE READ BACK ",
      "                            NO INPUT FILE IS AT FAULT "},
     FatalCause::own_file_unread},
};

// The row of (code, cause); a cause its code is not raised for falls back to the code's message.
const FatalText* fatal_text(int code, FatalCause cause) {
  const FatalText* own = nullptr;
  for (const FatalText& t : kFatal) {
    if (t.code != code) continue;
    if (t.cause == cause) return &t;
    if (t.cause == FatalCause::code_message) own = &t;
  }
  return own;
}

}  // namespace

void vardoa_embedoptions(int argc, char** argv) {
  if (argc < 2) return;
  if (std::strcmp(argv[1], "-has-egadslite") == 0) {
    std::printf("%s\n", vardoa_CheckEgadsLib() ? "Yes" : "No");
  } else if (std::strcmp(argv[1], "-has-egads") == 0) {
    std::printf("No\n");
  } else {
    return;
  }
  std::fflush(stdout);
  std::exit(0);
}

void vardoa_checkcompil() {
  char kind[1] = {' '};
  am_chkkindint_(kind, 1);
  if (kind[0] == '4') return;
  std::fprintf(stderr, "\n\n  ## FATAL ERROR: VARDO.A: INCONSISTANT INTEGER SIZE \n");
  std::fprintf(stderr, "  KERNEL INTEGER SIZE %c  DRIVER INTEGER SIZE %d \n", kind[0], int(sizeof(int)));
  std::fprintf(stderr, "  VARDO.A ABORTED => YOU SHOULD RE-COMPILE WITH RIGHT OPTIONS i4/i8 \n");
  vardoa_exit(16);
}

bool vardoa_isfatal(int code) {
  const unsigned c = unsigned(code < 0 ? -code : code);
  return c == 2 || c == 5 || (c >= 7 && c <= 16);
}

int vardoa_fatalend(int code, FatalCause cause) {
  const int c = code < 0 ? -code : code;
  if (const FatalText* t = fatal_text(c, cause))
    for (const char* line : t->lines)
      if (line) std::printf("%s\n", line);
  std::printf("\n  Thank you for using vardo.a \n\n");
  std::fflush(stdout);
  return c;
}

std::string vardoa_fatalwords(int code, FatalCause cause) {
  const FatalText* t = fatal_text(code < 0 ? -code : code, cause);
  std::string words;
  if (!t) return words;
  for (const char* line : t->lines) {
    if (!line) continue;
    std::string_view l(line);
    for (const std::string_view lead : {std::string_view("## FATAL ERROR: "), std::string_view("VARDOA: ")})
      if (const std::size_t at = l.find(lead); at != std::string_view::npos) l.remove_prefix(at + lead.size());
    while (!l.empty() && std::isspace(static_cast<unsigned char>(l.front()))) l.remove_prefix(1);
    while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back()))) l.remove_suffix(1);
    if (l.empty()) continue;
    if (!words.empty()) words += ", ";
    words += l;
  }
  return words;
}

void vardoa_normalend(int rank, ChronoRecord& timer) {
  if (rank != 0) return;
  std::printf("\n  Total cpu time for remeshing ");
  chrono(2, &timer);
  printChrono(&timer);
  std::printf("\n  Thank you for using vardo.a \n\n");
  std::fflush(stdout);
}

int vardoa_guarded(const std::function<void()>& road, FatalCause* cause) {
  if (cause) *cause = FatalCause::code_message;
  try {
    road();
  } catch (const FatalExit& e) {
    if (cause) *cause = e.cause;
    return e.code;
  } catch (const std::bad_alloc&) {
    return 5;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n  ## ERROR: VARDO.A: %s \n", e.what());
    return 13;
  } catch (...) {
    // Whatever else a library or a plug-in throws ends the run as an internal error, never as an
    // unhandled exception.
    std::fflush(stdout);
    std::fprintf(stderr, "\n  ## ERROR: VARDO.A: UNKNOWN EXCEPTION \n");
    return 13;
  }
  return 0;
}

int vardoa_main(int argc, char** argv) {
  set_fp_modes();
  // A file-size limit is met as a full disk: the write fails and the writer says which file, rather
  // than the signal ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  am_register_face_rings();
  vardoa_embedoptions(argc, argv);
  const int rank = dzp_mpiinit(&argc, &argv);

  ChronoRecord timer;
  initTime(&timer);
  chrono(0, &timer);
  chrono(1, &timer);

  // Empty until the parser fills it (the parser sets the defaults itself).
  Parser record{};
  int stdout_bak = -1, stderr_bak = -1;
  FatalCause cause = FatalCause::code_message;
  const int code = vardoa_guarded([&] {
    vardoa_checkcompil();
    int unknown = -1;
    vardoa_Parser(argc, argv, &record, nullptr, &unknown);
    vardoa_guardinputs(record);
    vardoa_refuselogoverinput(record.logfile);
    vardoa_catchsignals(record.signal);
    vardoa_setlogfile(record.logfile, &stdout_bak, &stderr_bak);
    if (rank == 0) {
      vardoa_welcome();
      vardoa_commandLine(argc, argv);
      vardoa_errorParser(&record);
      vardoa_warnOptionPairs(record);
    }
    vardoa_refuseUnknownOption(argv, unknown);
    const bool serial = record.parallel == 0 && (record.nproc <= 1 || record.npart <= 1);
    const bool split = record.testMode == 0 && !serial && dzp_nbrmpi() <= 1;
    // (before the road's copy exists, which the road frees)
    if (split) vardoa_refusesplitoptions(record, argc, argv);
    // The split's result named from the input's (no "-out") is the run's own pair: a link, a pipe,
    // an input under one of its names is refused before any work, as on the serial road.
    if (split && vardoa_outputmade(record)) {
      const std::string base = gmf_mesh_base(record.out ? record.out : "");
      const msh none;
      vardoa_checkownfiles(none, record.in, false, {base + ".meshb", base + ".solb"});
    }
    // Each road receives a complete copy of the record and frees it.
    Parser road{};
    vardoa_CloneParser(&road, &record);
    if (record.testMode != 0) {
      vardoa_module(road);
    } else if (serial) {
      vardoa_run(road);
    } else if (split) {
      vardoa_runpara(road);
    } else {
      vardoa_FreeParser(&road);
      dzp_mpirun(argc, argv);
      vardoa_internalexit_();
    }
  }, &cause);

  int status = 0;
  if (vardoa_isfatal(code)) {
    status = vardoa_fatalend(code, cause);
  } else {
    vardoa_normalend(rank, timer);
  }
  vardoa_restoreIO(record.logfile, stdout_bak, stderr_bak);
  if (status == 0) dzp_mpiend();
  vardoa_FreeParser(&record);
  return status;
}
