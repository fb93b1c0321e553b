-- Sample rows for the local stack's research-report platform database; loaded afresh at every start.
SET NAMES utf8mb4;
DELETE FROM edbinfo_send_msg_record; DELETE FROM report; DELETE FROM report_view_record;

INSERT INTO report (id, title, classify_name_second, create_time) VALUES
  (1, '原油日度点评', '原油', NOW() - INTERVAL 2 DAY), (2, '聚丙烯日度点评', '聚丙烯', NOW() - INTERVAL 1 DAY);
INSERT INTO report_view_record (user_id, report_id, create_time) VALUES
  (3001, 1, NOW() - INTERVAL 2 DAY), (3003, 2, NOW() - INTERVAL 1 DAY), (3003, 1, NOW() - INTERVAL 20 DAY);
