list(APPEND CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/splitmix64.h
    ${CMAKE_CURRENT_LIST_DIR}/quantralayouts.h
    ${CMAKE_CURRENT_LIST_DIR}/quantralayouts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demoproject.h
    ${CMAKE_CURRENT_LIST_DIR}/demoproject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demoinstallation.h
    ${CMAKE_CURRENT_LIST_DIR}/demoinstallation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wineregistryfile.h
    ${CMAKE_CURRENT_LIST_DIR}/wineregistryfile.cpp
)
