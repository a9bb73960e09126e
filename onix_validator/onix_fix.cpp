/*
 * Checks an ONIX tree against a YAML profile of nested element blocks and turns violations into
 * Messages. ProfileReader converts the YAML into Block and Rule values once, while OnixFix is
 * being built, and refuses rules it cannot interpret, so checking works on a profile whose form is
 * already settled. validate then hands each top-level block and the root element to Run, which
 * finds the matching elements, applies the rules in profile order and descends into nested blocks
 * from each match. Errors and warnings collect in two lists owned by OnixFix; validate empties
 * both before it starts and messages joins them.
 */
#include "onix_validator/onix_fix.h"

#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <variant>

#include "core/regex.h"
#include "core/unicode.h"
#include "onix_validator/isbn.h"
#include "onix_validator/onix_error.h"

namespace kalvet {

namespace fs = std::filesystem;

namespace {

// Required, Recommended and Multiple are judged on the set of matches as a whole, in Run::block;
// the other kinds are judged one element at a time, in Run::check. A new kind needs a branch in
// ProfileReader::block as well as a case in one of those two.
enum class RuleKind { Required, Recommended, Multiple, RequiresOneOf, Content, Length, Choice, DateFormat, Range, Type };
enum class TextType { Int, Isbn13, Isbn, Decimal };

struct Rule {
  explicit Rule(RuleKind k) : kind(k) {}
  RuleKind kind;
  std::string text;               // content, dateformat
  std::vector<std::string> list;  // choice, requires_one_of
  long low = 0, high = 0;         // length (low), range [low, high)
  TextType type = TextType::Int;
};

// Entry needs this name before Block is complete, since a Block holds entries that may themselves
// be Blocks. The unique_ptr breaks that cycle and makes Block movable but not copyable.
struct Block;
using Entry = std::variant<Rule, std::unique_ptr<Block>>;

struct Block {
  std::string path;  // as written, without its leading slashes
  std::vector<std::string> steps;
  std::vector<Entry> entries;  // in the profile's order
};

// ['01', '02'], the way lists appear in profile messages.
std::string list_text(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", '" : "'") + items[i] + "'";
  return out + "]";
}

std::string strip_slashes(const std::string& key) { return key.substr(key.find_first_not_of('/')); }

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> steps;
  std::stringstream in(path);
  for (std::string step; std::getline(in, step, '/');)
    if (!step.empty()) steps.push_back(step);
  return steps;
}

}  // namespace

// Defined outside the unnamed namespaces because the header forward-declares kalvet::Profile;
// inside one it would be a different type, and the header's unique_ptr would point to an
// incomplete one.
struct Profile {
  std::vector<Block> blocks;
};

namespace {

class ProfileReader {
 public:
  explicit ProfileReader(fs::path file) : file_(std::move(file)) {}

  Profile read() {
    YAML::Node doc;
    try {
      // A missing file and a syntax error both surface as YAML::Exception, so both become a
      // ProfileError that names the profile.
      doc = YAML::LoadFile(file_.string());
    } catch (const YAML::Exception& e) {
      fail(fmt::format("YAML illisible ({})", e.what()));
    }
    if (!doc.IsMap()) fail("le document n'est pas une table de clés");
    Profile profile;
    for (const auto& item : doc) {
      std::string key = scalar(item.first, "clé");
      // Top-level keys without a leading slash are skipped, whereas inside a block an unknown name
      // is an error.
      if (key.starts_with('/')) profile.blocks.push_back(block(key, item.second));
    }
    return profile;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw ProfileError(fmt::format("Profil de validation inutilisable : {} : {}", file_.string(), why));
  }

  std::string scalar(const YAML::Node& node, const std::string& what) const {
    if (!node.IsScalar()) fail(fmt::format("{} attendue comme texte", what));
    return node.Scalar();
  }

  template <typename T>
  T value(const YAML::Node& node, const std::string& key) const {
    try {
      return node.as<T>();
    } catch (const YAML::Exception&) {
      fail(fmt::format("valeur invalide pour « {} »", key));
    }
  }

  std::vector<std::string> names(const YAML::Node& node, const std::string& key) const {
    if (!node.IsSequence()) fail(fmt::format("« {} » attend une liste", key));
    std::vector<std::string> out;
    for (const auto& item : node) out.push_back(scalar(item, key));
    return out;
  }

