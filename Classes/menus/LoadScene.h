#pragma once
// The first scene: a white backdrop, the loading picture and a radial progress ring, the
// preloads of sheets, textures and sounds spread over five ticks 0.033 s apart, then a 1 s exit
// and a 0.4 s fade to the home scene.
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/PictureNeeds.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace engine {
class RadialProgress;
}

class LoadScene : public engine::Scene {
  public:
    // A plain scene holding one LoadScene.
    static engine::RefPtr<engine::Scene> createScene();
    AP_CREATE_FUNC(LoadScene);
    // What its first frame draws and what the texture cache prepares around it (declared
    // beside the scene in its source; read when the scene is made and when the stage changes
    // scenes). builtPictures: the fixed pictures its build loads (first frame and hidden),
    // which the scenes leading here decode ahead.
    static engine::PictureNeeds pictureNeeds();
    static std::vector<std::string> builtPictures();

    bool init() override;
    // The scheduled tick: one batch of preloads per call, chosen by _loadStep.
    void loadNext(float dt);

    std::string typeName() const override { return "LoadScene"; }
    // Ticks handled so far.
    int loadStep() const { return _loadStep; }

    // Scale of the loading picture's density: max(dpi / 320, 0.6), x 1.2 on screens wider than
    // 640 points while below 1, at least 1.2 on screens wider than 1500 points.
    static float densityFactor(int dpi, float visibleWidth);

    // Seconds between ticks.
    static constexpr float kTickInterval = 0.033f;

    // The sheets the ticks add to the frame cache, in order: the tick, the frame list and its
    // texture (none for a picture asked for as a frame list). A host whose files arrive after
    // the start adds those that were missing once their files are in.
    struct SheetPreload {
        int tick;
        const char* plist;
        const char* texture;
    };
    static const std::vector<SheetPreload>& sheetPreloads();

  private:
    // Children of this scene (owned by it).
    engine::Sprite* _background = nullptr;
    engine::RadialProgress* _progressRing = nullptr;
    engine::Sprite* _loadingImage = nullptr;
    int _loadStep = 0;
    std::vector<std::string> _animalNames;
};
