#include "core/json.h"

#include <iterator>
#include <set>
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
  auto column = what.find("column ");
  auto start = column == std::string::npos ? what.find("] ") : what.find(": ", column);
  if (start == std::string::npos) return what;
  return what.substr(start + 2);
}

class StrictSax {
 public:
  // Without a byte count (the fast pass), a refusal that needs its place is only marked.
  StrictSax(Json& root, std::string_view bytes, const size_t* consumed)
      : dom_(root, false), bytes_(bytes), consumed_(consumed) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    if (!enter()) return false;
    keys_.emplace_back();
    return dom_.start_object(n);
  }
  bool key(std::string& k) {
    if (!keys_.back().insert(k).second) {
      refuse("duplicate key `" + k + "`");
      return false;
    }
    return dom_.key(k);
  }
  bool end_object() {
    --depth_;
    keys_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = AppError::json(bare_description(ex.what()), line_column_at(bytes_, position == 0 ? 1 : position));
    return false;
  }

  std::optional<AppError> error_;
  bool needs_place_ = false;

 private:
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    refuse("recursion limit exceeded");
    return false;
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
};

}  // namespace

Result<Json> parse_json_strict(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return AppError::json("expected value", std::pair<size_t, size_t>{1, 1});
  // Plain pointers first: counting every byte slows the lexer, and only a duplicate key or a too
  // deep value needs the count, so such a document (or one refused without a reason) is read
  // again, counting.
  {
    Json root;
    StrictSax sax(root, bytes, nullptr);
    bool ok = Json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &sax, nlohmann::detail::input_format_t::json, true);
    if (ok && !sax.error_) return root;
    if (sax.error_) return std::move(*sax.error_);
  }
  Json root;
  size_t consumed = 0;
  StrictSax sax(root, bytes, &consumed);
  CountingIterator first{bytes.data(), &consumed};
  CountingIterator last{bytes.data() + bytes.size(), &consumed};
  bool ok = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true);
  if (!ok || sax.error_) {
    if (sax.error_) return std::move(*sax.error_);
    return AppError::json("invalid JSON", line_column_at(bytes, consumed));
  }
  return root;
}

std::string to_pretty_json(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string to_compact_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace quorin
