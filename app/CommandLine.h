#pragma once
// The arguments of one `velmora` subcommand: "--name value" options, "--flag"
// switches and repeatable options such as "--set name=value".

#include <optional>
#include <string>
#include <vector>

namespace App {

class CommandLine {
 public:
  CommandLine(std::vector<std::string> args) : args_(std::move(args)) {}

  // The value after "--name", or nullopt. A repeated option gives its last value.
  std::optional<std::string> Value(const std::string& name) const;
  // Every value given after "--name", in order.
  std::vector<std::string> Values(const std::string& name) const;
  bool Has(const std::string& name) const;
  // Whether the command may run. nullopt when every "--x" given is in `known` (so
  // typos are reported) and every option of `required` has a value. Otherwise the
  // exit code the command ends with: 0 after printing its help for "--help" or
  // "-h" (given anywhere), 2 after printing the first problem as
  // "velmora COMMAND: ..." and its help on stderr.
  std::optional<int> Check(const std::string& command, const std::vector<std::string>& known,
                           const std::vector<std::string>& required = {}) const;

 private:
  std::vector<std::string> args_;
};

}  // namespace App
