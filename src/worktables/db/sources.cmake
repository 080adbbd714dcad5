list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/batchmove.h
    ${CMAKE_CURRENT_LIST_DIR}/batchmove.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dataset.h
    ${CMAKE_CURRENT_LIST_DIR}/dataset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbisamtable.h ${CMAKE_CURRENT_LIST_DIR}/dbisamtable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dberror.h
    ${CMAKE_CURRENT_LIST_DIR}/engine.h
    ${CMAKE_CURRENT_LIST_DIR}/engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/field.h
    ${CMAKE_CURRENT_LIST_DIR}/field.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fielddefs.h
    ${CMAKE_CURRENT_LIST_DIR}/fielddefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/localsql.h
    ${CMAKE_CURRENT_LIST_DIR}/localsql.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paradoxsource.h
    ${CMAKE_CURRENT_LIST_DIR}/paradoxsource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query.h
    ${CMAKE_CURRENT_LIST_DIR}/query.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reflinks.h
    ${CMAKE_CURRENT_LIST_DIR}/reflinks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session.h
    ${CMAKE_CURRENT_LIST_DIR}/session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sqlite.h
    ${CMAKE_CURRENT_LIST_DIR}/sqlite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table.h
    ${CMAKE_CURRENT_LIST_DIR}/table.cpp
)
