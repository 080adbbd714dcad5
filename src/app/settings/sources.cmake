list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/apprec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inifile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preferences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowplaces.cpp
)
