// The rows of the weekly statistics workbooks, read only: potential customers, report views and
// their counts, users and their permissions. Every statement runs on the alias "default"; the
// research-report platform's tables are reached through it under the database name orvane_rddp.
// The two GROUP BY statements select columns outside the grouping, as MariaDB's default SQL mode
// allows (a server running ONLY_FULL_GROUP_BY refuses them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

// A user registered under customer 1, with the time of the last report view ("" for none).
struct FreeViewerDetails {
  std::string RealName;
  std::string Mobile;
  std::string Note;
  std::string CreatedTime;
  std::string MaxCreatedTime;
};
ORM_MODEL(FreeViewerDetails, ORM_FIELD(RealName, ""), ORM_FIELD(Mobile, ""), ORM_FIELD(Note, ""),
          ORM_FIELD(CreatedTime, ""), ORM_FIELD(MaxCreatedTime, ""));

// Per user: the number of calendar days with views, and the last view.
struct HistoryViewTimes {
  std::string RealName;
  std::string CompanyName;
  std::int64_t ViewCount = 0;
  std::string CreateTime;
  std::int64_t UserId = 0;
};
ORM_MODEL(HistoryViewTimes, ORM_FIELD(RealName, ""), ORM_FIELD(CompanyName, ""), ORM_FIELD(ViewCount, ""),
          ORM_FIELD(CreateTime, ""), ORM_FIELD(UserId, ""));

// One report view.
struct ResearchReportViewersDetail {
  std::string RealName;
  std::string CompanyName;
  std::string CreatedTime;
  std::string ResearchReportName;
  std::string ReportVariety;
  std::string ResearchReportType;
  std::string ReportCreateDate;  // platform reports: month and day of the report, 0308
};
ORM_MODEL(ResearchReportViewersDetail, ORM_FIELD(RealName, ""), ORM_FIELD(CompanyName, ""), ORM_FIELD(CreatedTime, ""),
          ORM_FIELD(ResearchReportName, ""), ORM_FIELD(ReportVariety, ""), ORM_FIELD(ResearchReportType, ""),
          ORM_FIELD(ReportCreateDate, ""));

// A user of a customer of type 1: 是/否 for a bound WeChat and for a paying customer.
struct OrvaneUsers {
  std::string RealName;
  std::string CompanyName;
  std::string Mobile;
  std::string IsRegister;
  std::string UserType;
};
ORM_MODEL(OrvaneUsers, ORM_FIELD(RealName, ""), ORM_FIELD(CompanyName, ""), ORM_FIELD(Mobile, ""),
          ORM_FIELD(IsRegister, ""), ORM_FIELD(UserType, ""));

struct ReportType {
  std::string TypeName;
  std::string TypeValue;
};

// The report types in their order: the five values of research_report.type, then "rddp" for the
// reports of the research-report platform.
const std::vector<ReportType>& ReportTypes();

// The date arguments are texts "2021-03-08 09:00:00"; a row qualifies after the start and up to
// and including the end.
platform::Result<std::vector<FreeViewerDetails>> GetFreeViewerDetails(const std::string& startTime,
                                                                      const std::string& endTime);
platform::Result<std::vector<ResearchReportViewersDetail>> GetResearchReportViewersDetail(
    const std::string& startTime, const std::string& endTime, const std::string& reportType);
platform::Result<std::vector<ResearchReportViewersDetail>> GetRddpReportViewersDetail(const std::string& startTime,
                                                                                      const std::string& endTime);
// Whole history, last viewer first.
platform::Result<std::vector<HistoryViewTimes>> GetHistoryViewTimes();
platform::Result<std::vector<HistoryViewTimes>> GetRddpHistoryViewTimes();
platform::Result<std::vector<OrvaneUsers>> GetOrvaneUsers();

// The same rows handed to `each` one by one as they come off the connection, none kept, so that a
// week of any size costs the memory of one row. The first error of `each` ends the reading and is
// returned, unless the query itself fails, whose error wins.
template <class Record>
using EachRow = std::function<platform::Error(Record&&)>;
platform::Error EachFreeViewerDetail(const std::string& startTime, const std::string& endTime,
                                     const EachRow<FreeViewerDetails>& each);
platform::Error EachResearchReportViewerDetail(const std::string& startTime, const std::string& endTime,
                                               const std::string& reportType,
                                               const EachRow<ResearchReportViewersDetail>& each);
platform::Error EachRddpReportViewerDetail(const std::string& startTime, const std::string& endTime,
                                           const EachRow<ResearchReportViewersDetail>& each);
platform::Error EachHistoryViewTimes(const EachRow<HistoryViewTimes>& each);
platform::Error EachOrvaneUser(const EachRow<OrvaneUsers>& each);

}  // namespace models
