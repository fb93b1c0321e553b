-- Sample rows for the local stack's indicator database; loaded afresh at every start. The notice times
-- of the first weekly and monthly indicators are set to the moment of loading plus half a minute, so a
-- `run oneMinute` right after the start finds them due.
SET NAMES utf8mb4;
DELETE FROM edbinfo; DELETE FROM edbdata; DELETE FROM edbdata_classify; DELETE FROM longzhonginfo;
DELETE FROM longzhongdata; DELETE FROM longzhongpriceinfo; DELETE FROM longzhongpricedata;
DELETE FROM data_source_longzhong;

SET @weekday = ELT(DAYOFWEEK(CURDATE()), '周日', '周一', '周二', '周三', '周四', '周五', '周六');
SET @soon = DATE_FORMAT(NOW() + INTERVAL 30 SECOND, '%H:%i:%s');

INSERT INTO edbinfo (TRADE_CODE, SEC_NAME, unit, frequency, notice_time, user_id) VALUES
  -- due now, entered by admin 21 (found through the mobile number)
  ('W00001', '华东 PE 周度库存', '万吨', '周度', CONCAT(@weekday, ' ', @soon), 21),
  -- due now, but today's value is already entered
  ('W00002', '华南 PP 周度库存', '万吨', '周度', CONCAT(@weekday, ' ', @soon), 21),
  -- due now, user id 1021 is no administrator: found as a WeChat user
  ('W00003', '甲醇 周度开工率', '%', '周度', CONCAT(@weekday, ' ', @soon), 1021),
  -- another day of the week
  ('W00004', '原油 周度产量', '万桶', '周度', CONCAT(ELT(DAYOFWEEK(CURDATE() + INTERVAL 1 DAY), '周日', '周一', '周二', '周三', '周四', '周五', '周六'), ' 10:30:00'), 21),
  -- monthly, due now
  ('M00001', '全国 PVC 月度产量', '万吨', '月度', CONCAT(DAY(CURDATE()), '日 ', @soon), 21),
  ('M00002', '全国 纯碱 月度产量', '万吨', '月度', '', 21);

INSERT INTO edbdata (TRADE_CODE, DT, CLOSE, modify_time) VALUES
  ('W00002', CURDATE(), 52.3, NOW()), ('W00001', CURDATE() - INTERVAL 7 DAY, 48.1, NOW());

-- The provider's products already catalogued once: 聚乙烯 sits under parent 4.
INSERT INTO edbdata_classify (classify_id, classify_name, parent_id, create_time, sort) VALUES
  (1, '隆众资讯', 0, NOW() - INTERVAL 300 DAY, 0), (4, '隆众化工', 1, NOW() - INTERVAL 300 DAY, 0);

-- Three of the provider's four indicators are catalogued already (the list sync adds the fourth as
-- L000004 and refreshes the others in place), so the data sync has values to fetch on a fresh stack.
INSERT INTO edbdata_classify (classify_id, classify_name, parent_id, create_time, sort) VALUES
  (41, '聚乙烯', 4, NOW() - INTERVAL 100 DAY, 0), (42, '甲醇', 4, NOW() - INTERVAL 100 DAY, 0);
INSERT INTO longzhonginfo (longzhonginfo_id, trade_code, sec_name, frequency, classify_id, classify_name, unit,
                           create_time, remark, is_normal, last_modify_date, unitid, temp_id, temp_name, modify_time) VALUES
  (1, 'L000001', '华东地区 聚乙烯 市场价', '日度', 41, '聚乙烯', '元/吨', NOW() - INTERVAL 100 DAY, '', '1',
   DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d'), 3001, 11, '日度价格', NOW() - INTERVAL 1 DAY),
  (2, 'L000002', '华南地区 聚乙烯 市场价', '日度', 41, '聚乙烯', '元/吨', NOW() - INTERVAL 100 DAY, '', '1',
   DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d'), 3002, 11, '日度价格', NOW() - INTERVAL 1 DAY),
  (3, 'L000003', '全国 甲醇 开工率', '周度', 42, '甲醇', '%', NOW() - INTERVAL 100 DAY, '旧备注', '1',
   DATE_FORMAT(CURDATE() - INTERVAL 7 DAY, '%Y-%m-%d'), 3101, 12, '周度开工', NOW() - INTERVAL 7 DAY);

-- Two price products stored by an earlier run, one price of each already kept (left as it is).
INSERT INTO longzhongpriceinfo (longzhongpriceinfo_id, standard, model_name, unit, area_name, price_type, memo,
                                price_id, product_name, info_type, info_type_remark, market_name, manufacture_name) VALUES
  (1, 'LLDPE', '7042', '元/吨', '华北', 'chuchang', '', 'p-7001', '聚乙烯', 'chuchang', '国内出厂', '', '燕山石化'),
  (2, '优等品', '', '元/吨', '山东', 'guonei', '', 'p-7101', '甲醇', 'guonei', '国内市场', '鲁南市场', '');
INSERT INTO longzhongpricedata (longzhongpriceinfo_id, price_date, price, cny_price, price_type, update_date) VALUES
  (1, DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d'), '7100', '7100', 'chuchang',
   DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d'));
