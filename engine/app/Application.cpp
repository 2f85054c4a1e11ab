/*
 * Keeps two process-wide values: the most recently constructed Application and the surface
 * attributes, which can be set before an instance exists.
 */
#include "engine/app/Application.h"

namespace engine {

namespace {
Application* gInstance = nullptr;
SurfaceAttributes gSurface;
}  // namespace

Application::Application() {
    gInstance = this;
}

Application::~Application() {
    // A newer instance may have taken over; leave its pointer alone.
    if (gInstance == this) gInstance = nullptr;
}

Application* Application::instance() {
    return gInstance;
}

void Application::setSurfaceAttributes(const SurfaceAttributes& a) {
    gSurface = a;
}

const SurfaceAttributes& Application::surfaceAttributes() {
    return gSurface;
}

}  // namespace engine
