// The price products of the seven price types and the last seven days' prices of every stored
// product, from the provider's open price interface. Each run keeps an error and a message; the
// exit handler prints and mails each of them.
#include <string>

#include "models/longzhongprice.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "services/longzhong.h"
#include "services/longzhong_support.h"
#include "tovrel_tools/http/http.h"
#include "tovrel_tools/http/lz_provider.h"
#include "tovrel_tools/http/lz_records.h"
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
    {"chuchang", "国内出厂"}, {"guonei", "国内市场"},         {"guoji", "国际市场"},  {"oil", "国内成品油批发价"},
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
    utils::email::SendAlertInBackground(lz::AlertTitle(kAlertTitle), ";Err:" + o.err.text());
  }
  if (!o.msg.empty()) {
    platform::ConsoleLine("msg:", o.msg);
    utils::email::SendAlertInBackground(lz::AlertTitle(kAlertTitle), ";msg:" + o.msg);
    if (msgToTaskLog) utils::FileLog.Info(o.msg);
  }
  return o.err;
}

// GETs one price address and writes what came back; the body, or how that failed under `what`.
struct Fetched {
  std::string body;
  bool ok = false;
  Outcome failure;
};
Fetched fetch(const std::string& url, const std::string& what) {
  auto got = http::Get(url);
  if (got.err) return {"", false, failed(got.err, what + ":Err" + got.err.text())};
  {
    const std::string shown = lz::Shown(got.value);
    platform::ConsoleLine("getUrl:", lz::Written(url));
    platform::ConsoleLine("body", shown);
    utils::FileLog.Info(shown);
  }
  return {std::move(got.value), true, {}};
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

Outcome syncProducts() {
  const http::LzAccount account = http::LzAccountFromSettings();
  for (const PriceType& type : kPriceTypes) {
    platform::ConsoleLine(type.code, type.name);
    Fetched f = fetch(http::LzPriceProductUrl(account, type.code), "获取隆众价格指标失败");
    if (!f.ok) return f.failure;
    auto resp = http::DecodeLzPriceInfoResp(f.body);
    if (resp.err) {
      return failed(resp.err, "获取隆众价格指标失败:Unmarshal Err " + resp.err.text() + " ;body:" + lz::Shown(f.body));
    }
    if (resp.value.Code != 1) return failed({}, "获取隆众价格指标失败:body " + lz::Shown(f.body));
    for (const auto& product : resp.value.Data) {
      Outcome o = storeProduct(type, product);
      if (o.err || !o.msg.empty()) return o;
    }
    lz::Pause(kPauseAfterType);  // spaces the requests; after the last type too
  }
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

Outcome syncPrices() {
  auto products = models::GetLongzhongpriceinfo();
  if (products.err) return failed(products.err, "获取价格指标失败,Err:" + products.err.text());
  const platform::Date today = platform::Today();
  const std::string start = platform::FormatDate(platform::AddDays(today, -7));
  const std::string end = platform::FormatDate(today);
  const http::LzAccount account = http::LzAccountFromSettings();
  for (std::size_t k = 0; k < products.value.size(); ++k) {
    const auto& product = products.value[k];
    printProduct(k, product);
    Fetched f = fetch(http::LzPriceUrl(account, product.InfoType, start, end, product.PriceId), "获取隆众价格数据失败");
    if (!f.ok) return f.failure;
    auto resp = http::DecodeLzPriceDataResp(f.body);
    if (resp.err) {
      return failed(resp.err, "获取隆众价格数据失败:Unmarshal Err " + resp.err.text() + " ;body:" + lz::Shown(f.body));
    }
    if (resp.value.Code != 1) return failed({}, "获取隆众价格数据失败:body " + lz::Shown(f.body));
    for (const auto& price : resp.value.Data) {
      Outcome o = storePrice(product, price);
      if (o.err || !o.msg.empty()) return o;
    }
  }
  return {};
}

}  // namespace

platform::Error GetLzProductPriceProduct() { return report(syncProducts(), false); }

platform::Error GetLzProductPriceData() { return report(syncPrices(), true); }

}  // namespace services
