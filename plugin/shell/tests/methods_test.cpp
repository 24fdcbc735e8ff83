#include "plugin/shell/methods.h"

#include <gtest/gtest.h>

#include <string>

#include "server/handler.h"

namespace kx::plugin {
namespace {

// A name misspelled on either side would only show when a screen fails at run time.
TEST(MethodCatalogueTest, ReferenceServerAnswersEveryMethodThePluginCalls) {
  kx::server::Registry registry;
  kx::server::RegisterAllHandlers(registry);
  for (std::string_view name : method::kAll) {
    EXPECT_NE(registry.Find(std::string(name)), nullptr) << name;
  }
}

}  // namespace
}  // namespace kx::plugin
