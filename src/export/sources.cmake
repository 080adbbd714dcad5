list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xmlelement.h
    ${CMAKE_CURRENT_LIST_DIR}/xmlelement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xmldocument.h
    ${CMAKE_CURRENT_LIST_DIR}/xmldocument.cpp
    ${CMAKE_CURRENT_LIST_DIR}/valuetext.h
    ${CMAKE_CURRENT_LIST_DIR}/valuetext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportdocumentbuilder.h
    ${CMAKE_CURRENT_LIST_DIR}/exportdocumentbuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportrunview.h
    ${CMAKE_CURRENT_LIST_DIR}/exportsections.h
    ${CMAKE_CURRENT_LIST_DIR}/exportsections.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportrun.h
    ${CMAKE_CURRENT_LIST_DIR}/exportrun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportphase.h
    ${CMAKE_CURRENT_LIST_DIR}/exportphase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/writeback.h
    ${CMAKE_CURRENT_LIST_DIR}/writeback.cpp
)
list(APPEND GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/exportprojfrm.h
    ${CMAKE_CURRENT_LIST_DIR}/exportprojfrm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exportprojfrm.ui
    ${CMAKE_CURRENT_LIST_DIR}/exportbutton.h
    ${CMAKE_CURRENT_LIST_DIR}/exportbutton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dologging.h
    ${CMAKE_CURRENT_LIST_DIR}/dologging.cpp
)
