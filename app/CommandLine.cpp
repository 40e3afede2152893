#include "app/CommandLine.h"

#include <algorithm>

namespace App {

std::optional<std::string> CommandLine::Value(const std::string& name) const {
  auto values = Values(name);
  if (values.empty()) return std::nullopt;
  return values.back();
}

std::vector<std::string> CommandLine::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < args_.size(); ++i)
    if (args_[i] == "--" + name) values.push_back(args_[++i]);
  return values;
}

bool CommandLine::Has(const std::string& name) const {
  return std::find(args_.begin(), args_.end(), "--" + name) != args_.end();
}

std::vector<std::string> CommandLine::Unknown(const std::vector<std::string>& known) const {
  std::vector<std::string> unknown;
  for (const auto& arg : args_)
    if (arg.starts_with("--") && std::find(known.begin(), known.end(), arg.substr(2)) == known.end())
      unknown.push_back(arg);
  return unknown;
}

}  // namespace App
