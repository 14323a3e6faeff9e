#include "library/markdown_images.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {
namespace {

using Node = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;
constexpr size_t kNone = std::string_view::npos;

Node parse(std::string_view text) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  // The parser marks its extensions' special characters in a table shared by all parsers, and
  // unmarks them when it finishes: two parses at once could see each other's table.
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> lock(one_at_a_time);
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(
      cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES), cmark_parser_free);
  for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  cmark_parser_feed(parser.get(), text.data(), text.size());
  return Node(cmark_parser_finish(parser.get()), cmark_node_free);
}

std::string str(const char* text) { return text ? std::string(text) : std::string(); }

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_white(char c) { return is_space_or_tab(c) || is_line_end(c) || c == '\f' || c == '\v'; }

size_t line_end(std::string_view text, size_t from) {
  while (from < text.size() && !is_line_end(text[from])) ++from;
  return from;
}

size_t next_line(std::string_view text, size_t from) {
  size_t end = line_end(text, from);
  if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
    return end + 2;
  return end < text.size() ? end + 1 : end;
}

std::string_view trim_right(std::string_view line) {
  while (!line.empty() && is_space_or_tab(line.back())) line.remove_suffix(1);
  return line;
}

// The end of a metadata block at the very start of the text ("---" … "---" or "...", or "+++" …
// "+++"), or 0 when there is none. Its first line must be followed by a non-blank line.
size_t front_matter_end(std::string_view text) {
  std::string_view first = trim_right(text.substr(0, line_end(text, 0)));
  if (first != "---" && first != "+++") return 0;
  size_t at = next_line(text, 0);
  if (trim_right(text.substr(at, line_end(text, at) - at)).empty()) return 0;
  while (at < text.size()) {
    std::string_view line = trim_right(text.substr(at, line_end(text, at) - at));
    size_t after = next_line(text, at);
    if (at > 0 && (line == first || (first == "---" && line == "..."))) return after;
    at = after;
  }
  return 0;
}

// A copy in which the metadata block is blank lines, so the parser sees no images there while
// every offset stays the same.
std::string mask_front_matter(std::string_view text) {
  std::string masked(text);
  size_t end = front_matter_end(text);
  for (size_t i = 0; i < end; ++i)
    if (!is_line_end(masked[i])) masked[i] = ' ';
  return masked;
}

size_t run_length(std::string_view text, size_t at, size_t limit, char c) {
  size_t end = at;
  while (end < limit && text[end] == c) ++end;
  return end - at;
}

// The start of the next run of exactly `length` characters c in [from, limit), or kNone.
size_t find_run(std::string_view text, size_t from, size_t limit, char c, size_t length) {
  for (size_t i = from; i < limit;) {
    if (text[i] != c) {
      ++i;
      continue;
    }
    size_t run = run_length(text, i, limit, c);
    if (run == length) return i;
    i += run;
  }
  return kNone;
}

using Span = std::pair<size_t, size_t>;

// Math spans of one block's source, as the editor reads them: "$$…$$", and "$…$" on one line
// whose opener is not followed and whose closer is not preceded by white space nor followed by
// a digit ("$5 and $10" is no formula). Backslash escapes and code spans are stepped over.
std::vector<Span> math_spans(std::string_view text, size_t begin, size_t limit) {
  std::vector<Span> spans;
  for (size_t i = begin; i < limit;) {
    char c = text[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '`') {
      size_t run = run_length(text, i, limit, '`');
      size_t close = find_run(text, i + run, limit, '`', run);
      i = close == kNone ? i + run : close + run;
    } else if (c == '$') {
      size_t run = run_length(text, i, limit, '$');
      size_t close = kNone;
      if (run <= 2) {
        for (size_t j = i + run; j < limit; ++j) {
          if (run == 1 && (is_line_end(text[j]) ||
                           (text[j] == '\\' && j + 1 < limit && is_line_end(text[j + 1]))))
            break;
          if (text[j] == '\\') {
            ++j;
            continue;
          }
          if (text[j] != '$') continue;
          size_t closing = run_length(text, j, limit, '$');
          bool before_digit = j + 1 < limit && text[j + 1] >= '0' && text[j + 1] <= '9';
          if (closing == run && (run == 2 || (!is_white(text[j - 1]) && !before_digit))) {
            close = j;
            break;
          }
          j += closing - 1;
        }
        if (run == 1 && (i + 1 >= limit || is_white(text[i + 1]))) close = kNone;
      }
      if (close != kNone) {
        spans.emplace_back(i, close + run);
        i = close + run;
      } else {
        i += run;
      }
    } else {
      ++i;
    }
  }
  return spans;
}

