// The indicator list sync: every provider indicator becomes (or updates) a catalogue row of its own
// code under the classification named by its provider product.
#include <cstdio>
#include <string>

#include "models/edbdata_classify.h"
#include "models/longzhong_edb.h"
#include "models/longzhonginfo.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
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

struct Classification {
  std::int64_t id = 0;
  std::string name;
};

// "L" and the number after the largest id, at least six digits: L000001 on an empty table.
std::string indicatorCode(std::int64_t maxId) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "L%06lld", static_cast<long long>(maxId + 1));
  return buf;
}

// The classification named by the provider product, made (parent 4, sort 0) the first time.
platform::Result<Classification> classificationOf(const std::string& proName) {
  auto found = models::GetEdbdataClassifyByClassifyName(proName);
  if (!found.err) return {{found.value.ClassifyId, found.value.ClassifyName}, {}};
  if (!models::IsNoRow(found.err)) {
    platform::ConsoleLine("获取分类失败，Err:" + found.err.text());
    return {{}, found.err};
  }
  models::EdbdataClassify item;
  item.ClassifyName = proName;
  item.ParentId = 4;
  item.CreateTime = platform::Now();
  item.Sort = 0;
  auto added = models::AddEdbdataClassify(item);
  if (added.err) {
    platform::ConsoleLine("新增分类失败，Err:" + added.err.text());
    return {{}, added.err};
  }
  return {{added.value, proName}, {}};
}

models::Longzhonginfo catalogueRow(const http::LzProductInfo& v, const Classification& c) {
  models::Longzhonginfo item;
  item.SecName = v.ProUnitName;
  item.Frequency = v.LzType;
  item.ClassifyId = c.id;
  item.ClassifyName = c.name;
  item.Unit = v.Unit;
  item.Remark = "";
  item.IsNormal = v.IsNormal;
  item.LastModifyDate = v.Maxdate;
  item.Unitid = v.Unitid;
  item.TempId = v.Tempid;
  item.TempName = v.TempName;
  return item;
}

platform::Error addIndicator(const http::LzProductInfo& v, const Classification& c) {
  auto maxId = models::GetLongzhonginfoMaxId();
  if (maxId.err) {
    platform::ConsoleLine("获取编码失败,err:" + maxId.err.text());
    return maxId.err;
  }
  models::Longzhonginfo item = catalogueRow(v, c);
  item.TradeCode = indicatorCode(maxId.value);
  if (item.IsNormal.empty()) item.IsNormal = "1";
  item.CreateTime = platform::Now();
  item.ModifyTime = item.CreateTime;
  auto added = models::AddLongzhonginfo(item);
  if (added.err) {
    platform::ConsoleLine("新增指标信息失败");
    return added.err;
  }
  return {};
}

platform::Error syncIndicator(const http::LzProductInfo& v) {
  platform::ConsoleLine(v.Unitid, v.ProName, v.ProUnitName);
  auto classification = classificationOf(v.ProName);
  if (classification.err) return classification.err;
  const Classification& c = classification.value;

  auto inClassification = models::GetLongzhonginfoCount(c.id, v.Unitid);
  if (inClassification.err) {
    platform::ConsoleLine("判断指标是否存在失败，Err:" + inClassification.err.text());
    return inClassification.err;
  }
  // Only a hint that the indicator is known: a failed count is taken as none.
  auto byName = models::GetLongzhonginfoBySecNameCount(v.ProUnitName);
  const std::int64_t sameName = byName.err ? 0 : byName.value;

  if (inClassification.value == 0 && sameName == 0) return addIndicator(v, c);
  // Updated by unit id and template id, which need not be what found it: then nothing changes.
  if (auto err = models::ModifyLongzhonginfo(catalogueRow(v, c))) {
    platform::ConsoleLine("修改失败，Err:" + err.text());
    return err;
  }
  return {};
}

// One run; `body` receives the response when it could not be decoded, for the alert.
platform::Error syncIndicatorList(std::string& undecodedBody) {
  utils::FileLog.Info("start GetLzProductList");
  const http::LzAccount account = http::LzAccountFromSettings();
  const http::LzSignature sig = http::LzSign(account);
  platform::ConsoleLine(sig.Timestamp);
  platform::ConsoleLine("token:", platform::secrets::kMask);  // a credential: never written

  const std::string form = http::EncodeForm(http::LzProductListForm(account, sig));
  utils::FileLog.Info(lz::Written(form));
  auto posted = http::Post(http::LzProductListUrl(account), form);
  if (posted.err) {
    platform::ConsoleLine("err:", posted.err.text());
    return posted.err;
  }
  const std::string& body = posted.value;
  if (body.empty()) return platform::Error("返回内容为空");

  auto resp = http::DecodeLzProductInfoResp(body);
  if (resp.err) {
    undecodedBody = lz::Shown(body);
    platform::ConsoleLine("json.Unmarshal Err:" + resp.err.text());
    return resp.err;
  }
  if (resp.value.Code != "1") {
    platform::ConsoleLine("获取信息失败");
    return platform::Error("Code:" + lz::Quoted(resp.value.Code) + ";Msg:" + lz::Quoted(resp.value.Msg));
  }
  platform::ConsoleLine("len");
  platform::ConsoleLine(resp.value.Data.size());
  utils::FileLog.Info(lz::Shown(body));

  for (const auto& indicator : resp.value.Data) {
    if (auto err = syncIndicator(indicator)) return err;
  }
  return {};
}

}  // namespace

platform::Error GetLzProductList() {
  std::string undecodedBody;
  platform::Error err = syncIndicatorList(undecodedBody);
  if (err) {
    platform::ConsoleLine("Err:" + err.text());
    utils::email::SendAlertInBackground(utils::email::TimedAlertTitle("获取隆众指标数据失败"),
                                        ";Err:" + err.text() + ";body:" + undecodedBody);
  }
  return err;
}

}  // namespace services
