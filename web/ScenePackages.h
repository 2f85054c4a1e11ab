#pragma once
// The page's asset packages as the game meets them (web/shell.js fetches them): a scene change
// into a scene whose packages are not all in yet goes through a stand-in scene that shows the
// loading picture until they are, so a tap waits only for what the chosen scene draws from;
// the loading scene's sheets whose files came later are added when they arrive; the language
// being played has its fonts and spoken names fetched in the background.
namespace web {

// Wraps every route of the installed scene navigator (after the application is made).
void installPackageWaits();
// Once a frame.
void packagesFrame();

}  // namespace web
