// Every workbook of the shared corpus against the dump an independent reader (openpyxl 3.0.9) made
// of it. The comparison knows only the reference reader's documented quirks: strict files given as
// t="d" ISO text, time-of-day values for serials below 1, durations for elapsed-time formats, and
// millisecond rounding, and its date heuristic (a date letter counts only with another character
// before it, so "d" or "h" alone is a number to it). Empty texts are left out on both sides: our
// reader reads an empty text as an empty cell. Everything else must match cell for cell.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <unordered_map>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "xlsx/workbook.h"

namespace xlsx {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using core::Cell;

// Files the reference reader could not open, and what we make of them.
enum class Expect { Opens, Encrypted, NotAWorkbook };
const std::map<std::string, Expect> REFERENCE_FAILURES = {
    {"cal_pass_protected.xlsx", Expect::Encrypted},
    {"xlnt_encrypted_libre.xlsx", Expect::Encrypted},
    {"roo_type_openoffice_ods.xlsx", Expect::NotAWorkbook},
    {"xlnt_powerpoint_presentation.xlsx", Expect::NotAWorkbook},
    // openpyxl's own failures (backslash entry names, a missing sharedStrings part that no cell
    // uses, a style index out of range): the cell data is sound and must be read.
    {"cal_issue_530_backslash_paths.xlsx", Expect::Opens},
    {"roo_implicit_coordinates.xlsx", Expect::Opens},
    {"cal_minimal_package.xlsx", Expect::Opens},
    {"sjs_wtf_path.xlsx", Expect::Opens},
    {"xlnt_large.xlsx", Expect::Opens},
};

using namespace std::chrono;

double seconds_of(const core::DateTime& d) {
  sys_days day{year{d.year} / month{unsigned(d.month)} / core::DateTime{}.day};
  day += days{d.day - 1};
  return double(duration_cast<seconds>(day.time_since_epoch()).count()) + d.hour * 3600.0 + d.minute * 60.0 + d.second;
}

// "2014-01-16T15:59:59.999000", "2009-08-31", "12:30:00", "PT255H10M10S", "-PT28H48M0S".
struct ReferenceTime {
  enum { DateTime, DateOnly, TimeOfDay, Duration } form;
  double seconds = 0;  // since 1970 (DateTime, DateOnly), since midnight, or the duration
};

std::optional<ReferenceTime> parse_reference_time(const std::string& s) {
  int y, mo, d, h = 0, mi = 0;
  double sec = 0;
  if (s.find("PT") != std::string::npos) {
    bool negative = s[0] == '-';
    if (std::sscanf(s.c_str() + (negative ? 3 : 2), "%dH%dM%lfS", &h, &mi, &sec) != 3) return std::nullopt;
    double total = h * 3600.0 + mi * 60.0 + sec;
    return ReferenceTime{ReferenceTime::Duration, negative ? -total : total};
  }
  if (s.size() >= 8 && s[2] == ':' && std::sscanf(s.c_str(), "%d:%d:%lf", &h, &mi, &sec) == 3)
    return ReferenceTime{ReferenceTime::TimeOfDay, h * 3600.0 + mi * 60.0 + sec};
  int fields = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (fields != 3 && fields != 6) return std::nullopt;
  double t = seconds_of({y, mo, d, 0, 0, 0}) + h * 3600.0 + mi * 60.0 + sec;
  return ReferenceTime{fields == 3 ? ReferenceTime::DateOnly : ReferenceTime::DateTime, t};
}

bool same_time(const ReferenceTime& ref, const core::DateTime& ours, bool date1904) {
  double t = seconds_of(ours);
  switch (ref.form) {
    case ReferenceTime::DateTime:
      return std::fabs(t - ref.seconds) <= 0.5;  // the reference keeps milliseconds, we keep seconds
    case ReferenceTime::DateOnly:
      return t == ref.seconds;
    case ReferenceTime::TimeOfDay:
      return std::fabs(std::fmod(std::fmod(t, 86400.0) + 86400.0, 86400.0) - ref.seconds) <= 0.5;
    case ReferenceTime::Duration: {
      // The duration is the serial in days; undo our date reading of it.
      double epoch = seconds_of(date1904 ? core::DateTime{1904, 1, 1} : core::DateTime{1899, 12, 30});
      double serial_seconds = t - epoch;
      if (!date1904 && serial_seconds >= 2 * 86400.0 && serial_seconds < 61 * 86400.0) serial_seconds -= 86400.0;
      return std::fabs(serial_seconds - ref.seconds) <= 0.5;
    }
  }
  return false;
}

// The first section of the code, without quoted text, escaped characters and [...] sections, has a
// date letter at a position past the first.
bool reference_sees_date(const std::string& code) {
  std::string kept;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      auto close = code.find('"', i + 1);
      i = close == std::string::npos ? code.size() : close;
    } else if (c == '[') {
      auto close = code.find(']', i + 1);
      i = close == std::string::npos ? code.size() : close;
    } else if (c == '\\') {
      ++i;
    } else {
      kept += c;
    }
  }
  return kept.find_first_of("dmhysDMHYS", 1) != std::string::npos;
}

