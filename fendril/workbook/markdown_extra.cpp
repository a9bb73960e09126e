/*
 * Turns Markdown text into HTML through cmark-gfm, handling the extra syntax before and after the
 * parse. Abbreviation definitions are cut out of the raw text, the rest is parsed, and Extras then
 * edits the document tree in place before a final render. Each construct that cmark has no node
 * for is rendered on its own and put back as a raw HTML node, so the last render copies it
 * through. Extras::convert is the one entry and calls itself for Markdown inside HTML blocks,
 * handing down the abbreviations known so far. Nodes are often freed or replaced during the walk,
 * so the next node has to be fetched before the current one is handled.
 */
#include "fendril/workbook/markdown_extra.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/html.h"
#include "core/regex.h"

namespace fendril {
namespace {

// Every render here depends on CMARK_OPT_UNSAFE: without it cmark replaces raw HTML with a
// placeholder comment, and the abbr elements, definition lists and attributed headings made below
// are all raw HTML nodes.
constexpr int CMARK_OPTIONS = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;

using Abbreviations = std::vector<std::pair<std::string, std::string>>;  // longest first

// Freeing a node frees its whole subtree, so a NodePtr should hold only a root, never a node still
// linked into a tree that something else owns.
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeFree>;

// cmark gives null for a node kind that has no literal; that becomes an empty string. The result
// is a copy, so it stays usable after the node's literal is replaced.
std::string literal(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? s : "";
}

cmark_node_type type(cmark_node* n) { return cmark_node_get_type(n); }

// ---- abbreviations: "*[ABBR]: meaning" lines, taken out of the text before parsing ----

// Definition lines outside fenced code blocks are removed from `text` and returned.
Abbreviations take_abbreviations(std::string& text) {
  // Up to three leading spaces are allowed, as four would make the line indented code in Markdown.
  // The abbreviation needs at least one character, which keeps the search in mark_abbreviations
  // from ever looking for an empty string; the meaning may be empty.
  static const core::Regex definition(R"(^ {0,3}\*\[([^\]\n]+)\]:[ \t]*(.*?)[ \t]*$)");
  static const core::Regex fence(R"(^ {0,3}(```|~~~))");
  Abbreviations found;
  std::string kept;
  std::string fence_marker;
  std::size_t pos = 0;
  // The bound is inclusive so that the empty piece after a final newline is visited too; it adds
  // nothing to the kept text. pos then becomes size + 1 and ends the loop.
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string_view line(text.data() + pos, eol - pos);
    bool drop = false;
    if (auto f = fence.search(line)) {
      const std::string marker(f->group(1));
      // A fence is closed only by the marker that opened it, so a ~~~ line inside a ``` block
      // changes nothing. While fence_marker is set, a line that looks like a definition is left as
      // code.
      if (fence_marker.empty()) fence_marker = marker;
      else if (marker == fence_marker) fence_marker.clear();
    } else if (fence_marker.empty()) {
      if (auto d = definition.search(line)) {
        found.emplace_back(std::string(d->group(1)), std::string(d->group(2)));
        drop = true;
      }
    }
    // The newline is added only where the source had one, so text without a final newline doesn't
    // gain one.
    if (!drop) kept.append(line).append(eol < text.size() ? "\n" : "");
    pos = eol + 1;
  }
  if (!found.empty()) text = kept;
  // Longest first lets mark_abbreviations prefer the longer of two entries that start at the same
  // place. The stable sort keeps equal lengths in source order, so the first of two definitions of
  // the same abbreviation wins.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return found;
}

// Bytes from 0x80 up count as part of a word, so UTF-8 letters with accents don't end one: "CA" is
// not found in "CAÉ". The argument has to be unsigned, since isalnum is undefined for negative
// values.
bool word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80 || c == '_'; }

