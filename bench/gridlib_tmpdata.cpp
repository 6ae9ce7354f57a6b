// Named temporary data of the grid-library suite: 10^8 doubles saved and read back in blocks of
// 10^6, against a plain fwrite and fread of the same bytes in the same TMP directory; then the
// in-process compression and decompression of 100 MB in each format.
//   bench_gridlib_tmpdata [doubles in millions (default 100)] [MB to compress (default 100)]
//   (TMPDIR names the directory of the temporary data, "/tmp" without it)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"

namespace {

double mb(double bytes) { return bytes / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  const long millions = argc > 1 ? std::atol(argv[1]) : 100;
  const long compress_mb = argc > 2 ? std::atol(argv[2]) : 100;
  const int block = 1000000;
  const long blocks = millions > 0 ? millions : 1;
  const double bytes = double(blocks) * block * 8.0;
  std::vector<double> values(block);
  for (int i = 0; i < block; ++i) values[std::size_t(i)] = 0.25 * i;

  std::printf("%-34s %12s %10s %10s\n", "case", "MB", "seconds", "MB/s");
  auto row = [](const char* what, double megabytes, double seconds) {
    std::printf("%-34s %12.1f %10.3f %10.1f\n", what, megabytes, seconds, megabytes / seconds);
  };

  auto t0 = std::chrono::steady_clock::now();
  for (long b = 0; b < blocks; ++b)
    if (ug_save_double_data("bench", 1, block, block, values.data()) != 0) return 13;
  if (ug_save_double_data("bench", 1, 0, 0, nullptr) != 0) return 13;
  row("named temporary data: save", mb(bytes), bench::seconds_since(t0));
  t0 = std::chrono::steady_clock::now();
  double check = 0;
  for (long b = 0; b < blocks; ++b) {
    int n = -1;
    if (ug_get_double_data("bench", 1, &n, values.data()) != 0 || n != block) return 13;
    check += values[std::size_t(b % block)];
  }
  int n = -1;
  if (ug_get_double_data("bench", 1, &n, values.data()) != -1) return 13;
  double read_seconds = bench::seconds_since(t0);
  row("named temporary data: read", mb(bytes), read_seconds);
  ug_close_data("bench");

  // the same bytes through a plain file of the same directory
  std::string plain = std::string(ug_get_tmpdir()) + "/bench_gridlib_plain_" + std::to_string(getpid());
  FILE* f = std::fopen(plain.c_str(), "wb+");
  if (!f) return 13;
  unlink(plain.c_str());
  t0 = std::chrono::steady_clock::now();
  for (long b = 0; b < blocks; ++b)
    if (std::fwrite(values.data(), 8, block, f) != std::size_t(block)) return 13;
  std::fflush(f);
  row("plain fwrite", mb(bytes), bench::seconds_since(t0));
  std::rewind(f);
  t0 = std::chrono::steady_clock::now();
  for (long b = 0; b < blocks; ++b)
    if (std::fread(values.data(), 8, block, f) != std::size_t(block)) return 13;
  double plain_seconds = bench::seconds_since(t0);
  row("plain fread", mb(bytes), plain_seconds);
  std::fclose(f);
  std::printf("read rate of the named data / plain fread: %.2f\n", plain_seconds / read_seconds);

  // compression: text-like data with some noise
  const std::size_t size = std::size_t(compress_mb > 0 ? compress_mb : 1) * 1000000;
  std::string data;
  data.reserve(size);
  std::mt19937 random(3);
  const char* words[] = {"vertex ", "tetrahedron ", "1.25e-3 ", "boundary ", "\n", "layer ", "42 "};
  while (data.size() < size) {
    unsigned r = random();
    if (r % 5 == 0)
      data += char(random() & 0xff);
    else
      data += words[r % 7];
  }
  data.resize(size);
  std::string path = std::string(ug_get_tmpdir()) + "/bench_gridlib_z_" + std::to_string(getpid());
  for (const char* suffix : {".gz", ".bz2", ".Z"}) {
    f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) return 13;
    std::fclose(f);
    t0 = std::chrono::steady_clock::now();
    if (ug_compress_file(0, suffix, path.c_str()) != 0) return 13;
    std::string label = std::string("compress ") + suffix;
    row(label.c_str(), mb(double(size)), bench::seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    if (ug_uncompress_file((path + suffix).c_str()) != 0) return 13;
    label = std::string("uncompress ") + suffix;
    row(label.c_str(), mb(double(size)), bench::seconds_since(t0));
  }
  std::remove(path.c_str());
  std::printf("(check %g)\n", check);
  return 0;
}
