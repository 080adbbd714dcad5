list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/failure.h
    ${CMAKE_CURRENT_LIST_DIR}/writefully.h
)
