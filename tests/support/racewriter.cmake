# The protocol writer of the tests and benchmarks (included by both, defined once).
include_guard(GLOBAL)
add_library(racewriter STATIC ${CMAKE_CURRENT_LIST_DIR}/racewriter.cpp)
target_include_directories(racewriter PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(racewriter PUBLIC racefiles)
