#include "platform/json/json_stream.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace platform::json {

namespace detail {

Error tooLargeForTexts(std::size_t bodySize) {
  return Error("json: a body of " + std::to_string(bodySize) + " bytes is too large for a list of texts");
}

}  // namespace detail

namespace {

// The parser's input: the body's characters, read in order, each read telling `read` how far the
// parser has come (so that a text just parsed can be found in the body).
class Reading {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Reading(const char* at, const char** read) : at_(at), read_(read) {}
  reference operator*() const { return *at_; }
  Reading& operator++() {
    *read_ = ++at_;
    return *this;
  }
  Reading operator++(int) {
    Reading was = *this;
    ++*this;
    return was;
  }
  bool operator==(const Reading& o) const { return at_ == o.at_; }

 private:
  const char* at_;
  const char** read_;
};

using nlohmann::json;

// Builds one value from the parser's events the way the library's own tree builder does: a later
// value of a repeated key replaces the earlier one.
class TreeBuilder {
 public:
  json root;

  std::size_t depth() const { return open_.size(); }

  void add(json v) { place(std::move(v)); }

  void open(json::value_t kind) { open_.push_back(place(json(kind))); }

  void key(const std::string& k) { slot_ = &(*open_.back())[k]; }

  void close() { open_.pop_back(); }

  void clear() {
    root = json();
    open_.clear();
    slot_ = nullptr;
  }

 private:
  json* place(json v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  std::vector<json*> open_;  // the arrays and objects not yet closed, outermost first
  json* slot_ = nullptr;     // the member of the innermost object that its last key named
};

// For each array that is the value of a key of the top-level object, in the order of the text: how
// many of its elements are objects. A cheap pass like the depth check, outside string literals.
std::vector<std::size_t> topListObjects(std::string_view text) {
  std::vector<std::size_t> counts;
  std::vector<bool> isArray;  // of the arrays and objects open, outermost first
  detail::forEachBracket(text, [&](char c) {
    if (c == ']' || c == '}') {
      if (!isArray.empty()) isArray.pop_back();
      return true;
    }
    if (isArray.size() == 1 && !isArray[0] && c == '[') counts.push_back(0);
    if (isArray.size() == 2 && !isArray[0] && isArray[1] && c == '{') ++counts.back();
    if (isArray.size() > kMaxDepth) return false;  // the parse is refused anyway
    isArray.push_back(c == '[');
    return true;
  });
  return counts;
}

// The parser's event handler: builds the tree of the body, except that the elements of the
// top-level arrays the sink takes are built one at a time and handed over.
class Handler {
 public:
  Handler(std::string_view text, ElementSink& sink, std::vector<std::size_t> listObjects)
      : text_(text), read_(text.data()), sink_(sink), listObjects_(std::move(listObjects)) {}

  const char** read() { return &read_; }

  bool null() { return value(json(nullptr)); }
  bool boolean(bool v) { return value(json(v)); }
  bool number_integer(json::number_integer_t v) { return value(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(json(v)); }
  bool string(json::string_t& v) {
    if (inTaken_) noteVerbatim(v);
    return value(json(v));
  }
  bool binary(json::binary_t& v) { return value(json::binary(v)); }  // no JSON text has one

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    if (inTaken_) {
      element_.key(k);
      return true;
    }
    if (tree_.depth() == 1 && tree_.root.is_object()) {
      sink_.TopKey(k);
      topKey_ = k;
      afterTopKey_ = true;
    }
    tree_.key(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = detail::notJson(e.what());
    return false;
  }

  json& tree() { return tree_.root; }
  Error& error() { return error_; }

 private:
  bool value(json v) {
    if (inTaken_) {
      if (element_.depth() == 0) {
        sink_.Element(v, verbatim_);
        verbatim_.clear();
      } else {
        element_.add(std::move(v));
      }
      return true;
    }
    afterTopKey_ = false;
    tree_.add(std::move(v));
    return true;
  }

  bool open(json::value_t kind) {
    if (inTaken_) {
      element_.open(kind);
      return true;
    }
    const bool top = afterTopKey_;
    afterTopKey_ = false;
    if (top && kind == json::value_t::array && sink_.Takes(topKey_, nextListObjects())) {
      tree_.add(json::array());  // what Decode sees of it: the sink holds the elements
      inTaken_ = true;
      return true;
    }
    tree_.open(kind);
    return true;
  }

  // The parser has just read the closing quote of the text `v`: where its literal's contents are the
  // very bytes of `v`, the element's record may keep a view of them. Checked byte for byte, so that
  // a parser that reads ahead only costs the view, never a wrong text.
  void noteVerbatim(const std::string& v) {
    if (v.empty()) return;
    const std::size_t end = static_cast<std::size_t>(read_ - text_.data());
    if (end < v.size() + 1 || text_[end - 1] != '"') return;
    const std::size_t at = end - 1 - v.size();
    if (std::memcmp(text_.data() + at, v.data(), v.size()) == 0) verbatim_.push_back({at, v.size()});
  }

  std::size_t nextListObjects() { return topLists_ < listObjects_.size() ? listObjects_[topLists_++] : 0; }

  bool close() {
    if (!inTaken_) {
      tree_.close();
      return true;
    }
    if (element_.depth() == 0) {  // the end of the taken array itself
      inTaken_ = false;
      return true;
    }
    element_.close();
    if (element_.depth() == 0) {
      sink_.Element(element_.root, verbatim_);
      element_.clear();
      verbatim_.clear();
    }
    return true;
  }

  std::string_view text_;
  const char* read_;                // how far the parser has read
  std::vector<Verbatim> verbatim_;  // of the element being parsed
  ElementSink& sink_;
  std::vector<std::size_t> listObjects_;  // what topListObjects counted
  std::size_t topLists_ = 0;              // how many top-level arrays have begun
  TreeBuilder tree_;
  TreeBuilder element_;  // the element of a taken array being parsed
  bool inTaken_ = false;
  std::string topKey_;
  bool afterTopKey_ = false;  // the next value is that of topKey_
  Error error_;
};

}  // namespace

Result<nlohmann::json> ParseStreamed(std::string_view text, ElementSink& sink) {
  if (auto err = detail::tooDeep(text)) return {{}, err};
  Handler handler(text, sink, topListObjects(text));
  try {
    const char* const begin = text.data();
    if (json::sax_parse(Reading(begin, handler.read()), Reading(begin + text.size(), handler.read()), &handler))
      return {std::move(handler.tree()), {}};
    return {{}, std::move(handler.error())};
  } catch (const json::exception& e) {
    return {{}, detail::notJson(e.what())};
  }
}

}  // namespace platform::json
