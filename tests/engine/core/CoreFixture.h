#pragma once
// A clean stage with a running scene for every test, and log capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "tests/support/LogCapture.h"

namespace coretest {

using LogLines = testsupport::LogCapture;

class StageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Stage::instance().reset();
        scene = engine::Scene::create();
        engine::Stage::instance().runWithScene(scene);
    }
    void TearDown() override {
        scene = nullptr;
        engine::Stage::instance().reset();
    }
    engine::Stage& stage() { return engine::Stage::instance(); }
    // Steps whole frames of 0.02 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) stage().mainLoop(0.02f);
    }
    engine::RefPtr<engine::Scene> scene;
};

}  // namespace coretest
