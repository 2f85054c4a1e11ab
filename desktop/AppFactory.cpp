#include "desktop/AppFactory.h"

#include "app/GameApplication.h"
#include "desktop/DemoApplication.h"

namespace desktop {

std::unique_ptr<engine::Application> makeApplication(const DesktopOptions& options) {
    return std::make_unique<GameApplication>();
}

}  // namespace desktop
