include(${SOURCE_DIR}/cmake/settings_check.cmake)
set(ADDRESS "${VALUE}")
kestrova_check_address(ADDRESS)
