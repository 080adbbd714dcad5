list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/paradoxtypes.h
    ${CMAKE_CURRENT_LIST_DIR}/paradoxtypes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paradoxtable.h
    ${CMAKE_CURRENT_LIST_DIR}/paradoxtable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paradoxformat.h
    ${CMAKE_CURRENT_LIST_DIR}/tablewriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vcldatetime.h
    ${CMAKE_CURRENT_LIST_DIR}/vcldatetime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fieldpatcher.h
    ${CMAKE_CURRENT_LIST_DIR}/fieldpatcher.cpp
)
