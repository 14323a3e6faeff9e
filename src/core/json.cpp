#include "core/json.h"

#include <cstdint>

#include <simdjson.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_set>
#include <vector>

namespace quorin {
namespace {

// Counts the bytes the parser has consumed, so a duplicate key can be placed by line and column.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  size_t* consumed = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    ++*consumed;
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// The line and column of the last of the first `offset` bytes (column 1 when none of that line).
std::pair<size_t, size_t> line_column_at(std::string_view bytes, size_t offset) {
  size_t line = 1, column = 0;
  for (size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return {line, column == 0 ? 1 : column};
}

// Drops nlohmann's "[json.exception.parse_error.101] parse error at line 1, column 2: " prefix.
std::string bare_description(const std::string& what) {
  // The parser's text ends with the token it last read, which may be a whole oversized string.
  auto column = what.find("column ");
  auto start = column == std::string::npos ? what.find("] ") : what.find(": ", column);
  return quoted_prefix(start == std::string::npos ? what
                                                  : std::string_view(what).substr(start + 2));
}

using Span = JsonDocument::Span;

class StrictSax {
 public:
  // Without a byte count (the fast pass), a refusal that needs its place is only marked. The
  // values' places (`spans`) need the count.
  StrictSax(Json& root, std::string_view bytes, const size_t* consumed,
            std::vector<Span>* spans = nullptr)
      : dom_(root, false), bytes_(bytes), consumed_(consumed), spans_(consumed ? spans : nullptr) {}

  bool null() { return scalar() && dom_.null(); }
  bool boolean(bool v) { return scalar() && dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return number() && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return number() && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    return number() && dom_.number_float(v, s);
  }
  bool string(std::string& v) { return scalar() && dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    if (!enter()) return false;
    keys_.emplace_back();
    return dom_.start_object(n);
  }
  bool key(std::string& k) {
    if (!keys_.back().insert(k).second) {
      refuse("duplicate key `" + quoted_prefix(k) + "`");
      return false;
    }
    return dom_.key(k);
  }
  bool end_object() {
    leave();
    keys_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    leave();
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error_ = AppError::json(bare_description(ex.what()),
                            line_column_at(bytes_, position == 0 ? 1 : position));
    return false;
  }

  std::optional<AppError> error_;
  bool needs_place_ = false;

 private:
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      refuse("recursion limit exceeded");
      return false;
    }
    if (spans_) {
      open_.push_back(spans_->size());
      spans_->push_back({*consumed_ - 1, 0});  // the bracket was just read
    }
    return true;
  }
  void leave() {
    --depth_;
    if (!spans_) return;
    (*spans_)[open_.back()].end = *consumed_;
    open_.pop_back();
  }
  // A string or literal was just read in full.
  bool scalar() {
    if (spans_) spans_->push_back({*consumed_, *consumed_});
    return true;
  }
  // The reader looks one byte past a number unless the text ends there.
  bool number() {
    if (!spans_) return true;
    size_t end = *consumed_;
    if (end > 0 &&
        std::string_view("0123456789+-.eE").find(bytes_[end - 1]) == std::string_view::npos)
      --end;
    spans_->push_back({end, end});
    return true;
  }

  void refuse(const std::string& why) {
    if (consumed_)
      error_ = AppError::json(why, line_column_at(bytes_, *consumed_));
    else
      needs_place_ = true;
  }

  size_t depth_ = 0;
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<std::set<std::string>> keys_;
  std::string_view bytes_;
  const size_t* consumed_;
  std::vector<Span>* spans_;
  std::vector<size_t> open_;  // spans of the arrays and objects not yet closed
};

// The quick reader: simdjson's on-demand parser, many times faster than nlohmann's reader on long
// strings (a save carries the note's text twice). It only ever accepts: whatever it refuses or
// leaves in doubt (a duplicate key, a deep value, a number, a scalar document) goes to nlohmann's
// reader, which decides and words the refusal. Numbers are read by nlohmann, so they keep its
// types.
namespace quick {

namespace od = simdjson::ondemand;

bool build(od::value value, Json& out, size_t depth);

bool build_object(od::object object, Json& out, size_t depth) {
  out = Json::object();
  // The keys are unescaped into the parser's own buffer, which lives as long as the document.
  std::vector<std::string_view> small;
  std::unordered_set<std::string_view> large;
  // Built apart and moved in at the end: the object's own entries hold a const key, so growing
  // their list would copy every value built so far, a note's whole text among them.
  std::vector<std::pair<std::string, Json>> built;
  for (auto field : object) {
    std::string_view key;
    od::value value;
    if (field.unescaped_key().get(key) || field.value().get(value)) return false;
    if (!simdjson::validate_utf8(key.data(), key.size())) return false;
    if (small.size() < 32) {
      if (std::find(small.begin(), small.end(), key) != small.end()) return false;
      small.push_back(key);
      if (small.size() == 32) large.insert(small.begin(), small.end());
    } else if (!large.insert(key).second) {
      return false;
    }
    built.emplace_back(std::string(key), Json());
    if (!build(value, built.back().second, depth)) return false;
  }
  auto& entries =
      static_cast<std::vector<Json::object_t::value_type>&>(out.get_ref<Json::object_t&>());
  entries.reserve(built.size());
  for (auto& [key, value] : built) entries.emplace_back(std::move(key), std::move(value));
  return true;
}

bool build(od::value value, Json& out, size_t depth) {
  od::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      return ++depth <= kMaxJsonDepth && !value.get_object().get(object) &&
             build_object(object, out, depth);
    }
    case od::json_type::array: {
      od::array array;
      if (++depth > kMaxJsonDepth || value.get_array().get(array)) return false;
      out = Json::array();
      for (auto element : array) {
        od::value item;
        if (element.get(item)) return false;
        out.push_back(Json());
        if (!build(item, out.back(), depth)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view text;
      if (value.get_string().get(text) || !simdjson::validate_utf8(text.data(), text.size()))
        return false;
      out = std::string(text);
      return true;
    }
    case od::json_type::number: {
      std::string_view token = value.raw_json_token();
      out = Json::parse(token.begin(), token.end(), nullptr, false);
      return out.is_number();
    }
    case od::json_type::boolean: {
      bool flag;
      if (value.get_bool().get(flag)) return false;
      out = flag;
      return true;
    }
    case od::json_type::null: {
      bool null = false;
      if (value.is_null().get(null) || !null) return false;
      out = nullptr;
      return true;
    }
  }
  return false;
}

std::optional<Json> read(std::string_view bytes) {
  size_t first = bytes.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || (bytes[first] != '{' && bytes[first] != '['))
    return std::nullopt;
  // The parser wants readable padding after the text; a small document reuses this thread's
  // buffers, a large one gives its memory back at once.
  constexpr size_t kKeptSize = 256 * 1024;
  thread_local od::parser kept_parser;
  thread_local std::string kept_copy;
  od::parser own_parser;
  std::string own_copy;
  const bool keep = bytes.size() <= kKeptSize;
  od::parser& parser = keep ? kept_parser : own_parser;
  std::string& copy = keep ? kept_copy : own_copy;
  copy.assign(bytes);
  copy.resize(bytes.size() + simdjson::SIMDJSON_PADDING);
  od::document document;
  od::value root;
  if (parser.iterate(copy.data(), bytes.size(), copy.size()).get(document) ||
      document.get_value().get(root))
    return std::nullopt;
  Json out;
  if (!build(root, out, 0)) return std::nullopt;
  const char* rest = nullptr;
  if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
    return std::nullopt;  // more after the value
  return out;
}

}  // namespace quick

