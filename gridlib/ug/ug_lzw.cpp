// LZW coder and decoder of the ".Z" format. Codes are packed from the lowest bit up, start at 9
// bits and widen up to 16; at each widening the codes of the narrower width fill a whole group of
// eight codes (padded with zero bits), which is how the format's readers skip to the wider codes.
// The coder never clears its table (a reader accepts that); the decoder honours the clear code.
#include "gridlib/ug/ug_lzw.hpp"

#include <cerrno>
#include <cstdint>
#include <vector>

namespace uglzw {

namespace {

constexpr int max_bits = 16;
constexpr std::int32_t max_max_code = 1 << max_bits;  // 65536: entries 0..65535
constexpr std::int32_t first_free = 257;              // 256 is the clear code
constexpr std::int32_t clear_code = 256;
constexpr std::size_t io_size = 1 << 20;

// Bits gather in acc_ and leave it as whole bytes, so at most 7 wait between calls and a 16-bit
// code brings the peak to 23. A failed write only clears ok_; the caller learns of it from
// finish().
class BitWriter {
 public:
  explicit BitWriter(FILE* out) : out_(out) { buf_.reserve(io_size + 16); }
  void put(std::uint32_t code, int n) {
    // With 3 bits waiting, a 9-bit code makes 12: one byte goes out and 4 bits stay. The code must
    // fit in n bits, or it would run into the next one.
    acc_ |= std::uint64_t(code) << nacc_;
    nacc_ += n;
    while (nacc_ >= 8) {
      buf_.push_back(static_cast<unsigned char>(acc_ & 0xff));
      acc_ >>= 8;
      nacc_ -= 8;
    }
    if (buf_.size() >= io_size) flush_buffer();
  }
  void put_byte(unsigned char b) { put(b, 8); }
  bool finish() {
    if (nacc_ > 0) buf_.push_back(static_cast<unsigned char>(acc_ & 0xff));
    acc_ = 0;
    nacc_ = 0;
    flush_buffer();
    return ok_;
  }

 private:
  void flush_buffer() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) ok_ = false;
    buf_.clear();
  }
  FILE* out_;
  std::vector<unsigned char> buf_;
  std::uint64_t acc_ = 0;
  int nacc_ = 0;
  bool ok_ = true;
};

class ByteReader {
 public:
  explicit ByteReader(FILE* in) : in_(in), buf_(io_size) {}
  // -1 at the end (or on a read error, which error() tells).
  int get() {
    if (pos_ == have_) {
      have_ = std::fread(buf_.data(), 1, buf_.size(), in_);
      pos_ = 0;
      if (have_ == 0) return -1;
    }
    return buf_[pos_++];
  }
  bool error() const { return std::ferror(in_) != 0; }

 private:
  FILE* in_;
  std::vector<unsigned char> buf_;
  std::size_t have_ = 0, pos_ = 0;
};

// Codes of (prefix code, byte) pairs, open addressing.
class PairTable {
 public:
  PairTable() : keys_(size, -1), codes_(size, 0) {}
  std::int32_t find(std::int32_t key) const {
    // The scan ends at an empty slot. At most 65279 pairs (entries 257 to 65535) go into the
    // 262144 slots, so there is always one, and nothing is deleted that could break a chain.
    for (std::uint32_t h = hash(key);; h = (h + 1) & (size - 1)) {
      if (keys_[h] == key) return codes_[h];
      if (keys_[h] < 0) return -1;
    }
  }
  void insert(std::int32_t key, std::int32_t code) {
    std::uint32_t h = hash(key);
    while (keys_[h] >= 0) h = (h + 1) & (size - 1);
    keys_[h] = key;
    codes_[h] = code;
  }

 private:
  static constexpr std::uint32_t size = 1u << 18;
  static std::uint32_t hash(std::int32_t key) { return (std::uint32_t(key) * 2654435761u) >> (32 - 18); }
  std::vector<std::int32_t> keys_;
  std::vector<std::int32_t> codes_;
};

}  // namespace

