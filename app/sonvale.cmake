# The radio application's executable. Included by app/CMakeLists.txt after app_core is defined.
add_executable(sonvale ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(sonvale PRIVATE app_core)
# The bundle the application reads when --bundle is not given: the built copy beside it.
add_dependencies(sonvale sonvale_bundle)
# Adapter libraries from the adapters folder resolve the SDK from the executable.
sonvale_loads_adapters(sonvale)
