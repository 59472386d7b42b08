# A release build accepts only https addresses; a development build may also
# use plain http, but only on the loopback address 127.0.0.1.
function(kestrova_check_address var)
  set(value "${${var}}")
  if(value MATCHES "^https://")
    return()
  endif()
  if(KESTROVA_RELEASE)
    message(FATAL_ERROR "${var} must be an https address in a release build (got ${value})")
  endif()
  if(NOT value MATCHES "^http://127\\.0\\.0\\.1(:[0-9]+)?(/|$)")
    message(FATAL_ERROR "${var} must be https, or http on 127.0.0.1 in a development build (got ${value})")
  endif()
endfunction()
