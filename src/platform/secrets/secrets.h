// The last scrub every written text passes: the configured secret values (passwords, the app secret,
// the WeChat access tokens in use) are masked wherever they occur, raw or percent-encoded. Each writer
// (console, standard error, the logs, mail, /status, task_run) applies it once to what it writes; an
// error text kept in memory is not scrubbed until it is written.
//
// Thread-safe: one reader-writer lock guards the list of known values; Add takes the write side,
// Scrub the read side.
#pragma once

#include <string>
#include <string_view>

namespace platform::secrets {

// What a masked value is replaced with.
inline constexpr std::string_view kMask = "******";

// Registers a secret value. Values shorter than four bytes are not registered: masking them would
// blank ordinary text. The first 64 values are kept for good, of later ones the 64 most recent.
void Add(std::string_view value);

// `text` with every occurrence of a registered value replaced by kMask: raw, percent-encoded (either
// hex case, any signs left bare, "+" for a blank) or JSON-escaped, in any mix. Overlapping or adjacent
// occurrences become one mask. One pass costs the same however many values are registered.
std::string Scrub(std::string_view text);
// The same on a text the writer owns: left as it is, without a copy, when it holds no secret.
void ScrubInPlace(std::string& text);

// Forgets every registered value (tests).
void ClearForTest();

}  // namespace platform::secrets
