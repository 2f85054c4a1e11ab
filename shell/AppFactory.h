#pragma once
// The one place that says which application the program runs.
#include <memory>

#include "shell/Flags.h"
#include "engine/app/Application.h"

namespace shell {

std::unique_ptr<engine::Application> makeApplication(const DesktopOptions& options);

}  // namespace shell
