-- Every SQL text the service runs, prepared and executed against the three schemas
-- (databases orvane, orvane_rddp, orvane_edb) with sample arguments in place of the
-- placeholders. Run by check_queries.sh; a statement that names a missing table or
-- column fails at PREPARE. Lines of the form "ok <label>" / "FAIL <label>" check that
-- a statement found what the sample rows were made for.
SET NAMES utf8mb4;
SET @now = NOW();
SET @yesterday = DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d');
SET @today = DATE_FORMAT(CURDATE(), '%Y-%m-%d');
SET @in2m = DATE_FORMAT(CURDATE() + INTERVAL 2 MONTH, '%Y-%m-%d');
SET @in3m = DATE_FORMAT(CURDATE() + INTERVAL 3 MONTH, '%Y-%m-%d');
SET @week_ago = DATE_FORMAT(NOW() - INTERVAL 7 DAY, '%Y-%m-%d %H:%i:%s');
SET @now_text = DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s');

-- ---------------------------------------------------------------- customer database
USE orvane;

-- Customer 1 holds the potential customers and 16 the firm's own staff; the statistics
-- leave both out.
INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4), (16, '本公司', 1);

-- Inserts of the registered records, with a fresh record's key 0.
PREPARE s FROM "INSERT INTO `company` (`company_id`, `company_name`, `credit_code`, `company_code`, `sort`, `is_fee_customer`, `country`, `province_id`, `city_id`, `address`, `type`, `enabled`, `created_time`, `last_updated_time`, `seller`, `sells_id`, `company_belong`, `start_date`, `end_date`, `lose_reason`, `last_type`, `is_vip`, `loss_time`, `first_start_date`, `first_end_date`, `date_type`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, '示例客户', '91310000000000000X', 'C001', 0, 1, 'CN', 1, 1, '上海', 2, 1, @now, @now, '销售甲', 21, 'ficc', @yesterday, @yesterday, '', 0, 0, NULL, @yesterday, @yesterday, 0;
SET @company_id = LAST_INSERT_ID();

PREPARE s FROM "INSERT INTO `company_product` (`company_product_id`, `company_id`, `product_id`, `product_name`, `company_name`, `source`, `reasons`, `status`, `industry_id`, `industry_name`, `seller_id`, `seller_name`, `group_id`, `department_id`, `is_suspend`, `suspend_time`, `approve_status`, `freeze_time`, `remark`, `create_time`, `modify_time`, `start_date`, `end_date`, `lose_reason`, `loss_time`, `company_type`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @company_id, 1, 'ficc', '示例客户', '', '', '试用', 0, '', 21, '销售甲', 0, 0, 0, NULL, '', NULL, '', @now, @now, @yesterday, @yesterday, '', NULL, '';
EXECUTE s USING 0, @company_id, 2, '权益', '示例客户', '', '', '正式', 0, '', 21, '销售甲', 0, 0, 0, NULL, '', NULL, '', @now, @now, @yesterday, @today, '', NULL, '';

PREPARE s FROM "INSERT INTO `company_report_permission` (`company_report_permission_id`, `company_id`, `product_id`, `product_name`, `report_permission_id`, `status`, `created_time`, `last_updated_time`, `chart_permission_id`, `start_date`, `end_date`, `modify_time`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @company_id, 1, 'ficc', 0, '试用', @now, @now, 5, @yesterday, @yesterday, @now_text;
SET @permission_id = LAST_INSERT_ID();

PREPARE s FROM "INSERT INTO `company_report_permission_log` (`id`, `company_report_permission_id`, `company_id`, `product_id`, `product_name`, `sys_user_id`, `sys_user_name`, `remark`, `operation`, `status`, `create_time`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @permission_id, @company_id, 1, 'ficc', 11, '系统', '试用转关闭', 'close', '试用', @now;

