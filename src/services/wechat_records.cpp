#include "services/wechat_records.h"

#include "platform/text/peer_text.h"
#include "platform/text/text.h"

namespace services {

platform::Result<WxAccessToken> DecodeWxAccessToken(std::string_view body) {
  return platform::json::Decode<WxAccessToken>(body);
}

platform::Result<SendTemplateResponse> DecodeSendTemplateResponse(std::string_view body) {
  return platform::json::Decode<SendTemplateResponse>(body);
}

namespace {

constexpr std::string_view kTokenKey = "\"access_token\"";

bool jsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the string literal that opens at `open` (the index after its closing quotation mark),
// or the end of `body` when it is cut off.
std::size_t stringEnd(std::string_view body, std::size_t open) {
  for (std::size_t i = open + 1; i < body.size(); ++i) {
    if (body[i] == '\\') {
      ++i;
    } else if (body[i] == '"') {
      return i + 1;
    }
  }
  return body.size();
}

}  // namespace

namespace {

std::string withoutTokenText(std::string_view body) {
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    if (body.size() - i < kTokenKey.size() ||
        !platform::EqualsIgnoringCase(body.substr(i, kTokenKey.size()), kTokenKey)) {
      out += body[i++];
      continue;
    }
    std::size_t j = i + kTokenKey.size();
    while (j < body.size() && jsonBlank(body[j])) ++j;
    if (j >= body.size() || body[j] != ':') {
      out += body[i++];
      continue;
    }
    ++j;
    while (j < body.size() && jsonBlank(body[j])) ++j;
    out.append(body.substr(i, j - i));
    if (j < body.size() && body[j] == '"') {
      out += "\"\"";
      j = stringEnd(body, j);
    }
    i = j;
  }
  return out;
}

}  // namespace

std::string WithoutAccessTokenValue(std::string_view body) {
  if (body.size() > platform::kBodyLogLimit) {
    // Cut first, then filter what is shown: a token value cut off part way is emptied all the same.
    std::string cut = platform::Bounded(body, platform::kBodyLogLimit);
    const std::string suffix = "… (" + std::to_string(body.size()) + " bytes)";
    cut.resize(cut.size() - suffix.size());
    return withoutTokenText(cut) + suffix;
  }
  std::string shown = withoutTokenText(body);
  // A key written with escapes ("access\u005ftoken") still names the token: the answer is then shown
  // as decoded, with the token emptied, rather than as received. The parse refuses nesting past
  // json::kMaxDepth, so the dump below cannot recurse without bound.
  auto parsed = platform::json::Parse(shown);
  if (parsed.err || !parsed.value.is_object()) return shown;
  bool emptied = false;
  for (auto member : parsed.value.items()) {
    const auto& value = member.value();
    if (platform::EqualsIgnoringCase(member.key(), "access_token") && value.is_string() &&
        !value.get_ref<const std::string&>().empty()) {
      member.value() = "";
      emptied = true;
    }
  }
  if (!emptied) return shown;
  try {
    return parsed.value.dump();
  } catch (const nlohmann::json::exception&) {
    return "";
  }
}

}  // namespace services
