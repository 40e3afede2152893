#include "base/Chief.h"

#include "engine/scene/Log.h"

namespace Velmora {

void Chief::Report(const Texts& arguments, std::string_view error) {
  // "Invoke(2) ERROR!\n{0}\n{1}": the texts go in as arguments, so braces in
  // them are never read as placeholders.
  std::string format = "Invoke(" + std::to_string(arguments.size()) + ") ERROR!";
  for (size_t i = 0; i < arguments.size(); ++i) format += "\n{" + std::to_string(i) + "}";
  switch (arguments.size()) {
    case 0: Engine::Log::Error(format); break;
    case 1: Engine::Log::ErrorFormat(format, arguments[0]); break;
    case 2: Engine::Log::ErrorFormat(format, arguments[0], arguments[1]); break;
    default: Engine::Log::ErrorFormat(format, arguments[0], arguments[1], arguments[2]); break;
  }
  Engine::Log::Error(error);
}

}  // namespace Velmora
