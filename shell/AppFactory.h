#pragma once
// The one place that says which application the program runs.
#include <memory>

#include "engine/app/Application.h"
#include "shell/Flags.h"

namespace shell {

std::unique_ptr<engine::Application> makeApplication(const ProgramOptions& options);

}  // namespace shell
