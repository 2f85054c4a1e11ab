#pragma once
// The SDK's application object: made once at start, with default options, and handed to the
// ads and analytics modules when they are initialized.
#include "services/ads/Result.h"

namespace services {

class SdkApp {
  public:
    // The process's one application object (made on the first call).
    static SdkApp* create();
    // Null until create() has run.
    static SdkApp* instance();

  private:
    SdkApp() = default;
};

namespace ads {
// Starts the ads module. Until it has run, every ad object's initialization fails with
// kAdErrorUninitialized, as with the real service. Complete at once; a second call is harmless.
Result initialize(const SdkApp& app);
bool isInitialized();
}  // namespace ads

}  // namespace services
