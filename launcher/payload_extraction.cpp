/*
 * Turns the decompressed record stream into files. For each record it reads a name, builds the
 * target path, creates missing parent folders and copies the stated number of bytes through one
 * static buffer. The reader only moves forward, so name, size and data must be read in exactly
 * that order. Folders known to exist are remembered per extractor, which saves a system call for
 * each further file in them.
 */
#include "launcher/payload_extraction.h"

#include <algorithm>
#include <cstdint>

#include "launcher/failure.h"
#include "launcher/payload_format.h"
#include "launcher/platform.h"
#include "launcher/utf16.h"

namespace launcher {
namespace {

// One buffer for the whole process: record data moves through it on its way to the file.
unsigned char write_buffer[RecordExtractor::WRITE_BUFFER_SIZE];

// Starts at the highest byte, so the result doesn't depend on the host's byte order: 01 02
// followed by six zeros gives 513.
std::uint64_t little_endian_64(const unsigned char (&bytes)[8]) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

std::u16string RecordExtractor::read_name() {
  std::u16string name;
  for (;;) {
    unsigned char unit_bytes[2];
    reader_.read_payload_bytes(unit_bytes, 2);
    auto unit = static_cast<char16_t>(unit_bytes[0] | (unit_bytes[1] << 8));
    if (unit == 0) return name;
    // Keeps one unit free for a terminator and stops a name that has no end from growing further.
    if (name.size() >= PATH_BUFFER_UNITS - 1) runtime_abort();
    name.push_back(unit == RECORD_NAME_SEPARATOR ? u'/' : unit);
  }
}

std::u16string RecordExtractor::extract_records(const std::u16string& temporary_folder, ExtractionMode mode) {
  std::u16string first_record;
  for (;;) {
    std::u16string name = read_name();
    if (name.empty()) break;
    std::u16string target = temporary_folder + u'/' + name;
    // The name alone may fit while folder plus name does not.
    if (target.size() >= PATH_BUFFER_UNITS) runtime_abort();
    // A target holds at least the slash, so this is true for the first record only. An empty
    // stream returns an empty string.
    if (first_record.empty()) {
      first_record = target;
      if (mode == ExtractionMode::LoadFirst) return first_record;
    }

    unsigned char size_bytes[8];
    reader_.read_payload_bytes(size_bytes, sizeof size_bytes);
    std::uint64_t remaining = little_endian_64(size_bytes);

    // An uncreatable folder shows up as a file that cannot be opened.
    create_parent_directories(target);
    const std::string target_path = to_utf8(target);
    auto file = platform::OutputFile::create(target_path);
    if (!file) fail_formatted("Error, failed to open '" + target_path + "' for writing.\n", 2);
    // A size of zero skips the loop and leaves an empty file.
    while (remaining > 0) {
      // The minimum is taken in 64 bits before narrowing. A size of 40 000 goes out as 32 768 and
      // then 7 232 bytes.
      auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, WRITE_BUFFER_SIZE));
      reader_.read_payload_bytes(write_buffer, chunk);
      if (!file->write(write_buffer, chunk))
        fail_system("Error, couldn't unpack file to target path.", platform::last_system_error());
      remaining -= chunk;
    }
  }
  reader_.release();
  return first_record;
}

void RecordExtractor::create_temporary_folder(const std::u16string& folder) {
  create_parent_directories(folder);
  const std::string path = to_utf8(folder);
  // A folder that already exists counts as a failure here, unlike in ensure_directory.
  if (platform::make_directory(path) != platform::DirectoryResult::Created)
    fail_system("Error, couldn't create temporary folder '" + path + "'.", platform::last_system_error());
}

bool RecordExtractor::create_parent_directories(const std::u16string& path) {
  if (path.size() >= PATH_BUFFER_UNITS) runtime_abort();
  auto separator = path.rfind(u'/');
  // Without a slash, or with only the leading one, there is no parent to create.
  if (separator == std::u16string::npos || separator == 0) return true;
  const std::u16string parent = path.substr(0, separator);
  // Tries the nearest parent first and climbs only on failure. For "/t/a/b/f" with just "/t"
  // present, "/t/a/b" fails, the recursion creates "/t/a", and "/t/a/b" is then tried again.
  if (ensure_directory(parent)) return true;
  create_parent_directories(parent);
  return ensure_directory(parent);
}

bool RecordExtractor::ensure_directory(const std::u16string& folder) {
  // The home folder is entered first, so the climb stops there without trying to create it.
  if (known_directories_.empty()) {
    std::u16string home;
    if (!expand_path_template(home, HOME_TEMPLATE, PATH_BUFFER_UNITS, context_)) fail_expansion(HOME_TEMPLATE);
    known_directories_.push_back(std::move(home));
  }
  if (std::find(known_directories_.begin(), known_directories_.end(), folder) != known_directories_.end())
    return true;
  if (platform::make_directory(to_utf8(folder)) == platform::DirectoryResult::Failed) return false;
  // Once the list is full, further folders still work but cost a system call each time.
  if (known_directories_.size() < KNOWN_DIRECTORY_LIMIT) known_directories_.push_back(folder);
  return true;
}

}  // namespace launcher
