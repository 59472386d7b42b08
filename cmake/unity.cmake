# Batched compilation (KESTROVA_UNITY_BUILD): the sources below are compiled
# alone. Each one declares file-local helpers (or opens a namespace with
# `using namespace`) under names that another source of the same library also
# declares, so the two cannot share one translation unit. Renaming the
# helpers apart takes a file off this list.
set(KESTROVA_UNITY_ALONE
)

if(KESTROVA_UNITY_BUILD)
  # Source properties belong to the folder that made the target: set them in
  # every folder that makes one.
  set(_kestrova_unity_dirs ${PROJECT_SOURCE_DIR})
  set(_kestrova_unity_todo ${PROJECT_SOURCE_DIR})
  while(_kestrova_unity_todo)
    list(POP_FRONT _kestrova_unity_todo _dir)
    get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _kestrova_unity_dirs ${_subdirs})
    list(APPEND _kestrova_unity_todo ${_subdirs})
  endwhile()
  set(_kestrova_unity_files)
  foreach(_file IN LISTS KESTROVA_UNITY_ALONE)
    list(APPEND _kestrova_unity_files ${PROJECT_SOURCE_DIR}/${_file})
  endforeach()
  if(_kestrova_unity_files)
    set_source_files_properties(${_kestrova_unity_files}
      DIRECTORY ${_kestrova_unity_dirs}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endif()
