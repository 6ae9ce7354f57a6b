// Compression and decompression of a file in place, in the gzip (".gz"), bzip2 (".bz2") or
// compress (".Z") format, all in-process. The new file is written under a unique temporary name
// in the same directory and renamed at the end; the old one is removed only then, so a failed or
// cut-short run loses nothing. A background compression runs on a thread of its own, touching none
// of the suite's state; its failure is reported when it is waited for.
#include <bzlib.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lzw.hpp"
#include "gridlib/ug/ug_regular.hpp"

namespace {

// Compresses and restores files by streaming them through one of three coders. ug_compress_file
// and ug_uncompress_file choose a format from text and hand a coder to recode, which does the
// opening, the temporary file, the renaming and the removal. A foreground job reports its Outcome
// at once. A background job runs the same path on a thread and leaves its Outcome in the shared,
// locked Background record. ug_wait_compress must be called to join those threads, print their
// failures and return the first bad status.
enum class Format { none, bz2, gz, z };

// The text may hold the suffix anywhere, and later tests win: "a.bz2.gz" gives gz. Callers that
// need a true ending check it themselves.
Format format_named_by(const std::string& text) {
  Format f = Format::none;
  if (text.find(".bz2") != std::string::npos) f = Format::bz2;
  if (text.find(".gz") != std::string::npos) f = Format::gz;
  if (text.find(".Z") != std::string::npos) f = Format::z;
  return f;
}

const char* suffix_of(Format f) { return f == Format::bz2 ? ".bz2" : f == Format::gz ? ".gz" : ".Z"; }

// What a job ended with: 0, or -2 with the file and the reason.
struct Outcome {
  // recode also sets -1, when the source cannot be examined with stat.
  int status = 0;
  std::string file;
  std::string reason;
};

Outcome failed(const std::string& file, const std::string& reason) { return Outcome{-2, file, reason}; }

constexpr std::size_t chunk = 1 << 18;

// Each coder returns an empty text on success, else the reason.
std::string gz_compress(FILE* in, FILE* out) {
  z_stream z{};
  // Window bits of 15 plus 16 ask zlib for a gzip header and trailer instead of its own wrapper.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "zlib set-up failed";
  std::vector<unsigned char> ib(chunk), ob(chunk);
  std::string reason;
  int flush = Z_NO_FLUSH;
  do {
    std::size_t got = std::fread(ib.data(), 1, chunk, in);
    if (std::ferror(in)) {
      reason = std::strerror(errno);
      break;
    }
    // An empty file reaches this with got 0 and the end flag set, so it still yields a complete
    // gzip stream.
    flush = std::feof(in) ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = ib.data();
    z.avail_in = uInt(got);
    // A completely filled output buffer means more output may be waiting, so the coder is called
    // again before new input is read.
    do {
      z.next_out = ob.data();
      z.avail_out = uInt(chunk);
      deflate(&z, flush);
      std::size_t n = chunk - z.avail_out;
      if (n && std::fwrite(ob.data(), 1, n, out) != n) reason = std::strerror(errno);
    } while (z.avail_out == 0 && reason.empty());
  } while (flush != Z_FINISH && reason.empty());
  deflateEnd(&z);
  return reason;
}

std::string gz_uncompress(FILE* in, FILE* out) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "zlib set-up failed";
  std::vector<unsigned char> ib(chunk), ob(chunk);
  std::string reason;
  // If no byte is ever read, ended stays false and the empty input is reported as truncated.
  bool ended = false, any = false;
  for (;;) {
    std::size_t got = std::fread(ib.data(), 1, chunk, in);
    if (std::ferror(in)) {
      reason = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    any = true;
    z.next_in = ib.data();
    z.avail_in = uInt(got);
    while (z.avail_in > 0 && reason.empty()) {
      if (ended) {  // another member follows
        // The reset leaves next_in and avail_in alone, so decoding goes on at the first byte after
        // the finished member.
        inflateReset(&z);
        ended = false;
      }
      z.next_out = ob.data();
      z.avail_out = uInt(chunk);
      int rc = inflate(&z, Z_NO_FLUSH);
      std::size_t n = chunk - z.avail_out;
      if (n && std::fwrite(ob.data(), 1, n, out) != n) reason = std::strerror(errno);
      // Z_BUF_ERROR only says that no progress was possible with the present buffers, so it is not
      // taken for corrupt data.
      if (rc == Z_STREAM_END)
        ended = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR)
        reason = z.msg ? std::string("compressed data corrupt (") + z.msg + ")" : "compressed data corrupt";
    }
    if (!reason.empty()) break;
  }
  // the tail of the last chunk may still hold output
  while (reason.empty() && any && !ended) {
    z.next_out = ob.data();
    z.avail_out = uInt(chunk);
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t n = chunk - z.avail_out;
    if (n && std::fwrite(ob.data(), 1, n, out) != n) reason = std::strerror(errno);
    if (rc == Z_STREAM_END) ended = true;
    // Without new output, or after any code but Z_OK, further calls gain nothing; a stream still
    // not ended is then reported as truncated.
    if (n == 0 || rc != Z_OK) break;
  }
  inflateEnd(&z);
  if (reason.empty() && !ended) reason = "compressed data truncated";
  return reason;
}