PREPARE s FROM "INSERT INTO `company_operation_record` (`id`, `company_id`, `company_name`, `sys_user_id`, `sys_real_name`, `remark`, `operation`, `create_time`, `product_id`, `product_name`, `approve_user_id`, `approve_real_name`, `approve_content`, `approve_remark`, `status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @company_id, '示例客户', 11, '系统', '试用转冻结', 'freeze', @now, 1, 'ficc', 11, '冻结', '冻结', '', '试用';
SELECT IF(LAST_INSERT_ID() > 0, 'ok', 'FAIL') AS result, 'operation record key assigned for 0' AS label;

-- Rows the service only reads, as the other applications write them.
INSERT INTO admin (admin_id, admin_name, real_name, password, mobile, email, role_id, role_name, role_type_code, department_id, group_id, authority, position)
  VALUES (21, 'seller_a', '销售甲', '', '13800000001', 'seller@example.com', 3, '销售', 'ficc_seller', 1, 1, 0, '销售');
INSERT INTO wx_user (user_id, real_name, mobile, email, company_id, open_id, note, created_time, apply_method)
  VALUES (31, '销售甲', '13800000001', '', 1, 'oOpenIdOfSellerA', '', NOW() - INTERVAL 1 DAY, 1),
         (32, '客户乙', '13900000002', '', @company_id, NULL, '', NOW() - INTERVAL 2 DAY, 1);
INSERT INTO company_approval (company_id, product_id, approve_status) VALUES (@company_id, 2, '待审批');
INSERT INTO research_report (research_report_id, research_report_name, report_variety, type) VALUES (41, '晨报示例', '宏观', 'day');
INSERT INTO report_chapter_type (report_chapter_type_id, report_chapter_type_name) VALUES (51, '原油');
INSERT INTO research_report_type (research_report_type_id, research_report_id, type_id) VALUES (61, 41, 51);
INSERT INTO user_view_history (user_id, research_report_id, research_report_type_id, created_time)
  VALUES (32, 41, 61, NOW() - INTERVAL 1 DAY), (32, 41, 61, NOW() - INTERVAL 2 DAY), (32, 41, 0, NOW() - INTERVAL 2 DAY);

-- Staff, customers and products.
PREPARE s FROM "SELECT * FROM admin WHERE admin_id=? ";
EXECUTE s USING 21;
PREPARE s FROM "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='正式' AND b.end_date<=? ";
EXECUTE s USING @yesterday;
PREPARE s FROM "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='试用' AND b.end_date<=? ";
EXECUTE s USING @yesterday;
SELECT IF(COUNT(1) = 1, 'ok', 'FAIL') AS result, 'trial that ended yesterday is a freeze candidate' AS label
  FROM company AS a INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='试用' AND b.end_date<=@yesterday;
PREPARE s FROM "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='冻结' AND b.freeze_end_date<=? ";
EXECUTE s USING @yesterday;
PREPARE s FROM "SELECT COUNT(1) AS count FROM company_approval WHERE company_id = ? AND product_id = ? AND approve_status='待审批' ";
EXECUTE s USING @company_id, 2;
PREPARE s FROM "SELECT * FROM company_product WHERE company_id= ? AND product_id = ? ";
EXECUTE s USING @company_id, 1;
PREPARE s FROM "SELECT a.real_name,a.email,b.open_id,a.mobile,b.mobile,a.role_type_code,a.admin_id FROM admin AS a LEFT JOIN wx_user AS b ON a.mobile=b.mobile WHERE role_type_code IN('ficc_seller','ficc_admin','rai_seller','rai_admin') AND b.open_id<>'' ";
EXECUTE s;
SELECT IF(COUNT(1) = 1, 'ok', 'FAIL') AS result, 'seller found with the open id of the same mobile' AS label
  FROM admin AS a LEFT JOIN wx_user AS b ON a.mobile=b.mobile WHERE role_type_code IN('ficc_seller','ficc_admin','rai_seller','rai_admin') AND b.open_id<>'';