  Block block(const std::string& key, const YAML::Node& rules) const {
    Block result;
    result.path = strip_slashes(key);
    result.steps = split_path(result.path);
    if (result.steps.empty()) fail(fmt::format("chemin vide « {} »", key));
    if (rules.IsNull()) return result;
    if (!rules.IsMap()) fail(fmt::format("le bloc « {} » n'est pas une table de règles", key));
    for (const auto& item : rules) {
      std::string name = scalar(item.first, "clé");
      const YAML::Node& v = item.second;
      if (name.starts_with('/')) {
        result.entries.emplace_back(std::make_unique<Block>(block(name, v)));
      } else if (name == "description" || name == "example") {
        continue;
      } else if (name == "required" || name == "recommended" || name == "multiple") {
        // Only the restrictive value asks for a check.
        bool flag = value<bool>(v, name);
        // "multiple: false" yields a rule and "multiple: true" none, the reverse of required and
        // recommended, where true yields one.
        if (name == "multiple" ? !flag : flag)
          result.entries.emplace_back(Rule(name == "required"      ? RuleKind::Required
                                           : name == "recommended" ? RuleKind::Recommended
                                                                   : RuleKind::Multiple));
      } else if (name == "requires_one_of" || name == "choice") {
        Rule rule(name == "choice" ? RuleKind::Choice : RuleKind::RequiresOneOf);
        rule.list = names(v, name);
        result.entries.emplace_back(std::move(rule));
      } else if (name == "content" || name == "dateformat") {
        Rule rule(name == "content" ? RuleKind::Content : RuleKind::DateFormat);
        rule.text = scalar(v, name);
        result.entries.emplace_back(std::move(rule));
      } else if (name == "length") {
        Rule rule(RuleKind::Length);
        rule.low = value<long>(v, name);
        result.entries.emplace_back(std::move(rule));
      } else if (name == "range") {
        if (!v.IsSequence() || v.size() != 2) fail("« range » attend deux entiers");
        Rule rule(RuleKind::Range);
        rule.low = value<long>(v[0], name);
        rule.high = value<long>(v[1], name);
        result.entries.emplace_back(std::move(rule));
      } else if (name == "type") {
        static const std::unordered_map<std::string, TextType> types{
            {"int", TextType::Int}, {"isbn13", TextType::Isbn13}, {"isbn", TextType::Isbn}, {"decimal", TextType::Decimal}};
        std::string type = scalar(v, name);
        auto it = types.find(type);
        if (it == types.end()) fail(fmt::format("type inconnu « {} »", type));
        Rule rule(RuleKind::Type);
        rule.type = it->second;
        result.entries.emplace_back(std::move(rule));
      } else {
        fail(fmt::format("règle inconnue « {} »", name));
      }
    }
    return result;
  }

  fs::path file_;
};

std::string local_name(const xmlNode* element) { return reinterpret_cast<const char*>(element->name); }

// libxml2 stores a namespace prefix apart from the name, so elements compare by local name
// whatever namespace they are in.
bool named(const xmlNode* node, const std::string& name) {
  return node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name);
}

