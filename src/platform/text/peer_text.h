// What a peer sends, made fit to keep: valid UTF-8 for everything that is stored, shown or mailed,
// and cut to a bound so that one misbehaving answer cannot fill memory, a column, a page or a disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How much of a peer's text an error text, an alert or /status quotes.
inline constexpr std::size_t kPeerTextLimit = 4096;
// How much of one body a log line or an alert holds.
inline constexpr std::size_t kBodyLogLimit = std::size_t{1} << 20;

// `text` with every byte that is not part of a well-formed UTF-8 sequence (overlong forms,
// surrogates and code points past U+10FFFF included) replaced by U+FFFD; valid text comes back as is.
std::string ValidUtf8(std::string_view text);

// `text` when it fits `limit` bytes; otherwise its first bytes up to `limit`, cut before a UTF-8
// sequence that would not fit whole, followed by "… (N bytes)" with N the size of the whole text.
std::string Bounded(std::string_view text, std::size_t limit);
// The same for the head of a longer text: N is `whole`, the size of all of it.
std::string Bounded(std::string_view text, std::size_t limit, std::size_t whole);

// A peer's text as an error text, an alert or /status quotes it: valid UTF-8, cut at kPeerTextLimit.
std::string PeerText(std::string_view text);

}  // namespace platform
