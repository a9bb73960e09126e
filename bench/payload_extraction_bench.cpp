// Payload extraction against `zstd -d` of the same frame to a file, and the whole run of a launcher
// with a small payload against `zstd -d` of that payload's frame. One line per case: ours, the
// reference, the ratio. Usage: payload_extraction_bench [PROBE_LAUNCHER PROBE_PAYLOAD]
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "launcher/payload_extraction.h"
#include "launcher/payload_writer.h"
#include "launcher/utf16.h"

namespace {

namespace fs = std::filesystem;

const launcher::TemplateContext CONTEXT{{u"ZELQ", u"bench", u"1.0.0", u"1.0.0", u"1.0.0"}, u"bench"};

// Runs prepare and action in pairs and returns the fastest action. prepare stays outside the
// clock, and the huge starting value lets the first run replace it.
double best_seconds(int runs, const std::function<void()>& prepare, const std::function<void()>& action) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    action();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

using bench::run_command;

// Text-like content that compresses about as well as libraries and schemas do.
std::string file_content(std::size_t size, std::uint32_t seed) {
  // The text depends only on size and seed, so each start of the bench packs the same bytes.
  static const char* WORDS[] = {"<xs:element ", "name=\"", "Product", "Record", "\" type=\"", "xs:string",
                                "/>\n", "0x7f454c46", "ONIXMessage", "proc ", "set ", "namespace eval ttk "};
  std::string content;
  // The loop can pass size by one word and one number: at most 19 + 10 characters, which the 32
  // spare bytes hold without reallocation.
  content.reserve(size + 32);
  // Xorshift would stay at zero for ever if it started there, hence the forced low bit. It also
  // makes seeds 2 and 3 give the same text.
  std::uint32_t x = seed | 1;
  while (content.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    content += WORDS[x % 12];
    // About one word in three is followed by a number, which breaks up the repetition of the
    // twelve words.
    if (x % 3 == 0) content += std::to_string(x);
  }
  // Cuts the overshoot to the exact size, even in the middle of a word.
  content.resize(size);
  return content;
}

// The zstd frame starts after the block's first three bytes. The library walks the frame from
// there to find its end, so bytes that follow it are not counted. The block must be longer than
// those three bytes.
std::size_t frame_size(const std::string& block) {
  return ZSTD_findFrameCompressedSize(block.data() + 3, block.size() - 3);
}

// Writes the bare frame, which the zstd program can read as an ordinary file. The temporary stream
// closes at the end of the statement, so the file is complete before a command opens it.
void write_frame(const std::string& block, const fs::path& path) {
  std::ofstream(path, std::ios::binary).write(block.data() + 3, static_cast<std::streamsize>(frame_size(block)));
}

// Packs generated files into a block in memory, then times our extraction of that block against
// zstd writing the same frame to one file.
void bench_extraction(const fs::path& scratch, std::size_t total_size, int files) {
  std::ostringstream packed;
  launcher::PayloadWriter writer(packed, 3);
  // Files are spread over seven folders, part0 to part6. The division rounds down: 17 << 20 bytes
  // in 40 files gives 445644 bytes each, 32 bytes short of the total.
  for (int i = 0; i < files; ++i)
    writer.add_record("lib\\part" + std::to_string(i % 7) + "\\file" + std::to_string(i) + ".dat",
                      file_content(total_size / files, static_cast<std::uint32_t>(i)));
  writer.finish();
  // Taken after finish(), so that it holds all that the writer puts out.
  const std::string block = packed.str();
  write_frame(block, scratch / "frame.zst");

  const fs::path out = scratch / "out";
  // Removes both outputs before each timed run, so every run creates its files anew and the
  // deletion is not timed.
  auto clean = [&] { fs::remove_all(out); fs::remove(scratch / "reference.bin"); };
  const double ours = best_seconds(3, clean, [&] {
    // The reader and extractor are built inside the timed action, so their setup counts as ours.
    launcher::PayloadReader reader(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    launcher::RecordExtractor extractor(reader, CONTEXT);
    extractor.extract_records(launcher::to_utf16(out.string()), launcher::ExtractionMode::Extract);
  });
  const double reference = best_seconds(3, clean, [&] {
    run_command("zstd -d -q -f '" + (scratch / "frame.zst").string() + "' -o '" + (scratch / "reference.bin").string() + "'");
  });
  clean();
  // The shifts by 20 divide by 1048576, so a total of 17 << 20 prints as 17.
  std::printf("extract %4zu MB in %3d files (%zu MB compressed): ours %.3f s, zstd -d %.3f s, ratio %.2f\n",
              total_size >> 20, files, frame_size(block) >> 20, ours, reference, ours / reference);
}

void bench_start(const fs::path& scratch, const std::string& probe, const std::string& payload_path) {
  std::ifstream input(payload_path, std::ios::binary);
  // The parentheses around the first iterator keep this line from being read as a function
  // declaration.
  const std::string block((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  write_frame(block, scratch / "small.zst");
  fs::create_directories(scratch / "temp");
  const int runs = 20;
  // Nothing is cleared between these runs: whatever one leaves in temp is there for the next, and
  // the fastest is kept.
  const double ours = best_seconds(runs, [] {}, [&] {
    run_command("TMPDIR='" + (scratch / "temp").string() + "' PROBE_REPORT='" + (scratch / "report.json").string() +
                "' '" + probe + "'");
  });
  const double reference = best_seconds(runs, [] {}, [&] {
    run_command("zstd -d -q -f '" + (scratch / "small.zst").string() + "' -o '" + (scratch / "small.bin").string() + "'");
  });
  std::printf("start to end, %zu kB payload: ours %.4f s, zstd -d %.4f s, ratio %.2f\n", block.size() >> 10, ours,
              reference, ours / reference);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path scratch = fs::temp_directory_path() / ("payload-bench-" + std::to_string(std::rand()));
  fs::create_directories(scratch);
  bench_extraction(scratch, std::size_t{17} << 20, 40);
  bench_extraction(scratch, std::size_t{170} << 20, 300);
  // The start case needs both the launcher and its payload; with any other number of arguments it
  // is skipped.
  if (argc == 3) bench_start(scratch, argv[1], argv[2]);
  fs::remove_all(scratch);
  return 0;
}
