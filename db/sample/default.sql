-- Sample rows for the local stack's customer database. Every start of the stack loads them afresh
-- (the tables are emptied first), with dates taken from the day of loading, so that each nightly
-- transition, each reminder horizon and each weekly workbook has something to do.
SET NAMES utf8mb4;
DELETE FROM company; DELETE FROM company_product; DELETE FROM company_report_permission;
DELETE FROM company_report_permission_log; DELETE FROM company_operation_record; DELETE FROM company_approval;
DELETE FROM admin; DELETE FROM wx_token; DELETE FROM wx_user; DELETE FROM user_view_history;
DELETE FROM research_report; DELETE FROM research_report_type; DELETE FROM report_chapter_type;

-- Customers. 1 is the firm's own free-viewer pool and 16 an internal account; both are left out of
-- the statistics.
INSERT INTO company (company_id, company_name, type, seller, sells_id, created_time, start_date, end_date) VALUES
  (1, '潜在客户池', 4, '', 0, NOW() - INTERVAL 400 DAY, NULL, NULL),
  (16, '内部测试账号', 1, '', 0, NOW() - INTERVAL 400 DAY, NULL, NULL),
  (101, '华东化工有限公司', 1, '张伟', 11, NOW() - INTERVAL 300 DAY, CURDATE() - INTERVAL 1 YEAR, CURDATE() - INTERVAL 1 DAY),
  (102, '南方塑化贸易有限公司', 1, '张伟', 11, NOW() - INTERVAL 300 DAY, CURDATE() - INTERVAL 1 YEAR, CURDATE()),
  (103, '北方能源集团', 2, '李娜', 12, NOW() - INTERVAL 90 DAY, CURDATE() - INTERVAL 2 MONTH, CURDATE() - INTERVAL 1 DAY),
  (104, '西部矿业股份', 2, '李娜', 12, NOW() - INTERVAL 90 DAY, CURDATE() - INTERVAL 2 MONTH, CURDATE() - INTERVAL 1 DAY),
  (105, '沿海物流有限公司', 3, '张伟', 11, NOW() - INTERVAL 200 DAY, CURDATE() - INTERVAL 3 MONTH, CURDATE() - INTERVAL 1 DAY),
  (106, '中原农产品交易所', 1, '张伟', 11, NOW() - INTERVAL 300 DAY, CURDATE() - INTERVAL 1 YEAR, CURDATE() + INTERVAL 30 DAY),
  (107, '江南纺织集团', 2, '李娜', 12, NOW() - INTERVAL 60 DAY, CURDATE() - INTERVAL 2 MONTH, CURDATE() + INTERVAL 15 DAY),
  (108, 'A&B <Ltd> 进出口', 1, '张伟', 11, NOW() - INTERVAL 300 DAY, CURDATE() - INTERVAL 1 YEAR, CURDATE() + INTERVAL 7 DAY),
  (109, '东海钢铁有限公司', 2, '李娜', 12, NOW() - INTERVAL 60 DAY, CURDATE() - INTERVAL 2 MONTH, CURDATE() + INTERVAL 40 DAY);

-- One product each. 101 passed its end date (becomes a trial tonight), 102 ends today (reminded today),
-- 103 is an expired trial (frozen tonight), 104 too but awaits an approval (left alone), 105's freeze
-- ended (lost tonight), 106/107/108 end in 30, 15 and 7 days, 109 holds a trial permission that expired.
INSERT INTO company_product (company_id, product_id, product_name, company_name, status, seller_id, seller_name,
                             create_time, modify_time, start_date, end_date, freeze_start_date, freeze_end_date) VALUES
  (101, 1, 'ficc', '华东化工有限公司', '正式', 11, '张伟', NOW(), NOW(), CURDATE() - INTERVAL 1 YEAR, CURDATE() - INTERVAL 1 DAY, NULL, NULL),
  (102, 1, 'ficc', '南方塑化贸易有限公司', '正式', 11, '张伟', NOW(), NOW(), CURDATE() - INTERVAL 1 YEAR, CURDATE(), NULL, NULL),
  (103, 1, 'ficc', '北方能源集团', '试用', 12, '李娜', NOW(), NOW(), CURDATE() - INTERVAL 2 MONTH, CURDATE() - INTERVAL 1 DAY, NULL, NULL),
  (104, 1, 'ficc', '西部矿业股份', '试用', 12, '李娜', NOW(), NOW(), CURDATE() - INTERVAL 2 MONTH, CURDATE() - INTERVAL 1 DAY, NULL, NULL),
  (105, 1, 'ficc', '沿海物流有限公司', '冻结', 11, '张伟', NOW(), NOW(), CURDATE() - INTERVAL 3 MONTH, CURDATE() - INTERVAL 1 DAY,
   CURDATE() - INTERVAL 3 MONTH, CURDATE() - INTERVAL 1 DAY),
  (106, 1, 'ficc', '中原农产品交易所', '正式', 11, '张伟', NOW(), NOW(), CURDATE() - INTERVAL 1 YEAR, CURDATE() + INTERVAL 30 DAY, NULL, NULL),
  (107, 2, '权益', '江南纺织集团', '试用', 12, '李娜', NOW(), NOW(), CURDATE() - INTERVAL 2 MONTH, CURDATE() + INTERVAL 15 DAY, NULL, NULL),
  (108, 1, 'ficc', 'A&B <Ltd> 进出口', '正式', 11, '张伟', NOW(), NOW(), CURDATE() - INTERVAL 1 YEAR, CURDATE() + INTERVAL 7 DAY, NULL, NULL),
  (109, 1, 'ficc', '东海钢铁有限公司', '试用', 12, '李娜', NOW(), NOW(), CURDATE() - INTERVAL 2 MONTH, CURDATE() + INTERVAL 40 DAY, NULL, NULL),
  (16, 1, 'ficc', '内部测试账号', '正式', 11, '张伟', NOW(), NOW(), CURDATE() - INTERVAL 1 YEAR, CURDATE() + INTERVAL 1 YEAR, NULL, NULL);

