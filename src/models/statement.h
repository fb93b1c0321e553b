// The SQL texts of the data access, each declared once beside the function that runs it, and the list
// `check` prepares against the live schemas (a missing table or column shows before the night it is
// needed).
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace models {

struct Statement {
  std::string_view name;   // the data-access function that runs it (and which of its statements)
  std::string_view alias;  // the database it runs on: "default", "rddp" or "edb"
  std::string_view sql;    // byte for byte as the mapper sends it
};

// Each data-access file's statements, in the order of its functions; defined in that file. A new
// statement joins its file's list, a new file its line here and in AllStatements.
std::span<const Statement> AdminStatements();
std::span<const Statement> CompanyStatements();
std::span<const Statement> CompanyApprovalStatements();
std::span<const Statement> CompanyProductStatements();
std::span<const Statement> CompanyReportPermissionStatements();
std::span<const Statement> EdbdataClassifyStatements();
std::span<const Statement> EdbinfoStatements();
std::span<const Statement> EdbinfoSendMsgRecordStatements();
std::span<const Statement> LongzhongdataStatements();
std::span<const Statement> LongzhonginfoStatements();
std::span<const Statement> LongzhongpriceStatements();
std::span<const Statement> StatisticsStatements();
std::span<const Statement> WxTokenStatements();
std::span<const Statement> WxUserStatements();

// Every statement the tasks run, file by file in the order above. The run history's own statements
// are not among them: its table exists only where the history is on, made by the service itself.
std::vector<Statement> AllStatements();

}  // namespace models
