// What the provider sync tasks share: their waits, their alert titles and the form in which a
// provider text is written.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace services::lz {

// Waits through the pause set with SetLzPause (a real sleep by default).
void Pause(std::chrono::seconds d);

// `prefix` followed directly by the current local time, 2021-03-09 11:00:03.
std::string AlertTitle(std::string_view prefix);

// A request, address, body or error text as it may be written (console, task log, mail): without
// the values of secret pairs, should the provider echo them.
std::string Written(std::string_view text);

}  // namespace services::lz
