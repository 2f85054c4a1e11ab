#include "engine/files/WebStorage.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page owns the copy (web/shell.js): it coalesces requests while one is in flight.
EM_JS(void, apWebStorageChanged, (), {
    if (Module.apSyncStorage) Module.apSyncStorage();
});
#endif

namespace engine {

void webStorageChanged() {
#ifdef __EMSCRIPTEN__
    apWebStorageChanged();
#endif
}

}  // namespace engine
