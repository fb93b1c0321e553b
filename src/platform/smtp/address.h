// Recipient lists of the mail functions: "a@x;b@y" split into pieces, each piece checked and reduced
// to the address the SMTP envelope uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform::smtp {

// Splits at every ";" and keeps empty pieces; without a ";" the list is `touser` alone.
std::vector<std::string> SplitRecipients(std::string_view touser);

// A piece is an address ("name@example.com") or a display name with one ("Name <name@example.com>"),
// with blanks around it allowed. Gives the bare address, or an error for an empty or malformed piece.
Result<std::string> EnvelopeAddress(std::string_view piece);

// The addresses of all pieces in list order with repeats dropped; any bad piece fails the whole list.
Result<std::vector<std::string>> EnvelopeRecipients(const std::vector<std::string>& pieces);

// The piece as the To header shows it: unchanged when printable ASCII, else its display name as
// encoded words before the address in angle brackets.
std::string HeaderRecipient(std::string_view piece);

}  // namespace platform::smtp
