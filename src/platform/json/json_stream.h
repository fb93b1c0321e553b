// Decoding of a large JSON body into a record without holding its parsed tree whole: the elements of
// the lists at the top of the body (a provider's "data") are decoded one by one as the parser reaches
// them and dropped at once, so that memory is the body, the record and one element. The result is
// exactly that of Decode: the same keys are chosen, the same values kept, the same errors returned.
// A list of records of texts may be a TextList, which keeps its texts where they stand in the body
// instead of in strings of their own: memory is then the body and a small index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/type_traits.h"
#include "platform/error.h"
#include "platform/json/json_direct.h"
#include "platform/json/json_record.h"
#include "platform/text/text.h"

namespace platform::json {

// Where a text of an element stands unescaped in the body: its literal's contents are its bytes.
struct Verbatim {
  std::size_t at = 0;
  std::size_t size = 0;
};

namespace detail {

template <class B>
struct MemberOf;
template <class R, class M>
struct MemberOf<KeyBinding<R, M>> {
  using type = M;
};
template <class Bindings>
struct AllTexts;
template <class... B>
struct AllTexts<std::tuple<B...>>
    : std::bool_constant<(std::is_same_v<typename MemberOf<B>::type, std::string> && ...)> {};

}  // namespace detail

// A list of records whose fields are all texts, as a streamed decode fills it: each text is a view
// of the body it was decoded from where it stands there unescaped, else a copy in the list's own
// store. An element is read out whole, as a record of its own (one at a time, as a sync stores them).
// Filled only by DecodeStreamed/DecodeKeepingBody; it is not a field for Decode.
template <Record T>
class TextList {
  using Bindings = decltype(JsonFields(static_cast<const T*>(nullptr)));
  static constexpr std::size_t kTexts = std::tuple_size_v<Bindings>;

  // A text: `at` in the body, or in the store when kInStore is set.
  struct Span {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  using Entry = std::array<Span, kTexts>;
  static constexpr std::uint32_t kInStore = std::uint32_t{1} << 31;

 public:
  using value_type = T;
  // The largest body (and store) whose places a Span can hold.
  static constexpr std::size_t kMaxBody = kInStore - 1;
  // What one element takes in the list, its texts aside.
  static constexpr std::size_t kEntryBytes = sizeof(Entry);

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    const_iterator() = default;
    const_iterator(const TextList* list, std::size_t i) : list_(list), i_(i) {}
    T operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const TextList* list_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  T operator[](std::size_t i) const {
    T item;
    std::size_t k = 0;
    std::apply([&](const auto&... b) { ((item.*(b.member) = std::string(text(entries_[i][k++]))), ...); },
               Bindings(JsonFields(static_cast<const T*>(nullptr))));
    return item;
  }
  T back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const TextList& o) const {
    if (size() != o.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
      if (!((*this)[i] == o[i])) return false;
    }
    return true;
  }

  // How many bytes of texts the list holds in its own store (those that are not views of the body).
  std::size_t StoredBytes() const { return store_.size(); }

  // For the decoder. `body` is the text the elements are decoded from; `owner` keeps it (null: the
  // texts are all copied).
  void reserve(std::size_t n) { entries_.reserve(n); }
  void append(const T& item, std::span<const Verbatim> verbatim, std::string_view body,
              const std::shared_ptr<const std::string>& owner) {
    if (owner && body_ == nullptr && entries_.empty()) body_ = owner;
    const bool views = owner != nullptr && body_ == owner;
    Entry& e = entries_.emplace_back();
    std::size_t k = 0;
    std::apply([&](const auto&... b) { ((e[k] = place(item.*(b.member), verbatim, body, views, owner), ++k), ...); },
               Bindings(JsonFields(static_cast<const T*>(nullptr))));
  }

 private:
  static_assert(detail::AllTexts<Bindings>::value, "a TextList holds records of texts only");

  std::string_view text(const Span& s) const {
    if (s.size == 0) return {};
    if (s.at & kInStore) return std::string_view(store_).substr(s.at & ~kInStore, s.size);
    return std::string_view(*body_).substr(s.at, s.size);
  }

  Span place(const std::string& value, std::span<const Verbatim> verbatim, std::string_view body, bool views,
             const std::shared_ptr<const std::string>& owner) {
    if (value.empty()) return {};
    if (views) {
      for (const Verbatim& v : verbatim) {
        if (v.size == value.size() && std::memcmp(body.data() + v.at, value.data(), v.size) == 0)
          return {static_cast<std::uint32_t>(v.at), static_cast<std::uint32_t>(v.size)};
      }
    }
    // The texts of a body are never longer than the body: room for them all is taken at once, so
    // that the store does not grow by doubling (pages not written to are not resident).
    if (store_.capacity() == 0) store_.reserve(owner ? owner->size() : body.size());
    const Span s{static_cast<std::uint32_t>(store_.size()) | kInStore, static_cast<std::uint32_t>(value.size())};
    store_.append(value);
    return s;
  }

