#pragma once
// gpsbabel as an oracle: runs it into its unicsv format and reads the rows back by column name.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/Format.h"
#include "log/LogTestFiles.h"

namespace btd::testing {

using UnicsvRow = std::map<std::string, std::string>;

inline std::vector<std::string> SplitCsvLine(std::string line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  std::vector<std::string> v;
  std::stringstream s(line);
  for (std::string c; std::getline(s, c, ',');) {
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') {
      c = c.substr(1, c.size() - 2);
    }
    v.push_back(c);
  }
  return v;
}

// Reads a unicsv file: one map per row, keyed by the header's column names.
inline std::vector<UnicsvRow> ReadUnicsv(const std::string& path) {
  std::vector<UnicsvRow> rows;
  std::ifstream f(path);
  std::string line;
  if (!std::getline(f, line)) {
    return rows;
  }
  std::vector<std::string> cols = SplitCsvLine(line);
  while (std::getline(f, line)) {
    std::vector<std::string> v = SplitCsvLine(line);
    UnicsvRow row;
    for (size_t i = 0; i < cols.size() && i < v.size(); ++i) {
      row[cols[i]] = v[i];
    }
    rows.push_back(row);
  }
  return rows;
}

// gpsbabel -i <input format> -f <in> -o unicsv -F <out>, with leading options (such as "-t");
// false when gpsbabel fails.
inline bool GpsbabelToUnicsv(const std::string& gpsbabel, const std::vector<std::string>& options,
                             const std::string& format, const std::string& in, const std::string& out) {
  std::vector<std::string> args{gpsbabel};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& a : {std::string("-i"), format, std::string("-f"), in, std::string("-o"),
                               std::string("unicsv"), std::string("-F"), out}) {
    args.push_back(a);
  }
  return RunProgram(args) == 0;
}

inline double Num(const UnicsvRow& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() ? -99999.0 : ParseDouble(it->second.c_str());
}

inline std::string Text(const UnicsvRow& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

}  // namespace btd::testing
