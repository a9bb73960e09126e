#pragma once
// The .xlsx container: zip entries, [Content_Types].xml and relationships. Knows nothing of sheets,
// so a writer can later replace one part and copy every other entry unchanged.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/workbook.h"

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace xlsx {

struct Relationship {
  std::string id;
  std::string type;    // full type URI (transitional or strict)
  std::string target;  // resolved part name ("xl/worksheets/sheet1.xml"), or the raw URI when external
  bool external = false;
};

// Last segment of a relationship type URI ("worksheet", "officeDocument", ...): the same in the
// transitional and strict namespaces.
std::string_view relationship_kind(std::string_view type);

// A part opened for sequential reading.
class PartStream {
 public:
  ~PartStream();
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;
  // Reads up to size bytes; 0 at the end. Throws WorkbookError(DamagedPart) on a corrupt entry.
  std::size_t read(char* buffer, std::size_t size);
  const std::string& part_name() const { return part_; }
  // The uncompressed size the archive records: a hint for how to read, never trusted for sizing.
  std::uint64_t recorded_size() const { return recorded_size_; }

  // A part may inflate to this many times its compressed size once past kInflationFloor bytes; beyond,
  // it is a zip bomb, not a workbook (Excel's own parts stay under 20 times).
  static constexpr std::uint64_t kMaxInflationRatio = 200;
  static constexpr std::uint64_t kInflationFloor = 16 * 1024 * 1024;

 private:
  friend class Package;
  PartStream(zip_file_t* file, std::string part, std::uint64_t recorded_size, std::uint64_t compressed_size,
             const class Package* owner);
  zip_file_t* file_;
  std::uint64_t recorded_size_;
  std::uint64_t compressed_size_;  // 0 when the archive does not tell
  std::uint64_t inflated_ = 0;
  std::string part_;
  const Package* owner_;
};

class Package {
 public:
  // Throws WorkbookError: CannotOpen, LegacyXls, Encrypted, NotAWorkbook.
  static std::unique_ptr<Package> open(const std::filesystem::path& path);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Part names are compared as OPC does: case-insensitive, "\" read as "/", no leading "/".
  bool has_part(std::string_view part) const;
  // Entry names exactly as stored in the zip, in archive order.
  std::vector<std::string> entry_names() const;
  std::string read_part(std::string_view part) const;
  std::unique_ptr<PartStream> open_part(std::string_view part) const;

  // Content type from an Override, else from the Default of the extension; empty when unknown.
  std::string content_type(std::string_view part) const;
  // Relationships of a part ("" for the package itself); empty when it has no .rels part.
  std::vector<Relationship> relationships(std::string_view part) const;

  // The whole archive again, in memory, with the given parts (keyed by normalise_part_name) replaced
  // and deflated; every other entry is copied with its compressed bytes as they are, in archive order.
  // A given part that the archive lacks is added at the end under that name.
  std::string rewritten(const std::map<std::string, std::string>& replaced_parts) const;

  // The failure message for a damaged part, naming the file and the part.
  WorkbookError damaged(std::string_view part, std::string_view detail) const;

 private:
  Package() = default;
  std::optional<std::uint64_t> find(std::string_view part) const;
  void load_content_types();

  std::filesystem::path path_;
  zip_t* zip_ = nullptr;
  std::map<std::string, std::uint64_t> index_;  // normalised lower-case name -> entry index
  std::map<std::string, std::string> overrides_;
  std::map<std::string, std::string> defaults_;
};

// "xl/worksheets/sheet1.xml" from a relationship target seen from source part, relative or absolute.
std::string resolve_target(std::string_view source_part, std::string_view target);
// Lower-case, "/" separators, no leading "/".
std::string normalise_part_name(std::string_view name);

}  // namespace xlsx