bool matches(const json& ref, const RawCell& ours, bool date1904) {
  const std::string type = ref[2];
  const json& value = ref[3];
  const Cell& v = ours.value;
  if (type == "n" && v.kind() == Cell::Kind::DateTime && !reference_sees_date(ours.number_format)) {
    ReferenceTime as_duration{ReferenceTime::Duration, value.get<double>() * 86400.0};
    return same_time(as_duration, v.as_datetime(), date1904);
  }
  if (type == "s") return v.is_text() && v.as_text() == value.get<std::string>();
  if (type == "b") return v.kind() == Cell::Kind::Boolean && v.as_bool() == value.get<bool>();
  if (type == "e") return v.kind() == Cell::Kind::MissingNumber && ours.error == value.get<std::string>();
  if (type == "n") {
    if (value.is_number_integer()) return v.kind() == Cell::Kind::Integer && v.as_integer() == value.get<std::int64_t>();
    return v.kind() == Cell::Kind::Float && v.as_float() == value.get<double>();
  }
  if (type == "d") {
    auto t = parse_reference_time(value.get<std::string>());
    return t && v.kind() == Cell::Kind::DateTime && same_time(*t, v.as_datetime(), date1904);
  }
  return false;
}

std::string describe(const RawCell* c) {
  if (!c) return "(rien)";
  return std::string(core::kind_name(c->value.kind())) + " " + c->value.text_form() + c->error + " [" +
         c->number_format + "]";
}

struct Tally {
  std::size_t reference_cells = 0, matched = 0, extra = 0, sheets = 0, sheets_matched = 0;
};

void compare_workbook(const fs::path& file, const json& reference, Tally& tally) {
  auto wb = Workbook::open(file);
  std::vector<std::string> names;
  for (const auto& s : reference["sheets"]) names.push_back(s["name"]);
  EXPECT_EQ(wb.sheet_names(), names);
  for (const auto& sheet : reference["sheets"]) {
    const std::string name = sheet["name"];
    if (!wb.has_sheet(name)) continue;
    std::unordered_map<std::uint64_t, RawCell> ours;
    auto key_of = [](std::size_t row, std::size_t column) { return (std::uint64_t(row) << 16) | column; };
    for (auto& c : wb.read_cells(name)) ours.emplace(key_of(c.row, c.column), std::move(c));
    std::size_t differences = 0;
    std::string examples;
    auto note = [&](const std::string& where, const std::string& what) {
      if (++differences <= 5) examples += "  " + where + ": " + what + "\n";
    };
    for (const auto& ref : sheet["cells"]) {
      if (ref[2] == "s" && ref[3] == "") continue;
      ++tally.reference_cells;
      auto row = ref[0].get<std::size_t>(), column = ref[1].get<std::size_t>();
      auto it = ours.find(key_of(row, column));
      auto where = [&] { return std::to_string(row) + ":" + std::to_string(column); };
      if (it == ours.end()) {
        note(where(), "référence " + ref.dump() + ", lu (rien)");
        continue;
      }
      if (matches(ref, it->second, wb.date1904())) ++tally.matched;
      else note(where(), "référence " + ref.dump() + ", lu " + describe(&it->second));
      ours.erase(it);
    }
    for (const auto& [key, cell] : ours) {
      ++tally.extra;
      note(std::to_string(cell.row) + ":" + std::to_string(cell.column), "lu en plus " + describe(&cell));
    }
    ++tally.sheets;
    if (differences == 0) ++tally.sheets_matched;
    EXPECT_EQ(differences, 0u) << file.filename().string() << " / " << name << "\n" << examples;
  }
}

TEST(Corpus, EveryWorkbookMatchesItsReference) {
  auto corpus = test_support::shared_path("xlsx-corpus");
  if (!corpus) GTEST_SKIP() << "xlsx-corpus absent (FENDRIL_SHARED_DIR): corpus comparison skipped";
  std::vector<fs::path> references;
  for (const auto& e : fs::directory_iterator(*corpus / "reference"))
    if (e.path().extension() == ".json") references.push_back(e.path());
  std::sort(references.begin(), references.end());
  ASSERT_FALSE(references.empty());

  Tally tally;
  std::size_t files = 0;
  for (const auto& ref_path : references) {
    fs::path file = *corpus / ref_path.stem();  // "name.xlsx.json" -> "name.xlsx"
    SCOPED_TRACE(file.filename().string());
    json reference = json::parse(test_support::read_file(ref_path));
    ++files;
    if (reference.contains("error")) {
      auto expected = REFERENCE_FAILURES.find(file.filename().string());
      ASSERT_NE(expected, REFERENCE_FAILURES.end()) << "unexpected reference failure " << reference["error"];
      try {
        auto wb = Workbook::open(file);
        for (const auto& name : wb.sheet_names()) wb.read_cells(name);
        EXPECT_EQ(expected->second, Expect::Opens);
      } catch (const WorkbookError& e) {
        auto reason = e.reason();
        EXPECT_TRUE((expected->second == Expect::Encrypted && reason == WorkbookError::Reason::Encrypted) ||
                    (expected->second == Expect::NotAWorkbook && reason == WorkbookError::Reason::NotAWorkbook))
            << e.what();
      }
      continue;
    }
    try {
      compare_workbook(file, reference, tally);
    } catch (const WorkbookError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  double rate = tally.reference_cells ? 100.0 * double(tally.matched) / double(tally.reference_cells + tally.extra) : 0;
  std::printf("corpus: %zu files, %zu/%zu sheets identical, %zu/%zu reference cells matched, %zu extra cells read, "
              "match rate %.4f%%\n",
              files, tally.sheets_matched, tally.sheets, tally.matched, tally.reference_cells, tally.extra, rate);
  RecordProperty("match_rate", std::to_string(rate));
}

}  // namespace
}  // namespace xlsx
