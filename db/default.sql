-- Customer and user database (alias `default`).
-- Loads into any database name; the reading statistics also join the research-report
-- platform database, which they expect under the name orvane_rddp on the same server.
-- Dates are DATE columns and times DATETIME: under strict SQL mode they refuse an empty
-- text, so rows written through the mapper need their date texts filled in.
SET NAMES utf8mb4;

-- Customers of the firm. `type`: 1 paying, 2 trial, 3 lost, 4 potential.
CREATE TABLE company (
  company_id        BIGINT       NOT NULL AUTO_INCREMENT,
  company_name      VARCHAR(255) DEFAULT '' COMMENT '客户名称',
  credit_code       VARCHAR(64)  DEFAULT '' COMMENT '社会统一信用码',
  company_code      VARCHAR(64)  DEFAULT '' COMMENT '客户编码',
  sort              INT          DEFAULT 0  COMMENT '优先级',
  is_fee_customer   INT          DEFAULT 0  COMMENT '是否付费用户',
  country           VARCHAR(32)  DEFAULT '' COMMENT '国家编码',
  province_id       BIGINT       DEFAULT 0  COMMENT '省id',
  city_id           BIGINT       DEFAULT 0  COMMENT '市id',
  address           VARCHAR(255) DEFAULT '' COMMENT '详细地址',
  type              INT          DEFAULT 0  COMMENT '客户标签,1：付费客户，2：试用客户，3：流失客户，4：潜在客户',
  enabled           INT          DEFAULT 1  COMMENT '用户状态',
  created_time      DATETIME     DEFAULT NULL COMMENT '创建时间',
  last_updated_time DATETIME     DEFAULT NULL COMMENT '最后一次阅读时间',
  seller            VARCHAR(64)  DEFAULT '' COMMENT '销售员',
  sells_id          BIGINT       DEFAULT 0  COMMENT '销售员id',
  company_belong    VARCHAR(32)  DEFAULT '' COMMENT '客户所属，ficc：ficc客户，public_offering：公募客户，partner：合作伙伴',
  start_date        DATE         DEFAULT NULL COMMENT '合同开始日期',
  end_date          DATE         DEFAULT NULL COMMENT '合同结束日期',
  lose_reason       VARCHAR(255) DEFAULT '' COMMENT '流失原因',
  last_type         INT          DEFAULT 0  COMMENT '原客户标签',
  is_vip            INT          DEFAULT 0  COMMENT '0:普通用户,1:大客户',
  loss_time         DATETIME     DEFAULT NULL COMMENT '流失时间',
  first_start_date  DATE         DEFAULT NULL COMMENT '首次设置为试用客户开始时间',
  first_end_date    DATE         DEFAULT NULL COMMENT '首次设置为试用客户结束时间',
  date_type         INT          DEFAULT 0  COMMENT '设置流失类型，1：1个月，2：2个月，3：3个月',
  PRIMARY KEY (company_id),
  KEY idx_company_type (type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A customer's contract for one product; one row per customer and product.
-- `status` is 正式, 试用, 冻结 or 流失; the freeze dates bound a freeze.
CREATE TABLE company_product (
  company_product_id BIGINT       NOT NULL AUTO_INCREMENT COMMENT '客户产品id',
  company_id         BIGINT       NOT NULL DEFAULT 0 COMMENT '客户id',
  product_id         BIGINT       NOT NULL DEFAULT 0 COMMENT '产品id',
  product_name       VARCHAR(64)  DEFAULT '' COMMENT '产品名称',
  company_name       VARCHAR(255) DEFAULT '' COMMENT '客户名称',
  source             VARCHAR(64)  DEFAULT '' COMMENT '来源',
  reasons            VARCHAR(500) DEFAULT '' COMMENT '新增理由',
  status             VARCHAR(16)  DEFAULT '' COMMENT '客户状态',
  industry_id        BIGINT       DEFAULT 0  COMMENT '行业id',
  industry_name      VARCHAR(64)  DEFAULT '' COMMENT '行业名称',
  seller_id          BIGINT       DEFAULT 0  COMMENT '销售id',
  seller_name        VARCHAR(64)  DEFAULT '' COMMENT '销售名称',
  group_id           BIGINT       DEFAULT 0  COMMENT '销售分组id',
  department_id      BIGINT       DEFAULT 0  COMMENT '销售部门id',
  is_suspend         INT          DEFAULT 0  COMMENT '1:暂停,0:启用',
  suspend_time       DATETIME     DEFAULT NULL COMMENT '暂停启用时间',
  approve_status     VARCHAR(16)  DEFAULT '' COMMENT '审批状态',
  freeze_time        DATETIME     DEFAULT NULL COMMENT '冻结时间',
  remark             VARCHAR(500) DEFAULT '' COMMENT '备注信息',
  create_time        DATETIME     DEFAULT NULL COMMENT '创建时间',
  modify_time        DATETIME     DEFAULT NULL COMMENT '修改时间',
  start_date         DATE         DEFAULT NULL COMMENT '开始日期',
  end_date           DATE         DEFAULT NULL COMMENT '结束日期',
  lose_reason        VARCHAR(255) DEFAULT '' COMMENT '流失原因',
  loss_time          DATETIME     DEFAULT NULL COMMENT '流失时间',
  company_type       VARCHAR(32)  DEFAULT '' COMMENT '客户类型',
  freeze_start_date  DATE         DEFAULT NULL COMMENT '冻结开始日期',
  freeze_end_date    DATE         DEFAULT NULL COMMENT '冻结结束日期',
  PRIMARY KEY (company_product_id),
  UNIQUE KEY uk_company_product (company_id, product_id),
  KEY idx_status_end_date (status, end_date),
  KEY idx_status_freeze_end_date (status, freeze_end_date),
  KEY idx_seller_end_date (seller_id, end_date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Report permissions granted to a customer under a product; `status` is 正式, 试用 or 关闭.
CREATE TABLE company_report_permission (
  company_report_permission_id BIGINT      NOT NULL AUTO_INCREMENT,
  company_id           BIGINT      NOT NULL DEFAULT 0 COMMENT '公司id',
  product_id           BIGINT      NOT NULL DEFAULT 0 COMMENT '产品id',
  product_name         VARCHAR(64) DEFAULT '' COMMENT '产品名称',
  report_permission_id BIGINT      DEFAULT 0  COMMENT '权限id(作废)',
  status               VARCHAR(16) DEFAULT '' COMMENT '状态',
  created_time         DATETIME    DEFAULT NULL COMMENT '创建时间',
  last_updated_time    DATETIME    DEFAULT NULL COMMENT '更新时间',
  chart_permission_id  BIGINT      DEFAULT 0  COMMENT '大分类ID',
  start_date           DATE        DEFAULT NULL COMMENT '合同开始日期',
  end_date             DATE        DEFAULT NULL COMMENT '合同结束日期',
  modify_time          DATETIME    DEFAULT NULL COMMENT '更新时间',
  PRIMARY KEY (company_report_permission_id),
  KEY idx_status_end_date (status, end_date),
  KEY idx_company_product (company_id, product_id, status)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Log of report permission changes, one row per change.
CREATE TABLE company_report_permission_log (
  id                           BIGINT       NOT NULL AUTO_INCREMENT,
  company_report_permission_id BIGINT       DEFAULT 0  COMMENT '用户权限id',
  company_id                   BIGINT       DEFAULT 0  COMMENT '公司id',
  product_id                   BIGINT       DEFAULT 0  COMMENT '产品id',
  product_name                 VARCHAR(64)  DEFAULT '' COMMENT '产品名称',
  sys_user_id                  BIGINT       DEFAULT 0  COMMENT '操作者id',
  sys_user_name                VARCHAR(64)  DEFAULT '' COMMENT '操作者名称',
  remark                       VARCHAR(500) DEFAULT '' COMMENT '备注',
  operation                    VARCHAR(32)  DEFAULT '' COMMENT '操作',
  status                       VARCHAR(16)  DEFAULT '' COMMENT '状态',
  create_time                  DATETIME     DEFAULT NULL COMMENT '操作时间',
  PRIMARY KEY (id),
  KEY idx_permission (company_report_permission_id),
  KEY idx_company_product (company_id, product_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Operation log of customer products: one row per state change (try_out, freeze, loss, ...).
CREATE TABLE company_operation_record (
  id                BIGINT       NOT NULL AUTO_INCREMENT,
  company_id        BIGINT       DEFAULT 0  COMMENT '客户id',
  company_name      VARCHAR(255) DEFAULT '' COMMENT '客户名称',
  sys_user_id       BIGINT       DEFAULT 0  COMMENT '操作者id',
  sys_real_name     VARCHAR(64)  DEFAULT '' COMMENT '操作者名称',
  remark            VARCHAR(500) DEFAULT '' COMMENT '备注',
  operation         VARCHAR(32)  DEFAULT '' COMMENT '操作',
  create_time       DATETIME     DEFAULT NULL COMMENT '操作时间',
  product_id        BIGINT       DEFAULT 0  COMMENT '产品id',
  product_name      VARCHAR(64)  DEFAULT '' COMMENT '产品名称',
  approve_user_id   BIGINT       DEFAULT 0  COMMENT '审批人id',
  approve_real_name VARCHAR(64)  DEFAULT '' COMMENT '审批人姓名',
  approve_content   VARCHAR(500) DEFAULT '' COMMENT '审批人内容',
  approve_remark    VARCHAR(500) DEFAULT '' COMMENT '审批人内容',
  status            VARCHAR(16)  DEFAULT '' COMMENT '状态',
  PRIMARY KEY (id),
  KEY idx_company_product (company_id, product_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Approval requests on a customer's product; 待审批 means awaiting a decision.
CREATE TABLE company_approval (
  company_approval_id BIGINT      NOT NULL AUTO_INCREMENT,
  company_id          BIGINT      NOT NULL DEFAULT 0,
  product_id          BIGINT      NOT NULL DEFAULT 0,
  approve_status      VARCHAR(16) DEFAULT '' COMMENT '审批状态',
  create_time         DATETIME    DEFAULT NULL,
  modify_time         DATETIME    DEFAULT NULL,
  PRIMARY KEY (company_approval_id),
  KEY idx_company_product_status (company_id, product_id, approve_status)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Staff. Sellers carry one of the roles ficc_seller, ficc_admin, rai_seller, rai_admin.
-- `password` is written by the staff application, never by this service.
CREATE TABLE admin (
  admin_id       BIGINT       NOT NULL AUTO_INCREMENT,
  admin_name     VARCHAR(64)  DEFAULT '' COMMENT '系统用户名称',
  real_name      VARCHAR(64)  DEFAULT '' COMMENT '系统用户姓名',
  password       VARCHAR(128) DEFAULT '' COMMENT '密码',
  mobile         VARCHAR(32)  DEFAULT '' COMMENT '手机号',
  email          VARCHAR(128) DEFAULT '' COMMENT '邮箱',
  role_id        BIGINT       DEFAULT 0  COMMENT '角色id',
  role_name      VARCHAR(64)  DEFAULT '' COMMENT '角色名称',
  role_type_code VARCHAR(32)  DEFAULT '' COMMENT '角色编码',
  department_id  BIGINT       DEFAULT 0  COMMENT '部门id',
  group_id       BIGINT       DEFAULT 0  COMMENT '分组id',
  authority      INT          DEFAULT 0  COMMENT '管理权限，0：无，1：部门负责人，2：小组负责人',
  position       VARCHAR(64)  DEFAULT '' COMMENT '职位',
  PRIMARY KEY (admin_id),
  KEY idx_mobile (mobile),
  KEY idx_role_type_code (role_type_code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The WeChat official-account access token; one row in use.
-- `expires_in` is the expiry moment in seconds since 1970-01-01 UTC, not a duration.
CREATE TABLE wx_token (
  id           BIGINT       NOT NULL AUTO_INCREMENT,
  access_token VARCHAR(512) DEFAULT '',
  expires_in   BIGINT       DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Users of the customer platform with their WeChat binding.
-- `open_id` stays NULL (or empty) until the user binds WeChat; `mobile` may be NULL.
CREATE TABLE wx_user (
  user_id      BIGINT       NOT NULL AUTO_INCREMENT,
  real_name    VARCHAR(64)  DEFAULT '',
  mobile       VARCHAR(32)  DEFAULT NULL,
  email        VARCHAR(128) DEFAULT '',
  company_id   BIGINT       DEFAULT 0,
  expired_in   BIGINT       DEFAULT 0,
  open_id      VARCHAR(64)  DEFAULT NULL,
  note         VARCHAR(255) DEFAULT '',
  created_time DATETIME     DEFAULT NULL,
  apply_method INT          DEFAULT 0,
  PRIMARY KEY (user_id),
  KEY idx_mobile (mobile),
  KEY idx_open_id (open_id),
  KEY idx_company_id (company_id),
  KEY idx_created_time (created_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Views of research reports by platform users, one row per view.
CREATE TABLE user_view_history (
  id                      BIGINT   NOT NULL AUTO_INCREMENT,
  user_id                 BIGINT   DEFAULT 0,
  research_report_id      BIGINT   DEFAULT 0,
  research_report_type_id BIGINT   DEFAULT 0,
  created_time            DATETIME DEFAULT NULL,
  PRIMARY KEY (id),
  KEY idx_user_created (user_id, created_time),
  KEY idx_created_time (created_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Research reports; `type` is day, week, two_week, month or other.
CREATE TABLE research_report (
  research_report_id   BIGINT       NOT NULL AUTO_INCREMENT,
  research_report_name VARCHAR(255) DEFAULT '',
  report_variety       VARCHAR(64)  DEFAULT '',
  type                 VARCHAR(32)  DEFAULT '',
  PRIMARY KEY (research_report_id),
  KEY idx_type (type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Chapters of research reports, each of one chapter type.
CREATE TABLE research_report_type (
  research_report_type_id BIGINT NOT NULL AUTO_INCREMENT,
  research_report_id      BIGINT DEFAULT 0,
  type_id                 BIGINT DEFAULT 0,
  PRIMARY KEY (research_report_type_id),
  KEY idx_research_report_id (research_report_id),
  KEY idx_type_id (type_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Names of the chapter types of research reports.
CREATE TABLE report_chapter_type (
  report_chapter_type_id   BIGINT      NOT NULL AUTO_INCREMENT,
  report_chapter_type_name VARCHAR(64) DEFAULT '',
  PRIMARY KEY (report_chapter_type_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Run history of the task service (setting task_run_history): one row per claimed run; the unique
-- key lets only one of several services on this database run a given fire time. The service creates
-- the table itself when it is missing.
CREATE TABLE IF NOT EXISTS task_run (
  id         BIGINT       NOT NULL AUTO_INCREMENT,
  task_key   VARCHAR(191) NOT NULL,
  task_name  VARCHAR(191) NOT NULL,
  fire_time  DATETIME     NOT NULL,
  start_time DATETIME(3)  NOT NULL,
  end_time   DATETIME(3)  NULL,
  outcome    VARCHAR(16)  NULL,
  error_text TEXT         NULL,
  host       VARCHAR(255) NOT NULL,
  pid        INT          NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY uk_task_fire (task_key, fire_time),
  KEY idx_fire_time (fire_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