PREPARE s FROM " SELECT b.end_date,a.company_name,b.status,b.seller_id,b.seller_name FROM company a INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.seller_id=? AND b.end_date = ? AND b.status IN('正式','试用') ORDER BY b.status DESC ";
EXECUTE s USING 21, @yesterday;
PREPARE s FROM "SELECT * FROM company_report_permission WHERE status='试用' AND end_date<=?";
EXECUTE s USING @yesterday;
PREPARE s FROM "SELECT COUNT(company_report_permission_id ) AS COUNT FROM company_report_permission WHERE status in ('试用','正式') AND end_date >= ? AND company_id= ? AND product_id = ? ";
EXECUTE s USING @today, @company_id, 1;

-- State changes.
PREPARE s FROM "UPDATE company_product SET status='试用',start_date=?,end_date=?,modify_time=NOW() WHERE company_id=? AND product_id=? ";
EXECUTE s USING @today, @in2m, @company_id, 2;
PREPARE s FROM "UPDATE company SET type=2,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ";
EXECUTE s USING @today, @in2m, @company_id;
PREPARE s FROM "UPDATE company_product SET status='冻结',freeze_time=NOW(),modify_time=NOW(),start_date=?,end_date=?,freeze_start_date=?,freeze_end_date=? WHERE company_id=? AND product_id=? ";
EXECUTE s USING @today, @in3m, @today, @in3m, @company_id, 1;
PREPARE s FROM "UPDATE company SET type=3,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ";
EXECUTE s USING @today, @in3m, @company_id;
PREPARE s FROM "UPDATE company_product SET status='流失',loss_time=NOW(),modify_time=NOW(),lose_reason='冻结到期系统自动流失' WHERE company_id=? AND product_id=? ";
EXECUTE s USING @company_id, 1;
PREPARE s FROM "UPDATE company SET type=3,last_updated_time=NOW() WHERE company_id=? ";
EXECUTE s USING @company_id;
PREPARE s FROM "UPDATE company_report_permission SET status='关闭',modify_time=NOW() WHERE company_report_permission_id = ? AND company_id= ? AND product_id = ? ";
EXECUTE s USING @permission_id, @company_id, 1;
SELECT IF(start_date = @today AND end_date = @in2m AND status = '试用', 'ok', 'FAIL') AS result, 'try-out dates written as DATE' AS label
  FROM company_product WHERE company_id = @company_id AND product_id = 2;
SELECT IF(status = '流失' AND lose_reason = '冻结到期系统自动流失' AND freeze_end_date = @in3m, 'ok', 'FAIL') AS result, 'loss after freeze' AS label
  FROM company_product WHERE company_id = @company_id AND product_id = 1;

-- WeChat token and users.
PREPARE s FROM "SELECT * FROM wx_token LIMIT 1";
EXECUTE s;
PREPARE s FROM "insert into wx_token (access_token,expires_in) values (?,?)";
EXECUTE s USING 'sample-token', UNIX_TIMESTAMP() + 7200;
PREPARE s FROM "update wx_token set access_token = ?,expires_in = ? ";
EXECUTE s USING 'sample-token-2', UNIX_TIMESTAMP() + 7200;
PREPARE s FROM "SELECT * FROM wx_user WHERE user_id=? ";
EXECUTE s USING 31;
PREPARE s FROM "SELECT * FROM wx_user WHERE mobile=? ";
EXECUTE s USING '13800000001';

