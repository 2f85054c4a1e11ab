#pragma once
// The browser build keeps the writable folder in memory and copies it to IndexedDB: every
// completed atomic write asks the page to copy the folder over (one IndexedDB transaction, so a
// closed tab leaves the old or the new store). Elsewhere this does nothing.
namespace engine {

void webStorageChanged();

}  // namespace engine