std::string bz2_compress(FILE* in, FILE* out) {
  bz_stream b{};
  if (BZ2_bzCompressInit(&b, 9, 0, 0) != BZ_OK) return "bzip2 set-up failed";
  std::vector<char> ib(chunk), ob(chunk);
  std::string reason;
  int action = BZ_RUN;
  do {
    std::size_t got = std::fread(ib.data(), 1, chunk, in);
    if (std::ferror(in)) {
      reason = std::strerror(errno);
      break;
    }
    action = std::feof(in) ? BZ_FINISH : BZ_RUN;
    b.next_in = ib.data();
    b.avail_in = unsigned(got);
    int rc = BZ_RUN_OK;
    // With BZ_RUN the loop goes on until the input is used up. With BZ_FINISH it goes on until
    // BZ_STREAM_END, because the last blocks can fill the output buffer several times.
    do {
      b.next_out = ob.data();
      b.avail_out = unsigned(chunk);
      rc = BZ2_bzCompress(&b, action);
      std::size_t n = chunk - b.avail_out;
      if (n && std::fwrite(ob.data(), 1, n, out) != n) reason = std::strerror(errno);
      if (rc < 0) reason = "bzip2 coder failed";
    } while (reason.empty() && (action == BZ_FINISH ? rc != BZ_STREAM_END : b.avail_in > 0));
  } while (action != BZ_FINISH && reason.empty());
  BZ2_bzCompressEnd(&b);
  return reason;
}

std::string bz2_uncompress(FILE* in, FILE* out) {
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return "bzip2 set-up failed";
  std::vector<char> ib(chunk), ob(chunk);
  std::string reason;
  bool ended = false;
  for (;;) {
    std::size_t got = std::fread(ib.data(), 1, chunk, in);
    if (std::ferror(in)) {
      reason = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    b.next_in = ib.data();
    b.avail_in = unsigned(got);
    // The loop also runs with no input left while the stream is open, since the decoder may still
    // hold output from earlier bytes.
    while (reason.empty() && (b.avail_in > 0 || !ended)) {
      if (ended) {  // another stream follows
        // The decoder has to be closed and set up anew for each stream, which clears b, so the
        // unread input is saved first and put back afterwards.
        char* rest = b.next_in;
        unsigned left = b.avail_in;
        BZ2_bzDecompressEnd(&b);
        b = bz_stream{};
        if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) {
          reason = "bzip2 set-up failed";
          break;
        }
        b.next_in = rest;
        b.avail_in = left;
        ended = false;
      }
      b.next_out = ob.data();
      b.avail_out = unsigned(chunk);
      int rc = BZ2_bzDecompress(&b);
      std::size_t n = chunk - b.avail_out;
      if (n && std::fwrite(ob.data(), 1, n, out) != n) reason = std::strerror(errno);
      if (rc == BZ_STREAM_END)
        ended = true;
      else if (rc != BZ_OK)
        reason = "compressed data corrupt";
      // No input and no output means the decoder needs the next chunk.
      if (rc == BZ_OK && n == 0 && b.avail_in == 0) break;
    }
    if (!reason.empty()) break;
  }
  BZ2_bzDecompressEnd(&b);
  if (reason.empty() && !ended) reason = "compressed data truncated";
  return reason;
}

std::string lzw_compress(FILE* in, FILE* out) {
  return uglzw::compress(in, out) == 0 ? std::string() : std::string(std::strerror(errno));
}

std::string lzw_uncompress(FILE* in, FILE* out) {
  const char* why = nullptr;
  int rc = uglzw::uncompress(in, out, &why);
  if (rc == 0) return {};
  // Only -2 comes with a text of its own; other failures are described by errno.
  return rc == -2 ? std::string(why) : std::string(std::strerror(errno));
}

