#include "main/check_statements.h"

namespace entry {

const std::vector<CheckedStatement>& CheckedStatements() {
  // One row per statement of src/models: a new data-access function adds its row here, with the
  // alias it switches to (Using) or "default".
  static const std::vector<CheckedStatement> statements = {
      {"default", "GetAdminByAdminId", "SELECT * FROM admin WHERE admin_id=? "},
      {"default", "GetSellers",
       "SELECT a.real_name,a.email,b.open_id,a.mobile,b.mobile,a.role_type_code,a.admin_id FROM admin AS a LEFT JOIN "
       "wx_user AS b ON a.mobile=b.mobile WHERE role_type_code IN('ficc_seller','ficc_admin','rai_seller','rai_admin') "
       "AND b.open_id<>'' "},
      {"default", "GetCompanyNeedTryOut",
       "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
       "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='正式' AND b.end_date<=? "},
      {"default", "GetCompanyNeedFreeze",
       "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
       "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='试用' AND b.end_date<=? "},
      {"default", "GetCompanyNeedLoss",
       "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
       "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='冻结' AND b.freeze_end_date<=? "},
      {"default", "CompanyTryOut (product)",
       "UPDATE company_product SET status='试用',start_date=?,end_date=?,modify_time=NOW() WHERE company_id=? AND "
       "product_id=? "},
      {"default", "CompanyTryOut (company)",
       "UPDATE company SET type=2,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? "},
      {"default", "CompanyFreeze (product)",
       "UPDATE company_product SET status='冻结',freeze_time=NOW(),modify_time=NOW(),start_date=?,end_date=?,"
       "freeze_start_date=?,freeze_end_date=? WHERE company_id=? AND product_id=? "},
      {"default", "CompanyFreeze (company)",
       "UPDATE company SET type=3,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? "},
      {"default", "CompanyLoss (product)",
       "UPDATE company_product SET status='流失',loss_time=NOW(),modify_time=NOW(),lose_reason='冻结到期系统自动流失' "
       "WHERE company_id=? AND product_id=? "},
      {"default", "CompanyLoss (company)", "UPDATE company SET type=3,last_updated_time=NOW() WHERE company_id=? "},
      {"default", "GetCompanyApprovalCount",
       "SELECT COUNT(1) AS count FROM company_approval WHERE company_id = ? AND product_id = ? AND "
       "approve_status='待审批' "},
      {"default", "GetCompanyProduct",
       "SELECT * FROM company_product WHERE company_id= ? AND product_id = ? "},
      {"default", "GetRemindCompany",
       " SELECT b.end_date,a.company_name,b.status,b.seller_id,b.seller_name FROM company a INNER JOIN "
       "company_product AS b ON a.company_id=b.company_id WHERE b.seller_id=? AND b.end_date = ? AND b.status "
       "IN('正式','试用') ORDER BY b.status DESC "},
      {"default", "GetCompanyReportPermissionNeedClose",
       "SELECT * FROM company_report_permission WHERE status='试用' AND end_date<=?"},
      {"default", "CompanyReportPermissionClose",
       "UPDATE company_report_permission SET status='关闭',modify_time=NOW() WHERE company_report_permission_id = ? "
       "AND company_id= ? AND product_id = ? "},
      {"default", "GetCompanyReportPermissionCount",
       "SELECT COUNT(company_report_permission_id ) AS COUNT FROM company_report_permission WHERE status in "
       "('试用','正式') AND end_date >= ? AND company_id= ? AND product_id = ? "},
  };
  return statements;
}

}  // namespace entry
