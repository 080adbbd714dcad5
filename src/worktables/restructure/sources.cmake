list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/restructure.h
    ${CMAKE_CURRENT_LIST_DIR}/restructure.cpp
)