// Splits a text node around every whole-word use of an abbreviation, which becomes an abbr element.
void mark_abbreviations(cmark_node* text_node, const Abbreviations& abbreviations) {
  const std::string s = literal(text_node);
  std::size_t best_at = std::string::npos;
  const std::pair<std::string, std::string>* best = nullptr;
  // Finds the earliest whole-word use over all abbreviations. Each entry is searched only up to
  // its first whole-word hit, because later uses are found when the rest of the text is handled.
  for (const auto& abbr : abbreviations) {
    for (std::size_t at = s.find(abbr.first); at != std::string::npos; at = s.find(abbr.first, at + 1)) {
      const std::size_t end = at + abbr.first.size();
      const bool starts = at == 0 || !word_byte(static_cast<unsigned char>(s[at - 1]));
      const bool ends = end == s.size() || !word_byte(static_cast<unsigned char>(s[end]));
      if (starts && ends) {
        // The strict comparison keeps the earlier entry on a tie. With "HTML CSS" and "HTML" both
        // found at 0, the longer one comes first in the list and stays.
        if (at < best_at) best_at = at, best = &abbr;
        break;
      }
    }
  }
  if (!best) return;
  const std::string after = s.substr(best_at + best->first.size());
  // The original node keeps the text before the match, possibly empty, and the new nodes go after
  // it. Callers holding a pointer to this node can therefore go on using it.
  cmark_node_set_literal(text_node, s.substr(0, best_at).c_str());
  // The element is an inline HTML node and not text, so its content is not searched for
  // abbreviations again.
  cmark_node* abbr = cmark_node_new(CMARK_NODE_HTML_INLINE);
  const std::string html = "<abbr title=\"" + core::html_escape(best->second) + "\">" + core::html_escape(best->first) + "</abbr>";
  cmark_node_set_literal(abbr, html.c_str());
  cmark_node_insert_after(text_node, abbr);
  if (!after.empty()) {
    cmark_node* rest = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(rest, after.c_str());
    cmark_node_insert_after(abbr, rest);
    // The remainder is a new node that the caller's list doesn't hold, so it is handled here. Each
    // call works on a shorter string, which ends the recursion.
    mark_abbreviations(rest, abbreviations);
  }
}

// ---- attribute lists: "{: #id .classe clé=valeur}" ----

// The attributes of a list, ready to go into an opening tag (with a leading space); "" when none is usable.
std::string attribute_text(std::string_view list) {
  // Groups 1 and 2 are an id and a class, group 3 is a key, and groups 4, 5 and 6 hold its value
  // in double quotes, single quotes or bare. For example "#a .b .c lang=fr" gives id="a" class="b
  // c" lang="fr", with a leading space.
  static const core::Regex token(R"re(#([-\w:.]+)|\.([-\w]+)|([A-Za-z_][-\w:.]*)=(?:"([^"]*)"|'([^']*)'|([^\s"'}]+)))re");
  std::string id, classes, others;
  for (const auto& m : token.find_all(list)) {
    if (m.matched(1)) {
      id = m.group(1);
    } else if (m.matched(2)) {
      classes += (classes.empty() ? "" : " ") + std::string(m.group(2));
    } else {
      const std::string key(m.group(3));
      // Event handlers never come from the workbook; the page's sanitiser would drop them anyway.
      if (key.size() >= 2 && (key[0] == 'o' || key[0] == 'O') && (key[1] == 'n' || key[1] == 'N')) continue;
      const std::string_view value = m.matched(4) ? m.group(4) : m.matched(5) ? m.group(5) : m.group(6);
      // A later id replaces an earlier one, while classes add up, whether written as .name or
      // class=name. Both are kept apart from the other keys so that neither attribute is written
      // twice in the tag.
      if (key == "id") id = value;
      else if (key == "class") classes += (classes.empty() ? "" : " ") + std::string(value);
      else others += " " + key + "=\"" + core::html_escape(value) + "\"";
    }
  }
  std::string out;
  if (!id.empty()) out += " id=\"" + core::html_escape(id) + "\"";
  if (!classes.empty()) out += " class=\"" + core::html_escape(classes) + "\"";
  return out + others;
}

const core::Regex& trailing_list_re() {
  // The colon is optional, so {#id} works like {: #id}. Blanks before the brace belong to the
  // match, so cutting at its start leaves no trailing space: "Titre {#a}" matches at 5 and leaves
  // "Titre".
  static const core::Regex re(R"([ \t]*\{:?[ \t]*([^{}\n]*?)[ \t]*\}[ \t]*$)");
  return re;
}

