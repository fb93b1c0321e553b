// What the provider sync tasks share: the forms in which a provider text is written.
#pragma once

#include <string>
#include <string_view>

namespace services::lz {

// A form or address we built, as it may be written (console, task log, mail): without the values
// of its secret pairs.
std::string Written(std::string_view text);

// A body the provider sent, as a console line, a log line or an alert holds it: as received, cut
// after kBodyLogLimit bytes with "… (N bytes)". The writers' own scrub of registered secret values
// still applies; a key-based filter would alter the provider's texts (a memo "token=abc&x=1").
std::string Shown(std::string_view body);

// A provider's `msg` or `code` as an error text quotes it: valid UTF-8, at most kPeerTextLimit.
std::string Quoted(std::string_view peerText);

}  // namespace services::lz
