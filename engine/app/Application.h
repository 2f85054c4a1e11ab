#pragma once
// The application entry object: the program creates exactly one and calls its hooks.
namespace engine {

struct SurfaceAttributes {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 8;
    int multisamplingCount = 0;
};

class Application {
  public:
    Application();
    virtual ~Application();
    static Application* instance();

    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // The screen changed size or shape (frame size in pixels); the view already has it.
    virtual void applicationDidChangeScreen(int width, int height) {
        (void)width;
        (void)height;
    }

    static void setSurfaceAttributes(const SurfaceAttributes& a);
    static const SurfaceAttributes& surfaceAttributes();
};

}  // namespace engine
