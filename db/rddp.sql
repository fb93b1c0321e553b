-- Research-report platform database (alias `rddp`).
-- Loads into any database name; the reading statistics of the customer database join
-- report_view_record and report under the database name orvane_rddp.
SET NAMES utf8mb4;

-- One row per weekly entry reminder sent for an indicator. `create_time` keeps the date
-- alone so that the once-a-day test (create_time=DATE(NOW())) matches the day's reminders.
CREATE TABLE edbinfo_send_msg_record (
  id          BIGINT      NOT NULL AUTO_INCREMENT,
  user_id     BIGINT      DEFAULT 0,
  trade_code  VARCHAR(32) DEFAULT '',
  create_time DATE        DEFAULT NULL,
  PRIMARY KEY (id),
  KEY idx_user_code_date (user_id, trade_code, create_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Reports published on the platform.
CREATE TABLE report (
  id                   BIGINT       NOT NULL AUTO_INCREMENT,
  title                VARCHAR(255) DEFAULT '',
  classify_name_second VARCHAR(64)  DEFAULT '',
  create_time          DATETIME     DEFAULT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Views of platform reports by users of the customer database (wx_user.user_id).
CREATE TABLE report_view_record (
  id          BIGINT   NOT NULL AUTO_INCREMENT,
  user_id     BIGINT   DEFAULT 0,
  report_id   BIGINT   DEFAULT 0,
  create_time DATETIME DEFAULT NULL,
  PRIMARY KEY (id),
  KEY idx_user_create (user_id, create_time),
  KEY idx_create_time (create_time),
  KEY idx_report_id (report_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