enum class TailKind { Inline, Reference, Shortcut };

struct ImageSyntax {
  size_t end = 0;
  TailKind kind = TailKind::Shortcut;
  size_t label_start = 0,
         label_end = 0;  // the reference label (the description for the short forms)
};

// Skips spaces and tabs and at most one line end, with the container markers (">" and
// indentation) that begin the next line.
size_t skip_space(std::string_view text, size_t at, size_t limit) {
  bool crossed = false;
  while (at < limit) {
    if (is_space_or_tab(text[at])) {
      ++at;
    } else if (is_line_end(text[at]) && !crossed) {
      crossed = true;
      at += (text[at] == '\r' && at + 1 < limit && text[at + 1] == '\n') ? 2 : 1;
      while (at < limit && (is_space_or_tab(text[at]) || text[at] == '>')) ++at;
    } else {
      break;
    }
  }
  return at;
}

// The end of an inline link tail "(destination "title")" starting at the "(", or kNone.
size_t scan_inline_tail(std::string_view text, size_t open, size_t limit) {
  size_t at = skip_space(text, open + 1, limit);
  if (at < limit && text[at] == '<') {
    for (++at; at < limit && text[at] != '>'; ++at) {
      if (text[at] == '\\')
        ++at;
      else if (text[at] == '<' || is_line_end(text[at]))
        return kNone;
    }
    if (at >= limit) return kNone;
    ++at;
  } else {
    int depth = 0;
    while (at < limit) {
      unsigned char c = static_cast<unsigned char>(text[at]);
      if (c == '\\' && at + 1 < limit) {
        at += 2;
        continue;
      }
      if (c <= 0x20 || c == 0x7f) break;
      if (c == '(') ++depth;
      if (c == ')' && depth-- == 0) break;
      ++at;
    }
    if (depth > 0) return kNone;
  }
  size_t after_destination = at;
  at = skip_space(text, at, limit);
  if (at > after_destination && at < limit &&
      (text[at] == '"' || text[at] == '\'' || text[at] == '(')) {
    char close = text[at] == '(' ? ')' : text[at];
    for (++at; at < limit && text[at] != close; ++at) {
      if (text[at] == '\\')
        ++at;
      else if (close == ')' && text[at] == '(')
        return kNone;
    }
    if (at >= limit) return kNone;
    at = skip_space(text, at + 1, limit);
  }
  return at < limit && text[at] == ')' ? at + 1 : kNone;
}

// The image syntax that begins with "![" at `start`, read the way the parser reads it: an inline
// tail when one parses, else a following reference label, else the shortcut form.
std::optional<ImageSyntax> scan_image_syntax(std::string_view text, size_t start, size_t limit) {
  size_t at = start + 2;
  int depth = 0;
  for (; at < limit; ++at) {
    char c = text[at];
    if (c == '\\') {
      ++at;
    } else if (c == '`') {
      size_t run = run_length(text, at, limit, '`');
      size_t close = find_run(text, at + run, limit, '`', run);
      at = (close == kNone ? at + run : close + run) - 1;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && depth-- == 0) {
      break;
    }
  }
  if (at >= limit) return std::nullopt;
  const size_t close = at;
  ImageSyntax syntax{close + 1, TailKind::Shortcut, start + 2, close};
  if (close + 1 < limit && text[close + 1] == '(') {
    size_t end = scan_inline_tail(text, close + 1, limit);
    if (end != kNone) return ImageSyntax{end, TailKind::Inline, 0, 0};
  }
  if (close + 1 < limit && text[close + 1] == '[') {
    size_t label = close + 2;
    size_t i = label;
    for (; i < limit && i - label <= 999 && text[i] != ']'; ++i) {
      if (text[i] == '\\')
        ++i;
      else if (text[i] == '[')
        break;
    }
    if (i < limit && text[i] == ']' && i - label <= 999) {
      if (i > label) return ImageSyntax{i + 1, TailKind::Reference, label, i};
      return ImageSyntax{i + 1, TailKind::Reference, start + 2, close};  // collapsed "[]"
    }
  }
  return syntax;
}

