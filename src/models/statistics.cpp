/*
 * Runs the viewing statistics: new free viewers, views of reports in a period, days viewed per
 * user over the whole history, and the user list. Every query runs on the default database, even
 * those that read the report tables of another schema by qualified name. Five of the six texts
 * serve two functions, one returning a vector and one handing rows to a callback, so a change to
 * such a text alters both.
 */
#include "models/statistics.h"

#include <string_view>

#include "models/statement.h"
#include "platform/base/no_destructor.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {
namespace {

// No Using call is made, so the handle stays on the alias it starts with, recorded as "default" in
// the statements below. Record must be named by the caller, as it cannot be deduced from the
// arguments.
template <class Record, class... Args>
platform::Result<std::vector<Record>> queryRows(std::string_view sql, const Args&... args) {
  auto o = tovrel_tools::orm::NewOrm();
  std::vector<Record> rows;
  if (auto err = o.Raw(std::string(sql), args...).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

// Here Record is deduced from the callback type. The word `template` is needed because the type of
// Raw(...) depends on the argument pack; without it the `<` would parse as less-than.
template <class Record, class... Args>
platform::Error eachRow(const EachRow<Record>& each, std::string_view sql, const Args&... args) {
  auto o = tovrel_tools::orm::NewOrm();
  return o.Raw(std::string(sql), args...).template QueryEach<Record>(each).err;
}

}  // namespace

// The list is built on the first call, once even if threads race for it, and later calls return
// the same vector.
const std::vector<ReportType>& ReportTypes() {
  // Workbook threads may still read the list while the process exits.
  static platform::NoDestructor<const std::vector<ReportType>> types(std::vector<ReportType>{
      {"晨报", "day"},
      {"周报", "week"},
      {"双周报", "two_week"},
      {"月报", "month"},
      {"数据点评", "other"},
      {"日度点评", "rddp"},
  });
  return *types;
}

// The left join keeps users who have viewed nothing, with a NULL max_created_time. The period
// excludes its start and includes its end: for 08:00 to 09:00, a user created at 08:00 is out and
// one at 09:00 is in, so adjoining periods do not count anyone twice. company_id, apply_method and
// mobile carry no table prefix, so a column of the same name in user_view_history would make the
// query ambiguous.
constexpr Statement kGetFreeViewerDetails{
    "GetFreeViewerDetails", "default",
    "select u.real_name,u.mobile,u.note,u.created_time,max(uvh.created_time) as max_created_time from wx_user u "
    "LEFT JOIN user_view_history uvh on u.user_id = uvh.user_id where company_id = 1 and apply_method<>2 and "
    "mobile is not null and u.created_time > ? and u.created_time <= ? group by u.user_id"};
platform::Result<std::vector<FreeViewerDetails>> GetFreeViewerDetails(const std::string& startTime,
                                                                      const std::string& endTime) {
  return queryRows<FreeViewerDetails>(kGetFreeViewerDetails.sql, startTime, endTime);
}

// Views without a chapter type survive the two left joins and show the report's own variety
// instead. The inner joins drop views whose user, company or report is missing.
constexpr Statement kGetResearchReportViewersDetail{
    "GetResearchReportViewersDetail", "default",
    "select u.real_name,c.company_name,uvh.created_time,rr.research_report_name,"
    "ifnull(rct.report_chapter_type_name,rr.report_variety) as report_variety,rr.type as research_report_type "
    "from user_view_history uvh inner join wx_user u on u.user_id = uvh.user_id inner join company c on "
    "c.company_id = u.company_id inner join research_report rr on rr.research_report_id = uvh.research_report_id "
    "left join research_report_type rrt on rrt.research_report_type_id = uvh.research_report_type_id left join "
    "report_chapter_type rct on rct.report_chapter_type_id = rrt.type_id where uvh.created_time > ? and "
    "uvh.created_time <= ? and rr.type =? and c.company_id not in (1)"};
platform::Result<std::vector<ResearchReportViewersDetail>> GetResearchReportViewersDetail(
    const std::string& startTime, const std::string& endTime, const std::string& reportType) {
  return queryRows<ResearchReportViewersDetail>(kGetResearchReportViewersDetail.sql, startTime, endTime, reportType);
}

// report_create_date is month and day without the dash: characters 6 to 10 of `2024-03-15
// 10:00:00` are `03-15`, which becomes `0315`. The default connection must be able to read the
// orvane_rddp schema.
constexpr Statement kGetRddpReportViewersDetail{
    "GetRddpReportViewersDetail", "default",
    "SELECT u.real_name,c.company_name,uvh.create_time as created_time,REPLACE(SUBSTRING(r.create_time,6,5),'-','') "
    "AS report_create_date,r.title as research_report_name,r.classify_name_second as research_report_type FROM "
    "orvane_rddp.report_view_record AS uvh INNER JOIN orvane_rddp.report AS r ON uvh.report_id=r.id INNER JOIN "
    "wx_user u ON u.user_id = uvh.user_id INNER JOIN company c ON c.company_id = u.company_id WHERE "
    "uvh.create_time >? AND uvh.create_time <=? AND c.company_id NOT IN (1) ORDER BY uvh.create_time DESC"};
platform::Result<std::vector<ResearchReportViewersDetail>> GetRddpReportViewersDetail(const std::string& startTime,
                                                                                      const std::string& endTime) {
  return queryRows<ResearchReportViewersDetail>(kGetRddpReportViewersDetail.sql, startTime, endTime);
}

// view_count counts days, not views: three views on one day and one on the next give 2. Companies
// 1 and 16 are left out, and the latest viewer comes first.
constexpr Statement kGetHistoryViewTimes{
    "GetHistoryViewTimes", "default",
    "select u.user_id,u.real_name,c.company_name,count(distinct(DATE_FORMAT(uvh.created_time,'%Y-%m-%d'))) AS "
    "view_count,max(uvh.created_time) AS create_time from user_view_history uvh inner join wx_user u on u.user_id "
    "= uvh.user_id inner join company c on c.company_id = u.company_id and c.company_id not in (1,16) group by "
    "uvh.user_id order by max(uvh.created_time) desc"};
platform::Result<std::vector<HistoryViewTimes>> GetHistoryViewTimes() {
  return queryRows<HistoryViewTimes>(kGetHistoryViewTimes.sql);
}

// The same day count over the other schema's view records. A user active in both appears once in
// each result, and the two are not added up here.
constexpr Statement kGetRddpHistoryViewTimes{
    "GetRddpHistoryViewTimes", "default",
    "select u.user_id,u.real_name,c.company_name,count(distinct(DATE_FORMAT(rvr.create_time,'%Y-%m-%d'))) AS "
    "view_count ,max(rvr.create_time) AS create_time from orvane_rddp.report_view_record rvr inner join wx_user u "
    "on u.user_id = rvr.user_id inner join company c on c.company_id = u.company_id and c.company_id not in (1,16) "
    "group by rvr.user_id order by max(rvr.create_time) desc"};
platform::Result<std::vector<HistoryViewTimes>> GetRddpHistoryViewTimes() {
  return queryRows<HistoryViewTimes>(kGetRddpHistoryViewTimes.sql);
}

// is_register depends on open_id being NULL alone, so an empty open_id still reads as 是. The
// mobile is cut to its first 11 characters.
constexpr Statement kGetOrvaneUsers{
    "GetOrvaneUsers", "default",
    "select wu.real_name,c.company_name,left(wu.mobile, 11) as mobile ,if(wu.open_id is null,'否','是') as "
    "is_register,if(c.type in (1),'是','否') as user_type from wx_user wu inner join company c on c.company_id = "
    "wu.company_id where c.company_id <> 1 and c.company_id <> 16 and c.type in (1) order by company_name desc"};
platform::Result<std::vector<OrvaneUsers>> GetOrvaneUsers() { return queryRows<OrvaneUsers>(kGetOrvaneUsers.sql); }

// Runs the same text as GetFreeViewerDetails with the same bindings, but passes each row to the
// callback instead of building a vector here. An error can therefore arrive after some rows have
// been handled.
platform::Error EachFreeViewerDetail(const std::string& startTime, const std::string& endTime,
                                     const EachRow<FreeViewerDetails>& each) {
  return eachRow(each, kGetFreeViewerDetails.sql, startTime, endTime);
}
platform::Error EachResearchReportViewerDetail(const std::string& startTime, const std::string& endTime,
                                               const std::string& reportType,
                                               const EachRow<ResearchReportViewersDetail>& each) {
  return eachRow(each, kGetResearchReportViewersDetail.sql, startTime, endTime, reportType);
}
platform::Error EachRddpReportViewerDetail(const std::string& startTime, const std::string& endTime,
                                           const EachRow<ResearchReportViewersDetail>& each) {
  return eachRow(each, kGetRddpReportViewersDetail.sql, startTime, endTime);
}
platform::Error EachHistoryViewTimes(const EachRow<HistoryViewTimes>& each) {
  return eachRow(each, kGetHistoryViewTimes.sql);
}
platform::Error EachOrvaneUser(const EachRow<OrvaneUsers>& each) { return eachRow(each, kGetOrvaneUsers.sql); }

// One entry per SQL text, not per function: the callback variants add none.
std::span<const Statement> StatisticsStatements() {
  static constexpr Statement kAll[] = {kGetFreeViewerDetails,       kGetResearchReportViewersDetail,
                                       kGetRddpReportViewersDetail, kGetHistoryViewTimes,
                                       kGetRddpHistoryViewTimes,    kGetOrvaneUsers};
  return kAll;
}

}  // namespace models
