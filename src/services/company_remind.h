// The morning reminders to sellers of the contracts that end in 30, 15 or 7 days or today: a mail
// from the report mailbox and a WeChat template message per seller and horizon.
#pragma once

#include "models/admin.h"
#include "platform/error.h"

namespace services {

// Task body (daily 08:30). The error is the failure to read the sellers.
platform::Error CompanyRemind();

// The four reminders of one seller; each reports its own read failure by an alert mail.
void CompanyRemind30Day(const models::Sellers& seller);
void CompanyRemind15Day(const models::Sellers& seller);
void CompanyRemind7Day(const models::Sellers& seller);
void CompanyRemind1Day(const models::Sellers& seller);

}  // namespace services
