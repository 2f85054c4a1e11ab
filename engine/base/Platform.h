#pragma once
// The host platform seen by the engine and the game: clock, random device, opening an
// address, screen density, system language, ending the application. The programs install
// their own (shell/ProgramPlatform); tests install VirtualPlatform (virtual time, fixed
// random sequence).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Platform {
  public:
    virtual ~Platform() = default;
    // Seconds since the epoch (wall clock in the program, virtual in headless runs).
    virtual double now() const = 0;
    // One 32-bit value from the system random device.
    virtual uint32_t randomDevice() = 0;
    // Opens an address in the system's handler; true when handed over.
    virtual bool openUrl(const std::string& url) = 0;
    virtual int dpi() const = 0;
    // Two-letter system language code, for example "en".
    virtual std::string systemLanguage() const = 0;
    // Ends the application after the current frame.
    virtual void endApplication() = 0;
};

// The installed platform; a VirtualPlatform until the program installs another.
Platform& platform();
void setPlatform(std::unique_ptr<Platform> p);

// Deterministic platform for tests and headless runs.
class VirtualPlatform : public Platform {
  public:
    explicit VirtualPlatform(uint32_t seed = 1, double startTime = 1700000000.0);
    double now() const override { return time_; }
    uint32_t randomDevice() override;
    bool openUrl(const std::string& url) override;
    int dpi() const override { return dpi_; }
    std::string systemLanguage() const override { return language_; }
    void endApplication() override { endRequested_ = true; }

    void advance(double seconds) { time_ += seconds; }
    void setTime(double t) { time_ = t; }
    void setDpi(int d) { dpi_ = d; }
    void setSystemLanguage(std::string code) { language_ = std::move(code); }
    bool endRequested() const { return endRequested_; }
    const std::vector<std::string>& openedUrls() const { return opened_; }

  private:
    double time_;
    uint64_t state_;
    int dpi_ = 320;
    std::string language_ = "en";
    bool endRequested_ = false;
    std::vector<std::string> opened_;
};

}  // namespace engine
