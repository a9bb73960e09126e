#pragma once
// PCRE2 in UTF mode, compiled once (with JIT when available); safe to share between threads.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RegexMatch {
 public:
  // Group 0 is the whole match; an unset group reads as empty.
  std::string_view group(std::size_t i = 0) const;
  bool matched(std::size_t i) const;
  std::size_t start(std::size_t i = 0) const { return spans_.at(i).first; }
  std::size_t end(std::size_t i = 0) const { return spans_.at(i).second; }
  std::size_t group_count() const { return spans_.size(); }

 private:
  friend class Regex;
  std::string_view subject_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // npos for unset groups
};

class Regex {
 public:
  enum Flags : unsigned { None = 0, CaseInsensitive = 1, DotAll = 2, Multiline = 4 };

  // Throws RegexError on an invalid pattern.
  explicit Regex(std::string_view pattern, unsigned flags = None);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
  bool contains(std::string_view subject) const { return search(subject).has_value(); }
  // The whole subject matches.
  bool full_match(std::string_view subject) const;
  std::vector<RegexMatch> find_all(std::string_view subject) const;
  // Every match replaced by what `fn` returns.
  std::string replace(std::string_view subject, const std::function<std::string(const RegexMatch&)>& fn) const;
  // Every match replaced by `replacement`, where $1 or ${1} name a group.
  std::string replace(std::string_view subject, std::string_view replacement) const;
  std::vector<std::string> split(std::string_view subject) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace core
