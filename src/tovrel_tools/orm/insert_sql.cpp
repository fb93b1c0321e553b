/*
 * Builds an INSERT statement with one question mark per column, so values must be bound in column
 * order. Columns a and b give two quoted names and "VALUES (?, ?)".
 */
#include "tovrel_tools/orm/insert_sql.h"

namespace tovrel_tools::orm {

std::string insertSQL(std::string_view quote, std::string_view table, const std::vector<std::string>& columns) {
  std::string sql = "INSERT INTO ";
  sql.reserve(64 + columns.size() * 24);
  sql += quote;
  sql += table;
  sql += quote;
  sql += " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += quote;
    sql += columns[i];
    sql += quote;
  }
  sql += ") VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  return sql;
}

}  // namespace tovrel_tools::orm
