// The weekly statistics workbooks: each task reads its rows, saves an XLSX workbook in the working
// directory, mails it from the report mailbox to the setting report_mail_to and deletes it once the
// mail has gone (a workbook whose mail failed stays, and a later run never replaces it). A failure to
// read or save is written to the console and the task log; a failed mail is not a failure of the
// task. A text too long for its cell is cut to it, with a task log line naming the cell.
#pragma once

#include "platform/error.h"

namespace services {

// Mondays 09:00: users registered under customer 1 in the last seven days.
platform::Error FreeViewerDetail();
// Started by SendEmail on Sundays: visit days per user, report views of the week per report type,
// users of paying customers.
platform::Error ReportViewTimes();
platform::Error ReportViewDetail();
platform::Error OrvaneUsers();

// The Sunday task: starts ReportViewTimes, ReportViewDetail and OrvaneUsers, each on a background
// thread of its own, and returns at once; their failures are handled inside them. Always no error.
platform::Error SendEmail();

}  // namespace services
