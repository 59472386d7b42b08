# The application's layers and features, each a library of its own folder
# under app/, all linked into the one application library (data/app.so).
#
#   kestrova_layer(<name> USES <layers> LINKS <libraries>)
#       a lower layer (platform, core, kit, shell, account); what it USES
#       comes with everything those use in turn.
#   kestrova_feature(<name> USES <layers and features> PUBLIC <headers>)
#       a feature in app/<name>/, called from app/<name>/CMakeLists.txt.
#       USES lists the layers and the features it uses; a feature reaches
#       another only through the headers that one lists as PUBLIC (paths
#       relative to its folder, e.g. "item_picker.h"). Sources are globbed.
#   kestrova_finish_layers(<application target>)
#       after every folder: links every library into the application and
#       sets up the include checks that run before each library compiles.
#
# The check fails the build when a file includes a header of a folder its
# library does not use, another feature's header that is not public, or
# (in core) a widget header. Beside it, the label check (check_labels.cmake)
# fails it when a library other than the kit makes a QLabel of its own
# instead of a kit::PlainLabel, and the painted text check
# (check_painted_text.cmake) when it paints a text with a painter's own
# drawText instead of kit::drawText.

set(KESTROVA_LAYER_NAMES platform core kit shell account CACHE INTERNAL "")
set(KESTROVA_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake CACHE INTERNAL "")
set(KESTROVA_LABEL_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_labels.cmake CACHE INTERNAL "")
set(KESTROVA_TEXT_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_painted_text.cmake CACHE INTERNAL "")
set(KESTROVA_SCAN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scan_library.cmake CACHE INTERNAL "")

function(_kestrova_library name kind)
  cmake_parse_arguments(ARG "" "" "USES;PUBLIC;LINKS;PRIVATE_LINKS" ${ARGN})
  set(dir ${KESTROVA_APP_SOURCE_DIR}/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  if(NOT sources)
    message(FATAL_ERROR "app/${name} has no sources")
  endif()
  set(target kestrova_${name})
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PUBLIC
    ${KESTROVA_APP_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/host
    ${CMAKE_BINARY_DIR}/generated)
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  if(ARG_PRIVATE_LINKS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LINKS})
  endif()
  add_dependencies(${target} kestrova_assets)
  # New files brought in by the glob must go through moc too.
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)

  set_property(GLOBAL APPEND PROPERTY KESTROVA_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY KESTROVA_KIND_${name} ${kind})
  set_property(GLOBAL PROPERTY KESTROVA_USES_${name} ${ARG_USES})
  set_property(GLOBAL PROPERTY KESTROVA_PUBLIC_${name} ${ARG_PUBLIC})
  set_property(GLOBAL PROPERTY KESTROVA_SOURCES_${name} ${sources})
  set_property(GLOBAL PROPERTY KESTROVA_BINDIR_${name} ${CMAKE_CURRENT_BINARY_DIR})
  foreach(header IN LISTS ARG_PUBLIC)
    if(NOT EXISTS ${dir}/${header})
      message(FATAL_ERROR "${name}: the public header ${header} is not in app/${name}")
    endif()
  endforeach()
endfunction()

