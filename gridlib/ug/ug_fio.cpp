// File access of the suite: file names and their format infixes, byte order, streams with the
// file-status monitor, and the temporary files behind named temporary data.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_regular.hpp"
#include "gridlib/ug/ug_reset.hpp"

namespace {

// Opens, reads, writes and closes the suite's streams around one shared record, fs. Infixes in a
// file name set the file byte order, and ug_fread and ug_fwrite then reverse items when it differs
// from the host's. Temporary data are found by name in a table whose streams stay open between a
// save and a get; the array routines build on save_data and get_data, which store counted chunks.
// Nothing locks fs, so the routines that use it must not run on several threads at once.
// ug_fio_reset closes the temporary files and turns the monitor off.
struct TmpEntry {
  std::string name;
  FILE* stream = nullptr;
  int status = -1;  // 1 open, -1 closed or free
};

struct FileState {
  // Both orders use 1234 for low byte first and 4321 for high byte first; 0 means not yet
  // determined.
  int host_order = 0;
  int file_order = 0;
  int monitor = 0;
  // Owned by the monitor: allocated when it is switched on and freed at the next switch.
  struct stat* status = nullptr;
  // The size last printed by ug_fwrite, kept so that an unchanged size is not printed again.
  long long last_size = -1;
  std::unordered_map<FILE*, std::string> names;  // what each open stream was opened as
  bool have_table = false;
  std::vector<TmpEntry> table;
  char tmp_dir[UG_PATH_SIZE] = "";
  // 0 means the environment decides, 1 a directory that already existed, 2 one created here, which
  // ug_free_tmp_files removes again.
  int tmp_dir_flag = 0;
  char pid_suffix[32] = "";
};
FileState fs;

// One monitor line: the routine's name padded to 25 characters, ": " and the text.
void monitor_line(const char* routine, const char* format, ...) {
  if (!fs.monitor) return;
  char text[2 * UG_PATH_SIZE + 200];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char line[sizeof text + 40];
  std::snprintf(line, sizeof line, "%-25s: %s", routine, text);
  ug_message(line);
}

int stream_id(FILE* stream) { return stream ? fileno(stream) : -1; }

bool too_long(const char* text) { return std::strlen(text) >= std::size_t(UG_PATH_SIZE); }

// A null output is skipped, which lets callers ask for only some of the parts. Otherwise the
// buffer must hold the text and its terminator, as no size is checked.
void copy_out(char* out, const std::string& text) {
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
}

bool is_dir(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool is_reg(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The last "." part of a name (dot included), cut from it; none when the only "." is the first
// character.
std::string cut_suffix(std::string& name) {
  // "a.b.c" becomes "a.b" with suffix ".c", while ".profile" is left whole.
  std::size_t k = name.rfind('.');
  if (k == std::string::npos || k == 0) return {};
  std::string suffix = name.substr(k);
  name.erase(k);
  return suffix;
}

// Path too long: the error line, then the path's start.
int path_refused(const char* path) {
  ug_error_message("*** ERROR 435 : path name longer than 1023 characters ***");
  char line[200];
  std::snprintf(line, sizeof line, "*** file %.60s... : %s ***", path, std::strerror(ENAMETOOLONG));
  ug_error_message(line);
  return 435;
}

void find_host_order() {
  if (fs.host_order) return;
  // The answer is cached, so the probe is written once at most when it succeeds. It uses plain
  // fwrite and fread, because the suite's own would reverse bytes by an order not yet known.
  FILE* probe = ug_tmpfile(0);
  if (probe) {
    int value = 15;
    unsigned char first = 0;
    bool ok = std::fwrite(&value, 4, 1, probe) == 1;
    std::rewind(probe);
    ok = ok && std::fread(&first, 1, 1, probe) == 1;
    std::fclose(probe);
    if (ok) {
      // The int 15 has its only nonzero byte at the low end, so reading 15 first means the low
      // byte is stored first.
      fs.host_order = first == 15 ? 1234 : 4321;
      return;
    }
  }
  // no probe file: the representation of an int in memory tells the same
  const int one = 1;
  unsigned char low = 0;
  std::memcpy(&low, &one, 1);
  fs.host_order = low == 1 ? 1234 : 4321;
}

TmpEntry* entry_of_stream(FILE* stream) {
  if (!stream) return nullptr;
  // The pointer returned goes into the table and holds only until the table grows or is cleared.
  for (TmpEntry& e : fs.table)
    if (e.status == 1 && e.stream == stream) return &e;
  return nullptr;
}

int index_of_name(const char* name) {
  // Closed entries match too, because closing keeps the name; a later open under that name then
  // takes the same slot.
  for (std::size_t i = 0; i < fs.table.size(); ++i)
    if (fs.table[i].name == name) return int(i);
  return -1;
}

}  // namespace

// ---- names ----

int ug_splitpath(const char* path, char* drive, char* directory, char* name, char* suffix) {
  // All outputs are emptied first, so a refused path leaves empty texts. The path must therefore
  // not share a buffer with an output.
  copy_out(drive, "");
  copy_out(directory, "");
  copy_out(name, "");
  copy_out(suffix, "");
  if (too_long(path)) return path_refused(path);
  std::string p(path), dir, nm;
  std::size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    nm = p.substr(slash + 1);
    // "/a" keeps "/" as its directory, where cutting at the slash would leave nothing; "x/y.dat"
    // gives "x".
    dir = slash == 0 ? std::string("/") : p.substr(0, slash);
  } else {
    nm = p;
  }
  if (dir.empty() && (nm == "." || nm == "..")) {
    const char* cwd = ug_get_cwd();
    // A lone "." or ".." is a directory, not a name with a suffix, so it is turned into a path
    // from the current directory.
    dir = nm == "." ? std::string(cwd) : std::string(cwd) + "/..";
    nm.clear();
  }
  if (!nm.empty()) {
    // When the whole path is an existing directory it all goes to the directory part, and name and
    // suffix come out empty even if its last part holds a dot.
    std::string whole = dir.empty() ? nm : (dir == "/" ? "/" + nm : dir + "/" + nm);
    if (is_dir(whole)) {
      dir = whole;
      nm.clear();
    } else if (dir.empty() && is_reg(whole)) {
      // A bare name gets a directory only if the file exists; "." is then expanded to a full path
      // below. For a file not there yet the directory stays empty.
      dir.assign(1, '.');
    }
  }
  int err = 0;
  if (!dir.empty() && is_dir(dir)) {
    char full[UG_PATH_SIZE];
    if (ug_get_fullpath(dir.c_str(), full) == 0)
      dir = full;
    else
      err = 415;
  }
  // Checked again because the current directory or "/.." may have been added.
  if (dir.size() >= std::size_t(UG_PATH_SIZE)) return path_refused(dir.c_str());
  std::string sfx = cut_suffix(nm);
  copy_out(directory, dir);
  copy_out(name, nm);
  copy_out(suffix, sfx);
  return err;
}

void ug_splitname(char* name, char* suffix) {
  // Working on a copy lets the same buffer serve as input and as output.
  std::string nm(name);
  std::string sfx = cut_suffix(nm);
  copy_out(name, nm);
  copy_out(suffix, sfx);
}

void ug_splitdir(const char*, char* directory) { copy_out(directory, ""); }

int ug_file_info(const char* path, char* type_suffix, int* format, int* tmp_flag) {
  // Suffixes are peeled from the right. "mesh.tmp.b8.ugrid" gives type ".ugrid", then infix ".b8"
  // for code 4, then ".tmp" for the temporary flag. The flag is looked for only after a known
  // infix.
  char name[UG_PATH_SIZE], type[UG_PATH_SIZE], infix[UG_PATH_SIZE];
  int err = ug_splitpath(path, nullptr, nullptr, name, type);
  ug_splitname(name, infix);
  int code = std::strcmp(infix, ".b8") == 0    ? 4
             : std::strcmp(infix, ".lb8") == 0 ? -4
             : std::strcmp(infix, ".r8") == 0  ? 2
             : std::strcmp(infix, ".lr8") == 0 ? -2
                                                : 1;
  int tmp = 0;
  if (code != 1) {
    ug_splitname(name, infix);
    tmp = std::strcmp(infix, ".tmp") == 0 ? 1 : 0;
  }
  // Even a plain query such as ug_file_format changes the shared file order, so the file asked
  // about last decides how later reads and writes treat bytes.
  ug_set_byte_order(code);
  copy_out(type_suffix, type);
  if (format) *format = code < 0 ? -code : code;
  if (tmp_flag) *tmp_flag = tmp;
  // Only an overlong path is passed on; a directory that could not be expanded (415) does not
  // hinder the suffix tests.
  return err == 435 ? err : 0;
}

void ug_file_type(const char* path, char* type_suffix) { ug_file_info(path, type_suffix, nullptr, nullptr); }

int ug_file_format(const char* path) {
  int format = 1;
  ug_file_info(path, nullptr, &format, nullptr);
  return format;
}

int ug_file_mode(const char* path) {
  int tmp = 0;
  ug_file_info(path, nullptr, nullptr, &tmp);
  return tmp;
}

int ug_file_format_check(const char* path) {
  char name[UG_PATH_SIZE], infix[UG_PATH_SIZE];
  if (int err = ug_splitpath(path, nullptr, nullptr, name, nullptr); err == 435) return err;
  ug_splitname(name, infix);
  if (std::strcmp(infix, ".b8l") == 0 || std::strcmp(infix, ".lb8l") == 0) {
    char line[UG_PATH_SIZE + 80];
    std::snprintf(line, sizeof line, "*** ERROR 433 : %s file format not valid in 32-bit int mode ***", infix);
    ug_error_message(line);
    return 433;
  }
  return 0;
}

// ---- byte order ----

void ug_set_byte_order(int code) {
  // Only the sign counts, and 0 leaves the file order as it was.
  if (code < 0)
    fs.file_order = 1234;
  else if (code > 0)
    fs.file_order = 4321;
  find_host_order();
}

int ug_get_byte_order() {
  find_host_order();
  // Passing this result to ug_set_byte_order makes the file order equal the host's, which turns
  // reversal off; the temporary data routines rely on that.
  return fs.host_order == 1234 ? -1 : 1;
}

int ug_host_byte_order() { return fs.host_order; }

int ug_file_byte_order() { return fs.file_order; }

void ug_reverse_byte_order(void* items, std::size_t size, std::size_t count) {
  if (fs.host_order == fs.file_order || size < 2) return;
  // Each item is mirrored from both ends towards its middle, so bytes 1 2 3 4 become 4 3 2 1.
  // Doing it twice restores the item.
  unsigned char* p = static_cast<unsigned char*>(items);
  for (std::size_t i = 0; i < count; ++i, p += size)
    for (std::size_t a = 0, b = size - 1; a < b; ++a, --b) {
      unsigned char t = p[a];
      p[a] = p[b];
      p[b] = t;
    }
}

// ---- streams ----

FILE* ugfio::open_regular(const char* name, const char* mode, bool& refused) {
  // Touches none of the shared record, so the background compression threads can call it.
  refused = false;
  const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
  // Without O_NONBLOCK, opening a pipe for reading would wait for a writer before its type could
  // be tested.
  const int fd = ::open(name, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The open descriptor is tested, not the name, so the file checked is the very one that will be
  // read.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    close(fd);
    refused = true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // If fstat failed, st is still zero and flags becomes -1, so that failure also leaves through
  // the branch below with its errno.
  const int flags = S_ISREG(st.st_mode) ? fcntl(fd, F_GETFL) : -1;
  // The flag served only for the open and is cleared so that the stream reads in the ordinary
  // blocking way.
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int reason = errno;
    close(fd);
    errno = reason;
    return nullptr;
  }
  FILE* stream = fdopen(fd, mode);
  if (!stream) {
    const int reason = errno;
    close(fd);
    errno = reason;
  }
  return stream;
}

const char* ug_get_binary_file_mode(const char* mode) {
  // One static buffer serves all calls, so a result lasts only until the next call. Modes longer
  // than 15 characters are cut.
  static char binary_mode[16];
  std::snprintf(binary_mode, sizeof binary_mode, "%s", mode);
  return binary_mode;
}

namespace {
// set by the program around its runs, never reset with the suite's state
std::atomic<UgOpenHook> open_hook{nullptr};
}  // namespace

// A null hook brings back the built-in opening.
void ug_register_open(UgOpenHook hook) { open_hook.store(hook); }

FILE* ug_fopen(const char* name, const char* mode) {
  monitor_line("ug_fopen", "open file name %s with file mode %s", name, mode);
  FILE* stream = nullptr;
  // In these modes the name is a key in the temporary table, not a path, and both modes open the
  // same stream.
  if (std::strcmp(mode, "tmp") == 0 || std::strcmp(mode, "r_tmp") == 0) {
    stream = ug_fopen_tmp_file(name);
  } else {
    if (too_long(name)) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    const char* binary_mode = ug_get_binary_file_mode(mode);
    monitor_line("ug_fopen_", "open file name %s with binary file mode %s", name, binary_mode);
    // anything but a regular file is refused with a line naming it
    bool refused = false;
    if (const UgOpenHook hook = open_hook.load()) {
      stream = hook(name, binary_mode);
      // A hook has no refused flag to set, so a refusal is recognised from errno, and only when
      // reading.
      refused = !stream && mode[0] == 'r' && (errno == EISDIR || errno == EINVAL || errno == EFBIG);
    } else {
      stream = mode[0] == 'r' ? ugfio::open_regular(name, binary_mode, refused) : std::fopen(name, binary_mode);
    }
    if (refused) {
      // Printing may change errno, which the caller still needs to learn why the open failed.
      const int reason = errno;
      ug_file_error_text(name, reason == EFBIG ? "longer than the memory can hold: not read"
                                               : "not a regular file: not read");
      errno = reason;
    }
    if (!stream) return nullptr;
    int saved = errno;
    try {
      // The name serves only later error lines. If there is no memory for it, the file stays open
      // and is reported as an unknown stream.
      fs.names[stream] = name;
    } catch (const std::bad_alloc&) {
    }
    if (fs.monitor) {
      struct stat s {};
      if (fstat(fileno(stream), &s) != 0) {
        monitor_line("ug_fopen_", "unable to get status for file %s", name);
      } else {
        monitor_line("ug_fopen_", "file name %s file mode %s", name, binary_mode);
        monitor_line("ug_fopen_", "file device inode=%i file inode=%i", int(s.st_dev), int(s.st_ino));
        monitor_line("ug_fopen_", "file stream ID=%i current size %i bytes", fileno(stream), int(s.st_size));
      }
    }
    errno = saved;
  }
  if (stream)
    monitor_line("ug_fopen", "opened file stream with ID=%i for file name %s with file mode %s", fileno(stream),
                 name, mode);
  return stream;
}

int ug_fclose(FILE* stream) {
  if (!stream) return EOF;
  monitor_line("ug_fclose", "closing file with file stream ID=%i", stream_id(stream));
  // The slot becomes free but keeps its name. The data are gone after the close, since the file
  // was unlinked when it was created.
  if (TmpEntry* e = entry_of_stream(stream)) {
    monitor_line("ug_fclose", "closed TMP file with Index=%i", int(e - fs.table.data()));
    e->stream = nullptr;
    e->status = -1;
  }
  // Erased before the close, because a later open may receive the same FILE address.
  fs.names.erase(stream);
  int result = std::fclose(stream);
  monitor_line("ug_fclose", "closed file with fclose");
  return result;
}

std::size_t ug_fread(void* buffer, std::size_t size, std::size_t count, FILE* stream) {
  std::size_t n = std::fread(buffer, size, count, stream);
  ug_reverse_byte_order(buffer, size, count);
  monitor_line("ug_fread", "read %i items of %i from file with file stream ID=%i", int(n), int(count),
               stream_id(stream));
  return n;
}

std::size_t ug_fwrite(void* buffer, std::size_t size, std::size_t count, FILE* stream) {
  // Items are reversed in the caller's own buffer and reversed back after the write, so the buffer
  // must be writable though its values end unchanged.
  ug_reverse_byte_order(buffer, size, count);
  std::size_t n = std::fwrite(buffer, size, count, stream);
  ug_reverse_byte_order(buffer, size, count);
  if (fs.monitor) {
    if (count > 1)
      monitor_line("ug_fwrite", "wrote %i items of %i to file with file stream ID=%i", int(n), int(count),
                   stream_id(stream));
    // the size on disk, so the buffered bytes go out first
    std::fflush(stream);
    if (fs.status && fstat(fileno(stream), fs.status) == 0 && (long long)(fs.status->st_size) != fs.last_size) {
      fs.last_size = (long long)(fs.status->st_size);
      monitor_line("ug_fwrite", "file stream ID=%i current size=%i bytes", stream_id(stream), int(fs.last_size));
    }
  }
  return n;
}

int ug_rewind(FILE* stream) {
  std::rewind(stream);
  monitor_line("ug_rewind", "rewound file with file stream ID=%i", stream_id(stream));
  return 0;
}

void ug_file_status_monitor(const char* option) {
  // Freed first so that switching on twice does not lose the earlier block. Any option other than
  // "on" leaves the monitor off.
  if (fs.monitor) {
    ug_free(fs.status);
    fs.status = nullptr;
  }
  fs.monitor = 0;
  if (std::strcmp(option, "on") == 0) {
    int e = 0;
    fs.status = static_cast<struct stat*>(ug_malloc(&e, sizeof(struct stat)));
    if (e == 0) fs.monitor = 1;
  }
}

int ug_file_status_monitor_flag() { return fs.monitor; }

void ug_file_error_text(const char* name, const char* reason) {
  char line[UG_PATH_SIZE + 200];
  std::snprintf(line, sizeof line, "*** file %.1023s : %.150s ***", name, reason);
  ug_error_message(line);
}

void ug_file_error(const char* name, int error_number) {
  ug_file_error_text(name, error_number ? std::strerror(error_number) : "end of file reached");
}

namespace {

// What a stream of the file layer was opened as, for its error lines.
std::string stream_name(FILE* stream) {
  if (TmpEntry* e = entry_of_stream(stream)) return "TMP data " + e->name;
  if (auto it = fs.names.find(stream); it != fs.names.end()) return it->second;
  return "(unknown stream)";
}

}  // namespace

void ug_stream_error(FILE* stream) {
  // errno counts only if the stream's error flag is set; a short read without it is reported as
  // the end of the file. Call this before anything else can change errno.
  int error_number = stream && std::ferror(stream) ? errno : 0;
  ug_file_error(stream_name(stream).c_str(), error_number);
}

void ug_stream_error_text(FILE* stream, const char* reason) { ug_file_error_text(stream_name(stream).c_str(), reason); }

// ---- temporary files ----

const char* ug_get_tmpdir() {
  const char* dir = ug_getenv("TMPDIR");
  // An empty TMPDIR is treated like one that is not set.
  return dir && *dir ? dir : "/tmp";
}

FILE* ug_open_tmpdir(char* template_path) {
  // The template must end in XXXXXX and is changed in place to the real file name, which the
  // caller then needs for unlinking.
  int fd = mkstemp(template_path);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "wb+");
  if (!stream) {
    int saved = errno;
    close(fd);
    unlink(template_path);
    errno = saved;
  }
  return stream;
}

