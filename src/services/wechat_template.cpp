/*
 * Turns four texts into one WeChat template message and posts it to each recipient in turn. Both
 * public senders go through sendWxMsg and differ only in the Template they pass: it fetches the
 * access token, puts it in the address, builds the JSON once and hands it to WxSendTemplateMsg,
 * which sets the recipient and posts through SendTemplateMsg. Only a token error reaches the
 * senders' callers; a failed send ends the loop and goes no further than a console line.
 */
#include "services/wechat_template.h"

#include <array>

#include "platform/json/json_encode.h"
#include "platform/text/console.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "services/wechat_http.h"
#include "services/wechat_records.h"
#include "services/wechat_token.h"
#include "utils/config/config.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace services {
namespace {

// What sets the two messages apart.
struct Template {
  // Read when a message is made: the setting is a reference bound while the program starts.
  const std::string& (*templateId)();
  std::array<const char*, 4> dataKeys;  // for first, keyword1, keyword2, remark
  bool line21;                          // the data-entry variant's closing console line
};

const Template kFrequency{[]() -> const std::string& { return utils::config::TemplateId; },
                          {"first", "keyword1", "keyword2", "remark"},
                          true};
const Template kCompanyRemind{[]() -> const std::string& { return utils::config::RemindTemplateId; },
                              {"first", "productname", "date", "remark"},
                              false};

// Pairs values with dataKeys by position, so both must keep the order first, keyword1, keyword2,
// remark: with kCompanyRemind, values[1] lands in data.productname.value. The recipient is not set
// here; WxSendTemplateMsg adds it.
platform::json::Value message(const Template& t, const std::array<const std::string*, 4>& values) {
  platform::json::Value data = platform::json::Value::object();
  for (std::size_t i = 0; i < values.size(); ++i) {
    data[t.dataKeys[i]] = {{"value", *values[i]}, {"color", "#173177"}};
  }
  return {{"template_id", t.templateId()}, {"data", std::move(data)}};
}

void startAlert(const std::string& failureText, const platform::Error& err) {
  utils::email::SendAlertInBackground(utils::email::TimedAlertTitle("发送模版消息失败【Orvane-task】"),
                                      failureText + ";Err:" + err.text());
}

platform::Error sendWxMsg(const Template& t, const std::string& first, const std::string& keyword1,
                          const std::string& keyword2, const std::string& remark,
                          const std::vector<OpenIdList>& openIdList) {
  utils::FileLog.Info("services SendMsg");
  platform::Error err;
  std::string failureText;
  auto token = GetWxAccessToken();
  if (token.err) {
    // A token that was renewed but could not be stored also comes with an error, so it takes this
    // branch and nothing is sent.
    err = token.err;
    failureText = "GetWxAccessToken Err:" + err.text();
  } else if (token.value.empty()) {
    failureText = "accessToken is empty";
  } else {
    const std::string sendUrl =
        utils::config::Setting("wx_api_url") + "/cgi-bin/message/template/send?access_token=" + token.value;
    platform::json::Value sendMap = message(t, {&first, &keyword1, &keyword2, &remark});
    // A failed send shows only in its own lines; it is not the function's failure.
    (void)WxSendTemplateMsg(sendUrl, sendMap, openIdList);
  }
  if (err) {
    startAlert(failureText, err);
    utils::FileLog.Info("发送模版消息失败,Err:%s", err.text());
  }
  if (t.line21) platform::ConsoleLine("line 21", err ? err.text() : std::string("<nil>"), failureText);
  return err;
}

}  // namespace

platform::Error SendWxMsgWithFrequency(const std::string& first, const std::string& keyword1,
                                       const std::string& keyword2, const std::string& remark,
                                       const std::vector<OpenIdList>& openIdList) {
  return sendWxMsg(kFrequency, first, keyword1, keyword2, remark, openIdList);
}

platform::Error SendWxMsgWithCompanyRemind(const std::string& first, const std::string& keyword1,
                                           const std::string& keyword2, const std::string& remark,
                                           const std::vector<OpenIdList>& openIdList) {
  return sendWxMsg(kCompanyRemind, first, keyword1, keyword2, remark, openIdList);
}

platform::Error WxSendTemplateMsg(const std::string& sendUrl, platform::json::Value& sendMap,
                                  const std::vector<OpenIdList>& items) {
  for (const auto& item : items) {
    // Overwrites the previous recipient's id, so one map serves the whole list, and the caller's
    // map keeps the last id. An empty list returns no error.
    sendMap["touser"] = item.OpenId;
    auto data = platform::json::Encode(sendMap);
    if (data.err) {
      platform::ConsoleLine("SendTemplateMsgOne Marshal Err:", data.err.text());
      return data.err;
    }
    utils::FileLog.Info("One SendData:%s", data.value);
    if (auto err = SendTemplateMsg(sendUrl, data.value)) {
      platform::ConsoleLine("send err:", err.text());
      return err;
    }
  }
  return {};
}

platform::Error SendTemplateMsg(const std::string& sendUrl, const std::string& data) {
  auto response = WxPostJson(sendUrl, data);
  // A body cut off part way counts as arrived: it is logged and decoded, and the decoder's error,
  // not response.err, is what the caller gets.
  if (!response.arrived) return response.err;
  utils::FileLog.Info("SendResult:%s", platform::Bounded(response.body, platform::kBodyLogLimit));
  return DecodeSendTemplateResponse(response.body).err;
}

}  // namespace services
