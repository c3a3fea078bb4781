# The service's web model fed by a real polling app's alarm notifications,
# and its start and mode plans received by a real aquirer app.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/service_model_xproc_test.cpp)
add_dependencies(xproc_tests ktpollapp)
target_link_libraries(xproc_tests PRIVATE ktservice)
