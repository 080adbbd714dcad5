list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/takeoffrec.h
    ${CMAKE_CURRENT_LIST_DIR}/takeoffrec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/takeoffenv.h
)