// The element's own text before its first child element, as the profile compares it.
std::string leading_text(const xmlNode* element) {
  // The loop stops at the first child element and passes over comments: an X holding ab, a
  // comment, cd, a Y element and ef gives "abcd".
  std::string text;
  for (const xmlNode* child = element->children; child && child->type != XML_ELEMENT_NODE; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      text += reinterpret_cast<const char*>(child->content);
  return text;
}

// Descends one step per level through direct children only, so matches come out in document order.
// For the steps Title and Text it visits the Title children at depth 0 and collects their Text
// children at depth 1. steps must hold at least one name, as steps[0] is read as soon as node has
// a child.
void find_all(xmlNode* node, const std::vector<std::string>& steps, std::size_t depth, std::vector<xmlNode*>& out) {
  for (xmlNode* child = node->children; child; child = child->next) {
    if (!named(child, steps[depth])) continue;
    if (depth + 1 == steps.size())
      out.push_back(child);
    else
      find_all(child, steps, depth + 1, out);
  }
}

bool has_match(xmlNode* node, const std::vector<std::string>& steps) {
  std::vector<xmlNode*> found;
  find_all(node, steps, 0, found);
  return !found.empty();
}

bool reads_as_date(const std::string& text, const std::string& format) {
  std::istringstream in(text);
  std::tm tm{};
  in >> std::get_time(&tm, format.c_str());
  // get_time can succeed without using up the input, so the text counts as a date only if nothing
  // is left: "20240131x" with %Y%m%d leaves the x. fail() has to be read before peek(), because
  // peek() on a stream already at its end sets failbit.
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

bool is_decimal(const std::string& text) {
  // The anchors force the whole text to match, with blanks allowed around it. "5.", ".5" and "1e3"
  // pass; "9,99" and a lone "." do not.
  static const core::Regex decimal(R"(^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*$)");
  return decimal.contains(text);
}

std::optional<long long> as_integer(const std::string& text) {
  std::string trimmed = core::unicode::trim(text);
  // Numbers of up to eighteen digits fit a long long, so stoll cannot overflow and throw; longer
  // ones come back as nullopt, which the range rule reports as out of range.
  static const core::Regex integer(R"(^[+-]?\d{1,18}$)");
  if (!integer.contains(trimmed)) return std::nullopt;
  return std::stoll(trimmed);
}

}  // namespace

struct OnixFix::Run {
  OnixFix& fix;

  std::string location(const xmlNode* element, const std::string& path) const {
    long line = source_line(element);
    return line > 0 ? fmt::format("{}:{}", fix.onixfile_.filename(), line)
                    : fmt::format("{}:{}", fix.onixfile_.filename(), path);
  }

  void report(std::vector<Message>& into, const char* level, const xmlNode* element, const std::string& path,
              std::string text) const {
    into.push_back(Message{level, fix.name_, location(element, path), std::move(text), "SPECIFICATION ERROR"});
  }
  void error(const xmlNode* element, const std::string& path, std::string text) const {
    report(fix.errors_, "ERROR", element, path, std::move(text));
  }

  // node is an element matched by the enclosing block, or the root for top-level blocks, and
  // b.steps are looked up from its children; a leading double slash therefore does not mean a
  // search at any depth. Nested blocks run once per match, so when the outer element is missing
  // their own required rules stay silent.
  void block(const Block& b, xmlNode* node) const {
    std::vector<xmlNode*> matches;
    find_all(node, b.steps, 0, matches);
    for (const Entry& entry : b.entries) {
      if (const auto* sub = std::get_if<std::unique_ptr<Block>>(&entry)) {
        for (xmlNode* element : matches) block(**sub, element);
        continue;
      }
      const Rule& rule = std::get<Rule>(entry);
      switch (rule.kind) {
        case RuleKind::Required:
          // Reported at node, since the absent element has no position. One match along the path
          // is enough, even if another intermediate element lacks it.
          if (matches.empty()) error(node, b.path, fmt::format("Missing element {} within {}", b.path, local_name(node)));
          break;
        case RuleKind::Recommended:
          if (matches.empty())
            report(fix.warnings_, "WARNING", node, b.path,
                   fmt::format("Missing recommended element {} within {}", b.path, local_name(node)));
          break;
        case RuleKind::Multiple: only_one(b, matches); break;
        default:
          for (xmlNode* element : matches) check(rule, b.path, element);
      }
    }
  }

  // Counted once per parent, so that a long list of siblings costs one pass.
  void only_one(const Block& b, const std::vector<xmlNode*>& matches) const {
    // Matches of a path with several steps can have different parents, so the limit applies within
    // each parent: two Title elements with one Text each pass.
    std::unordered_map<const xmlNode*, int> per_parent;
    for (const xmlNode* element : matches) {
      if (per_parent.contains(element->parent)) continue;
      int count = 0;
      for (const xmlNode* sibling = element->parent->children; sibling; sibling = sibling->next)
        count += named(sibling, local_name(element));
      per_parent[element->parent] = count;
    }
    // Where a parent holds too many, each of the siblings is reported, the first included: three X
    // siblings give three errors.
    for (const xmlNode* element : matches)
      if (int count = per_parent[element->parent]; count > 1)
        error(element, b.path,
              fmt::format("Only one \"{}\" allowed per \"{}\" found {}", b.path, local_name(element->parent), count));
  }

  void check(const Rule& rule, const std::string& path, xmlNode* element) const {
    std::string text = leading_text(element);
    switch (rule.kind) {
      case RuleKind::RequiresOneOf: {
        // Counts the listed names that occur, not the elements, so two B children and no A count
        // as one. Finding none of the names fails just as finding two different ones does.
        auto present = std::count_if(rule.list.begin(), rule.list.end(),
                                     [&](const std::string& name) { return has_match(element, {name}); });
        if (present != 1)
          error(element, path, fmt::format("Exactly one of {} must be within {}", list_text(rule.list), local_name(element)));
        break;
      }
      case RuleKind::Content:
        if (text != rule.text) error(element, path, fmt::format("Expected content \"{}\" does not match \"{}\"", rule.text, text));
        break;
      case RuleKind::Length:
        if (static_cast<long>(core::unicode::length(text)) != rule.low)
          error(element, path, fmt::format("Expected {} characters for \"{}\"", rule.low, text));
        break;
      case RuleKind::Choice:
        if (std::find(rule.list.begin(), rule.list.end(), text) == rule.list.end())
          error(element, path, fmt::format("\"{}\" not one of \"{}\"", text, list_text(rule.list)));
        break;
      case RuleKind::DateFormat:
        if (!reads_as_date(text, rule.text))
          error(element, path, fmt::format("time data \"{}\" does not match format \"{}\"", text, rule.text));
        break;
      case RuleKind::Range: {
        auto number = as_integer(text);
        // high is excluded, so [1, 100] accepts 1 to 99. Text that is no integer, empty text
        // included, is also reported as out of range.
        if (!number || *number < rule.low || *number >= rule.high) error(element, path, fmt::format("\"{}\" out of range", text));
        break;
      }
      case RuleKind::Type: check_type(rule.type, path, element, text); break;
      default: break;
    }
  }

  void check_type(TextType type, const std::string& path, const xmlNode* element, const std::string& text) const {
    switch (type) {
      case TextType::Int: {
        std::vector<std::string> invalid;
        // Works on code points so that a multi-byte character is listed whole. Each offender is
        // listed once, in order of appearance: "1a2ba" gives ['a', 'b']. A sign or a blank is an
        // offender too, while empty text has none and raises no error.
        for (char32_t cp : core::unicode::decode(text)) {
          std::string c = core::unicode::encode(cp);
          if ((cp < U'0' || cp > U'9') && std::find(invalid.begin(), invalid.end(), c) == invalid.end())
            invalid.push_back(c);
        }
        if (!invalid.empty()) error(element, path, fmt::format("Not an Integer. Invalid chars {}.", list_text(invalid)));
        break;
      }
      case TextType::Isbn13:
        if (!is_valid_isbn13(text)) error(element, path, fmt::format("Invalid ISBN13: {}", text));
        break;
      case TextType::Isbn:
        if (!is_valid_isbn(text)) error(element, path, fmt::format("Invalid ISBN: {}", text));
        break;
      case TextType::Decimal:
        if (!is_decimal(text)) error(element, path, fmt::format("Invalid decimal value {}", text));
        break;
    }
  }
};

// Members initialise in the header's order, so the tree is obtained before the profile is read.
// onixfile is kept by reference and must outlive this object. For google_onix_30.yaml, name_
// becomes GOOGLE_ONIX_30.
OnixFix::OnixFix(OnixFile& onixfile, const fs::path& profile)
    : onixfile_(onixfile),
      tree_(onixfile.xml_tree()),
      profile_(std::make_unique<Profile>(ProfileReader(profile).read())),
      name_(core::unicode::to_upper(profile.stem().string())) {}

// Defined here, where Profile is complete, because unique_ptr needs the full type to delete it.
OnixFix::~OnixFix() = default;

std::vector<Message> OnixFix::validate() {
  errors_.clear();
  warnings_.clear();
  Run run{*this};
  xmlNode* root = xmlDocGetRootElement(tree_);
  for (const Block& b : profile_->blocks) run.block(b, root);
  return errors_;
}

std::vector<Message> OnixFix::messages() const {
  std::vector<Message> all = errors_;
  all.insert(all.end(), warnings_.begin(), warnings_.end());
  return all;
}

}  // namespace kalvet
