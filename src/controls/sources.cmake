list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/numberformat.h
    ${CMAKE_CURRENT_LIST_DIR}/numberformat.cpp
)
