#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.h"

#include <pcre2.h>

namespace core {

// Owns the compiled pattern. Freeing a null code is a no-op in PCRE2, so a constructor that throws
// after a failed compile still cleans up correctly.
struct Regex::Impl {
  pcre2_code* code = nullptr;
  ~Impl() { pcre2_code_free(code); }
};

// The result is a view into the subject, not a copy. An unset group and an index past the last
// group both read as empty; matched tells an unset group from one that matched empty text.
std::string_view RegexMatch::group(std::size_t i) const {
  if (!matched(i)) return {};
  return subject_.substr(spans_[i].first, spans_[i].second - spans_[i].first);
}

bool RegexMatch::matched(std::size_t i) const {
  return i < spans_.size() && spans_[i].first != std::string_view::npos;
}

Regex::Regex(std::string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
  // UCP makes \w, \d, \s and \b follow Unicode properties instead of ASCII. MATCH_INVALID_UTF lets
  // a subject with broken bytes be searched around them instead of failing the whole match.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (flags & CaseInsensitive) options |= PCRE2_CASELESS;
  if (flags & DotAll) options |= PCRE2_DOTALL;
  if (flags & Multiline) options |= PCRE2_MULTILINE;
  int err = 0;
  PCRE2_SIZE offset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &err, &offset,
                              nullptr);
  if (!impl_->code) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(err, msg, sizeof msg);
    throw RegexError("invalid regular expression at offset " + std::to_string(offset) + ": " +
                     reinterpret_cast<char*>(msg));
  }
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter if JIT is unavailable
}

// Defaulted here and not in the header because unique_ptr needs the complete Impl to destroy it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// The whole subject is passed along with the offset, not a cut copy, so look-behind and \b still
// see the text before `start`. A start equal to the size is allowed, since an empty match can sit
// at the end.
std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const {
  if (start > subject.size()) return std::nullopt;
  // Match data is created for each call, so concurrent searches on one Regex share nothing but the
  // compiled code.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, md,
                       nullptr);
  std::optional<RegexMatch> result;
  // A negative rc covers both no match and a matching error; either gives nullopt.
  if (rc > 0) {
    uint32_t groups = 0;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    RegexMatch m;
    m.subject_ = subject;
    // rc is one more than the highest group that took part, so later groups have to be filled in
    // by hand. For "(a)|(b)" on "a", rc is 2 while groups is 2, and group 2 is stored as npos.
    // Every match thus has groups + 1 spans.
    for (uint32_t i = 0; i <= groups; ++i) {
      if (static_cast<int>(i) < rc && ov[2 * i] != PCRE2_UNSET)
        m.spans_.emplace_back(ov[2 * i], ov[2 * i + 1]);
      else
        m.spans_.emplace_back(std::string_view::npos, std::string_view::npos);
    }
    result = std::move(m);
  }
  pcre2_match_data_free(md);
  return result;
}

bool Regex::full_match(std::string_view subject) const {
  auto m = search(subject);
  // Retry from later starts is unnecessary for anchored use; callers anchor with \A...\z when needed.
  return m && m->start() == 0 && m->end() == subject.size();
}

namespace {
// Next position after a match; an empty match advances by one UTF-8 character.
std::size_t next_start(std::string_view s, const RegexMatch& m) {
  if (m.end() > m.start()) return m.end();
  // In "éa" an empty match at 0 tries byte 1, finds the second byte of "é" and moves on to 2. At
  // the end of the subject the result exceeds its size, which is what stops find_all.
  std::size_t p = m.end() + 1;
  while (p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) ++p;
  return p;
}
}  // namespace

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> out;
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    auto m = search(subject, pos);
    if (!m) break;
    pos = next_start(subject, *m);
    out.push_back(std::move(*m));
  }
  return out;
}

std::string Regex::replace(std::string_view subject, const std::function<std::string(const RegexMatch&)>& fn) const {
  std::string out;
  std::size_t copied = 0;
  // Matches are all found before `fn` first runs, and its output is not searched again.
  for (const auto& m : find_all(subject)) {
    out.append(subject.substr(copied, m.start() - copied));
    out += fn(m);
    copied = m.end();
  }
  out.append(subject.substr(copied));
  return out;
}

std::string Regex::replace(std::string_view subject, std::string_view replacement) const {
  return replace(subject, [&](const RegexMatch& m) {
    std::string r;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      char c = replacement[i];
      if (c == '$' && i + 1 < replacement.size()) {
        // Reads the longest run of digits, so "$12" means group 12 and not group 1 followed by
        // "2". A "$" without digits, or "${1" without its closing brace, is copied as it stands.
        std::size_t j = i + 1;
        bool braced = replacement[j] == '{';
        if (braced) ++j;
        std::size_t k = j;
        while (k < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[k]))) ++k;
        if (k > j && (!braced || (k < replacement.size() && replacement[k] == '}'))) {
          r += m.group(std::stoul(std::string(replacement.substr(j, k - j))));
          // Leaves i on the last character consumed, as the loop adds one: for "${1}" at 0, k is
          // 3, the brace; for "$1", k is 2 and i becomes 1.
          i = braced ? k : k - 1;
          continue;
        }
      }
      r += c;
    }
    return r;
  });
}

std::vector<std::string> Regex::split(std::string_view subject) const {
  std::vector<std::string> parts;
  std::size_t copied = 0;
  for (const auto& m : find_all(subject)) {
    // Empty matches do not cut, so a pattern such as "x*" does not split between characters.
    if (m.end() == m.start()) continue;
    parts.emplace_back(subject.substr(copied, m.start() - copied));
    copied = m.end();
  }
  // The tail is added even when empty: "a," split on "," gives "a" and "", and an empty subject
  // gives one empty part.
  parts.emplace_back(subject.substr(copied));
  return parts;
}

}  // namespace core
