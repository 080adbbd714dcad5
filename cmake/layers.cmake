# The table of layers: one row per folder that holds code, then the folders whose headers it
# may include. A folder may include its own headers and those of every folder it builds on,
# directly or through the rows below them. A row's folder covers its subfolders unless they
# have a row of their own. src/CMakeLists.txt links each library to the libraries of the
# folders it builds on, and the test "layers" (cmake/checklayers.cmake) checks every
# #include "..." of these folders against this table.
#
# Headers are included by their path below src/ ("takeoff/registry.h"); each library sees
# only its own folders and those of the libraries it links, so an include the table forbids
# usually fails to compile as well.
set(OUTBRIDGE_LAYERS
    # The core layers: QtCore (and QtGui for colours and fonts), no windows.
    "src/base:"
    "src/paradox:                src/base"
    "src/db:                     src/paradox"
    "src/worktables:             src/db"
    "src/takeoff:                src/db"
    "src/writeback:              src/paradox"
    "src/export:                 src/takeoff src/worktables src/writeback"
    "src/cli:                    src/export"
    # The windows: the only folders with Qt Widgets. The windows of a subsystem stand above
    # the main window they install themselves into.
    "src/widgets/controls:       src/base"
    "src/widgets/dialogs:        src/widgets/controls"
    "src/widgets/mainwindow:     src/widgets/dialogs src/export"
    "src/widgets/review:         src/widgets/mainwindow"
    "src/widgets/preferences:    src/widgets/mainwindow"
    "src/widgets/takeoff:        src/widgets/mainwindow"
    "src/widgets/export:         src/widgets/mainwindow"
    # What the product does not ship: the Paradox table writer, the sample generator, the bench.
    "src/devtools/paradoxwriter: src/paradox"
    "src/devtools/demo:          src/devtools/paradoxwriter"
    "src/devtools/bench:         src/cli src/devtools/demo"
    # The executables' start-up.
    "src/app/outbridge:          src/widgets/review src/widgets/preferences src/widgets/takeoff src/widgets/export"
    "src/app/outbridge-cli:      src/cli src/devtools/bench"
    # Outside src/: the tests (headless tests never include a window), the fuzz targets and
    # the documentation's screenshot tool.
    "fuzz:                       src/takeoff src/devtools/paradoxwriter"
    "tests/support:              src/export src/devtools/paradoxwriter"
    "tests/core:                 tests/support src/devtools/bench fuzz"
    "tests/gui:                  tests/core src/app/outbridge"
    "tests/windows:              tests/core"
    "docs/tools:                 src/app/outbridge src/devtools/demo"
)

# outbridge_layer_rows(<prefix>)
# Reads the table into <prefix>_FOLDERS (every row's folder) and <prefix>_USES_<folder> (the
# folders that row builds on).
macro(outbridge_layer_rows prefix)
    set(${prefix}_FOLDERS)
    foreach(_row IN LISTS OUTBRIDGE_LAYERS)
        string(REGEX MATCH "^([^:]+):(.*)$" _matched "${_row}")
        string(STRIP "${CMAKE_MATCH_1}" _rowFolder)
        string(STRIP "${CMAKE_MATCH_2}" _rowUses)
        separate_arguments(_rowUses UNIX_COMMAND "${_rowUses}")
        list(APPEND ${prefix}_FOLDERS ${_rowFolder})
        set(${prefix}_USES_${_rowFolder} ${_rowUses})
    endforeach()
endmacro()

# outbridge_layer_of(<result> <path> <prefix>)
# The row whose folder holds <path> (relative to the source root), the longest such folder;
# empty when no row holds it.
function(outbridge_layer_of result path prefix)
    set(_best)
    foreach(_folder IN LISTS ${prefix}_FOLDERS)
        string(LENGTH "${_folder}" _length)
        string(SUBSTRING "${path}/" 0 ${_length} _head)
        string(LENGTH "${_best}" _bestLength)
        if(_head STREQUAL _folder AND _length GREATER _bestLength)
            string(SUBSTRING "${path}/" ${_length} 1 _next)
            if(_next STREQUAL "/")
                set(_best ${_folder})
            endif()
        endif()
    endforeach()
    set(${result} ${_best} PARENT_SCOPE)
endfunction()
