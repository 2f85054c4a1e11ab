#pragma once
// A clean stage with a running scene for every test, and log capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

namespace coretest {

class LogLines {
  public:
    LogLines() {
        engine::setLogToStderr(false);
        id_ = engine::addLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogLines() {
        engine::removeLogSink(id_);
        engine::setLogToStderr(true);
    }
    bool contains(const std::string& part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

  private:
    int id_;
};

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
