// The nightly transitions run against seeded rows with the clock at the night in question: which
// products change, the operation records, the console and task log lines, and the alert mails.
#include "services/company_lifecycle.h"

#include <gtest/gtest.h>

#include "models/company.h"
#include "models/company_operation_record.h"
#include "support/life_fixture.h"

namespace {

using testsupport::ExpectAlert;
using testsupport::LifeTest;
using testsupport::LifeWorld;
using testsupport::TextRows;

// Every expected record row lists fourteen strings in this column order, so a column added or
// moved here has to be matched in each comparison that uses the query. The last column, status,
// holds the product's state before the change, while approve_content holds the new one.
constexpr const char* kRecordColumns =
    "SELECT company_id, company_name, sys_user_id, sys_real_name, remark, operation, create_time, product_id, "
    "product_name, approve_user_id, approve_real_name, approve_content, approve_remark, status "
    "FROM company_operation_record ORDER BY id";

// Tasks are handed to the helper as plain function pointers, which lets the table-driven tests
// below put several tasks through the same steps.
class CompanyLifecycleTest : public LifeTest {
 protected:
  // Runs a task with standard output captured.
  platform::Error run(platform::Error (*task)(), std::string* console = nullptr) {
    // GoogleTest allows one stdout capture at a time, so calls to this helper cannot be nested,
    // and each capture is closed before the task's error is returned.
    testing::internal::CaptureStdout();
    platform::Error err = task();
    const std::string out = testing::internal::GetCapturedStdout();
    // Output is captured and dropped even when the caller passes no string, which keeps the tasks'
    // own lines out of the test log.
    if (console) *console = out;
    return err;
  }
  // Both ids are needed in the filter because a customer may hold several products in different
  // states.
  std::string productState(long company, long product) {
    return Value("SELECT status FROM company_product WHERE company_id=" + std::to_string(company) +
                 " AND product_id=" + std::to_string(product));
  }
};

TEST_F(CompanyLifecycleTest, FreezeTakesTrialsEndedByYesterdayAndWritesTheirRecords) {
  At(2021, 3, 9, 0, 10);
  AddCompany(1234, "甲公司", 2);
  AddCompany(2, "乙公司", 2);
  AddProduct(1234, 1, "试用", "2021-03-08", "", "周报");
  AddProduct(2, 1, "试用", "2021-03-09");  // ends today: not yet
  AddProduct(2, 2, "正式", "2021-03-01");  // another task's business
  std::string console;
  ASSERT_FALSE(run(services::CompanyFreeze, &console));
  // A console line is the candidate's position, counted from zero, and its company id. One line
  // means that neither product of company 2 became a candidate.
  EXPECT_EQ(console, "0 1234\n");

  // The freeze writes the same three-month period twice, as the product's own dates and as its
  // freeze dates: 2021-03-09 to 2021-06-09. The freeze time is checked only for being set.
  EXPECT_EQ(Rows("SELECT status, start_date, end_date, freeze_start_date, freeze_end_date, freeze_time IS NOT NULL "
                 "FROM company_product WHERE company_id=1234"),
            (TextRows{{"冻结", "2021-03-09", "2021-06-09", "2021-03-09", "2021-06-09", "1"}}));
  // The customer row follows its product: type goes from the seeded 2 to 3, with the same two
  // dates.
  EXPECT_EQ(Rows("SELECT type, start_date, end_date FROM company WHERE company_id=1234"),
            (TextRows{{"3", "2021-03-09", "2021-06-09"}}));
  EXPECT_EQ(productState(2, 1), "试用");
  EXPECT_EQ(productState(2, 2), "正式");
  EXPECT_EQ(Value("SELECT type FROM company WHERE company_id=2"), "2");
  // The creation time equals the clock set by At, so the record is stamped from the test clock.
  // User 11 appears both as the acting user and as the approver; release mode, tested further
  // down, puts 0 in both places.
  EXPECT_EQ(Rows(kRecordColumns), (TextRows{{"1234", "甲公司", "11", "超级管理员", "试用转冻结", "freeze",
                                             "2021-03-09 00:10:00", "1", "周报", "11", "冻结", "冻结", "", "试用"}}));
  EXPECT_TRUE(LifeWorld::Get().Mails().empty());
}

TEST_F(CompanyLifecycleTest, TryOutWritesTwoMonthsWithTheDayCarriedOver) {
  At(2021, 12, 31, 0, 5);
  // Without a third argument the customer is seeded as type 1, so the type 2 expected below is
  // written by the task.
  AddCompany(7, "丙公司");
  AddProduct(7, 3, "正式", "2021-12-30", "", "月报");
  std::string console;
  ASSERT_FALSE(run(services::CompanyTryOut, &console));
  EXPECT_EQ(console, "0 7\n");
  // Two months after 2021-12-31 would be 31 February 2022. That month has 28 days, so the three
  // extra days carry over and the period ends on 2022-03-03 instead of being cut to 2022-02-28.
  EXPECT_EQ(Rows("SELECT status, start_date, end_date FROM company_product"),
            (TextRows{{"试用", "2021-12-31", "2022-03-03"}}));
  EXPECT_EQ(Rows("SELECT type, start_date, end_date FROM company"), (TextRows{{"2", "2021-12-31", "2022-03-03"}}));
  EXPECT_EQ(Rows(kRecordColumns), (TextRows{{"7", "丙公司", "11", "超级管理员", "正式转试用", "try_out",
                                             "2021-12-31 00:05:00", "3", "月报", "11", "试用", "试用", "", "正式"}}));
}

// Runs on one thread night after night, and the try-out beside the freeze the same night: each
// change writes the dates of its own day and its own period.
TEST_F(CompanyLifecycleTest, EveryChangeWritesTheDatesOfItsOwnNight) {
  // Rows of earlier steps stay in the tables, so each step uses its own company id. Those rows do
  // not come up again, since their new end dates lie in May or later.
  struct Step {
    int day;
    platform::Error (*task)();
    long company;
    const char* status;  // before the run; the product ended the day before `day`
    const char* start;
    const char* end;
  };
  // The last step shows the carry-over for a freeze: three months after 2021-03-31 would be 31
  // June, which becomes 2021-07-01. The first two steps share a night but differ in period, three
  // months against two.
  const Step steps[] = {
      {9, services::CompanyFreeze, 1, "试用", "2021-03-09", "2021-06-09"},
      {9, services::CompanyTryOut, 2, "正式", "2021-03-09", "2021-05-09"},
      {10, services::CompanyFreeze, 3, "试用", "2021-03-10", "2021-06-10"},
      {31, services::CompanyFreeze, 4, "试用", "2021-03-31", "2021-07-01"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.company);
    At(2021, 3, step.day, 0, 10);
    AddCompany(step.company, "公司" + std::to_string(step.company), 2);
    // Adding 100 and dropping the first digit pads the day to two places: day 9 gives 108 and then
    // "08", day 31 gives 130 and then "30". A step's day must be at least 2, because day 1 would
    // give "00".
    AddProduct(step.company, 1, step.status, "2021-03-" + std::to_string(100 + step.day - 1).substr(1));
    ASSERT_FALSE(run(step.task));
    EXPECT_EQ(Rows("SELECT start_date, end_date FROM company_product WHERE company_id=" + std::to_string(step.company)),
              (TextRows{{step.start, step.end}}));
  }
}

TEST_F(CompanyLifecycleTest, LossTakesFreezesEndedByYesterdayByFreezeEndDate) {
  At(2021, 3, 9, 0, 20);
  AddCompany(1, "甲公司", 3);
  // The two products have their dates the opposite way round. This one has an end date still to
  // come but a freeze that ended yesterday, so only a selection by freeze end date picks it and
  // leaves the other.
  AddProduct(1, 1, "冻结", "2021-06-01", "2021-03-08");
  AddProduct(1, 2, "冻结", "2021-01-01", "2021-03-09");  // end date passed, freeze still running
  std::string console;
  ASSERT_FALSE(run(services::CompanyLoss, &console));
  EXPECT_EQ(console, "0 1\n");
  // The loss sets a reason and a time but leaves end_date alone: product 1 still shows the seeded
  // 2021-06-01.
  EXPECT_EQ(Rows("SELECT product_id, status, lose_reason, loss_time IS NOT NULL, end_date FROM company_product "
                 "ORDER BY product_id"),
            (TextRows{{"1", "流失", "冻结到期系统自动流失", "1", "2021-06-01"}, {"2", "冻结", "", "0", "2021-01-01"}}));
  // No product name was passed when seeding, and the record then shows 产品1. The record is written
  // for product 1 alone, as product 2 was not a candidate.
  EXPECT_EQ(Rows(kRecordColumns), (TextRows{{"1", "甲公司", "11", "超级管理员", "冻结转流失", "loss",
                                             "2021-03-09 00:20:00", "1", "产品1", "11", "流失", "流失", "", "冻结"}}));
}

// A hold belongs to one pair of company and product, and it lasts as long as the approval is
// undecided. A held product keeps its state, its customer's type stays as it was, and no record is
// written for it.
TEST_F(CompanyLifecycleTest, PendingApprovalHoldsAProductBackNightAfterNight) {
  AddCompany(1, "甲公司", 2);
  AddCompany(2, "乙公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  AddProduct(2, 1, "试用", "2021-03-08");
  AddApproval(1, 1);            // awaiting a decision: holds
  AddApproval(2, 1, "已审批");  // decided: does not
  AddApproval(1, 2);            // another product: does not matter
  // On the second night the cut-off is 9 March, while the held product ended on the 8th. It is
  // still a candidate, so the selection takes end dates up to the cut-off and not just the cut-off
  // day itself.
  for (int night : {9, 10}) {
    SCOPED_TRACE(night);
    At(2021, 3, night, 0, 10);
    std::string console;
    ASSERT_FALSE(run(services::CompanyFreeze, &console));
    EXPECT_EQ(productState(1, 1), "试用");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record WHERE company_id=1"), "0");
  }
  EXPECT_EQ(productState(2, 1), "冻结");
  EXPECT_EQ(Value("SELECT type FROM company WHERE company_id=1"), "2");

  // Once decided, the next night takes it.
  Exec("UPDATE company_approval SET approve_status='已审批' WHERE company_id=1");
  // The freeze period counts from the night the change happens, not from the night the product
  // first became due, so the end date below is 2021-06-11 and not 2021-06-09.
  At(2021, 3, 11, 0, 10);
  ASSERT_FALSE(run(services::CompanyFreeze));
  EXPECT_EQ(Rows("SELECT status, end_date FROM company_product WHERE company_id=1"),
            (TextRows{{"冻结", "2021-06-11"}}));
  // The two held nights left nothing behind, so the one record is that of this night.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record WHERE company_id=1"), "1");
}

TEST_F(CompanyLifecycleTest, ConsoleLinesOfHeldCandidatesDifferByTask) {
  struct Case {
    const char* name;
    platform::Error (*task)();
    // This is the models query that supplies the task's candidates. The test calls it to learn the
    // row order, so the expected text does not depend on how the database happens to sort.
    platform::Result<std::vector<models::CompanyNeedFreeze>> (*candidates)(const std::string&);
    const char* status;
    bool heldWritten;
  } cases[] = {
      {"try out writes only unheld candidates", services::CompanyTryOut, models::GetCompanyNeedTryOut, "正式", false},
      {"freeze writes every candidate", services::CompanyFreeze, models::GetCompanyNeedFreeze, "试用", true},
      {"loss writes every candidate", services::CompanyLoss, models::GetCompanyNeedLoss, "冻结", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case seeds the same company ids again, so the rows of the case before must be gone
    // first.
    LifeWorld::Get().Reset();
    AddCompany(1, "甲公司");
    AddCompany(2, "乙公司");
    // End date and freeze end date are both set and both past, so one seeding fits all three
    // tasks: try-out and freeze look at the first, loss at the second.
    AddProduct(1, 1, c.status, "2021-03-01", "2021-03-01");
    AddProduct(2, 1, c.status, "2021-03-01", "2021-03-01");
    AddApproval(1, 1);  // company 1 is held
    // Positions count every candidate in the order the query gives them.
    auto order = c.candidates("2021-03-08");
    // The held product is in the query's result too, which shows that the approval is tested in
    // the task's loop and not by the query. The assertion also guards the indexing below.
    ASSERT_EQ(order.value.size(), 2u);
    std::string want;
    for (size_t k = 0; k < order.value.size(); ++k) {
      const long company = order.value[k].CompanyId;
      // If the query gives company 1 and then 2, try-out is expected to print only "1 2", with the
      // position still counting the held row, while freeze and loss print "0 1" and "1 2".
      if (company == 2 || c.heldWritten) want += std::to_string(k) + " " + std::to_string(company) + "\n";
    }
    std::string console;
    ASSERT_FALSE(run(c.task, &console));
    EXPECT_EQ(console, want);
    EXPECT_EQ(productState(1, 1), c.status);
    EXPECT_NE(productState(2, 1), c.status);
  }
}

// Candidates are products, not customers, so the same company id is printed twice and gets two
// records. The customer row ends up with one period, because both changes on this night write the
// same dates.
TEST_F(CompanyLifecycleTest, TwoTrialProductsOfOneCustomerAreBothFrozen) {
  AddCompany(1, "甲公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  AddProduct(1, 2, "试用", "2021-02-28");
  std::string console;
  ASSERT_FALSE(run(services::CompanyFreeze, &console));
  EXPECT_EQ(console, "0 1\n1 1\n");
  EXPECT_EQ(Rows("SELECT product_id, status FROM company_product ORDER BY product_id"),
            (TextRows{{"1", "冻结"}, {"2", "冻结"}}));
  EXPECT_EQ(Rows("SELECT type, start_date, end_date FROM company"), (TextRows{{"3", "2021-03-09", "2021-06-09"}}));
  EXPECT_EQ(Rows("SELECT product_id, remark FROM company_operation_record ORDER BY product_id"),
            (TextRows{{"1", "试用转冻结"}, {"2", "试用转冻结"}}));
}

TEST_F(CompanyLifecycleTest, ATryOutOfTonightIsNotFrozenTheSameNight) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "正式", "2021-03-08");
  // The try-out moves the end date to 2021-05-09. When the freeze runs five minutes later its
  // cut-off is 2021-03-08, so the product is no candidate although its state is now 试用. The single
  // record counted below is the try-out's.
  At(2021, 3, 9, 0, 5);
  ASSERT_FALSE(run(services::CompanyTryOut));
  At(2021, 3, 9, 0, 10);
  ASSERT_FALSE(run(services::CompanyFreeze));
  EXPECT_EQ(Rows("SELECT status, end_date FROM company_product"), (TextRows{{"试用", "2021-05-09"}}));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record"), "1");
}

TEST_F(CompanyLifecycleTest, ReleaseModeActsAsUserZero) {
  // The mode has to be set before the task runs. Only the ids change with it: acting user and
  // approver become 0, and the name stays the same.
  LifeWorld::Get().Configure("release");
  AddCompany(1, "甲公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  ASSERT_FALSE(run(services::CompanyFreeze));
  EXPECT_EQ(Rows("SELECT sys_user_id, sys_real_name, approve_user_id FROM company_operation_record"),
            (TextRows{{"0", "超级管理员", "0"}}));
}

TEST_F(CompanyLifecycleTest, FailedChangeStopsTheRunAndMailsTheOperator) {
  AddCompany(1, "甲公司", 2);
  AddCompany(2, "乙公司", 2);
  AddCompany(3, "丙公司", 2);
  for (long c : {1, 2, 3}) AddProduct(c, 1, "试用", "2021-03-08");
  // The cut-off passed here is the day before the test's night, the same one the task uses. Taking
  // the order from the query lets the test say which company comes before the failure and which
  // after.
  auto order = models::GetCompanyNeedFreeze("2021-03-08");
  ASSERT_EQ(order.value.size(), 3u);
  const long first = order.value[0].CompanyId, second = order.value[1].CompanyId, third = order.value[2].CompanyId;
  // Refusing the middle candidate covers both sides in one run: the change before it must survive,
  // and the one after it must not be started.
  RefuseUpdates("company_product", second, "product locked");

  std::string console;
  const auto err = run(services::CompanyFreeze, &console);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("product locked"), std::string::npos) << err.text();
  // The freeze prints a candidate's line before it changes the product, so the refused candidate
  // has a line and the third has none.
  EXPECT_EQ(console, "0 " + std::to_string(first) + "\n1 " + std::to_string(second) + "\n");
  EXPECT_EQ(productState(first, 1), "冻结");
  EXPECT_EQ(productState(second, 1), "试用");
  EXPECT_EQ(productState(third, 1), "试用");
  // Nothing is rolled back across candidates. The first company keeps its new state and its
  // record.
  EXPECT_EQ(Rows("SELECT company_id FROM company_operation_record"), (TextRows{{std::to_string(first)}}));
  // The returned error text appears unchanged in the task log and in the alert mail; only the text
  // in front differs.
  EXPECT_EQ(LifeWorld::Get().TaskLog(), std::vector<std::string>{"CompanyFreeze Err:" + err.text()});
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "Orvane-task【test】失败提醒", "试用两个月结束后，进入冻结 ErrMsg:" + err.text());
}

TEST_F(CompanyLifecycleTest, StateChangeFailureLinesByTask) {
  struct Case {
    const char* name;
    platform::Error (*task)();
    const char* status;
    // The prefix differs by task: try-out logs the bare error text, hence the empty string, while
    // loss puts its own name in front.
    const char* logPrefix;
    const char* alertPrefix;
  } cases[] = {
      {"try out", services::CompanyTryOut, "正式", "", "正式客户自动试用->合同到期未续约转试用 ErrMsg:"},
      {"loss", services::CompanyLoss, "冻结", "CompanyLoss Err:", "自动流失->冻结超3个月未处理 ErrMsg:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LifeWorld::Get().Reset();
    AddCompany(1, "甲公司");
    AddProduct(1, 1, c.status, "2021-03-01", "2021-03-01");
    // The customer's row refuses: the product keeps its change, without a record.
    RefuseUpdates("company", 1, "customer locked");
    const auto err = run(c.task);
    ASSERT_TRUE(err);
    // The product is updated before the customer row, and the record comes last. A refusal at the
    // customer therefore leaves a changed product, the old customer type 1 and no record.
    EXPECT_NE(productState(1, 1), c.status);
    EXPECT_EQ(Value("SELECT type FROM company"), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record"), "0");
    EXPECT_EQ(LifeWorld::Get().TaskLog(), std::vector<std::string>{c.logPrefix + err.text()});
    const auto mails = LifeWorld::Get().Mails();
    ASSERT_EQ(mails.size(), 1u);
    ExpectAlert(mails[0], "Orvane-task【test】失败提醒", c.alertPrefix + err.text());
  }
}

TEST_F(CompanyLifecycleTest, UnreadableCandidatesAreReportedEverywhere) {
  struct Case {
    const char* name;
    platform::Error (*task)();
    const char* prefix;  // of the console line and of the task log line
    const char* alertPrefix;
  } cases[] = {
      {"try out", services::CompanyTryOut,
       "GetCompanyNeedTryOut Err:", "正式客户自动试用->合同到期未续约转试用 ErrMsg:"},
      {"freeze", services::CompanyFreeze, "GetCompanyNeedFreeze Err:", "试用两个月结束后，进入冻结 ErrMsg:"},
      {"loss", services::CompanyLoss, "GetCompanyNeedLoss Err:", "自动流失->冻结超3个月未处理 ErrMsg:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LifeWorld::Get().Reset();
    Exec("RENAME TABLE company_product TO company_product_away");
    std::string console;
    const auto err = run(c.task, &console);
    // The table gets its name back before any assertion, because a failing ASSERT leaves the test
    // at once and later cases would then find no table.
    Exec("RENAME TABLE company_product_away TO company_product");
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find("company_product"), std::string::npos) << err.text();
    // A failed candidate query is also printed on the console, with the same prefix as in the task
    // log. A failed change, as tested above, reaches only the log and the mail.
    EXPECT_EQ(console, c.prefix + err.text() + "\n");
    EXPECT_EQ(LifeWorld::Get().TaskLog(), std::vector<std::string>{c.prefix + err.text()});
    const auto mails = LifeWorld::Get().Mails();
    ASSERT_EQ(mails.size(), 1u);
    ExpectAlert(mails[0], "Orvane-task【test】失败提醒", c.alertPrefix + err.text());
  }
}

TEST_F(CompanyLifecycleTest, FailedApprovalCountStopsTheRunWithoutALogLine) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "正式", "2021-03-01");
  Exec("RENAME TABLE company_approval TO company_approval_away");
  const auto err = run(services::CompanyTryOut);
  Exec("RENAME TABLE company_approval_away TO company_approval");
  ASSERT_TRUE(err);
  EXPECT_EQ(productState(1, 1), "正式");
  // A failing candidate query would have logged a line, so the empty log shows that the run got
  // past the query and stopped at the approval count. The error is still returned and mailed.
  EXPECT_TRUE(LifeWorld::Get().TaskLog().empty());
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "Orvane-task【test】失败提醒", "正式客户自动试用->合同到期未续约转试用 ErrMsg:" + err.text());
}

