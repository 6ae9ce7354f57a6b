// Finds the executable of another installed version of the running program ("v" or "-v" and a
// version directory). The library never replaces its host: the found executable and the kept
// arguments come back as a new argument vector for the program's own main to run.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_argv.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

bool is_file(const std::string& path) { return ug_check_file_isreg(path.c_str()) == 0; }

}  // namespace

int ug_rerun(int message_flag, int argc, char* const argv[], char*** new_argv) {
  *new_argv = nullptr;
  const char* version = nullptr;
  std::vector<const char*> kept;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "v") == 0 || std::strcmp(argv[i], "-v") == 0) {
      if (i + 1 >= argc) {
        ug_error_message("*** ERROR 416 : command line argument v or -v require a version directory path name ***");
        return 416;
      }
      version = argv[++i];
    } else {
      kept.push_back(argv[i]);
    }
  }
  if (!version) return 0;

  // the current executable
  char dir[UG_PATH_SIZE], name[UG_PATH_SIZE], suffix[UG_PATH_SIZE];
  if (ug_splitpath(argv[0], nullptr, dir, name, suffix) == 435) return 435;
  std::string directory = dir[0] ? dir : ug_get_cwd();
  std::string base = std::string(name) + suffix;
  if (!is_file(directory + "/" + base)) {
    char found[UG_PATH_SIZE];
    const char* path_list = ug_getenv("PATH");
    int rc = ug_find_file_in_path_list(base.c_str(), path_list, found);
    if (rc != 0 && suffix[0] == '\0') rc = ug_find_file_in_path_list((base + ".exe").c_str(), path_list, found);
    if (rc != 0) {
      ug_error_message("*** ERROR 417 : unable to find current executable ***");
      return 417;
    }
    if (ug_splitpath(found, nullptr, dir, name, suffix) == 435) return 435;
    directory = dir;
  }
  std::string exe_name = name;
  std::string exe_suffix = suffix[0] ? suffix : ".exe";

  // the candidate directories, in order
  std::vector<std::string> candidates;
  std::string v(version);
  candidates.push_back(v);
  candidates.push_back(v + "/bin");
  if (directory.find('/') == std::string::npos) {
    ug_error_message("*** ERROR 418 : current executable directory path does not follow standard naming ***");
    return 418;
  }
  char* items = nullptr;
  int count = 0;
  int err = ug_get_items_from_list(directory.c_str(), '/', &items, &count);
  if (err) {
    char line[120];
    std::snprintf(line, sizeof line, "*** ERROR %i: error parsing current executable directory path ***", err);
    ug_error_message(line);
    return err;
  }
  if (count > 0) {
    auto item = [&](int k) { return std::string(items + std::size_t(k) * std::size_t(UG_PARAM_TEXT_SIZE)); };
    int keep = count - 1;
    if (item(count - 1) == "bin") --keep;
    std::string parent;
    for (int k = 0; k < keep; ++k) parent += "/" + item(k);
    candidates.push_back(parent + "/" + v);
    candidates.push_back(parent + "/" + v + "/bin");
  }
  ug_free(items);
  if (const char* home = ug_get_home_dir()) {
    candidates.push_back(std::string(home) + "/" + v);
    candidates.push_back(std::string(home) + "/" + v + "/bin");
  }

  std::string report, found;
  for (const std::string& c : candidates) {
    report += "         : " + c + "\n";
    for (const std::string& tried : {c + "/" + exe_name, c + "/" + exe_name + exe_suffix})
      if (found.empty() && is_file(tried)) found = tried;
    if (!found.empty()) break;
  }
  if (found.empty()) {
    ug_error_message("UG RERUN : unable to find executable in any of the following directories");
    // the report text, one directory a line
    std::size_t at = 0;
    while (at < report.size()) {
      std::size_t end = report.find('\n', at);
      ug_error_message(report.substr(at, end - at).c_str());
      at = end + 1;
    }
    ug_error_message("*** ERROR 419 : unable to find new executbale ***");
    return 419;
  }

  int n = 0;
  char** out = nullptr;
  err = ug_start_argv(found.c_str(), &n, &out);
  for (std::size_t k = 0; !err && k < kept.size(); ++k) err = ug_add_char_arg(kept[k], &n, &out);
  if (err) {
    ug_free_argv(out);
    ug_error_message("*** ERROR 100411 : unable to allocate space for new argument vector ***");
    return 100411;
  }
  if (message_flag) {
    std::string line = "UG RERUN :";
    for (int k = 0; k < n; ++k) line += std::string(" ") + out[k];
    ug_message(line.c_str());
  }
  *new_argv = out;
  return 0;
}