INSERT INTO company_approval (company_id, product_id, approve_status, create_time, modify_time) VALUES
  (104, 1, '待审批', NOW(), NOW());

-- 109's only trial permission expired yesterday (closed tonight, then its product is frozen); 107 keeps one.
INSERT INTO company_report_permission (company_id, product_id, product_name, status, created_time, last_updated_time,
                                       chart_permission_id, start_date, end_date, modify_time) VALUES
  (109, 1, 'ficc', '试用', NOW(), NOW(), 33, CURDATE() - INTERVAL 2 MONTH, CURDATE() - INTERVAL 1 DAY, NOW()),
  (107, 2, '权益', '试用', NOW(), NOW(), 41, CURDATE() - INTERVAL 1 MONTH, CURDATE() + INTERVAL 15 DAY, NOW());

-- Staff. 11 and 12 are sellers bound to WeChat (12 without a mail address), 13 is a seller whose WeChat
-- user never bound an open id (not reminded), 21 enters indicator values, 22 has no mobile number.
INSERT INTO admin (admin_id, admin_name, real_name, mobile, email, role_type_code, department_id, group_id) VALUES
  (11, 'zhangwei', '张伟', '13800000011', 'seller1@localhost', 'ficc_seller', 1, 1),
  (12, 'lina', '李娜', '13800000012', '', 'rai_seller', 2, 3),
  (13, 'wangqiang', '王强', '13800000013', 'seller3@localhost', 'ficc_seller', 1, 1),
  (21, 'zhaomin', '赵敏', '13800000021', 'entry@localhost', 'researcher', 5, 0),
  (22, 'sunli', '孙丽', '', 'entry2@localhost', 'researcher', 5, 0);

-- Platform users. 1001-1003 are staff bindings; 2001-2004 registered this week as free viewers under
-- customer 1 (2004 applied by the channel 2, left out); 3001-3004 are users of paying customers.
INSERT INTO wx_user (user_id, real_name, mobile, email, company_id, open_id, note, created_time, apply_method) VALUES
  (1001, '张伟', '13800000011', '', 16, 'oSeller0000000000000000011', '', NOW() - INTERVAL 300 DAY, 0),
  (1002, '李娜', '13800000012', '', 16, 'oSeller0000000000000000012', '', NOW() - INTERVAL 300 DAY, 0),
  (1003, '王强', '13800000013', '', 16, NULL, '', NOW() - INTERVAL 300 DAY, 0),
  (1021, '赵敏', '13800000021', '', 16, 'oEntry00000000000000000021', '', NOW() - INTERVAL 300 DAY, 0),
  (2001, '陈晨', '13900000001', '', 1, NULL, '展会获客', NOW() - INTERVAL 2 DAY, 0),
  (2002, '刘洋', '13900000002', '', 1, 'oViewer00000000000000002002', '官网注册', NOW() - INTERVAL 5 DAY, 1),
  (2003, '周杰', NULL, '', 1, NULL, '没有手机号', NOW() - INTERVAL 3 DAY, 0),
  (2004, '吴芳', '13900000004', '', 1, NULL, '渠道2', NOW() - INTERVAL 1 DAY, 2),
  (3001, '郑凯', '13700000001', '', 101, 'oCustomer000000000000003001', '', NOW() - INTERVAL 200 DAY, 0),
  (3002, '冯雪', '13700000002', '', 102, NULL, '', NOW() - INTERVAL 150 DAY, 0),
  (3003, '何明', '13700000003', '', 106, 'oCustomer000000000000003003', '', NOW() - INTERVAL 100 DAY, 0),
  (3004, '许静', '13700000004', '', 108, 'oCustomer000000000000003004', '', NOW() - INTERVAL 50 DAY, 0);

INSERT INTO research_report (research_report_id, research_report_name, report_variety, type) VALUES
  (1, '能化晨报', '能化', 'day'), (2, '聚烯烃周报', '聚烯烃', 'week'), (3, '甲醇双周报', '甲醇', 'two_week'),
  (4, '宏观月报', '宏观', 'month'), (5, 'PMI数据点评', '宏观', 'other');
INSERT INTO report_chapter_type (report_chapter_type_id, report_chapter_type_name) VALUES (1, '原油'), (2, '聚乙烯');
INSERT INTO research_report_type (research_report_type_id, research_report_id, type_id) VALUES (11, 1, 1), (12, 1, 2);

-- Report views: on three different days this week for 3001, twice on one day for 3003, once long ago for 3004.
INSERT INTO user_view_history (user_id, research_report_id, research_report_type_id, created_time) VALUES
  (3001, 1, 11, NOW() - INTERVAL 1 DAY), (3001, 2, 0, NOW() - INTERVAL 2 DAY), (3001, 4, 0, NOW() - INTERVAL 4 DAY),
  (3003, 1, 12, NOW() - INTERVAL 3 DAY), (3003, 3, 0, NOW() - INTERVAL 3 DAY - INTERVAL 1 HOUR),
  (3003, 5, 0, NOW() - INTERVAL 6 DAY), (3004, 2, 0, NOW() - INTERVAL 40 DAY), (2002, 1, 11, NOW() - INTERVAL 1 DAY);
