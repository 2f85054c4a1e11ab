// Runtime helpers that SDL's Emscripten audio code calls from its inline JS; naming them as
// dependencies of a function the program calls makes the linker keep them.
mergeInto(LibraryManager.library, {
  ap_web_keep_runtime__deps: ['$autoResumeAudioContext', '$dynCall'],
  ap_web_keep_runtime: function () {},
});
