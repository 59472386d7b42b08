# The screen tests drive the settings tabs against the fake server and the
# development server.
target_link_libraries(settings_tests PRIVATE kestrova_devserver)
