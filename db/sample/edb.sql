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