// ---- rendering pieces of the tree ----

std::string render(cmark_node* node, cmark_llist* extensions) {
  // Extensions are passed along because nodes such as strikethrough are rendered by the extension
  // that made them. The string comes from cmark's allocator, so it is copied and then given back
  // to that allocator.
  char* html = cmark_render_html(node, CMARK_OPTIONS, extensions);
  if (!html) return {};
  std::string out(html);
  cmark_get_default_mem_allocator()->free(html);
  return out;
}

// The HTML of inline nodes [first, stop) moved into a scratch paragraph.
std::string render_inlines(cmark_node* first, cmark_node* stop, cmark_llist* extensions) {
  // The scratch document owns the moved nodes and frees them on return. Callers must not touch the
  // nodes before stop afterwards, but stop itself stays in its old parent and becomes the first
  // child there.
  NodePtr scratch(cmark_node_new(CMARK_NODE_DOCUMENT));
  cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
  cmark_node_append_child(scratch.get(), paragraph);
  for (cmark_node* n = first; n && n != stop;) {
    // The sibling is read before the unlink, which clears the node's links.
    cmark_node* next = cmark_node_next(n);
    cmark_node_unlink(n);
    cmark_node_append_child(paragraph, n);
    n = next;
  }
  std::string html = render(scratch.get(), extensions);
  // Strips the paragraph wrapper so the caller can put the inline HTML into dt or dd. Trailing
  // newlines go first, as the closing tag is otherwise not at the end of the string.
  if (html.rfind("<p>", 0) == 0) html.erase(0, 3);
  while (!html.empty() && html.back() == '\n') html.pop_back();
  if (html.size() >= 4 && html.compare(html.size() - 4, 4, "</p>") == 0) html.resize(html.size() - 4);
  return html;
}

// A block node replaced by raw HTML; the old node is freed.
cmark_node* replace_with_html(cmark_node* node, const std::string& html) {
  // The new block takes the old node's place among its siblings. Any pointer to the old node or
  // its children is dead after this call.
  cmark_node* block = cmark_node_new(CMARK_NODE_HTML_BLOCK);
  cmark_node_set_literal(block, html.c_str());
  cmark_node_replace(node, block);
  cmark_node_free(node);
  return block;
}

// The first node of each line of a paragraph (lines are cut at soft and hard breaks).
std::vector<cmark_node*> line_starts(cmark_node* paragraph) {
  // A line is represented by its first inline node only. An empty result means the paragraph holds
  // nothing but breaks, or nothing at all.
  std::vector<cmark_node*> starts;
  bool at_start = true;
  for (cmark_node* n = cmark_node_first_child(paragraph); n; n = cmark_node_next(n)) {
    const auto t = type(n);
    if (t == CMARK_NODE_SOFTBREAK || t == CMARK_NODE_LINEBREAK) {
      at_start = true;
      continue;
    }
    if (at_start) starts.push_back(n);
    at_start = false;
  }
  return starts;
}

// The colon needs a blank after it, so a line starting with ":-)" or "::" is ordinary text.
bool starts_definition(cmark_node* n) {
  if (!n || type(n) != CMARK_NODE_TEXT) return false;
  const std::string s = literal(n);
  return s.size() >= 2 && s[0] == ':' && (s[1] == ' ' || s[1] == '\t');
}

void drop_definition_mark(cmark_node* n) {
  std::string s = literal(n);
  // The search starts at 1 to skip the colon, so ":  texte" becomes "texte". If only blanks
  // follow, nothing is found and the erase clears the whole string.
  s.erase(0, s.find_first_not_of(" \t", 1));
  cmark_node_set_literal(n, s.c_str());
}

// Removes the break node right before `n`, if any.
void drop_break_before(cmark_node* n) {
  cmark_node* prev = cmark_node_previous(n);
  if (prev && (type(prev) == CMARK_NODE_SOFTBREAK || type(prev) == CMARK_NODE_LINEBREAK)) {
    cmark_node_unlink(prev);
    cmark_node_free(prev);
  }
}

