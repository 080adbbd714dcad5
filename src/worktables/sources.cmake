list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/buildjob.h
    ${CMAKE_CURRENT_LIST_DIR}/buildjob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/buildui.h
    ${CMAKE_CURRENT_LIST_DIR}/costtable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/datamodule.h
    ${CMAKE_CURRENT_LIST_DIR}/datamodule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/itemtables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/locationoutline.h
    ${CMAKE_CURRENT_LIST_DIR}/locationoutline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/locationtable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectrecord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projrec.h
)
