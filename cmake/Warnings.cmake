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

# clang: Debian's RapidJSON 1.1 declares its member iterators' == in a way C++20 calls
# ambiguous (our comparisons of them are fine; the fix is upstream's, in later releases).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND AP_WARNING_FLAGS -Wno-ambiguous-reversed-operator)
endif()

function(ap_target_warnings target)
  target_compile_options(${target} PRIVATE ${AP_WARNING_FLAGS})
  if(AP_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
