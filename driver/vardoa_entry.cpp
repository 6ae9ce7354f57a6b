#include "driver/vardoa_entry.hpp"

#include <cstdio>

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

void vardoa_copycommandLine(int count, char** words, std::string& out) {
  out.clear();
  for (int i = 0; i < count; ++i) out += words[i];
}
