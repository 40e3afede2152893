#pragma once
// The subcommands of the `velmora` executable. Each takes the arguments after
// its name and returns the process exit code.

#include <string>
#include <vector>

namespace App {

// velmora run [--scene NAME|FILE] [--frames N] [--fixed-step SECONDS] [--settings FILE] [--set name=value]...
int RunCommand(const std::vector<std::string>& args);

// The text of `velmora --help`.
std::string HelpText();

// Registers the app's own behaviour types and the built-in scenes (idempotent).
void RegisterAppTypes();

}  // namespace App