  std::shared_ptr<const std::string> body_;
  std::string store_;
  std::vector<Entry> entries_;
};

template <class T>
struct IsTextList : std::false_type {};
template <class T>
struct IsTextList<TextList<T>> : std::true_type {};

// Takes over the elements of arrays that are values of the top-level object's keys.
class ElementSink {
 public:
  // A value for the top-level key `key` follows; it replaces any earlier value of that key.
  virtual void TopKey(const std::string& key) = 0;
  // Whether the array that is the value of the top-level key `key` is to be handed over element by
  // element (it is then left empty in the parsed value). `objects` is how many of its elements are
  // objects, counted ahead in the text (for a text that does not parse, a guess).
  virtual bool Takes(const std::string& key, std::size_t objects) = 0;
  // The next element of that array; the sink may move out of it. `verbatim`: where the element's
  // texts stand unescaped in the body (those that do).
  virtual void Element(nlohmann::json& element, std::span<const Verbatim> verbatim) = 0;

 protected:
  ~ElementSink() = default;
};

// Parse, with the arrays that `sink` takes handed to it instead of kept: same texts accepted, same
// errors, same depth bound.
Result<nlohmann::json> ParseStreamed(std::string_view text, ElementSink& sink);

namespace detail {

Error tooLargeForTexts(std::size_t bodySize);

// The decoded elements of one top-level array, or the first error among them.
template <class V>
struct TakenList {
  V items;
  Error err;
};

// For a list field, its decoded arrays by the body's key text (a body may carry the key in more than
// one letter case; only the one Decode would choose is used). Other fields take nothing.
template <class B>
struct TakenFor {
  void erase(const std::string&) {}
};
template <class R, class V>
requires(IsVector<V>::value || IsTextList<V>::value) struct TakenFor<KeyBinding<R, V>> {
  std::map<std::string, TakenList<V>> byKey;
  void erase(const std::string& key) { byKey.erase(key); }
};

template <class R>
class RecordSink final : public ElementSink {
 public:
  void TopKey(const std::string& key) override {
    std::apply([&](auto&... t) { (t.erase(key), ...); }, taken_);
    current_ = nullptr;
  }

  // `owner`, when not null, holds `body` and is kept by the text lists filled from it.
  RecordSink(std::string_view body, std::shared_ptr<const std::string> owner)
      : body_(body), owner_(std::move(owner)), reserveLeft_(kReserveBodies * body.size()) {}

  bool Takes(const std::string& key, std::size_t objects) override {
    // Only a key that can stand for one field alone, and that field a list.
    std::size_t matches = 0;
    forEach([&](const auto& b, auto&) { matches += EqualsIgnoringCase(b.key, key) ? 1 : 0; });
    if (matches != 1) return false;
    bool takes = false;
    forEach([&](const auto& b, auto& t) {
      if constexpr (requires { t.byKey; }) {
        if (!EqualsIgnoringCase(b.key, key)) return;
        auto& list = t.byKey[key];
        list = {};
        reserve(list.items, objects);
        current_ = [this, &list, name = std::string(b.key)](nlohmann::json& element,
                                                            std::span<const Verbatim> verbatim) {
          take(list, name, element, verbatim);
        };
        takes = true;
      }
    });
    return takes;
  }

  void Element(nlohmann::json& element, std::span<const Verbatim> verbatim) override {
    if (current_) current_(element, verbatim);
  }

  // Fills `out` from the parsed value as decodeRecord does, the taken lists standing in for the
  // arrays left empty.
  Error decode(nlohmann::json& v, R& out) {
    if (!v.is_object()) return wrongKind("", "object", v);
    Error err;
    forEach([&](const auto& b, auto& t) {
      if (err) return;
      nlohmann::json* member = findKey(v, b.key);
      if (member == nullptr) return;
      if constexpr (requires { t.byKey; }) {
        for (auto& [key, list] : t.byKey) {
          auto it = v.find(key);
          if (it == v.end() || &*it != member) continue;
          if (list.err) {
            err = std::move(list.err);
          } else {
            out.*(b.member) = std::move(list.items);
          }
          return;
        }
      }
      if constexpr (IsTextList<std::remove_reference_t<decltype(out.*(b.member))>>::value) {
        err = decodeUntaken(*member, out.*(b.member), std::string(b.key));
      } else {
        err = decodeValue(*member, out.*(b.member), std::string(b.key));
      }
    });
    return err;
  }

