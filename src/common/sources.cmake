list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/codepage.h
    ${CMAKE_CURRENT_LIST_DIR}/codepage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commandline.h
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/failure.h
    ${CMAKE_CURRENT_LIST_DIR}/folderpath.h
    ${CMAKE_CURRENT_LIST_DIR}/folderpath.cpp
)