// The range's text as the inline parser saw it: without the container markers and indentation
// that begin its second and later lines.
std::string without_line_prefixes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (!is_line_end(text[i])) continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') out.push_back(text[++i]);
    while (i + 1 < text.size() && (is_space_or_tab(text[i + 1]) || text[i + 1] == '>')) ++i;
  }
  return out;
}

std::string escaped(std::string_view text, std::string_view specials) {
  std::string out;
  for (char c : text) {
    if (specials.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool parses_as_one_image(std::string_view document, std::string_view url, std::string_view title) {
  Node doc = parse(document);
  cmark_node* paragraph = cmark_node_first_child(doc.get());
  if (!paragraph || cmark_node_next(paragraph) ||
      cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH)
    return false;
  cmark_node* image = cmark_node_first_child(paragraph);
  if (!image || cmark_node_next(image) || cmark_node_get_type(image) != CMARK_NODE_IMAGE)
    return false;
  return str(cmark_node_get_url(image)) == url && str(cmark_node_get_title(image)) == title;
}

// Whether text[start, syntax.end) on its own is exactly the image the parser reported. A reference
// form gets a definition with the reported destination and title.
bool is_that_image(std::string_view text, size_t start, const ImageSyntax& syntax,
                   const std::string& url, const std::string& title) {
  std::string document = without_line_prefixes(text.substr(start, syntax.end - start));
  if (syntax.kind != TailKind::Inline) {
    std::string label = without_line_prefixes(
        text.substr(syntax.label_start, syntax.label_end - syntax.label_start));
    std::replace_if(label.begin(), label.end(), is_line_end, ' ');
    document += "\n\n[" + label + "]: <" + escaped(url, "\\<>&") + ">";
    if (!title.empty()) document += " \"" + escaped(title, "\\\"&") + "\"";
    document += "\n";
  }
  return parses_as_one_image(document, url, title);
}

// Whether the label of a reference-form image is defined in the document to give `url`: cmark
// takes "![x]" for an image only then, so a written "![x]" that no definition makes an image is
// not the image the parser reported, whatever is_that_image says with its own definition.
bool label_resolves(std::string_view text, const ImageSyntax& syntax, const std::string& url,
                    const std::string& title) {
  std::string label =
      without_line_prefixes(text.substr(syntax.label_start, syntax.label_end - syntax.label_start));
  std::replace_if(label.begin(), label.end(), is_line_end, ' ');
  Node doc = parse("[" + label + "]\n\n" + std::string(text));
  cmark_node* paragraph = cmark_node_first_child(doc.get());
  cmark_node* link = paragraph ? cmark_node_first_child(paragraph) : nullptr;
  return link && cmark_node_get_type(link) == CMARK_NODE_LINK && !cmark_node_next(link) &&
         str(cmark_node_get_url(link)) == url && str(cmark_node_get_title(link)) == title;
}

std::string shape_token(cmark_node* node) {
  std::string token = str(cmark_node_get_type_string(node));
  auto add = [&token](const std::string& part) {
    token.push_back('\0');
    token += part;
  };
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
      add(str(cmark_node_get_literal(node)));
      break;
    case CMARK_NODE_CODE_BLOCK:
      add(str(cmark_node_get_fence_info(node)));
      add(str(cmark_node_get_literal(node)));
      break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
      add(str(cmark_node_get_url(node)));
      add(str(cmark_node_get_title(node)));
      break;
    case CMARK_NODE_HEADING:
      add(std::to_string(cmark_node_get_heading_level(node)));
      break;
    case CMARK_NODE_LIST:
      add(std::to_string(cmark_node_get_list_type(node)) + "," +
          std::to_string(cmark_node_get_list_start(node)) + "," +
          std::to_string(cmark_node_get_list_tight(node)) + "," +
          std::to_string(cmark_node_get_list_delim(node)));
      break;
    default:
      break;
  }
  return token;
}

bool is_block(cmark_node* node) {
  return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

// Walks the document in order: every node gives a shape token; an image's description is not
// walked, so a nested image is never seen on its own. `on_image` gets each outer image.
// With no `shape` only the images are reported (their index into the shape is still counted).
template <class OnImage>
void walk(cmark_node* doc, std::vector<std::string>* shape, OnImage on_image) {
  std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(doc),
                                                               cmark_iter_free);
  cmark_node* skipping = nullptr;
  size_t count = 0;
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (skipping) {
      if (node == skipping && event == CMARK_EVENT_EXIT) skipping = nullptr;
      continue;
    }
    if (event != CMARK_EVENT_ENTER) continue;
    if (shape) shape->push_back(shape_token(node));
    ++count;
    if (cmark_node_get_type(node) == CMARK_NODE_IMAGE) {
      on_image(node, count - 1);
      if (cmark_node_first_child(node)) skipping = node;
    }
  }
}

// Where the images of one block are searched for: the whole lines the block covers.
struct BlockState {
  size_t begin = 0, limit = 0;
  std::vector<size_t> candidates;  // offsets of "![" not escaped by a backslash
  std::vector<Span> math;
  size_t next_free = 0;  // images of a block do not overlap
};

// The offsets where the wanted lines begin, found in one pass (a line table of a large text
// would cost more than the text).
class LineOffsets {
 public:
  LineOffsets(std::string_view text, std::vector<int> wanted) {
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    int line = 1;
    size_t at = 0;
    for (int target : wanted) {
      if (target < 1) continue;
      while (line < target && at < text.size()) {
        at = next_line(text, at);
        ++line;
      }
      if (line == target) begins_[target] = at;
    }
  }
  // The start of a line; kNone for a line the text does not have.
  size_t begin(int line) const {
    auto it = begins_.find(line);
    return it == begins_.end() ? kNone : it->second;
  }

 private:
  std::map<int, size_t> begins_;
};

}  // namespace

