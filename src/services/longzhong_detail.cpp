// The indicator data sync: the last month's values of every catalogue indicator, page by page;
// a value not yet stored is inserted, a stored one overwritten.
#include <string>

#include "models/longzhong_edb.h"
#include "models/longzhongdata.h"
#include "models/longzhonginfo.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "services/longzhong.h"
#include "services/longzhong_support.h"
#include "tovrel_tools/http/form.h"
#include "tovrel_tools/http/http.h"
#include "tovrel_tools/http/lz_provider.h"
#include "tovrel_tools/http/lz_records.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace services {
namespace {

namespace http = tovrel_tools::http;

constexpr std::chrono::seconds kPauseBeforeValues{5};
constexpr std::int64_t kFirstPageLimit = 10;
// A month of daily values is one or two pages of 30; a provider that announces more than this many
// pages for one indicator pages without end, and would overlap every later hourly run.
constexpr std::int64_t kMostPages = 1000;
constexpr std::string_view kPagingAlertTitle = "获取隆众指标数据失败";

struct Window {
  std::string start, end;
};

// One calendar month back with the day carried over (31 March gives 3 March), to today.
Window monthWindow() {
  const platform::Date today = platform::Today();
  return {platform::FormatDate(platform::AddMonths(today, -1)), platform::FormatDate(today)};
}

// Stores one value. Keeps going (no error) past a value whose indicator lookup failed in the
// database; a value without an indicator under its product name ends the run.
platform::Error storeValue(std::size_t k, const http::LzProductInfoDetail& v) {
  platform::ConsoleLine(k, v.UnitId, v.ProCnName);
  auto target = models::GetLongzhonginfoByUnitId(v.ProCnName, v.UnitId);
  if (target.err) {
    if (models::IsNoRow(target.err)) {
      platform::ConsoleLine("err:" + target.err.text());
      return target.err;
    }
    platform::ConsoleLine("获取target失败，err:" + target.err.text());
    return {};
  }
  if (target.value.LongzhonginfoId == 0) {
    platform::ConsoleLine("target is empty:" + v.ProCnName, v.UnitId);
    return {};
  }
  models::Longzhongdata item;
  item.LongzhonginfoId = target.value.LongzhonginfoId;
  item.Dt = v.DataTime;
  item.Close = v.UnitValue;
  item.UnitDesc = v.UnitDesc;
  item.UpdTime = v.UpdTime;
  item.AddTime = v.AddTime;
  item.DisplayTime = v.DisplayTime;

  auto count = models::GetLongzhongdataCount(item.LongzhonginfoId, item.Dt);
  if (count.err) {
    platform::ConsoleLine("GetLongzhongdataCount Err:" + count.err.text());
    return count.err;
  }
  if (count.value > 0) {
    if (auto err = models::ModifyLongzhongdata(item)) {
      platform::ConsoleLine("ModifyLongzhongdata Err:" + err.text());
      return err;
    }
    return {};
  }
  item.TradeCode = target.value.TradeCode;
  item.CreateTime = platform::Now();
  item.ModifyTime = item.CreateTime;
  if (auto err = models::AddLongzhongdata(item)) {
    platform::ConsoleLine("AddLongzhongdata Err:" + err.text());
    return err;
  }
  return {};
}

// Fetches and stores one page; `pageLimit` becomes the response's page value.
platform::Error syncPage(const http::LzAccount& account, const models::LongzhonginfoList& indicator, const Window& w,
                         std::int64_t page, std::int64_t& pageLimit) {
  const http::LzSignature sig = http::LzSign(account);
  const std::string form =
      http::EncodeForm(http::LzProductDetailForm(account, sig, indicator.Unitid, w.start, w.end, page));
  utils::FileLog.Info(lz::Written(form));
  auto posted = http::Post(http::LzProductDetailUrl(account), form);
  if (posted.err) {
    platform::ConsoleLine("err:", posted.err.text());
    return posted.err;
  }
  {
    const std::string shown = lz::Shown(posted.value);
    platform::WriteConsoleLine(shown);  // the line ConsoleLine(shown) writes, without its two copies of the body
    utils::FileLog.Info(shown);
  }

  auto resp = http::DecodeLzProductInfoDetailResp(posted.value);
  if (resp.err) {
    platform::ConsoleLine("Unmarshal Err:" + resp.err.text());
    return resp.err;
  }
  if (resp.value.Code != "1") {
    platform::ConsoleLine("获取信息失败");
    return platform::Error("Code:" + lz::Quoted(resp.value.Code) + ";Msg:" + lz::Quoted(resp.value.Msg));
  }
  for (std::size_t k = 0; k < resp.value.Data.size(); ++k) {
    if (auto err = storeValue(k, resp.value.Data[k])) return err;
  }
  pageLimit = resp.value.Page;
  return {};
}

// The indicators whose paging was stopped at kMostPages, for the run's one alert mail.
platform::Error syncValues(std::string& stopped) {
  utils::FileLog.Info("start GetLzProductDetail");
  const Window w = monthWindow();
  platform::Pause(kPauseBeforeValues);
  auto indicators = models::GetLongzhonginfoList();
  if (indicators.err) return indicators.err;
  const http::LzAccount account = http::LzAccountFromSettings();
  for (const auto& indicator : indicators.value) {
    // Paging goes on while the next page number does not exceed the last response's `page`.
    std::int64_t limit = kFirstPageLimit;
    for (std::int64_t page = 1; page <= limit; ++page) {
      if (page > kMostPages) {
        utils::FileLog.Info("GetLzProductDetail: unitid %d stopped after %d pages, the provider announced %d",
                            indicator.Unitid, kMostPages, limit);
        stopped += (stopped.empty() ? "" : ",") + std::to_string(indicator.Unitid);
        break;
      }
      platform::ConsoleLine("page:", page, limit);
      if (auto err = syncPage(account, indicator, w, page, limit)) return err;
    }
  }
  return {};
}

}  // namespace

platform::Error GetLzProductDetail() {
  std::string stopped;
  platform::Error err = syncValues(stopped);
  if (err) platform::ConsoleLine("Err:" + err.text());
  // One mail a run, however many indicators were stopped: a provider that pages without end for
  // all of them must not send a mail per indicator every hour.
  if (!stopped.empty()) {
    utils::email::SendAlertInBackground(
        utils::email::TimedAlertTitle(kPagingAlertTitle),
        ";Err:分页超过" + std::to_string(kMostPages) + "页，已停止 unitid:" + stopped + ";body:");
  }
  return err;
}

}  // namespace services
