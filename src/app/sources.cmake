list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/colors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productinfo.cpp
)
list(APPEND GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/guiinit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/singleinstance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources/outbridge.qrc
)
