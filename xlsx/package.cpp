/*
 * Opens an .xlsx archive through libzip and gives access to its parts by name, with their content
 * types and relationships. Package::open turns away files that are not workbooks, indexes the
 * entries under normalised names and then reads the content types; later lookups normalise the
 * same way, so case and slash style do not matter. Part contents flow through PartStream, which
 * counts the bytes it hands out and keeps a raw pointer to its Package, so the Package must
 * outlive its streams.
 */
#include "xlsx/package.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/strings.h"
#include "core/url.h"
#include "xlsx/xml_sax.h"

namespace xlsx {

namespace fs = std::filesystem;

namespace {

std::string file_label(const fs::path& path) { return path.string(); }

constexpr std::array<unsigned char, 8> OLE2_SIGNATURE = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// An OLE2 compound file is either an old .xls or an encrypted OOXML workbook; the latter holds a
// stream named "EncryptedPackage" (directory names are UTF-16LE).
void reject_ole2(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw WorkbookError(WorkbookError::Reason::CannotOpen,
                        fmt::format("Impossible d'ouvrir le fichier « {} » : {}.", path.string(),
                                    std::strerror(errno)));
  std::array<unsigned char, 8> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  // A file shorter than the signature, or starting with other bytes, is left for zip_open to
  // judge.
  if (in.gcount() != static_cast<std::streamsize>(head.size()) || head != OLE2_SIGNATURE) return;
  in.seekg(0);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string marker;
  // Puts a zero byte after each letter, which is how UTF-16LE stores ASCII: "En" becomes 45 00 6E
  // 00.
  for (char c : std::string_view("EncryptedPackage")) {
    marker += c;
    marker += '\0';
  }
  if (bytes.find(marker) != std::string::npos)
    throw WorkbookError(WorkbookError::Reason::Encrypted,
                        fmt::format("Le classeur « {} » est chiffré (protégé par un mot de passe) : ouvrez-le "
                                    "dans Excel, retirez le mot de passe et enregistrez-le au format .xlsx.",
                                    file_label(path)));
  throw WorkbookError(WorkbookError::Reason::LegacyXls,
                      fmt::format("Le fichier « {} » est un ancien classeur Excel binaire (.xls) : ouvrez-le "
                                  "dans Excel et enregistrez-le au format .xlsx.",
                                  file_label(path)));
}

// The view points into part: "xl/workbook.xml" gives "xl", and a name without a slash gives an
// empty view.
std::string_view directory_of(std::string_view part) {
  auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}


// Keys are stored in the form content_type looks up: part names through normalise_part_name,
// extensions in lower case. An element without ContentType is skipped, and a repeated key keeps
// its last value.
class ContentTypesHandler : public XmlHandler {
 public:
  std::map<std::string, std::string> overrides, defaults;
  void start(XmlName local, const XmlAttributes& a) override {
    auto type = a.get("ContentType");
    if (!type) return;
    if (local == "Override") {
      if (auto name = a.get_text("PartName")) overrides[normalise_part_name(*name)] = std::string(*type);
    } else if (local == "Default") {
      if (auto ext = a.get("Extension")) defaults[core::ascii_lower(*ext)] = std::string(*type);
    }
  }
  void end(XmlName) override {}
  void text(std::string_view) override {}
};

// Resolves internal targets against source_, the part that owns the relationships, while external
// ones are not resolved. Missing attributes do not raise an error, so callers must expect an empty
// id or type.
class RelationshipsHandler : public XmlHandler {
 public:
  explicit RelationshipsHandler(std::string_view source) : source_(source) {}
  std::vector<Relationship> found;
  void start(XmlName local, const XmlAttributes& a) override {
    if (local != "Relationship") return;
    Relationship rel;
    rel.id = std::string(a.get("Id").value_or(""));
    rel.type = std::string(a.get("Type").value_or(""));
    auto mode = a.get("TargetMode");
    rel.external = mode && *mode == "External";
    auto target = a.get_text("Target").value_or("");
    rel.target = rel.external ? std::string(target) : resolve_target(source_, target);
    found.push_back(std::move(rel));
  }
  void end(XmlName) override {}
  void text(std::string_view) override {}

