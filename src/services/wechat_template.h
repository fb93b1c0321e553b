// WeChat template messages: the contract expiry reminder to sellers and the data-entry reminder, one
// request per recipient with the same message. A token failure is mailed to the operator; a failed
// send is only shown in the console and task log lines.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/json/json_encode.h"

namespace services {

// One recipient: the open id for the official account.
struct OpenIdList {
  std::string OpenId;
};

// The data-entry reminder (template_id): data keys first, keyword1, keyword2, remark. The error is the
// token's error; also writes the "line 21" console line.
platform::Error SendWxMsgWithFrequency(const std::string& first, const std::string& keyword1,
                                       const std::string& keyword2, const std::string& remark,
                                       const std::vector<OpenIdList>& openIdList);

// The contract expiry reminder (remind_template_id): data keys first, productname (keyword1), date
// (keyword2), remark. The error is the token's error.
platform::Error SendWxMsgWithCompanyRemind(const std::string& first, const std::string& keyword1,
                                           const std::string& keyword2, const std::string& remark,
                                           const std::vector<OpenIdList>& openIdList);

// Sends `sendMap` to each recipient in turn, with touser set to the recipient's open id; the first
// failure ends it and is returned.
platform::Error WxSendTemplateMsg(const std::string& sendUrl, platform::json::Value& sendMap,
                                  const std::vector<OpenIdList>& items);

// Posts one encoded body. WeChat's own refusals (a non-zero errcode) are no error here.
platform::Error SendTemplateMsg(const std::string& sendUrl, const std::string& data);

}  // namespace services