Result<MarkdownImageScan> scan_markdown_images(std::string_view markdown) {
  // Every image starts with "![" in the text itself (an escape or an entity makes none), so most
  // notes need no parse at all.
  if (markdown.find("![") == std::string_view::npos) return MarkdownImageScan{};
  std::string masked;
  std::string_view text = markdown;
  if (front_matter_end(markdown) > 0) {
    masked = mask_front_matter(markdown);
    text = masked;
  }
  Node doc = parse(text);
  MarkdownImageScan scan;
  std::vector<std::pair<cmark_node*, size_t>> found;
  walk(doc.get(), nullptr,
       [&](cmark_node* image, size_t shape_index) { found.emplace_back(image, shape_index); });
  if (found.empty()) return scan;
  walk(doc.get(), &scan.shape, [](cmark_node*, size_t) {});

  auto enclosing_block = [](cmark_node* image) {
    cmark_node* block = cmark_node_parent(image);
    while (block && !is_block(block)) block = cmark_node_parent(block);
    return block;
  };
  std::vector<int> wanted;
  for (auto [image, index] : found) {
    wanted.push_back(cmark_node_get_start_line(image));
    if (cmark_node* block = enclosing_block(image)) {
      wanted.push_back(cmark_node_get_start_line(block));
      wanted.push_back(cmark_node_get_end_line(block) + 1);
    }
  }
  const LineOffsets lines(text, std::move(wanted));
  auto offset_of = [&](int line, int column) -> size_t {
    size_t begin = lines.begin(line);
    if (begin == kNone || column < 1) return kNone;
    return std::min(text.size(), begin + static_cast<size_t>(column) - 1);
  };
  auto line_begin = [&](int line) {
    size_t begin = lines.begin(line);
    return begin == kNone ? 0 : begin;
  };
  auto line_limit = [&](int line) {
    size_t begin = lines.begin(line + 1);
    return begin == kNone ? text.size() : begin;
  };

  std::map<cmark_node*, BlockState> blocks;
  auto block_of = [&](cmark_node* image) -> BlockState& {
    cmark_node* block = enclosing_block(image);
    auto [it, fresh] = blocks.try_emplace(block);
    BlockState& state = it->second;
    if (fresh) {
      state.begin = block ? line_begin(cmark_node_get_start_line(block)) : 0;
      state.limit = block ? line_limit(cmark_node_get_end_line(block)) : text.size();
      if (state.begin >= state.limit) {
        state.begin = 0;
        state.limit = text.size();
      }
      for (size_t i = state.begin; i + 1 < state.limit; ++i) {
        if (text[i] != '!' || text[i + 1] != '[') continue;
        size_t slashes = 0;
        while (i - slashes > state.begin && text[i - slashes - 1] == '\\') ++slashes;
        if (slashes % 2 == 0) state.candidates.push_back(i);
      }
      state.math = math_spans(text, state.begin, state.limit);
      state.next_free = state.begin;
    }
    return state;
  };

  for (auto [image, shape_index] : found) {
    const std::string url = str(cmark_node_get_url(image));
    const std::string title = str(cmark_node_get_title(image));
    BlockState& block = block_of(image);
    size_t hint = offset_of(cmark_node_get_start_line(image), cmark_node_get_start_column(image));
    if (hint == kNone) hint = block.next_free;
    // An image written inside math (or cut by it) is no image.
    auto in_math = [&](size_t start, size_t end) {
      return std::any_of(block.math.begin(), block.math.end(), [&](const Span& math) {
        bool inside_description = math.first > start && math.second <= end;
        return math.first < end && start < math.second && !inside_description;
      });
    };
    // The reported start is only a hint: take the nearest place where exactly this image is
    // written.
    size_t best_start = kNone, best_end = 0, best_distance = kNone;
    auto first =
        std::lower_bound(block.candidates.begin(), block.candidates.end(), block.next_free);
    for (auto it = first; it != block.candidates.end(); ++it) {
      size_t start = *it;
      size_t distance = start > hint ? start - hint : hint - start;
      if (start > hint && distance >= best_distance) break;
      if (distance >= best_distance) continue;
      auto syntax = scan_image_syntax(text, start, block.limit);
      if (!syntax || !is_that_image(text, start, *syntax, url, title)) continue;
      // Taken for an image in math, this one would be left alone: it must really be that image.
      if (syntax->kind != TailKind::Inline && in_math(start, syntax->end) &&
          !label_resolves(text, *syntax, url, title))
        continue;
      best_start = start;
      best_end = syntax->end;
      best_distance = distance;
    }
    ImageOccurrence occurrence{url, kNone, kNone};
    if (best_start != kNone) {
      occurrence.start = best_start;
      occurrence.end = best_end;
      block.next_free = best_end;
      if (in_math(occurrence.start, occurrence.end)) continue;
    }
    scan.images.push_back(std::move(occurrence));
    scan.image_shape_index.push_back(shape_index);
  }
  return scan;
}

