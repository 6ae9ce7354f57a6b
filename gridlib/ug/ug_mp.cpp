// Barriers between the processes of one job through small state files in a shared directory
// ".UG_MP_<job>": each process writes only its own files and polls for those of its peers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_reset.hpp"

namespace {

struct MpState {
  int mode = 0;
  int iproc = 0;
  int nproc = 1;
  int isync = 0;  // barriers passed; kept across set-up and clean-up
  std::vector<int> status;
  char dir[UG_PATH_SIZE] = "";
};
MpState mp;

std::string state_file(const char* word, int p, int s) {
  char name[96];
  std::snprintf(name, sizeof name, "UG_MP_%s_%i_%i", word, p, s);
  char path[UG_PATH_SIZE];
  ug_mp_get_tmp_file_name(name, path);
  return path;
}

bool exists(const std::string& path) { return ug_check_file(path.c_str(), 0) == 0; }

// Writes one int into a state file: 0, or 431 (open) or 432 (write) printed.
int write_state(const char* word, int p, int s, int value) {
  std::string path = state_file(word, p, s);
  FILE* f = ug_fopen(path.c_str(), "w");
  if (!f) {
    ug_error_message("*** ERROR 431 : error opening mode-state file ***");
    ug_file_error(path.c_str(), errno);
    return 431;
  }
  ug_set_byte_order(ug_get_byte_order());
  bool ok = ug_fwrite(&value, 4, 1, f) == 1;
  if (ug_fclose(f) != 0) ok = false;
  if (!ok) {
    ug_error_message("*** ERROR 432 : error writing mode-state file ***");
    ug_file_error(path.c_str(), errno);
    return 432;
  }
  return 0;
}

int fatal(int err, int number, const char* text) {
  if (!err) return 0;
  char line[160];
  std::snprintf(line, sizeof line, "*** ERROR %i : %s ***", number, text);
  ug_error_message(line);
  return number;
}

// The state files of process p; with keep_last, its done file of the last barrier stays: process 0
// may not have looked for it yet when this process has passed that barrier and cleans up, and a
// missing file would read as a process gone (process 0's clean-up removes it with the folder).
void remove_own(int p, bool keep_last = false) {
  ug_remove_file(state_file("active", p, 0).c_str());
  ug_remove_file(state_file("active", p, 1).c_str());
  for (int s = 0; s <= mp.isync; ++s) {
    if (!keep_last || s < mp.isync) ug_remove_file(state_file("done", p, s).c_str());
    ug_remove_file(state_file("wait", p, s).c_str());
  }
}

// One barrier: 0, -1 when process 0 has ended the job, or an error number.
int barrier(long long allowed_missing) {
  ++mp.isync;
  if (int err = write_state("wait", mp.iproc, mp.isync, mp.isync))
    return fatal(err, 405, "fatal error writing wait-state file");
  std::vector<int> peers;
  if (mp.iproc == 0)
    for (int p = 1; p < mp.nproc; ++p) peers.push_back(p);
  else
    peers.push_back(0);
  for (int& s : mp.status) s = 0;
  mp.status[std::size_t(mp.iproc)] = 1;
  const std::string ended = state_file("active", 0, 0);
  for (int pass = 0; pass < 2; ++pass) {
    const char* word = pass == 0 ? "wait" : "done";
    std::size_t seen = 0;
    long long sweeps = 0;
    for (int p : peers) mp.status[std::size_t(p)] = 0;
    while (seen < peers.size()) {
      for (int p : peers) {
        if (mp.status[std::size_t(p)]) continue;
        // a peer seen at this barrier counts even when process 0 has ended the job since: its end
        // after the last barrier does not undo that barrier
        if (exists(state_file(word, p, mp.isync))) {
          mp.status[std::size_t(p)] = 1;
          ++seen;
          continue;
        }
        // process 0 writes its file of this barrier before it ends the job: one that has ended
        // between the look above and this one has passed the barrier
        if (p == 0 && exists(ended)) {
          if (!exists(state_file(word, p, mp.isync))) return -1;
          mp.status[std::size_t(p)] = 1;
          ++seen;
          continue;
        }
        if (ug_check_file(state_file("active", p, 1).c_str(), 100) != 0) {
          // a peer that passed this barrier and cleaned up since the look above left its file of
          // this barrier
          if (exists(state_file(word, p, mp.isync))) {
            mp.status[std::size_t(p)] = 1;
            ++seen;
            continue;
          }
          if (pass == 1) return fatal(1, 428, "fatal error reading another process active-state file");
          if (sweeps >= allowed_missing) return fatal(1, 426, "fatal error reading another process active-state file");
        }
      }
      ++sweeps;
    }
    if (pass == 0) {
      if (int err = write_state("done", mp.iproc, mp.isync, mp.isync))
        return fatal(err, 427, "fatal error writing done-state file");
      mp.status[std::size_t(mp.iproc)] = 0;
    }
  }
  return 0;
}

}  // namespace

