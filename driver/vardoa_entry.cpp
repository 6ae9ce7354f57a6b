#include "driver/vardoa_entry.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/vardoa_optrec.hpp"

void vardoa_welcome() {
  const char* stars = "**************************************************";
  std::printf("%s\n", stars);
  for (int i = 0; i < 3; ++i) std::printf("  \n");
  std::printf("                    Z  U  B                           \n");
  std::printf("       Anisotropic mesh adaptation for simulation      \n");
  for (int i = 0; i < 2; ++i) std::printf("  \n");
  std::printf("               V  A  R  D  O . A          \n");
  std::printf("               V  O  L  U  M  E           \n");
  std::printf("               S  U  R  F  A  C  E        \n");
  std::printf("  \n");
  std::printf("            2-D Anisotropic Remeshing     \n");
  std::printf("                      \n");
  for (int i = 0; i < 3; ++i) std::printf("  \n");
  std::printf("               Version 1.1   2012-        \n");
  std::printf("               Version compiled %s at %s\n\n\n", __DATE__, __TIME__);
  std::printf("\n*** THIS VERSION IS FOR RESEARCH PURPOSE ONLY *** \n");
  std::printf("                                          \n");
  std::printf(" \n");
  std::printf("%s\n", stars);
}

void vardoa_commandLine(int argc, char** argv) {
  std::printf("\n  Command line: ");
  for (int i = 0; i < argc; ++i) std::printf(" %s ", argv[i]);
  std::printf("\n\n");
}

void vardoa_addOption(const char* lead, const char* option, const std::string& example) {
  if (lead)
    std::printf("%s: ADD %s, FOR EXAMPLE: vardo.a %s \n", lead, option, example.c_str());
  else
    std::printf("  ## ADD %s, FOR EXAMPLE: vardo.a %s \n", option, example.c_str());
}

void vardoa_warnOptionPairs(const Parser& P) {
  const std::string in = std::string("-in ") + (P.in ? P.in : "mesh");
  const bool layers = P.bl == 1 || P.blInitialSpacing > 0.0 || P.blGrowFactor > 0.0 || P.blMaxLayer > 0;
  // the layer data file is the layer library's: vardo.a takes its layer settings from the command
  // line alone, and says so rather than run as if the file had been read
  if (P.blData[0] != '\0')
    std::printf("  ## WARNING: VARDOA: -bl-data %s IS NOT READ BY vardo.a: THE LAYER DATA FILE IS READ BY THE LAYER "
                "LIBRARY'S RUN vardoa_launchvrent (vardoa.h); vardo.a TAKES THE LAYERS FROM ITS -bl-* OPTIONS \n",
                P.blData);
  const bool walls = P.blSurfIdsCount > 0 || P.blLineIdsCount > 0;
  struct stat st{};
  if (P.blData[0] == '\0' && (layers || walls) && ::lstat("DEFAULT.vrent", &st) == 0)
    std::printf("  ## WARNING: VARDOA: DEFAULT.vrent OF THE WORKING DIRECTORY IS NOT READ BY vardo.a: THE LAYER DATA "
                "FILE IS READ BY THE LAYER LIBRARY'S RUN vardoa_launchvrent (vardoa.h); vardo.a TAKES THE LAYERS FROM "
                "ITS -bl-* OPTIONS \n");
  if (layers && !walls && P.blPrepro <= 0)
    vardoa_addOption("  ## WARNING: VARDOA: THE BOUNDARY-LAYER OPTIONS NAME NO WALL, NO LAYER IS MADE",
                     "-bl-surf-ids 1,2-4",
                     in + " -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 -bl-max-layer 3");
  if (P.npart > 1 && P.parallel == 0 && P.nproc <= 1)
    vardoa_addOption("  ## WARNING: VARDOA: -npart WITHOUT -parallel OR -nproc: THE RUN IS SERIAL", "-parallel",
                     in + " -hmax 0.1 -parallel -npart 2 -nproc 2");
}

void vardoa_copycommandLine(int count, char** words, std::string& out) {
  out.clear();
  for (int i = 0; i < count; ++i) out += words[i];
}