function(kestrova_layer name)
  cmake_parse_arguments(ARG "" "" "USES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT name IN_LIST KESTROVA_LAYER_NAMES)
    message(FATAL_ERROR "kestrova_layer: ${name} is not a layer (${KESTROVA_LAYER_NAMES})")
  endif()
  set(links ${ARG_LINKS})
  foreach(used IN LISTS ARG_USES)
    list(APPEND links kestrova_${used})
  endforeach()
  _kestrova_library(${name} layer USES ${ARG_USES} LINKS ${links} PRIVATE_LINKS ${ARG_PRIVATE_LINKS})
endfunction()

function(kestrova_feature name)
  cmake_parse_arguments(ARG "" "" "USES;PUBLIC" ${ARGN})
  if(name IN_LIST KESTROVA_LAYER_NAMES)
    message(FATAL_ERROR "kestrova_feature: ${name} is a layer")
  endif()
  if(NOT EXISTS ${KESTROVA_APP_SOURCE_DIR}/${name}/feature.h)
    message(FATAL_ERROR "${name}: app/${name}/feature.h (namespace ${name} { void registerFeature(); }) is missing")
  endif()
  # A feature sees the layers it names with what they use; other features
  # are linked once every folder is known (kestrova_finish_layers).
  set(links)
  foreach(used IN LISTS ARG_USES)
    if(used IN_LIST KESTROVA_LAYER_NAMES)
      list(APPEND links kestrova_${used})
    endif()
  endforeach()
  _kestrova_library(${name} feature USES ${ARG_USES} PUBLIC ${ARG_PUBLIC} LINKS ${links})
endfunction()

# Every layer a library may include: what it USES, and for a layer used,
# everything that one uses in turn. Features are not followed.
function(_kestrova_reach name out)
  set(seen)
  get_property(todo GLOBAL PROPERTY KESTROVA_USES_${name})
  while(todo)
    list(POP_FRONT todo next)
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${next})
    if(next IN_LIST KESTROVA_LAYER_NAMES)
      get_property(more GLOBAL PROPERTY KESTROVA_USES_${next})
      list(APPEND todo ${more})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration on a feature used that is not there or on a cycle.