TEST_F(CompanyLifecycleTest, ApprovalCountFailingAtOneCandidateEndsTheLoopThere) {
  // The count fails only when it meets company 2's request, as a broken view would.
  Exec("RENAME TABLE company_approval TO company_approval_rows");
  // The guard returns 0 for any other company, so the view below lets those rows through, and it
  // raises an error once it is called for company 2.
  Exec(
      "CREATE FUNCTION approval_guard(c BIGINT) RETURNS INT DETERMINISTIC BEGIN IF c = 2 THEN SIGNAL SQLSTATE "
      "'45000' SET MESSAGE_TEXT = 'approvals unreadable'; END IF; RETURN 0; END");
  Exec(
      "CREATE VIEW company_approval AS SELECT company_id, product_id, approve_status FROM company_approval_rows "
      "WHERE approval_guard(company_id) = 0");
  // Clean-up sits in a destructor so that it also runs when an ASSERT leaves the test early. The
  // view must be dropped before the rename, since it occupies the table's name.
  struct Restore {
    testsupport::ScratchDatabase& db;
    ~Restore() {
      db.Exec(
          "DELETE FROM company_approval_rows; DROP VIEW company_approval; DROP FUNCTION approval_guard; "
          "RENAME TABLE company_approval_rows TO company_approval");
    }
  } restore{db()};
  struct Case {
    const char* name;
    platform::Error (*task)();
    const char* status;
    bool secondLineWritten;  // the line of the failing candidate comes before its approval test
  } cases[] = {
      {"try out", services::CompanyTryOut, "正式", false},
      {"freeze", services::CompanyFreeze, "试用", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LifeWorld::Get().Reset();
    for (long company : {1, 2, 3}) {
      AddCompany(company, "客户" + std::to_string(company));
      AddProduct(company, 1, c.status, "2021-03-01");
    }
    // The approval is already decided, so it would not hold the product. It is there only to give
    // the guard a row of company 2 to fail on.
    Exec("INSERT INTO company_approval_rows (company_id, product_id, approve_status) VALUES (2, 1, '已审批')");
    std::string console;
    const auto err = run(c.task, &console);
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find("approvals unreadable"), std::string::npos) << err.text();
    // Try-out counts approvals before it prints the candidate's line and freeze counts them after,
    // so only freeze shows "1 2" for the failing company.
    EXPECT_EQ(console, std::string("0 1\n") + (c.secondLineWritten ? "1 2\n" : ""));
    EXPECT_NE(productState(1, 1), c.status);
    EXPECT_EQ(productState(2, 1), c.status);
    EXPECT_EQ(productState(3, 1), c.status);
    EXPECT_EQ(Rows("SELECT company_id FROM company_operation_record"), (TextRows{{"1"}}));
    EXPECT_TRUE(LifeWorld::Get().TaskLog().empty());
    EXPECT_EQ(LifeWorld::Get().Mails().size(), 1u);
    Exec("DELETE FROM company_approval_rows");  // lets the next Reset empty the view
  }
}

