/*
 * Answers option queries by scanning the stored arguments on each call, with no parsing step
 * beforehand. Value takes the last result of Values, and Check tests required options through
 * Value, so all three agree on what counts as a value.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <iostream>

#include "app/Commands.h"

namespace App {

std::optional<std::string> CommandLine::Value(const std::string& name) const {
  auto values = Values(name);
  if (values.empty()) return std::nullopt;
  return values.back();
}

std::vector<std::string> CommandLine::Values(const std::string& name) const {
  std::vector<std::string> values;
  // Testing i + 1 skips a name at the very end, which has no value, and cannot wrap on an empty
  // list.
  for (size_t i = 0; i + 1 < args_.size(); ++i)
    if (args_[i] == "--" + name) values.push_back(args_[++i]);
  return values;
}

bool CommandLine::Has(const std::string& name) const {
  return std::find(args_.begin(), args_.end(), "--" + name) != args_.end();
}

std::optional<int> CommandLine::Check(const std::string& command, const std::vector<std::string>& known,
                                      const std::vector<std::string>& required) const {
  // Help comes first, so it works even when required options are missing.
  if (std::find_if(args_.begin(), args_.end(), [](const auto& arg) { return arg == "--help" || arg == "-h"; }) !=
      args_.end()) {
    std::cout << CommandHelp(command);
    return 0;
  }
  for (const auto& arg : args_) {
    if (arg.starts_with("--") && std::find(known.begin(), known.end(), arg.substr(2)) == known.end()) {
      std::cerr << "velmora " << command << ": unknown option " << arg << "\n" << CommandHelp(command);
      return 2;
    }
  }
  for (const auto& name : required) {
    if (!Value(name)) {
      std::cerr << "velmora " << command << ": --" << name << " is required\n" << CommandHelp(command);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace App
