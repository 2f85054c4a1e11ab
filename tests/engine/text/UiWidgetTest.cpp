/*
 * Drives the widgets through synthetic touches and fixed frames of 0.02 s, then checks callbacks,
 * displayed pictures, positions and draw lists. WidgetTest registers the shared button and item
 * pictures on top of the running scene; ListTest and PageTest derive from it and add a scroll
 * container whose listeners append to vectors that the tests read. Touch coordinates are in world
 * space, so expected hits follow from each widget's position and picture size. Touches are
 * dispatched at once, while scrolling, springing back and actions need frames() to advance, so the
 * order of drags, frames and checks matters.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/ImageButton.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Menu.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadialProgress.h"
#include "engine/ui/RadioButton.h"

using namespace engine;
using uitest::UiTest;
using TE = Widget::TouchEventType;

namespace {

// Pictures must be registered after the base SetUp has prepared the stage and before a test
// creates a widget by name. Buttons are 100 x 50 and items 200 x 100, and the hit points and
// layout numbers in the tests depend on these sizes.
class WidgetTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        uitest::picture("ui/normal.png", 100, 50);
        uitest::picture("ui/pressed.png", 100, 50);
        uitest::picture("ui/disabled.png", 100, 50);
        uitest::picture("ui/item.png", 200, 100);
    }
};

// --- menu ----------------------------------------------------------------------------------

TEST_F(WidgetTest, MenuItemCallsBackOnlyWhenTheTouchEndsOnIt) {
    // Each row is a touch sequence in world coordinates and the number of callbacks it must cause.
    // Both the start and the end have to lie on the item; leaving it in between does no harm, as
    // "out and back" shows.
    const struct {
        const char* what;
        std::vector<std::pair<TouchPhase, Vec2>> touches;
        int calls;
    } cases[] = {
        {"tap", {{TouchPhase::Began, {300, 200}}, {TouchPhase::Ended, {310, 205}}}, 1},
        {"released outside",
         {{TouchPhase::Began, {300, 200}},
          {TouchPhase::Moved, {500, 200}},
          {TouchPhase::Ended, {500, 200}}},
         0},
        {"began outside",
         {{TouchPhase::Began, {500, 200}},
          {TouchPhase::Moved, {300, 200}},
          {TouchPhase::Ended, {300, 200}}},
         0},
        {"out and back",
         {{TouchPhase::Began, {300, 200}},
          {TouchPhase::Moved, {500, 200}},
          {TouchPhase::Moved, {300, 200}},
          {TouchPhase::Ended, {300, 200}}},
         1},
        {"cancelled", {{TouchPhase::Began, {300, 200}}, {TouchPhase::Cancelled, {300, 200}}}, 0},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // Stays null unless the callback runs, so it is compared with the item just in the rows
        // that expect a call.
        Ref* sender = nullptr;
        auto item = MenuImageItem::create("ui/normal.png", "ui/pressed.png", [&](Ref* s) {
            ++calls;
            sender = s;
        });
        item->setPosition(300, 200);
        auto menu = Menu::create({item});
        // With the menu at the origin, the item's own position (300, 200) is also its world
        // position, which the touch points rely on.
        menu->setPosition(0, 0);
        scene->addChild(menu);
        for (auto& [phase, p] : c.touches) touch(phase, p);
        EXPECT_EQ(calls, c.calls) << c.what;
        if (c.calls) {
            EXPECT_EQ(sender, item.get());
        }
        // The callback refers to locals of this loop pass, and a leftover menu would also compete
        // for the next row's touches, so the menu has to leave the scene here.
        menu->removeFromParent();
    }
}

TEST_F(WidgetTest, MenuItemShowsItsPressedPictureWhileHeld) {
    auto item = MenuImageItem::create("ui/normal.png", "ui/pressed.png");
    item->setPosition(300, 200);
    auto menu = Menu::create({item});
    menu->setPosition(0, 0);
    scene->addChild(menu);
    EXPECT_EQ(item->currentImage(), item->getNormalImage());
    touch(TouchPhase::Began, {300, 200});
    EXPECT_EQ(item->currentImage(), item->getSelectedImage());
    // Moving off the item while still holding must bring the normal picture back before the
    // release, so the player can see that letting go there does nothing.
    touch(TouchPhase::Moved, {600, 200});
    EXPECT_EQ(item->currentImage(), item->getNormalImage());
    touch(TouchPhase::Ended, {600, 200});
    // A disabled item is not claimed, so the touch reaches what lies below.
    item->setEnabled(false);
    bool below = false;
    auto l = TouchListener::create();
    // The assignment is also the return value: the listener notes the touch and claims it by
    // returning true.
    l->onTouchBegan = [&](Touch&) { return below = true; };
    dispatcher().addListenerWithFixedPriority(l, 10);
    touch(TouchPhase::Began, {300, 200});
    EXPECT_TRUE(below);
    touch(TouchPhase::Ended, {300, 200});
}

// --- image button --------------------------------------------------------------------------

TEST_F(WidgetTest, ImageButtonReportsPhasesAndEndsOnlyInside) {
    auto b = ImageButton::create("ui/normal.png", "ui/pressed.png", "ui/disabled.png");
    b->setPosition(400, 300);  // box 350..450 x 275..325
    scene->addChild(b);
    std::vector<TE> seen;
    int clicks = 0;
    // This listener gets every phase, while the click listener below gets a completed press.
    // Keeping them apart shows that a cancelled press still reports phases but adds no click.
    b->addTouchEventListener([&](Ref* s, TE t) {
        EXPECT_EQ(s, b.get());
        seen.push_back(t);
    });
    b->addClickEventListener([&](Ref*) { ++clicks; });

    touch(TouchPhase::Began, {400, 300});
    EXPECT_EQ(b->currentPicture(), b->getRendererPressed());
    touch(TouchPhase::Moved, {420, 310});
    // (420, 310) is still inside the box, so the release counts as Ended and as a click even
    // though the finger moved.
    touch(TouchPhase::Ended, {420, 310});
    EXPECT_EQ(seen, (std::vector<TE>{TE::Began, TE::Moved, TE::Ended}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->currentPicture(), b->getRendererNormal());

    seen.clear();
    touch(TouchPhase::Began, {400, 300});
    touch(TouchPhase::Moved, {600, 300});
    EXPECT_EQ(b->currentPicture(), b->getRendererNormal());
    touch(TouchPhase::Ended, {600, 300});
    // A release outside arrives as Canceled instead of Ended, and the click count stays at 1 from
    // the first press.
    EXPECT_EQ(seen, (std::vector<TE>{TE::Began, TE::Moved, TE::Canceled}));
    EXPECT_EQ(clicks, 1);

    seen.clear();
    // The widget is chosen when the touch begins. Ending on the button at (400, 300) is not
    // enough, and not even a Canceled is sent.
    touch(TouchPhase::Began, {600, 300});  // outside: not claimed
    touch(TouchPhase::Ended, {400, 300});
    EXPECT_TRUE(seen.empty());
}

// The same tap is sent in both states with a listener waiting behind the button: disabled, the
// button reports nothing and the listener gets the touch; enabled, the button takes it.
TEST_F(WidgetTest, DisabledImageButtonShowsItsPictureAndLetsTouchesThrough) {
    auto b = ImageButton::create("ui/normal.png", "ui/pressed.png", "ui/disabled.png");
    b->setPosition(400, 300);
    scene->addChild(b);
    int events = 0;
    b->addTouchEventListener([&](Ref*, TE) { ++events; });
    b->setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->currentPicture(), b->getRendererDisabled());
    bool below = false;
    auto l = TouchListener::create();
    l->onTouchBegan = [&](Touch&) { return below = true; };
    dispatcher().addListenerWithFixedPriority(l, 10);
    tap({400, 300});
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(below);
    b->setEnabled(true);
    // Must be cleared before the second tap, or the flag left by the first one would hide whether
    // the button swallowed the touch.
    below = false;
    tap({400, 300});
    // A tap without movement gives two events, Began and Ended.
    EXPECT_EQ(events, 2);
    EXPECT_FALSE(below);  // swallowed
}

TEST_F(WidgetTest, ImageButtonPressedZoom) {
    // One picture for every state, as the menus use it: pressed shows it enlarged.
    auto b = ImageButton::create("ui/normal.png", "ui/normal.png", "ui/normal.png");
    // Without this flag the pressed picture keeps scale 1. With it the scale becomes 1 plus the
    // zoom scale, here 1 + 0.1 = 1.1, until the release.
    b->setPressedActionEnabled(true);
    b->setPosition(400, 300);
    scene->addChild(b);
    EXPECT_FLOAT_EQ(b->getZoomScale(), 0.1f);
    touch(TouchPhase::Began, {400, 300});
    EXPECT_FLOAT_EQ(b->currentPictureScale(), 1.1f);
    touch(TouchPhase::Ended, {400, 300});
    EXPECT_FLOAT_EQ(b->currentPictureScale(), 1.0f);
    b->setPressedActionEnabled(false);
    touch(TouchPhase::Began, {400, 300});
    EXPECT_FLOAT_EQ(b->currentPictureScale(), 1.0f);
    touch(TouchPhase::Ended, {400, 300});
    // The hit test follows the node's scale and position.
    b->setScale(2);
    // The listener is added after the zoom presses, so the count covers the scaled tap alone. At
    // scale 2 the 100 x 50 box grows to 300..500 x 250..350, which takes in (490, 340).
    int ended = 0;
    b->addTouchEventListener([&](Ref*, TE t) { ended += t == TE::Ended; });
    tap({490, 340});  // inside only at scale 2
    EXPECT_EQ(ended, 1);
}

// A missing picture must still give a usable widget: creation returns a button of size 0 x 0, the
// log names the picture, and building the draw list with it in the scene must run through.
TEST_F(WidgetTest, ImageButtonFromMissingPictureIsLoggedAndHarmless) {
    uitest::LogLines logs;
    auto b = ImageButton::create("ui/none.png");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getContentSize(), Size(0, 0));
    EXPECT_TRUE(logs.contains("ui/none.png"));
    scene->addChild(b);
    DrawList list;
    stage().buildDrawList(list);
}

// --- radio buttons -------------------------------------------------------------------------

TEST_F(WidgetTest, RadioGroupKeepsOneSelectedAndCodeSelectionIsSilent) {
    auto group = RadioGroup::create();
    scene->addChild(group);
    std::vector<RefPtr<RadioButton>> buttons;
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
        auto b = RadioButton::create("ui/normal.png", "ui/pressed.png");
        b->setTag(i);
        b->setPosition(100 + 150 * i, 100);
        // Events are recorded as tag plus sign, so "1+" means button 1 was selected. The listener
        // is attached before the button joins the group, so an event from the automatic first
        // selection would be caught.
        b->addEventListener([&events](RadioButton* s, RadioButton::EventType t) {
            events.push_back(std::to_string(s->getTag()) +
                             (t == RadioButton::EventType::Selected ? "+" : "-"));
        });
        scene->addChild(b);
        group->addRadioButton(b.get());
        buttons.push_back(b);
    }
    std::vector<int> groupEvents;
    group->addEventListener([&](RadioButton* b, int index, RadioGroup::EventType) {
        // The group reports after the button's state has changed, so a listener may read
        // isSelected() directly.
        EXPECT_TRUE(b->isSelected());
        groupEvents.push_back(index);
    });
    // The first button added is selected, without any event.
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
    EXPECT_TRUE(events.empty());

    tap({250, 100});
    EXPECT_EQ(group->getSelectedButtonIndex(), 1);
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[1]->isSelected());
    // Button 0 loses its selection here, yet no "0-" appears: deselection caused by the group is
    // not reported by the button.
    EXPECT_EQ(events, (std::vector<std::string>{"1+"}));
    EXPECT_EQ(groupEvents, (std::vector<int>{1}));
    EXPECT_EQ(buttons[1]->currentCross(), buttons[1]->currentCross());
    EXPECT_NE(buttons[1]->currentCross(), nullptr);
    EXPECT_EQ(buttons[0]->currentCross(), nullptr);

    tap({250, 100});  // already selected: nothing
    EXPECT_EQ(events.size(), 1u);

    // Selecting from code moves the selection like a tap but sends no event to the button or group
    // listeners; the sizes checked below stay at 1.
    group->setSelectedButton(2);
    EXPECT_EQ(group->getSelectedButtonIndex(), 2);
    EXPECT_FALSE(buttons[1]->isSelected());
    group->setSelectedButton(7);  // ignored
    EXPECT_EQ(group->getSelectedButtonIndex(), 2);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(groupEvents.size(), 1u);
    // Counts the selected buttons directly, so a group index that is right while two buttons are
    // lit would still be noticed.
    int selected = 0;
    for (auto& b : buttons) selected += b->isSelected();
    EXPECT_EQ(selected, 1);
}

TEST_F(WidgetTest, RadioGroupMayStartWithNothingSelected) {
    auto group = RadioGroup::create();
    // Has to be set before the first button is added, since adding it would otherwise select it.
    // With nothing selected the index is -1.
    group->setAllowedNoSelection(true);
    auto b = RadioButton::create("ui/normal.png", "ui/pressed.png");
    b->setPosition(100, 100);
    scene->addChild(b);
    group->addRadioButton(b.get());
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
    int selectedEvents = 0;
    b->addEventListener([&](RadioButton*, RadioButton::EventType t) {
        selectedEvents += t == RadioButton::EventType::Selected;
    });
    tap({100, 100});
    EXPECT_EQ(selectedEvents, 1);
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
}

// --- list view -----------------------------------------------------------------------------

class ListTest : public WidgetTest {
  protected:
    // A vertical list 300 high showing items 200 x 100 with a margin of 10, at (100, 100).
    void build(int n) {
        // Items are tagged and recorded by their index from 0, so a tap on item i appends i.
        // Layout is forced at the end, so that positions can be checked without running a frame.
        list = ListView::create();
        list->setContentSize(Size(400, 300));
        list->setPosition(100, 100);
        list->setItemsMargin(10);
        for (int i = 0; i < n; ++i) {
            auto b = ImageButton::create("ui/item.png");
            b->setTag(i);
            b->addTouchEventListener([this, i](Ref*, TE t) {
                // A press that turns into a scroll does not end as Ended, so `tapped` holds
                // completed taps and not drags that began on an item.
                if (t == TE::Ended) tapped.push_back(i);
            });
            list->pushBackCustomItem(b);
        }
        scene->addChild(list);
        list->forceDoLayout();
    }
    // Filled by build(), except in the horizontal test, which sets up its own list.
    RefPtr<ListView> list;
    std::vector<int> tapped;
};

TEST_F(ListTest, ItemsLineUpFromTheTopAndTheContentStartsAtTheTop) {
    build(10);
    EXPECT_EQ(list->getItems().size(), 10u);
    EXPECT_EQ(list->getInnerContainerSize(), Size(400, 10 * 100 + 9 * 10));
    // Item 0 at the top of the content, centred across.
    const Rect bb0 = list->getItem(0)->getBoundingBox();
    // y grows upwards, so the first item has the highest position: item 0 spans 990..1090, and
    // item 1 ends one height and one margin lower, at 1090 - 110 = 980.
    EXPECT_FLOAT_EQ(bb0.maxY(), 1090);
    EXPECT_FLOAT_EQ(bb0.midX(), 200);
    EXPECT_FLOAT_EQ(list->getItem(1)->getBoundingBox().maxY(), 980);
    // The content is 1090 high in a view of 300, so its position runs from -790, showing the top,
    // to 0, showing the bottom.
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 300 - 1090);
    EXPECT_EQ(list->getItem(10), nullptr);
}

TEST_F(ListTest, ScrollToItemBringsItsCentreToTheViewCentre) {
    build(10);
    // Item 5 spans 440..540 in the content; its centre 490 goes to the view's 150.
    const Vec2 target = list->innerPositionForItem(5, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    // The first anchor and the second are both the middle, so item centre 490 is placed at view
    // height 150, giving -340.
    EXPECT_FLOAT_EQ(target.y, 150 - 490);
    list->scrollToItem(5, Vec2(0.5f, 0.5f), 1.0f);
    // 20 frames are 0.4 s of the 1.0 s scroll, so it must still be running; 40 more bring it to
    // 1.2 s, past the end.
    frames(20);
    EXPECT_TRUE(list->isAutoScrolling());
    frames(40);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_NEAR(list->getInnerContainerPosition().y, 150 - 490, 1e-3);
    const Rect world = list->getItem(5)->getWorldBoundingBox();
    // World height is list position plus content position plus item centre: 100 - 340 + 490 = 250.
    EXPECT_NEAR(world.midY(), 100 + 150, 1e-3);
    // The first item cannot come to the centre: the content stays in range.
    list->jumpToItem(0, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    // Centring item 0, whose centre is 1040, would need 150 - 1040 = -890, below the lowest
    // allowed -790, so the result is clamped to the top.
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 300 - 1090);
    list->jumpToItem(42, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));  // ignored
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 300 - 1090);
}

TEST_F(ListTest, TapOnAnItemIsATapAndADragOnItScrolls) {
    build(10);
    tap({300, 350});  // item 0 (world 100 + 300 - 100 .. 400)
    EXPECT_EQ(tapped, (std::vector<int>{0}));
    const float y0 = list->getInnerContainerPosition().y;

    // A small wobble of a tap still counts as a tap.
    touch(TouchPhase::Began, {300, 350});
    // The move is 3 across and 4 up, a distance of 5, which has to stay below the limit where a
    // press becomes a scroll.
    touch(TouchPhase::Moved, {303, 354});
    touch(TouchPhase::Ended, {303, 354});
    EXPECT_EQ(tapped, (std::vector<int>{0, 0}));
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, y0);

    // Slow drag upwards on the item: the content follows, the item lets go.
    drag({300, 350}, {300, 550}, 40);
    EXPECT_EQ(tapped.size(), 2u);
    // The finger travels 200 in steps of 5. Asking for just 150 leaves room for the distance used
    // up before the list takes over the touch.
    EXPECT_GT(list->getInnerContainerPosition().y, y0 + 150);
    // Two seconds let any remaining motion die out, after which the content must rest inside its
    // range.
    frames(100);
    const float rest = list->getInnerContainerPosition().y;
    EXPECT_GE(rest, list->minInnerPosition().y);
    EXPECT_LE(rest, 0);
}

TEST_F(ListTest, FlickKeepsMovingAndPastTheEndSpringsBack) {
    build(10);
    // A quick flick up: after release the content keeps going.
    drag({300, 200}, {300, 320}, 3);
    // The flick covers 120 in 3 frames, or 40 a frame. The position is read right after the
    // release, so further movement comes from inertia and not from the finger.
    const float atRelease = list->getInnerContainerPosition().y;
    frames(5);
    const float later = list->getInnerContainerPosition().y;
    EXPECT_GT(later, atRelease + 10);
    // Four seconds are enough for inertia to run out; isAutoScrolling() must be false as well, so
    // no spring back is left pending.
    frames(200);
    EXPECT_FALSE(list->isInertiaScrolling());
    EXPECT_FALSE(list->isAutoScrolling());

    // Dragging down past the top end: the content follows with resistance and comes back.
    list->jumpToTop();
    const float top = list->getInnerContainerPosition().y;
    drag({300, 350}, {300, 150}, 40);
    const float pulled = list->getInnerContainerPosition().y;
    EXPECT_LT(pulled, top);
    // The finger goes down 200, but past the end the content follows by less, so it lies strictly
    // between top - 200 and top until it springs back.
    EXPECT_GT(pulled, top - 200);
    frames(60);
    EXPECT_NEAR(list->getInnerContainerPosition().y, top, 0.5);

    // Without bounce the content stops at the end.
    list->setBounceEnabled(false);
    drag({300, 350}, {300, 150}, 40);
    // No frames run after this drag: without bounce the position is held at the end during the
    // moves themselves, not corrected afterwards.
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, top);
}

TEST_F(ListTest, HorizontalListLinesItemsUpLeftToRight) {
    list = ListView::create();
    list->setDirection(ScrollView::Direction::Horizontal);
    list->setContentSize(Size(500, 265));
    // A negative margin makes neighbours overlap by 40: items start every 160, and four of them
    // need 800 - 120 = 680.
    list->setItemsMargin(-40);
    for (int i = 0; i < 4; ++i) list->pushBackCustomItem(ImageButton::create("ui/item.png"));
    scene->addChild(list);
    // One frame does the layout here, in place of forceDoLayout().
    frames(1);
    EXPECT_EQ(list->getInnerContainerSize(), Size(4 * 200 - 3 * 40, 265));
    EXPECT_FLOAT_EQ(list->getItem(0)->getBoundingBox().minX(), 0);
    EXPECT_FLOAT_EQ(list->getItem(1)->getBoundingBox().minX(), 160);
    // Items are centred across the direction of the list, at 265 / 2 = 132.5.
    EXPECT_FLOAT_EQ(list->getItem(3)->getBoundingBox().midY(), 132.5f);
}

TEST_F(ListTest, ClippedItemsOutsideTheViewAreNotDrawnOrTouched) {
    build(10);
    DrawList dl;
    stage().buildDrawList(dl);
    // The list is the one thing in the scene, so the vertices can all be held to its view, world y
    // 100..400. Items crossing an edge must be cut there.
    for (const DrawVertex& v : dl.vertices()) {
        EXPECT_GE(v.y, 100 - 1e-3);
        EXPECT_LE(v.y, 400 + 1e-3);
    }
    // Item 3 lies below the view (world y < 100): a tap there reaches nothing of the list.
    const Rect bb3 = list->getItem(3)->getWorldBoundingBox();
    // Item 3 spans 430 to 330 below the content top, world -30..70. The tap is meaningful just
    // while it is fully below the view, hence the hard stop.
    ASSERT_LT(bb3.maxY(), 100);
    tap({300, bb3.midY()});
    EXPECT_TRUE(tapped.empty());
}

// The quad covers 0..100 both ways with u equal to x / 100. Cutting it to x from 50 leaves half
// the area, and the new edge vertices must keep that ratio or the picture would shift.
TEST(Clip, TrianglesAreCutToTheBoxWithInterpolatedTextureCoordinates) {
    DrawList src, dst;
    DrawVertex q[4] = {{0, 0, 0, 1, 255, 255, 255, 255},
                       {100, 0, 1, 1, 255, 255, 255, 255},
                       {0, 100, 0, 0, 255, 255, 255, 255},
                       {100, 100, 1, 0, 255, 255, 255, 255}};
    src.addQuad(nullptr, BlendMode::Normal, q);
    Layout::clipDrawList(src, Rect(50, 0, 100, 100), dst);
    ASSERT_FALSE(dst.indices().empty());
    float area = 0;
    // Adds up the area of the triangles from the cross product. Taking the absolute value makes
    // the sum independent of winding and of how the cut shape is split.
    for (size_t i = 0; i + 2 < dst.indices().size(); i += 3) {
        const DrawVertex& a = dst.vertices()[dst.indices()[i]];
        const DrawVertex& b = dst.vertices()[dst.indices()[i + 1]];
        const DrawVertex& c = dst.vertices()[dst.indices()[i + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_NEAR(area, 50 * 100, 1e-2);
    for (const DrawVertex& v : dst.vertices()) {
        EXPECT_GE(v.x, 50 - 1e-4);
        EXPECT_NEAR(v.u, v.x / 100, 1e-4);
    }
    // A box that misses the quad must give no triangles at all.
    DrawList none;
    Layout::clipDrawList(src, Rect(200, 200, 10, 10), none);
    EXPECT_TRUE(none.indices().empty());
}

// --- page view -----------------------------------------------------------------------------

class PageTest : public WidgetTest {
  protected:
    // Three pages of 600 x 300 each hold a 200 x 100 button in the middle, which on the current
    // page covers world 300..500 x 250..350. The closing frame lets the pages be laid out before a
    // test reads positions.
    void SetUp() override {
        WidgetTest::SetUp();
        pv = PageView::create();
        pv->setContentSize(Size(600, 300));
        pv->setAnchorPoint(Vec2(0.5f, 0.5f));
        pv->setPosition(400, 300);  // view spans 100..700 x 150..450
        for (int i = 0; i < 3; ++i) {
            auto page = Layout::create();
            page->setContentSize(Size(600, 300));
            auto b = RadioButton::create("ui/item.png");
            b->setPosition(300, 150);
            b->addTouchEventListener([this, i](Ref*, TE t) {
                if (t == TE::Ended) taps.push_back(i);
            });
            page->addChild(b);
            pv->addPage(page);
        }
        pv->addEventListener([this](Ref* s, PageView::EventType) {
            EXPECT_EQ(s, pv.get());
            // Stores the index as read inside the event, so the tests also check that it is
            // already up to date when the turn is reported.
            turns.push_back(pv->getCurrentPageIndex());
        });
        scene->addChild(pv);
        frames(1);
    }
    // Horizontal position of the content: 0 for page 0, -600 for page 1 and -1200 for page 2.
    float x() const { return pv->getInnerContainerPosition().x; }
    RefPtr<PageView> pv;
    std::vector<int> turns, taps;
};

TEST_F(PageTest, IndexesBeyondThePagesAreIgnored) {
    EXPECT_EQ(pv->getPageCount(), 3);
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    // 3 is the first index past the end. The frames after each call would reveal a scroll started
    // by mistake.
    for (int bad : {3, 7, -1}) {
        pv->setCurrentPageIndex(bad);
        pv->scrollToPage(bad);
        pv->scrollToItem(bad);
        frames(30);
        EXPECT_EQ(pv->getCurrentPageIndex(), 0);
        EXPECT_FLOAT_EQ(x(), 0);
    }
    EXPECT_TRUE(turns.empty());
}

TEST_F(PageTest, JumpIsSilentAndScrollReportsTurningWhenItArrives) {
    pv->setCurrentPageIndex(2);
    EXPECT_EQ(pv->getCurrentPageIndex(), 2);
    EXPECT_FLOAT_EQ(x(), -1200);
    frames(30);
    EXPECT_TRUE(turns.empty());

    pv->scrollToPage(1);
    // The index changes as soon as the scroll starts, but the event waits for arrival: nothing
    // after 0.1 s, one turn after 0.5 s.
    EXPECT_EQ(pv->getCurrentPageIndex(), 1);
    frames(5);
    EXPECT_TRUE(turns.empty());
    frames(20);
    EXPECT_EQ(turns, (std::vector<int>{1}));
    EXPECT_FLOAT_EQ(x(), -600);
}

TEST_F(PageTest, SwipeTurnsOnePageAndATapDoesNot) {
    // A tap on the page's button is a tap.
    tap({400, 300});
    frames(30);
    EXPECT_EQ(taps, (std::vector<int>{0}));
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    EXPECT_TRUE(turns.empty());

    // A slow short drag springs back.
    drag({400, 300}, {330, 300}, 30);
    // 70 units over 30 frames is both short, against a page of 600, and slow, so the view returns
    // to page 0 without an event.
    frames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    EXPECT_FLOAT_EQ(x(), 0);
    EXPECT_TRUE(turns.empty());

    // A long drag to the left turns to the next page, one page only.
    drag({650, 300}, {150, 300}, 30);
    frames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 1);
    EXPECT_FLOAT_EQ(x(), -600);
    EXPECT_EQ(turns, (std::vector<int>{1}));
    // The slow drag began on the button, so the unchanged count also shows that dragging is not
    // taken for a tap.
    EXPECT_EQ(taps.size(), 1u);

    // A quick short flick to the right turns back.
    drag({400, 300}, {460, 300}, 2);
    // The flick is 60 units, shorter than the 70 that sprang back earlier, but takes 2 frames
    // instead of 30: here speed turns the page, not distance.
    frames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    EXPECT_EQ(turns, (std::vector<int>{1, 0}));

    // Past the first page nothing turns.
    drag({150, 300}, {650, 300}, 30);
    frames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    EXPECT_FLOAT_EQ(x(), 0);

    // With touch off, swipes do nothing.
    pv->setTouchEnabled(false);
    drag({650, 300}, {150, 300}, 30);
    frames(40);
    // The same long drag turned the page when touch was on.
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
}

TEST_F(PageTest, IndicatorShowsOneNodePerPageAndTheCurrentOne) {
    pv->setIndicatorEnabled(true);
    // The dot must be in the texture cache before its name is given to the indicator. Its width of
    // 20 feeds the spacing below.
    uitest::picture("ui/dot.png", 20, 20);
    pv->setIndicatorIndexNodesTexture("ui/dot.png");
    pv->setIndicatorIndexNodesScale(0.5f);
    pv->setIndicatorSpaceBetweenIndexNodes(15);
    pv->setIndicatorIndexNodesColor(Color3B(128, 128, 128));
    pv->setIndicatorSelectedIndexColor(Color3B(255, 255, 255));
    pv->setIndicatorIndexNodesOpacity(80);
    pv->setIndicatorPosition(Vec2(300, 30));
    PageViewIndicator* ind = pv->getIndicator();
    ASSERT_EQ(ind->getIndexNodeCount(), 3);
    EXPECT_EQ(ind->getPosition(), Vec2(300, 30));
    // Centres 10 * 0.5 + 15 = 25 apart, around the indicator's position.
    EXPECT_FLOAT_EQ(ind->getIndexNode(0)->getPositionX(), -25);
    EXPECT_FLOAT_EQ(ind->getIndexNode(2)->getPositionX(), 25);
    EXPECT_EQ(ind->getIndexNode(1)->getOpacity(), 80);
    EXPECT_EQ(ind->getIndexNode(1)->getColor(), Color3B(128, 128, 128));
    pv->setCurrentPageIndex(2);
    // No frame runs between the jump and this check, so the marker has to move at once with the
    // page index.
    EXPECT_EQ(ind->getSelectedNode()->getPosition(), ind->getIndexNode(2)->getPosition());
    EXPECT_EQ(ind->getSelectedNode()->getColor(), Color3B(255, 255, 255));
}

// --- radial progress -----------------------------------------------------------------------

TEST_F(WidgetTest, RadialProgressSweepsClockwiseFromTwelve) {
    uitest::picture("ui/ring.png", 100, 100);
    auto p = RadialProgress::create(Sprite::create("ui/ring.png"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getContentSize(), Size(100, 100));
    // Shapes are fans in picture coordinates, y upwards: the centre, the middle of the top edge,
    // the corners passed, then the end of the sweep. At 25 percent that is the corner (100, 100)
    // and the end (100, 50); reversed, it is mirrored to the left.
    const struct {
        float percent;
        bool reverse;
        std::vector<Vec2> shape;
    } cases[] = {
        {0, false, {}},
        {25, false, {{50, 50}, {50, 100}, {100, 100}, {100, 50}}},
        {25, true, {{50, 50}, {50, 100}, {0, 100}, {0, 50}}},
        {50, false, {{50, 50}, {50, 100}, {100, 100}, {100, 0}, {50, 0}}},
        {100, false, {{50, 50}, {50, 100}, {100, 100}, {100, 0}, {0, 0}, {0, 100}, {50, 100}}},
    };
    for (const auto& c : cases) {
        p->setReverseDirection(c.reverse);
        p->setPercentage(c.percent);
        const auto s = p->shape();
        ASSERT_EQ(s.size(), c.shape.size()) << c.percent;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_NEAR(s[i].x, c.shape[i].x, 1e-3) << c.percent << " point " << i;
            EXPECT_NEAR(s[i].y, c.shape[i].y, 1e-3) << c.percent << " point " << i;
        }
        DrawList dl;
        p->draw(dl, AffineTransform::identity());
        // A fan of n points gives n - 2 triangles, so 4 points make 6 indices and 7 points make
        // 15. The empty shape is handled apart because the unsigned n - 2 would wrap around.
        EXPECT_EQ(dl.indices().size(), s.empty() ? 0 : (s.size() - 2) * 3);
    }
    // Values above the range are clamped to 100, and a null sprite gives no widget.
    p->setPercentage(140);
    EXPECT_FLOAT_EQ(p->getPercentage(), 100);
    EXPECT_FALSE(RadialProgress::create(nullptr));
}

TEST_F(WidgetTest, ProgressActionRunsThePercentage) {
    uitest::picture("ui/ring.png", 100, 100);
    auto p = RadialProgress::create(Sprite::create("ui/ring.png"));
    scene->addChild(p);
    p->setPercentage(20);
    p->runAction(uiact::progressTo(1.0f, 60));
    frames(25);
    // progressTo starts from the current 20, so half of its 1.0 s gives 20 + 40 / 2 = 40. The
    // tolerance of 1 is a little more than one frame's step of 0.8.
    EXPECT_NEAR(p->getPercentage(), 40, 1.0);
    frames(30);
    EXPECT_FLOAT_EQ(p->getPercentage(), 60);
    // This action brings its own start value, 100, so the 60 left by the previous one does not
    // matter.
    p->runAction(uiact::progressFromTo(0.2f, 100, 0));
    frames(20);
    EXPECT_FLOAT_EQ(p->getPercentage(), 0);
}

}  // namespace