int compress(FILE* in, FILE* out) {
  BitWriter w(out);
  w.put_byte(0x1f);
  w.put_byte(0x9d);
  w.put_byte(0x80 | max_bits);
  ByteReader r(in);
  int c = r.get();
  if (c >= 0) {
    PairTable table;
    std::int32_t free_ent = first_free;
    std::int32_t ent = c;
    int n_bits = 9;
    std::int32_t max_code = (1 << n_bits) - 1;
    std::uint64_t codes_out = 0;    // codes written so far
    std::uint64_t width_bits = 0;   // bits written at the current width
    // The width follows the decoder, which adds no entry for the first code and so runs one entry
    // behind the coder. Codes 1 to 256 take 9 bits; before code 257 the decoder's next free entry
    // is 257 + 255 = 512, above 511, and 10 bits begin.
    auto emit = [&](std::int32_t code) {
      // the reader's next free entry when it reads this code decides the width
      ++codes_out;
      std::uint64_t reader_free = codes_out >= 2 ? std::uint64_t(first_free) + codes_out - 2 : first_free;
      if (reader_free > std::uint64_t(max_max_code)) reader_free = max_max_code;
      if (reader_free > std::uint64_t(max_code) && n_bits < max_bits) {
        std::uint64_t group = std::uint64_t(n_bits) * 8;
        // 256 codes of 9 bits are 2304 bits, exactly 32 groups of 72; the outer modulo then gives
        // 0 instead of a whole extra group.
        std::uint64_t pad = (group - width_bits % group) % group;
        for (; pad >= 16; pad -= 16) w.put(0, 16);
        if (pad) w.put(0, int(pad));
        ++n_bits;
        max_code = n_bits == max_bits ? max_max_code : (1 << n_bits) - 1;
        width_bits = 0;
      }
      w.put(std::uint32_t(code), n_bits);
      width_bits += std::uint64_t(n_bits);
    };
    while ((c = r.get()) >= 0) {
      std::int32_t key = (ent << 8) | c;
      std::int32_t code = table.find(key);
      if (code >= 0) {
        ent = code;
        continue;
      }
      emit(ent);
      // Once entry 65535 is taken the table stays as it is, and the rest of the input is coded
      // with the strings it holds.
      if (free_ent < max_max_code) table.insert(key, free_ent++);
      ent = c;
    }
    emit(ent);
  }
  bool read_ok = !r.error();
  // finish() may write and change errno, so the value is taken before it. A read error is reported
  // ahead of a write error.
  int saved = errno;
  bool write_ok = w.finish();
  if (read_ok && write_ok) return 0;
  if (!read_ok) errno = saved;
  return -1;
}