std::string inline_image_syntax(std::string_view alt, std::string_view destination) {
  std::string target(destination);
  if (target.empty() || target.find_first_of(" ()<>\\\t\r\n") != std::string::npos ||
      target.find('&') != std::string::npos)
    target = "<" + escaped(destination, "\\<>&") + ">";
  auto build = [&](std::string_view description) {
    return "![" + std::string(description) + "](" + target + ")";
  };
  std::string plain = build(alt);
  if (parses_as_one_image(without_line_prefixes(plain), destination, "")) return plain;
  std::string safe = build(escaped(alt, "[]"));
  if (parses_as_one_image(without_line_prefixes(safe), destination, "")) return safe;
  return build("图片");
}

Result<std::string> replace_markdown_images(std::string_view markdown,
                                            const MarkdownImageScan& scan,
                                            std::vector<ImageReplacement> replacements) {
  if (replacements.empty()) return std::string(markdown);
  std::vector<std::string> expected = scan.shape;
  for (const ImageReplacement& r : replacements) {
    const ImageOccurrence& image = scan.images.at(r.image);
    if (image.start == kNone || image.end > markdown.size())
      return AppError::message(std::string(kUnsafeImageRewrite));
    expected[scan.image_shape_index[r.image]] = std::string("image") + '\0' + r.destination + '\0';
  }
  std::stable_sort(replacements.begin(), replacements.end(),
                   [&](const ImageReplacement& a, const ImageReplacement& b) {
                     return scan.images[a.image].start > scan.images[b.image].start;
                   });
  std::string out(markdown);
  size_t floor = kNone;
  for (const ImageReplacement& r : replacements) {
    const ImageOccurrence& image = scan.images[r.image];
    if (image.end > floor)
      return AppError::message(std::string(kUnsafeImageRewrite));  // overlapping ranges
    out.replace(image.start, image.end - image.start, r.text);
    floor = image.start;
  }
  std::vector<std::string> shape;
  Node doc = parse(mask_front_matter(out));
  walk(doc.get(), &shape, [](cmark_node*, size_t) {});
  if (shape != expected) return AppError::message(std::string(kUnsafeImageRewrite));
  return out;
}

}  // namespace quorin
