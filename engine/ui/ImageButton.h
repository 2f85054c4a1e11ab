#pragma once
// A button drawn from up to three pictures: normal, pressed and disabled (files or sprite
// frames). Without a pressed picture the normal one is shown enlarged by the zoom scale while
// pressed; with one, it is enlarged only when the pressed action is enabled. Without a
// disabled picture a disabled button shows its normal picture. The touch phases go to the
// touch listener (see Widget.h): Ended only for a touch that began and ended on the button.
#include "engine/ui/Widget.h"

namespace engine {

class Label;

class ImageButton : public Widget {
  public:
    [[nodiscard]] static RefPtr<ImageButton> create();
    [[nodiscard]] static RefPtr<ImageButton> create(const std::string& normal,
                                                    const std::string& pressed = "",
                                                    const std::string& disabled = "",
                                                    TextureResType type = TextureResType::Local);
    ImageButton();
    ~ImageButton() override;
    std::string typeName() const override { return "ImageButton"; }

    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled, TextureResType type = TextureResType::Local);
    void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::Local);
    void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::Local);
    void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::Local);

    void setPressedActionEnabled(bool enabled) { pressedAction_ = enabled; }
    bool isPressedActionEnabled() const { return pressedAction_; }
    // Extra scale while pressed (0.1 = 10 % larger).
    void setZoomScale(float scale) { zoomScale_ = scale; }
    float getZoomScale() const { return zoomScale_; }

    // A title centred on the button (DejaVu Sans unless a TTF file is given).
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontName(const std::string& ttfFile);
    void setTitleFontSize(float size);
    void setTitleColor(const Color3B& color);
    Label* getTitleLabel() const { return title_.get(); }

    Sprite* getRendererNormal() const { return normal_.get(); }
    Sprite* getRendererPressed() const { return pressed_.get(); }
    Sprite* getRendererDisabled() const { return disabled_.get(); }
    // The picture the button shows now, and the scale it is drawn at (for tests and the
    // automation tree).
    Sprite* currentPicture() const;
    float currentPictureScale() const;

    void setContentSize(const Size& s) override;
    void draw(DrawList& list, const AffineTransform& world) override;

  private:
    void layoutPictures();
    void rebuildTitle();

    RefPtr<Sprite> normal_, pressed_, disabled_;
    bool pressedAction_ = false;
    float zoomScale_ = 0.1f;
    RefPtr<Label> title_;
    std::string titleText_;
    std::string titleFont_;
    float titleSize_ = 14;
    Color3B titleColor_{255, 255, 255};
};

}  // namespace engine
