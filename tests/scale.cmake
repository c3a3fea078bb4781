# The service at a few thousand targets: every target polled and stored in
# its ring, the rings packed in a few slab mappings.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scale_xproc_test.cpp)
add_dependencies(xproc_tests KeltraneService)
target_link_libraries(xproc_tests PRIVATE ktsnmpd_fixture)