-- Weekly statistics workbooks (they read orvane_rddp through this connection).
PREPARE s FROM "select u.real_name,u.mobile,u.note,u.created_time,max(uvh.created_time) as max_created_time from wx_user u LEFT JOIN user_view_history uvh on u.user_id = uvh.user_id where company_id = 1 and apply_method<>2 and mobile is not null and u.created_time > ? and u.created_time <= ? group by u.user_id";
EXECUTE s USING @week_ago, @now_text;
PREPARE s FROM "select u.real_name,c.company_name,uvh.created_time,rr.research_report_name,ifnull(rct.report_chapter_type_name,rr.report_variety) as report_variety,rr.type as research_report_type from user_view_history uvh inner join wx_user u on u.user_id = uvh.user_id inner join company c on c.company_id = u.company_id inner join research_report rr on rr.research_report_id = uvh.research_report_id left join research_report_type rrt on rrt.research_report_type_id = uvh.research_report_type_id left join report_chapter_type rct on rct.report_chapter_type_id = rrt.type_id where uvh.created_time > ? and uvh.created_time <= ? and rr.type =? and c.company_id not in (1)";
EXECUTE s USING @week_ago, @now_text, 'day';
PREPARE s FROM "select u.user_id,u.real_name,c.company_name,count(distinct(DATE_FORMAT(uvh.created_time,'%Y-%m-%d'))) AS view_count,max(uvh.created_time) AS create_time from user_view_history uvh inner join wx_user u on u.user_id = uvh.user_id inner join company c on c.company_id = u.company_id and c.company_id not in (1,16) group by uvh.user_id order by max(uvh.created_time) desc";
EXECUTE s;
SELECT IF(COUNT(DISTINCT DATE(created_time)) = 2, 'ok', 'FAIL') AS result, 'three views on two days' AS label
  FROM user_view_history WHERE user_id = 32;
PREPARE s FROM "select wu.real_name,c.company_name,left(wu.mobile, 11) as mobile ,if(wu.open_id is null,'否','是') as is_register,if(c.type in (1),'是','否') as user_type from wx_user wu inner join company c on c.company_id = wu.company_id where c.company_id <> 1 and c.company_id <> 16 and c.type in (1) order by company_name desc";
EXECUTE s;

-- ------------------------------------------------------ research-report platform database
USE orvane_rddp;

PREPARE s FROM "INSERT INTO `edbinfo_send_msg_record` (`id`, `user_id`, `trade_code`, `create_time`) VALUES (?, ?, ?, ?)";
EXECUTE s USING 0, 21, 'W000001', @now;
PREPARE s FROM "SELECT COUNT(1) AS count FROM edbinfo_send_msg_record WHERE user_id=? AND trade_code=? AND create_time=DATE(NOW()) ";
EXECUTE s USING 21, 'W000001';
SELECT IF(COUNT(1) = 1, 'ok', 'FAIL') AS result, 'a reminder sent now counts as sent today' AS label
  FROM edbinfo_send_msg_record WHERE user_id=21 AND trade_code='W000001' AND create_time=DATE(NOW());

INSERT INTO report (id, title, classify_name_second, create_time) VALUES (71, '日度点评示例', '原油', '2021-03-08 09:00:00');
INSERT INTO report_view_record (user_id, report_id, create_time) VALUES (32, 71, NOW() - INTERVAL 1 DAY);

-- The platform statistics run on the customer connection.
USE orvane;
PREPARE s FROM "SELECT u.real_name,c.company_name,uvh.create_time as created_time,REPLACE(SUBSTRING(r.create_time,6,5),'-','') AS report_create_date,r.title as research_report_name,r.classify_name_second as research_report_type FROM orvane_rddp.report_view_record AS uvh INNER JOIN orvane_rddp.report AS r ON uvh.report_id=r.id INNER JOIN wx_user u ON u.user_id = uvh.user_id INNER JOIN company c ON c.company_id = u.company_id WHERE uvh.create_time >? AND uvh.create_time <=? AND c.company_id NOT IN (1) ORDER BY uvh.create_time DESC";
EXECUTE s USING @week_ago, @now_text;
PREPARE s FROM "select u.user_id,u.real_name,c.company_name,count(distinct(DATE_FORMAT(rvr.create_time,'%Y-%m-%d'))) AS view_count ,max(rvr.create_time) AS create_time from orvane_rddp.report_view_record rvr inner join wx_user u on u.user_id = rvr.user_id inner join company c on c.company_id = u.company_id and c.company_id not in (1,16) group by rvr.user_id order by max(rvr.create_time) desc";
EXECUTE s;
SELECT IF(REPLACE(SUBSTRING(create_time,6,5),'-','') = '0308', 'ok', 'FAIL') AS result, 'report month and day as four digits' AS label
  FROM orvane_rddp.report WHERE id = 71;

