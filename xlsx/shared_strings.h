#pragma once
// The shared string table: rich-text runs joined, phonetic runs (<rPh>) left out. Text is kept as
// stored; "_xHHHH_" escapes are not decoded (the loaders clean "_x000D_" themselves).
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class Package;

std::vector<std::string> load_shared_strings(const Package& package, std::string_view part);

}  // namespace xlsx
