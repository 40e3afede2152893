#include "tools/LoaderNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Velmora::Tools {
namespace {

// The packer's walk is the bundle loader's: the same request ends at the same bundle.
TEST(LoaderNamesTest, ResolvesToTheDeepestKnownFolderAsTheLoaderDoes) {
  const std::set<std::string, std::less<>> known = {"app", "app/ui", "app/ui/shop", "/top"};
  struct Case {
    const char* request;
    const char* bundle;
  };
  const Case cases[] = {
      {"App/UI/Shop/Main", "app/ui/shop"},
      {"app/ui/shop", "app/ui/shop"},
      {"app/ui/Other/Deep", "app/ui"},
      {"app/configs", "app"},
      {"/top/inner", "/top"},
      {"zed/thing", ""},  // the loader warns "has no name!" here; the packer finds nothing
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveBundleName(c.request, known), c.bundle) << c.request;
}

}  // namespace
}  // namespace Velmora::Tools
