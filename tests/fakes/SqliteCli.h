#pragma once
// The sqlite3 command-line program as an independent reader (and fixture builder) of store files:
// run through an argument vector, its standard output captured.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/ExternalTool.h"

namespace btd::testing {

class SqliteCli {
 public:
  SqliteCli() : program_(FindTool("sqlite3")) {}
  bool Available() const { return !program_.empty(); }

  // Runs one SQL text on the database; returns standard output ("|" between columns, one row a
  // line). ok tells whether the program exited with status 0.
  std::string Query(const std::string& db, const std::string& sql, bool* ok = nullptr) const {
    return Run({program_, "-batch", "-bail", db, sql}, "", ok);
  }
  // The same with every value in SQL literal form (texts quoted, numbers in full).
  std::string QueryQuoted(const std::string& db, const std::string& sql, bool* ok = nullptr) const {
    return Run({program_, "-batch", "-bail", "-quote", db, sql}, "", ok);
  }
  // Every row of each table in rowid order, quoted, each table under a "-- <name>" line; ok is
  // false when any query failed.
  std::string DumpTables(const std::string& db, const std::vector<std::string>& tables, bool* ok = nullptr) const {
    std::string dump;
    bool all = true;
    for (const std::string& table : tables) {
      bool one = false;
      dump += "-- " + table + "\n" + QueryQuoted(db, "SELECT * FROM " + table + " ORDER BY rowid;", &one);
      all = all && one;
    }
    if (ok) {
      *ok = all;
    }
    return dump;
  }
  // Feeds a script file to the program on its standard input.
  bool RunScript(const std::string& db, const std::string& scriptPath) const {
    bool ok = false;
    Run({program_, "-batch", "-bail", db}, scriptPath, &ok);
    return ok;
  }

 private:
  std::string Run(const std::vector<std::string>& args, const std::string& stdinPath, bool* ok) const {
    if (ok) {
      *ok = false;
    }
    if (program_.empty()) {
      return {};
    }
    int out[2];
    if (pipe(out) != 0) {
      return {};
    }
    pid_t pid = fork();
    if (pid < 0) {
      close(out[0]);
      close(out[1]);
      return {};
    }
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
      if (in >= 0) {
        dup2(in, 0);
        close(in);
      }
      std::vector<char*> argv;
      for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
      }
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
      text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ok) {
      *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return text;
  }

  std::string program_;
};

}  // namespace btd::testing
