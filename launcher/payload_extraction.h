#pragma once
// The record loop: writes the payload's records as files under the temporary folder, or, in the child,
// reads only the first record's name to find the application library.
#include <string>
#include <vector>

#include "launcher/path_template.h"
#include "launcher/payload_reader.h"

namespace launcher {

enum class ExtractionMode { Extract, LoadFirst };

class RecordExtractor {
 public:
  static constexpr std::size_t WRITE_BUFFER_SIZE = 32768;
  static constexpr std::size_t KNOWN_DIRECTORY_LIMIT = 1024;

  RecordExtractor(PayloadReader& reader, const TemplateContext& context) : reader_(reader), context_(context) {}

  // Returns the full path of the first record, the application library. Extract mode writes every
  // record (an existing file is overwritten) and releases the reader after the end marker; load-first
  // mode returns as soon as the first name is known. A file that cannot be created fails with
  // "Error, failed to open '<path>' for writing.", a failed write with "Error, couldn't unpack file to
  // target path." and the system error; both exit code 2.
  std::u16string extract_records(const std::u16string& temporary_folder, ExtractionMode mode);

  // Creates the temporary folder (mode 0700) and the missing folders above it. The folder itself must not
  // exist yet, so that nobody else can have put a library there first; otherwise this fails with
  // "Error, couldn't create temporary folder '<path>'." and the system error (exit code 2).
  void create_temporary_folder(const std::u16string& folder);

  // Creates the missing folders above `path`; true when its parent folder exists afterwards.
  bool create_parent_directories(const std::u16string& path);
  // True when the folder exists or was created (mode 0700); remembered so that each costs one call.
  bool ensure_directory(const std::u16string& folder);

 private:
  std::u16string read_name();

  PayloadReader& reader_;
  const TemplateContext& context_;
  std::vector<std::u16string> known_directories_;
};

}  // namespace launcher