// One pass over one document. The extension list and the abbreviations are borrowed and must
// outlive the object.
class Extras {
 public:
  Extras(cmark_llist* extensions, const Abbreviations& abbreviations)
      : extensions_(extensions), abbreviations_(abbreviations) {}

  void apply(cmark_node* document) {
    // Abbreviations come first because blocks() turns headings, paragraphs and definition lists
    // into raw HTML, after which their text nodes no longer exist.
    if (!abbreviations_.empty()) abbreviate(document);
    blocks(document);
  }

 private:
  void abbreviate(cmark_node* root) {
    // The nodes are gathered before any is changed, since marking inserts siblings and the
    // iterator should not walk a tree that is being edited.
    std::vector<cmark_node*> texts;
    cmark_iter* it = cmark_iter_new(root);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
      cmark_node* n = cmark_iter_get_node(it);
      if (ev == CMARK_EVENT_ENTER && type(n) == CMARK_NODE_TEXT) texts.push_back(n);
    }
    cmark_iter_free(it);
    for (cmark_node* n : texts) mark_abbreviations(n, abbreviations_);
  }

  // Walks the block containers; each block may be replaced by raw HTML.
  void blocks(cmark_node* container) {
    for (cmark_node* n = cmark_node_first_child(container); n;) {
      // Fetched before the node is handled, because handling may free it. This also means an HTML
      // block put in its place is not visited again as if it came from the source.
      cmark_node* next = cmark_node_next(n);
      switch (type(n)) {
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_LIST:
        case CMARK_NODE_ITEM:
          blocks(n);
          break;
        case CMARK_NODE_HEADING:
          heading(n);
          break;
        case CMARK_NODE_PARAGRAPH:
          // Only a paragraph can use up its following sibling, as a loose definition list does, so
          // it decides itself where the walk goes on.
          next = paragraph(n);
          break;
        case CMARK_NODE_HTML_BLOCK:
          html_block(n);
          break;
        default:
          break;
      }
      n = next;
    }
  }

  void heading(cmark_node* h) {
    cmark_node* last = cmark_node_last_child(h);
    // The list has to sit in the heading's last text node; a heading that ends in code, emphasis
    // or a link is left to cmark.
    if (!last || type(last) != CMARK_NODE_TEXT) return;
    std::string s = literal(last);
    auto m = trailing_list_re().search(s);
    if (!m) return;
    const std::string attrs = attribute_text(m->group(1));
    s.resize(m->start());
    cmark_node_set_literal(last, s.c_str());
    std::string html = render(h, extensions_);
    // Position 3 is the end of "<h2", so <h2>Titre</h2> with id "a" becomes <h2 id="a">Titre</h2>.
    if (!attrs.empty()) html.insert(3, attrs);  // after "<hN"
    replace_with_html(h, html);
  }

  // Returns the node to go on with.
  cmark_node* paragraph(cmark_node* p) {
    cmark_node* next = cmark_node_next(p);
    const auto starts = line_starts(p);
    if (starts.empty()) return next;

    // A paragraph whose lines after the first start with ": " holds terms and their definitions;
    // a paragraph that starts with ": " gives definitions to the terms of the paragraph before it.
    auto first_definition = std::find_if(starts.begin() + 1, starts.end(), starts_definition);
    // Definitions are tried before attribute lists, and this compact form before the loose one.
    // The index counts lines, so it equals the number of term lines in front of the first
    // definition.
    if (first_definition != starts.end()) return definition_list(p, starts, first_definition - starts.begin());
    if (next && type(next) == CMARK_NODE_PARAGRAPH && starts_definition(cmark_node_first_child(next))) {
      return loose_definition_list(p, next);
    }
    attribute_list(p, starts);
    return next;
  }

  void attribute_list(cmark_node* p, const std::vector<cmark_node*>& starts) {
    cmark_node* last_line = starts.back();
    // The last line must be a single text node; with any other inline on it, the braces are part
    // of the sentence.
    if (type(last_line) != CMARK_NODE_TEXT || cmark_node_next(last_line)) return;
    static const core::Regex alone(R"(^[ \t]*\{:?[ \t]*([^{}\n]*?)[ \t]*\}[ \t]*$)");
    const std::string line = literal(last_line);
    auto m = alone.search(line);
    if (!m) return;
    const std::string attrs = attribute_text(m->group(1));
    if (starts.size() == 1) {
      // A list alone on its paragraph belongs to no block.
      cmark_node_unlink(p);
      cmark_node_free(p);
      return;
    }
    // The break goes before the line does, while the line is still there to find it from;
    // otherwise the paragraph would end in a stray line break.
    drop_break_before(last_line);
    cmark_node_unlink(last_line);
    cmark_node_free(last_line);
    std::string html = render(p, extensions_);
    // Position 2 lies between "<p" and ">". The check covers a render that doesn't begin with a
    // plain <p>, which is then kept without the attributes.
    if (!attrs.empty() && html.rfind("<p>", 0) == 0) html.insert(2, attrs);
    replace_with_html(p, html);
  }

  std::string items_html(cmark_node* p, const std::vector<cmark_node*>& starts, std::size_t first_def, bool loose) {
    std::string html;
    // Terms: one per line before the first definition.
    std::vector<std::string> terms;
    for (std::size_t i = 0; i < first_def; ++i) {
      // In range because i is below first_def, which is itself the index of a line. For the last
      // term, stop is the first definition.
      cmark_node* stop = starts[i + 1];
      drop_break_before(stop);
      // Each call moves the rendered nodes out of the paragraph, so its first child is the start
      // of the next term, and after the loop the first definition. The break before stop has to be
      // dropped first, or it would end up at the end of the term.
      terms.push_back(render_inlines(cmark_node_first_child(p), stop, extensions_));
    }
    for (const auto& t : terms) html += "<dt>" + t + "</dt>\n";
    html += definitions_html(p, std::vector<cmark_node*>(starts.begin() + first_def, starts.end()), loose);
    return html;
  }

  // Each line starting with ": " opens a definition; other lines continue it.
  std::string definitions_html(cmark_node* p, const std::vector<cmark_node*>& starts, bool loose) {
    // Only the opening lines are kept as boundaries. A continuation line and the break before it
    // fall between two openers, so both are rendered within the definition they continue. The
    // first child of p must be the first opener when this is called.
    std::vector<cmark_node*> openers;
    for (cmark_node* s : starts) {
      if (starts_definition(s)) openers.push_back(s);
    }
    std::string html;
    for (std::size_t i = 0; i < openers.size(); ++i) {
      cmark_node* stop = i + 1 < openers.size() ? openers[i + 1] : nullptr;
      if (stop) drop_break_before(stop);
      drop_definition_mark(openers[i]);
      const std::string inner = render_inlines(cmark_node_first_child(p), stop, extensions_);
      html += loose ? "<dd><p>" + inner + "</p></dd>\n" : "<dd>" + inner + "</dd>\n";
    }
    return html;
  }

  cmark_node* definition_list(cmark_node* p, const std::vector<cmark_node*>& starts, std::size_t first_def) {
    // Taken before add_to_list, which frees p on both of its paths.
    cmark_node* next = cmark_node_next(p);
    const std::string items = items_html(p, starts, first_def, false);
    add_to_list(p, items);
    return next;
  }

  cmark_node* loose_definition_list(cmark_node* terms, cmark_node* defs) {
    // The walk goes on after the definitions paragraph, which is used up and freed here.
    cmark_node* next = cmark_node_next(defs);
    const auto term_starts = line_starts(terms);
    std::string items;
    for (std::size_t i = 0; i < term_starts.size(); ++i) {
      cmark_node* stop = i + 1 < term_starts.size() ? term_starts[i + 1] : nullptr;
      if (stop) drop_break_before(stop);
      items += "<dt>" + render_inlines(cmark_node_first_child(terms), stop, extensions_) + "</dt>\n";
    }
    items += definitions_html(defs, line_starts(defs), true);
    cmark_node_unlink(defs);
    cmark_node_free(defs);
    add_to_list(terms, items);
    return next;
  }

  // Consecutive term groups make one list.
  void add_to_list(cmark_node* p, const std::string& items) {
    cmark_node* prev = cmark_node_previous(p);
    // lists_ holds only blocks made by the line at the end of this method, and their text always
    // ends in "</dl>\n". New items go in just before that ending, so changing it in one place
    // means changing it in both.
    if (prev && lists_.count(prev)) {
      std::string html = literal(prev);
      html.insert(html.size() - std::string("</dl>\n").size(), items);
      cmark_node_set_literal(prev, html.c_str());
      cmark_node_unlink(p);
      cmark_node_free(p);
      return;
    }
    lists_.insert(replace_with_html(p, "<dl>\n" + items + "</dl>\n"));
  }

  // <div markdown="1">: the attribute goes, and what the block holds is read as Markdown.
  void html_block(cmark_node* n) {
    static const core::Regex open(
        R"re(^(<([A-Za-z][A-Za-z0-9]*)\b[^>]*?)\s+markdown\s*=\s*(?:"(?:1|block)"|'(?:1|block)'|1)([^>]*>)[ \t]*\n?)re");
    const std::string s = literal(n);
    // For <div class="a" markdown="1">, group 1 is <div class="a" and group 3 is the closing
    // bracket, so joining them gives the tag without the markdown attribute.
    auto m = open.search(s);
    if (!m) return;
    const std::string tag(m->group(2));
    const std::string opening = std::string(m->group(1)) + std::string(m->group(3));
    std::string inner = s.substr(m->end());
    std::string closing;
    const std::string close_tag = "</" + tag + ">";
    // The closing tag is set aside only when it ends the block. In CommonMark a blank line ends an
    // HTML block such as a div, so the closing tag may sit in a later node; closing then stays
    // empty and none is written here.
    std::size_t end = inner.find_last_not_of(" \t\n");
    if (end != std::string::npos && end + 1 >= close_tag.size() &&
        inner.compare(end + 1 - close_tag.size(), close_tag.size(), close_tag) == 0) {
      closing = close_tag;
      inner.resize(end + 1 - close_tag.size());
    }
    std::string html = opening + "\n";
    if (inner.find_first_not_of(" \t\n") != std::string::npos) {
      // The content is raw text that the abbreviation pass over the tree never saw, so the known
      // abbreviations are passed on. The call handles nested marked blocks the same way.
      if (auto converted = convert(inner, abbreviations_)) html += *converted;
    }
    html += closing.empty() ? "" : closing + "\n";
    cmark_node_set_literal(n, html.c_str());
  }

 public:
  static std::optional<std::string> convert(std::string text, Abbreviations abbreviations);

 private:
  cmark_llist* extensions_;
  const Abbreviations& abbreviations_;
  // Definition list blocks made in this pass, used to tell them from HTML blocks in the source.
  // They stay in the tree during the walk, so the pointers remain valid.
  std::set<cmark_node*> lists_;
};

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