TEST_F(CompanyLifecycleTest, RefusedRecordIsMailedAndTheRunGoesOn) {
  AddCompany(1, "甲公司", 2);
  AddCompany(2, "乙公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  AddProduct(2, 1, "试用", "2021-03-08");
  // The trigger refuses every record insert while product and customer updates still work, which
  // isolates the last step of a change.
  Exec(
      "CREATE TRIGGER refuse_record BEFORE INSERT ON company_operation_record FOR EACH ROW "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'log is closed'");
  const auto err = run(services::CompanyFreeze);
  // A refused record is not returned as an error and does not stop the loop: both products are
  // frozen, and each refusal sends a mail of its own.
  EXPECT_FALSE(err) << err.text();
  EXPECT_EQ(productState(1, 1), "冻结");
  EXPECT_EQ(productState(2, 1), "冻结");
  models::CompanyOperationRecord probe;
  // The probe meets the same trigger and so yields the exact error text to expect in the mails. It
  // has to be made while the trigger is still in place.
  const auto refused = models::AddCompanyOperationRecord(probe).err;  // the database's own wording
  ASSERT_TRUE(refused);
  ASSERT_NE(refused.text().find("log is closed"), std::string::npos) << refused.text();
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 2u);
  for (const auto& mail : mails) {
    // The subject and the wording in front of the error differ from the alerts of a stopped run,
    // so the two kinds of mail can be told apart.
    ExpectAlert(mail, "Orvane-task失败提醒test", "services:AddCompanyOperationRecord;Err" + refused.text());
  }
}

}  // namespace
