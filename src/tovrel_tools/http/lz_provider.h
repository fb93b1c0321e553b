// The provider's interfaces as the system calls them: addresses, the signed forms of the information
// interfaces (account name, password, timestamp and token) and the query strings of the price interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tovrel_tools/http/form.h"

namespace tovrel_tools::http {

inline constexpr std::string_view kLzProductListPath = "/cust/interfacenew/getProductUnitListNew";
inline constexpr std::string_view kLzProductDetailPath = "/cust/interfacenew/getProductUnitDetailNew";
inline constexpr std::string_view kLzPriceProductPath = "/price/getProduct";
inline constexpr std::string_view kLzPricePath = "/price/getPrice";

// The provider settings: base addresses without a trailing slash, account name and password.
struct LzAccount {
  std::string InfoUrl;     // lz_info_url, http://host
  std::string OpenapiUrl;  // lz_openapi_url, https://host
  std::string Username;    // lz_username
  std::string Password;    // lz_password
};

// Reads lz_info_url, lz_openapi_url, lz_username and lz_password from the run-mode section; the
// password is registered with the last scrub of written texts.
LzAccount LzAccountFromSettings();

// The per-request signature of the information interfaces.
struct LzSignature {
  std::string Timestamp;  // whole seconds since 1970-01-01 UTC, decimal
  std::string Token;      // MD5(username + timestamp + MD5(password))
};

std::string LzTimestamp();  // from platform::Now()
// A credential like the password, but one per request: not registered with the last scrub; the
// key-based filter (WithoutSecretParams) takes its "token" pair out of what we write.
std::string LzToken(std::string_view username, std::string_view timestamp, std::string_view password);
LzSignature LzSign(const LzAccount& account);  // a fresh timestamp and its token

// Form of the indicator list: username, password, timestamp, token.
Form LzProductListForm(const LzAccount& account, const LzSignature& sig);
// Form of the indicator data: the list's fields and id, startDate, endDate, pagesize ("30"), page.
Form LzProductDetailForm(const LzAccount& account, const LzSignature& sig, std::int64_t id, std::string_view startDate,
                         std::string_view endDate, std::int64_t page);

std::string LzProductListUrl(const LzAccount& account);
std::string LzProductDetailUrl(const LzAccount& account);
// Query keys password, type, username in this order.
std::string LzPriceProductUrl(const LzAccount& account, std::string_view type);
// Query keys password, type, username, inStartDate, inEndDate, id in this order.
std::string LzPriceUrl(const LzAccount& account, std::string_view type, std::string_view startDate,
                       std::string_view endDate, std::string_view id);

}  // namespace tovrel_tools::http