std::optional<std::string> Extras::convert(std::string text, Abbreviations abbreviations) {
  // The registration itself is not thread-safe; a function-local static runs it exactly once.
  static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
  (void)registered;
  // Has to run before the parse, or the definition lines would end up as paragraphs. Inherited
  // entries stand before the text's own ones, so after the stable sort the outer meaning wins when
  // both define the same abbreviation.
  Abbreviations own = take_abbreviations(text);
  abbreviations.insert(abbreviations.end(), own.begin(), own.end());
  std::stable_sort(abbreviations.begin(), abbreviations.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPTIONS));
  if (!parser) return std::nullopt;
  for (const char* name : {"table", "strikethrough", "autolink"}) {
    // An extension that isn't found is skipped, and its syntax then stays plain text.
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser.get(), ext);
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  NodePtr doc(cmark_parser_finish(parser.get()));
  if (!doc) return std::nullopt;
  // The list belongs to the parser, so the parser must live until the last render. It is declared
  // before the document and therefore destroyed after it.
  cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser.get());
  Extras(extensions, abbreviations).apply(doc.get());
  return render(doc.get(), extensions);
}

}  // namespace

std::optional<std::string> markdown_extra_to_html(const std::string& text) { return Extras::convert(text, {}); }

}  // namespace fendril
