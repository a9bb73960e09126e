#pragma once
// The four folders and files of one site build, kept in a small JSON file so that the window can
// save them and fill its path fields from them later.
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace fendril {

inline constexpr int PROFILE_SCHEMA_VERSION = 1;
// The path members, in file order.
inline const std::array<std::string, 4> PROFILE_PATH_FIELDS = {"excel_path", "output_dir", "covers_dir", "assets_dir"};

// Paths are the texts the user typed or chose; the profile neither checks nor resolves them.
struct GenerationProfile {
  std::string excel_path;
  std::string output_dir;
  std::string covers_dir;
  std::string assets_dir;
  int schema_version = PROFILE_SCHEMA_VERSION;

  // The five members in file order.
  nlohmann::ordered_json to_json_dict() const;
  bool operator==(const GenerationProfile&) const = default;
};

// Profil de generation invalide ou illisible. The message is shown to the user as it is; a failure
// caused by a lower error carries it as a nested exception.
class GenerationProfileError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

GenerationProfile profile_from_mapping(const nlohmann::ordered_json& data);
GenerationProfile load_generation_profile(const std::filesystem::path& path);
// UTF-8, indent of 2, non-ASCII as is, final line feed; replaces any existing file. File-system
// errors reach the caller unchanged.
void save_generation_profile(const std::filesystem::path& path, const GenerationProfile& profile);
// The file's exact text for a profile.
std::string generation_profile_text(const GenerationProfile& profile);

}  // namespace fendril
