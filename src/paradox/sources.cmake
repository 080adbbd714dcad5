list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/paradoxtypes.h
    ${CMAKE_CURRENT_LIST_DIR}/paradoxtable.h
)
