#pragma once
// The one place that says which application the program runs.
#include <memory>

#include "desktop/Flags.h"
#include "engine/app/Application.h"

namespace desktop {

std::unique_ptr<engine::Application> makeApplication(const DesktopOptions& options);

}  // namespace desktop
