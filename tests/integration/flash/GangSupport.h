#pragma once
// What the gang's integration tests share: a kup-sim per port, and the gang's output read
// back as lines, table rows and verdicts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReportSchema.h"
#include "Spawn.h"

namespace kup::test {

using namespace std::chrono_literals;

// Bounds that only catch a hang.
constexpr auto Hang = 90s;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The table's rows by their first column; the header under "port".
inline std::map<std::string, std::string> TableRows(const std::string& out) {
  std::map<std::string, std::string> rows;
  for (const std::string& line : Lines(out)) rows[line.substr(0, line.find(' '))] = line;
  return rows;
}

// A kup-sim per port, COM1, COM2, ... in the order given, each with its own faults.
class Sims {
 public:
  explicit Sims(const std::vector<std::vector<std::string>>& argsPerPort) {
    for (const auto& args : argsPerPort) {
      std::vector<std::string> all = {"--power-delay", "50"};
      all.insert(all.end(), args.begin(), args.end());
      sims_.push_back(std::make_unique<Spawn>(KUP_SIM, all));
      paths_.push_back(sims_.back()->ReadLine());
      if (paths_.back().empty()) ADD_FAILURE() << "kup-sim gave no port: " << sims_.back()->err;
    }
  }
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env;
    for (std::size_t i = 0; i < paths_.size(); ++i) env["KUP_COM" + std::to_string(i + 1)] = paths_[i];
    return env;
  }
  std::vector<std::string> PortArgs() const {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < paths_.size(); ++i) args.insert(args.end(), {"--port", Com(i)});
    return args;
  }
  static std::string Com(std::size_t i) { return "COM" + std::to_string(i + 1); }
  const std::string& Path(std::size_t i) const { return paths_[i]; }
  Spawn& Sim(std::size_t i) { return *sims_[i]; }
  std::size_t Size() const { return paths_.size(); }

 private:
  std::vector<std::unique_ptr<Spawn>> sims_;
  std::vector<std::string> paths_;
};

inline void ExpectGoodVerdict(Spawn& sim) {
  EXPECT_EQ(sim.Wait(Hang), 0) << sim.err;
  EXPECT_THAT(sim.err, ::testing::HasSubstr("verdict: good"));
}

// Reads the gang's standard error until every port named has logged line.
inline void AwaitEveryPort(Spawn& gang, const std::vector<std::string>& ports, const std::string& line) {
  std::set<std::string> waiting(ports.begin(), ports.end());
  while (!waiting.empty()) {
    const std::string got = gang.ReadLine(Hang, 2);
    ASSERT_FALSE(got.empty()) << "still waiting for '" << line << "' from " << *waiting.begin();
    const auto colon = got.find(':');
    if (colon != std::string::npos && got.find(line) != std::string::npos) waiting.erase(got.substr(0, colon));
  }
}

// The report's lines by their port; each must be whole JSON.
inline std::map<std::string, nlohmann::json> RecordsByPort(const std::string& report) {
  std::map<std::string, nlohmann::json> records;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(record.is_discarded()) << line;
    ExpectValidReportLine(line);
    if (!record.is_discarded() && record.contains("port")) records[record.at("port").get<std::string>()] = record;
  }
  return records;
}

// The report's update lines in their order, each whole JSON and valid against the line's
// schema; a station's shift summary, a line of its own kind, left out.
inline std::vector<nlohmann::json> UpdateRecords(const std::string& report) {
  std::vector<nlohmann::json> records;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(record.is_discarded()) << line;
    ExpectValidReportLine(line);
    if (!record.is_discarded() && record.contains("port")) records.push_back(record);
  }
  return records;
}

// Until the report has count update lines (a hang guard, no measure).
inline bool AwaitUpdateRecords(const std::string& report, std::size_t count) {
  for (const auto end = std::chrono::steady_clock::now() + Hang; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    if (UpdateRecords(report).size() >= count) return true;
  }
  return false;
}

}  // namespace kup::test
