#pragma once
// The subcommands of the `velmora` executable. Each takes the arguments after
// its name and returns the process exit code.

#include <functional>
#include <string>
#include <vector>

namespace App {

// velmora run [--scene NAME|FILE] [--frames N] [--fixed-step SECONDS] [--settings FILE] [--set name=value]...
int RunCommand(const std::vector<std::string>& args);
// The same, with `afterFrame` called at the end of every frame, once it is drawn
// (where --screenshot takes its pictures).
int RunCommand(const std::vector<std::string>& args, const std::function<void()>& afterFrame);

// velmora pack --content DIR (--out DIR | --release DIR | both) --version V [--layout FILE] [--base64]
//              [--previous DIR] [--sign-key FILE] [--settings FILE] [--set name=value]...
//              [--tag T] [--update-url URL] [--download-root URL] [--identifier ID] [--tip TEXT] [--word TEXT]...
int PackCommand(const std::vector<std::string>& args);

// velmora serve --release DIR [--port N] [--host ADDRESS] [--cert FILE --key FILE]
// Serves a release folder until SIGINT or SIGTERM (exit 0).
int ServeCommand(const std::vector<std::string>& args);

// velmora keygen --out DIR: a release signing key pair, DIR/release.key and DIR/release.pub.
int KeygenCommand(const std::vector<std::string>& args);

// velmora demo [--work DIR] [--frames N] [--screenshots DIR]: packs the demo game's releases 1.0.0 and
// 1.0.1, serves 1.0.1 on a free loopback port, updates a fresh data folder from
// the packaged 1.0.0 and plays the game, then prints what happened. 0 when every
// step happened. --work DIR keeps the files there (an earlier demo's are removed
// first); without it they go to a temporary folder, removed after. --screenshots
// DIR writes update.png, error.png (a first start with the server down) and lobby.png.
int DemoCommand(const std::vector<std::string>& args);

// velmora api --out DIR: writes DIR/Velmora.dll, the assembly game scripts compile against.
int ApiCommand(const std::vector<std::string>& args);

// The text of `velmora --help`: every command with its options.
std::string HelpText();
// The text of `velmora COMMAND --help`: that command's usage and options; "" for no such command.
std::string CommandHelp(const std::string& command);

// Registers the app's own behaviour types and the built-in scenes (idempotent).
void RegisterAppTypes();

}  // namespace App
