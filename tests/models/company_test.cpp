// Candidate queries and state changes of customer products, against a real database.
#include "models/company.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/life_fixture.h"

namespace {

using testsupport::LifeTest;
using testsupport::LifeWorld;
using testsupport::TextRows;

// Adds only the id comparison that the candidate tests share; tables, clock and helpers come from
// LifeTest.
class CompanyTest : public LifeTest {
 protected:
  // Product ids of a candidate list, sorted.
  static std::vector<long> productIds(const std::vector<models::CompanyNeedFreeze>& list) {
    // The candidate statements have no ORDER BY, so the order of the list means nothing. Within
    // one test the product ids differ, which lets the id alone stand for the row.
    std::vector<long> ids;
    for (const auto& c : list) ids.push_back(c.ProductId);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(CompanyTest, TryOutCandidatesAreFormalProductsEndedByTheCutOff) {
  AddCompany(1, "甲公司");
  // Product 1 ends on the cut-off day and is taken, product 3 ends one day later and is not.
  // Product 4 ended in time but is already a trial.
  AddProduct(1, 1, "正式", "2021-03-08");
  AddProduct(1, 2, "正式", "2020-12-31");
  AddProduct(1, 3, "正式", "2021-03-09");
  AddProduct(1, 4, "试用", "2021-03-01");
  AddProduct(1, 5, "正式", "");  // no end date: never a candidate
  auto r = models::GetCompanyNeedTryOut("2021-03-08");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(productIds(r.value), (std::vector<long>{1, 2}));
}

TEST_F(CompanyTest, CandidateCarriesTheCustomersNameAndTheProductsState) {
  AddCompany(1234, "甲公司");
  AddProduct(1234, 7, "试用", "2021-03-08", "", "周报");
  auto r = models::GetCompanyNeedFreeze("2021-03-08");
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(r.value.size(), 1u);
  const auto& c = r.value[0];
  EXPECT_EQ(c.CompanyId, 1234);
  EXPECT_EQ(c.ProductId, 7);
  // The key is assigned by the database, so it is looked up instead of being fixed; it differs in
  // meaning from ProductId, which repeats across customers.
  EXPECT_EQ(std::to_string(c.CompanyProductId), Value("SELECT company_product_id FROM company_product"));
  EXPECT_EQ(c.CompanyName, "甲公司");  // from company, not the copy in company_product
  EXPECT_EQ(c.ProductName, "周报");
  EXPECT_EQ(c.Status, "试用");
}

TEST_F(CompanyTest, FreezeCandidatesAreTrialsEndedByTheCutOff) {
  AddCompany(1, "甲公司");
  // Same edge as for the try-out: the cut-off day is included. Products 3 and 4 ended earlier but
  // are not trials, so a formal product is not frozen directly.
  AddProduct(1, 1, "试用", "2021-03-08");
  AddProduct(1, 2, "试用", "2021-03-09");
  AddProduct(1, 3, "正式", "2021-03-01");
  AddProduct(1, 4, "冻结", "2021-03-01");
  auto r = models::GetCompanyNeedFreeze("2021-03-08");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(productIds(r.value), (std::vector<long>{1}));
}

TEST_F(CompanyTest, LossCandidatesAreSelectedByFreezeEndDate) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "冻结", "2021-06-01", "2021-03-08");  // end date ahead, freeze over: selected
  AddProduct(1, 2, "冻结", "2021-01-01", "2021-03-09");  // end date passed, freeze running: not
  // Both dates are long over, yet a trial is no candidate here: the state has to be 冻结 as well.
  AddProduct(1, 3, "试用", "2021-01-01", "2021-01-01");
  auto r = models::GetCompanyNeedLoss("2021-03-08");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(productIds(r.value), (std::vector<long>{1}));
}

TEST_F(CompanyTest, NoCandidatesIsAnEmptyListWithoutError) {
  auto r = models::GetCompanyNeedTryOut("2021-03-08");
  // An empty result is a normal outcome here, unlike the read of a single product, where no row is
  // an error.
  EXPECT_FALSE(r.err);
  EXPECT_TRUE(r.value.empty());
}

// A try-out lasts two months and a freeze three, and a day the target month lacks runs over into
// the next. 2021-12-31 plus two months is 31 February 2022, three days past the 28th, so
// 2022-03-03; in leap year 2024 it is 2024-03-02. A freeze from 2021-11-30 reaches 30 February, so
// 2022-03-02.
TEST_F(CompanyTest, StateChangesWriteDatesFromTheClock) {
  struct Case {
    const char* name;
    int y, m, d;
    // Both changes take the customer first and the product second, so one table can drive them
    // through a function pointer.
    platform::Error (*change)(std::int64_t, std::int64_t);
    const char* status;
    const char* type;
    const char* start;
    const char* end;
    // The query turns a NULL date into this text with IFNULL. A try-out leaves both freeze dates
    // unwritten; a freeze gives them the same values as start and end.
    const char* freezeStart;  // "NULL" when not written
    const char* freezeEnd;
  } cases[] = {
      {"try out at year end", 2021, 12, 31, models::CompanyTryOut, "试用", "2", "2021-12-31", "2022-03-03", "NULL",
       "NULL"},
      {"try out in a leap year", 2023, 12, 31, models::CompanyTryOut, "试用", "2", "2023-12-31", "2024-03-02", "NULL",
       "NULL"},
      {"freeze from 30 November", 2021, 11, 30, models::CompanyFreeze, "冻结", "3", "2021-11-30", "2022-03-02",
       "2021-11-30", "2022-03-02"},
      {"freeze mid-month", 2021, 3, 9, models::CompanyFreeze, "冻结", "3", "2021-03-09", "2021-06-09", "2021-03-09",
       "2021-06-09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case inserts the same customers and products again, so the rows of the case before have
    // to go first.
    testsupport::LifeWorld::Get().Reset();
    At(c.y, c.m, c.d);
    AddCompany(1, "甲公司");
    AddCompany(2, "乙公司");
    // The changed product has two neighbours, one with the same customer and one with the same
    // product id. An update matching on only one of the columns would move one of them.
    AddProduct(1, 1, "正式", "2020-12-31");
    AddProduct(1, 2, "正式", "2020-12-31");
    AddProduct(2, 1, "正式", "2020-12-31");
    ASSERT_FALSE(c.change(1, 1));
    EXPECT_EQ(Rows("SELECT status, start_date, end_date, IFNULL(freeze_start_date, 'NULL'), "
                   "IFNULL(freeze_end_date, 'NULL') FROM company_product WHERE company_id=1 AND product_id=1"),
              (TextRows{{c.status, c.start, c.end, c.freezeStart, c.freezeEnd}}));
    // The customer row follows its product: it gets the same dates and a type of 2 for a try-out
    // or 3 for a freeze, though the customer has a second product that stays formal.
    EXPECT_EQ(Rows("SELECT type, start_date, end_date, last_updated_time IS NOT NULL FROM company WHERE "
                   "company_id=1"),
              (TextRows{{c.type, c.start, c.end, "1"}}));
    EXPECT_EQ(Value("SELECT modify_time IS NOT NULL FROM company_product WHERE company_id=1 AND product_id=1"), "1");
    // Nothing else moved.
    EXPECT_EQ(Rows("SELECT status, end_date, modify_time FROM company_product WHERE NOT (company_id=1 AND "
                   "product_id=1) ORDER BY company_id, product_id"),
              (TextRows{{"正式", "2020-12-31", "NULL"}, {"正式", "2020-12-31", "NULL"}}));
    EXPECT_EQ(Rows("SELECT type, end_date FROM company WHERE company_id=2"), (TextRows{{"1", "2020-12-31"}}));
  }
}

TEST_F(CompanyTest, FreezeSetsFreezeTimeAndTryOutDoesNot) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-03-01");
  AddProduct(1, 2, "正式", "2021-03-01");
  // Both products belong to customer 1 and are changed one after the other, so the try-out must
  // not touch the freeze_time just set on product 1.
  ASSERT_FALSE(models::CompanyFreeze(1, 1));
  ASSERT_FALSE(models::CompanyTryOut(1, 2));
  EXPECT_EQ(Rows("SELECT product_id, freeze_time IS NOT NULL FROM company_product ORDER BY product_id"),
            (TextRows{{"1", "1"}, {"2", "0"}}));
}

TEST_F(CompanyTest, LossWritesReasonAndTimeAndKeepsTheDates) {
  // The third argument is the customer's type; 3 is what a freeze leaves behind, so the customer
  // starts as a frozen one would.
  AddCompany(1, "甲公司", 3);
  AddProduct(1, 1, "冻结", "2021-02-01", "2021-03-08");
  ASSERT_FALSE(models::CompanyLoss(1, 1));
  // Only state, reason and time are new. The end of the freeze stays readable after the loss,
  // because neither date is overwritten.
  EXPECT_EQ(Rows("SELECT status, lose_reason, loss_time IS NOT NULL, end_date, freeze_end_date FROM company_product"),
            (TextRows{{"流失", "冻结到期系统自动流失", "1", "2021-02-01", "2021-03-08"}}));
  // The loss sends no dates for the customer either, so the ones it was created with remain and
  // last_updated_time alone shows that the row was reached.
  EXPECT_EQ(Rows("SELECT type, start_date, end_date, last_updated_time IS NOT NULL FROM company"),
            (TextRows{{"3", "2020-01-01", "2020-12-31", "1"}}));
}

TEST_F(CompanyTest, ChangeOfAMissingProductIsNoError) {
  // An UPDATE that matches no row succeeds in MySQL, so a caller cannot tell from the result
  // whether customer 99 exists.
  EXPECT_FALSE(models::CompanyFreeze(99, 1));
  EXPECT_FALSE(models::CompanyLoss(99, 1));
}

TEST_F(CompanyTest, StatementsAreRunAsWrittenWithTheirArguments) {
  // The other applications' DBAs read the query log: the texts, trailing blanks included, are fixed.
  const std::string candidates =
      "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
      "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE ";
  struct Case {
    const char* name;
    std::function<bool()> run;  // true when the operation succeeded
    // In the order they are run: a state change updates company_product first and company second.
    std::vector<std::string> want;
  } cases[] = {
      {"try-out candidates",
       [] { return !models::GetCompanyNeedTryOut("2021-03-08").err; },
       {candidates + "b.status='正式' AND b.end_date<=? ] - `2021-03-08`"}},
      {"freeze candidates",
       [] { return !models::GetCompanyNeedFreeze("2021-03-08").err; },
       {candidates + "b.status='试用' AND b.end_date<=? ] - `2021-03-08`"}},
      {"loss candidates",
       [] { return !models::GetCompanyNeedLoss("2021-03-08").err; },
       {candidates + "b.status='冻结' AND b.freeze_end_date<=? ] - `2021-03-08`"}},
      {"try out",
       [] { return !models::CompanyTryOut(1234, 7); },
       {"UPDATE company_product SET status='试用',start_date=?,end_date=?,modify_time=NOW() WHERE company_id=? AND "
        "product_id=? ] - `2021-12-31`, `2022-03-03`, `1234`, `7`",
        "UPDATE company SET type=2,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ] - "
        "`2021-12-31`, `2022-03-03`, `1234`"}},
      {"freeze",
       [] { return !models::CompanyFreeze(1234, 7); },
       {"UPDATE company_product SET status='冻结',freeze_time=NOW(),modify_time=NOW(),start_date=?,end_date=?,"
        "freeze_start_date=?,freeze_end_date=? WHERE company_id=? AND product_id=? ] - `2021-12-31`, `2022-03-31`, "
        "`2021-12-31`, `2022-03-31`, `1234`, `7`",
        "UPDATE company SET type=3,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ] - "
        "`2021-12-31`, `2022-03-31`, `1234`"}},
      {"loss",
       [] { return !models::CompanyLoss(1234, 7); },
       {"UPDATE company_product SET status='流失',loss_time=NOW(),modify_time=NOW(),lose_reason='冻结到期系统自动流失' "
        "WHERE company_id=? AND product_id=? ] - `1234`, `7`",
        "UPDATE company SET type=3,last_updated_time=NOW() WHERE company_id=? ] - `1234`"}},
  };
  // Set once for all cases, so the wanted dates rely on Reset leaving the clock alone. From
  // 2021-12-31 a try-out ends on 2022-03-03, as February has no 31st, while a freeze ends on
  // 2022-03-31, as March has one.
  At(2021, 12, 31);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what earlier cases recorded, so that the list holds this case's statements alone.
    LifeWorld::Get().Reset();
    // The tables are empty here: the queries find nothing and the updates change nothing, which
    // still counts as success.
    ASSERT_TRUE(c.run());
    EXPECT_EQ(LifeWorld::Get().Statements(), c.want);
  }
}

