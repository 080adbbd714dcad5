list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ansitext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/countinstances.cpp
    ${CMAKE_CURRENT_LIST_DIR}/diagnosticlog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filedeletion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rundocument.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safename.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusthrottle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/privateworkfolder.cpp
)
