// Decoding of a large JSON body into a record without holding its parsed tree whole: the elements of
// the lists at the top of the body (a provider's "data") are decoded one by one as the parser reaches
// them and dropped at once, so that memory is the body, the record and one element. The result is
// exactly that of Decode: the same keys are chosen, the same values kept, the same errors returned.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/base/type_traits.h"
#include "platform/error.h"
#include "platform/json/json_record.h"
#include "platform/text/text.h"

namespace platform::json {

// Takes over the elements of arrays that are values of the top-level object's keys.
class ElementSink {
 public:
  // A value for the top-level key `key` follows; it replaces any earlier value of that key.
  virtual void TopKey(const std::string& key) = 0;
  // Whether the array that is the value of the top-level key `key` is to be handed over element by
  // element (it is then left empty in the parsed value). `objects` is how many of its elements are
  // objects, counted ahead in the text (for a text that does not parse, a guess).
  virtual bool Takes(const std::string& key, std::size_t objects) = 0;
  // The next element of that array; the sink may move out of it.
  virtual void Element(nlohmann::json& element) = 0;

 protected:
  ~ElementSink() = default;
};

// Parse, with the arrays that `sink` takes handed to it instead of kept: same texts accepted, same
// errors, same depth bound.
Result<nlohmann::json> ParseStreamed(std::string_view text, ElementSink& sink);

namespace detail {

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
requires IsVector<V>::value struct TakenFor<KeyBinding<R, V>> {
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

  explicit RecordSink(std::size_t bodySize) : reserveLeft_(kReserveBodies * bodySize) {}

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
        current_ = [&list, name = std::string(b.key)](nlohmann::json& element) { take(list, name, element); };
        takes = true;
      }
    });
    return takes;
  }

  void Element(nlohmann::json& element) override {
    if (current_) current_(element);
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
      err = decodeValue(*member, out.*(b.member), std::string(b.key));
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
    using T = typename V::value_type;
    if (objects == 0 || objects > reserveLeft_ / sizeof(T)) return;
    items.reserve(objects);
    reserveLeft_ -= objects * sizeof(T);
  }

  template <class V>
  static void take(TakenList<V>& list, const std::string& name, nlohmann::json& element) {
    if (list.err) return;  // Decode stops at the first bad element: so does this
    list.items.emplace_back();
    list.err = decodeValue(element, list.items.back(), name + "[" + std::to_string(list.items.size() - 1) + "]");
    if (list.err) V().swap(list.items);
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
  std::function<void(nlohmann::json&)> current_;
  std::size_t reserveLeft_;  // bytes
};

}  // namespace detail

// Decode<R>, for bodies whose bulk is in top-level lists: each element of such a list is decoded as
// the parser reaches it, and its parsed value dropped.
template <Record R>
Result<R> DecodeStreamed(std::string_view body) {
  detail::RecordSink<R> sink(body.size());
  auto parsed = ParseStreamed(body, sink);
  if (parsed.err) return {{}, parsed.err};
  R record;
  if (auto err = sink.decode(parsed.value, record)) return {{}, err};
  return {std::move(record), {}};
}

}  // namespace platform::json
