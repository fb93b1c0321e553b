/*
 * Joins the statement lists of the data-access files into one vector, in a fixed order.
 */
#include "models/statement.h"

namespace models {

std::vector<Statement> AllStatements() {
  std::vector<Statement> all;
  // The braces hold function pointers, which must share one signature for the loop to compile. A
  // list left out here still compiles, but its statements are missing from the result.
  for (const auto file : {AdminStatements, CompanyStatements, CompanyApprovalStatements, CompanyProductStatements,
                          CompanyReportPermissionStatements, EdbdataClassifyStatements, EdbinfoStatements,
                          EdbinfoSendMsgRecordStatements, LongzhongdataStatements, LongzhonginfoStatements,
                          LongzhongpriceStatements, StatisticsStatements, WxTokenStatements, WxUserStatements}) {
    const auto statements = file();
    all.insert(all.end(), statements.begin(), statements.end());
  }
  return all;
}

}  // namespace models