-- ------------------------------------------------------------ economic indicator database
USE orvane_edb;

INSERT INTO edbinfo (TRADE_CODE, SEC_NAME, frequency, notice_time, user_id) VALUES
  ('W000001', '周度示例', '周度', CONCAT(ELT(WEEKDAY(CURDATE()) + 1, '周一', '周二', '周三', '周四', '周五', '周六', '周日'), ' 10:30:00'), 21),
  ('M000001', '月度示例', '月度', '15日 10:00:00', 31),
  ('D000001', '日度示例', '日度', '', 21);
INSERT INTO edbdata (TRADE_CODE, DT, CLOSE) VALUES ('W000001', CURDATE() - INTERVAL 1 DAY, 1.5);

-- Entry reminders.
PREPARE s FROM "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' ";
EXECUTE s USING '月度';
PREPARE s FROM "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' AND left(notice_time,2)=? ";
EXECUTE s USING '周度', ELT(WEEKDAY(CURDATE()) + 1, '周一', '周二', '周三', '周四', '周五', '周六', '周日');
PREPARE s FROM "SELECT COUNT(1) AS count FROM edbdata WHERE TRADE_CODE=? AND DT=? ";
EXECUTE s USING 'W000001', @today;
SELECT IF(COUNT(1) = 1, 'ok', 'FAIL') AS result, 'weekday name from the first two characters' AS label
  FROM edbinfo WHERE frequency='周度' AND notice_time<>'' AND left(notice_time,2)=ELT(WEEKDAY(CURDATE()) + 1, '周一', '周二', '周三', '周四', '周五', '周六', '周日');

-- Indicator list.
PREPARE s FROM "SELECT * FROM edbdata_classify WHERE classify_name=? ";
EXECUTE s USING '聚乙烯';
PREPARE s FROM "INSERT INTO `edbdata_classify` (`classify_id`, `classify_name`, `parent_id`, `create_time`, `sort`) VALUES (?, ?, ?, ?, ?)";
EXECUTE s USING 0, '聚乙烯', 4, @now, 0;
SET @classify_id = LAST_INSERT_ID();
PREPARE s FROM "SELECT COUNT(1) AS count FROM longzhonginfo WHERE classify_id=? AND unitid=? ";
EXECUTE s USING @classify_id, 1001;
PREPARE s FROM "SELECT COUNT(1) AS count FROM longzhonginfo WHERE sec_name=? ";
EXECUTE s USING '聚乙烯价格';
PREPARE s FROM "SELECT MAX(longzhonginfo_id) AS count FROM longzhonginfo";
EXECUTE s;
PREPARE s FROM "INSERT INTO `longzhonginfo` (`longzhonginfo_id`, `trade_code`, `sec_name`, `frequency`, `classify_id`, `classify_name`, `unit`, `create_time`, `remark`, `is_normal`, `last_modify_date`, `unitid`, `temp_id`, `temp_name`, `modify_time`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, 'L000001', '聚乙烯价格', '日度', @classify_id, '聚乙烯', '元/吨', @now, '', '1', @today, 1001, 7, '价格', @now;
SET @info_id = LAST_INSERT_ID();
PREPARE s FROM "UPDATE longzhonginfo SET sec_name = ?, unit = ?, frequency = ?, classify_id = ?, classify_name = ?, remark = ?, last_modify_date = ?, temp_name = ?, is_normal = ?, modify_time=NOW() WHERE unitid = ? AND temp_id = ? ";
EXECUTE s USING '聚乙烯价格', '元/吨', '日度', @classify_id, '聚乙烯', '', @today, '价格', '', 1001, 7;
PREPARE s FROM " SELECT * FROM longzhonginfo ";
EXECUTE s;
PREPARE s FROM "SELECT * FROM longzhonginfo WHERE unitid=? AND classify_name=?";
EXECUTE s USING 1001, '聚乙烯';

