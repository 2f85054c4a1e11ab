#pragma once
// A picture in memory: RGBA8 pixels, straight alpha, rows top to bottom. A render backend
// attaches its own copy (for example an SDL texture) through backendHandle and frees it in
// its release hook when the texture goes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Texture : public Ref {
  public:
    // Decodes PNG or JPG (SDL_image) or our texture archive (see TextureArchive.h).
    // Null and a logged line on failure.
    [[nodiscard]] static RefPtr<Texture> createFromFile(const std::string& fullPath);
    [[nodiscard]] static RefPtr<Texture> createFromMemory(const std::vector<uint8_t>& bytes,
                                                          const std::string& nameForLog);
    [[nodiscard]] static RefPtr<Texture> createFromPixels(int width, int height,
                                                          std::vector<uint8_t> rgba,
                                                          const std::string& name = "");
    // Whether the bytes start like one of the pictures createFromMemory decodes.
    static bool isPictureData(const std::vector<uint8_t>& bytes);
    ~Texture() override;

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return Size(float(width_), float(height_)); }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    const std::string& name() const { return name_; }
    // Bumped whenever pixels change, so backends re-upload.
    unsigned version() const { return version_; }
    void replacePixels(std::vector<uint8_t> rgba);
    // Frees the memory copy once a backend holds the picture (the size stays); a later
    // replacePixels brings it back.
    void releasePixels();
    bool hasPixels() const { return pixels_.size() >= size_t(width_) * height_ * 4; }
    // The file the pixels were decoded from (the texture cache sets it), so that a copy let go
    // while nothing draws can be decoded again when something does.
    void setSource(std::string path) { source_ = std::move(path); }
    bool canReload() const { return !source_.empty(); }
    // Decodes the released pixels again from the source; false and a logged line when there
    // is none or it no longer gives a picture of this size.
    bool reloadPixels();
    // A sheet keeps its decoded copy: it is loaded ahead for many sprites at once.
    void setKeepDecoded(bool keep) { keepDecoded_ = keep; }
    bool keepDecoded() const { return keepDecoded_; }

    void* backendHandle = nullptr;
    // Set by the backend that filled backendHandle; called from the destructor.
    static inline std::function<void(Texture&)> releaseBackendHandle;

  private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string name_;
    std::string source_;
    bool keepDecoded_ = false;
    unsigned version_ = 1;
};

}  // namespace engine
