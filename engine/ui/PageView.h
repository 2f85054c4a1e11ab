#pragma once
// Horizontal pages, one view wide each, with an optional row of index dots.
// Page i sits in slot i (x from i * view width), centred in it. A drag past the threshold
// (a quarter of the view width unless set) or a quick flick turns one page; anything less
// springs back. Turning by touch or by scrollToPage reports Turning when the scroll ends;
// setCurrentPageIndex jumps without scrolling and reports nothing. Indexes beyond the pages
// are ignored.
#include "engine/ui/ListView.h"

namespace engine {

class PageView;

// The index dots: one sprite per page, the current one covered by a sprite in the selected
// colour.
class PageViewIndicator : public Node {
  public:
    [[nodiscard]] static RefPtr<PageViewIndicator> create();
    PageViewIndicator();
    std::string typeName() const override { return "PageViewIndicator"; }
    void reset(int pages);
    void indicate(int index);
    void setSpaceBetweenIndexNodes(float space);
    float getSpaceBetweenIndexNodes() const { return space_; }
    void setSelectedIndexColor(const Color3B& c);
    const Color3B& getSelectedIndexColor() const { return selectedColor_; }
    void setSelectedIndexOpacity(uint8_t o);
    void setIndexNodesColor(const Color3B& c);
    const Color3B& getIndexNodesColor() const { return nodesColor_; }
    void setIndexNodesOpacity(uint8_t o);
    uint8_t getIndexNodesOpacity() const { return nodesOpacity_; }
    void setIndexNodesScale(float s);
    float getIndexNodesScale() const { return nodesScale_; }
    // A picture file or a sprite frame; an empty name goes back to the built-in dot.
    void setIndexNodesTexture(const std::string& name, TextureResType type = TextureResType::Local);
    int getIndexNodeCount() const { return int(nodes_.size()); }
    Sprite* getIndexNode(int i) const;
    Sprite* getSelectedNode() const { return selected_.get(); }
    int getIndicatedIndex() const { return index_; }

  private:
    RefPtr<Sprite> makeDot() const;
    void rebuild();
    void relayout();

    std::vector<RefPtr<Sprite>> nodes_;
    RefPtr<Sprite> selected_;
    int pages_ = 0;
    int index_ = -1;
    float space_ = 23;
    float nodesScale_ = 1;
    Color3B selectedColor_{100, 100, 255};
    Color3B nodesColor_{255, 255, 255};
    uint8_t nodesOpacity_ = 255;
    uint8_t selectedOpacity_ = 255;
    std::string textureName_;
    TextureResType textureType_ = TextureResType::Local;
};

class PageView : public ListView {
  public:
    enum class EventType { Turning };
    using Callback = std::function<void(Ref* sender, EventType type)>;
    static constexpr float kDefaultScrollSeconds = 0.3f;

    [[nodiscard]] static RefPtr<PageView> create();
    PageView();
    std::string typeName() const override { return "PageView"; }

    void addPage(const RefPtr<Node>& page);
    void insertPage(const RefPtr<Node>& page, int index);
    void removePage(Node* page);
    void removePageAtIndex(int index);
    void removeAllPages();
    const std::vector<RefPtr<Node>>& getPages() const { return items_; }
    int getPageCount() const { return int(items_.size()); }

    int getCurrentPageIndex() const { return current_; }
    // Jumps, no event.
    void setCurrentPageIndex(int index);
    void scrollToPage(int index, float seconds = kDefaultScrollSeconds);
    void scrollToItem(int index, float seconds = kDefaultScrollSeconds) {
        scrollToPage(index, seconds);
    }
    void addEventListener(Callback cb) { callback_ = std::move(cb); }

    // Drag distance that turns a page (points); 0 = a quarter of the view width.
    void setScrollThreshold(float points) { threshold_ = points; }
    float getScrollThreshold() const;

    void setIndicatorEnabled(bool on);
    bool getIndicatorEnabled() const { return indicatorEnabled_; }
    // In the page view's own space.
    void setIndicatorPosition(const Vec2& p);
    Vec2 getIndicatorPosition() const { return indicatorPos_; }
    // Fractions of the view (0.5, 0.1 by default).
    void setIndicatorPositionAsAnchorPoint(const Vec2& anchor);
    void setIndicatorSpaceBetweenIndexNodes(float space);
    void setIndicatorSelectedIndexColor(const Color3B& c);
    void setIndicatorSelectedIndexOpacity(uint8_t o);
    void setIndicatorIndexNodesColor(const Color3B& c);
    void setIndicatorIndexNodesOpacity(uint8_t o);
    void setIndicatorIndexNodesScale(float s);
    void setIndicatorIndexNodesTexture(const std::string& name,
                                       TextureResType type = TextureResType::Local);
    PageViewIndicator* getIndicator() const { return indicator_.get(); }

    void setContentSize(const Size& s) override;
    void doLayout() override;
    // Inner container x of page `index`.
    float pagePosition(int index) const { return -float(index) * contentSize_.width; }

  protected:
    void onReleased(Vec2 velocity) override;
    void onAutoScrollFinished() override;

  private:
    void refreshIndicator();

    int current_ = 0;
    bool turnPending_ = false;
    float threshold_ = 0;
    Callback callback_;
    RefPtr<PageViewIndicator> indicator_;
    Vec2 indicatorPos_;
    bool indicatorPosSet_ = false;
    Vec2 indicatorAnchor_{0.5f, 0.1f};
    bool indicatorEnabled_ = false;
};

}  // namespace engine
