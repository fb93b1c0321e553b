// The price products of the seven price types and the last seven days' prices of every stored
// product, from the provider's open price interface. Each run keeps an error and a message; the
// exit handler prints and mails each of them.
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "models/longzhongprice.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "services/longzhong.h"
#include "services/longzhong_support.h"
#include "tovrel_tools/http/http.h"
#include "tovrel_tools/http/lz_provider.h"
#include "tovrel_tools/http/lz_records.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace services {
namespace {

namespace http = tovrel_tools::http;

constexpr std::chrono::seconds kPauseAfterType{31};
constexpr const char* kAlertTitle = "获取隆众价格指标失败";

struct PriceType {
  const char* code;
  const char* name;
};
constexpr PriceType kPriceTypes[] = {
    {"chuchang", "国内出厂"},         {"guonei", "国内市场"},   {"guoji", "国际市场"}, {"oil", "国内成品油批发价"},
    {"lingshou", "国内成品油零售价"}, {"guojioil", "国际原油"}, {"base", "基准价"},
};

// What ended a run: an error, a message for the operator, or both.
struct Outcome {
  platform::Error err;
  std::string msg;
};

Outcome failed(platform::Error err, std::string msg) { return {std::move(err), std::move(msg)}; }

// Reports the run's two results separately; returns its error.
platform::Error report(const Outcome& o, bool msgToTaskLog) {
  if (o.err) {
    platform::ConsoleLine("Err:" + o.err.text());
    utils::email::SendAlertInBackground(utils::email::TimedAlertTitle(kAlertTitle), ";Err:" + o.err.text());
  }
  if (!o.msg.empty()) {
    platform::ConsoleLine("msg:", o.msg);
    utils::email::SendAlertInBackground(utils::email::TimedAlertTitle(kAlertTitle), ";msg:" + o.msg);
    if (msgToTaskLog) utils::FileLog.Info(o.msg);
  }
  return o.err;
}

Outcome storeProduct(const PriceType& type, const http::LzPriceInfo& p) {
  auto count = models::GetLongzhongpriceinfoCount(p.Id);
  if (count.err) return failed(count.err, "判断隆众价格指标是否存在失败:err " + count.err.text());
  models::Longzhongpriceinfo item;
  item.Standard = p.Standard;
  item.ModelName = p.ModelName;
  item.Unit = p.Unit;
  item.AreaName = p.AreaName;
  item.PriceType = p.PriceType;
  item.Memo = p.Memo;
  item.PriceId = p.Id;
  item.ProductName = p.ProductName;
  item.InfoType = type.code;
  item.InfoTypeRemark = type.name;
  item.MarketName = p.MarketName;
  item.ManufactureName = p.ManufactureName;
  if (count.value == 0) {
    auto added = models::AddLongzhongpriceinfo(item);
    if (added.err) return failed(added.err, "新增隆众价格指标失败:err " + added.err.text());
    return {};
  }
  platform::ConsoleLine("存在", p.ProductName, p.Id);
  // The name and the type code stay as first stored.
  if (auto err = models::ModifyLongzhongpriceinfo(item)) return failed(err, "修改隆众价格指标失败:err " + err.text());
  return {};
}

void printProduct(std::size_t k, const models::Longzhongpriceinfo& p) {
  platform::ConsoleLine(k, p.LongzhongpriceinfoId, p.Standard, p.ModelName, p.Unit, p.AreaName, p.PriceType, p.Memo,
                        p.PriceId, p.ProductName, p.InfoType, p.InfoTypeRemark, p.MarketName, p.ManufactureName);
}

Outcome storePrice(const models::Longzhongpriceinfo& product, const http::LzPriceData& d) {
  auto count = models::GetLongzhongpricedataCount(product.LongzhongpriceinfoId, d.PriceDate);
  if (count.err) return failed(count.err, "获取隆众价格数据失败:err " + count.err.text());
  if (count.value > 0) {
    platform::ConsoleLine("存在", d.PriceDate, d.Id);  // a stored price is never changed
    return {};
  }
  models::Longzhongpricedata item;
  item.LongzhongpriceinfoId = product.LongzhongpriceinfoId;
  item.PriceDate = d.PriceDate;
  item.Memo = d.Memo;
  item.Price = d.Price;
  item.CnyPrice = d.CnyPrice;
  item.ZsyPrice = d.ZsyPrice;
  item.ZshPrice = d.ZshPrice;
  item.LowPrice = d.LowPrice;
  item.HighPrice = d.HighPrice;
  item.RisePrice = d.RisePrice;
  item.TonPrice = d.TonPrice;
  item.PriceType = d.PriceType;
  item.UpdateDate = d.UpdateDate;
  auto added = models::AddLongzhongpricedata(item);
  if (added.err) return failed(added.err, "新增隆众价格数据失败:err " + added.err.text());
  return {};
}

// What every request of a run is asked with; the products' requests have no window.
struct Request {
  http::LzAccount account;
  std::string start{}, end{};
};

// What sets the two runs apart: what each request is for and where it goes, how its answer is read
// and stored. The request, the checks of the answer and the messages are the same for both.
template <typename Source, typename Resp>
struct PriceSync {
  using Item = typename decltype(Resp::Data)::value_type;
  const char* what;  // the messages' first words
  void (*announce)(std::size_t k, const Source& source);
  std::string (*url)(const Request& r, const Source& source);
  platform::Result<Resp> (*decode)(std::string body);  // the body is the decoder's
  Outcome (*store)(const Source& source, const Item& item);
  std::chrono::seconds pauseAfter{};  // after each source, the last one too; zero for none
};

const PriceSync<PriceType, http::LzPriceInfoResp> kProducts{
    .what = "获取隆众价格指标失败",
    .announce = [](std::size_t, const PriceType& type) { platform::ConsoleLine(type.code, type.name); },
    .url = [](const Request& r, const PriceType& type) { return http::LzPriceProductUrl(r.account, type.code); },
    .decode = [](std::string body) { return http::DecodeLzPriceInfoResp(body); },
    .store = storeProduct,
    .pauseAfter = kPauseAfterType,  // spaces the requests
};

const PriceSync<models::Longzhongpriceinfo, lz::PriceAnswer> kPrices{
    .what = "获取隆众价格数据失败",
    .announce = printProduct,
    .url =
        [](const Request& r, const models::Longzhongpriceinfo& product) {
          return http::LzPriceUrl(r.account, product.InfoType, r.start, r.end, product.PriceId);
        },
    .decode = lz::DecodePriceAnswer,
    .store = storePrice,
};

// Asks for each source in turn and stores what comes back; the first failure or message ends the run
// (the rest waits for the next hourly run).
template <typename Source, typename Resp>
Outcome runSync(const PriceSync<Source, Resp>& s, std::type_identity_t<std::span<const Source>> sources,
                const Request& r) {
  const std::string what = s.what;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    s.announce(k, sources[k]);
    const std::string url = s.url(r, sources[k]);
    auto got = http::Get(url);
    if (got.err) return failed(got.err, what + ":Err" + got.err.text());
    const std::string shown = lz::Shown(got.value);
    platform::ConsoleLine("getUrl:", lz::Written(url));
    platform::ConsoleLine("body", shown);
    utils::FileLog.Info(shown);
    // The decoded answer keeps the body (the prices' texts are views of it): no second copy.
    auto resp = s.decode(std::move(got.value));
    if (resp.err) return failed(resp.err, what + ":Unmarshal Err " + resp.err.text() + " ;body:" + shown);
    if (resp.value.Code != 1) return failed({}, what + ":body " + shown);
    for (const auto& item : resp.value.Data) {
      Outcome o = s.store(sources[k], item);
      if (o.err || !o.msg.empty()) return o;
    }
    if (s.pauseAfter.count() > 0) platform::Pause(s.pauseAfter);
  }
  return {};
}

Outcome syncProducts() { return runSync(kProducts, kPriceTypes, {.account = http::LzAccountFromSettings()}); }

Outcome syncPrices() {
  auto products = models::GetLongzhongpriceinfo();
  if (products.err) return failed(products.err, "获取价格指标失败,Err:" + products.err.text());
  const platform::Date today = platform::Today();
  return runSync(kPrices, products.value,
                 {.account = http::LzAccountFromSettings(),
                  .start = platform::FormatDate(platform::AddDays(today, -7)),
                  .end = platform::FormatDate(today)});
}

}  // namespace

platform::Error GetLzProductPriceProduct() { return report(syncProducts(), false); }

platform::Error GetLzProductPriceData() { return report(syncPrices(), true); }

}  // namespace services
