list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/aboutsummary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/colors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpdocuments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/productinfo.cpp
)
list(APPEND GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/appresources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogs/aboutfrm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogs/preferencesfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/dialogs/preferencesfrm.ui
    ${CMAKE_CURRENT_LIST_DIR}/gradienttoolbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inboxlistview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainfrmbuildui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainfrmservices.h
    ${CMAKE_CURRENT_LIST_DIR}/outbridgemainfrm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/singleinstance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources/outbridge.qrc
)