 private:
  // A list that grows by doubling holds up to three times its final size while it moves, and the
  // blocks it leaves stay resident in the heap: room for all elements is taken at once instead,
  // within a bound on what a body can make us reserve ahead (its elements may not decode at all).
  static constexpr std::size_t kReserveBodies = 4;

  template <class V>
  void reserve(V& items, std::size_t objects) {
    constexpr std::size_t entry = [] {
      if constexpr (IsTextList<V>::value) {
        return V::kEntryBytes;
      } else {
        return sizeof(typename V::value_type);
      }
    }();
    if (objects == 0 || objects > reserveLeft_ / entry) return;
    items.reserve(objects);
    reserveLeft_ -= objects * entry;
  }

  template <class V>
  void take(TakenList<V>& list, const std::string& name, nlohmann::json& element, std::span<const Verbatim> verbatim) {
    if (list.err) return;  // Decode stops at the first bad element: so does this
    if constexpr (IsTextList<V>::value) {
      typename V::value_type item;
      list.err = decodeValue(element, item, name + "[" + std::to_string(list.items.size()) + "]");
      if (!list.err && body_.size() > V::kMaxBody) list.err = tooLargeForTexts(body_.size());
      if (list.err) {
        list.items = V();
        return;
      }
      list.items.append(item, verbatim, body_, owner_);
    } else {
      list.items.emplace_back();
      list.err = decodeValue(element, list.items.back(), name + "[" + std::to_string(list.items.size() - 1) + "]");
      if (list.err) V().swap(list.items);
    }
  }

  // A text list's value that was not handed over element by element (not an array, or its key not
  // one of a single field): decoded as Decode decodes a list.
  template <class V>
  Error decodeUntaken(nlohmann::json& v, V& out, const std::string& path) {
    if (v.is_null()) return {};
    if (!v.is_array()) return wrongKind(path, "array", v);
    V items;
    for (std::size_t i = 0; i < v.size(); ++i) {
      typename V::value_type item;
      if (Error err = decodeValue(v[i], item, path + "[" + std::to_string(i) + "]")) return err;
      if (body_.size() > V::kMaxBody) return tooLargeForTexts(body_.size());
      items.append(item, {}, body_, nullptr);
    }
    out = std::move(items);
    return {};
  }

  template <class F>
  void forEach(F&& f) {
    forEachIn(std::forward<F>(f), std::make_index_sequence<std::tuple_size_v<Bindings>>());
  }
  template <class F, std::size_t... I>
  void forEachIn(F&& f, std::index_sequence<I...>) {
    (f(std::get<I>(bindings_), std::get<I>(taken_)), ...);
  }

  using Bindings = decltype(JsonFields(static_cast<const R*>(nullptr)));
  template <class T>
  struct TakenTuple;
  template <class... B>
  struct TakenTuple<std::tuple<B...>> {
    using type = std::tuple<TakenFor<B>...>;
  };

  Bindings bindings_ = JsonFields(static_cast<const R*>(nullptr));
  typename TakenTuple<Bindings>::type taken_;
  std::function<void(nlohmann::json&, std::span<const Verbatim>)> current_;
  std::string_view body_;
  std::shared_ptr<const std::string> owner_;
  std::size_t reserveLeft_;  // bytes
};

}  // namespace detail

// Decode<R>, for bodies whose bulk is in top-level lists: each element of such a list is decoded as
// the parser reaches it, and its parsed value dropped.
// An ordinary answer is read straight into the record; only one the direct reader leaves (an error
// to word, keys that differ in case or repeat) is parsed event by event.
template <Record R>
Result<R> DecodeStreamed(std::string_view body) {
  if constexpr (kDirectlyDecodable<R>) {
    R direct;
    if (DecodeDirect(body, direct)) return {std::move(direct), {}};
  }
  detail::RecordSink<R> sink(body, nullptr);
  auto parsed = ParseStreamed(body, sink);
  if (parsed.err) return {{}, parsed.err};
  R record;
  if (auto err = sink.decode(parsed.value, record)) return {{}, err};
  return {std::move(record), {}};
}

// DecodeStreamed, the record keeping the body: its text lists hold views of it rather than copies
// of their texts, so that the body and its decoded record take little more than the body.
template <Record R>
Result<R> DecodeKeepingBody(std::string body) {
  const auto owner = std::make_shared<const std::string>(std::move(body));
  detail::RecordSink<R> sink(*owner, owner);
  auto parsed = ParseStreamed(*owner, sink);
  if (parsed.err) return {{}, parsed.err};
  R record;
  if (auto err = sink.decode(parsed.value, record)) return {{}, err};
  return {std::move(record), {}};
}

}  // namespace platform::json
