// The filter by key of the forms and addresses we build: the pairs of secret parameters are left out
// of request bodies, request addresses and the error texts quoting them, wherever they are written
// (logs, standard output, mails). Secret values by themselves are masked by platform::secrets.
#pragma once

#include <string>
#include <string_view>

namespace tovrel_tools::http {

// The form fields and query parameters whose values are secrets: the provider password and token
// (derived from the password), the WeChat app secret and the WeChat access token.
inline constexpr std::string_view kSecretParams[] = {"password", "token", "secret", "access_token"};

// `text` with every registered secret value masked whole (platform::secrets::Scrub), then every
// key=value pair of a secret parameter left out, together with one "&" that joined it to its
// neighbour (and a "?" left with nothing after it); the rest is unchanged. A pair starts at the
// beginning of the text or after a character that cannot be part of a key, and its value runs to the
// next "&", "#", double quotation mark, angle bracket, blank or line end. Keys are matched without
// regard to letter case.
std::string WithoutSecretParams(std::string_view text);

}  // namespace tovrel_tools::http