int ug_unlink_tmpfile(const char* path) { return unlink(path); }

FILE* ug_tmpfile(int index) {
  const char* dir = fs.tmp_dir_flag ? fs.tmp_dir : ug_get_tmpdir();
  if (fs.tmp_dir_flag)
    monitor_line("ug_tmpfile", "TMP file directory %s set from input parameters", dir);
  else
    monitor_line("ug_tmpfile", "TMP file directory %s set from environment", dir);
  char path[UG_PATH_SIZE + 64];
  int length = std::snprintf(path, sizeof path, "%s/ug_tmpfile_%i_XXXXXX", dir, index);
  if (length >= UG_PATH_SIZE) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  FILE* stream = ug_open_tmpdir(path);
  if (!stream) return nullptr;
  monitor_line("ug_tmpfile", "opened TMP file name %s with file stream ID=%i", path, fileno(stream));
  monitor_line("ug_tmpfile", "unlink TMP file name %s", path);
  // The name goes at once, while the data live on as long as the stream is open. Nothing stays
  // behind if the program stops early.
  ug_unlink_tmpfile(path);
  return stream;
}

FILE* ug_fopen_tmp_file(const char* name) {
  if (too_long(name)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  int index = -1;
  try {
    if (!fs.have_table) {
      monitor_line("ug_fopen_tmp_file", "allocating TMP file structure");
      fs.table.assign(1, TmpEntry{});
      fs.have_table = true;
      index = 0;
    } else {
      index = index_of_name(name);
      if (index >= 0) {
        TmpEntry& e = fs.table[std::size_t(index)];
        monitor_line("ug_fopen_tmp_file", "found previously created TMP file named %s with Index=%i and Status=%i",
                     name, index, e.status);
        // An open entry is handed back at its current position, so successive saves append and
        // successive gets carry on where the last one stopped.
        if (e.status == 1) return e.stream;
      } else {
        // A closed slot is taken over before the table grows, and its old name is then
        // overwritten.
        for (std::size_t i = 0; i < fs.table.size() && index < 0; ++i)
          if (fs.table[i].status == -1) index = int(i);
        if (index >= 0) {
          monitor_line("ug_fopen_tmp_file", "adding file to structure and reusing Index=%i of %i", index,
                       int(fs.table.size()));
        } else {
          fs.table.emplace_back();
          index = int(fs.table.size()) - 1;
          monitor_line("ug_fopen_tmp_file",
                       "adding file to structure after reallocating TMP file structure with new Index=%i of %i",
                       index, int(fs.table.size()));
        }
      }
    }
    // The reference is taken only now, because growing the table above may move its entries.
    TmpEntry& e = fs.table[std::size_t(index)];
    e.name = name;
    // The file name number starts at 1 here; 0 is used by the byte order probe.
    e.stream = ug_tmpfile(index + 1);
    e.status = e.stream ? 1 : -1;
    monitor_line("ug_fopen_tmp_file", "creating TMP file associated with name %s with Index=%i of %i and with "
                 "TMP_File_Status=%i", name, index, int(fs.table.size()), e.status);
    return e.stream;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}

int ug_set_tmp_file_dir(const char* directory) {
  monitor_line("ug_set_tmp_file_dir", "setting TMP directory to %s", directory);
  // The text "NULL" returns the choice to the environment; the directory itself is not touched.
  if (std::strcmp(directory, "NULL") == 0) {
    fs.tmp_dir_flag = 0;
    fs.tmp_dir[0] = '\0';
    return 0;
  }
  // A refusal changes nothing in the shared record, so a directory set earlier stays in force.
  auto refuse = [&](int error_number) {
    ug_error_message("*** ERROR 408 : unable to find or create TMP directory ***");
    if (error_number) ug_file_error(directory, error_number);
    return 408;
  };
  if (std::strcmp(directory, "/") == 0 || directory[0] == '\0') return refuse(0);
  if (too_long(directory)) return refuse(ENAMETOOLONG);
  struct stat s {};
  int flag = 1;
  if (stat(directory, &s) != 0) {
    // Only the last level is created, so the parent must exist. Flag 2 below records that the
    // directory is ours to remove.
    if (mkdir(directory, 0700) != 0) return refuse(errno);
    monitor_line("ug_set_tmp_file_dir", "created TMP directory named %s", directory);
    flag = 2;
  } else if (!S_ISDIR(s.st_mode)) {
    return refuse(ENOTDIR);
  }
  std::snprintf(fs.tmp_dir, sizeof fs.tmp_dir, "%s", directory);
  fs.tmp_dir_flag = flag;
  return 0;
}

const char* ug_tmp_file_dir() { return fs.tmp_dir; }

int ug_tmp_file_dir_flag() { return fs.tmp_dir_flag; }

void ug_get_tmp_file_name(const char* name, char* path) {
  std::string p;
  if (fs.tmp_dir_flag == 0) {
    p = name;
  } else {
    p = fs.tmp_dir;
    if (*name) {
      p += "/";
      p += name;
      const char* plus = std::strchr(name, '+');
      // The process number is added only if the first "+" is also the last character: with process
      // 42, "run+" ends in "run+42", while "a+b+" stays as it is.
      if (plus && plus[1] == '\0') {
        if (!fs.pid_suffix[0]) std::snprintf(fs.pid_suffix, sizeof fs.pid_suffix, "%i", ug_getpid());
        p += fs.pid_suffix;
      }
    }
  }
  if (p.size() >= std::size_t(UG_PATH_SIZE)) p.resize(std::size_t(UG_PATH_SIZE) - 1);
  copy_out(path, p);
}

int ug_get_file_name_tmp_file_index(const char* name) { return index_of_name(name); }

int ug_get_file_stream_tmp_file_index(FILE* stream) {
  TmpEntry* e = entry_of_stream(stream);
  return e ? int(e - fs.table.data()) : -1;
}

int ug_get_file_stream_mode_flag(FILE* stream) { return entry_of_stream(stream) ? 1 : 0; }

int ug_close_data(const char* name) {
  monitor_line("ug_close_data", "closing TMP data file %s", name);
  int index = index_of_name(name);
  if (index < 0) {
    monitor_line("ug_close_data", "no TMP file index found");
    return -1;
  }
  monitor_line("ug_close_data", "closing TMP data file for Index=%i", index);
  TmpEntry& e = fs.table[std::size_t(index)];
  if (e.status == 1 && e.stream) ug_fclose(e.stream);
  e.stream = nullptr;
  e.status = -1;
  monitor_line("ug_close_data", "file closed");
  return 0;
}

// Despite its name the stream stays open; it is only rewound, so the data can be read again.
int ug_close_dataf(const char* name) {
  int index = index_of_name(name);
  monitor_line("ug_close_dataf", "rewinding TMP data file %s with Index=%i", name, index);
  if (index < 0 || fs.table[std::size_t(index)].status != 1) return -1;
  ug_rewind(fs.table[std::size_t(index)].stream);
  monitor_line("ug_close_dataf", "rewound TMP data file");
  return 0;
}

namespace {

// Appends n items of dim values of `width` bytes in chunks of per_write items.
int save_data(const char* routine, int error_number, const char* name, int dim, int n, int per_write,
              void* values, std::size_t width) {
  // Temporary data are read back on the same host, so the file order is set to the host's and
  // nothing is reversed. This replaces any order set earlier for another file.
  ug_set_byte_order(ug_get_byte_order());
  monitor_line(routine, "writing %i items of %i-dim data (%i per write) to TMP file %s", n, dim, per_write, name);
  auto fail = [&](FILE* stream) {
    char line[120];
    std::snprintf(line, sizeof line, "*** ERROR %i : error writing data to tmp file ***", error_number);
    ug_error_message(line);
    if (stream)
      ug_stream_error(stream);
    else
      ug_file_error((std::string("TMP data ") + name).c_str(), errno);
    // A failed save discards everything stored under the name, including earlier chunks.
    ug_close_data(name);
    return error_number;
  };
  FILE* stream = ug_fopen(name, "tmp");
  if (!stream) return fail(nullptr);
  if (n < 0) n = 0;
  // A chunk size below 1 means all items go into one chunk.
  if (per_write < 1) per_write = n > 0 ? n : 1;
  unsigned char* p = static_cast<unsigned char*>(values);
  std::size_t item_bytes = std::size_t(dim > 0 ? dim : 0) * width;
  int done = 0, last = -1;
  // The body runs at least once, so saving 0 items still writes a count of 0, which is the end
  // mark.
  do {
    int k = n - done < per_write ? n - done : per_write;
    std::size_t values_in_chunk = std::size_t(k) * std::size_t(dim > 0 ? dim : 0);
    // Each chunk is its item count followed by count times dim values. Five items at 2 per write
    // give chunks of 2, 2 and 1.
    if (ug_fwrite(&k, 4, 1, stream) != 1) return fail(stream);
    if (values_in_chunk && ug_fwrite(p, width, values_in_chunk, stream) != values_in_chunk) return fail(stream);
    p += std::size_t(k) * item_bytes;
    done += k;
    last = k;
  } while (done < n);
  // Data split into several chunks are complete in one call, so the end mark is added here. A
  // single chunk gets none, which leaves the stream ready for further saves.
  if (per_write < n) {
    int zero = 0;
    if (ug_fwrite(&zero, 4, 1, stream) != 1) return fail(stream);
    last = 0;
  }
  if (last == 0) {
    // a write error of the buffered tail shows here, not at the rewind
    if (std::fflush(stream) != 0) return fail(stream);
    // Rewound after the end mark so that the next get starts at the first chunk.
    ug_close_dataf(name);
  }
  return 0;
}

int get_data(const char* routine, int error_number, const char* name, int dim, int* n, void* values,
             std::size_t width) {
  ug_set_byte_order(ug_get_byte_order());
  monitor_line(routine, "reading data from TMP file %s", name);
  auto fail = [&](FILE* stream) {
    char line[120];
    std::snprintf(line, sizeof line, "*** ERROR %i : error reading data from tmp file ***", error_number);
    ug_error_message(line);
    if (stream)
      ug_stream_error(stream);
    else
      ug_file_error((std::string("TMP data ") + name).c_str(), errno);
    return error_number;
  };
  FILE* stream = ug_fopen(name, "r_tmp");
  if (!stream) return fail(nullptr);
  // The incoming *n selects the step: 0 reads just the count, a negative number reads count and
  // values, and a positive one reads that many items whose count was read before.
  int asked = *n;
  if (asked <= 0) {
    int k = 0;
    if (ug_fread(&k, 4, 1, stream) != 1 || k < 0) return fail(stream);
    *n = k;
    if (k == 0) {
      // The end mark rewinds the stream, and -1 tells the caller that no chunk is left.
      ug_close_dataf(name);
      return -1;
    }
    // The stream now stands at the values, so the caller can allocate space and call again with
    // the *n just received.
    if (asked == 0) return 0;
  }
  std::size_t count = std::size_t(*n) * std::size_t(dim > 0 ? dim : 0);
  if (count && ug_fread(values, width, count, stream) != count) return fail(stream);
  monitor_line(routine, "read %i items of %i-dim data", *n, dim);
  return 0;
}

std::string array_name(const char* name, int index) {
  char text[UG_PATH_SIZE + 32];
  // "x" becomes "x_Data" for a negative index and "x_Data_2" for index 2.
  if (index < 0)
    std::snprintf(text, sizeof text, "%.1000s_Data", name);
  else
    std::snprintf(text, sizeof text, "%.1000s_Data_%i", name, index);
  return text;
}

// Arrays count items from 1, so the first dim values are not stored. A null array saves nothing
// and returns 0.
template <class T>
int save_array(int (*save)(const char*, int, int, int, T*), const char* name, int dim, int index, int n, T* array) {
  if (!array) return 0;
  std::string data = array_name(name, index);
  int err = save(data.c_str(), dim, n, n, array + dim);
  // Saving 0 items writes the end mark and rewinds, which finishes the data.
  if (err == 0) err = save(data.c_str(), dim, 0, 0, array);
  return err;
}

// Reads the count, allocates, then reads the values. On success the block passes to the caller,
// allocated with ug_malloc.
template <class T>
int get_array(int (*get)(const char*, int, int*, T*), int alloc_error, const char* name, int dim, int index,
              int close_flag, int* n, T** array) {
  *n = 0;
  *array = nullptr;
  std::string data = array_name(name, index);
  int k = 0;
  // Any nonzero result here, such as -1 for the end mark, counts as no data: the call returns 0
  // with *n 0 and *array null.
  if (get(data.c_str(), dim, &k, nullptr) != 0) return 0;
  int e = 0;
  // One extra item keeps the numbering from 1. With dim 3 and 4 items, 15 values are allocated and
  // places 3 to 14 are filled.
  T* block = static_cast<T*>(ug_malloc(&e, std::size_t(dim) * (std::size_t(k) + 1) * sizeof(T)));
  if (e > 0) {
    char line[120];
    std::snprintf(line, sizeof line, "*** ERROR %i : unable to allocate space for data ***", alloc_error);
    ug_error_message(line);
    return alloc_error;
  }
  if (int err = get(data.c_str(), dim, &k, block + dim)) {
    ug_free(block);
    return err;
  }
  // Closing discards the data for good; otherwise they are rewound and can be fetched again.
  if (close_flag == 1)
    ug_close_data(data.c_str());
  else
    ug_close_dataf(data.c_str());
  *n = k;
  *array = block;
  return 0;
}

}  // namespace

int ug_save_double_data(const char* name, int dim, int n, int per_write, double* values) {
  return save_data("ug_save_double_data", 406, name, dim, n, per_write, values, sizeof(double));
}

int ug_save_int_data(const char* name, int dim, int n, int per_write, int* values) {
  return save_data("ug_save_int_data", 407, name, dim, n, per_write, values, sizeof(int));
}

int ug_get_double_data(const char* name, int dim, int* n, double* values) {
  return get_data("ug_get_double_data", 400, name, dim, n, values, sizeof(double));
}

int ug_get_int_data(const char* name, int dim, int* n, int* values) {
  return get_data("ug_get_int_data", 401, name, dim, n, values, sizeof(int));
}

int ug_get_data_size(const char* name, int* n) {
  ug_set_byte_order(ug_get_byte_order());
  monitor_line("ug_get_data_size", "reading 1 item of data from TMP file %s", name);
  *n = 0;
  // A name not seen before gets a new empty file here, whose failed read then gives a size of 0.
  FILE* stream = ug_fopen(name, "r_tmp");
  if (stream && ug_fread(n, 4, 1, stream) != 1) *n = 0;
  // Rewinding puts the count just read back in front of the next get.
  ug_close_dataf(name);
  return 0;
}

int ug_save_double_array(const char* name, int dim, int index, int n, double* array) {
  return save_array(ug_save_double_data, name, dim, index, n, array);
}

int ug_save_int_array(const char* name, int dim, int index, int n, int* array) {
  return save_array(ug_save_int_data, name, dim, index, n, array);
}

int ug_get_double_array(const char* name, int dim, int index, int close_flag, int* n, double** array) {
  return get_array(ug_get_double_data, 100404, name, dim, index, close_flag, n, array);
}

int ug_get_int_array(const char* name, int dim, int index, int close_flag, int* n, int** array) {
  return get_array(ug_get_int_data, 100405, name, dim, index, close_flag, n, array);
}

void ug_free_tmp_files() {
  for (TmpEntry& e : fs.table)
    if (e.status > 0 && e.stream) {
      fs.names.erase(e.stream);
      std::fclose(e.stream);
    }
  fs.table.clear();
  fs.table.shrink_to_fit();
  fs.have_table = false;
  // Runs after the streams are closed. rmdir removes only an empty directory, so one holding other
  // files survives, though the setting is cleared either way.
  if (fs.tmp_dir_flag == 2) {
    rmdir(fs.tmp_dir);
    ug_set_tmp_file_dir("NULL");
  }
}

void ug_fio_reset() {
  // Done while the monitor may still be on, so the removal can still be logged. The host order is
  // kept, since it does not change during a run.
  ug_free_tmp_files();
  ug_file_status_monitor("off");
  fs.last_size = -1;
  fs.file_order = 0;
}