-- Indicator data.
PREPARE s FROM "SELECT COUNT(1) AS count FROM longzhongdata WHERE longzhonginfo_id=? AND dt=? ";
EXECUTE s USING @info_id, @today;
PREPARE s FROM "INSERT INTO `longzhongdata` (`longzhongdata_id`, `longzhonginfo_id`, `trade_code`, `dt`, `close`, `create_time`, `modify_time`, `unit_desc`, `upd_time`, `add_time`, `display_time`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @info_id, 'L000001', @today, 8350.5, @now, @now, '元/吨', @now_text, @now_text, @today;
PREPARE s FROM " UPDATE longzhongdata SET close = ?, modify_time= NOW(), unit_desc= ?, upd_time = ?, add_time=?, display_time=? WHERE longzhonginfo_id = ? AND dt=? ";
EXECUTE s USING 8360.25, '元/吨', @now_text, @now_text, @today, @info_id, @today;
SELECT IF(close = 8360.25 AND trade_code = 'L000001', 'ok', 'FAIL') AS result, 'indicator value overwritten in place' AS label
  FROM longzhongdata WHERE longzhonginfo_id = @info_id AND dt = @today;

-- Price products and prices.
PREPARE s FROM "SELECT COUNT(1) AS count FROM longzhongpriceinfo WHERE price_id=? ";
EXECUTE s USING '90001';
PREPARE s FROM "INSERT INTO `longzhongpriceinfo` (`longzhongpriceinfo_id`, `standard`, `model_name`, `unit`, `area_name`, `price_type`, `memo`, `price_id`, `product_name`, `info_type`, `info_type_remark`, `market_name`, `manufacture_name`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, '优等品', '7042', '元/吨', '华东', '出厂价', '', '90001', '线性LLDPE', 'guonei', '国内市场', '余姚市场', '扬子石化';
SET @priceinfo_id = LAST_INSERT_ID();
PREPARE s FROM "UPDATE longzhongpriceinfo SET standard = ?, model_name = ?, unit= ?, area_name=?, price_type = ?, memo = ?, market_name = ?, manufacture_name = ? WHERE price_id = ? ";
EXECUTE s USING '优等品', '7042', '元/吨', '华东', '市场价', '', '余姚市场', '扬子石化', '90001';
PREPARE s FROM "SELECT * FROM longzhongpriceinfo ";
EXECUTE s;
PREPARE s FROM "SELECT COUNT(1) AS count FROM longzhongpricedata WHERE longzhongpriceinfo_id=? AND price_date=? ";
EXECUTE s USING @priceinfo_id, @today;
PREPARE s FROM "INSERT INTO `longzhongpricedata` (`longzhongpricedata_id`, `longzhongpriceinfo_id`, `price_date`, `memo`, `price`, `cny_price`, `zsy_price`, `zsh_price`, `low_price`, `high_price`, `rise_price`, `ton_price`, `price_type`, `update_date`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @priceinfo_id, @today, '', '8350', '8350', '', '', '8300', '8400', '-50', '', '市场价', @today;

PREPARE s FROM "INSERT INTO `data_source_longzhong` (`id`, `classify_id`, `classify_name`, `sec_name`, `frequency`, `longzhong_id`, `remark`, `longzhong_classify`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
EXECUTE s USING 0, @classify_id, '聚乙烯', '聚乙烯价格', '日度', 1001, '', '塑料';

-- The mapper's own zone and engine checks when it registers an alias.
PREPARE s FROM "SELECT TIMEDIFF(NOW(), UTC_TIMESTAMP)";
EXECUTE s;
PREPARE s FROM "SELECT ENGINE, TRANSACTIONS FROM information_schema.engines WHERE SUPPORT = 'DEFAULT'";
EXECUTE s;

DEALLOCATE PREPARE s;
