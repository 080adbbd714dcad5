list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/commands.h
    ${CMAKE_CURRENT_LIST_DIR}/runcommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/makedemocommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/querycommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/benchcommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectlookup.h
    ${CMAKE_CURRENT_LIST_DIR}/projectlookup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportcommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/listcommands.cpp
)
