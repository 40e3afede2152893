// The `velmora` executable: one subcommand per job.
#include <iostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "bridge/Shutdown.h"

namespace {

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << App::HelpText();
    return args.empty() ? 2 : 0;
  }
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "run") return App::RunCommand(args);
  if (command == "pack") return App::PackCommand(args);
  if (command == "serve") return App::ServeCommand(args);
  if (command == "keygen") return App::KeygenCommand(args);
  if (command == "demo") return App::DemoCommand(args);
  if (command == "api") return App::ApiCommand(args);
  std::cerr << "velmora: unknown command \"" << command << "\"\n\n" << App::HelpText();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int exitCode = RunCommandLine(argc, argv);
  Velmora::Shutdown();  // whatever the command left running ends here, not in the destructors at exit
  return exitCode;
}