function(_kestrova_check_graph)
  get_property(libraries GLOBAL PROPERTY KESTROVA_LIBRARIES)
  foreach(name IN LISTS libraries)
    get_property(uses GLOBAL PROPERTY KESTROVA_USES_${name})
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST libraries)
        message(FATAL_ERROR "${name} USES ${used}, which is not in the application (${libraries})")
      endif()
      if(used STREQUAL name)
        message(FATAL_ERROR "${name} USES itself")
      endif()
    endforeach()
  endforeach()
  # Depth-first search over USES for a cycle.
  foreach(start IN LISTS libraries)
    set(stack ${start})
    set(paths ${start})
    set(visited)
    while(stack)
      list(POP_BACK stack node)
      list(POP_BACK paths path)
      get_property(uses GLOBAL PROPERTY KESTROVA_USES_${node})
      foreach(used IN LISTS uses)
        if(used STREQUAL start)
          message(FATAL_ERROR "USES cycle: ${path}>${used}")
        endif()
        if(NOT used IN_LIST visited)
          list(APPEND visited ${used})
          list(APPEND stack ${used})
          list(APPEND paths "${path}>${used}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

function(kestrova_finish_layers app_target)
  _kestrova_check_graph()
  get_property(libraries GLOBAL PROPERTY KESTROVA_LIBRARIES)

  # The headers of the widget toolkit, which core may not include.
  get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  set(widget_headers)
  foreach(d IN LISTS widget_dirs)
    if(d MATCHES "/QtWidgets$" AND IS_DIRECTORY ${d})
      file(GLOB names RELATIVE ${d} ${d}/*)
      list(APPEND widget_headers ${names})
    endif()
  endforeach()
  if(NOT widget_headers)
    message(FATAL_ERROR "The widget toolkit's headers were not found in ${widget_dirs}")
  endif()
  list(APPEND widget_headers QtWidgets)
  set(widget_list ${CMAKE_BINARY_DIR}/layers/widget_headers.txt)
  string(REPLACE ";" "\n" widget_text "${widget_headers}")
  file(CONFIGURE OUTPUT ${widget_list} CONTENT "${widget_text}\n")

  foreach(name IN LISTS libraries)
    set(target kestrova_${name})
    get_property(kind GLOBAL PROPERTY KESTROVA_KIND_${name})
    get_property(uses GLOBAL PROPERTY KESTROVA_USES_${name})
    get_property(sources GLOBAL PROPERTY KESTROVA_SOURCES_${name})
    get_property(bindir GLOBAL PROPERTY KESTROVA_BINDIR_${name})
    _kestrova_reach(${name} reach)

    # Features link the features they use (their objects come into the
    # application once, through the application's own link below).
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST KESTROVA_LAYER_NAMES)
        target_link_libraries(${target} PUBLIC kestrova_${used})
      endif()
    endforeach()
    target_link_libraries(${app_target} PRIVATE ${target})

    # The rules of this library for the check: one "key value" per line.
    set(rules "name ${name}\nkind ${kind}\n")
    foreach(r IN LISTS reach)
      if(r IN_LIST KESTROVA_LAYER_NAMES)
        string(APPEND rules "layer ${r}\n")
      else()
        get_property(public GLOBAL PROPERTY KESTROVA_PUBLIC_${r})
        string(APPEND rules "feature ${r}\n")
        foreach(h IN LISTS public)
          string(APPEND rules "public ${r}/${h}\n")
        endforeach()
      endif()
    endforeach()
    foreach(other IN LISTS libraries)
      string(APPEND rules "folder ${other}\n")
    endforeach()
    string(APPEND rules "folder root\n")
    if(name STREQUAL "core" OR name STREQUAL "platform")
      # The file dialogs are widgets: the kit provides them, the entry hands
      # them to the platform registrations.
      string(APPEND rules "nowidgets all\n")
    endif()
    foreach(s IN LISTS sources)
      if(s MATCHES "\\.(cpp|h)$")
        string(APPEND rules "source ${s}\n")
      endif()
    endforeach()
    set(rules_file ${CMAKE_BINARY_DIR}/layers/${name}.rules)
    file(CONFIGURE OUTPUT ${rules_file} CONTENT "${rules}")

    set(stamp ${bindir}/${target}_includes.ok)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DAPP_DIR=${KESTROVA_APP_SOURCE_DIR} -DSTAMP=${stamp}
              -P ${KESTROVA_LABEL_CHECK_SCRIPT}
      COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DAPP_DIR=${KESTROVA_APP_SOURCE_DIR} -DSTAMP=${stamp}
              -P ${KESTROVA_TEXT_CHECK_SCRIPT}
      COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DWIDGETS=${widget_list}
              -DAPP_DIR=${KESTROVA_APP_SOURCE_DIR} -DSTAMP=${stamp} -P ${KESTROVA_CHECK_SCRIPT}
      DEPENDS ${sources} ${rules_file} ${widget_list} ${KESTROVA_CHECK_SCRIPT} ${KESTROVA_LABEL_CHECK_SCRIPT}
              ${KESTROVA_TEXT_CHECK_SCRIPT} ${KESTROVA_SCAN_SCRIPT}
      COMMENT "Checking the includes, labels and painted texts of app/${name}"
      VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
  endforeach()

  # The application's own sources (app/root) make no label and paint no text
  # of their own either.
  get_target_property(root_sources ${app_target} SOURCES)
  set(rules "name root\n")
  foreach(s IN LISTS root_sources)
    if(s MATCHES "\\.(cpp|h)$")
      get_filename_component(s ${s} ABSOLUTE BASE_DIR ${KESTROVA_APP_SOURCE_DIR})
      string(APPEND rules "source ${s}\n")
    endif()
  endforeach()
  set(rules_file ${CMAKE_BINARY_DIR}/layers/root.rules)
  file(CONFIGURE OUTPUT ${rules_file} CONTENT "${rules}")
  set(stamp ${CMAKE_BINARY_DIR}/layers/root_labels.ok)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DAPP_DIR=${KESTROVA_APP_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${KESTROVA_LABEL_CHECK_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DAPP_DIR=${KESTROVA_APP_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${KESTROVA_TEXT_CHECK_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${root_sources} ${rules_file} ${KESTROVA_LABEL_CHECK_SCRIPT} ${KESTROVA_TEXT_CHECK_SCRIPT}
            ${KESTROVA_SCAN_SCRIPT}
    COMMENT "Checking the labels and painted texts of app/root"
    VERBATIM)
  add_custom_target(${app_target}_labels DEPENDS ${stamp})
  add_dependencies(${app_target} ${app_target}_labels)
endfunction()
