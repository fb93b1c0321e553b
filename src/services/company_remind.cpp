#include "services/company_remind.h"

#include <array>
#include <chrono>
#include <vector>

#include "models/company_product.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "services/wechat_template.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"

namespace services {
namespace {

// After each reminder, so that a seller's messages do not arrive at once.
constexpr std::chrono::seconds kPauseAfterReminder{5};

// What sets the four reminders apart.
struct Reminder {
  int daysAhead;
  const char* title;
  const char* mailWhen;  // in the mail heading
  const char* wxWhen;    // in the table heading and the WeChat first line
};

constexpr std::array<Reminder, 4> kReminders{{
    {30, "到期前30天提醒", "30天后", "30天后"},
    {15, "到期前15天提醒", "15天后", "15天后"},
    {7, "到期前7天提醒", "7天后", "7天后"},
    // Contracts ending today: the mail heading says so, the other texts speak of one day.
    {0, "到期前1天提醒", "今天后", "1天后"},
}};

// Customer records are typed by people: their text must not become markup in a seller's mail.
std::string mailContent(const Reminder& r, const models::Sellers& seller,
                        const std::vector<models::CompanyProduct>& products) {
  const std::string n = std::to_string(products.size());
  std::string content = "<div><p>您有【" + n + "】 客户将于" + r.mailWhen + "到期，请注意查看</p>";
  content += "<table border='1'><tr><td width='200'>" + std::string(r.wxWhen) +
             "到期客户名称</td><td width='200'>到期日期</td><td width='200'>销售人员</td><td>客户类型</td></tr>";
  for (const auto& p : products) {
    using platform::EscapeHtml;
    content += "<tr><td>" + EscapeHtml(p.CompanyName) + "</td><td>" + EscapeHtml(p.EndDate) + "</td><td>" +
               EscapeHtml(seller.RealName) + "</td><td>" + EscapeHtml(p.Status) + "</td></tr>";
  }
  return content + "</table></br>";
}

std::string wxRemark(const std::vector<models::CompanyProduct>& products) {
  std::string remark;
  for (const auto& p : products) remark += "客户：" + p.CompanyName + "；状态：" + p.Status + "\n";
  return remark;
}

void startAlert(const platform::Error& err) {
  utils::email::SendAlertInBackground(utils::email::RunModeAlertTitle(),
                                      "到期提醒失败：CompanyRemind;Err" + err.text());
}

void remind(const Reminder& r, const models::Sellers& seller) {
  const std::string endDate = platform::FormatDate(platform::AddDays(platform::Today(), r.daysAhead));
  auto products = models::GetRemindCompany(seller.AdminId, endDate);
  if (products.err) {
    startAlert(products.err);
    return;
  }
  if (products.value.empty()) return;
  if (!seller.Email.empty()) {
    // The mailbox writes its own failure line; the WeChat message goes out either way.
    utils::email::SendEmailByOrvane(r.title, mailContent(r, seller, products.value), seller.Email, "", "");
  }
  if (!seller.OpenId.empty()) {
    const std::string first =
        "您有【" + std::to_string(products.value.size()) + "】 客户将于" + r.wxWhen + "到期，请注意查看";
    // The message reports its own failures.
    (void)SendWxMsgWithCompanyRemind(first, r.title, endDate, wxRemark(products.value), {{seller.OpenId}});
  }
}

}  // namespace

void CompanyRemind30Day(const models::Sellers& seller) { remind(kReminders[0], seller); }
void CompanyRemind15Day(const models::Sellers& seller) { remind(kReminders[1], seller); }
void CompanyRemind7Day(const models::Sellers& seller) { remind(kReminders[2], seller); }
void CompanyRemind1Day(const models::Sellers& seller) { remind(kReminders[3], seller); }

platform::Error CompanyRemind() {
  auto sellers = models::GetSellers();
  if (sellers.err) {
    startAlert(sellers.err);
    return sellers.err;
  }
  for (std::size_t k = 0; k < sellers.value.size(); ++k) {
    const auto& seller = sellers.value[k];
    platform::ConsoleLine(k, seller.AdminId, seller.Mobile);
    for (auto* reminder : {CompanyRemind30Day, CompanyRemind15Day, CompanyRemind7Day, CompanyRemind1Day}) {
      reminder(seller);
      platform::Pause(kPauseAfterReminder);
    }
  }
  return {};
}

}  // namespace services