Result<Json> parse_strict(std::string_view bytes, std::vector<Span>* spans) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return AppError::json("expected value", std::pair<size_t, size_t>{1, 1});
  // Neither reader goes past a NUL byte (both take it for the end of the text), and JSON has no
  // place for one: raw in a string it is a control character, elsewhere it is no white space.
  if (size_t nul = bytes.find('\0'); nul != std::string_view::npos)
    return AppError::json("syntax error: unexpected NUL byte", line_column_at(bytes, nul + 1));
  if (!spans) {
    if (auto quick = quick::read(bytes)) return std::move(*quick);
  }
  // Plain pointers first: counting every byte slows the lexer, and only a duplicate key or a too
  // deep value needs the count, so such a document (or one refused without a reason) is read
  // again, counting. Places of values are only known from the counting pass.
  if (!spans) {
    Json root;
    StrictSax sax(root, bytes, nullptr);
    bool ok = Json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &sax,
                              nlohmann::detail::input_format_t::json, true);
    if (ok && !sax.error_) return root;
    if (sax.error_) return std::move(*sax.error_);
  }
  Json root;
  size_t consumed = 0;
  StrictSax sax(root, bytes, &consumed, spans);
  CountingIterator first{bytes.data(), &consumed};
  CountingIterator last{bytes.data() + bytes.size(), &consumed};
  bool ok = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true);
  if (!ok || sax.error_) {
    if (sax.error_) return std::move(*sax.error_);
    return AppError::json("invalid JSON", line_column_at(bytes, consumed));
  }
  return root;
}

}  // namespace

Result<Json> parse_json_strict(std::string_view bytes) { return parse_strict(bytes, nullptr); }

Result<JsonDocument> parse_json_document(std::string_view bytes) {
  JsonDocument document;
  QUORIN_ASSIGN(document.root_, parse_strict(bytes, &document.spans_));
  for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
    document.newlines_.push_back(at);
  return document;
}

std::pair<size_t, size_t> JsonDocument::line_column(size_t consumed) const {
  // Line feeds among the first `consumed` bytes, as line_column_at counts them.
  auto before = std::lower_bound(newlines_.begin(), newlines_.end(), consumed);
  size_t line = 1 + static_cast<size_t>(before - newlines_.begin());
  size_t line_start = before == newlines_.begin() ? 0 : *std::prev(before) + 1;
  size_t column = consumed - line_start;
  return {line, column == 0 ? 1 : column};
}

const JsonDocument::Span* JsonDocument::span_of(const Json& value) const {
  // Found by walking the document in the order it was read: only an error pays for the search.
  size_t index = 0;
  std::vector<const Json*> pending{&root_};
  while (!pending.empty()) {
    const Json* at = pending.back();
    pending.pop_back();
    if (at == &value) return index < spans_.size() ? &spans_[index] : nullptr;
    ++index;
    if (at->is_structured()) {
      std::vector<const Json*> children;
      for (const Json& child : *at) children.push_back(&child);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  return nullptr;
}

AppError JsonDocument::error_at(const Json& value, std::string description) const {
  const Span* span = span_of(value);
  if (!span) return AppError::json(std::move(description));
  return AppError::json(std::move(description),
                        line_column(value.is_structured() ? span->start : span->end));
}

AppError JsonDocument::error_at_end(const Json& container, std::string description) const {
  const Span* span = span_of(container);
  if (!span || span->end == 0) return AppError::json(std::move(description));
  return AppError::json(std::move(description), line_column(span->end - 1));
}

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json json_text_value(std::string_view text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string answer_json_text(const Json& value) {
  if (!value.is_binary()) return to_compact_json(value);
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + Json(quoted_prefix(value.get_ref<const std::string&>())).dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace quorin
