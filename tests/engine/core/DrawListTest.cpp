// Batches of the draw list: geometry joins an earlier batch of its texture and blend only when
// nothing drawn after that batch overlaps it, so the frame's pixels keep their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/DrawList.h"
#include "engine/scene/Texture.h"

using namespace engine;

namespace {

// One square to draw. The defaulted blend lets most cases give only a texture and a position.
struct Quad {
    char texture;  // 'a', 'b' or 'c'
    float x, y;    // bottom-left corner of a 10 x 10 square
    BlendMode blend = BlendMode::Normal;
};

// Adds the square with its corners in the order bottom left, bottom right, top left, top right.
// The second texture coordinate is 1 at the bottom, and the colour is opaque white.
void add(DrawList& list, const Quad& q, Texture* const (&tex)[3]) {
    DrawVertex c[4] = {{q.x, q.y, 0, 1, 255, 255, 255, 255},
                       {q.x + 10, q.y, 1, 1, 255, 255, 255, 255},
                       {q.x, q.y + 10, 0, 0, 255, 255, 255, 255},
                       {q.x + 10, q.y + 10, 1, 0, 255, 255, 255, 255}};
    // The letter is turned into an array index, so only 'a' to 'c' are valid.
    list.addQuad(tex[q.texture - 'a'], q.blend, c);
}

// Each batch as its texture letter and the x of its quads, in draw order.
std::vector<std::string> batchesOf(const DrawList& list, Texture* const (&tex)[3]) {
    std::vector<std::string> out;
    for (const DrawBatch& b : list.batches()) {
        std::string s;
        s.push_back(char('a' + (b.texture == tex[0] ? 0 : b.texture == tex[1] ? 1 : 2)));
        // A quad takes six indices. The first of them leads to a left corner, whose x is the one
        // the case gave, so a batch of quads at 0 and 200 reads "a 0 200".
        for (uint32_t k = 0; k < b.indexCount; k += 6) {
            s.push_back(' ');
            s.append(std::to_string(int(list.vertices()[list.indices()[b.firstIndex + k]].x)));
        }
        out.push_back(s);
    }
    return out;
}

TEST(DrawList, GeometryJoinsAnEarlierBatchOnlyPastWhatItDoesNotOverlap) {
    std::vector<uint8_t> px(4, 255);
    RefPtr<Texture> a = Texture::createFromPixels(1, 1, px, "a");
    RefPtr<Texture> b = Texture::createFromPixels(1, 1, px, "b");
    RefPtr<Texture> c = Texture::createFromPixels(1, 1, px, "c");
    // Plain pointers; the three references above keep the textures alive while the lists use them.
    Texture* const tex[3] = {a.get(), b.get(), c.get()};
    const BlendMode add_ = BlendMode::Additive;
    struct Case {
        const char* what;
        std::vector<Quad> quads;
        // The batches expected with joining on and with joining off. Without joining, each quad of
        // these cases is a batch of its own.
        std::vector<std::string> joined, strict;
    };
    // In the case stopped by a joined quad, c at 300 goes into the earlier c batch. The last a
    // overlaps that quad, so it must not move in front of it, although it is clear of c at 50 and
    // of b.
    const Case cases[] = {
        {"apart: the second a joins the first",
         {{'a', 0, 0}, {'b', 100, 0}, {'a', 200, 0}},
         {"a 0 200", "b 100"},
         {"a 0", "b 100", "a 200"}},
        {"the b in between overlaps it: it stays after the b",
         {{'a', 0, 0}, {'b', 5, 5}, {'a', 8, 8}},
         {"a 0", "b 5", "a 8"},
         {"a 0", "b 5", "a 8"}},
        {"touching counts as overlapping",
         {{'a', 0, 0}, {'b', 10, 0}, {'a', 20, 0}},
         {"a 0", "b 10", "a 20"},
         {"a 0", "b 10", "a 20"}},
        {"past two batches",
         {{'a', 0, 0}, {'b', 100, 0}, {'c', 200, 0}, {'a', 300, 0}},
         {"a 0 300", "b 100", "c 200"},
         {"a 0", "b 100", "c 200", "a 300"}},
        {"stopped by what joined a batch in between",
         {{'a', 0, 0}, {'c', 50, 50}, {'b', 100, 0}, {'c', 300, 0}, {'a', 300, 5}},
         {"a 0", "c 50 300", "b 100", "a 300"},
         {"a 0", "c 50", "b 100", "c 300", "a 300"}},
        {"alternating pairs fold into two batches",
         {{'a', 0, 0}, {'b', 0, 100}, {'a', 20, 0}, {'b', 20, 100}, {'a', 40, 0}, {'b', 40, 100}},
         {"a 0 20 40", "b 0 20 40"},
         {"a 0", "b 0", "a 20", "b 20", "a 40", "b 40"}},
        {"another blend mode is another batch",
         {{'a', 0, 0}, {'b', 100, 0}, {'a', 200, 0, add_}},
         {"a 0", "b 100", "a 200"},
         {"a 0", "b 100", "a 200"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (bool join : {true, false}) {
            DrawList list;
            // Set before the first quad, so that the whole list is built under one rule.
            list.setJoinEarlierBatches(join);
            for (const Quad& q : k.quads) add(list, q, tex);
            EXPECT_EQ(batchesOf(list, tex), join ? k.joined : k.strict);
            EXPECT_EQ(list.quadCount(), k.quads.size());
            // Every quad keeps its own four vertices.
            for (size_t i = 0; i < list.indices().size(); i += 6)
                EXPECT_EQ(list.indices()[i + 3], list.indices()[i + 2]);
        }
    }
}

}  // namespace
