list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xmlelement.h
    ${CMAKE_CURRENT_LIST_DIR}/xmlelement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xmldocument.h
    ${CMAKE_CURRENT_LIST_DIR}/xmldocument.cpp
    ${CMAKE_CURRENT_LIST_DIR}/valuetext.h
    ${CMAKE_CURRENT_LIST_DIR}/valuetext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportdocumentbuilder.h
    ${CMAKE_CURRENT_LIST_DIR}/exportdocumentbuilder.cpp
)
