list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/phaselist.h
    ${CMAKE_CURRENT_LIST_DIR}/phaselist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/phasegridmodel.h
    ${CMAKE_CURRENT_LIST_DIR}/phasegridmodel.cpp
)
list(APPEND GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/phaseviews.h
    ${CMAKE_CURRENT_LIST_DIR}/phaseviews.cpp
)
