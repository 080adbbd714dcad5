list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/numberformat.h
    ${CMAKE_CURRENT_LIST_DIR}/numberformat.cpp
)
list(APPEND GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/enumbereditcontrol.h
    ${CMAKE_CURRENT_LIST_DIR}/customnumberedit.h
    ${CMAKE_CURRENT_LIST_DIR}/customnumberedit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/numberedit.h
    ${CMAKE_CURRENT_LIST_DIR}/snumberedit.h
    ${CMAKE_CURRENT_LIST_DIR}/snumberedit.cpp
)
list(APPEND GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/splashpanel.h
    ${CMAKE_CURRENT_LIST_DIR}/splashpanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogmanners.h
    ${CMAKE_CURRENT_LIST_DIR}/dialogmanners.cpp
)
