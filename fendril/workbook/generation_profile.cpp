/*
 * Converts a generation profile to JSON text and back. Loading runs in stages, where each needs
 * the one before: the raw bytes are read, checked as UTF-8, parsed as JSON, then mapped onto the
 * struct. A failure in the first three is rethrown as a GenerationProfileError with its cause
 * nested, while the mapping throws that type directly. Saving goes the other way, building the
 * complete text before the file is touched.
 */
#include "fendril/workbook/generation_profile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <utf8proc.h>

#include "core/files.h"

namespace fendril {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// A string is returned without the quotes dump() would add, so "1" reads as 1 in the error
// message; other values appear as JSON, such as true or 1.5.
std::string version_text(const ordered_json& version) {
  if (version.is_string()) return version.get<std::string>();
  return version.dump();
}

bool is_supported_version(const ordered_json& version) {
  // Numeric comparison: 1 and 1.0 pass; a string or a boolean never does.
  if (version.is_number_integer()) return version.get<std::int64_t>() == PROFILE_SCHEMA_VERSION;
  if (version.is_number_unsigned()) return version.get<std::uint64_t>() == PROFILE_SCHEMA_VERSION;
  // The constant is widened to double and compared exactly, so 1.0 matches and 1.5 does not.
  if (version.is_number_float()) return version.get<double>() == PROFILE_SCHEMA_VERSION;
  return false;
}

// Offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t first_invalid_utf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    utf8proc_int32_t cp = 0;
    // Passing the remaining length keeps a sequence cut off at the end of the text from being read
    // past its last byte.
    const utf8proc_ssize_t n = utf8proc_iterate(p + pos, static_cast<utf8proc_ssize_t>(bytes.size() - pos), &cp);
    // Errors are negative; stopping on zero as well guarantees that the loop advances.
    if (n <= 0) return pos;
    pos += static_cast<std::size_t>(n);
  }
  return std::string::npos;
}

std::string read_profile_bytes(const fs::path& path) {
  if (fs::is_directory(path)) throw std::runtime_error(path.string() + " est un dossier");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + " : " + std::strerror(errno));
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes`, not on `in`, so it yields an empty text that the JSON
  // parser then rejects.
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error(path.string() + " : lecture interrompue");
  return bytes.str();
}

// nlohmann's message without its "[json.exception.parse_error.101] " prefix.
std::string decoder_message(const nlohmann::json::exception& e) {
  std::string what = e.what();
  if (!what.empty() && what.front() == '[') {
    const auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  return what;
}

}  // namespace

ordered_json GenerationProfile::to_json_dict() const {
  // ordered_json keeps insertion order, so the order of these assignments is the key order in the
  // file.
  ordered_json out = ordered_json::object();
  out["schema_version"] = PROFILE_SCHEMA_VERSION;
  out["excel_path"] = excel_path;
  out["output_dir"] = output_dir;
  out["covers_dir"] = covers_dir;
  out["assets_dir"] = assets_dir;
  return out;
}

GenerationProfile profile_from_mapping(const ordered_json& data) {
  if (!data.is_object()) throw GenerationProfileError("Le profil de generation doit etre un objet JSON.");
  const auto version = data.find("schema_version");
  if (version == data.end() || version->is_null())
    throw GenerationProfileError("Version du profil de generation absente.");
  if (!is_supported_version(*version))
    throw GenerationProfileError("Version du profil de generation non prise en charge : " + version_text(*version) +
                                 ".");
  std::array<std::string, 4> values;
  // Going through the fixed field list, not the JSON members, makes the reported error independent
  // of the input's order and leaves unknown keys ignored. Absent and null members keep their empty
  // string.
  for (std::size_t i = 0; i < PROFILE_PATH_FIELDS.size(); ++i) {
    const auto member = data.find(PROFILE_PATH_FIELDS[i]);
    if (member == data.end() || member->is_null()) continue;
    if (!member->is_string())
      throw GenerationProfileError("La valeur du champ " + PROFILE_PATH_FIELDS[i] +
                                   " doit etre une chaine de caracteres ou null.");
    values[i] = member->get<std::string>();
  }
  // The indexes must follow the order of PROFILE_PATH_FIELDS.
  return {.excel_path = values[0], .output_dir = values[1], .covers_dir = values[2], .assets_dir = values[3]};
}

GenerationProfile load_generation_profile(const fs::path& path) {
  std::string text;
  try {
    text = read_profile_bytes(path);
    const std::size_t bad = first_invalid_utf8(text);
    if (bad != std::string::npos)
      throw std::runtime_error("le fichier n'est pas en UTF-8 (octet invalide à la position " + std::to_string(bad) +
                               ")");
  } catch (const std::exception& e) {
    // Must run inside the handler, since it captures the exception being handled as the nested
    // cause.
    std::throw_with_nested(GenerationProfileError(std::string("Profil de generation illisible : ") + e.what()));
  }
  ordered_json data;
  try {
    data = ordered_json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    std::throw_with_nested(
        GenerationProfileError("JSON invalide dans le profil de generation : " + decoder_message(e)));
  }
  // Outside both try blocks, so mapping errors keep their own message and carry no nested cause.
  return profile_from_mapping(data);
}

std::string generation_profile_text(const GenerationProfile& profile) {
  return profile.to_json_dict().dump(2, ' ', /*ensure_ascii=*/false) + "\n";
}

void save_generation_profile(const fs::path& path, const GenerationProfile& profile) {
  core::write_file(path, generation_profile_text(profile));
}

}  // namespace fendril
