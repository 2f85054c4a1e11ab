#include "core/GameManager.h"

#include <new>

#include "engine/base/Log.h"

GameManager* GameManager::_instance = nullptr;

GameManager* GameManager::getInstance() {
    // The singleton lives for the whole process and is never deleted.
    if (!_instance) _instance = new (std::nothrow) GameManager();
    return _instance;
}

void GameManager::initFirebase() {
    engine::log("initFirebase");
    _ads.start();
    _analytics.start();
}
