list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/commandline.h
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/failure.h
    ${CMAKE_CURRENT_LIST_DIR}/nolink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nolink.h
)
