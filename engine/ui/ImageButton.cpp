/*
 * Shows a button as one of up to three pictures chosen by the widget's visual state, with an
 * optional title label on top. The picture and its scale are worked out anew at each draw, so
 * nothing has to be updated when the state changes. Loading a picture or resizing the button
 * centres the pictures and the title again. The title's text, font, size and colour are stored
 * apart from the label, which lets the label be thrown away and rebuilt from them.
 */
#include "engine/ui/ImageButton.h"

#include "engine/text/Label.h"
#include "engine/text/TtfFace.h"

namespace engine {

ImageButton::ImageButton() = default;
ImageButton::~ImageButton() = default;

RefPtr<ImageButton> ImageButton::create() {
    RefPtr<ImageButton> b(new ImageButton());
    b->setTouchEnabled(true);
    return b;
}

RefPtr<ImageButton> ImageButton::create(const std::string& normal, const std::string& pressed,
                                        const std::string& disabled, TextureResType type) {
    RefPtr<ImageButton> b = create();
    b->loadTextures(normal, pressed, disabled, type);
    return b;
}

void ImageButton::loadTextures(const std::string& normal, const std::string& pressed,
                               const std::string& disabled, TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void ImageButton::loadTextureNormal(const std::string& name, TextureResType type) {
    normal_ = loadPicture(name, type);
    // Only the normal picture influences the button's size; the other two are just centred in it.
    // If the load gives null, the size stays as it was.
    if (normal_) adaptContentSize(normal_->getContentSize());
    layoutPictures();
}

void ImageButton::loadTexturePressed(const std::string& name, TextureResType type) {
    pressed_ = loadPicture(name, type);
    layoutPictures();
}

void ImageButton::loadTextureDisabled(const std::string& name, TextureResType type) {
    disabled_ = loadPicture(name, type);
    layoutPictures();
}

void ImageButton::setContentSize(const Size& s) {
    // The base class goes first because layoutPictures centres by contentSize_.
    Widget::setContentSize(s);
    layoutPictures();
}

void ImageButton::layoutPictures() {
    centrePicture(normal_.get());
    centrePicture(pressed_.get());
    centrePicture(disabled_.get());
    if (title_) title_->setPosition(contentSize_.width / 2, contentSize_.height / 2);
}

Sprite* ImageButton::currentPicture() const {
    switch (visualState()) {
        case VisualState::Disabled:
            return disabled_ ? disabled_.get() : normal_.get();
        case VisualState::Pressed:
            return pressed_ ? pressed_.get() : normal_.get();
        case VisualState::Normal:
            break;
    }
    return normal_.get();
}

float ImageButton::currentPictureScale() const {
    if (visualState() != VisualState::Pressed) return 1.f;
    if (!pressed_ || pressedAction_) return 1.f + zoomScale_;
    return 1.f;
}

void ImageButton::draw(DrawList& list, const AffineTransform& world) {
    Sprite* pic = currentPicture();
    if (!pic) return;
    // Set on each draw because normal_ may serve the pressed state too; without the reset to 1 it
    // would stay enlarged after the release.
    pic->setScale(currentPictureScale());
    drawPicture(pic, list, world);
}

void ImageButton::setTitleText(const std::string& text) {
    titleText_ = text;
    if (!title_)
        rebuildTitle();
    else
        title_->setString(text);
}

std::string ImageButton::getTitleText() const {
    return titleText_;
}

void ImageButton::setTitleFontName(const std::string& ttfFile) {
    titleFont_ = ttfFile;
    rebuildTitle();
}

void ImageButton::setTitleFontSize(float size) {
    titleSize_ = size;
    rebuildTitle();
}

void ImageButton::setTitleColor(const Color3B& color) {
    titleColor_ = color;
    // With no label yet, the colour waits in titleColor_ until rebuildTitle applies it.
    if (title_) title_->setColor(color);
}

// Replaces the label instead of changing it, so a pointer taken earlier from getTitleLabel no
// longer refers to the title.
void ImageButton::rebuildTitle() {
    if (title_) {
        title_->removeFromParent();
        title_ = nullptr;
    }
    // A font name alone is enough to create a label with empty text. With neither text nor font, a
    // new size is merely stored for later.
    if (titleText_.empty() && titleFont_.empty()) return;
    const std::string font = titleFont_.empty() ? TtfFace::systemFontPath("") : titleFont_;
    title_ = Label::createWithTTF(titleText_, font, titleSize_, {}, TextHAlignment::Center,
                                  TextVAlignment::Center);
    // After a failed creation the text is still in titleText_, so a later call with another font
    // can succeed.
    if (!title_) return;
    title_->setColor(titleColor_);
    addChild(title_, 1);
    // The new label has not been placed yet; this call moves it to the centre.
    layoutPictures();
}

}  // namespace engine
