-- The nightly freeze's data for bench/freeze.sh: 5,000 customers, each with a trial product whose end
-- date has passed (every one a candidate of the freeze's SELECT), one in fifty held back by a request
-- awaiting a decision, and beside them formal and frozen products the SELECT leaves alone. Kept in
-- orvane_seed, which the service never reads; bench/freeze_reset.sql copies it into orvane before each run.
CREATE DATABASE IF NOT EXISTS orvane_seed;
DROP TABLE IF EXISTS orvane_seed.company, orvane_seed.company_product, orvane_seed.company_approval;
CREATE TABLE orvane_seed.company LIKE orvane.company;
CREATE TABLE orvane_seed.company_product LIKE orvane.company_product;
CREATE TABLE orvane_seed.company_approval LIKE orvane.company_approval;

INSERT INTO orvane_seed.company (company_id, company_name, credit_code, type, enabled, created_time, seller,
                                 company_belong, start_date, end_date)
SELECT seq, CONCAT('上海示例投资管理有限公司', LPAD(seq, 5, '0')), CONCAT('91310000MA1K', LPAD(seq, 6, '0')), 2, 1,
       '2025-06-01 09:00:00', '张三', 'ficc', CURDATE() - INTERVAL 62 + seq % 30 DAY,
       CURDATE() - INTERVAL 1 + seq % 30 DAY
FROM seq_1_to_5000;

-- The trials due: end dates from yesterday back to thirty days ago.
INSERT INTO orvane_seed.company_product (company_id, product_id, product_name, company_name, source, status,
                                         seller_id, seller_name, create_time, modify_time, start_date, end_date)
SELECT seq, 1, 'ficc', CONCAT('上海示例投资管理有限公司', LPAD(seq, 5, '0')), '新增', '试用', 7, '张三',
       '2025-06-01 09:00:00', '2025-06-01 09:00:00', CURDATE() - INTERVAL 62 + seq % 30 DAY,
       CURDATE() - INTERVAL 1 + seq % 30 DAY
FROM seq_1_to_5000;

-- Products the SELECT must pass over: formal contracts, and trials that end today or later.
INSERT INTO orvane_seed.company_product (company_id, product_id, product_name, company_name, status, create_time,
                                         start_date, end_date)
SELECT seq, 2, '权益', CONCAT('上海示例投资管理有限公司', LPAD(seq, 5, '0')), IF(seq % 2, '正式', '试用'),
       '2025-06-01 09:00:00', CURDATE() - INTERVAL 30 DAY, CURDATE() + INTERVAL seq % 60 DAY
FROM seq_1_to_5000;

INSERT INTO orvane_seed.company_approval (company_id, product_id, approve_status, create_time, modify_time)
SELECT seq, 1, IF(seq % 50 = 0, '待审批', '已审批'), '2025-06-01 09:00:00', '2025-06-01 09:00:00'
FROM seq_1_to_5000 WHERE seq % 10 = 0;
