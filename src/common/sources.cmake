list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/apppaths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apppaths.h
    ${CMAKE_CURRENT_LIST_DIR}/commandline.h
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/failure.h
)