// Codes the regular file `from` into `to` through a unique temporary file beside `to`, renamed at
// the end; `from` is removed once `to` is complete.
Outcome recode(const std::string& from, const std::string& to, std::string (*coder)(FILE*, FILE*)) {
  struct stat s {};
  if (stat(from.c_str(), &s) != 0) return Outcome{-1, from, std::strerror(errno)};
  // a device or a pipe is not taken for a file: its bytes have no end, or the open waits for ever
  bool refused = false;
  FILE* in = ugfio::open_regular(from.c_str(), "rb", refused);
  if (!in) return failed(from, refused ? "not a regular file: not read" : std::strerror(errno));
  // For "a.dat.gz" the pattern is "a.dat.gz.XXXXXX". mkstemp overwrites the X's in place, hence
  // the writable, null-terminated copy.
  std::string tmp = to + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    // Saved because fclose may change errno before the message is made.
    int e = errno;
    std::fclose(in);
    return failed(to, std::strerror(e));
  }
  // mkstemp creates the file with owner access only, so the source's permission bits are carried
  // over here.
  fchmod(fd, s.st_mode & 07777);
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    int e = errno;
    close(fd);
    unlink(name.data());
    std::fclose(in);
    return failed(to, std::strerror(e));
  }
  std::string reason = coder(in, out);
  std::fclose(in);
  // Closing writes out the last buffered bytes, so a full disk may show only here. It must come
  // before the rename, or an incomplete file could take the final name.
  if (std::fclose(out) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && std::rename(name.data(), to.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    unlink(name.data());
    return failed(from, reason);
  }
  // If this fails, the finished new file and the old one both remain, and the job counts as
  // failed.
  if (std::remove(from.c_str()) != 0) return failed(from, std::strerror(errno));
  return {};
}

Outcome compress_job(Format f, const std::string& path) {
  std::string (*coder)(FILE*, FILE*) = f == Format::bz2 ? bz2_compress : f == Format::gz ? gz_compress : lzw_compress;
  return recode(path, path + suffix_of(f), coder);
}

void report(const Outcome& o) {
  if (o.status != 0) ug_file_error_text(o.file.c_str(), o.reason.c_str());
}

struct Background {
  std::mutex lock;
  std::vector<std::thread> jobs;
  std::vector<Outcome> outcomes;
};
// Every started thread must be joined before the program ends, because destroying a joinable
// std::thread terminates the process.
Background background;

}  // namespace

int ug_compress_file(int background_flag, const char* suffix_name, const char* path) {
  Format f = format_named_by(suffix_name);
  if (f == Format::none) return 0;
  if (std::strlen(path) + 8 >= std::size_t(UG_PATH_SIZE)) {
    ug_file_error(path, ENAMETOOLONG);
    return -2;
  }
  std::string p(path);
  if (background_flag) {
    try {
      std::lock_guard<std::mutex> hold(background.lock);
      // Format and path are captured by value, since the thread can outlive this call and the
      // caller's text.
      background.jobs.emplace_back([f, p] {
        Outcome o = compress_job(f, p);
        // Taken only after the coding is done, so that jobs run side by side and queue just to
        // store their outcomes.
        std::lock_guard<std::mutex> done(background.lock);
        background.outcomes.push_back(o);
      });
      return 0;
    } catch (const std::exception&) {
      // no thread to be had: the work is done here instead
    }
  }
  Outcome o = compress_job(f, p);
  report(o);
  return o.status;
}

int ug_uncompress_file(const char* path) {
  std::string p(path);
  Format f = format_named_by(p);
  if (f == Format::none) return 0;
  std::string suffix = suffix_of(f);
  // "a.gz.old" contains a known suffix but does not end in it, and ".gz" alone would leave no
  // name; both are refused.
  if (p.size() <= suffix.size() || p.compare(p.size() - suffix.size(), suffix.size(), suffix) != 0) {
    ug_file_error_text(path, "file name does not end in the suffix of its format");
    return -2;
  }
  std::string (*coder)(FILE*, FILE*) =
      f == Format::bz2 ? bz2_uncompress : f == Format::gz ? gz_uncompress : lzw_uncompress;
  Outcome o = recode(p, p.substr(0, p.size() - suffix.size()), coder);
  report(o);
  return o.status;
}

int ug_wait_compress() {
  std::vector<std::thread> jobs;
  {
    std::lock_guard<std::mutex> hold(background.lock);
    // The threads are moved out so that they can be joined without the lock. A job needs that lock
    // to store its outcome, so joining while holding it would deadlock.
    jobs.swap(background.jobs);
  }
  for (std::thread& t : jobs) t.join();
  std::vector<Outcome> outcomes;
  {
    std::lock_guard<std::mutex> hold(background.lock);
    outcomes.swap(background.outcomes);
  }
  int status = 0;
  for (const Outcome& o : outcomes) {
    report(o);
    // All failures are printed, but only the first nonzero status, in order of completion, is
    // returned.
    if (status == 0) status = o.status;
  }
  return status;
}