TEST_F(CompanyTest, RefusedProductUpdateLeavesTheCustomerAlone) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-03-01");
  RefuseUpdates("company_product", 1, "no product change");
  // The product update comes first, and its error ends the change before the customer's statement
  // is sent.
  const auto err = models::CompanyFreeze(1, 1);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("no product change"), std::string::npos) << err.text();
  EXPECT_EQ(Value("SELECT status FROM company_product"), "试用");
  // Type 1 and a NULL last_updated_time show that the customer row was not written at all.
  EXPECT_EQ(Rows("SELECT type, last_updated_time FROM company"), (TextRows{{"1", "NULL"}}));
}

// The two updates do not share a transaction: when the second is refused, the first stays. After
// such an error the product is already a trial while its customer still has the old type and
// dates.
TEST_F(CompanyTest, RefusedCustomerUpdateKeepsTheProductChange) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "正式", "2021-03-01");
  RefuseUpdates("company", 1, "no customer change");
  const auto err = models::CompanyTryOut(1, 1);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("no customer change"), std::string::npos) << err.text();
  // The new end date is two months after the test clock's 2021-03-09.
  EXPECT_EQ(Rows("SELECT status, end_date FROM company_product"), (TextRows{{"试用", "2021-05-09"}}));
  EXPECT_EQ(Rows("SELECT type, end_date FROM company"), (TextRows{{"1", "2020-12-31"}}));
}

}  // namespace
