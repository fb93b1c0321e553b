/*
 * Turns a recipient list into envelope addresses and To header text. SplitRecipients cuts the
 * list, EnvelopeRecipients runs EnvelopeAddress over the pieces, and HeaderRecipient renders one
 * piece. EnvelopeAddress and HeaderRecipient both separate name and address through splitPiece,
 * but only EnvelopeAddress checks the result, so a piece should pass it before going into a
 * header.
 */
#include "platform/smtp/address.h"

#include <algorithm>
#include <cstring>

#include "platform/smtp/encoded_words.h"
#include "platform/text/text.h"

namespace platform::smtp {
namespace {

// RFC 5322 atext plus the dot of a dot-atom.
bool isLocalChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr;
}

bool isDomainChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool dotAtom(std::string_view s, bool (*allowed)(char)) {
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos) return false;
  return std::all_of(s.begin(), s.end(), allowed);
}

// The last "@" divides the address. An earlier one falls into the local part, where isLocalChar
// refuses it, so "a@b@x" fails.
bool validAddress(std::string_view a) {
  const auto at = a.rfind('@');
  if (at == std::string_view::npos) return false;
  return dotAtom(a.substr(0, at), isLocalChar) && dotAtom(a.substr(at + 1), isDomainChar);
}

struct Parts {
  std::string_view name, address;
  bool bracketed = false;
};

// The views point into the caller's text, which must outlive them. In "Name <a@x>" the "<" is at 5
// and the size is 10, so 10 - 5 - 2 = 3 characters are taken.
Parts splitPiece(std::string_view piece) {
  piece = TrimBlanks(piece);
  const auto open = piece.rfind('<');
  if (open == std::string_view::npos || piece.back() != '>') return {{}, piece, false};
  return {TrimBlanks(piece.substr(0, open)), piece.substr(open + 1, piece.size() - open - 2), true};
}

}  // namespace

std::vector<std::string> SplitRecipients(std::string_view touser) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto semi = touser.find(';', start);
    // For the last piece semi is npos, and substr cuts the huge count down to the end of the text.
    // "a@x;" gives "a@x" and "", which EnvelopeAddress refuses.
    pieces.emplace_back(touser.substr(start, semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return pieces;
}

Result<std::string> EnvelopeAddress(std::string_view piece) {
  if (TrimBlanks(piece).empty()) return {{}, Error("mail: empty recipient in the address list")};
  const Parts p = splitPiece(piece);
  const bool name_ok = std::none_of(p.name.begin(), p.name.end(),
                                    [](char c) { return c == '\r' || c == '\n' || c == '<' || c == '>' || c == '\0'; });
  if (!name_ok || !validAddress(p.address)) {
    return {{}, Error("mail: invalid address \"" + std::string(TrimBlanks(piece)) + "\"")};
  }
  return {std::string(p.address), {}};
}

Result<std::vector<std::string>> EnvelopeRecipients(const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  for (const auto& piece : pieces) {
    auto addr = EnvelopeAddress(piece);
    if (addr.err) return {{}, addr.err};
    // The comparison is exact: addresses that differ in letter case both stay.
    if (std::find(out.begin(), out.end(), addr.value) == out.end()) out.push_back(std::move(addr.value));
  }
  return {std::move(out), {}};
}

std::string HeaderRecipient(std::string_view piece) {
  if (!NeedsEncoding(piece)) return std::string(piece);
  const Parts p = splitPiece(piece);
  std::string out = JoinWords(QEncodeWords(p.name, 75, 75));
  // A bare address has no name, so no words and no leading blank.
  if (!out.empty()) out += ' ';
  return out + "<" + std::string(p.address) + ">";
}

}  // namespace platform::smtp
