/*
 * Holds a fixed table of SQL texts, each with the database alias it runs on and the name of the
 * function it belongs to. CheckedStatements builds it on the first call and hands out that one
 * table by const reference, so callers share it and cannot change it. Nothing here connects to a
 * database or supplies a value: the "?" marks stay in the texts as parameters. Some rows depend on
 * each other through status values: CompanyTryOut sets '试用', which GetCompanyNeedFreeze selects,
 * and CompanyFreeze sets '冻结', which GetCompanyNeedLoss selects, so a changed literal has to
 * change on both sides.
 */
#include "main/check_statements.h"

namespace entry {

// A function that runs two statements has two rows, told apart by a suffix: "CompanyTryOut
// (product)" updates company_product and "CompanyTryOut (company)" updates company. Rows on
// "default" that read orvane_rddp name that schema in full, because a bare table name is looked up
// in the connection's own schema. Neighbouring string literals are joined with nothing between
// them, so a text split over lines must carry its own blank at the break: without the one after
// LEFT JOIN in GetSellers the words would run together as "LEFT JOINwx_user".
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
      {"edb", "GetEdbdataClassifyByClassifyName", "SELECT * FROM edbdata_classify WHERE classify_name=? "},
      {"edb", "GetEdbInfoByFrequency", "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' "},
      {"edb", "GetEdbInfoByFrequencyWeek",
       "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' AND left(notice_time,2)=? "},
      {"edb", "GetEdbdataCount", "SELECT COUNT(1) AS count FROM edbdata WHERE TRADE_CODE=? AND DT=? "},
      {"rddp", "GetEdbinfoSendMsgCount",
       "SELECT COUNT(1) AS count FROM edbinfo_send_msg_record WHERE user_id=? AND trade_code=? AND "
       "create_time=DATE(NOW()) "},
      {"edb", "GetLongzhongdataCount",
       "SELECT COUNT(1) AS count FROM longzhongdata WHERE longzhonginfo_id=? AND dt=? "},
      {"edb", "ModifyLongzhongdata",
       " UPDATE longzhongdata SET close = ?, modify_time= NOW(), unit_desc= ?, upd_time = ?, add_time=?, "
       "display_time=? WHERE longzhonginfo_id = ? AND dt=? "},
      {"edb", "GetLongzhonginfoCount",
       "SELECT COUNT(1) AS count FROM longzhonginfo WHERE classify_id=? AND unitid=? "},
      {"edb", "GetLongzhonginfoBySecNameCount", "SELECT COUNT(1) AS count FROM longzhonginfo WHERE sec_name=? "},
      {"edb", "GetLongzhonginfoMaxId", "SELECT MAX(longzhonginfo_id) AS count FROM longzhonginfo"},
      {"edb", "ModifyLongzhonginfo",
       "UPDATE longzhonginfo SET sec_name = ?, unit = ?, frequency = ?, classify_id = ?, classify_name = ?, "
       "remark = ?, last_modify_date = ?, temp_name = ?, is_normal = ?, modify_time=NOW() WHERE unitid = ? AND "
       "temp_id = ? "},
      {"edb", "GetLongzhonginfoList", " SELECT * FROM longzhonginfo "},
      {"edb", "GetLongzhonginfoByUnitId", "SELECT * FROM longzhonginfo WHERE unitid=? AND classify_name=?"},
      {"edb", "GetLongzhongpriceinfoCount", "SELECT COUNT(1) AS count FROM longzhongpriceinfo WHERE price_id=? "},
      {"edb", "ModifyLongzhongpriceinfo",
       "UPDATE longzhongpriceinfo SET standard = ?, model_name = ?, unit= ?, area_name=?, price_type = ?, memo = ?, "
       "market_name = ?, manufacture_name = ? WHERE price_id = ? "},
      {"edb", "GetLongzhongpriceinfo", "SELECT * FROM longzhongpriceinfo "},
      {"edb", "GetLongzhongpricedataCount",
       "SELECT COUNT(1) AS count FROM longzhongpricedata WHERE longzhongpriceinfo_id=? AND price_date=? "},
      {"default", "GetFreeViewerDetails",
       "select u.real_name,u.mobile,u.note,u.created_time,max(uvh.created_time) as max_created_time from wx_user u "
       "LEFT JOIN user_view_history uvh on u.user_id = uvh.user_id where company_id = 1 and apply_method<>2 and "
       "mobile is not null and u.created_time > ? and u.created_time <= ? group by u.user_id"},
      {"default", "GetResearchReportViewersDetail",
       "select u.real_name,c.company_name,uvh.created_time,rr.research_report_name,"
       "ifnull(rct.report_chapter_type_name,rr.report_variety) as report_variety,rr.type as research_report_type "
       "from user_view_history uvh inner join wx_user u on u.user_id = uvh.user_id inner join company c on "
       "c.company_id = u.company_id inner join research_report rr on rr.research_report_id = uvh.research_report_id "
       "left join research_report_type rrt on rrt.research_report_type_id = uvh.research_report_type_id left join "
       "report_chapter_type rct on rct.report_chapter_type_id = rrt.type_id where uvh.created_time > ? and "
       "uvh.created_time <= ? and rr.type =? and c.company_id not in (1)"},
      {"default", "GetRddpReportViewersDetail",
       "SELECT u.real_name,c.company_name,uvh.create_time as created_time,REPLACE(SUBSTRING(r.create_time,6,5),'-','') "
       "AS report_create_date,r.title as research_report_name,r.classify_name_second as research_report_type FROM "
       "orvane_rddp.report_view_record AS uvh INNER JOIN orvane_rddp.report AS r ON uvh.report_id=r.id INNER JOIN "
       "wx_user u ON u.user_id = uvh.user_id INNER JOIN company c ON c.company_id = u.company_id WHERE "
       "uvh.create_time >? AND uvh.create_time <=? AND c.company_id NOT IN (1) ORDER BY uvh.create_time DESC"},
      {"default", "GetHistoryViewTimes",
       "select u.user_id,u.real_name,c.company_name,count(distinct(DATE_FORMAT(uvh.created_time,'%Y-%m-%d'))) AS "
       "view_count,max(uvh.created_time) AS create_time from user_view_history uvh inner join wx_user u on u.user_id "
       "= uvh.user_id inner join company c on c.company_id = u.company_id and c.company_id not in (1,16) group by "
       "uvh.user_id order by max(uvh.created_time) desc"},
      {"default", "GetRddpHistoryViewTimes",
       "select u.user_id,u.real_name,c.company_name,count(distinct(DATE_FORMAT(rvr.create_time,'%Y-%m-%d'))) AS "
       "view_count ,max(rvr.create_time) AS create_time from orvane_rddp.report_view_record rvr inner join wx_user u "
       "on u.user_id = rvr.user_id inner join company c on c.company_id = u.company_id and c.company_id not in (1,16) "
       "group by rvr.user_id order by max(rvr.create_time) desc"},
      {"default", "GetOrvaneUsers",
       "select wu.real_name,c.company_name,left(wu.mobile, 11) as mobile ,if(wu.open_id is null,'否','是') as "
       "is_register,if(c.type in (1),'是','否') as user_type from wx_user wu inner join company c on c.company_id = "
       "wu.company_id where c.company_id <> 1 and c.company_id <> 16 and c.type in (1) order by company_name desc"},
      {"default", "GetWxToken", "SELECT * FROM wx_token LIMIT 1"},
      {"default", "AddWxToken", "insert into wx_token (access_token,expires_in) values (?,?)"},
      {"default", "UpdateWxToken", "update wx_token set access_token = ?,expires_in = ? "},
      {"default", "GetWxUserByUserId", "SELECT * FROM wx_user WHERE user_id=? "},
      {"default", "GetWxUserByMobile", "SELECT * FROM wx_user WHERE mobile=? "},
  };
  // The table is a function-local static, so it is filled once, even if several threads make the
  // first call together, and the reference stays good until statics are destroyed at exit. The
  // fields are views of string literals, which last as long as the program, so copying a row
  // copies no text and the copy stays valid. A row built from a temporary std::string would break
  // this and leave its view dangling. Leaving out the comma between a name and its text still
  // compiles: the two are joined into the name and sql stays empty.
  return statements;
}

}  // namespace entry
