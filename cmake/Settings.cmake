# Turns config/settings.json into generated/BuildSettings.h (string constants in ap::settings).
string(JSON _n LENGTH "${AP_SETTINGS_JSON}")
math(EXPR _last "${_n} - 1")
set(_body "")
foreach(i RANGE ${_last})
  string(JSON _key MEMBER "${AP_SETTINGS_JSON}" ${i})
  if(_key MATCHES "^_")
    continue()
  endif()
  string(JSON _type TYPE "${AP_SETTINGS_JSON}" ${_key})
  if(_type STREQUAL "STRING")
    string(JSON _v GET "${AP_SETTINGS_JSON}" ${_key})
    string(APPEND _body "inline constexpr const char* ${_key} = \"${_v}\";\n")
  elseif(_type STREQUAL "ARRAY")
    string(JSON _len LENGTH "${AP_SETTINGS_JSON}" ${_key})
    set(_items "")
    if(_len GREATER 0)
      math(EXPR _l "${_len} - 1")
      foreach(j RANGE ${_l})
        string(JSON _v GET "${AP_SETTINGS_JSON}" ${_key} ${j})
        string(APPEND _items "\"${_v}\", ")
      endforeach()
    endif()
    string(APPEND _body "inline constexpr const char* ${_key}[] = {${_items}nullptr};\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/BuildSettings.h CONTENT
"#pragma once
// Generated from config/settings.json; do not edit.
namespace ap::settings {
${_body}}  // namespace ap::settings
")
