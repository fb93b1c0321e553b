-- Economic indicator database (alias `edb`). Loads into any database name.
SET NAMES utf8mb4;

-- Indicators entered by hand. `notice_time` is when to remind the responsible user
-- (`user_id`, an admin id or else a wx_user id) to enter a value: 周三 10:30:00 for
-- weekly indicators, 15日 10:00:00 for monthly ones, empty for never.
CREATE TABLE edbinfo (
  TRADE_CODE  VARCHAR(32)  NOT NULL COMMENT '指标编码',
  SEC_NAME    VARCHAR(255) DEFAULT '' COMMENT '指标名称',
  unit        VARCHAR(32)  DEFAULT '',
  frequency   VARCHAR(16)  DEFAULT '' COMMENT '周度, 月度, ...',
  notice_time VARCHAR(32)  DEFAULT '',
  user_id     BIGINT       DEFAULT 0,
  PRIMARY KEY (TRADE_CODE),
  KEY idx_frequency (frequency)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Values of the hand-entered indicators, one per indicator and date.
CREATE TABLE edbdata (
  TRADE_CODE  VARCHAR(32) NOT NULL,
  DT          DATE        NOT NULL,
  CLOSE       DOUBLE      DEFAULT NULL,
  modify_time DATETIME    DEFAULT NULL,
  PRIMARY KEY (TRADE_CODE, DT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Classifications of the indicator catalogue; provider product names sit under parent 4.
CREATE TABLE edbdata_classify (
  classify_id   BIGINT       NOT NULL AUTO_INCREMENT,
  classify_name VARCHAR(255) DEFAULT '',
  parent_id     BIGINT       DEFAULT 0,
  create_time   DATETIME     DEFAULT NULL,
  sort          INT          DEFAULT 0,
  PRIMARY KEY (classify_id),
  KEY idx_classify_name (classify_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Commodity indicators taken from the provider, with this system's own codes (L000001).
-- Updated by (unitid, temp_id); found again by (unitid, classify_name).
CREATE TABLE longzhonginfo (
  longzhonginfo_id BIGINT       NOT NULL AUTO_INCREMENT,
  trade_code       VARCHAR(32)  DEFAULT '',
  sec_name         VARCHAR(255) DEFAULT '',
  frequency        VARCHAR(255) DEFAULT '',
  classify_id      BIGINT       DEFAULT 0,
  classify_name    VARCHAR(255) DEFAULT '',
  unit             VARCHAR(255) DEFAULT '',
  create_time      DATETIME     DEFAULT NULL,
  remark           VARCHAR(255) DEFAULT '',
  is_normal        VARCHAR(255) DEFAULT '',
  last_modify_date VARCHAR(255) DEFAULT '',
  unitid           BIGINT       DEFAULT 0,
  temp_id          BIGINT       DEFAULT 0,
  temp_name        VARCHAR(255) DEFAULT '',
  modify_time      DATETIME     DEFAULT NULL,
  PRIMARY KEY (longzhonginfo_id),
  KEY idx_trade_code (trade_code),
  KEY idx_classify_unitid (classify_id, unitid),
  KEY idx_unitid_temp_id (unitid, temp_id),
  KEY idx_unitid_classify_name (unitid, classify_name),
  KEY idx_sec_name (sec_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Values of the provider indicators, one per indicator and date. The provider's texts
-- (date and time stamps included) are kept as sent.
CREATE TABLE longzhongdata (
  longzhongdata_id BIGINT       NOT NULL AUTO_INCREMENT,
  longzhonginfo_id BIGINT       NOT NULL DEFAULT 0,
  trade_code       VARCHAR(32)  DEFAULT '',
  dt               VARCHAR(255) NOT NULL DEFAULT '',
  close            DOUBLE       DEFAULT 0,
  create_time      DATETIME     DEFAULT NULL,
  modify_time      DATETIME     DEFAULT NULL,
  unit_desc        VARCHAR(255) DEFAULT '',
  upd_time         VARCHAR(255) DEFAULT '',
  add_time         VARCHAR(255) DEFAULT '',
  display_time     VARCHAR(255) DEFAULT '',
  PRIMARY KEY (longzhongdata_id),
  UNIQUE KEY uk_info_dt (longzhonginfo_id, dt)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Price products of the provider's open price interface, one per provider price id.
-- `info_type` is the price type code under which the product was first stored.
CREATE TABLE longzhongpriceinfo (
  longzhongpriceinfo_id BIGINT        NOT NULL AUTO_INCREMENT,
  standard              VARCHAR(255)  DEFAULT '',
  model_name            VARCHAR(255)  DEFAULT '',
  unit                  VARCHAR(255)  DEFAULT '',
  area_name             VARCHAR(255)  DEFAULT '',
  price_type            VARCHAR(255)  DEFAULT '',
  memo                  TEXT          DEFAULT '',
  price_id              VARCHAR(255)  NOT NULL DEFAULT '',
  product_name          VARCHAR(255)  DEFAULT '',
  info_type             VARCHAR(32)   DEFAULT '',
  info_type_remark      VARCHAR(64)   DEFAULT '',
  market_name           VARCHAR(255)  DEFAULT '',
  manufacture_name      VARCHAR(255)  DEFAULT '',
  PRIMARY KEY (longzhongpriceinfo_id),
  UNIQUE KEY uk_price_id (price_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Daily prices of the price products, one per product and date, copied as the provider
-- sends them (prices are texts there and may be empty, or long: a price with its remarks).
CREATE TABLE longzhongpricedata (
  longzhongpricedata_id BIGINT        NOT NULL AUTO_INCREMENT,
  longzhongpriceinfo_id BIGINT        NOT NULL DEFAULT 0,
  price_date            VARCHAR(255)  NOT NULL DEFAULT '',
  memo                  TEXT          DEFAULT '',
  price                 VARCHAR(255)  DEFAULT '',
  cny_price             VARCHAR(255)  DEFAULT '',
  zsy_price             VARCHAR(255)  DEFAULT '',
  zsh_price             VARCHAR(255)  DEFAULT '',
  low_price             VARCHAR(255)  DEFAULT '',
  high_price            VARCHAR(255)  DEFAULT '',
  rise_price            VARCHAR(255)  DEFAULT '',
  ton_price             VARCHAR(255)  DEFAULT '',
  price_type            VARCHAR(255)  DEFAULT '',
  update_date           VARCHAR(255)  DEFAULT '',
  PRIMARY KEY (longzhongpricedata_id),
  UNIQUE KEY uk_priceinfo_date (longzhongpriceinfo_id, price_date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Mapping of provider indicators to catalogue classifications, kept by other applications.
CREATE TABLE data_source_longzhong (
  id                 BIGINT       NOT NULL AUTO_INCREMENT,
  classify_id        BIGINT       DEFAULT 0,
  classify_name      VARCHAR(255) DEFAULT '',
  sec_name           VARCHAR(255) DEFAULT '',
  frequency          VARCHAR(32)  DEFAULT '',
  longzhong_id       VARCHAR(64)  DEFAULT '',
  remark             VARCHAR(255) DEFAULT '',
  longzhong_classify VARCHAR(255) DEFAULT '',
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
