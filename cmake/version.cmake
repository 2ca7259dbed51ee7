# The version is set once, by project(VERSION) in the top-level CMakeLists.txt; programs include
# the generated "pelorand_version.h" through the pelorand_version target.
configure_file(${CMAKE_CURRENT_LIST_DIR}/pelorand_version.h.in
               ${PROJECT_BINARY_DIR}/generated/pelorand_version.h @ONLY)
add_library(pelorand_version INTERFACE)
target_include_directories(pelorand_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