int uncompress(FILE* in, FILE* out, const char** reason) {
  static const char* not_z = "not in the compress (.Z) format";
  static const char* corrupt = "compressed data corrupt";
  static const char* truncated = "compressed data truncated";
  *reason = nullptr;
  // the whole input through one sliding buffer with absolute bit positions
  std::vector<unsigned char> buf(io_size + 8, 0);
  std::size_t have = 0;          // bytes held
  std::uint64_t base_byte = 0;   // absolute index of buf[0]
  bool at_end = false;
  // The positions asked for must never go down: bytes more than 64 before need_byte may be
  // dropped, and base_byte moves up with them. The move waits until the buffer is about half full,
  // which keeps copying rare.
  auto fill = [&](std::uint64_t need_byte) -> bool {  // holds bytes up to need_byte (exclusive)?
    while (base_byte + have < need_byte && !at_end) {
      std::uint64_t keep_from = need_byte > 64 ? need_byte - 64 : 0;
      if (keep_from > base_byte + have) keep_from = base_byte + have;
      std::size_t drop = std::size_t(keep_from - base_byte);
      if (drop > 0 && have + 8 > io_size / 2) {
        std::copy(buf.begin() + std::ptrdiff_t(drop), buf.begin() + std::ptrdiff_t(have), buf.begin());
        have -= drop;
        base_byte += drop;
      }
      std::size_t room = io_size - have;
      if (room == 0) return false;
      std::size_t got = std::fread(buf.data() + have, 1, room, in);
      if (got == 0) at_end = true;
      have += got;
    }
    return base_byte + have >= need_byte;
  };
  if (!fill(3)) {
    if (std::ferror(in)) return -1;
    *reason = not_z;
    return -2;
  }
  if (buf[0] != 0x1f || buf[1] != 0x9d) {
    *reason = not_z;
    return -2;
  }
  int bits_limit = buf[2] & 0x1f;
  bool block_mode = (buf[2] & 0x80) != 0;
  if (bits_limit < 9 || bits_limit > max_bits) {
    *reason = not_z;
    return -2;
  }
  std::int32_t limit_code = 1 << bits_limit;
  std::vector<std::uint16_t> prefix(std::size_t(max_max_code), 0);
  std::vector<unsigned char> suffix(std::size_t(max_max_code), 0);
  for (int i = 0; i < 256; ++i) suffix[std::size_t(i)] = static_cast<unsigned char>(i);
  std::vector<unsigned char> stack(std::size_t(max_max_code) + 1);
  std::vector<unsigned char> obuf;
  obuf.reserve(io_size + std::size_t(max_max_code) + 1);
  bool write_ok = true;
  auto flush_out = [&]() {
    if (!obuf.empty() && std::fwrite(obuf.data(), 1, obuf.size(), out) != obuf.size()) write_ok = false;
    obuf.clear();
  };

  std::uint64_t pos = 24, width_base = 24;
  int n_bits = 9;
  std::int32_t max_code = (1 << n_bits) - 1;
  std::int32_t free_ent = block_mode ? first_free : 256;
  std::int32_t old_code = -1;
  unsigned char fin_char = 0;
  // Skips the rest of the current group of eight codes, counted from where this width began. After
  // 3 codes of 9 bits, used is 27 and pos becomes width_base + 72.
  auto align = [&]() {
    std::uint64_t group = std::uint64_t(n_bits) * 8;
    std::uint64_t used = pos - width_base;
    pos = width_base + (used + group - 1) / group * group;
    width_base = pos;
  };
  for (;;) {
    if (free_ent > max_code) {
      // The group to skip is measured in the old width, so this comes before n_bits grows.
      align();
      ++n_bits;
      max_code = n_bits == bits_limit ? limit_code : (1 << n_bits) - 1;
    }
    if (!fill((pos + std::uint64_t(n_bits) + 7) / 8)) break;
    std::size_t at = std::size_t(pos / 8 - base_byte);
    // A code starts at most 7 bits into its first byte, so 7 + 16 = 23 bits fit in three bytes.
    // The third may lie beyond the bytes held; the 8 spare bytes of buf keep the read in bounds,
    // and the mask drops what it brings.
    std::uint32_t word = std::uint32_t(buf[at]) | std::uint32_t(buf[at + 1]) << 8 | std::uint32_t(buf[at + 2]) << 16;
    std::int32_t code = std::int32_t((word >> (pos % 8)) & ((1u << n_bits) - 1));
    pos += std::uint64_t(n_bits);
    if (old_code == -1) {
      if (code >= 256) {
        *reason = corrupt;
        return -2;
      }
      old_code = code;
      fin_char = static_cast<unsigned char>(code);
      obuf.push_back(fin_char);
      continue;
    }
    if (code == clear_code && block_mode) {
      // The next code still adds an entry, because old_code is kept. That entry lands on 256,
      // which is never looked up in block mode, and the usable ones start at 257 again.
      free_ent = first_free - 1;
      align();
      n_bits = 9;
      max_code = (1 << n_bits) - 1;
      continue;
    }
    std::int32_t in_code = code;
    std::size_t sp = 0;
    if (code >= free_ent) {
      if (code > free_ent) {
        *reason = corrupt;
        return -2;
      }
      // The code names the entry this very step will add: the previous string followed by its own
      // first byte. For the input aaa the codes are 97 and 257; 257 is not stored yet, so fin_char
      // goes on the stack and the walk continues from 97, giving aa.
      stack[sp++] = fin_char;
      code = old_code;
    }
    // Each prefix is a lower code than its entry, so the walk ends at a single byte. It yields the
    // string last byte first, hence the stack.
    while (code >= 256) {
      stack[sp++] = suffix[std::size_t(code)];
      code = prefix[std::size_t(code)];
    }
    fin_char = static_cast<unsigned char>(code);
    stack[sp++] = fin_char;
    while (sp > 0) obuf.push_back(stack[--sp]);
    if (obuf.size() >= io_size) flush_out();
    if (free_ent < limit_code) {
      prefix[std::size_t(free_ent)] = static_cast<std::uint16_t>(old_code);
      suffix[std::size_t(free_ent)] = fin_char;
      ++free_ent;
    }
    old_code = in_code;
  }
  if (std::ferror(in)) return -1;
  flush_out();
  if (!write_ok) return -1;
  // a whole stream ends with fewer than eight zero bits after its last code
  std::uint64_t total = (base_byte + have) * 8;
  // The loop stops when no whole code is left. A single 9-bit code after the header ends at bit 33
  // of a 40-bit file, leaving 7 bits, which must be zero.
  if (pos > total || total - pos >= 8) {
    *reason = truncated;
    return -2;
  }
  if (total > pos) {
    std::size_t at = std::size_t(pos / 8 - base_byte);
    if ((buf[at] >> (pos % 8)) != 0) {
      *reason = truncated;
      return -2;
    }
  }
  return 0;
}

}  // namespace uglzw