 private:
  std::string source_;
};

}  // namespace

std::string_view relationship_kind(std::string_view type) {
  auto slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// For example "\XL\Workbook.xml" becomes "xl/workbook.xml", and a name made of slashes alone
// becomes empty. The index, the override keys and the lookup in rewritten rely on this one form,
// so a change here affects them together.
std::string normalise_part_name(std::string_view name) {
  std::string out = core::ascii_lower(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  auto first = out.find_first_not_of('/');
  return first == std::string::npos ? std::string() : out.substr(first);
}

namespace {


}  // namespace

// A target starting with a slash counts from the archive root, others from the source part's
// directory. From "xl/worksheets/sheet1.xml", the target "../drawings/d.xml" is joined as
// "xl/worksheets/../drawings/d.xml" and collapses to "xl/drawings/d.xml". Letter case is kept;
// find lowers it later.
std::string resolve_target(std::string_view source_part, std::string_view target) {
  // Part names in relationship targets are URIs: "sheet%201.xml" names "sheet 1.xml".
  std::string t = core::percent_decode_bytes(target);
  std::replace(t.begin(), t.end(), '\\', '/');
  std::string joined;
  if (!t.empty() && t[0] == '/')
    joined = t.substr(1);
  else if (auto dir = directory_of(source_part); !dir.empty())
    joined = std::string(dir) + "/" + t;
  else
    joined = t;
  // Collapse "." and ".." segments; a ".." above the root is dropped.
  std::vector<std::string> segments;
  std::size_t pos = 0;
  while (pos <= joined.size()) {
    auto next = joined.find('/', pos);
    if (next == std::string::npos) next = joined.size();
    std::string seg = joined.substr(pos, next - pos);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(std::move(seg));
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

// Takes over file, which the destructor closes; owner is borrowed, to build error messages.
PartStream::PartStream(zip_file_t* file, std::string part, std::uint64_t recorded_size,
                       std::uint64_t compressed_size, const Package* owner)
    : file_(file),
      recorded_size_(recorded_size),
      compressed_size_(compressed_size),
      part_(std::move(part)),
      owner_(owner) {}

PartStream::~PartStream() { zip_fclose(file_); }

// Tests the running total after each chunk, so a bomb is stopped part-way instead of after full
// expansion. With 100 KiB compressed, 16 MiB is exactly the floor and passes, while 20 MiB would
// be 204 times and throws. The division drops the remainder, so the limit trips from 201 times up.
// A compressed size of 0 turns the test off.
std::size_t PartStream::read(char* buffer, std::size_t size) {
  zip_int64_t n = zip_fread(file_, buffer, size);
  if (n < 0) throw owner_->damaged(part_, zip_error_strerror(zip_file_get_error(file_)));
  inflated_ += static_cast<std::uint64_t>(n);
  if (compressed_size_ > 0 && inflated_ > kInflationFloor && inflated_ / compressed_size_ > kMaxInflationRatio)
    throw owner_->damaged(part_, fmt::format("elle se décompresse à plus de {} fois sa taille", kMaxInflationRatio));
  return static_cast<std::size_t>(n);
}

std::unique_ptr<Package> Package::open(const fs::path& path) {
  // Comes before zip_open, which would report such a file merely as no zip archive and lose the
  // advice to convert it or remove its password.
  reject_ole2(path);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) {
    // Trouble reaching or reading the file is told apart here; the other error codes are reported
    // as content that is not a zip.
    if (error == ZIP_ER_NOENT || error == ZIP_ER_OPEN || error == ZIP_ER_READ)
      throw WorkbookError(WorkbookError::Reason::CannotOpen,
                          fmt::format("Impossible d'ouvrir le fichier « {} ».", path.string()));
    throw WorkbookError(WorkbookError::Reason::NotAWorkbook,
                        fmt::format("Le fichier « {} » n'est pas un classeur Excel .xlsx : ce n'est pas une "
                                    "archive zip lisible.",
                                    file_label(path)));
  }
  // The package owns the zip handle from here on, so the throws below release it through the
  // destructor. The constructor is private, hence no make_unique.
  std::unique_ptr<Package> package(new Package());
  package->path_ = path;
  package->zip_ = zip;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // emplace keeps the first entry when two names normalise alike.
    if (name) package->index_.emplace(normalise_part_name(name), static_cast<std::uint64_t>(i));
  }
  if (!package->has_part("[Content_Types].xml"))
    throw WorkbookError(WorkbookError::Reason::NotAWorkbook,
                        fmt::format("Le fichier « {} » n'est pas un classeur Excel .xlsx : l'archive ne contient "
                                    "pas de « [Content_Types].xml ».",
                                    file_label(path)));
  package->load_content_types();
  return package;
}

Package::~Package() {
  if (zip_) zip_discard(zip_);
}

// Called once index_ is filled, since finding a part by name goes through it.
void Package::load_content_types() {
  ContentTypesHandler handler;
  parse_part(*this, "[Content_Types].xml", handler);
  overrides_ = std::move(handler.overrides);
  defaults_ = std::move(handler.defaults);
}

std::optional<std::uint64_t> Package::find(std::string_view part) const {
  auto it = index_.find(normalise_part_name(part));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

bool Package::has_part(std::string_view part) const { return find(part).has_value(); }

std::vector<std::string> Package::entry_names() const {
  std::vector<std::string> names;
  zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) names.emplace_back(name);
  return names;
}

std::unique_ptr<PartStream> Package::open_part(std::string_view part) const {
  auto index = find(part);
  if (!index) throw damaged(part, "partie absente de l'archive");
  zip_stat_t st;
  const bool stat_ok = zip_stat_index(zip_, *index, 0, &st) == 0;
  // A size the archive does not tell becomes 0; a compressed size of 0 switches off the ratio
  // tests here and in PartStream::read.
  const std::uint64_t recorded = stat_ok && (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  const std::uint64_t compressed = stat_ok && (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  // Sizes the archive records already give a bomb away before anything is inflated; the check while
  // reading remains for an archive that records false sizes.
  if (compressed > 0 && recorded > PartStream::kInflationFloor &&
      recorded / compressed > PartStream::kMaxInflationRatio)
    throw damaged(part, fmt::format("elle se décompresse à plus de {} fois sa taille", PartStream::kMaxInflationRatio));
  zip_file_t* file = zip_fopen_index(zip_, *index, 0);
  if (!file) throw damaged(part, zip_error_strerror(zip_get_error(zip_)));
  return std::unique_ptr<PartStream>(new PartStream(file, std::string(part), recorded, compressed, this));
}

// Reads until PartStream::read returns 0, so the ratio test covers whole-part reads too.
std::string Package::read_part(std::string_view part) const {
  auto stream = open_part(part);
  std::string out;
  char buffer[65536];
  while (std::size_t n = stream->read(buffer, sizeof buffer)) out.append(buffer, n);
  return out;
}

// An override wins even if the extension has a default. Without one, "xl/media/image1.png" is
// looked up as "png".
std::string Package::content_type(std::string_view part) const {
  std::string name = normalise_part_name(part);
  if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  auto dot = name.rfind('.');
  if (dot != std::string::npos)
    if (auto it = defaults_.find(name.substr(dot + 1)); it != defaults_.end()) return it->second;
  return {};
}

// The .rels part sits in a _rels directory beside the part: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and the empty name gives "_rels/.rels". The handler receives part,
// not rels, because targets are relative to the part that owns them.
std::vector<Relationship> Package::relationships(std::string_view part) const {
  std::string dir(directory_of(part));
  std::string file(part.substr(dir.empty() ? 0 : dir.size() + 1));
  std::string rels = (dir.empty() ? std::string() : dir + "/") + "_rels/" + file + ".rels";
  if (!has_part(rels)) return {};
  RelationshipsHandler handler(part);
  parse_part(*this, rels, handler);
  return std::move(handler.found);
}

// Returned, not thrown: the caller must write the throw itself.
WorkbookError Package::damaged(std::string_view part, std::string_view detail) const {
  return WorkbookError(WorkbookError::Reason::DamagedPart,
                       fmt::format("Le classeur « {} » est endommagé : la partie « {} » est illisible ({}).",
                                   file_label(path_), part, detail));
}

}  // namespace xlsx