void ug_mp_get_tmp_file_name(const char* name, char* path) {
  std::string p = name && *name ? std::string(mp.dir) + "/" + name : std::string(mp.dir);
  if (p.size() >= std::size_t(UG_PATH_SIZE)) p.resize(std::size_t(UG_PATH_SIZE) - 1);
  std::memcpy(path, p.c_str(), p.size() + 1);
}

int ug_mp_setup(int iproc, int nproc, int job) {
  mp.mode = 0;
  mp.iproc = 0;
  mp.nproc = 1;
  if (iproc < 0 || iproc >= nproc) {
    ug_error_message("*** ERROR 402 : invalid processor number ***");
    return 402;
  }
  if (nproc < 2) {
    ug_error_message("*** ERROR 403 : invalid number of processors ***");
    return 403;
  }
  std::snprintf(mp.dir, sizeof mp.dir, ".UG_MP_%i", job);
  if (ug_check_file_isdir(mp.dir) != 0 && ug_mkdir(mp.dir, 0700) != 0) {
    ug_error_message("*** ERROR 430 : unable to find or create UG_MP TMP directory ***");
    ug_file_error(mp.dir, errno);
    return 430;
  }
  mp.mode = 1;
  mp.iproc = iproc;
  mp.nproc = nproc;
  try {
    mp.status.assign(std::size_t(nproc), 0);
  } catch (const std::exception&) {
    ug_error_message("*** ERROR 100403 : unable to allocate space for processor status list ***");
    return 100403;
  }
  if (int err = write_state("active", iproc, 1, 1)) return fatal(err, 404, "fatal error writing active-state file");
  return 0;
}

int ug_mp(const char* command) {
  if (std::strcmp(command, "iproc") == 0) return mp.iproc;
  if (std::strcmp(command, "nproc") == 0) return mp.mode ? mp.nproc : 0;
  if (!mp.mode) return 0;
  if (std::strcmp(command, "wait") == 0) return barrier(0);
  if (std::strcmp(command, "wait+") == 0) return barrier(1000000);
  if (std::strcmp(command, "end") == 0) {
    if (mp.iproc != 0) return 0;
    if (int err = write_state("active", 0, 0, 0)) return fatal(err, 429, "fatal error writing done-state file");
    for (;;) {
      bool any = false;
      for (int p = 1; p < mp.nproc && !any; ++p) any = exists(state_file("active", p, 1));
      if (!any) return 0;
    }
  }
  bool all = std::strcmp(command, "cleanup_all") == 0;
  if (all || std::strcmp(command, "cleanup") == 0) {
    if (all || mp.iproc == 0) {
      for (int p = 0; p < mp.nproc; ++p) remove_own(p);
      ug_remove_dir_all(mp.dir);
      ug_mp_reset();
    } else {
      remove_own(mp.iproc, true);
    }
  }
  return 0;
}

void ug_mp_reset() {
  int isync = mp.isync;
  mp = MpState{};
  mp.isync = isync;
}
