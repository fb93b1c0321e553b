#include "tovrel_tools/http/lz_provider.h"

#include <chrono>

#include "platform/crypto/md5.h"
#include "platform/secrets/secrets.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "utils/config/config.h"

namespace tovrel_tools::http {

LzAccount LzAccountFromSettings() {
  using utils::config::Setting;
  LzAccount account{Setting("lz_info_url"), Setting("lz_openapi_url"), Setting("lz_username"), Setting("lz_password")};
  platform::secrets::Add(account.Password);
  return account;
}

std::string LzTimestamp() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count();
  return std::to_string(seconds);
}

std::string LzToken(std::string_view username, std::string_view timestamp, std::string_view password) {
  std::string signed_text(username);
  signed_text += timestamp;
  signed_text += platform::crypto::MD5(password);
  // As secret as the password (its digest is inside), but made anew for every request: it is not
  // registered with the last scrub, whose list would fill with them; the key-based filter takes the
  // "token" pair out of every form and address we write.
  return platform::crypto::MD5(signed_text);
}

LzSignature LzSign(const LzAccount& account) {
  LzSignature sig;
  sig.Timestamp = LzTimestamp();
  sig.Token = LzToken(account.Username, sig.Timestamp, account.Password);
  return sig;
}

Form LzProductListForm(const LzAccount& account, const LzSignature& sig) {
  return {{"username", account.Username},
          {"password", account.Password},
          {"timestamp", sig.Timestamp},
          {"token", sig.Token}};
}

Form LzProductDetailForm(const LzAccount& account, const LzSignature& sig, std::int64_t id, std::string_view startDate,
                         std::string_view endDate, std::int64_t page) {
  Form form = LzProductListForm(account, sig);
  form["id"] = std::to_string(id);
  form["startDate"] = std::string(startDate);
  form["endDate"] = std::string(endDate);
  form["pagesize"] = "30";
  form["page"] = std::to_string(page);
  return form;
}

std::string LzProductListUrl(const LzAccount& account) { return account.InfoUrl + std::string(kLzProductListPath); }

std::string LzProductDetailUrl(const LzAccount& account) { return account.InfoUrl + std::string(kLzProductDetailPath); }

namespace {

// The values go in as they are where the query syntax lets them stand bare: letters, digits and the
// marks a query value may hold without changing its meaning. Everything else is percent-escaped, so
// no value can end itself, add or change a parameter, or break the address; the apostrophe among them,
// since texts that quote an address end there. Every value the provider and the settings are known
// to use passes unchanged.
std::string queryValue(std::string_view v) { return platform::PercentEncode(v, "-._~!$()*,:@"); }

std::string priceQuery(const LzAccount& account, std::string_view path, std::string_view type) {
  return account.OpenapiUrl + std::string(path) + "?password=" + queryValue(account.Password) +
         "&type=" + queryValue(type) + "&username=" + queryValue(account.Username);
}

}  // namespace

std::string LzPriceProductUrl(const LzAccount& account, std::string_view type) {
  return priceQuery(account, kLzPriceProductPath, type);
}

std::string LzPriceUrl(const LzAccount& account, std::string_view type, std::string_view startDate,
                       std::string_view endDate, std::string_view id) {
  return priceQuery(account, kLzPricePath, type) + "&inStartDate=" + queryValue(startDate) +
         "&inEndDate=" + queryValue(endDate) + "&id=" + queryValue(id);
}

}  // namespace tovrel_tools::http
