# The warnings every target of ours is compiled with (gcc and clang, the browser build's
# emscripten clang too); AP_WERROR makes them errors. Third-party headers come in through
# -isystem (imported targets, /usr/include), so only our own code is held to these.
set(AP_WARNING_FLAGS
    -Wall -Wextra -Wno-unused-parameter
    -Wshadow                # a local or parameter hiding another name
    -Wnon-virtual-dtor      # a class with virtual functions and a non-virtual destructor
    -Woverloaded-virtual    # a derived function hiding a base class's virtual overload
    -Wsuggest-override      # an overrider without `override`
    -Wimplicit-fallthrough  # a case falling into the next without [[fallthrough]]
    -Wnull-dereference)     # a path the optimiser sees dereferencing null

function(ap_target_warnings target)
  target_compile_options(${target} PRIVATE ${AP_WARNING_FLAGS})
  if(AP_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
