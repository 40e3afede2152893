#pragma once
// One entry of the loader's cache: a resource kept by its path for a while.

#include <memory>
#include <string>

#include "engine/scene/Object.h"

namespace Velmora {

struct LoaderCache {
  std::string name;  // the entry's key, repeated here
  float time = 0;    // engine time when the entry was written
  float life = 0;    // seconds kept after `time`; negative: kept until the cache is cleared
  std::shared_ptr<Engine::Object> data;  // may be empty: a load that found nothing
};

}  // namespace Velmora
